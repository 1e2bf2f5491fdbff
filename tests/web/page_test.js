// The game's page in real headless chromium: real key and mouse events through the DevTools
// protocol, screenshots read as pixels.
//   node page_test.js OUT_DIR CASE
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, serve, sleep, until, FIGURE, runCase, pageErrors } = require('./browser.js');

const [outDir, caseName] = process.argv.slice(2);

// Colours of the canvas as the screen shows them (R, G, B).
const GREEN = [0, 170, 0], RED = [170, 0, 0], YELLOW = [255, 255, 85], WHITE = [255, 255, 255];
const PINK = [255, 85, 255], LIGHTGRAY = [170, 170, 170];
// The side bar, top to bottom: a point of each button clear of its label and corners, and its fill.
const BAR = [[25, RED], [75, YELLOW], [125, GREEN], [175, WHITE], [225, PINK], [275, WHITE], [325, PINK]]
  .map(([y, fill], i) => ({ x: 860, y: 50 * i + 44, centre: y, fill }));

// ---- labyrinths ----

// A labyrinth file from its rows: each padded with walls to 50 codes, a blank, CR LF.
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return Buffer.from(lines.join(''), 'latin1');
}

// The figure at (0, 0), a passage to its right and a wall after it; below, whole rows of
// passage and of wall by turns; the finish in the far corner.
const ROOMS = ['0+', '+'.repeat(50)];
for (let i = 2; i < 49; i++) ROOMS.push((i % 2 ? '+' : '*').repeat(50));
ROOMS.push('*'.repeat(49) + 'F');
const WALLS_MAZE = maze(ROOMS);
// Three steps to the right reach the finish.
const CORRIDOR = maze(['0++F']);
// A long passage along the top row.
const LANE = maze(['0' + '+'.repeat(49)]);
// Passages along the top row and down the left column, the figure in the corner between.
const ELL = maze(['0' + '+'.repeat(49), ...Array(49).fill('+')]);
// Nothing but passage around the figure.
const FIELD = maze(['0' + '+'.repeat(49), ...Array(49).fill('+'.repeat(50))]);
// Along the top row to the last column, and down it to the finish.
const HOOK = maze(['0' + '+'.repeat(49), ...Array(48).fill('*'.repeat(49) + '+'), '*'.repeat(49) + 'F']);
const FIXTURES = { 'rooms.mma': WALLS_MAZE, 'corridor.mma': CORRIDOR, 'lane.mma': LANE, 'ell.mma': ELL, 'field.mma': FIELD,
                   'hook.mma': HOOK, 'bad.mma': Buffer.from('hello labyrinth\r\n') };

function codeAt(file, row, col) {
  return String.fromCharCode(file[row * 53 + col]);
}

// ---- the page ----

// In the page: for every keydown, its time stamp, the time of the first display frame whose
// canvas differs, around the corner cell, from the canvas at the keydown, and what the canvas
// held when the game's next pause ended (qirnPresses).
const WATCH_PRESSES = `(() => {
  window.qirnPresses = [];
  const g = document.getElementById('qirn').getContext('2d');
  const sample = () => {
    const d = g.getImageData(25, 25, 30, 30).data;
    let h = 0;
    for (let i = 0; i < d.length; i++) h = (h * 31 + d[i]) | 0;
    return h;
  };
  window.addEventListener('keydown', (e) => qirnPresses.push({ at: e.timeStamp, before: sample(), seen: 0, pause: null }), true);
  const look = () => {
    const last = qirnPresses[qirnPresses.length - 1];
    if (last && !last.seen && sample() !== last.before) last.seen = performance.now();
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
  // The game's pause after a step is a timer of about 100 ms (a wait for input is one of a
  // second); the first such timer set after a keydown is that step's pause, and at its end the
  // canvas is sampled.
  const timer = window.setTimeout;
  window.setTimeout = (f, ms, ...rest) => {
    const last = qirnPresses[qirnPresses.length - 1];
    if (typeof f !== 'function' || !last || last.pause || !(ms >= 50 && ms <= 500)) return timer(f, ms, ...rest);
    last.pause = { ms, ended: null };
    return timer(() => {
      last.pause.ended = { changed: sample() !== last.before, shown: last.seen !== 0 };
      f();
    }, ms, ...rest);
  };
})()`;

// In the page: how the page itself has moved: scrolled, or zoomed by the browser.
const PAGE_MOVED = `(() => {
  const v = window.visualViewport;
  return { scrollX, scrollY, scale: v ? v.scale : 1, left: v ? v.offsetLeft : 0, top: v ? v.offsetTop : 0 };
})()`;

class Page {
  constructor(browser, server) {
    this.b = browser;
    this.server = server;
  }

  async open(query = '') {
    await this.b.goto(this.server.url + query);
    await this.started();
  }

  // Waits for the canvas and the rules screen of a page that has loaded.
  async started() {
    this.rect = await until(() => this.b.eval(`(() => {
      const c = document.getElementById('qirn');
      if (c.hidden) return null;
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    })()`), 'the canvas never appeared');
    await this.waitPixel(120, 730, GREEN, 'no rules screen');
  }

  // Page coordinates of a canvas pixel's centre.
  at(x, y) {
    const f = this.rect.width / 900;
    return [this.rect.x + (x + 0.5) * f, this.rect.y + (y + 0.5) * f];
  }

  shot() {
    return this.b.screenshot({ x: this.rect.x, y: this.rect.y, width: 900, height: 900 });
  }

  // Waits until the canvas pixel (x, y) shows rgb; returns the canvas's screenshot. At another
  // scale than 1 the pixel is read where it lands on the page, from a screenshot of the page; on
  // a phone (three device pixels to a CSS pixel) from the canvas itself.
  async waitPixel(x, y, rgb, what, ms) {
    return until(async () => {
      if (this.phone) {
        const v = await this.b.eval(`Array.from(document.getElementById('qirn').getContext('2d').getImageData(${x}, ${y}, 1, 1).data)`);
        return same(v, rgb);
      }
      if (this.rect.width === 900) {
        const img = await this.shot();
        return same(img.pixel(x, y), rgb) ? img : null;
      }
      const img = await this.b.screenshot();
      const [px, py] = this.at(x, y);
      return same(img.pixel(Math.floor(px), Math.floor(py)), rgb) ? img : null;
    }, `${what}: pixel (${x}, ${y}) never became ${rgb}`, ms);
  }

  async move(x, y) { await this.b.mouse('mouseMoved', ...this.at(x, y)); }
  async click(x, y, holdMs) { await this.b.click(...this.at(x, y), holdMs); }

  // Clicks the open dialog's button with this label as a person does: the button held 90 ms,
  // and the pointer left where it is.
  async clickButton(label) {
    const centre = await this.b.eval(`(() => {
      const b = [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent === ${JSON.stringify(label)});
      if (!b) return null;
      const r = b.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    })()`);
    assert.ok(centre, `no button ${label} in the dialog`);
    await this.b.click(...centre, HOLD_MS);
  }

  // Waits for a screen with its Back button, green or, under the pointer where a finger last
  // tapped, red.
  async waitScreen(what) {
    await until(async () => {
      const v = await this.b.eval(`Array.from(document.getElementById('qirn').getContext('2d').getImageData(120, 730, 1, 1).data)`);
      return same(v, GREEN) || same(v, RED);
    }, `${what}: no Back at (120, 730)`);
  }

  async back() {
    await this.click(100, 750);
    return this.waitPixel(BAR[0].x, BAR[0].y, RED, 'no board after Back');
  }

  // Holds the key down until `probe` returns something (a tap can fall between two polls of
  // the key's state, as on the desktop), then releases it; returns what probe returned.
  async hold(key, probe, what) {
    await this.b.key('keyDown', key);
    try {
      return await until(probe, what);
    } finally {
      await this.b.key('keyUp', key);
    }
  }

  figure() {
    return this.b.eval(FIGURE);
  }

  // Waits until the figure stands in cell `to` ([row, column]).
  async figureAt(to, what, ms = 5000) {
    try {
      await until(async () => sameCell(await this.figure(), to), what, ms);
    } catch (e) {
      throw new Error(`${what}: the figure is in ${JSON.stringify(await this.figure())}, not in ${JSON.stringify(to)}`);
    }
  }

  // Waits until the figure has stood still for a while (longer than the game's pause after a
  // step); returns its cell.
  async figureStill(what, ms = 10000) {
    let last = null, since = 0;
    return until(async () => {
      const now = await this.figure();
      if (!sameCell(now, last)) {
        last = now;
        since = Date.now();
        return null;
      }
      return now && Date.now() - since >= 400 ? now : null;
    }, `${what}: the figure never stood still`, ms);
  }

  // A tap of `key` (a name of browser.js's KEYS or a key of another layout): one step, however
  // busy the machine (a key held 100 ms walks on).
  press(key) {
    return this.b.press(key, 0);
  }

  // A finger put down on canvas pixel (x, y); it moves by canvas pixels, in several events as a
  // real finger's moves come, and lifts.
  async finger(x, y) {
    let at = [x, y];
    await this.b.touch('touchStart', ...this.at(x, y));
    return {
      // A move every 16 ms by the clock: each is sent on time, not after the last one's answer.
      move: async (dx, dy, moves = 4) => {
        const [x0, y0] = at;
        const start = Date.now(), sent = [];
        for (let i = 1; i <= moves; i++) {
          await sleep(start + 16 * i - Date.now());
          sent.push(this.b.touch('touchMove', ...this.at(x0 + (dx * i) / moves, y0 + (dy * i) / moves)));
        }
        await Promise.all(sent);
        at = [x0 + dx, y0 + dy];
      },
      lift: () => this.b.touch('touchEnd'),
    };
  }

  // A tap on canvas pixel (x, y) as a finger makes it: a little drift before it lifts.
  async tap(x, y) {
    const f = await this.finger(x, y);
    await f.move(6, 4, 2);
    await f.lift();
  }

  // The page has neither scrolled nor zoomed.
  async assertNotMoved(what) {
    assert.deepEqual(await this.b.eval(PAGE_MOVED), { scrollX: 0, scrollY: 0, scale: 1, left: 0, top: 0 }, what);
  }

  // The text of the open page dialog, or null.
  dialogText() {
    return this.b.eval(`(() => { const d = document.querySelector('dialog[open]'); return d ? d.innerText : null; })()`);
  }

  waitDialog(what) {
    return until(() => this.dialogText(), `${what}: no dialog`);
  }

  async waitNoDialog() {
    await until(async () => (await this.dialogText()) === null, 'the dialog stayed open');
  }

  gameOverShown() {
    return this.b.eval(`!document.getElementById('over').hidden && document.getElementById('qirn').hidden`);
  }

  // Waits until the screen holds still (two equal screenshots in a row).
  async settled() {
    let last = null;
    return until(async () => {
      const img = await this.shot();
      const key = img.rgba.toString('base64');
      const done = key === last;
      last = key;
      return done ? img : null;
    }, 'the screen never settled', 10000, 150);
  }
}

// How long a person holds a mouse button, and a key that answers a dialog.
const HOLD_MS = 90, KEY_HOLD_MS = 100;

const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];
const sameCell = (a, b) => a !== null && b !== null && a[0] === b[0] && a[1] === b[1];
const cell = (img, row, col) => img.block(25 + 15 * col, 25 + 15 * row, 15, 15);

// Mean colour of a cell.
function mean(img, row, col) {
  const s = [0, 0, 0];
  for (let y = 0; y < 15; y++) {
    for (let x = 0; x < 15; x++) img.pixel(25 + 15 * col + x, 25 + 15 * row + y).forEach((v, k) => { s[k] += v; });
  }
  return s.map((v) => v / 225);
}

// Every cell of the board shows what the file says: the same passage tile wherever the file
// has '+' or 'F', the same wall tile wherever it has '*', and the figure where it has '0'.
function assertBoard(img, file) {
  const passage = cell(img, 0, 1), wall = cell(img, 0, 2);
  assert.notEqual(passage, wall);
  const [pr, pg] = mean(img, 0, 1), [wr, wg] = mean(img, 0, 2);
  assert.ok(pg > pr, 'the passage tile is green');
  assert.ok(wr > wg, 'the wall tile is red');
  for (let row = 0; row < 50; row++) {
    for (let col = 0; col < 50; col++) {
      const code = codeAt(file, row, col), block = cell(img, row, col);
      if (code === '*') assert.equal(block, wall, `cell (${row}, ${col}) is no wall`);
      else if (code === '0') assert.ok(block !== wall && block !== passage, `no figure in (${row}, ${col})`);
      else assert.equal(block, passage, `cell (${row}, ${col}) is no passage`);
    }
  }
}

function assertSideBar(img, hovered = -1) {
  BAR.forEach((b, i) => assert.deepEqual(img.pixel(b.x, b.y), i === hovered ? LIGHTGRAY : b.fill, `side-bar button ${i + 1}`));
}

// ---- cases ----

// See the cases boxes_mouse and boxes_keys.
async function answerBoxes(p, how) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-boxes-'));
  fs.writeFileSync(path.join(folder, 'bad.mma'), FIXTURES['bad.mma']);
  await p.b.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true }, true);
  await p.b.send('Page.setInterceptFileChooserDialog', { enabled: true });
  const downloads = [];
  let choosers = 0;
  p.b.on('Browser.downloadWillBegin', (e) => downloads.push(e.suggestedFilename));
  await p.open('?open=fixtures/rooms.mma');
  const passage = cell(await p.back(), 0, 1);
  p.b.on('Page.fileChooserOpened', () => choosers++);
  await p.b.eval(`window.qirnMark = 1`);
  const answer = async (label, key) => {
    if (how === 'mouse') await p.clickButton(label);
    else await p.b.press(key, KEY_HOLD_MS);
  };
  // No box comes back, and the figure steps between (0, 0) and (0, 1).
  const playsOn = async (what) => {
    await sleep(400);
    assert.equal(await p.dialogText(), null, `${what}: the box came back`);
    assert.equal(await p.gameOverShown(), false, `${what}: the game ended`);
    const atStart = cell(await p.shot(), 0, 0) !== passage;
    const [key, to] = atStart ? ['d', 1] : ['a', 0];
    await p.hold(key, async () => cell(await p.shot(), 0, to) !== passage, `${what}: the figure does not move`);
  };

  for (const [what, bar, text] of [['exit', 0, /Are you sure you want to exit\?/],
                                   ['restart', 3, /Are you sure you want to restart the EXE\?/],
                                   ['save', 1, /Please enter a username/]]) {
    await p.click(860, BAR[bar].centre, HOLD_MS);
    assert.match(await p.waitDialog(what), text);
    await answer('Cancel', 'Escape');
    await playsOn(`${what} declined`);
  }
  assert.equal(await p.b.eval(`window.qirnMark`), 1, 'the page loaded again');
  assert.deepEqual(downloads, []);

  await p.click(860, BAR[1].centre, HOLD_MS);
  await p.waitDialog('the name box');
  await p.b.send('Input.insertText', { text: 'kept' });
  await answer('OK', 'Enter');
  await until(() => downloads.length > 0, 'no download after OK');
  await playsOn('save accepted');
  assert.deepEqual(downloads, ['kept.mma']);

  // Open, the chooser answered with a bad file while the button is still down: the release
  // lands on the error box.
  const opened = p.b.waitEvent('Page.fileChooserOpened');
  const [x, y] = p.at(860, BAR[2].centre);
  await p.b.mouse('mouseMoved', x, y);
  await p.b.mouse('mousePressed', x, y, { button: 'left', buttons: 1, clickCount: 1 });
  const { backendNodeId } = await opened;
  await p.b.send('DOM.setFileInputFiles', { files: [path.join(folder, 'bad.mma')], backendNodeId });
  assert.match(await p.waitDialog('the format error'), /:\( File format error!/);
  await p.b.mouse('mouseReleased', x, y, { button: 'left', buttons: 0, clickCount: 1 });
  await answer('OK', 'Enter');
  await playsOn('the format error answered');
  assert.equal(choosers, 1, 'the file chooser opened again');

  await p.click(860, BAR[0].centre, HOLD_MS);
  await p.waitDialog('the exit box');
  await answer('OK', 'Enter');
  await until(() => p.gameOverShown(), 'OK did not end the game');
  fs.rmSync(folder, { recursive: true, force: true });
}

// Keys pressed one after another on ELL, from the corner, and the cell the figure steps to.
// A key that types w, a, s or d moves by its letter, wherever it sits; another key in the W, A,
// S or D place moves by its place; arrow keys move by their arrow.
const DIRECTION_KEYS = [
  ['arrow right', 'ArrowRight', [0, 1]],
  ['arrow left', 'ArrowLeft', [0, 0]],
  ['arrow down', 'ArrowDown', [1, 0]],
  ['arrow up', 'ArrowUp', [0, 0]],
  ['the D place typing s (down, not right)', { code: 'KeyD', key: 's', vk: 83, text: 's' }, [1, 0]],
  ['the W place typing z (a French Z: up)', { code: 'KeyW', key: 'z', vk: 90, text: 'z' }, [0, 0]],
  ['the S place typing d (right, not down)', { code: 'KeyS', key: 'd', vk: 68, text: 'd' }, [0, 1]],
  ['the A place typing q (a French Q: left)', { code: 'KeyA', key: 'q', vk: 81, text: 'q' }, [0, 0]],
  ['the S place typing o (down by its place)', { code: 'KeyS', key: 'o', vk: 79, text: 'o' }, [1, 0]],
  ['the Z place typing w (a W from elsewhere: up)', { code: 'KeyZ', key: 'w', vk: 87, text: 'w' }, [0, 0]],
];

// In the page: the shown part of the picture and the touch controls' buttons that a finger can
// reach (the button itself is at its centre), in CSS pixels.
const LAYOUT = `(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
  const k = document.getElementById('controls');
  const reachable = (b) => {
    const r = b.getBoundingClientRect(), at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.width > 0 && at !== null && b.contains(at);
  };
  return { view: { width: window.innerWidth, height: window.innerHeight },
           picture: box(document.getElementById('view')), canvas: box(document.getElementById('qirn')),
           controls: !k || k.hidden ? [] : [...k.querySelectorAll('button')].filter(reachable)
             .map((b) => ({ label: b.getAttribute('aria-label') || b.textContent, ...box(b) })) };
})()`;

// The visible screen of a touch device of w x h CSS pixels holds the square picture that shows,
// filling at least 95 % of the short side (or, where the screen is too square for it and the
// controls, all the long side leaves them) and centred across it, and centred along the long side
// too when no controls show; waits for the page to fit it there, and returns the layout. The
// layout counts only once the page sees the new screen and two frames have passed since, so that
// its resize handlers have run: the last screen's layout can fit the new one too (360 x 640 and
// 640 x 360 both take a picture of 360 at the top left).
async function fitted(p, w, h) {
  let last = null;
  try {
    return await until(async () => {
      last = await p.b.eval(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))).then(() => ${LAYOUT})`);
      if (last.view.width !== w || last.view.height !== h) return null;
      const r = last.picture;
      const centredX = Math.abs(r.x - (w - r.x - r.width)) <= 1, centredY = Math.abs(r.y - (h - r.y - r.height)) <= 1;
      const upright = h >= w;
      const strip = upright ? h - r.y - r.height : w - r.x - r.width;
      const extent = (lo, hi) => (last.controls.length ? Math.max(...last.controls.map(hi)) - Math.min(...last.controls.map(lo)) : 0);
      const thickness = upright ? extent((c) => c.y, (c) => c.y + c.height) : extent((c) => c.x, (c) => c.x + c.width);
      const large = r.width >= 0.95 * Math.min(w, h) || (last.controls.length > 0 && strip <= thickness + 24);
      const fits = r.width === r.height && large &&
        r.x >= 0 && r.y >= 0 && r.x + r.width <= w + 0.01 && r.y + r.height <= h + 0.01 &&
        (h >= w ? centredX : centredY) && (last.controls.length > 0 || (centredX && centredY));
      return fits ? last : null;
    }, 'no fit', 5000);
  } catch (e) {
    throw new Error(`at ${w} x ${h} the picture is at ${JSON.stringify(last)}`);
  }
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The centre of the page's element `id`, in page points.
function centreOf(p, id) {
  return p.b.eval(`(() => {
    const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
}

// The labyrinth of the day's number: the first second of today in UTC.
const todayNumber = () => Math.floor(Date.now() / 86400000) * 86400;

// Where to put a finger on the control `label` (its aria-label or text): its centre.
async function controlAt(p, label) {
  const { controls } = await p.b.eval(LAYOUT);
  const c = controls.find((k) => k.label === label);
  assert.ok(c, `no control ${label}`);
  return [c.x + c.width / 2, c.y + c.height / 2];
}

// A finger on a page point for `ms`, without moving, as a tap or a hold.
async function press(p, [x, y], ms) {
  await p.b.touch('touchStart', x, y);
  await sleep(ms);
  await p.b.touch('touchEnd');
}

// A phone held upright, showing the rules screen of ?open=file.
async function openPhone(p, file) {
  await p.b.phone(390, 844);
  p.phone = true;
  await p.open(`?open=fixtures/${file}`);
  p.rect = (await fitted(p, 390, 844)).canvas;
}

// The same, with Back tapped: the board of the file.
async function openPhoneBoard(p, file) {
  await openPhone(p, file);
  await p.tap(100, 750);
  await p.waitPixel(BAR[0].x, BAR[0].y, RED, 'no board after tapping Back');
}

// Records, from the page's first script on, what the loading status shows at every frame until
// the canvas appears: whether it is visible, and the progress bar's value and maximum.
const LOAD_WATCH = `(() => {
  window.qirnLoad = [];
  const look = () => {
    const s = document.getElementById('status'), bar = document.getElementById('progress');
    const c = document.getElementById('qirn');
    // From the first frame after the loading screen was parsed whole (its bar comes last; a slow
    // network can hand the page over in the middle of it).
    if (s && bar) {
      window.qirnLoad.push({ shown: !s.hidden && getComputedStyle(s).display !== 'none',
                             bar: !bar.hidden, value: bar.value,
                             max: bar.hasAttribute('max') ? bar.max : 0, t: performance.now() });
    }
    if (!c || c.hidden) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

const CASES = {
  // The rules screen, its Back button (hover red, click), then the board and the side bar.
  async rules_and_board(p) {
    await p.open('?open=fixtures/rooms.mma');
    let img = await p.shot();
    assert.deepEqual(img.pixel(60, 55), [0, 0, 0]);
    const white = [...Array(300).keys()].some((x) => same(img.pixel(50 + x, 57), WHITE) || same(img.pixel(50 + x, 56), WHITE));
    assert.ok(white, 'no white rules text');
    await p.move(100, 750);
    await p.waitPixel(120, 730, RED, 'Back under the pointer');
    await p.move(300, 500);
    await p.waitPixel(120, 730, GREEN, 'Back after the pointer left');
    img = await p.back();
    img = await p.settled();
    assertSideBar(img);
    assertBoard(img, WALLS_MAZE);
    // Hover: x 820 and more, each button's own rows.
    await p.move(819, 25);
    img = await p.settled();
    assertSideBar(img);
    for (const i of [0, 3, 6]) {
      await p.move(850, BAR[i].centre);
      img = await p.waitPixel(BAR[i].x, BAR[i].y, LIGHTGRAY, `hover on button ${i + 1}`);
      assertSideBar(img, i);
    }
  },

  // D moves the figure one cell into the passage; D again meets a wall and nothing changes.
  async move_and_wall(p) {
    await p.open('?open=fixtures/rooms.mma');
    const before = await p.back();
    const passage = cell(before, 0, 1);
    const moved = await p.hold('d', async () => {
      const img = await p.shot();
      return cell(img, 0, 0) === passage ? img : null;
    }, 'the figure did not leave (0, 0)');
    assert.notEqual(cell(moved, 0, 1), passage, 'the figure stands in (0, 1)');
    assert.equal(cell(moved, 0, 0), passage);
    const settledMoved = await p.settled();
    // Against the wall the frame loop waits for input between frames; the page must still take
    // the key's release, and A then walks back.
    await p.b.press('d', 500);
    const after = await p.settled();
    assert.equal(after.rgba.compare(settledMoved.rgba), 0, 'a wall changed the screen');
    await p.hold('a', async () => cell(await p.shot(), 0, 1) === passage, 'no step back after the wall');
  },

  // A key held while the page loses the focus counts as released: the figure stops.
  async blur_releases(p) {
    await p.open('?open=fixtures/lane.mma');
    const board = await p.back();
    const passage = cell(board, 0, 1);
    const column = (img) => [...Array(50).keys()].find((c) => cell(img, 0, c) !== passage);
    await p.b.key('keyDown', 'd');
    await until(async () => column(await p.shot()) >= 2, 'the held key does not move the figure');
    await p.b.eval(`window.dispatchEvent(new Event('blur'))`);
    const stopped = column(await p.settled());
    await sleep(500);
    assert.equal(column(await p.settled()), stopped, 'the figure walked on after the page lost the focus');
    assert.ok(stopped < 40, `the figure reached column ${stopped}`);
    await p.b.key('keyUp', 'd');
  },

  // Save with a typed name: a download named after it with exactly the file's bytes. A name
  // that the browser would reduce to "mma" (nothing, or only blanks and dots before ".mma")
  // saves as "labyrinth.mma".
  async save_download(p) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-downloads-'));
    await p.b.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: folder, eventsEnabled: true }, true);
    await p.open('?open=fixtures/rooms.mma');
    await p.back();
    for (const [typed, expected] of [['maze one', 'maze one.mma'], ['', 'labyrinth.mma'], ['  ', 'labyrinth.mma'], ['..', 'labyrinth.mma']]) {
      const begun = p.b.waitEvent('Browser.downloadWillBegin', () => true, 20000);
      // A small download can complete in the same burst of events that announces it: listen
      // from the start.
      const progress = [];
      const off = p.b.on('Browser.downloadProgress', (e) => progress.push(e));
      await p.click(860, 75);
      const text = await p.waitDialog('the name box');
      assert.match(text, /Please enter a username\n\(Username should not contain '~' character!\)/);
      if (typed) await p.b.send('Input.insertText', { text: typed });
      await p.b.key('keyDown', 'Enter');
      await p.b.key('keyUp', 'Enter');
      const { guid, suggestedFilename } = await begun;
      assert.equal(suggestedFilename, expected, `the name ${JSON.stringify(typed)}`);
      await until(() => progress.some((e) => e.guid === guid && e.state === 'completed'), 'the download never completed', 20000);
      off();
      const bytes = fs.readFileSync(path.join(folder, guid));
      assert.equal(bytes.length, 2650);
      assert.equal(bytes.compare(WALLS_MAZE), 0, 'the download differs from the labyrinth shown');
      await p.waitNoDialog();
    }
    fs.rmSync(folder, { recursive: true, force: true });
  },

  // Open through the browser's chooser: a good file replaces the board; a bad one shows the
  // error box and changes nothing.
  async open_chooser(p) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-files-'));
    fs.writeFileSync(path.join(folder, 'rooms.mma'), WALLS_MAZE);
    fs.writeFileSync(path.join(folder, 'bad.mma'), FIXTURES['bad.mma']);
    await p.b.send('Page.setInterceptFileChooserDialog', { enabled: true });
    await p.open();
    await p.back();
    const choose = async (file) => {
      const opened = p.b.waitEvent('Page.fileChooserOpened');
      await p.click(860, 125);
      const { backendNodeId } = await opened;
      const accept = await p.b.eval(`document.querySelector('input[type=file]').accept`);
      assert.equal(accept, '.mma');
      await p.b.send('DOM.setFileInputFiles', { files: [path.join(folder, file)], backendNodeId });
    };
    await choose('rooms.mma');
    await until(async () => {
      const img = await p.shot();
      try { assertBoard(img, WALLS_MAZE); return true; } catch (e) { return false; }
    }, 'the chosen labyrinth is not on the board');
    await p.move(400, 850);
    const before = await p.settled();
    await choose('bad.mma');
    const text = await p.waitDialog('the format error');
    assert.match(text, /:\( File format error!/);
    assert.match(text, /Prompt/);
    await p.b.key('keyDown', 'Enter');
    await p.b.key('keyUp', 'Enter');
    await p.waitNoDialog();
    await p.move(400, 850);
    const after = await p.settled();
    assert.equal(after.rgba.compare(before.rgba), 0, 'a bad file changed the screen');
    fs.rmSync(folder, { recursive: true, force: true });
  },

  // A .mma file dropped on the page opens as through the chooser; a bad one shows the error.
  async drop(p) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-files-'));
    fs.writeFileSync(path.join(folder, 'rooms.mma'), WALLS_MAZE);
    fs.writeFileSync(path.join(folder, 'bad.mma'), FIXTURES['bad.mma']);
    await p.open();
    await p.back();
    const drop = async (file) => {
      const [x, y] = p.at(400, 400);
      const data = { items: [], files: [path.join(folder, file)], dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop']) await p.b.send('Input.dispatchDragEvent', { type, x, y, data });
    };
    await drop('rooms.mma');
    await until(async () => {
      const img = await p.shot();
      try { assertBoard(img, WALLS_MAZE); return true; } catch (e) { return false; }
    }, 'the dropped labyrinth is not on the board');
    await drop('bad.mma');
    assert.match(await p.waitDialog('the format error'), /:\( File format error!/);
    fs.rmSync(folder, { recursive: true, force: true });
  },

  // ?open= whose address ends in no file name ("fixtures/") opens what the server gives there, under
  // the name the program gives a file without one.
  async open_unnamed(p) {
    FIXTURES[''] = WALLS_MAZE;
    await p.open('?open=fixtures/');
    await p.back();
    await until(async () => {
      try { assertBoard(await p.shot(), WALLS_MAZE); return true; } catch (e) { return false; }
    }, 'the labyrinth is not on the board');
    assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} labyrinth.mma`);
  },

  // ?open= naming a file that is not there, or one of another site (never fetched), gives the
  // desktop game's message for a file that cannot be opened, after the rules screen.
  async open_missing(p) {
    for (const query of ['?open=fixtures/nothing.mma', '?open=http://example.invalid/x.mma']) {
      await p.open(query);
      assert.equal(await p.dialogText(), null, 'a message before the rules screen');
      await p.click(100, 750);
      const text = await p.waitDialog(query);
      assert.match(text, /:\( File cannot be opened!/);
    }
  },

  // ?open= with a corridor; walking into the finish shows the five countdown texts a second
  // apart over the finish picture, then the game-over state; "Play again" starts anew. The
  // page samples the text's place on the canvas after each frame the program draws, so that the
  // times are the program's own, whatever screenshots or a busy page's display frames lag.
  async finish(p) {
    await p.open('?open=fixtures/corridor.mma');
    await p.back();
    await p.b.eval(`(() => {
      window.qirnTexts = [];
      const canvas = document.getElementById('qirn');
      const ctx = canvas.getContext('2d');
      const sample = () => {
        if (canvas.hidden) return;
        const d = ctx.getImageData(380, 480, 260, 60).data;
        let h = 0;
        for (let i = 0; i < d.length; i++) h = (h * 31 + d[i]) | 0;
        const last = qirnTexts[qirnTexts.length - 1];
        if (!last || last.h !== h) qirnTexts.push({ h, at: performance.now() });
      };
      // Once the program has drawn a whole frame: its drawing calls run in one go, and a
      // microtask runs only when the program gives the page back.
      let due = false;
      const later = () => {
        if (due) return;
        due = true;
        queueMicrotask(() => { due = false; sample(); });
      };
      for (const name of ['putImageData', 'fillRect']) {
        const draw = ctx[name].bind(ctx);
        ctx[name] = (...args) => { draw(...args); later(); };
      }
      sample();
    })()`);
    // Held, the key moves the figure once a frame: three cells to the finish.
    const seen = await p.hold('d', async () => {
      const img = await p.shot().catch(() => null);
      return img && !same(img.pixel(BAR[0].x, BAR[0].y), RED) ? img : null;
    }, 'the finish picture never showed');
    await until(() => p.gameOverShown(), 'no game-over state after the countdown', 15000);
    const texts = (await p.b.eval('qirnTexts')).slice(1);  // the first is the board
    assert.equal(texts.length, 5, `expected five countdown texts, saw ${texts.length}`);
    assert.equal(new Set(texts.map((t) => t.h)).size, 5);
    for (let i = 1; i < 5; i++) {
      const gap = texts[i].at - texts[i - 1].at;
      assert.ok(gap > 800 && gap < 2000, `countdown step ${i} after ${gap} ms`);
    }
    // The screen showed the finish picture, not the board, with dark text where the text goes.
    const dark = [...Array(120).keys()].some((x) => seen.pixel(400 + x, 508).every((v) => v < 60));
    assert.ok(dark, 'no countdown text on the screen');
    await p.b.eval(`document.getElementById('again').click()`);
    await p.b.waitEvent('Page.loadEventFired', () => true, 20000);
    await p.open('?open=fixtures/corridor.mma');
  },

  // ">>>" then Cancel (Escape) plays on; ">>>" then OK (Enter) ends the game.
  async exit_box(p) {
    await p.open('?open=fixtures/rooms.mma');
    const board = await p.back();
    await p.click(860, 25);
    let text = await p.waitDialog('the exit box');
    assert.match(text, /Are you sure you want to exit\?/);
    assert.match(text, /OK/);
    assert.match(text, /Cancel/);
    await p.b.key('keyDown', 'Escape');
    await p.b.key('keyUp', 'Escape');
    await p.waitNoDialog();
    assert.equal(await p.gameOverShown(), false);
    await p.hold('d', async () => cell(await p.shot(), 0, 0) === cell(board, 0, 1), 'no move after Cancel');
    // A key pressed the moment the box closes, before its close event has run, still counts.
    const moved = await p.settled();
    await p.click(860, 25);
    await p.waitDialog('the exit box, to be closed under a key');
    await p.b.eval(`document.querySelector('dialog[open]').close('cancel');
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', keyCode: 65 }))`);
    try {
      await until(async () => cell(await p.shot(), 0, 1) !== cell(moved, 0, 1), 'a key pressed as the box closed was lost');
    } finally {
      await p.b.eval(`window.dispatchEvent(new KeyboardEvent('keyup', { key: 'a', keyCode: 65 }))`);
    }
    await p.click(860, 25);
    text = await p.waitDialog('the exit box again');
    await p.b.key('keyDown', 'Enter');
    await p.b.key('keyUp', 'Enter');
    await until(() => p.gameOverShown(), 'OK did not end the game');
    assert.equal(await p.b.eval(`document.activeElement.id`), 'again', 'Play again has the focus');
  },

  // "Restart EXE" then OK loads the page again as a new start, as the desktop game starts a new
  // instance without arguments: without the labyrinth of ?open=, other parameters kept.
  async restart(p) {
    await p.open('?open=fixtures/corridor.mma&lang=en');
    await p.back();
    await p.b.eval(`window.qirnMark = 1`);
    await p.click(860, 175, HOLD_MS);
    const text = await p.waitDialog('the restart box');
    assert.match(text, /Are you sure you want to restart the EXE\?/);
    const reloaded = p.b.waitEvent('Page.loadEventFired', () => true, 20000);
    await p.b.press('Enter', KEY_HOLD_MS);
    await reloaded;
    assert.equal(await p.b.eval(`window.qirnMark === undefined`), true);
    assert.equal(await p.b.eval(`location.search`), '?lang=en');
    await p.started();
    const img = await p.back();
    assert.throws(() => assertBoard(img, CORRIDOR), 'the restarted game opened the labyrinth again');
  },

  // The side bar's boxes answered as people answer them, by `how`: 'mouse', the box's button
  // clicked; 'keys', Enter or Escape held. The press on the side bar is released over the box
  // it opened; once the box is answered it stays closed and the game plays on.
  async boxes_mouse(p) { await answerBoxes(p, 'mouse'); },
  async boxes_keys(p) { await answerBoxes(p, 'keys'); },

  // A labyrinth of ?open= comes from the server when it is there, also once the service worker
  // has cached it, and from the cache when the server is gone.
  async open_fresh(p) {
    await p.open();
    await until(() => p.b.eval(`navigator.serviceWorker.ready.then(() => navigator.serviceWorker.controller !== null)`),
      'the service worker never took the page');
    // The server's file is changed in between (the test server serves FIXTURES as they are
    // now): the same first row, fewer rooms below.
    const changed = maze(['0+', '+'.repeat(50), '', '+'.repeat(50)]);
    for (const file of [WALLS_MAZE, changed]) {
      FIXTURES['fresh.mma'] = file;
      await p.open('?open=fixtures/fresh.mma');
      await p.back();
      await until(async () => {
        try { assertBoard(await p.shot(), file); return true; } catch (e) { return false; }
      }, `the board is not the file on the server (${file === changed ? 'changed' : 'first'})`);
    }
    await p.server.stop();
    await p.b.send('Network.enable');
    await p.b.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await p.open('?open=fixtures/fresh.mma');
    await p.back();
    await until(async () => {
      try { assertBoard(await p.shot(), changed); return true; } catch (e) { return false; }
    }, 'offline, the board is not the last fetched file');
  },

  // At 1366 x 768 the whole square picture is on the screen, centred.
  async small_window(p) {
    await p.b.viewport(1366, 768);
    await p.open();
    const r = p.rect;
    assert.equal(r.width, r.height);
    assert.ok(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1366 && r.y + r.height <= 768, JSON.stringify(r));
    assert.ok(r.height >= 760, `the picture is only ${r.height} pixels high`);
    assert.ok(Math.abs(r.x - (1366 - r.width - r.x)) <= 1, 'not centred');
    assert.equal((await p.b.eval(LAYOUT)).controls.length, 0, 'touch controls with a mouse');
    await p.click(100, 750);
    // The lowest and the highest button of the side bar.
    await p.waitPixel(BAR[6].x, BAR[6].y, PINK, 'the side bar at 1366 x 768');
    await p.waitPixel(BAR[0].x, BAR[0].y, RED, 'the side bar at 1366 x 768');
  },

  // A step is drawn before the game's pause after it, not after: when the pause that follows a
  // keydown is over, the canvas already holds the moved figure (a frame put out only after the
  // pause showed each step 100 ms late). The time from key to pixels on screen is printed; the
  // page benchmark measures it.
  async key_to_pixels(p) {
    await p.open('?open=fixtures/ell.mma');
    await p.back();
    await p.b.eval(WATCH_PRESSES);
    for (let i = 0; i < 6; i++) {
      const [key, to] = i % 2 ? ['a', [0, 0]] : ['d', [0, 1]];
      await p.press(key);
      await p.figureAt(to, `press ${i + 1}`);
      await until(() => p.b.eval(`qirnPresses.length === ${i + 1} && qirnPresses[${i}].pause && qirnPresses[${i}].pause.ended !== null`),
        `press ${i + 1}: no pause of the game ended after it`);
      await sleep(250);
    }
    const presses = await p.b.eval('qirnPresses');
    assert.equal(presses.length, 6);
    const late = presses.map((k) => (k.seen ? k.seen - k.at : Infinity));
    console.log(`keydown to changed pixels: ${late.map((ms) => ms.toFixed(1)).join(', ')} ms; ` +
                `pauses ${presses.map((k) => k.pause.ms).join(', ')} ms; on screen before the pause ended: ` +
                `${presses.filter((k) => k.pause.ended.shown).length} of ${presses.length}`);
    presses.forEach((k, i) => {
      assert.ok(k.pause.ended.changed, `press ${i + 1}: the step was not on the canvas when its pause ended`);
    });
  },

  // Ten taps of D at 13 a second, each shorter than the game's pause, make ten steps.
  async quick_taps(p) {
    await p.open('?open=fixtures/ell.mma');
    await p.back();
    for (let i = 0; i < 10; i++) {
      await p.press('d');
      await sleep(60);
    }
    assert.deepEqual(await p.figureStill('ten taps'), [0, 10]);
  },

  // Arrow keys, and letter keys on other layouts, step as DIRECTION_KEYS says: one cell each.
  async direction_keys(p) {
    await p.open('?open=fixtures/ell.mma');
    await p.back();
    for (const [what, key, to] of DIRECTION_KEYS) {
      await p.press(key);
      await p.figureAt(to, what);
      await sleep(200);
      assert.deepEqual(await p.figure(), to, `${what}: the figure went on`);
    }
  },

  // On phones and tablets, upright and on their sides, the picture fills the short side and the
  // controls, each a target of 44 x 44 CSS pixels or more, lie on the screen beside it where
  // there is room; the picture fits again when the device turns; a tap works the rules screen's
  // Back; the page never zooms or scrolls.
  async phone_layout(p) {
    await openPhone(p, 'ell.mma');
    const DEVICES = [[390, 844, 3, true], [844, 390, 3, true], [820, 1180, 2, true], [1180, 820, 2, true],
                     [360, 640, 2, true], [640, 360, 2, true], [600, 620, 2, true], [390, 844, 3, true]];
    for (const [w, h, scale, controls] of DEVICES) {
      await p.b.phone(w, h, scale);
      const layout = await fitted(p, w, h);
      const r = layout.picture;
      console.log(`${w} x ${h} at ${scale}: the picture ${r.width.toFixed(1)} CSS px, ` +
                  `${(100 * r.width / Math.min(w, h)).toFixed(1)} % of the short side; ${layout.controls.length} controls`);
      assert.equal(layout.controls.length > 0, controls, `${w} x ${h}: controls ${controls ? 'missing' : 'where there is no room'}`);
      for (const c of layout.controls) {
        assert.ok(c.width >= 44 && c.height >= 44, `${w} x ${h}: ${c.label} is ${c.width} x ${c.height}`);
        assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.width <= w && c.y + c.height <= h, `${w} x ${h}: ${c.label} off the screen`);
        assert.ok(!overlap(c, r), `${w} x ${h}: ${c.label} over the picture`);
        for (const o of layout.controls) assert.ok(o === c || !overlap(c, o), `${w} x ${h}: ${c.label} touches ${o.label}`);
      }
      p.rect = layout.canvas;
    }
    await p.tap(100, 750);
    await p.waitPixel(BAR[0].x, BAR[0].y, RED, 'no board after tapping Back');
    assert.deepEqual(await p.figure(), [0, 0]);
    await p.assertNotMoved('after the tap');
  },

  // Flicks at human speed (a touch move every 16 ms) are one step each, also at 45 degrees and
  // with a curled end; a flick and then a rest walks; a swipe that starts beside the picture
  // steps; a pinch does nothing.
  async phone_swipes(p) {
    await openPhoneBoard(p, 'field.mma');
    const flick = async (ms, path) => {
      const f = await p.finger(450, 450);
      for (const [dx, dy, part] of path) await f.move(dx, dy, Math.max(1, Math.round((ms * part) / 16)));
      await f.lift();
    };
    const FLICKS = [['a quick flick right, 90 ms', 90, [[70, 0, 1]], [0, 1]],
                    ['a relaxed flick down, 180 ms', 180, [[0, 80, 1]], [1, 1]],
                    ['a slow flick right, 300 ms', 300, [[90, 5, 1]], [1, 2]],
                    ['a flick at 45 degrees, 150 ms', 150, [[70, 70, 1]], [1, 3]],
                    ['a flick right with a curled end, 200 ms', 200, [[70, 0, 0.6], [10, 40, 0.4]], [1, 4]],
                    ['a slow flick down, 400 ms', 400, [[0, 100, 1]], [2, 4]]];
    const made = [];
    for (const [what, ms, path, to] of FLICKS) {
      const before = await p.figure();
      const started = Date.now();
      await flick(ms, path);
      const took = Date.now() - started;
      const now = await p.figureStill(what);
      made.push(`${what} (${took} ms): ${Math.abs(now[0] - before[0]) + Math.abs(now[1] - before[1])} step(s)`);
      assert.deepEqual(now, to, what);
    }
    console.log(made.join('; '));

    // A flick down, then the finger rests 1 s: one step, then walking after the hold delay.
    let f = await p.finger(450, 300);
    await f.move(0, 90, 6);
    await sleep(1000);
    await f.lift();
    const [row, col] = await p.figureStill('a flick then a rest of 1 s');
    console.log(`a flick then a rest of 1 s: ${row - 2} cells`);
    assert.ok(row >= 2 + 4 && col === 4, `a flick then a rest of 1 s took the figure to (${row}, ${col})`);

    // A swipe right that starts below the picture, where no control is.
    const start = await p.b.eval(`(() => {
      const c = document.getElementById('view').getBoundingClientRect();
      for (let y = Math.ceil(c.bottom) + 2; y < innerHeight; y += 4)
        for (let x = 2; x < innerWidth; x += 4)
          if (!document.elementFromPoint(x, y).closest('button')) return [x, y];
      return null;
    })()`);
    assert.ok(start, 'no room beside the picture and its controls');
    await p.b.touch('touchStart', ...start);
    for (let i = 1; i <= 6; i++) {
      await sleep(16);
      await p.b.touch('touchMove', start[0] + 5 * i, start[1]);
    }
    await p.b.touch('touchEnd');
    assert.deepEqual(await p.figureStill('a swipe right from beside the picture'), [row, col + 1]);

    // A pinch: two fingers that go down together and move apart.
    const [ax, ay] = p.at(350, 350), [bx, by] = p.at(550, 550);
    await p.b.touches('touchStart', [[ax, ay]]);
    await sleep(20);
    await p.b.touches('touchStart', [[ax, ay], [bx, by]]);
    for (let i = 1; i <= 12; i++) {
      await sleep(16);
      await p.b.touches('touchMove', [[ax - 4 * i, ay - 4 * i], [bx + 4 * i, by + 4 * i]]);
    }
    await sleep(500);
    await p.b.touches('touchEnd', [[bx + 48, by + 48]]);
    await p.b.touches('touchEnd', []);
    assert.deepEqual(await p.figureStill('a pinch'), [row, col + 1], 'a pinch moved the figure');
    await p.assertNotMoved('after the swipes');
  },

  // The touch controls: the pad steps on a press and walks when held; each action button does
  // what its side-bar button does.
  async phone_controls(p) {
    await openPhoneBoard(p, 'field.mma');
    await press(p, await controlAt(p, 'Right'), 90);
    assert.deepEqual(await p.figureStill('a press on the pad'), [0, 1]);
    await press(p, await controlAt(p, 'Down'), 1000);
    const [row, col] = await p.figureStill('the pad held 1 s');
    assert.ok(row >= 4 && col === 1, `the pad held 1 s took the figure to (${row}, ${col})`);

    // Refresh draws the board again from the grid: the figure, turned up by a press against the
    // top edge (which draws nothing), shows facing up only then.
    const cellPixels = (r, c) => p.b.eval(`Array.from(document.getElementById('qirn').getContext('2d').getImageData(${25 + 15 * c}, ${25 + 15 * r}, 15, 15).data).join()`);
    await press(p, await controlAt(p, 'Up'), 1500);
    assert.deepEqual(await p.figureStill('up to the top row'), [0, 1]);
    await press(p, await controlAt(p, 'Left'), 90);
    assert.deepEqual(await p.figureStill('left to the corner'), [0, 0]);
    await press(p, await controlAt(p, 'Up'), 90);
    await sleep(300);
    const facingLeft = await cellPixels(0, 0);
    await press(p, await controlAt(p, 'Refresh'), 90);
    await until(async () => (await cellPixels(0, 0)) !== facingLeft, 'Refresh did not draw the board again');
    assert.deepEqual(await p.figure(), [0, 0], 'Refresh moved the figure');

    // Rules and About: their screens, with Back.
    await press(p, await controlAt(p, 'Rules'), 90);
    await p.waitScreen('no rules screen from the Rules control');
    const touchLine = await p.b.eval(`(() => {
      const d = document.getElementById('qirn').getContext('2d').getImageData(50, 298, 500, 22).data;
      let white = 0;
      for (let i = 0; i < d.length; i += 4) white += d[i] === 255 && d[i + 1] === 255 && d[i + 2] === 255;
      return white;
    })()`);
    assert.ok(touchLine > 50, 'the rules screen has no line on touch play');
    await p.tap(100, 750);
    await p.waitPixel(BAR[0].x, BAR[0].y, RED, 'no board after the rules');
    await press(p, await controlAt(p, 'About'), 90);
    await p.waitScreen('no about screen from the About control');
    await p.tap(100, 750);
    await p.waitPixel(BAR[0].x, BAR[0].y, RED, 'no board after the about screen');

    // The boxes: each answered Cancel by a tap, and the game plays on.
    for (const [label, text] of [['>>>', /Are you sure you want to exit\?/], ['Restart EXE', /Are you sure you want to restart the EXE\?/],
                                 ['Save', /Please enter a username/]]) {
      await press(p, await controlAt(p, label), 90);
      assert.match(await p.waitDialog(label), text);
      const cancel = await p.b.eval(`(() => {
        const b = [...document.querySelectorAll('dialog[open] button')].find((b) => b.textContent === 'Cancel');
        const r = b.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];
      })()`);
      await press(p, cancel, 90);
      await p.waitNoDialog();
    }
    await press(p, await controlAt(p, 'Left'), 90);
    assert.deepEqual(await p.figureStill('a press on the pad after the boxes'), [0, 0]);

    // Open: the browser's file chooser.
    await p.b.send('Page.setInterceptFileChooserDialog', { enabled: true });
    const opened = p.b.waitEvent('Page.fileChooserOpened');
    await press(p, await controlAt(p, 'Open'), 90);
    await opened;
  },

  // A labyrinth walked to the finish by swipes alone; the game-over screen's "Play again",
  // tapped, starts the page anew.
  async phone_finish(p) {
    await openPhoneBoard(p, 'hook.mma');
    let f = await p.finger(300, 400);
    await f.move(90, 0);
    await p.figureAt([0, 49], 'a swipe right held', 15000);
    await f.lift();
    f = await p.finger(300, 300);
    await f.move(0, 90);
    // The finish's lines stand over the picture as the page's own text while it counts down.
    const lines = await until(() => p.b.eval(`(() => {
      const c = document.getElementById('caption');
      if (c.hidden || document.getElementById('qirn').hidden) return null;
      const shown = [...c.querySelectorAll('p')];
      return shown.length ? { text: c.innerText, px: Math.min(...shown.map((e) => parseFloat(getComputedStyle(e).fontSize))) } : null;
    })()`), 'the finish showed no text of the page', 25000);
    assert.match(lines.text, /steps in/, 'the finish text');
    assert.ok(lines.px >= 14, `the finish text is ${lines.px} CSS px`);
    await until(() => p.gameOverShown(), 'no game-over screen after a swipe down held', 25000);
    await f.lift();
    await p.assertNotMoved('at the game-over screen');
    const centre = await centreOf(p, 'again');
    await p.b.eval(`window.qirnMark = 1`);
    const reloaded = p.b.waitEvent('Page.loadEventFired', () => true, 20000);
    await p.b.touch('touchStart', ...centre);
    await sleep(60);
    await p.b.touch('touchEnd');
    await reloaded;
    assert.equal(await p.b.eval(`window.qirnMark === undefined`), true, 'the page did not load again');
    await p.started();
  },

  // Once loaded, the page starts again with the server gone.
  async offline(p) {
    await p.open();
    await until(() => p.b.eval(`navigator.serviceWorker.ready.then(async () => {
      const names = await caches.keys();
      if (names.length !== 1) return false;
      const cache = await caches.open(names[0]);
      return (await cache.keys()).length >= 7;
    })`), 'the service worker never cached the page');
    await p.server.stop();
    await p.b.send('Network.enable');
    await p.b.send('Network.emulateNetworkConditions', { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await p.open();
    await p.back();
  },

  // A host that serves the program's code under a generic type, which the browser does not
  // compile as it arrives: the game still starts, from one download of it.
  async plain_host(p) {
    await p.open();
    await p.back();
    const code = Object.keys(p.server.bodyBytes).filter((name) => name.endsWith('.wasm'));
    assert.equal(code.length, 1, `program code files fetched: ${code.join(', ')}`);
    const size = fs.statSync(path.join(path.resolve(outDir), code[0])).size;
    assert.equal(p.server.bodyBytes[code[0]], size, 'the program code was downloaded more than once');
  },

  // A cold first visit over a slow network: a progress bar shows while the files come, fills
  // as the pictures download, and the rules screen and then the board after "Back" follow.
  async slow_network(p) {
    await p.b.send('Network.enable');
    await p.b.send('Network.setCacheDisabled', { cacheDisabled: true });
    // About 800 kbit/s with 150 ms of latency: a few seconds for the page.
    await p.b.send('Network.emulateNetworkConditions',
      { offline: false, latency: 150, downloadThroughput: 100 * 1024, uploadThroughput: 50 * 1024 });
    await p.b.send('Page.addScriptToEvaluateOnNewDocument', { source: LOAD_WATCH });
    await p.b.goto(p.server.url);
    await until(() => p.b.eval(`!document.getElementById('qirn').hidden`), 'the canvas never appeared', 60000);
    await p.started();
    const load = await p.b.eval('window.qirnLoad');
    assert.ok(load.length > 5, `too few frames while loading (${load.length})`);
    assert.ok(load[0].shown && load[0].bar, 'no progress bar at the start');
    assert.ok(load.some((f) => f.shown && f.bar && f.max > 0 && f.value > 0 && f.value < f.max),
      'the bar never showed part of the download');
    const values = load.filter((f) => f.max > 0).map((f) => f.value);
    assert.ok(values.every((v, i) => i === 0 || v >= values[i - 1]), 'the bar went back');
    assert.equal(await p.b.eval(`document.getElementById('status').hidden`), true, 'the status stayed after the start');
    await p.back();
    // Each of the program's files came once, and the pictures were on their way before the
    // program's script had arrived.
    const files = await p.b.eval(`performance.getEntriesByType('resource').map((e) => [e.name.split('/').pop(), e.startTime, e.responseEnd])`);
    for (const ext of ['.js', '.wasm', '.data']) {
      const mine = Object.keys(p.server.bodyBytes).filter((name) => /qirn\.\w+\./.test(name) && name.endsWith(ext));
      assert.equal(mine.length, 1, `${ext} files fetched: ${mine.join(', ')}`);
      const size = fs.statSync(path.join(path.resolve(outDir), mine[0])).size;
      assert.equal(p.server.bodyBytes[mine[0]], size, `${mine[0]} was downloaded more than once`);
    }
    const at = (ext) => files.find(([name]) => /^qirn\./.test(name) && name.endsWith(ext));
    assert.ok(at('.data')[1] < at('.js')[2], `the pictures were asked for at ${at('.data')[1]} ms, after the script had come at ${at('.js')[2]} ms`);
    // The bar counts the code and the pictures: it is not full before both have come.
    const full = load.find((f) => f.max > 0 && f.value >= f.max);
    const lastByte = Math.max(at('.wasm')[2], at('.data')[2]);
    if (full) assert.ok(full.t >= lastByte - 20, `the bar was full at ${full.t} ms, the last file came at ${lastByte} ms`);
  },

  // The pictures cannot be fetched: the page says so, where the game would otherwise never start.
  async no_pictures(p) {
    await p.b.send('Network.enable');
    await p.b.send('Network.setBlockedURLs', { urls: ['*qirn*.data'] });
    await p.b.goto(p.server.url);
    await until(() => p.b.eval(`document.getElementById('status-text').textContent`).then((t) => /could not load its pictures/.test(t)),
      'no message about the pictures');
    assert.equal(await p.b.eval(`document.getElementById('status').hidden`), false, 'the message is hidden');
    assert.equal(await p.b.eval(`document.getElementById('qirn').hidden`), true, 'the canvas shows');
  },
};

// Cases served by a host of another kind than the default.
// ---- labyrinths by number ----

// The table of labyrinths by number that the desktop games' tests check too.
const TABLE = fs.readFileSync(path.join(__dirname, '..', 'support', 'labyrinths.txt'), 'utf8')
  .split('\n').filter((l) => l && !l.startsWith('#')).map((l) => l.split(' '));

// In the page: the board as '#' for a cell that shows the wall tile, '.' for any other.
const WALLS = `(() => {
  const d = document.getElementById('qirn').getContext('2d').getImageData(0, 0, 900, 900).data;
  let cells = '';
  for (let row = 0; row < 50; row++) {
    for (let col = 0; col < 50; col++) {
      const i = ((25 + 15 * row + 7) * 900 + 25 + 15 * col + 7) * 4;
      cells += d[i] > 150 && d[i + 1] < 100 && d[i + 2] < 100 ? '#' : '.';
    }
  }
  return cells;
})()`;

// FNV-1a, 64 bits, as 16 hexadecimal digits.
function fnv64(text) {
  let h = 0xcbf29ce484222325n;
  for (const c of Buffer.from(text, 'latin1')) h = ((h ^ BigInt(c)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return h.toString(16).padStart(16, '0');
}

const DASH = '\u2014';

Object.assign(CASES, {
  // ?labyrinth=N shows the labyrinth of the shared table, and the title and address name it.
  async numbers(p) {
    for (const [number, digest] of TABLE) {
      await p.open(`?labyrinth=${number}`);
      await p.back();
      await p.settled();  // the whole board presented
      assert.equal(fnv64(await p.b.eval(WALLS)), digest, `labyrinth ${number}`);
      assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} labyrinth ${number}`);
      assert.equal(await p.b.eval('location.search'), `?labyrinth=${number}`);
    }
  },

  // A plain start puts the new labyrinth's number in the address; ?daily names the labyrinth of
  // the day (the first second of today in UTC) and keeps ?daily; a number that is none is told,
  // dropped from the address, and a fresh labyrinth is made.
  async number_address(p) {
    await p.open();
    await p.back();
    await p.settled();
    const search = await p.b.eval('location.search');
    assert.match(search, /^\?labyrinth=\d+$/);
    const number = search.slice('?labyrinth='.length);
    assert.ok(Math.abs(Number(number) - Date.now() / 1000) < 120, `${number} is not the time in seconds`);
    assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} labyrinth ${number}`);
    const plain = fnv64(await p.b.eval(WALLS));

    // The shared address shows the same labyrinth.
    await p.open(search);
    await p.back();
    await p.settled();
    assert.equal(fnv64(await p.b.eval(WALLS)), plain, 'the address did not bring the same labyrinth back');

    const today = todayNumber();
    await p.open('?daily');
    await p.back();
    await p.settled();
    assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} labyrinth ${today}`);
    assert.equal(await p.b.eval('location.search'), '?daily');
    const daily = fnv64(await p.b.eval(WALLS));
    await p.open(`?labyrinth=${today}`);
    await p.back();
    await p.settled();
    assert.equal(fnv64(await p.b.eval(WALLS)), daily, '?daily is not the labyrinth of its number');

    for (const bad of ['12x', '4294967296', '-1', '']) {
      await p.b.goto(p.server.url + `?labyrinth=${encodeURIComponent(bad)}`);
      const text = await p.waitDialog(`?labyrinth=${bad}`);
      assert.match(text, new RegExp(`Not a labyrinth number: "${bad}"`));
      await p.clickButton('OK');
      await p.started();
      await p.back();
      assert.match(await p.b.eval('location.search'), /^\?labyrinth=\d+$/, `after ?labyrinth=${bad}`);
    }

    // A file dropped mid-game takes the number out of the address and the title.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-files-'));
    fs.writeFileSync(path.join(folder, 'corridor.mma'), CORRIDOR);
    await p.open('?labyrinth=12345');
    await p.back();
    const [x, y] = p.at(400, 400);
    const data = { items: [], files: [path.join(folder, 'corridor.mma')], dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) await p.b.send('Input.dispatchDragEvent', { type, x, y, data });
    await until(async () => (await p.b.eval('location.search')) === '', 'the number stayed in the address');
    assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} corridor.mma`);
    fs.rmSync(folder, { recursive: true, force: true });
  },

  // The "Game over" box says how it went, the share button puts the line with the address on
  // the clipboard, a second finish of the same labyrinth tells the best kept in the browser, and
  // "Today's labyrinth" opens ?daily.
  async finish_share(p) {
    const origin = new URL(p.server.url).origin;
    await p.b.send('Browser.grantPermissions', { origin, permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] }, true);
    for (const round of [1, 2]) {
      await p.open('?open=fixtures/corridor.mma');
      await p.back();
      await p.hold('d', async () => {
        const img = await p.shot().catch(() => null);
        return img && !same(img.pixel(BAR[0].x, BAR[0].y), RED) ? img : null;
      }, 'the finish picture never showed');
      await until(() => p.gameOverShown(), 'no game-over state after the countdown', 15000);
      const lines = await p.b.eval(`[...document.querySelectorAll('#summary div')].map((d) => d.textContent)`);
      assert.match(lines[0], /^3 steps in 0:0\d - the shortest way is 3 steps$/);
      if (round === 1) assert.equal(lines.length, 1, 'a best before the first finish');
      else assert.match(lines[1], /^Your best: 3 steps, 0:0\d$/);
    }
    const centre = await centreOf(p, 'share');
    await p.b.click(...centre, HOLD_MS);
    const href = await p.b.eval('location.href');
    const copied = await until(() => p.b.eval(`navigator.clipboard.readText().catch(() => null)`), 'nothing on the clipboard');
    assert.match(copied, new RegExp(`^Qirn corridor\\.mma ${DASH} 3 steps in 0:0\\d \\(shortest 3\\) `));
    assert.ok(copied.endsWith(' ' + href), `${copied} does not end with the address ${href}`);

    // "Today's labyrinth" opens the labyrinth of the day in place of the file.
    const today = todayNumber();
    const at = await centreOf(p, 'today');
    await p.b.click(...at, HOLD_MS);
    await until(() => p.b.eval(`location.search === '?daily'`).catch(() => false), "Today's labyrinth did not open ?daily");
    await p.started();
    await p.back();
    await p.settled();
    assert.equal(await p.b.eval('document.title'), `Qirn ${DASH} labyrinth ${today}`);
    assert.equal(await p.b.eval('location.search'), '?daily');
  },
});

const SERVERS = { plain_host: { types: { '.wasm': 'application/octet-stream' } } };

async function main() {
  const run = CASES[caseName];
  if (!run) throw new Error(`unknown case ${caseName}; cases: ${Object.keys(CASES).join(' ')}`);
  const server = await serve(path.resolve(outDir), FIXTURES, SERVERS[caseName]);
  const browser = await Browser.launch();
  const errors = pageErrors(browser);
  try {
    await run(new Page(browser, server));
    assert.deepEqual(errors, [], 'the page threw');
  } finally {
    await browser.close();
    await server.stop().catch(() => {});
  }
}

runCase(caseName, 120000, main);
