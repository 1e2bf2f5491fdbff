// Keys pressed in the page as people press them: the key held down for a real while between its
// keydown and its keyup, as the browser reports them; and the playing time while the page is
// hidden. One case a run:
//   node press_test.js OUTPUT_DIR CASE
'use strict';

const assert = require('assert/strict');
const { Browser, serve, sleep, until, FIGURE, runCase, pageErrors } = require('./browser.js');

const [outDir, caseName] = process.argv.slice(2);

// A labyrinth file from its rows: each padded with walls to 50 codes, a blank, CR LF.
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return Buffer.from(lines.join(''), 'latin1');
}
// A long passage along the top row, the figure at its left end; three steps to the finish.
const FIXTURES = { 'lane.mma': maze(['0' + '+'.repeat(49)]), 'corridor.mma': maze(['0++F']) };

// In the page: the time stamps of every keydown and keyup the page receives.
const WATCH_KEYS = `(() => {
  window.qirnKeys = [];
  for (const type of ['keydown', 'keyup'])
    window.addEventListener(type, (e) => { if (!e.repeat) qirnKeys.push([type, e.timeStamp]); }, true);
})()`;

// The steps a key held `held` ms (as the page saw it) makes: one for the press, and from 250 ms
// on one more per 100 ms (10 ms allowed for the clocks' grain).
const stepsFor = (held) => (held + 10 < 250 ? 1 : 2 + Math.floor((held + 10 - 250) / 100));

async function openBoard(b, server, file = 'lane.mma') {
  await b.goto(server.url + `?open=fixtures/${file}`);
  const rect = await until(() => b.eval(`(() => {
    const c = document.getElementById('qirn');
    if (c.hidden) return null;
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width };
  })()`), 'the canvas never appeared');
  const at = (x, y) => [rect.x + (x + 0.5) * rect.width / 900, rect.y + (y + 0.5) * rect.width / 900];
  // The rules screen's Back, clicked as a person clicks, until the board shows the figure.
  await until(async () => {
    await b.click(...at(100, 750), 90);
    return until(async () => {
      const f = await b.eval(FIGURE);
      return f && f[0] === 0 && f[1] === 0;
    }, 'no board', 2000).catch(() => false);
  }, 'the board never showed the figure at (0, 0)', 30000);
}

// The figure's column once it has stood still for longer than a step's pause.
async function restingColumn(b, what) {
  let last = null, since = 0;
  const cell = await until(async () => {
    const now = await b.eval(FIGURE);
    if (!now || !last || now[0] !== last[0] || now[1] !== last[1]) {
      last = now;
      since = Date.now();
      return null;
    }
    return Date.now() - since >= 400 ? now : null;
  }, `${what}: the figure never stood still`, 15000);
  assert.equal(cell[0], 0, `${what}: the figure left the top row`);
  return cell[1];
}

// Holds `key` for `ms` of real time; returns how long the page saw it held.
async function hold(b, key, ms) {
  const before = await b.eval('qirnKeys.length');
  await b.key('keyDown', key);
  await sleep(ms);
  await b.key('keyUp', key);
  const keys = await until(async () => {
    const k = await b.eval(`qirnKeys.slice(${before})`);
    return k.length >= 2 ? k : null;
  }, `the page saw no keydown and keyup of ${key}`);
  assert.deepEqual(keys.map(([type]) => type), ['keydown', 'keyup'], `the events of ${key}`);
  return keys[1][1] - keys[0][1];
}

const CASES = {
  // Presses of 60 to 200 ms, right with D and back with the arrow, make one step each; D held
  // 700 ms walks: one step for the press, then one every 100 ms from 250 ms on.
  async presses(b, server) {
    await openBoard(b, server);
    await b.eval(WATCH_KEYS);
    let column = 0;
    const seen = [];
    for (const [key, way] of [['d', 1], ['ArrowLeft', -1]]) {
      for (const ms of [60, 90, 120, 150, 200]) {
        const held = await hold(b, key, ms);
        const now = await restingColumn(b, `${key} held ${ms} ms`);
        const steps = (now - column) * way;
        seen.push(`${ms}:${held.toFixed(0)}=${steps}`);
        // A press the machine stretched past the walk's delay may rightly walk on.
        assert.ok(steps >= 1 && steps <= stepsFor(held), `${key} held ${held.toFixed(0)} ms made ${steps} steps`);
        column = now;
      }
    }
    console.log(`presses (ms asked:seen by the page=steps): ${seen.join(' ')}`);
    const held = await hold(b, 'd', 700);
    const walked = (await restingColumn(b, 'd held 700 ms')) - column;
    console.log(`d held ${held.toFixed(0)} ms: ${walked} steps`);
    assert.ok(walked >= 4 && walked <= stepsFor(held), `d held ${held.toFixed(0)} ms made ${walked} steps`);
  },

  // The browser's window minimized for 4 s between the first step and the other two: the page is
  // hidden meanwhile (visibilitychange), and the time kept for the finish leaves those seconds out.
  async hidden_clock(b, server) {
    await openBoard(b, server, 'corridor.mma');
    await b.eval(WATCH_KEYS);
    await b.eval(`window.qirnSeen = []; document.addEventListener('visibilitychange', () => qirnSeen.push(document.visibilityState)); true`);
    const at = async (col, what) => until(async () => {
      const f = await b.eval(FIGURE);
      return f && f[0] === 0 && f[1] === col;
    }, what);
    await hold(b, 'd', 90);
    await at(1, 'no first step');
    const started = Date.now();
    const { windowId } = await b.send('Browser.getWindowForTarget');
    await b.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } }, true);
    await until(() => b.eval('document.hidden'), 'the page was not hidden');
    await sleep(4000);
    await b.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } }, true);
    await until(() => b.eval('!document.hidden'), 'the page did not come back');
    await hold(b, 'd', 90);
    await at(2, 'no second step');
    await hold(b, 'd', 90);
    const elapsed = Date.now() - started;
    await until(() => b.eval(`!document.getElementById('over').hidden`), 'no game over after the finish', 20000);
    assert.deepEqual(await b.eval('qirnSeen'), ['hidden', 'visible']);
    const store = await b.eval(`Object.keys(localStorage).filter((k) => k.endsWith('bests.txt')).map((k) => localStorage.getItem(k)).join('')`);
    const line = store.split(/\r?\n/).find((l) => /^f[0-9a-f]{16} 3 \d+$/.test(l));
    assert.ok(line, `no best of 3 steps in the store: ${JSON.stringify(store)}`);
    const played = Number(line.split(' ')[2]);
    const summary = await b.eval(`document.querySelector('#summary div').textContent`);
    console.log(`played ${played} ms of the ${elapsed} ms from the first step to the finish; "${summary}"`);
    assert.ok(played < elapsed - 3000, `the 4 s hidden were counted: ${played} ms of ${elapsed} ms`);
    assert.match(summary, /^3 steps in 0:0[0-2] /);
  },
};

async function main() {
  const run = CASES[caseName];
  if (!run) throw new Error(`unknown case ${caseName}; cases: ${Object.keys(CASES).join(' ')}`);
  const server = await serve(require('path').resolve(outDir), FIXTURES);
  const browser = await Browser.launch();
  const errors = pageErrors(browser);
  try {
    await run(browser, server);
    assert.deepEqual(errors, [], 'the page threw');
  } finally {
    await browser.close();
    await server.stop().catch(() => {});
  }
}

runCase(caseName, 120000, main);
