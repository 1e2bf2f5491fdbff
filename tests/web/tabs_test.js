// The bests the page keeps in the browser's local storage, which every tab of the site shares.
// One case a run:
//   node tabs_test.js OUTPUT_DIR CASE [--no-lock]
// --no-lock gives the page a lock that keeps no one out (the browser's lock call answers at
// once), to see the case fail without the lock.
'use strict';

const assert = require('assert/strict');
const { Browser, serve, sleep, until, FIGURE, runCase, pageErrors } = require('./browser.js');

const [outDir, caseName, ...flags] = process.argv.slice(2);
const noLock = flags.includes('--no-lock');

const ROUNDS = 20;

// A labyrinth file from its rows: each padded with walls to 50 codes, a blank, CR LF.
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return Buffer.from(lines.join(''), 'latin1');
}
// Labyrinth n: the figure next to F (one step right finishes it), and a passage cell of its own
// far below, in column n, so that every one is another labyrinth with a best of its own.
const nearFinish = (n) => maze(['0F', '', '', '*'.repeat(n) + '+']);
const FIXTURES = {};
for (let n = 0; n < 2 * ROUNDS + 1; n++) FIXTURES[`near${n}.mma`] = nearFinish(n);

// In the page: the lines of the store, and the bests' lines among them.
const STORE = `localStorage.getItem('qirn:/kept/qirn/bests.txt') || ''`;
const bestLines = (text) => text.split(/\r?\n/).filter((l) => /^f[0-9a-f]{16} \d+ \d+$/.test(l));

// Opens labyrinth n in tab b and leaves the rules screen, until the board shows the figure at (0, 0).
async function openBoard(b, server, n) {
  await b.goto(server.url + `?open=fixtures/near${n}.mma`);
  const rect = await until(() => b.eval(`(() => {
    const c = document.getElementById('qirn');
    if (c.hidden) return null;
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width };
  })()`), 'the canvas never appeared');
  const at = (x, y) => [rect.x + (x + 0.5) * rect.width / 900, rect.y + (y + 0.5) * rect.width / 900];
  await until(async () => {
    await b.click(...at(100, 750), 90);  // the rules screen's Back
    return until(async () => {
      const f = await b.eval(FIGURE);
      return f && f[0] === 0 && f[1] === 0;
    }, 'no board', 2000).catch(() => false);
  }, `labyrinth ${n}: the board never showed the figure at (0, 0)`, 30000);
}

// Until the finish has been said in tab b: its best is kept by then.
const finished = (b, what) => until(() => b.eval(`(document.getElementById('said') || {}).textContent.includes('Great!')`),
                                    `${what}: no finish`, 15000);

const CASES = {
  // Two tabs finish their own labyrinths with a key pressed in both at once, 20 times; every best
  // of every round is in the store.
  async together(tabs, server) {
    const seen = [];
    let lost = 0;
    for (let round = 0; round < ROUNDS; round++) {
      const ns = [2 * round, 2 * round + 1];
      await Promise.all(tabs.map((b, i) => openBoard(b, server, ns[i])));
      await Promise.all(tabs.map((b) => b.key('keyDown', 'd')));
      await sleep(90);
      await Promise.all(tabs.map((b) => b.key('keyUp', 'd')));
      await Promise.all(tabs.map((b, i) => finished(b, `round ${round}, tab ${i}`)));
      // Each tab's storage learns the other's writes a moment later: both bests, or the time is up.
      const expected = 2 * (round + 1);
      let lines = [];
      await until(async () => {
        lines = bestLines(await tabs[0].eval(STORE));
        return lines.length >= expected;
      }, 'never', 1500).catch(() => {});
      seen.push(lines.length);
      lost = Math.max(lost, expected - lines.length);
      if (noLock) console.log(`round ${round}: ${lines.length} of ${expected} bests in the store`);
    }
    console.log(`bests in the store after each round: ${seen.join(' ')}; ${2 * ROUNDS - seen[seen.length - 1]} of ${2 * ROUNDS} lost`);
    assert.equal(seen[seen.length - 1], 2 * ROUNDS, 'bests were lost');
    assert.equal(lost, 0, 'a round lost a best');
  },

  // A storage that is full: the finish is told as always, the game goes on to its "Game over" box,
  // the page throws nothing, and the console tells once that the bests cannot be written (and once
  // that the settings cannot, for T pressed three times); nothing of the game is left in the
  // storage.
  async full_storage([b], server) {
    const messages = [];
    b.on('Runtime.consoleAPICalled', (e) => messages.push(e.args.map((a) => a.value).join(' ')));
    await b.goto(server.url);
    const stored = await b.eval(`(() => {
      localStorage.clear();
      let chunk = 1 << 22, n = 0, total = 0;
      while (chunk > 0) {
        try {
          localStorage.setItem('filler' + n, 'x'.repeat(chunk));
          n++;
          total += chunk;
        } catch (e) {
          if (e.name !== 'QuotaExceededError') throw e;
          chunk >>= 1;
        }
      }
      return total;
    })()`);
    console.log(`the storage filled with ${stored} characters`);
    await openBoard(b, server, 2 * ROUNDS);
    for (let i = 0; i < 3; i++) await b.press({ key: 't', code: 'KeyT', vk: 84 }, 90);
    await b.press('d', 90);
    await finished(b, 'a full storage');
    await until(() => b.eval(`!document.getElementById('over').hidden`), 'no game over after the finish', 20000);
    const summary = await b.eval(`document.querySelector('#summary div').textContent`);
    assert.match(summary, /^1 step in 0:0\d /);
    const ours = messages.filter((m) => m.includes('qirn:'));
    console.log(`the console: ${JSON.stringify(ours)}`);
    const bests = ours.filter((m) => m.includes('bests cannot be written'));
    assert.equal(bests.length, 1, 'the bests not written told once');
    assert.match(bests[0], /No space left on device/);
    assert.equal(ours.filter((m) => m.includes('settings cannot be written')).length, 1, 'the settings not written told once');
    assert.equal(ours.length, 2, 'nothing else said');
    const left = await b.eval(`Object.keys(localStorage).filter((k) => !k.startsWith('filler'))`);
    assert.deepEqual(left, [], 'a file of the game in the full storage');
  },
};

async function main() {
  const run = CASES[caseName];
  if (!run) throw new Error(`unknown case ${caseName}; cases: ${Object.keys(CASES).join(' ')}`);
  const server = await serve(require('path').resolve(outDir), FIXTURES);
  const browser = await Browser.launch();
  const tabs = [browser, await browser.tab()];
  const errors = pageErrors(...tabs);
  for (const b of tabs) {
    // A lock that keeps no one out: its callback runs at once, whoever holds the name.
    if (noLock) await b.send('Page.addScriptToEvaluateOnNewDocument', { source: `navigator.locks.request = (name, options, fn) => Promise.resolve().then(fn);` });
  }
  try {
    await run(tabs, server);
    assert.deepEqual(errors, [], 'the page threw');
    for (const b of tabs) assert.equal(await b.eval('document.visibilityState'), 'visible', 'a tab was hidden');
  } finally {
    await browser.close();
    await server.stop().catch(() => {});
  }
}

runCase(caseName, 200000, main);
