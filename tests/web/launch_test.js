// The page's own entries for an installed page, in real headless chromium: the manifest's
// shortcut to today's labyrinth and its file handler for .mma files, and the launch queue that
// opens a file the system hands the page, in the same window.
//   node launch_test.js OUT_DIR CASE
//
// Chromium's parsed manifest (Page.getAppManifest) leaves file handlers out here; they are checked
// as the installed app registers them (PWA.getOsAppState), and files are launched in the
// installed app as the system launches them (PWA.launchFilesInApp).
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, serve, sleep, until } = require('./browser.js');

const [outDir, caseName] = process.argv.slice(2);
const DASH = '\u2014';
const todayNumber = () => Math.floor(Date.now() / 86400000) * 86400;

// A labyrinth file from its rows: each padded with walls to 50 codes, a blank, CR LF.
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return lines.join('');
}

// In the page: a browser without a launch queue.
const NO_LAUNCH_QUEUE = `(() => {
  for (let o = window; o; o = Object.getPrototypeOf(o)) {
    if (Object.prototype.hasOwnProperty.call(o, 'launchQueue')) delete o.launchQueue;
  }
  window.qirnHadLaunchQueue = 'launchQueue' in window;
})();`;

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
    await this.started();
  }
  // Waits for the canvas and the rules screen of a page that has loaded.
  async started() {
    await until(() => this.b.eval(`(() => { const c = document.getElementById('qirn'); return c && !c.hidden && c.width === 900; })()`),
                'the canvas never appeared', 30000);
    await this.waitPixel(120, 730, '0 170 0', 'no rules screen');
  }
  // Where the picture is once it stays put: a window that is given its size after the canvas
  // shows moves the picture, and a person clicks where the button is, not where it was.
  async settledRect() {
    const look = () => this.b.eval(`(() => { const r = document.getElementById('qirn').getBoundingClientRect(); return JSON.stringify({ x: r.left, y: r.top, w: r.width }); })()`);
    let last = await look();
    return JSON.parse(await until(async () => {
      await sleep(100);
      const now = await look();
      const same = now === last;
      last = now;
      return same && now;
    }, 'the picture never stayed put', 10000));
  }
  waitPixel(x, y, rgb, what) {
    return until(async () => (await this.b.eval(pixel(x, y))) === rgb, what, 20000);
  }
  // "Back" on the rules screen, clicked as a person does; then the side bar shows.
  async back() {
    const rect = await this.settledRect();
    const f = rect.w / 900;
    await this.b.click(rect.x + 100.5 * f, rect.y + 750.5 * f, 90);
    await this.waitPixel(860, 44, '170 0 0', 'no board after Back');
  }
  title() {
    return this.b.eval('document.title');
  }
  async pageIds() {
    const { targetInfos } = await this.b.send('Target.getTargets', {}, true);
    return targetInfos.filter((t) => t.type === 'page').map((t) => t.targetId).sort();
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

  // Installed, the page registers its file handler. With no window of the app open, a .mma file
  // launched in the app opens in the window the launch opens (after the rules screen); a second
  // one launched while that window runs goes to the same window and replaces the board.
  async installed_launch(p) {
    await p.open();
    const manifestId = (await p.b.send('Page.getAppManifest', {})).manifest.id;
    await p.b.send('PWA.install', { manifestId });
    const state = await p.b.send('PWA.getOsAppState', { manifestId }, true);
    assert.deepEqual(state.fileHandlers.map((h) => [h.action, h.accepts]),
                     [[p.server.url.replace(/\/?$/, '/'), [{ mediaType: 'application/x-qirn-labyrinth', fileExtensions: ['.mma'] }]]],
                     `the app registers ${JSON.stringify(state.fileHandlers)}`);
    // No window of the app left (installing moved the page into one).
    for (const id of await p.pageIds()) await p.b.send('Target.closeTarget', { targetId: id }, true);
    await until(async () => (await p.pageIds()).length === 0, 'the windows did not close', 10000);

    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-launch-'));
    try {
      const first = path.join(folder, 'first.mma'), second = path.join(folder, 'second labyrinth.mma');
      fs.writeFileSync(first, maze(['0++F']));
      fs.writeFileSync(second, maze(['0+F']));
      await p.b.send('PWA.launchFilesInApp', { manifestId, files: [first] }, true);
      const [app] = await until(async () => {
        const ids = await p.pageIds();
        return ids.length === 1 ? ids : null;
      }, 'the launch opened no window of the app', 20000);
      const { sessionId } = await p.b.send('Target.attachToTarget', { targetId: app, flatten: true }, true);
      p.b.session = sessionId;
      await p.b.send('Page.enable');
      await p.b.send('Runtime.enable');
      await p.b.viewport(1000, 1000);
      await p.started();
      await p.back();
      await until(async () => (await p.title()) === `Qirn ${DASH} first.mma`,
                  `the launched file did not open in the app (title ${await p.title()})`, 20000);

      await p.b.send('PWA.launchFilesInApp', { manifestId, files: [second] }, true);
      await until(async () => (await p.title()) === `Qirn ${DASH} second labyrinth.mma`,
                  `the second launched file did not open (title ${await p.title()})`, 20000);
      assert.deepEqual(await p.pageIds(), [app], 'the second launch opened another window');
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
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
