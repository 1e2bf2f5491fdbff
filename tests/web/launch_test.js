// The page's own entries for an installed page, in real headless chromium: the manifest's
// shortcut to today's labyrinth and its file handler for .mma files, and the launch queue that
// opens a file the system hands the page, in the same window.
//   node launch_test.js OUT_DIR CASE
//
// This chromium (Linux, headless) parses the shortcut and the launch handler of the manifest but
// leaves file handlers out of what it parses, and cannot install the page to launch it with a
// file: the file handler is checked in the manifest as chromium fetched it, and the page's
// consumer of the launch queue is driven with launch parameters made in the page (a real file
// handle of the page's private file system).
'use strict';

const assert = require('assert/strict');
const path = require('path');
const { Browser, serve, until } = require('./browser.js');

const [outDir, caseName] = process.argv.slice(2);
const DASH = '\u2014';
const todayNumber = () => Math.floor(Date.now() / 86400000) * 86400;

// A labyrinth file from its rows: each padded with walls to 50 codes, a blank, CR LF.
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return lines.join('');
}

// In the page, before its scripts: the consumer the page gives the launch queue is kept, so that
// the test can hand it launch parameters as the browser would.
const KEEP_CONSUMER = `(() => {
  if (!window.launchQueue) return;
  const proto = Object.getPrototypeOf(window.launchQueue);
  const set = proto.setConsumer;
  proto.setConsumer = function (consumer) {
    window.qirnLaunchConsumer = consumer;
    return set.call(this, consumer);
  };
})();`;

// In the page: a browser without a launch queue.
const NO_LAUNCH_QUEUE = `(() => {
  for (let o = window; o; o = Object.getPrototypeOf(o)) {
    if (Object.prototype.hasOwnProperty.call(o, 'launchQueue')) delete o.launchQueue;
  }
  window.qirnHadLaunchQueue = 'launchQueue' in window;
})();`;

// In the page: hands the consumer a file of the page's private file system, as a launch with
// that file would.
const launchWith = (name, text) => `(async () => {
  const root = await navigator.storage.getDirectory();
  const handle = await root.getFileHandle(${JSON.stringify(name)}, { create: true });
  const w = await handle.createWritable();
  await w.write(${JSON.stringify(text)});
  await w.close();
  await window.qirnLaunchConsumer({ targetURL: location.href, files: [handle] });
  return true;
})()`;

const pixel = (x, y) => `Array.from(document.getElementById('qirn').getContext('2d').getImageData(${x}, ${y}, 1, 1).data.slice(0, 3)).join(' ')`;

class Page {
  constructor(b, server) {
    Object.assign(this, { b, server });
  }
  async open(query = '') {
    await this.openAt(this.server.url + query);
  }
  async openAt(url) {
    await this.b.goto(url);
    await until(() => this.b.eval(`(() => { const c = document.getElementById('qirn'); return c && !c.hidden && c.width === 900; })()`),
                'the canvas never appeared', 30000);
    this.rect = await this.b.eval(`(() => { const r = document.getElementById('qirn').getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width }; })()`);
    await this.waitPixel(120, 730, '0 170 0', 'no rules screen');
  }
  waitPixel(x, y, rgb, what) {
    return until(async () => (await this.b.eval(pixel(x, y))) === rgb, what, 20000);
  }
  // "Back" on the rules screen, clicked as a person does; then the side bar shows.
  async back() {
    const f = this.rect.w / 900;
    await this.b.click(this.rect.x + 100.5 * f, this.rect.y + 750.5 * f, 90);
    await this.waitPixel(860, 44, '170 0 0', 'no board after Back');
  }
  title() {
    return this.b.eval('document.title');
  }
  async pages() {
    const { targetInfos } = await this.b.send('Target.getTargets', {}, true);
    return targetInfos.filter((t) => t.type === 'page').length;
  }
}

const cases = {
  // The manifest as chromium reads it: no errors; the shortcut "Today's labyrinth" leads to
  // ?daily within the page's scope, and opening it shows the labyrinth of the day; the file
  // handler takes .mma files, in the page's scope; a launch goes to the window that is open.
  async manifest(p) {
    await p.open();
    const m = await p.b.send('Page.getAppManifest', {});
    assert.deepEqual(m.errors, [], 'chromium finds errors in the manifest');
    assert.ok(m.manifest, 'chromium gives no parsed manifest');
    const scope = m.manifest.scope;
    assert.equal(scope, p.server.url.replace(/\/?$/, '/'));
    const shortcuts = m.manifest.shortcuts || [];
    assert.equal(shortcuts.length, 1, `shortcuts: ${JSON.stringify(shortcuts)}`);
    assert.equal(shortcuts[0].name, "Today's labyrinth");
    assert.equal(shortcuts[0].url, scope + '?daily');
    assert.equal(m.manifest.launchHandler && m.manifest.launchHandler.clientMode, 'kFocusExisting');

    const raw = JSON.parse(m.data);
    assert.equal(raw.file_handlers.length, 1);
    const handler = raw.file_handlers[0];
    assert.ok(new URL(handler.action, m.url).href.startsWith(scope), `the file handler's action ${handler.action} is outside the scope`);
    const accepted = Object.entries(handler.accept);
    assert.deepEqual(accepted, [['application/x-qirn-labyrinth', ['.mma']]]);

    // The shortcut opens the labyrinth of the day.
    const today = todayNumber();
    await p.openAt(shortcuts[0].url);
    await p.back();
    await until(async () => (await p.title()) === `Qirn ${DASH} labyrinth ${today}`,
                `the shortcut did not open today's labyrinth (title ${await p.title()})`, 20000);
    assert.equal(await p.b.eval('location.search'), '?daily');
  },

  // A file handed in at start (while the rules screen shows) opens once the board shows, in this
  // window; a second one handed to the open window replaces it there.
  async launch_file(p) {
    await p.b.send('Page.addScriptToEvaluateOnNewDocument', { source: KEEP_CONSUMER });
    await p.open();
    assert.equal(await p.b.eval('typeof window.qirnLaunchConsumer'), 'function', 'the page gave the launch queue no consumer');
    await p.b.eval(launchWith('first.mma', maze(['0++F'])));
    await p.back();
    await until(async () => (await p.title()) === `Qirn ${DASH} first.mma`,
                `the launched file did not open (title ${await p.title()})`, 20000);
    // The figure at (0, 0), the passage next to it: the file's board, not a generated one.
    const walls = await p.b.eval(`(() => {
      const g = document.getElementById('qirn').getContext('2d');
      const at = (i, j) => Array.from(g.getImageData(25 + 15 * j + 7, 25 + 15 * i + 7, 1, 1).data.slice(0, 3)).join(' ');
      return [at(0, 4), at(1, 0), at(49, 49)];
    })()`);
    assert.equal(new Set(walls).size, 1, `the board is not the launched file's (walls differ: ${walls})`);

    await p.b.eval(launchWith('second labyrinth.mma', maze(['0+F'])));
    await until(async () => (await p.title()) === `Qirn ${DASH} second labyrinth.mma`,
                `the second launched file did not open (title ${await p.title()})`, 20000);
    assert.equal(await p.pages(), 1, 'the launches opened another window');
  },

  // Without a launch queue the page starts and plays as before.
  async no_launch_queue(p) {
    await p.b.send('Page.addScriptToEvaluateOnNewDocument', { source: NO_LAUNCH_QUEUE });
    const thrown = [];
    p.b.on('Runtime.exceptionThrown', (e) => thrown.push(e.exceptionDetails.text));
    await p.open();
    assert.equal(await p.b.eval('window.qirnHadLaunchQueue'), false, 'the launch queue could not be taken away');
    await p.back();
    assert.match(await p.title(), new RegExp(`^Qirn ${DASH} labyrinth \\d+$`));
    assert.deepEqual(thrown, [], 'the page threw');
  },
};

async function main() {
  const run = cases[caseName];
  if (!run) throw new Error(`no case ${caseName}`);
  const server = await serve(path.resolve(outDir));
  const b = await Browser.launch();
  try {
    await run(new Page(b, server));
  } finally {
    await b.close();
    await server.stop();
  }
  console.log(`${caseName}: PASS`);
}

const timer = setTimeout(() => { console.error(`${caseName}: timed out`); process.exit(1); }, 120000);
main().then(() => clearTimeout(timer), (e) => {
  console.error(e);
  process.exit(1);
});
