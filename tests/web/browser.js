// Drives Debian's chromium, headless, through the DevTools protocol over a pipe, and serves the
// page from a small static server on 127.0.0.1. Only node's own modules.
'use strict';

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const CHROMIUM = process.env.QIRN_CHROMIUM || '/usr/bin/chromium';

// ---- static server ----

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.mma': 'application/octet-stream',
};

// Serves `root` and, under /fixtures/, the byte strings of `extra` (name -> Buffer). With
// `compress`, the program's files and the page go out gzip-encoded to a client that takes it.
const COMPRESSED = new Set(['.html', '.js', '.wasm', '.data']);
// `types` replaces the Content-Type of some extensions (a host that does not know one);
// `onFixture(name)` is called as a request for a fixture arrives, before it is answered.
function serve(root, extra = {}, { compress = false, types = {}, onFixture = null } = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let name = decodeURIComponent(url.pathname);
    if (name.startsWith('/fixtures/')) {
      if (onFixture) onFixture(name.slice('/fixtures/'.length));
      const body = extra[name.slice('/fixtures/'.length)];
      if (!body) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] || TYPES['.mma'], 'Cache-Control': 'no-store' });
      res.end(body);
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root + path.sep)) { res.writeHead(403); res.end(); return; }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) { res.writeHead(404); res.end(); return; }
      // Revalidation, as an ordinary static server does it: by the file's time.
      const modified = st.mtime.toUTCString();
      if (req.headers['if-modified-since'] === modified) { res.writeHead(304); res.end(); return; }
      let body = fs.readFileSync(file);
      const headers = { 'Content-Type': types[path.extname(file)] || TYPES[path.extname(file)] || 'application/octet-stream',
                        'Cache-Control': 'no-cache', 'Last-Modified': modified };
      if (compress && COMPRESSED.has(path.extname(file)) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        body = zlib.gzipSync(body, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
        headers['Vary'] = 'Accept-Encoding';
      }
      server.bytesSent += body.length;
      server.bodyBytes[name] = (server.bodyBytes[name] || 0) + body.length;
      res.writeHead(200, headers);
      res.end(body);
    });
  });
  server.bytesSent = 0;  // bodies of the files served from `root`
  server.bodyBytes = {};  // the same by path
  // Every byte written to a client, headers included.
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket));
  server.bytesWritten = () => [...sockets].reduce((sum, s) => sum + s.bytesWritten, 0);
  server.keepAliveTimeout = 100;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    server.stop = () => new Promise((r) => { server.closeAllConnections(); server.close(() => r()); });
    resolve(server);
  }));
}

// ---- the browser ----

class Browser {
  static async launch({ width = 1000, height = 1000 } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-chromium-'));
    const child = spawn(CHROMIUM, [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--remote-debugging-pipe', `--user-data-dir=${profile}`, `--window-size=${width},${height}`,
      '--hide-scrollbars', '--mute-audio', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    child.stderr.on('data', () => {});
    const b = new Browser(child, profile);
    await b.attach(width, height);
    return b;
  }

  constructor(child, profile) {
    this.root = this;  // what every tab shares: the pipe, its commands and its listeners
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.session = null;
    let buffer = Buffer.alloc(0);
    child.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        this.dispatch(message);
      }
    });
    this.exited = new Promise((resolve) => child.on('exit', resolve));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const p = this.pending.get(message.id);
      if (!p) return;
      this.pending.delete(message.id);
      if (message.error) p.reject(new Error(`${p.method}: ${message.error.message}`));
      else p.resolve(message.result);
      return;
    }
    for (const l of [...this.listeners]) {
      if (l.method === message.method && (!l.session || l.session === message.sessionId)) l.fn(message.params);
    }
  }

  // A protocol command; on the page's session unless `browser` is true.
  send(method, params = {}, browser = false) {
    const root = this.root;
    const id = root.nextId++;
    const message = { id, method, params };
    if (!browser && this.session) message.sessionId = this.session;
    return new Promise((resolve, reject) => {
      root.pending.set(id, { resolve, reject, method });
      root.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // Browser-wide events (Browser.*, Target.*) come without a session.
  on(method, fn, session = /^(Browser|Target)\./.test(method) ? null : this.session) {
    const root = this.root;
    const l = { method, fn, session };
    root.listeners.push(l);
    return () => { root.listeners = root.listeners.filter((x) => x !== l); };
  }

  // Another tab of this browser (the same profile, so the same site storage), in a window of its
  // own so that both are shown: an object with every method here, on a page and session of its own.
  async tab(width = 1000, height = 1000) {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank', newWindow: true }, true);
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true }, true);
    const tab = Object.create(this.root, { session: { value: sessionId } });
    await tab.send('Page.enable');
    await tab.send('Runtime.enable');
    await tab.viewport(width, height);
    return tab;
  }

  // The next event of this kind that passes `test`, within `ms`.
  waitEvent(method, test = () => true, ms = 15000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { off(); reject(new Error(`no ${method} within ${ms} ms`)); }, ms);
      const off = this.on(method, (params) => {
        if (!test(params)) return;
        clearTimeout(timer);
        off();
        resolve(params);
      });
    });
  }

  async attach(width, height) {
    const { targetInfos } = await this.send('Target.getTargets', {}, true);
    let page = targetInfos.find((t) => t.type === 'page');
    const targetId = page ? page.targetId : (await this.send('Target.createTarget', { url: 'about:blank' }, true)).targetId;
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true }, true);
    this.session = sessionId;
    await this.send('Page.enable');
    await this.send('Runtime.enable');
    await this.viewport(width, height);
  }

  viewport(width, height) {
    return this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  }

  async goto(url) {
    const loaded = this.waitEvent('Page.loadEventFired', () => true, 30000);
    await this.send('Page.navigate', { url });
    await loaded;
  }

  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) throw new Error(`page: ${r.exceptionDetails.exception ? r.exceptionDetails.exception.description : r.exceptionDetails.text}`);
    return r.result.value;
  }

  async close() {
    try { await this.send('Browser.close', {}, true); } catch (e) { /* already gone */ }
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }

  // ---- input ----

  async mouse(type, x, y, extra = {}) {
    await this.send('Input.dispatchMouseEvent', { type, x, y, ...extra });
  }

  // A left click at (x, y); a person holds the button about 90 ms (holdMs).
  async click(x, y, holdMs = 0) {
    await this.mouse('mouseMoved', x, y);
    await this.mouse('mousePressed', x, y, { button: 'left', buttons: 1, clickCount: 1 });
    if (holdMs) await sleep(holdMs);
    await this.mouse('mouseReleased', x, y, { button: 'left', buttons: 0, clickCount: 1 });
  }

  // A key by its name in KEYS, or as { key, code, vk, text } (another layout's key).
  async key(type, key) {
    const k = typeof key === 'string' ? KEYS[key] : key;
    await this.send('Input.dispatchKeyEvent', { type, key: k.key, code: k.code, windowsVirtualKeyCode: k.vk,
                                                 ...(type === 'keyDown' && k.text ? { text: k.text } : {}) });
  }

  // A press of `key` held `holdMs`; with 0, the release is sent straight behind the press without
  // waiting for its answer, so that a busy machine cannot stretch the tap into a held key.
  async press(key, holdMs = 40) {
    if (holdMs === 0) {
      await Promise.all([this.key('keyDown', key), this.key('keyUp', key)]);
      return;
    }
    await this.key('keyDown', key);
    await sleep(holdMs);
    await this.key('keyUp', key);
  }

  // A phone of this many CSS pixels, `scale` device pixels to each, held upright or on its side
  // by its proportions, with a touch screen.
  async phone(width, height, scale = 3) {
    const portrait = height >= width;
    await this.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: scale, mobile: true,
      screenOrientation: { type: portrait ? 'portraitPrimary' : 'landscapePrimary', angle: portrait ? 0 : 90 },
    });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  // One finger: type touchStart or touchMove at page point (x, y), or touchEnd.
  async touch(type, x, y) {
    const touchPoints = type === 'touchEnd' ? [] : [{ x, y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
    await this.send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  // Several fingers: the points still down after this event, [x, y] each, numbered from 1.
  async touches(type, points) {
    const touchPoints = points.map(([x, y], i) => ({ x, y, id: i + 1, radiusX: 4, radiusY: 4, force: 1 }));
    await this.send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  // ---- pixels ----

  // A screenshot of the page's viewport region, as an Image.
  async screenshot(clip) {
    const params = { format: 'png', captureBeyondViewport: false };
    if (clip) params.clip = { ...clip, scale: 1 };
    const { data } = await this.send('Page.captureScreenshot', params);
    return decodePng(Buffer.from(data, 'base64'));
  }
}

const KEYS = {
  w: { key: 'w', code: 'KeyW', vk: 87 }, a: { key: 'a', code: 'KeyA', vk: 65 },
  s: { key: 's', code: 'KeyS', vk: 83 }, d: { key: 'd', code: 'KeyD', vk: 68 },
  Enter: { key: 'Enter', code: 'Enter', vk: 13, text: '\r' }, Escape: { key: 'Escape', code: 'Escape', vk: 27 },
  Tab: { key: 'Tab', code: 'Tab', vk: 9 },
  ArrowUp: { key: 'ArrowUp', code: 'ArrowUp', vk: 38 }, ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft', vk: 37 },
  ArrowDown: { key: 'ArrowDown', code: 'ArrowDown', vk: 40 }, ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', vk: 39 },
};

// ---- PNG (8-bit RGB or RGBA, not interlaced: what the browser writes) ----

class Image {
  constructor(width, height, rgba) { Object.assign(this, { width, height, rgba }); }
  pixel(x, y) {
    const i = (y * this.width + x) * 4;
    return [this.rgba[i], this.rgba[i + 1], this.rgba[i + 2]];
  }
  // The w x h block at (x, y) as a string, for comparing regions.
  block(x, y, w, h) {
    const rows = [];
    for (let j = y; j < y + h; j++) rows.push(this.rgba.subarray((j * this.width + x) * 4, (j * this.width + x + w) * 4).toString('hex'));
    return rows.join('|');
  }
}

function decodePng(buf) {
  let pos = 8, width = 0, height = 0, type = 0, palette = null, alphas = null;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const kind = buf.toString('latin1', pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG form');
      type = body[9];
    } else if (kind === 'IDAT') idat.push(body);
    else if (kind === 'PLTE') palette = body;
    else if (kind === 'tRNS') alphas = body;
    pos += 12 + len;
  }
  const channels = type === 6 ? 4 : type === 2 ? 3 : type === 3 && palette ? 1 : 0;
  if (!channels) throw new Error(`PNG colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = a;
      else if (filter === 2) add = b;
      else if (filter === 3) add = (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) {
      if (type === 3) {  // a palette index: its colour, its alpha where tRNS gives one
        const index = line[x];
        for (let k = 0; k < 3; k++) out[(y * width + x) * 4 + k] = palette[index * 3 + k];
        out[(y * width + x) * 4 + 3] = alphas && index < alphas.length ? alphas[index] : 255;
        continue;
      }
      for (let k = 0; k < 3; k++) out[(y * width + x) * 4 + k] = line[x * channels + k];
      out[(y * width + x) * 4 + 3] = channels === 4 ? line[x * channels + 3] : 255;
    }
    prev = line;
  }
  return new Image(width, height, out);
}

// ---- the game's board ----

// In the page: the figure's cell [row, column], read from the canvas as the one cell of the board
// whose picture no other cell has; null on a screen without the board.
const FIGURE = `(() => {
  const c = document.getElementById('qirn');
  if (c.hidden) return null;
  const d = c.getContext('2d').getImageData(25, 25, 750, 750).data;
  const count = new Map(), where = new Map();
  for (let row = 0; row < 50; row++) {
    for (let col = 0; col < 50; col++) {
      let h = 0;
      for (let y = 0; y < 15; y++) {
        const i = ((row * 15 + y) * 750 + col * 15) * 4;
        for (let k = 0; k < 60; k++) h = (h * 31 + d[i + k]) | 0;
      }
      count.set(h, (count.get(h) || 0) + 1);
      where.set(h, [row, col]);
    }
  }
  const single = [...count].filter(([, n]) => n === 1);
  return single.length === 1 ? where.get(single[0][0]) : null;
})()`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Calls `probe` until it returns a truthy value; throws `what` after `ms`.
async function until(probe, what, ms = 15000, every = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(what);
    await sleep(every);
  }
}

// The CPU time, in seconds, of a process and all its descendants (from /proc).
function treeCpuSeconds(rootPid) {
  const ticks = 100;  // USER_HZ on Linux
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = fs.readFileSync(`/proc/${entry}/stat`, 'latin1'); } catch (e) { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(fields[1]);
    cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

// The exceptions that the pages of these targets throw, gathered for a case to check it saw none.
function pageErrors(...targets) {
  const errors = [];
  for (const b of targets)
    b.on('Runtime.exceptionThrown', (e) => errors.push(e.exceptionDetails.exception ? e.exceptionDetails.exception.description : e.exceptionDetails.text));
  return errors;
}

// Runs one case of a test file as the process's whole work: "PASS <case>" when main resolves,
// "FAIL <case>: ..." and status 1 when it throws or has not ended within timeoutMs.
function runCase(caseName, timeoutMs, main) {
  const timer = setTimeout(() => { console.error(`${caseName}: timed out`); process.exit(1); }, timeoutMs);
  main().then(() => {
    clearTimeout(timer);
    console.log(`PASS ${caseName}`);
  }, (e) => {
    console.error(`FAIL ${caseName}: ${e.stack || e}`);
    process.exit(1);
  });
}

module.exports = { Browser, serve, sleep, until, decodePng, treeCpuSeconds, FIGURE, pageErrors, runCase };
