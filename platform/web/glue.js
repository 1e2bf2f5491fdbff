// The page side of the browser backend, run inside the program's script before it starts.
//
// The program runs on the page's one thread. While it waits (a pause, a frame's pacing, a dialog)
// the page's events run; they only record input through the program's exported functions and
// wake a program that sleeps until input. Everything the program asks of the page goes through
// the object Qirn below.
var Qirn = (function () {
  'use strict';

  const WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202;
  const WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_MOUSEWHEEL = 0x020A;
  const IDOK = 1, IDCANCEL = 2;

  let canvas = null, ctx = null, view = null;
  let running = false;   // the program has started and not ended
  let choosers = 0;      // file choosers open
  // A page dialog or a file chooser is open: keys and drops wait. A dialog counts as closed as
  // soon as it is, not only once its close event has run, so that no key pressed in between is lost.
  const blocked = () => choosers > 0 || document.querySelector('dialog[open]') !== null;
  let wake = null;       // ends a wait for input
  let restart = false;   // the program asked for a new start when it ends
  let handed = null;     // the path of a dropped file, until the program takes it
  // The program's files, by absolute path: the pictures, the files handed in, and what the
  // program writes that is no download (system.cpp).
  const files = new Map();
  // The files of the user's data folder (/kept, sys::user_data_folder) live in the browser's
  // local storage, one item per file, as text; nothing there when the browser keeps none.
  const KEPT = '/kept/';
  const isKept = (path) => path.startsWith(KEPT);
  function keptGet(path) {
    try {
      const text = window.localStorage.getItem('qirn:' + path);
      return text === null ? null : new TextEncoder().encode(text);
    } catch (e) {
      return null;
    }
  }
  // 1 when written, 0 when the storage is off, -1 when it is full.
  const full = (e) => e && (e.name === 'QuotaExceededError' || e.code === 22);
  function keptSet(path, bytes) {
    const text = bytes === null ? null : new TextDecoder().decode(bytes);
    try {
      if (text === null) window.localStorage.removeItem('qirn:' + path);
      else window.localStorage.setItem('qirn:' + path, text);
    } catch (e) {
      return full(e) ? -1 : 0;
    }
    const number = keptNumber(path) + 1;
    try {
      window.localStorage.setItem(numberKey(path), String(number));
    } catch (e) { /* its number stays behind: the file is taken from the mirror again, the same */ }
    mirrorPut(path, { text, number });
    return 1;
  }

  // Another tab learns what this page wrote to the local storage only a moment later, even after
  // this page has let the lock go: the local storage alone could hand the next holder of a lock a
  // file older than the last one written under it. So every kept file written gets a number one
  // higher than before (the local storage's item 'qirn#<path>#number') and goes with it to an
  // IndexedDB store, which every page of the site sees at once; a lock is let go only once what was
  // written under it is there; and a page that takes a lock first takes from there each file the
  // lock guards (those whose names begin with the lock's name without ".lock") that has a higher
  // number than the local storage shows it. A page of an earlier version numbers nothing: what it
  // wrote stays. Without IndexedDB, the local storage alone, as before.
  const numberKey = (path) => 'qirn#' + path + '#number';
  const keptNumber = (path) => {
    try {
      return Number(window.localStorage.getItem(numberKey(path))) || 0;
    } catch (e) {
      return 0;
    }
  };
  let mirror = null;  // the database, a promise of it, or of null without one
  function mirrorDb() {
    if (!mirror) {
      mirror = new Promise((resolve) => {
        try {
          const open = window.indexedDB.open('qirn', 1);
          open.onupgradeneeded = () => open.result.createObjectStore('kept');
          open.onsuccess = () => resolve(open.result);
          open.onerror = open.onblocked = () => resolve(null);
        } catch (e) {
          resolve(null);
        }
      });
    }
    return mirror;
  }
  // One transaction on the mirror: `fn(store)` makes its requests; resolves with `result()` once
  // it is done, with `failed` when it is not.
  function mirrorDo(mode, fn, result = () => undefined, failed = undefined) {
    return mirrorDb().then((db) => new Promise((resolve) => {
      if (!db) { resolve(failed); return; }
      try {
        const t = db.transaction('kept', mode);
        const got = fn(t.objectStore('kept'));
        t.oncomplete = () => resolve(result(got));
        t.onerror = t.onabort = () => resolve(failed);
      } catch (e) {
        resolve(failed);
      }
    }));
  }
  let mirrored = Promise.resolve();  // every write to the mirror so far, done
  function mirrorPut(path, entry) {
    // A file the mirror could not take is taken out of it, so that it never stands for the file.
    const done = mirrorDo('readwrite', (store) => store.put(entry, path), () => true, false)
      .then((put) => put || mirrorDo('readwrite', (store) => store.delete(path)));
    mirrored = Promise.all([mirrored, done]);
  }
  async function mirrorTake(lockName) {
    const prefix = lockName.endsWith('.lock') ? lockName.slice(0, -'.lock'.length) : lockName;
    const range = IDBKeyRange.bound(prefix, prefix + String.fromCharCode(0xffff));
    const entries = await mirrorDo('readonly', (store) => [store.getAllKeys(range), store.getAll(range)],
                                   (asked) => asked[0].result.map((path, i) => ({ path, text: asked[1].result[i].text,
                                                                               number: asked[1].result[i].number })), []);
    for (const entry of entries) {
      const path = entry.path, text = entry.text;
      if (entry.number <= keptNumber(path)) continue;
      try {
        if (text === null) window.localStorage.removeItem('qirn:' + path);
        else window.localStorage.setItem('qirn:' + path, text);
        window.localStorage.setItem(numberKey(path), String(entry.number));
      } catch (e) { /* the storage off or full: as it was */ }
    }
  }

  // The browser's locks, shared by every page of the site (its tabs), by name: one is held from
  // the moment its request's callback runs until the promise that callback returns settles, which
  // unlock does. A browser without them (or one that refuses them to this page) has every lock at
  // once, as handle 0.
  let lockless = !(navigator.locks && navigator.locks.request);
  const held = new Map();
  let lastLock = 0;
  function lock(name, waitMs) {
    if (lockless) return Promise.resolve(0);
    const handle = ++lastLock;
    const giveUp = new AbortController();
    const timer = setTimeout(() => giveUp.abort(), waitMs);
    return new Promise((resolve) => {
      navigator.locks.request('qirn:' + name, { mode: 'exclusive', signal: giveUp.signal }, async () => {
        clearTimeout(timer);
        let release;
        const releasing = new Promise((r) => { release = r; });
        held.set(handle, release);
        await mirrorTake(name);
        resolve(handle);
        return releasing;
      }).catch((e) => {
        clearTimeout(timer);
        if (e && e.name === 'AbortError') {
          resolve(-1);  // another page held it all that time
        } else {
          lockless = true;
          resolve(0);
        }
      });
    });
  }
  // Let go once what was written under the lock is in the mirror.
  function unlock(handle) {
    const release = held.get(handle);
    held.delete(handle);
    if (release) mirrored.then(release);
  }
  // What the page says when the program stops on an error.
  let stopText = 'The game stopped because of an error. Reload the page to play again.';

  const $ = (id) => document.getElementById(id);

  // What the page shares with the program: the touch phases and key places it posts, and the name
  // of a file without one (window.cpp, js_agree). Asked of the program once, when first needed:
  // its code is there by then (the page names files from preRun on, and posts only while the
  // program runs).
  let agreed = null;
  function shared() {
    if (!agreed) Module['_qirn_web_agree']();
    return agreed;
  }

  // Runs `fn` in a task of its own, after what the page has pending.
  const soon = (() => {
    const channel = new MessageChannel();
    const queue = [];
    channel.port1.onmessage = () => queue.shift()();
    return (fn) => {
      queue.push(fn);
      channel.port2.postMessage(0);
    };
  })();

  function status(text) {
    const s = $('status');
    if (!s) return;
    const t = $('status-text');
    if (t) t.textContent = text;
    else s.textContent = text;
    const bar = $('progress');
    if (bar && text !== 'Loading…') bar.hidden = true;
    s.hidden = !text;
  }

  // The pictures, which the page fetches from its first script on (window.qirnPack: the pack's
  // bytes and [path, start, end] of each picture in it), become the program's files before it
  // starts, each its part of the pack as it is, without a copy. The page's own script shows their
  // download, and the code's, on its progress bar.
  function unpackPictures() {
    const pack = window.qirnPack;
    addRunDependency('qirn-pictures');
    if (!pack || !pack.bytes) {
      stopText = 'This browser cannot load the game. Open the page in a current browser to play.';
      abort('the page fetched no pictures');
      return;
    }
    pack.bytes
      .then((bytes) => {
        for (const file of pack.files) files.set(file[0], bytes.subarray(file[1], file[2]));
        removeRunDependency('qirn-pictures');
      })
      .catch((e) => {
        stopText = 'The game could not load its pictures. Check the connection and reload the page.';
        try {
          abort(e);
        } catch (stopped) {
          // abort() throws to stop what runs; here nothing else runs, and the page has said why.
        }
      });
  }

  // ---- layout: the square canvas as large as fits, at a whole factor where it can be ----

  // The visible part of the page in CSS pixels: the visual viewport where the browser has one
  // (it shrinks and grows as a phone's bars come and go), else the root element, which the
  // canvas cannot widen.
  function room() {
    const vv = window.visualViewport;
    if (vv && vv.width > 0 && vv.height > 0) return { width: vv.width, height: vv.height, left: vv.offsetLeft, top: vv.offsetTop };
    const root = document.documentElement;
    return { width: root.clientWidth, height: root.clientHeight, left: 0, top: 0 };
  }

  // A touch screen is the main pointer: the picture fills the screen's short side and large
  // controls sit in the room it leaves.
  const coarse = () => !!window.matchMedia && window.matchMedia('(pointer: coarse)').matches;

  // The part of the picture that shows, in canvas pixels: on a touch screen once the program runs,
  // the part it names for a phone (its own buttons are the page's there); else all of it.
  function shownPart() {
    if (coarse() && running) return shared().phoneView;
    return { left: 0, top: 0, right: canvas.width, bottom: canvas.height };
  }

  // The page's own fit, not the desktop windows' rule (plat::window_size): the picture follows
  // the browser's visible area, which changes with its bars and the on-screen keyboard, so it has
  // no start size and no minimum; the canvas keeps its pixels and the browser scales it. With a
  // mouse, at a whole number of device pixels per canvas pixel where it can be (sharp); on a touch
  // screen as large as the short side leaves room for the controls, smoothly scaled.
  function fit() {
    if (!canvas) return;
    const dpr = window.devicePixelRatio || 1;
    const r = room();
    const touchScreen = coarse();
    const part = shownPart();
    const partWidth = part.right - part.left, partHeight = part.bottom - part.top;
    let side = Math.min(r.width, r.height);
    const factor = (side * dpr) / partWidth;
    let size, sharp;
    if (factor >= 1 && !touchScreen) {
      size = (Math.floor(factor) * partWidth) / dpr;  // whole device pixels per canvas pixel
      sharp = true;
    } else {
      const upright = r.height >= r.width;
      const long = upright ? r.height : r.width;
      // The controls need a strip beside or below the picture: the picture gives way where the
      // screen is too square for both.
      if (touchScreen && running && shown) side = Math.min(side, long - controlsThickness(upright, upright ? r.width : r.height));
      size = Math.floor(Math.max(side, 1) * dpr) / dpr;  // never wider than the screen
      sharp = Number.isInteger((size * dpr) / partWidth);
    }
    const snap = (v) => Math.round(v * dpr) / dpr;
    let left = r.left + snap((r.width - size) / 2), top = r.top + snap((r.height - size) / 2);
    if (!touchScreen) asideControls();
    else if (placeControls(r, size)) {
      // The picture at the top (upright) or the left (on its side), the controls after it.
      if (r.height >= r.width) top = r.top;
      else left = r.left;
    }
    const scale = size / partWidth;
    Object.assign(view.style, { left: left + 'px', top: top + 'px', width: size + 'px', height: (partHeight * scale) + 'px' });
    Object.assign(canvas.style, { left: (-part.left * scale) + 'px', top: (-part.top * scale) + 'px',
                                  width: (canvas.width * scale) + 'px', height: (canvas.height * scale) + 'px',
                                  imageRendering: sharp ? 'pixelated' : 'auto' });
    placeCaption();
  }

  // ---- the touch controls: the pad and the program's actions, laid out in the strip the
  // picture leaves; targets of 44 CSS px or more ----

  const GAP = 6, PAD_GAP = 4, EDGE = 4, LEAST = 44;
  // Sizes to try, the roomiest first: the pad's cells and the actions' height, the actions' least
  // width and their labels' size (CSS px).
  const SIZES = [[64, 76, 14], [56, 76, 14], [48, 72, 14], [LEAST, 64, 13], [LEAST, 52, 12], [LEAST, 50, 11]];

  // The pad and the actions in a strip `width` across and `height` along the picture's side:
  // beside each other, or the actions below the pad; null when they do not fit.
  function arrange(width, height, [cell, wide, font]) {
    const count = Math.max(actionButtons.length, 1);
    const pad = 3 * cell + 2 * PAD_GAP;
    const grid = (room) => {
      const columns = Math.min(count, Math.floor((room + GAP) / (wide + GAP)));
      if (columns < 1) return null;
      const rows = Math.ceil(count / columns);
      const buttonWidth = Math.min(2 * wide, Math.floor((room - (columns - 1) * GAP) / columns));
      return { columns, rows, buttonWidth, cell, font, height: rows * cell + (rows - 1) * GAP };
    };
    const inside = { width: width - 2 * EDGE, height: height - 2 * EDGE };
    const beside = grid(inside.width - pad - GAP);
    if (beside && pad <= inside.height && beside.height <= inside.height) return Object.assign(beside, { stacked: false });
    const below = grid(inside.width);
    if (below && pad <= inside.width && pad + GAP + below.height <= inside.height) return Object.assign(below, { stacked: true });
    return null;
  }

  // The strip the controls need along the screen's long side when the short side is `across`:
  // below the picture upright, beside it on its side.
  function controlsThickness(upright, across) {
    const least = SIZES[SIZES.length - 1];
    for (let t = 3 * LEAST + 2 * PAD_GAP + 2 * EDGE; t < 4000; t += 4) {
      if (upright ? arrange(across, t, least) : arrange(t, across, least)) return t;
    }
    return 0;
  }

  // Shows the touch controls in the room beside or below a picture of `size` at the start of
  // `r`, when the game runs; returns whether they show.
  function placeControls(r, size) {
    const box = $('controls');
    if (!box) return false;
    box.classList.remove('aside');
    const upright = r.height >= r.width;
    const free = upright ? { left: r.left, top: r.top + size, width: r.width, height: r.height - size }
                         : { left: r.left + size, top: r.top, width: r.width - size, height: r.height };
    const plan = running && shown ? SIZES.map((size) => arrange(free.width, free.height, size)).find((a) => a) : null;
    if (!plan) {
      box.hidden = true;
      return false;
    }
    Object.assign(box.style, { left: free.left + 'px', top: free.top + 'px', width: free.width + 'px', height: free.height + 'px',
                               flexDirection: plan.stacked ? 'column' : 'row' });
    box.style.setProperty('--cell', plan.cell + 'px');
    box.style.setProperty('--columns', String(plan.columns));
    box.style.setProperty('--button-width', plan.buttonWidth + 'px');
    box.style.setProperty('--label', plan.font + 'px');
    box.hidden = false;
    return true;
  }

  // With a mouse the actions stay in the page, out of sight until one of them has the focus
  // (the side bar on the picture is their place there); the pad is for touch only.
  function asideControls() {
    const box = $('controls');
    if (!box) return;
    box.classList.add('aside');
    for (const p of ['left', 'top', 'width', 'height', 'flexDirection']) box.style[p] = '';
    box.hidden = !running;
  }

  function listenLayout() {
    window.addEventListener('resize', fit);
    window.addEventListener('orientationchange', fit);
    if (window.visualViewport) {
      window.visualViewport.addEventListener('resize', fit);
      window.visualViewport.addEventListener('scroll', fit);
    }
  }

  // The canvas stays hidden, with the loading message on, until the program first waits for
  // time or input: the screens it draws while it starts (black, then the pictures under the
  // first screen) are never sent to the screen, which saves the browser a full copy of the
  // canvas for each.
  // The service worker that keeps the page for offline use is registered then too: its first
  // install fetches every file of the page again, which must not compete with the start.
  let shown = false, registered = false;
  function reveal() {
    if (shown || !ctx) return;
    shown = true;
    // Until it goes, the loading screen lets every press through to the picture.
    if ($('status')) $('status').style.pointerEvents = 'none';
    // The loading screen goes once it has been painted at least once, so that a page that starts
    // quickly still has painted its content (what a measure of the page's paint counts).
    requestAnimationFrame(() => setTimeout(() => {
      if ($('status-text') && $('status-text').textContent === 'Loading…') status('');
    }, 0));
    canvas.hidden = false;
    fit();
    // The keys go to the picture, unless a screen's Back took the focus already.
    if (!document.activeElement || document.activeElement === document.body) canvas.focus();
    if (!registered && 'serviceWorker' in navigator && window.isSecureContext) {
      registered = true;
      navigator.serviceWorker.register('sw.js').catch(() => {});
    }
  }

  // ---- input ----

  function wakeUp() {
    if (wake) wake();
  }

  // The canvas pixel under a client point; `exact` keeps the fraction (for gestures).
  function toCanvas(e, exact) {
    const r = canvas.getBoundingClientRect();
    const x = ((e.clientX - r.left) * canvas.width) / r.width;
    const y = ((e.clientY - r.top) * canvas.height) / r.height;
    return exact ? { x, y } : { x: Math.floor(x), y: Math.floor(y) };
  }

  // On the part of the picture that shows.
  function inside(p) {
    const part = shownPart();
    return p.x >= part.left && p.y >= part.top && p.x < part.right && p.y < part.bottom;
  }

  // A modal dialog makes the canvas inert, so pointer input needs no check for dialogs here.
  function pointer(kind, p, wheel) {
    if (!running) return;
    const within = inside(p);
    Module['_qirn_web_pointer'](kind, p.x, p.y, wheel || 0, within ? 1 : 0);
    wakeUp();
  }

  // Buttons pressed on the picture and not yet released. Their release reaches the program
  // wherever it happens (off the picture, or over a page dialog that the press opened): the game
  // takes a press as pressed in every frame until its next message.
  const pressed = new Set();
  function pressKind(button, down) {
    if (button === 0) return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button === 2) return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return 0;
  }

  function onPress(e, down) {
    const p = toCanvas(e);
    if (!inside(p)) return;  // presses outside the picture do nothing
    e.preventDefault();
    if (down) canvas.focus();
    // A pen has no hover: the game hit-tests presses at the last pointer move.
    if (down && e.pointerType !== 'mouse') pointer(WM_MOUSEMOVE, p);
    const kind = pressKind(e.button, down);
    if (!kind) return;
    if (down) pressed.add(e.button);
    else pressed.delete(e.button);
    pointer(kind, p);
  }

  // A finger swipes and taps (the program's shared gestures); it is no mouse. A swipe may start
  // anywhere on the page but on a control or a box; one beside the picture never taps.
  // The program's gestures count their distances in the units it is given: a finger is posted
  // where it went down on the picture, and from there by the CSS pixels it moved, so that a flick
  // is as long on the screen whatever the picture's size. (A tap is where the finger went down.)
  const fingers = new Map();  // touches followed, by pointer id: where each went down
  // `phase`: 'begin', 'move', 'end' or 'cancel'.
  function touch(phase, e) {
    if (!running) return;
    let p = toCanvas(e, true);
    if (phase === 'begin') {
      if (blocked() || (e.target.closest && e.target.closest('dialog, button, #over, #caption'))) return;
      fingers.set(e.pointerId, { canvas: p, x: e.clientX, y: e.clientY });
      canvas.focus();
      // Moves and the lift reach the canvas wherever the finger goes.
      try {
        canvas.setPointerCapture(e.pointerId);
      } catch (err) {
        // the pointer is gone already
      }
    } else if (!fingers.has(e.pointerId)) {
      return;
    }
    e.preventDefault();
    const onPicture = inside({ x: Math.floor(p.x), y: Math.floor(p.y) });
    const down = fingers.get(e.pointerId);
    if (phase !== 'begin') p = { x: down.canvas.x + e.clientX - down.x, y: down.canvas.y + e.clientY - down.y };
    if (phase === 'end' || phase === 'cancel') fingers.delete(e.pointerId);
    Module['_qirn_web_touch'](shared().touch[phase], e.pointerId, p.x, p.y, onPicture ? 1 : 0);
    wakeUp();
  }

  function listenPointer() {
    const isTouch = (e) => e.pointerType === 'touch';
    window.addEventListener('pointerdown', (e) => {
      if (isTouch(e)) touch('begin', e);
    });
    window.addEventListener('pointermove', (e) => {
      if (isTouch(e)) touch('move', e);
    });
    window.addEventListener('pointerup', (e) => {
      if (isTouch(e)) touch('end', e);
    });
    window.addEventListener('pointercancel', (e) => {
      if (isTouch(e)) touch('cancel', e);
    });
    canvas.addEventListener('pointermove', (e) => {
      if (!isTouch(e)) pointer(WM_MOUSEMOVE, toCanvas(e));
    });
    // Into the page beside the picture: the pointer is over no button any more.
    canvas.addEventListener('pointerleave', (e) => {
      if (!isTouch(e)) pointer(WM_MOUSEMOVE, { x: -1, y: -1 });
    });
    canvas.addEventListener('pointerdown', (e) => {
      if (!isTouch(e)) onPress(e, true);
    });
    canvas.addEventListener('pointerup', (e) => {
      if (!isTouch(e)) onPress(e, false);
    });
    canvas.addEventListener('wheel', (e) => {
      const p = toCanvas(e);
      if (!inside(p) || e.deltaY === 0) return;
      e.preventDefault();
      pointer(WM_MOUSEWHEEL, p, e.deltaY < 0 ? 120 : -120);
    }, { passive: false });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    // After the canvas's own listener: a release it did not take.
    window.addEventListener('pointerup', (e) => {
      if (!isTouch(e) && pressed.delete(e.button)) pointer(pressKind(e.button, false), toCanvas(e));
    });
  }

  // The touch controls' pad presses a direction as a finger's flick and rest do (a press is a
  // step, held it walks).
  function listenControls() {
    const box = $('controls');
    if (!box) return;
    for (const b of box.querySelectorAll('[data-dir]')) {
      const direction = b.dataset.dir.charCodeAt(0);
      let down = null;  // the pointer holding it
      const release = (e) => {
        if (down === null || e.pointerId !== down) return;
        down = null;
        b.classList.remove('held');
        if (running) Module['_qirn_web_pad'](direction, 0);
        wakeUp();
      };
      b.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        if (!running || blocked() || down !== null) return;
        down = e.pointerId;
        b.classList.add('held');
        try {
          b.setPointerCapture(e.pointerId);
        } catch (err) {
          // the pointer is gone already
        }
        Module['_qirn_web_pad'](direction, 1);
        wakeUp();
      });
      b.addEventListener('pointerup', release);
      b.addEventListener('pointercancel', release);
      b.addEventListener('contextmenu', (e) => e.preventDefault());
    }
  }

  // ---- what the program offers and says ----

  // The program's actions (sys::declare_actions) as the page's own buttons, in their order, each
  // with its label and fill; a button asks for its action by its index.
  let actionButtons = [];
  function declareActions(list) {
    const group = $('actions');
    if (!group) return;
    group.textContent = '';
    actionButtons = list.map((action, index) => {
      const b = element('button', '', action.label);
      b.type = 'button';
      const bgr = action.fill >>> 0;
      const rgb = ((bgr & 0xff) << 16) | (bgr & 0xff00) | ((bgr >> 16) & 0xff);
      b.style.background = '#' + rgb.toString(16).padStart(6, '0');
      b.addEventListener('click', () => {
        if (!running || blocked()) return;
        Module['_qirn_web_action'](index);
        wakeUp();
      });
      b.addEventListener('contextmenu', (e) => e.preventDefault());
      group.appendChild(b);
      return b;
    });
    fit();
  }

  // Each text said becomes a new line of the page's live region, which screen readers speak as it
  // comes; the last few stay.
  const KEEP_SAID = 12;
  function say(text) {
    const region = $('said');
    if (!region) return;
    region.appendChild(element('p', '', text));
    while (region.childElementCount > KEEP_SAID) region.firstElementChild.remove();
  }

  // The texts of a screen of the program's own (null: none shows). On a touch screen they stand
  // over the picture where the screen writes them, in a readable size; the screen's own buttons
  // stay clear of them.
  let screenTexts = null;
  function screen(texts, back) {
    const opened = texts !== null && screenTexts === null;
    screenTexts = texts;
    const caption = $('caption');
    if (caption) {
      caption.textContent = '';
      for (const t of screenTexts || []) caption.appendChild(element('p', '', t));
      caption.scrollTop = 0;
      placeCaption();
    }
    // The screen's own Back as a button of the page's: it takes the focus as the screen opens,
    // as a box does, unless a box or another control has it.
    const button = $('screen-back');
    if (!button) return;
    const open = texts !== null && back;
    if (!open && document.activeElement === button && canvas) canvas.focus();
    button.hidden = !open;
    placeScreenBack();
    const idle = !document.activeElement || document.activeElement === document.body || document.activeElement === canvas ||
                 (document.activeElement.closest && document.activeElement.closest('#actions'));
    if (open && opened && idle) button.focus();
  }

  // The page's Back clicks the screen's own, where the program says it is.
  function listenScreenBack() {
    const button = $('screen-back');
    if (!button) return;
    button.addEventListener('click', () => {
      if (!running || blocked()) return;
      const at = shared().screenBack;
      const post = (kind, x, y, within) => Module['_qirn_web_pointer'](kind, x, y, 0, within);
      post(WM_MOUSEMOVE, at.x, at.y, 1);
      post(WM_LBUTTONDOWN, at.x, at.y, 1);
      post(WM_LBUTTONUP, at.x, at.y, 1);
      post(WM_MOUSEMOVE, -1, -1, 0);
      wakeUp();
    });
  }

  // On a touch screen the screen's Back, small on a phone, gets a finger's size from the page's
  // own Back over it.
  function placeScreenBack() {
    const button = $('screen-back');
    if (!button) return;
    const touchBack = !button.hidden && coarse() && running && shown && !canvas.hidden;
    button.classList.toggle('touch', touchBack);
    if (!touchBack) {
      button.style.left = button.style.top = '';
      return;
    }
    const at = shared().screenBack;
    const c = canvas.getBoundingClientRect(), f = c.width / canvas.width;
    const r = button.getBoundingClientRect();
    button.style.left = (c.left + at.x * f - r.width / 2) + 'px';
    button.style.top = (c.top + at.y * f - r.height / 2) + 'px';
  }

  function placeCaption() {
    placeScreenBack();
    const caption = $('caption');
    if (!caption) return;
    if (!screenTexts || !coarse() || !running || !shown || canvas.hidden) {
      caption.hidden = true;
      return;
    }
    const area = shared().screenText;
    const c = canvas.getBoundingClientRect(), v = view.getBoundingClientRect();
    const f = c.width / canvas.width;
    const left = Math.max(c.left + area.left * f, v.left), top = Math.max(c.top + area.top * f, v.top);
    const right = Math.min(c.left + area.right * f, v.right), bottom = Math.min(c.top + area.bottom * f, v.bottom);
    Object.assign(caption.style, { left: left + 'px', top: top + 'px', width: Math.max(right - left, 0) + 'px',
                                   height: Math.max(bottom - top, 0) + 'px' });
    caption.hidden = false;
    // As large as fits, down to 14 CSS px; beyond that it scrolls.
    for (const px of [18, 17, 16, 15, 14]) {
      caption.style.fontSize = px + 'px';
      if (caption.scrollHeight <= caption.clientHeight + 1) break;
    }
  }

  // The platform's wish for more contrast: the page's media queries.
  function highContrast() {
    if (!window.matchMedia) return false;
    return window.matchMedia('(prefers-contrast: more)').matches || window.matchMedia('(forced-colors: active)').matches;
  }

  // Keys the browser keeps for itself: Tab, F1 to F12, and any chord with Ctrl, Alt or Meta.
  function browserKey(e) {
    return e.ctrlKey || e.altKey || e.metaKey || e.keyCode === 9 || (e.keyCode >= 112 && e.keyCode <= 123);
  }

  const keyIds = new Map();
  // The program's view of a key: which physical key, where it sits (the program's key places,
  // whatever the layout prints on it), what it types.
  function keyOf(e) {
    let id = keyIds.get(e.code);
    if (e.code && id === undefined) {
      id = keyIds.size + 1;
      keyIds.set(e.code, id);
    }
    if (!e.code) id = 100000 + (e.keyCode || 0);
    const chars = Array.from(e.key || '');
    const label = chars.length === 1 ? chars[0].toLowerCase().codePointAt(0) : 0;
    const vk = e.keyCode > 0 && e.keyCode < 256 ? e.keyCode : 0;
    return { id, place: shared().places[e.code] || 0, label, vk };
  }

  function sendKey(e, down) {
    const k = keyOf(e);
    if (!k.vk && !k.place && !k.label) return;
    Module['_qirn_web_key'](k.id, k.place, k.label, k.vk, down ? 1 : 0);
    wakeUp();
  }

  // Enter and Space on one of the page's buttons press it, as they do on any button.
  const buttonKey = (e) => (e.key === 'Enter' || e.key === ' ') && e.target && e.target.closest && e.target.closest('button');

  function listenKeys() {
    window.addEventListener('keydown', (e) => {
      if (!running || blocked() || buttonKey(e)) return;
      if (!browserKey(e)) e.preventDefault();
      if (!e.repeat) sendKey(e, true);
    });
    // A release always counts, also one that ends in a dialog, so that no key stays held.
    window.addEventListener('keyup', (e) => {
      if (running && !buttonKey(e)) sendKey(e, false);
    });
    const release = () => {
      if (running) Module['_qirn_web_blur']();
    };
    window.addEventListener('blur', release);
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) release();
    });
    // The playing time stands while the page is hidden, and once it has lost the focus a while.
    window.addEventListener('blur', () => { if (running) Module['_qirn_web_focus'](0); });
    window.addEventListener('focus', () => { if (running) Module['_qirn_web_focus'](1); });
    document.addEventListener('visibilitychange', () => {
      if (running) Module['_qirn_web_shown'](document.hidden ? 0 : 1);
    });
  }

  // ---- files handed to the program ----

  function safeName(name) {
    const base = String(name).replace(/[\/\\\0]/g, '_');
    return base === '' || base === '.' || base === '..' ? shared().unnamed : base;
  }

  // Makes bytes the only file of a folder of the program's files.
  function store(folder, name, bytes) {
    for (const old of [...files.keys()]) {
      if (old.startsWith(folder + '/')) files.delete(old);
    }
    const path = folder + '/' + safeName(name);
    files.set(path, bytes);
    return path;
  }

  async function storeFile(folder, file) {
    return store(folder, file.name, new Uint8Array(await file.arrayBuffer()));
  }

  function listenDrop() {
    const hasFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
    window.addEventListener('dragover', (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = running && !blocked() ? 'copy' : 'none';
    });
    window.addEventListener('drop', async (e) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      const file = e.dataTransfer.files[0];
      if (!file || !running || blocked()) return;
      handed = await storeFile('/dropped', file);
      Module['_qirn_web_hand_in']();
      wakeUp();
    });
  }

  // A .mma file that the system hands the installed page (the manifest's file_handlers, through
  // the launch queue): opened in this window as a dropped file is, once the program runs and no
  // box is open. Browsers without a launch queue never get here.
  function listenLaunch() {
    if (!window.launchQueue || typeof window.launchQueue.setConsumer !== 'function') return;
    window.launchQueue.setConsumer(async (params) => {
      const handle = params && params.files && params.files[0];
      if (!handle || typeof handle.getFile !== 'function') return;
      const file = await handle.getFile();
      const handIn = async () => {
        if (!running || blocked()) return setTimeout(handIn, 100);
        handed = await storeFile('/dropped', file);
        Module['_qirn_web_hand_in']();
        wakeUp();
      };
      handIn();
    });
  }

  // ?open=<relative URL>: the labyrinth is fetched before the program starts and handed to it
  // as its argument. Only a file of this page's own origin is fetched; anything else is left
  // absent, and the game reports that the file cannot be opened.
  function openArgument() {
    const param = new URLSearchParams(window.location.search).get('open');
    if (param === null) return;
    let url = null;
    try {
      url = new URL(param, window.location.href);
    } catch (e) {
      url = null;
    }
    const given = decodeURIComponent((url ? url.pathname : param).split('/').pop() || '');
    // The runtime takes this very list as main's arguments. The path joins it before main starts,
    // once the program's code is there to name a file without a name.
    const args = [];
    Module['arguments'] = args;
    Module['preRun'] = [].concat(Module['preRun'] || [], function () {
      const name = safeName(given);
      args.push('/open/' + name);
      if (!url || url.origin !== window.location.origin) return;
      addRunDependency('qirn-open');
      // Asked of the server each time, so that a changed file is read anew.
      fetch(url.href, { cache: 'no-cache' })
        .then((r) => (r.ok ? r.arrayBuffer() : null))
        .then((bytes) => {
          if (bytes) store('/open', name, new Uint8Array(bytes));
        })
        .catch(() => {})
        .finally(() => removeRunDependency('qirn-open'));
    });
  }

  // ---- the labyrinth's number: in the title and the address, and asked for by the address ----

  // ?labyrinth=N or ?daily become the program's argument --labyrinth=N or --daily. The program
  // judges the number: one that is none is told in its box, and a fresh labyrinth is made.
  function labyrinthArgument() {
    const params = new URLSearchParams(window.location.search);
    if (params.has('open')) return;
    const value = params.get('labyrinth');
    if (value !== null) Module['arguments'] = ['--labyrinth=' + value];
    else if (params.has('daily')) Module['arguments'] = ['--daily'];
  }

  // The address names the labyrinth shown: ?labyrinth=N, ?daily for the labyrinth of the day,
  // neither for one opened from a file. Replaced in place: nothing is loaded.
  function showAddress(number, daily) {
    const url = new URL(window.location.href);
    url.searchParams.delete('labyrinth');
    url.searchParams.delete('daily');
    if (daily) url.searchParams.set('daily', '');
    else if (number !== null) url.searchParams.set('labyrinth', String(number));
    const href = url.href.replace(/([?&]daily)=(?=&|#|$)/, '$1');
    if (href !== window.location.href) window.history.replaceState(window.history.state, '', href);
  }

  function setTitle(title, number, daily) {
    document.title = title;
    showAddress(number, daily);
  }

  // What the finish said (sys::set_summary), for the "Game over" box.
  let summary = null;

  // The summary's line with the page's address: shared where the browser can, else copied.
  async function share() {
    const text = summary.share + ' ' + window.location.href;
    const button = $('share');
    try {
      if (navigator.share) await navigator.share({ text });
      else await navigator.clipboard.writeText(text);
      if (button && !navigator.share) button.textContent = 'Copied';
    } catch (e) {
      if (button) button.textContent = 'Could not share';
    }
  }

  function showSummary() {
    const box = $('summary');
    const button = $('share');
    if (!box || !summary) return;
    box.textContent = '';
    for (const line of summary.lines) box.appendChild(element('div', '', line));
    box.hidden = false;
    if (button) button.hidden = false;
  }

  // A new start: the page without the labyrinth's number or the day, so a fresh labyrinth.
  function withoutNumber(url) {
    url.searchParams.delete('labyrinth');
    url.searchParams.delete('daily');
    return url;
  }

  // ---- dialogs: the page's own modal boxes, usable by keyboard ----

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Shows a modal box; resolves with what `result` makes of the button value ('ok', 'cancel').
  function showDialog(build, escape, result) {
    reveal();
    return new Promise((resolve) => {
      const dialog = element('dialog', 'qirn-box');
      const form = element('form');
      form.method = 'dialog';
      const focus = build(form);
      dialog.appendChild(form);
      document.body.appendChild(dialog);
      dialog.addEventListener('cancel', (e) => {
        e.preventDefault();
        dialog.close(escape);
      });
      dialog.addEventListener('close', () => {
        const value = dialog.returnValue || escape;
        dialog.remove();
        if (canvas && running) canvas.focus();
        resolve(result(value));
      });
      dialog.showModal();
      if (focus) focus.focus();
    });
  }

  function buttons(form, list) {
    const row = element('div', 'buttons');
    const made = list.map(([value, label]) => {
      const b = element('button', '', label);
      b.value = value;
      row.appendChild(b);
      return b;
    });
    form.appendChild(row);
    return made;
  }

  const ICONS = { 0x10: ['error', '\u2716'], 0x20: ['question', '?'], 0x30: ['warning', '!'], 0x40: ['info', 'i'] };

  function messageBox(text, caption, style) {
    const withCancel = (style & 0x0f) === 1;
    return showDialog((form) => {
      form.appendChild(element('h2', '', caption));
      const body = element('div', 'body');
      const icon = ICONS[style & 0xf0];
      if (icon) body.appendChild(element('span', 'icon ' + icon[0], icon[1]));
      body.appendChild(element('p', 'text', text));
      form.appendChild(body);
      const made = buttons(form, withCancel ? [['ok', 'OK'], ['cancel', 'Cancel']] : [['ok', 'OK']]);
      return made[0];
    }, withCancel ? 'cancel' : 'ok', (value) => (value === 'ok' ? IDOK : IDCANCEL));
  }

  function inputBox(prompt, title, value, onlyOk) {
    let field = null;
    return showDialog((form) => {
      form.appendChild(element('h2', '', title));
      const label = element('label', 'text', prompt);
      field = element('input');
      field.type = 'text';
      field.value = value;
      field.autocomplete = 'off';
      field.spellcheck = false;
      label.appendChild(field);
      form.appendChild(label);
      buttons(form, onlyOk ? [['ok', 'OK']] : [['ok', 'OK'], ['cancel', 'Cancel']]);
      // Enter in the field is OK.
      form.addEventListener('submit', (e) => {
        if (!e.submitter) {
          e.preventDefault();
          form.closest('dialog').close('ok');
        }
      });
      return field;
    }, onlyOk ? 'ok' : 'cancel', (answer) => (answer === 'ok' ? field.value : null));
  }

  // The browser's file chooser; resolves with the chosen file's path in the program's file
  // system, or null when nothing was chosen.
  function chooseFile(accept) {
    reveal();
    return new Promise((resolve) => {
      const input = element('input');
      input.type = 'file';
      if (accept) input.accept = accept;
      input.hidden = true;
      document.body.appendChild(input);
      choosers++;
      let done = false;
      const finish = async (file) => {
        if (done) return;
        done = true;
        input.remove();
        choosers--;
        resolve(file ? await storeFile('/chosen', file) : null);
      };
      input.addEventListener('change', () => finish(input.files[0] || null));
      input.addEventListener('cancel', () => finish(null));
      input.click();
    });
  }

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = element('a');
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // ---- the program's life ----

  function gameOver() {
    running = false;
    if (canvas) canvas.hidden = true;
    if ($('controls')) $('controls').hidden = true;
    placeCaption();
    status('');
    const over = $('over');
    if (over) {
      showSummary();
      over.hidden = false;
      const again = $('again');
      if (again) again.focus();
    }
  }

  // The new start that "Restart" asks for is the page without ?open=, as the desktop game's new
  // instance starts without arguments and makes a new labyrinth. Other parameters stay.
  function startAgain() {
    const url = withoutNumber(new URL(window.location.href));
    if (url.href === window.location.href && !url.searchParams.has('open')) {
      window.location.reload();
      return;
    }
    url.searchParams.delete('open');
    window.location.replace(url.href);
  }

  function start() {
    const again = $('again');
    if (again) {
      again.addEventListener('click', () => {
        const url = withoutNumber(new URL(window.location.href));
        if (url.href === window.location.href) window.location.reload();
        else window.location.replace(url.href);
      });
    }
    const today = $('today');
    if (today) {
      today.addEventListener('click', () => {
        const url = withoutNumber(new URL(window.location.href));
        url.searchParams.delete('open');
        url.searchParams.set('daily', '');
        window.location.replace(url.href.replace(/([?&]daily)=(?=&|#|$)/, '$1'));
      });
    }
    const shareButton = $('share');
    if (shareButton) shareButton.addEventListener('click', share);
    canvas = $('qirn');
    view = $('view');
    listenLayout();
    listenPointer();
    listenControls();
    listenScreenBack();
    listenKeys();
    listenDrop();
    listenLaunch();
    openArgument();
    labyrinthArgument();
    Module['preRun'] = [].concat(Module['preRun'] || [], unpackPictures);
    Module['onRuntimeInitialized'] = () => {
      running = true;
      if (document.hidden) Module['_qirn_web_shown'](0);  // opened in a tab behind another
    };
    if (window.matchMedia) {
      window.matchMedia('(pointer: coarse)').addEventListener('change', fit);
      // A program that waits for input looks at the contrast wish again at once.
      for (const q of ['(prefers-contrast: more)', '(forced-colors: active)']) window.matchMedia(q).addEventListener('change', wakeUp);
    }
    Module['onExit'] = () => {
      if (restart) startAgain();
      else gameOver();
    };
    // A main that has waited returns to a rewound stack, where the runtime does not see it
    // end: its end is awaited here and then made an ordinary exit (streams flushed, onExit).
    Module['postRun'] = [].concat(Module['postRun'] || [], function () {
      if (!Asyncify.currData) return;
      Asyncify.whenDone().then((status) => {
        try {
          exit(status);
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
        }
      });
    });
    // The program's code as the page compiled it while this script downloaded.
    if (window.qirnCode) {
      Module['instantiateWasm'] = (imports, receive) => {
        window.qirnCode
          .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
          .catch((e) => abort(e));
        return {};
      };
    }
    Module['onAbort'] = () => {
      running = false;
      if ($('controls')) $('controls').hidden = true;
      placeCaption();
      status(stopText);
    };
    Module['print'] = (text) => console.log(text);
    Module['printErr'] = (text) => console.warn(text);
  }

  start();

  return {
    openCanvas(width, height) {
      // Set only when they change: setting either drops the canvas's pixels.
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      ctx = canvas.getContext('2d', { alpha: false });
      // Black, as a new window is, whatever an earlier window left.
      ctx.fillStyle = '#000000';
      ctx.fillRect(0, 0, width, height);
      shown = false;
    },
    closeCanvas() {
      canvas.hidden = true;
      ctx = null;
    },
    put(rgba, left, top, width, height) {
      if (!ctx) return;
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
      ctx.putImageData(new ImageData(pixels, width, height), left, top);
    },
    fill(rgb, left, top, width, height) {
      if (!ctx) return;
      ctx.fillStyle = '#' + (rgb & 0xffffff).toString(16).padStart(6, '0');
      ctx.fillRect(left, top, width, height);
    },
    wait(ms, untilInput) {
      if (ms > 0 || untilInput) reveal();
      // A zero wait only lets the page's pending work run: a message to ourselves is the next
      // task at once, where a timer of 0 ms would be held back to 4 ms after a few in a row.
      if (ms <= 0 && !untilInput) return new Promise((resolve) => soon(resolve));
      return new Promise((resolve) => {
        const done = () => {
          clearTimeout(timer);
          if (wake === done) wake = null;
          resolve();
        };
        // Waiting for input still looks again after a second, or sooner when asked to.
        const timer = setTimeout(done, untilInput ? (ms > 0 ? Math.min(ms, 1000) : 1000) : ms);
        if (untilInput) wake = done;
      });
    },
    fileSize(path) {
      const bytes = isKept(path) ? keptGet(path) : files.get(path);
      return bytes ? bytes.length : -1;
    },
    readFile(path, into) {
      HEAPU8.set(isKept(path) ? keptGet(path) : files.get(path), into);
    },
    // As keptSet: 1 done, 0 refused, -1 the storage full.
    storeFile(path, bytes) {
      if (isKept(path)) return keptSet(path, bytes);
      files.set(path, bytes);
      return 1;
    },
    removeFile(path) {
      if (isKept(path)) return keptGet(path) !== null && keptSet(path, null) > 0;
      return files.delete(path);
    },
    renameFile(from, to) {
      if (isKept(from) !== isKept(to)) return 0;
      if (isKept(from)) {
        const bytes = keptGet(from);
        if (bytes === null) return 0;
        const done = keptSet(to, bytes);
        return done > 0 ? keptSet(from, null) : done;
      }
      if (!files.has(from)) return 0;
      files.set(to, files.get(from));
      files.delete(from);
      return 1;
    },
    lock,
    unlock,
    sharedLocks: () => !lockless,
    hasFolder(path) {
      const prefix = path.endsWith('/') ? path : path + '/';
      for (const p of files.keys()) {
        if (p.startsWith(prefix)) return true;
      }
      return false;
    },
    agree(values) {
      agreed = values;
    },
    setTitle,
    setSummary(lines, share) {
      summary = { lines, share };
    },
    takeHanded() {
      const path = handed;
      handed = null;
      return path;
    },
    messageBox,
    inputBox,
    chooseFile,
    download,
    restartOnExit() {
      restart = true;
    },
    touchScreen() {
      return !!window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches;
    },
    declareActions,
    say,
    screen,
    highContrast,
  };
})();
