// Benchmarks of the web page in headless chromium, each against a baseline measured in the same
// run:
//   idle     CPU of all browser processes over 10 s with the board shown and no input, against
//            an empty page
//   visit    bytes a first visit transfers and the time from navigation to the rules screen,
//            against the page's static HTML alone (the program's script blocked)
//   startup  the main thread's tasks during a cold load, from a chromium trace: the longest until
//            the rules screen, and the time beyond 50 ms, against the static HTML's own load
//   latency  key press (the keydown's time stamp) to the first display frame with changed pixels,
//            median of 10, against the 100 ms pause the game makes after a move
//   taps     steps made by ten taps of D at 13 a second (held 20 ms, 55 ms apart), against the
//            ten taps
//   wall     the page's main-thread busy time (the tasks' time, DevTools' TaskDuration) and the
//            browser's CPU over 10 s while D is held against a wall, against the board idle
//   frames   the main thread's time for one whole redraw of the board (C switches the look) and
//            for one step of a held walk, each less the board's idle time over as long
//
//   node bench/web/page_bench.js build/web/out [idle|visit|latency|taps ...]
'use strict';

const path = require('path');
const { Browser, serve, sleep, until, treeCpuSeconds, FIGURE } = require('../../tests/web/browser.js');

const outDir = path.resolve(process.argv[2] || 'build/web/out');
const which = process.argv.slice(3);

const ROWS = ['0+', '+'.repeat(50)];
function maze(rows) {
  const lines = [];
  for (let i = 0; i < 50; i++) lines.push((rows[i] || '').padEnd(50, '*').slice(0, 50) + ' \r\n');
  return Buffer.from(lines.join(''), 'latin1');
}
const FIXTURES = { 'rooms.mma': maze(ROWS), 'lane.mma': maze(['0' + '+'.repeat(49)]),
                   'empty.html': Buffer.from('<!doctype html><title>empty</title>') };

// The program's files, blocked for the baseline: the static HTML alone, without the script and
// without the files the page preloads for it.
const PROGRAM_FILES = ['*qirn*.js', '*qirn*.wasm', '*qirn*.data'];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x, digits = 1) => x.toFixed(digits);

// Records, in the page, when the rules screen (the green "Back" button) first shows.
const RULES_WATCH = `(() => {
  const look = () => {
    const c = document.getElementById('qirn');
    if (!c && document.readyState === 'complete') return;  // not the game's page
    if (c && !c.hidden && c.width === 900) {
      const d = c.getContext('2d').getImageData(120, 730, 1, 1).data;
      if (d[0] === 0 && d[1] === 170 && d[2] === 0) { window.qirnRulesAt = performance.now(); return; }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

async function openBoard(b, url) {
  await b.goto(url);
  await until(() => b.eval(`window.qirnRulesAt !== undefined`), 'no rules screen');
  const rect = await b.eval(`(() => { const r = document.getElementById('qirn').getBoundingClientRect(); return { x: r.left, y: r.top }; })()`);
  await b.click(rect.x + 100, rect.y + 750);
  await until(async () => {
    const img = await b.screenshot({ x: rect.x, y: rect.y, width: 900, height: 900 });
    const p = img.pixel(860, 44);
    return p[0] === 170 && p[1] === 0 && p[2] === 0;
  }, 'no board after Back');
  await b.mouse('mouseMoved', rect.x + 400, rect.y + 850);
  return rect;
}

async function cpuOver(b, seconds) {
  const before = treeCpuSeconds(b.child.pid);
  await sleep(seconds * 1000);
  return (treeCpuSeconds(b.child.pid) - before) / seconds * 100;  // % of one core
}

async function idle() {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  // Empty page and board by turns, each after a few seconds to settle.
  const empty = [], board = [];
  for (let round = 0; round < 2; round++) {
    await b.goto(server.url + 'fixtures/empty.html');
    await sleep(3000);
    empty.push(await cpuOver(b, 10));
    await openBoard(b, server.url);
    await sleep(3000);
    board.push(await cpuOver(b, 10));
  }
  await b.close();
  await server.stop();
  const e = empty.reduce((x, y) => x + y) / empty.length, s = board.reduce((x, y) => x + y) / board.length;
  console.log(`idle: board shown ${fmt(s, 2)} % of a core, empty page ${fmt(e, 2)} % ` +
              `(means of ${empty.length} x 10 s); above the empty page: ${fmt(s - e, 2)} points of a core`);
}

// The longest main-thread task (a PerformanceObserver "longtask", 50 ms and more) before the
// rules screen shows: 0 when every task stayed below 50 ms.
const TASK_WATCH = `(() => {
  window.qirnLongest = 0;
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries())
        if (window.qirnRulesAt === undefined) window.qirnLongest = Math.max(window.qirnLongest, e.duration);
    }).observe({ type: 'longtask', buffered: true });
  } catch (e) {}
})();`;

// One first visit in a fresh profile with the browser's cache off: bytes the server wrote (and
// each file's body), ms to the rules screen (or to the load event when the program is blocked)
// and the longest task until then.
async function visit(blockProgram) {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: TASK_WATCH });
  await b.send('Network.enable');
  await b.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (blockProgram) await b.send('Network.setBlockedURLs', { urls: PROGRAM_FILES });
  await b.goto(server.url);
  let ms;
  if (blockProgram) {
    ms = await b.eval(`performance.getEntriesByType('navigation')[0].loadEventEnd`);
    await sleep(500);
  } else {
    ms = await until(() => b.eval(`window.qirnRulesAt`), 'no rules screen', 30000);
    // The service worker fills its cache after the first load; wait for it, its bytes count.
    await until(() => b.eval(`navigator.serviceWorker.ready.then(async () => (await caches.keys()).length === 1)`), 'no cache');
    await sleep(1000);
  }
  const longest = blockProgram ? 0 : await b.eval(`window.qirnLongest`);
  const bytes = server.bytesWritten();
  const files = { ...server.bodyBytes };
  await b.close();
  await server.stop();
  return { bytes, ms, longest, files };
}

async function visits() {
  const runs = 5;
  const page = [], html = [];
  for (let i = 0; i < runs; i++) {
    html.push(await visit(true));
    page.push(await visit(false));
  }
  const pb = median(page.map((r) => r.bytes)), hb = median(html.map((r) => r.bytes));
  const pt = median(page.map((r) => r.ms)), ht = median(html.map((r) => r.ms));
  console.log(`visit: first visit ${pb} bytes, static HTML alone ${hb} bytes (ratio ${fmt(pb / hb)})`);
  const files = page[0].files;
  const names = Object.keys(files).sort();
  console.log(`visit: bodies of the first run: ${names.map((n) => `${n} ${files[n]}`).join(', ')}; ` +
              `sum ${names.reduce((s, n) => s + files[n], 0)}`);
  console.log(`visit: navigation to rules screen ${fmt(pt, 0)} ms, static HTML alone loaded in ${fmt(ht, 0)} ms ` +
              `(ratio ${fmt(pt / ht)}; medians of ${runs} fresh profiles)`);
  const tasks = page.map((r) => r.longest);
  console.log(`visit: longest task before the rules screen ${fmt(median(tasks), 0)} ms median ` +
              `(max ${fmt(Math.max(...tasks), 0)}; 0 = none of 50 ms or more)`);
}

// The page's main thread during a cold load, from a chromium trace: every task until the rules
// screen shows (or, with the program blocked, until the static HTML has loaded), its length and
// what it was busy with.
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.wasm', 'loading', 'toplevel'];

// What a task did, by the trace events inside it: the kind with the most time.
function taskKind(inner) {
  const kinds = [
    ['wasm compile', /^(wasm\.|v8\.wasm\.)(Compile|compile|Finish|OnBytes|SyncInst|AsyncInst|Instance)/],
    ['script load', /^(EvaluateScript|v8\.compile|v8\.produceCache)$/],
    ['canvas to screen', /^(Canvas2DResourceProvider::|Commit$)/],
    ['layout and paint', /^(WebFrameWidgetImpl::UpdateLifecycle|Layout|Paint|UpdateLayoutTree)$/],
    ['page load', /^(DocumentLoader::|HTMLDocumentParser::|ResponseBodyLoader::|Receive mojo message)/],
    ['program', /^(MessagePort::Accept|TimerFire|RunMicrotasks|v8\.callFunction|FunctionCall)$/],
  ];
  for (const [name, re] of kinds) if (inner.some((e) => re.test(e.name) && e.dur >= 0.3 * inner[0].dur)) return name;
  return 'other';
}

async function traceLoad(server, blockProgram) {
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await b.send('Network.enable');
  await b.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (blockProgram) await b.send('Network.setBlockedURLs', { urls: PROGRAM_FILES });
  const events = [];
  const offData = b.on('Tracing.dataCollected', (p) => events.push(...p.value), null);
  const complete = new Promise((resolve) => b.on('Tracing.tracingComplete', resolve, null));
  await b.send('Tracing.start', { traceConfig: { includedCategories: TRACE_CATEGORIES }, transferMode: 'ReportEvents' });
  await b.goto(server.url);
  if (!blockProgram) await until(() => b.eval(`window.qirnRulesAt !== undefined`), 'no rules screen', 30000, 20);
  await b.send('Tracing.end');
  await complete;
  offData();
  await b.close();
  // The renderer's main thread that ran the page: the one that committed its navigation.
  const commit = events.find((e) => e.name === 'DocumentLoader::CommitNavigation' &&
                                    events.some((t) => t.name === 'thread_name' && t.pid === e.pid && t.tid === e.tid && t.args.name === 'CrRendererMain'));
  const main = events.filter((e) => e.pid === commit.pid && e.tid === commit.tid && e.ph === 'X').sort((x, y) => x.ts - y.ts || y.dur - x.dur);
  const tasks = [];
  for (const e of main) {
    if (e.name !== 'ThreadControllerImpl::RunTask' || e.ts < commit.ts - 1e6) continue;
    const last = tasks[tasks.length - 1];
    if (last && e.ts < last.ts + last.dur) continue;  // nested
    tasks.push(e);
  }
  return tasks.map((t) => {
    const inner = main.filter((e) => e.ts >= t.ts && e.ts + e.dur <= t.ts + t.dur);
    return { ms: t.dur / 1000, kind: taskKind(inner) };
  });
}

async function startup() {
  const runs = 5;
  const server = await serve(outDir, FIXTURES);
  const page = [], html = [];
  for (let i = 0; i < runs; i++) {
    html.push(await traceLoad(server, true));
    page.push(await traceLoad(server, false));
  }
  await server.stop();
  const longest = (tasks) => Math.max(...tasks.map((t) => t.ms));
  const blocking = (tasks) => tasks.reduce((sum, t) => sum + Math.max(0, t.ms - 50), 0);
  const pl = median(page.map(longest)), hl = median(html.map(longest));
  console.log(`startup: longest main-thread task until the rules screen ${fmt(pl)} ms, static HTML alone ${fmt(hl)} ms ` +
              `(ratio ${fmt(pl / hl, 2)}; medians of ${runs} cold loads)`);
  console.log(`startup: time beyond 50 ms in tasks (blocking) ${fmt(median(page.map(blocking)), 0)} ms, static HTML alone ` +
              `${fmt(median(html.map(blocking)), 0)} ms; tasks of 50 ms and more per load: ` +
              `${page.map((tasks) => tasks.filter((t) => t.ms >= 50).length).join(', ')}`);
  const kinds = new Map();
  for (const tasks of page) {
    for (const t of tasks.filter((x) => x.ms >= 30)) {
      const k = kinds.get(t.kind) || [];
      k.push(t.ms);
      kinds.set(t.kind, k);
    }
  }
  console.log(`startup: tasks of 30 ms and more, by what they did (count, longest ms): ` +
              [...kinds].map(([k, v]) => `${k} ${v.length}, ${fmt(Math.max(...v), 0)}`).join('; '));
}

// Key press (the page's keydown event) to the first display frame in which the figure's cell
// changed, read from the canvas at every frame; D and A by turns between two cells.
async function latency() {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await openBoard(b, server.url + '?open=fixtures/rooms.mma');
  await b.eval(`(() => {
    window.qirnKeyAt = 0;
    window.addEventListener('keydown', (e) => { window.qirnKeyAt = e.timeStamp; window.qirnSeenAt = 0; }, true);
    const c = document.getElementById('qirn'), g = c.getContext('2d');
    const sample = () => Array.from(g.getImageData(25, 25, 30, 15).data).join(',');
    let last = sample();
    const look = (t) => {
      const now = sample();
      if (now !== last && window.qirnKeyAt && !window.qirnSeenAt) window.qirnSeenAt = performance.now();
      last = now;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  })()`);
  const page = [], protocol = [];
  for (let i = 0; i < 10; i++) {
    const key = i % 2 ? 'a' : 'd';
    const sent = Date.now();
    await b.key('keyDown', key);
    await sleep(30);
    await b.key('keyUp', key);
    const seen = await until(() => b.eval(`window.qirnSeenAt && window.qirnSeenAt - window.qirnKeyAt`), 'no change', 5000, 5);
    protocol.push(Date.now() - sent);
    page.push(seen);
    await sleep(300);
  }
  await b.close();
  await server.stop();
  const m = median(page);
  console.log(`latency: key press to changed pixels ${fmt(m, 0)} ms median (min ${fmt(Math.min(...page), 0)}, ` +
              `max ${fmt(Math.max(...page), 0)}), against the 100 ms pause: ratio ${fmt(m / 100, 2)}; ` +
              `seen through the protocol after ${median(protocol)} ms (${page.length} presses)`);
}

// Ten taps of D at 13 a second, then of A back, by turns along the top row: the steps each ten
// made, read from the canvas once the figure stands still.
async function taps() {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await openBoard(b, server.url + '?open=fixtures/lane.mma');
  const still = async () => {
    let last = '', since = 0;
    return until(async () => {
      const now = JSON.stringify(await b.eval(FIGURE));
      if (now !== last) { last = now; since = Date.now(); return null; }
      return Date.now() - since >= 500 ? JSON.parse(now) : null;
    }, 'the figure never stood still', 20000);
  };
  const steps = [];
  let [, col] = await still();
  for (let round = 0; round < 5; round++) {
    const key = round % 2 ? 'a' : 'd';
    for (let i = 0; i < 10; i++) {
      await b.key('keyDown', key);
      await sleep(20);
      await b.key('keyUp', key);
      await sleep(55);
    }
    const [, now] = await still();
    steps.push(Math.abs(now - col));
    col = now;
  }
  await b.close();
  await server.stop();
  console.log(`taps: ten taps at 13 a second made ${median(steps)} steps median (rounds: ${steps.join(', ')}), ` +
              `against 10 taps: ratio ${fmt(median(steps) / 10, 2)}`);
}

// Main-thread busy time as a share of the time, and the browser's CPU in % of a core, over
// `seconds`.
async function busyOver(b, seconds) {
  const task = async () => (await b.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const t0 = await task(), c0 = treeCpuSeconds(b.child.pid), w0 = Date.now();
  await sleep(seconds * 1000);
  const t1 = await task(), c1 = treeCpuSeconds(b.child.pid), w = (Date.now() - w0) / 1000;
  return { main: (t1 - t0) / w * 100, cpu: (c1 - c0) / w * 100 };
}

async function wall() {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await b.send('Performance.enable');
  await openBoard(b, server.url + '?open=fixtures/rooms.mma');
  // One step right to (0, 1), where the next cell is a wall.
  await b.key('keyDown', 'd');
  await sleep(60);
  await b.key('keyUp', 'd');
  const idle = [], held = [];
  for (let round = 0; round < 2; round++) {
    await sleep(2000);
    idle.push(await busyOver(b, 10));
    await b.key('keyDown', 'd');
    await sleep(2000);
    held.push(await busyOver(b, 10));
    await b.key('keyUp', 'd');
  }
  await b.close();
  await server.stop();
  const mean = (xs, k) => xs.reduce((s, x) => s + x[k], 0) / xs.length;
  const im = mean(idle, 'main'), hm = mean(held, 'main'), ic = mean(idle, 'cpu'), hc = mean(held, 'cpu');
  console.log(`wall: main thread busy ${fmt(hm, 2)} % of the time with D held against a wall, ${fmt(im, 2)} % idle ` +
              `(ratio ${fmt(hm / Math.max(im, 0.01), 2)}); browser CPU ${fmt(hc, 2)} % of a core against ${fmt(ic, 2)} % ` +
              `(means of ${idle.length} x 10 s)`);
}

// Main-thread time (TaskDuration) of what the program draws and presents: a whole board drawn again
// (C switches the look: eight presses, so each round ends in the look it began with) and a step of
// a walk along the lane (D, then A, held 2.5 s). Each is less the main thread's time over as long
// with the board idle, measured just after, so the baseline shares the run's conditions.
async function frames() {
  const server = await serve(outDir, FIXTURES);
  const b = await Browser.launch();
  await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_WATCH });
  await b.send('Performance.enable');
  await openBoard(b, server.url + '?open=fixtures/lane.mma');
  const task = async () => (await b.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  // Main-thread seconds spent by `act` and, right after, by as long a time idle.
  const busyBeyondIdle = async (act) => {
    const t0 = await task(), w0 = Date.now();
    await act();
    const t1 = await task(), w = Date.now() - w0;
    await sleep(w);
    const t2 = await task();
    return { busy: t1 - t0, idle: t2 - t1 };
  };
  const still = async () => {
    let last = '', since = 0;
    return until(async () => {
      const now = JSON.stringify(await b.eval(FIGURE));
      if (now !== last) { last = now; since = Date.now(); return null; }
      return Date.now() - since >= 500 ? JSON.parse(now) : null;
    }, 'the figure never stood still', 20000);
  };
  const C = { key: 'c', code: 'KeyC', vk: 67 };
  const PRESSES = 8;
  const redraw = [], step = [], idleShare = [];
  let [, col] = await still();
  for (let round = 0; round < 4; round++) {
    await sleep(1000);
    const r = await busyBeyondIdle(async () => {
      for (let i = 0; i < PRESSES; i++) {
        await b.key('keyDown', C);
        await sleep(80);
        await b.key('keyUp', C);
        await sleep(320);
      }
      await sleep(300);
    });
    redraw.push((r.busy - r.idle) / PRESSES * 1000);
    const key = round % 2 ? 'a' : 'd';
    const w = await busyBeyondIdle(async () => {
      await b.key('keyDown', key);
      await sleep(2500);
      await b.key('keyUp', key);
      await sleep(300);
    });
    const [, now] = await still();
    const steps = Math.abs(now - col);
    col = now;
    if (steps > 0) step.push((w.busy - w.idle) / steps * 1000);
    idleShare.push(w.idle / 2.8 * 100);
  }
  await b.close();
  await server.stop();
  console.log(`frames: whole redraw ${fmt(median(redraw), 2)} ms of the main thread beyond idle, a walk's step ` +
              `${fmt(median(step), 2)} ms (medians of ${redraw.length} rounds of ${PRESSES} redraws and of ` +
              `${step.length} walks); idle main thread ${fmt(median(idleShare), 2)} % of the time`);
}

const ALL = { idle, visit: visits, startup, latency, taps, wall, frames };

(async () => {
  for (const name of which.length ? which : Object.keys(ALL)) {
    if (!ALL[name]) throw new Error(`unknown benchmark ${name}`);
    await ALL[name]();
  }
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
