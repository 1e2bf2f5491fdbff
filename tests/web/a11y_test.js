// The page as its users reach it without the picture: through the accessibility tree (the live
// region's texts, the buttons' names, read over the DevTools protocol's Accessibility domain),
// keys held as people hold them, the page's own buttons with a mouse and by touch, the platform's
// contrast setting, and phones of every size.
//   node a11y_test.js OUT_DIR CASE
'use strict';

const assert = require('assert/strict');
const path = require('path');
const { Browser, serve, sleep, until, FIGURE, runCase, pageErrors } = require('./browser.js');

const [outDir, caseName] = process.argv.slice(2);

// ---- labyrinths ----

function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return Buffer.from(lines.join(''), 'latin1');
}

// A short way with a dead end on the side the finish lies: right first leads into it.
const BRANCH = maze(['0+++', '*+**', '*+*', '*++++F']);
const FIELD = maze(['0' + '+'.repeat(49), ...Array(49).fill('+'.repeat(50))]);
const FIXTURES = { 'branch.mma': BRANCH, 'field.mma': FIELD };

// ---- the accessibility tree ----

// What a screen reader has of the page: the live region's texts in order (each with the tree's
// id of its node, so that a text said twice is seen twice), the buttons by name, and every
// other text shown.
class Hearing {
  constructor(b) {
    this.b = b;
    this.heard = new Set();  // ids of the live region's lines already taken
  }

  async tree() {
    const { nodes } = await this.b.send('Accessibility.getFullAXTree');
    const byId = new Map(nodes.map((n) => [n.nodeId, n]));
    const prop = (n, name) => ((n.properties || []).find((p) => p.name === name) || { value: {} }).value.value;
    const region = nodes.find((n) => !n.ignored && prop(n, 'live') === 'polite' && n.role.value !== 'status');
    const texts = (n) => {
      if (!n || n.ignored) return [];
      if (n.role.value === 'StaticText') return [n.name.value];
      return (n.childIds || []).flatMap((id) => texts(byId.get(id)));
    };
    const lines = region ? (region.childIds || []).map((id) => byId.get(id)).filter((n) => n && !n.ignored)
      .map((n) => ({ id: n.backendDOMNodeId, text: texts(n).join('') })) : [];
    const buttons = nodes.filter((n) => !n.ignored && n.role.value === 'button')
      .map((n) => ({ name: n.name.value, id: n.backendDOMNodeId, focused: !!prop(n, 'focused'), disabled: !!prop(n, 'disabled') }));
    const shown = nodes.filter((n) => !n.ignored && n.role.value === 'StaticText').map((n) => n.name.value);
    return { region: !!region, lines, buttons, shown };
  }

  // The texts said since the last call (at most `ms` waited for the first).
  async next(ms = 5000, test = () => true) {
    const end = Date.now() + ms;
    for (;;) {
      const t = await this.tree();
      const fresh = t.lines.filter((l) => !this.heard.has(l.id));
      for (const l of fresh) this.heard.add(l.id);
      const wanted = fresh.map((l) => l.text).filter(test);
      if (wanted.length) return wanted;
      if (Date.now() > end) return [];
      await sleep(30);
    }
  }

  // Takes every text said so far as heard.
  async catchUp() {
    for (const l of (await this.tree()).lines) this.heard.add(l.id);
  }
}

// "Row 3, column 5. Open: up, left. Dead end." -> { row: 2, column: 4, open: ['up', 'left'] }
function place(text) {
  const m = /^Row (\d+), column (\d+)\. Open: ([a-z, ]+)\./.exec(text);
  if (!m) return null;
  return { row: Number(m[1]) - 1, column: Number(m[2]) - 1, open: m[3] === 'none' ? [] : m[3].split(', ') };
}

// "The finish is 31 rows down and 12 columns right." -> { down: 31, right: 12 }
function finishFrom(text) {
  const m = /The finish is (.*)\./.exec(text);
  if (!m) return null;
  const way = { down: 0, right: 0 };
  for (const part of m[1].split(' and ')) {
    const p = /(\d+) (rows?|columns?) (up|down|left|right)/.exec(part);
    if (!p) continue;
    const n = Number(p[1]) * (p[3] === 'up' || p[3] === 'left' ? -1 : 1);
    if (p[2].startsWith('row')) way.down = n;
    else way.right = n;
  }
  return way;
}

const KEY = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
const STEP = { up: [-1, 0], down: [1, 0], left: [0, -1], right: [0, 1] };
const BACK = { up: 'down', down: 'up', left: 'right', right: 'left' };
const HOLDS = [60, 80, 100, 130, 200];  // a person's key presses, ms

// A player who sees nothing walks to the finish by what is said: where the figure is and which
// ways are open after each step, and, once, where the finish lies (P). It remembers the cells it
// has been in and goes depth first, trying the ways toward the finish first, back along its path
// from a dead end. Returns the steps it made.
async function walkByEar(b, ear) {
  let presses = 0;
  const hold = () => HOLDS[presses++ % HOLDS.length];
  await b.press({ key: 'p', code: 'KeyP', vk: 80, text: 'p' }, hold());
  const told = await ear.next(5000, (t) => place(t) !== null);
  assert.ok(told.length, 'P said nothing');
  let here = place(told[told.length - 1]);
  const way = finishFrom(told[told.length - 1]);
  assert.ok(here && way, `P said "${told}"`);
  const goal = [here.row + way.down, here.column + way.right];
  const seen = new Set([`${here.row},${here.column}`]);
  const path = [];  // the ways taken from the start to here, for going back
  let steps = 0;
  for (;;) {
    const toward = (d) => (goal[0] - here.row) * STEP[d][0] + (goal[1] - here.column) * STEP[d][1];
    const fresh = here.open.filter((d) => !seen.has(`${here.row + STEP[d][0]},${here.column + STEP[d][1]}`))
      .sort((x, y) => toward(y) - toward(x));
    const back = fresh.length === 0;
    if (back) assert.ok(path.length > 0, `stuck at row ${here.row + 1}, column ${here.column + 1}`);
    const d = back ? BACK[path[path.length - 1]] : fresh[0];
    const into = [here.row + STEP[d][0], here.column + STEP[d][1]];
    await b.press(KEY[d], hold());
    steps++;
    if (into[0] === goal[0] && into[1] === goal[1]) return steps;
    const said = await ear.next(5000, (t) => place(t) !== null || t === 'Wall.');
    const last = said.length ? said[said.length - 1] : null;
    assert.ok(last && place(last), `after ${d} from row ${here.row + 1}, column ${here.column + 1}: heard "${said}"`);
    here = place(last);
    assert.deepEqual([here.row, here.column], into, `${d} from an open way went elsewhere`);
    if (back) path.pop();
    else path.push(d);
    seen.add(`${here.row},${here.column}`);
  }
}

// The rules screen at the start, heard, and left with its Back, which has the focus.
async function pastRules(b, ear) {
  const rules = await ear.next(15000, (t) => /Game Rules/.test(t));
  assert.ok(rules.length, 'the rules were not said');
  await until(async () => (await ear.tree()).buttons.some((x) => x.name === 'Back' && x.focused), 'the focus is not on a Back button');
  await b.press('Enter', 90);
  await until(async () => !(await ear.tree()).buttons.some((x) => x.name === 'Back'), 'Back stayed after Enter');
}

// ---- phones ----

const ACTIONS = ['>>>', 'Save', 'Open', 'Restart EXE', 'Refresh', 'Rules', 'About'];
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// In the page, as a person sees it: the shown part of the picture, the canvas (for mapping its
// pixels), the controls a finger can reach, the screen's text box (its lines, font size, whether
// it overflows) and whether the screen's Back (canvas pixel 100, 750) can be tapped there: the
// canvas's own, or the page's Back over it.
const PHONE = `(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; };
  const reachable = (e) => {
    const r = e.getBoundingClientRect(), at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.width > 0 && at !== null && e.contains(at);
  };
  const canvas = document.getElementById('qirn'), c = canvas.getBoundingClientRect();
  const f = c.width / canvas.width;
  const back = document.elementFromPoint(c.left + 100.5 * f, c.top + 750.5 * f);
  const caption = document.getElementById('caption');
  const shown = caption && !caption.hidden && caption.getBoundingClientRect().width > 0;
  return {
    view: { width: innerWidth, height: innerHeight },
    picture: box(document.getElementById('view')), canvas: box(canvas),
    controls: [...document.querySelectorAll('#controls button')].filter(reachable)
      .map((b) => ({ label: b.getAttribute('aria-label') || b.textContent, ...box(b) })),
    caption: shown ? { ...box(caption), lines: [...caption.querySelectorAll('p')].map((p) => p.textContent),
                       fontPx: Math.min(...[...caption.querySelectorAll('p')].map((p) => parseFloat(getComputedStyle(p).fontSize))),
                       clipped: caption.scrollHeight > caption.clientHeight + 1 } : null,
    backFree: back === canvas || (back !== null && back.id === 'screen-back'),
    back: back ? box(back) : null, loaded: document.getElementById('status').hidden,
  };
})()`;

// Counts the display frames from the next click on a page button to the first in which the
// canvas shows the rules screen (its Back): window.qirnRulesFrames.
const FRAMES_TO_RULES = `(() => {
  window.qirnRulesFrames = 0;
  const canvas = document.getElementById('qirn'), g = canvas.getContext('2d');
  addEventListener('click', () => {
    let frames = 0;
    const look = () => {
      frames++;
      const d = g.getImageData(120, 730, 1, 1).data;
      // The Back button, green, or red under where the finger last tapped.
      if (d[2] === 0 && ((d[0] === 0 && d[1] === 170) || (d[0] === 170 && d[1] === 0))) { window.qirnRulesFrames = frames; return; }
      if (frames < 600) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  }, { once: true, capture: true });
})()`;

// In the page: the action buttons, each with its name, centre, fill, focus, whether it shows
// (at least 44 CSS px wide on the screen) and whether it has a focus outline.
const BUTTONS = `[...document.querySelectorAll('#actions button')].map((b) => {
  const r = b.getBoundingClientRect(), s = getComputedStyle(b);
  const fill = s.backgroundColor.match(/\\d+/g).slice(0, 3).map(Number);
  return { name: b.textContent, x: r.left + r.width / 2, y: r.top + r.height / 2, fill, focused: document.activeElement === b,
           visible: r.width >= 44 && r.height >= 30 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight &&
                    document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b,
           outline: s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2 };
})`;

// In the page: the mean colour of a passage cell (row 0, column 1) and of a wall cell (row 1,
// column 0) as the canvas holds them.
const TILES = `(() => {
  const g = document.getElementById('qirn').getContext('2d');
  const mean = (row, col) => {
    const d = g.getImageData(25 + 15 * col, 25 + 15 * row, 15, 15).data, s = [0, 0, 0];
    for (let i = 0; i < d.length; i += 4) for (let k = 0; k < 3; k++) s[k] += d[i + k];
    return s.map((v) => v / 225);
  };
  return { passage: mean(0, 1), wall: mean(1, 0) };
})()`;

// Luminance contrast of two sRGB colours (0-255 each), as WCAG defines it.
function contrastRatio(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.map((v) => {
      const x = v / 255;
      return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// A click with the mouse on a screen's Back (canvas pixel 100, 750), once the screen shows it
// (and the loading screen has gone from over it); the screen's Back then leaves the page's tree.
async function mouseBack(b, ear) {
  await until(() => b.eval(`(() => {
    const c = document.getElementById('qirn');
    if (c.hidden || !document.getElementById('status').hidden) return false;
    const d = c.getContext('2d').getImageData(120, 730, 1, 1).data;
    return d[2] === 0 && ((d[0] === 0 && d[1] === 170) || (d[0] === 170 && d[1] === 0));
  })()`), 'no Back on the screen', 15000);
  const at = await b.eval(`(() => { const r = document.getElementById('qirn').getBoundingClientRect(); return [r.left, r.top]; })()`);
  await b.click(at[0] + 100.5, at[1] + 750.5, 90);
  await until(async () => !(await ear.tree()).buttons.some((x) => x.name === 'Back'), 'the screen stayed after a click on Back', 15000);
}

// What `expression` gives once it gives the same twice, 200 ms apart.
async function settled(b, expression) {
  let last = null;
  return until(async () => {
    const now = JSON.stringify(await b.eval(expression));
    const same = now === last;
    last = now;
    if (!same) await sleep(200);
    return same ? JSON.parse(now) : null;
  }, `${expression.slice(0, 60)}... never settled`, 10000, 0);
}


async function tapCanvas(b, layout, x, y) {
  const f = layout.canvas.width / 900;
  await b.touch('touchStart', layout.canvas.x + (x + 0.5) * f, layout.canvas.y + (y + 0.5) * f);
  await sleep(70);
  await b.touch('touchEnd');
}

// A flick of dx CSS px to the right (left when negative) from `at`, in 120 ms with a move every
// 16 ms, and the finger lifted.
async function flick(b, at, dx) {
  await b.touch('touchStart', at[0], at[1]);
  const moves = 8, start = Date.now();
  for (let i = 1; i <= moves; i++) {
    await sleep(start + 15 * i - Date.now());
    await b.touch('touchMove', at[0] + (dx * i) / moves, at[1]);
  }
  await b.touch('touchEnd');
}

// ---- cases ----

const CASES = {
  // A labyrinth by number, finished by ear.
  async blind_number(b, server) {
    const ear = new Hearing(b);
    const started = Date.now();
    await b.goto(server.url + '?labyrinth=99');
    await pastRules(b, ear);
    const steps = await walkByEar(b, ear);
    const over = await until(async () => (await ear.tree()).shown.includes('Game over'), 'no "Game over" after the finish', 20000);
    assert.ok(over);
    console.log(`labyrinth 99 finished by ear in ${steps} steps, ${((Date.now() - started) / 1000).toFixed(0)} s`);
  },

  // A file's labyrinth, with a dead end on the way, finished by ear; the finish's lines are said.
  async blind_file(b, server) {
    const ear = new Hearing(b);
    await b.goto(server.url + '?open=fixtures/branch.mma');
    await pastRules(b, ear);
    const steps = await walkByEar(b, ear);
    assert.ok(steps >= 9, `${steps} steps: the dead end was not tried`);
    const lines = await ear.next(10000, (t) => /steps in/.test(t));
    assert.ok(lines.length, 'the finish said nothing of the steps');
    await until(async () => (await ear.tree()).shown.includes('Game over'), 'no "Game over" after the finish', 20000);
  },

  // With a mouse: the program's seven actions are buttons named by their labels, in the side
  // bar's order and fills, out of sight until Tab reaches them, then shown with a visible focus;
  // a click on each (and Enter on one) does what its side-bar button does.
  async action_buttons(b, server) {
    const ear = new Hearing(b);
    await b.send('Page.setInterceptFileChooserDialog', { enabled: true });
    await b.goto(server.url + '?open=fixtures/field.mma');
    await until(async () => (await ear.tree()).buttons.length >= ACTIONS.length, 'no action buttons in the tree');
    const tree = await ear.tree();
    // The side bar's seven first, in its order; the program may offer more after them.
    assert.deepEqual(tree.buttons.map((x) => x.name).filter((n) => n !== 'Back').slice(0, ACTIONS.length), ACTIONS, 'the buttons in the tree');
    const canvasAt = await b.eval(`(() => { const r = document.getElementById('qirn').getBoundingClientRect(); return [r.left, r.top]; })()`);
    await mouseBack(b, ear);

    // Each button's fill is the side bar's, as the canvas shows it once the board is drawn.
    const bar = await settled(b, `[0, 1, 2, 3, 4, 5, 6].map((i) => Array.from(document.getElementById('qirn').getContext('2d').getImageData(860, 50 * i + 44, 1, 1).data).slice(0, 3))`);
    const looks = (await b.eval(BUTTONS)).slice(0, ACTIONS.length);
    for (const [i, look] of looks.entries()) {
      assert.ok(!look.visible, `${look.name} shows before it has the focus`);
      assert.deepEqual(look.fill, bar[i], `${look.name}: not the side bar's fill`);
    }

    // Tab from the canvas goes from button to button, each shown with its focus outline.
    await b.eval(`document.getElementById('qirn').focus()`);
    for (const name of ACTIONS) {
      await b.press('Tab', 80);
      const focused = (await b.eval(BUTTONS)).find((x) => x.focused);
      assert.ok(focused, `Tab toward ${name}: no action button has the focus`);
      assert.equal(focused.name, name);
      assert.ok(focused.visible && focused.outline, `${name}: focused but ${focused.visible ? 'without an outline' : 'out of sight'}`);
    }

    // Clicks, each on the button shown once it has the focus.
    const click = async (name) => {
      await b.eval(`[...document.querySelectorAll('#actions button')].find((x) => x.textContent === ${JSON.stringify(name)}).focus()`);
      const at = (await b.eval(BUTTONS)).find((x) => x.name === name);
      await b.click(at.x, at.y, 90);
    };
    const dialog = () => b.eval(`(() => { const d = document.querySelector('dialog[open]'); return d ? d.innerText : null; })()`);
    for (const [name, text] of [['>>>', /Are you sure you want to exit\?/], ['Save', /Please enter a username/],
                                ['Restart EXE', /Are you sure you want to restart the EXE\?/]]) {
      await click(name);
      assert.match(await until(dialog, `${name}: no box`), text);
      assert.equal(await b.eval(`document.activeElement.closest('dialog[open]') !== null`), true, `${name}: the box has no focus`);
      await b.press('Escape', 90);
      await until(async () => (await dialog()) === null, `${name}: the box stayed`);
    }
    for (const [name, said] of [['Rules', /Game Rules/], ['About', /Qirn/]]) {
      await ear.catchUp();
      await click(name);
      assert.ok((await ear.next(5000, (t) => said.test(t))).length, `${name}: its screen was not said`);
      await mouseBack(b, ear);
    }
    // Refresh draws the board from the grid: a figure turned against the top edge, which draws
    // nothing, shows turned only then.
    const corner = () => b.eval(`Array.from(document.getElementById('qirn').getContext('2d').getImageData(25, 25, 15, 15).data).join()`);
    await b.eval(`document.getElementById('qirn').focus()`);
    await b.press('ArrowUp', 80);
    await sleep(300);
    const before = await corner();
    await click('Refresh');
    await until(async () => (await corner()) !== before, 'Refresh did not draw the board again');
    // Enter on a focused button presses it; Open asks the browser's file chooser.
    const opened = b.waitEvent('Page.fileChooserOpened');
    await b.eval(`[...document.querySelectorAll('#actions button')].find((x) => x.textContent === 'Open').focus()`);
    await b.press('Enter', 90);
    await opened;
  },

  // The look follows the browser's contrast setting (chromium's emulation of prefers-contrast
  // and forced-colors), until the player chooses, at the start and while the board shows: with
  // either, walls and passages differ by 3 : 1 or more and stay red and green; without, the
  // default look is back.
  async contrast(b, server) {
    const ear = new Hearing(b);
    const tiles = async () => {
      await b.goto(server.url + '?open=fixtures/branch.mma');
      await ear.next(15000, (t) => /Game Rules/.test(t));
      await mouseBack(b, ear);
      return settled(b, TILES);
    };
    const plain = await tiles();
    for (const feature of [{ name: 'prefers-contrast', value: 'more' }, { name: 'forced-colors', value: 'active' }]) {
      await b.send('Emulation.setEmulatedMedia', { features: [feature] });
      const t = await tiles();
      const what = `${feature.name}: ${feature.value}`;
      assert.notDeepEqual(t, plain, `${what}: the default look`);
      const ratio = contrastRatio(t.wall, t.passage);
      assert.ok(ratio >= 3, `${what}: walls against passages ${ratio.toFixed(2)} : 1`);
      assert.ok(t.wall[0] > t.wall[1] && t.passage[1] > t.passage[0], `${what}: walls ${t.wall} and passages ${t.passage} not red and green`);
      console.log(`${what}: walls ${t.wall.map(Math.round)}, passages ${t.passage.map(Math.round)}, ${ratio.toFixed(2)} : 1 ` +
                  `(default look ${contrastRatio(plain.wall, plain.passage).toFixed(2)} : 1)`);
    }
    // The wish changed while the board shows: the look follows.
    const none = [{ name: 'prefers-contrast', value: '' }, { name: 'forced-colors', value: '' }];
    await b.send('Emulation.setEmulatedMedia', { features: none });
    await until(async () => JSON.stringify(await b.eval(TILES)) === JSON.stringify(plain), 'the look stayed when the wish went', 5000);
    await b.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-contrast', value: 'more' }] });
    await until(async () => contrastRatio((await b.eval(TILES)).wall, (await b.eval(TILES)).passage) >= 3, 'the look did not follow a new wish', 5000);
    await b.send('Emulation.setEmulatedMedia', { features: none });
    const again = await tiles();
    assert.deepEqual(again, plain, `the default look did not come back: ${JSON.stringify(again)} against ${JSON.stringify(plain)}`);
  },

  // Phones and tablets of every size, upright and on their sides: the rules screen's texts are
  // the page's own text of 14 CSS px or more, the same texts as said, clear of the screen's Back;
  // the pad and the program's actions are all there, 44 x 44 CSS px or more, on the screen and
  // clear of the picture and of each other; a flick of 26 CSS px does nothing and one of 32 steps;
  // Rules shows its screen within a frame or two of its tap.
  async phone_sizes(b, server) {
    const ear = new Hearing(b);
    const SIZES = [[320, 568], [568, 320], [360, 640], [640, 360], [390, 844], [844, 390],
                   [768, 1024], [1024, 768], [1024, 1366], [1366, 1024]];
    for (const [w, h] of SIZES) {
      const what = `${w} x ${h}`;
      await b.phone(w, h, 2);
      await b.goto(server.url + '?open=fixtures/field.mma');
      const rules = await ear.next(15000, (t) => /Game Rules/.test(t));
      assert.ok(rules.length, `${what}: the rules were not said`);
      const layout = await until(async () => {
        const l = await b.eval(PHONE);
        return l.view.width === w && l.view.height === h && l.loaded && l.caption && l.picture.width > 0 ? l : null;
      }, `${what}: no rules text on the page`);
      const c = layout.caption;
      assert.deepEqual(c.lines, [rules[rules.length - 1]], `${what}: the page shows other rules than it says`);
      assert.ok(c.fontPx >= 14, `${what}: the rules text is ${c.fontPx} CSS px`);
      assert.ok(c.x >= 0 && c.y >= 0 && c.x + c.width <= w + 0.5 && c.y + c.height <= h + 0.5, `${what}: the rules text is off the screen`);
      if (c.clipped) {
        // What does not fit scrolls with a finger.
        const [x, y] = [c.x + c.width / 2, c.y + c.height * 0.75];
        await b.touch('touchStart', x, y);
        for (let i = 1; i <= 8; i++) { await sleep(16); await b.touch('touchMove', x, y - 12 * i); }
        await b.touch('touchEnd');
        await until(() => b.eval(`document.getElementById('caption').scrollTop > 0`), `${what}: the rules text does not fit and does not scroll`, 3000);
      }
      assert.equal(layout.backFree, true, `${what}: the rules text covers the screen's Back`);
      assert.ok(layout.back.width >= 44 && layout.back.height >= 44, `${what}: the screen's Back is ${layout.back.width} x ${layout.back.height}`);

      // Back, tapped on the picture: the board, and the rules text gone.
      await tapCanvas(b, layout, 100, 750);
      await until(async () => !(await b.eval(PHONE)).caption, `${what}: the rules text stayed after Back`);
      await ear.next(5000, (t) => place(t) !== null);
      const board = await b.eval(PHONE);
      const labels = board.controls.map((k) => k.label);
      for (const label of ['Up', 'Left', 'Right', 'Down', ...ACTIONS]) assert.ok(labels.includes(label), `${what}: no control ${label} (${labels})`);
      for (const k of board.controls) {
        assert.ok(k.width >= 44 && k.height >= 44, `${what}: ${k.label} is ${k.width} x ${k.height}`);
        assert.ok(k.x >= 0 && k.y >= 0 && k.x + k.width <= w + 0.5 && k.y + k.height <= h + 0.5, `${what}: ${k.label} off the screen`);
        assert.ok(!overlap(k, board.picture), `${what}: ${k.label} over the picture`);
        for (const o of board.controls) assert.ok(o === k || !overlap(k, o), `${what}: ${k.label} touches ${o.label}`);
      }
      const centre = [layout.picture.x + layout.picture.width / 2, layout.picture.y + layout.picture.height / 2];
      for (const [dx, steps] of [[26, 0], [32, 1]]) {
        await flick(b, centre, dx);
        const moved = steps ? await until(async () => { const f = await b.eval(FIGURE); return f && f[1] > 0 ? f[1] : null; },
                                          `${what}: a flick of ${dx} CSS px made no step`, 3000)
                            : await sleep(600).then(() => b.eval(FIGURE)).then((f) => f[1]);
        assert.equal(moved, steps, `${what}: a flick of ${dx} CSS px made ${moved} steps`);
        if (steps) {
          await sleep(150);
          await flick(b, centre, -dx);
          await until(async () => { const f = await b.eval(FIGURE); return f && f[1] === 0; }, `${what}: no step back`, 3000);
        }
      }

      // Rules, tapped: its screen is on the canvas by the next frame or so.
      const rulesButton = board.controls.find((k) => k.label === 'Rules');
      await sleep(400);  // a tap right after a lift is a double tap to the browser, which clicks nothing
      await b.eval(FRAMES_TO_RULES);
      await b.touch('touchStart', rulesButton.x + rulesButton.width / 2, rulesButton.y + rulesButton.height / 2);
      await sleep(60);
      await b.touch('touchEnd');
      const frames = await until(() => b.eval('window.qirnRulesFrames'), `${what}: no rules screen after the tap on Rules`);
      // The next frame or the one after, alone; a busy machine may show a few more frames while
      // the program draws, never the second of waiting that a screen begun mid-frame once took.
      assert.ok(frames <= 6, `${what}: the rules screen came ${frames} frames after the tap`);
      console.log(`${what}: picture ${layout.picture.width} CSS px, rules text ${c.fontPx} px${c.clipped ? ' (scrolls)' : ''}, ${board.controls.length} controls, ` +
                  `rules screen in frame ${frames} after its tap`);
    }
  },
};

async function main() {
  const run = CASES[caseName];
  if (!run) throw new Error(`unknown case ${caseName}; cases: ${Object.keys(CASES).join(' ')}`);
  const server = await serve(path.resolve(outDir), FIXTURES);
  const b = await Browser.launch();
  const errors = pageErrors(b);
  try {
    await b.send('Accessibility.enable');
    await run(b, server);
    assert.deepEqual(errors, [], 'the page threw');
  } finally {
    await b.close();
    await server.stop().catch(() => {});
  }
}

runCase(caseName, 280000, main);
