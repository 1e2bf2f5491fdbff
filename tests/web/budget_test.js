// A first visit stays within the page's budget: every byte the browser receives from a server that
// does not compress, headers included, from the navigation until the rules screen shows, in a
// fresh profile with the browser's cache off (so a file asked for twice counts twice).
//   node budget_test.js OUT_DIR [LIMIT]
'use strict';

const assert = require('assert/strict');
const path = require('path');
const { Browser, serve, until } = require('./browser.js');

const [outDir, limitArg] = process.argv.slice(2);
const LIMIT = Number(limitArg || 450000);

// In the page: once the rules screen shows (its green "Back" button on the canvas), one request
// for /fixtures/rules-shown, at which the server notes what it has written so far.
const RULES_MARK = `(() => {
  const look = () => {
    const c = document.getElementById('qirn');
    if (c && !c.hidden && c.width === 900) {
      const d = c.getContext('2d').getImageData(120, 730, 1, 1).data;
      if (d[0] === 0 && d[1] === 170 && d[2] === 0) {
        fetch('/fixtures/rules-shown', { cache: 'no-store' }).catch(() => {});
        return;
      }
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
})();`;

async function main() {
  let atRules = null;
  const server = await serve(path.resolve(outDir), { 'rules-shown': Buffer.from('') }, {
    onFixture: (name) => {
      if (name === 'rules-shown' && atRules === null) atRules = { bytes: server.bytesWritten(), files: { ...server.bodyBytes } };
    },
  });
  const b = await Browser.launch();
  try {
    await b.send('Page.addScriptToEvaluateOnNewDocument', { source: RULES_MARK });
    await b.send('Network.enable');
    await b.send('Network.setCacheDisabled', { cacheDisabled: true });
    await b.goto(server.url);
    await until(() => atRules, 'the rules screen never showed', 30000);
  } finally {
    await b.close();
    await server.stop();
  }
  const files = Object.entries(atRules.files).sort(([a], [b]) => a.localeCompare(b))
    .map(([name, n]) => `${name} ${n}`).join(', ');
  console.log(`first visit until the rules screen: ${atRules.bytes} bytes (limit ${LIMIT}); bodies: ${files}`);
  // The program's code, its pictures and the page itself all arrived: the count is a whole visit.
  for (const kind of [/\.wasm$/, /\.data$/, /\.js$/, /^\/index\.html$/])
    assert.ok(Object.keys(atRules.files).some((name) => kind.test(name)), `nothing matching ${kind} was served`);
  assert.ok(atRules.bytes <= LIMIT, `a first visit takes ${atRules.bytes} bytes, more than ${LIMIT}`);
}

const timer = setTimeout(() => { console.error('budget: timed out'); process.exit(1); }, 90000);
main().then(() => {
  clearTimeout(timer);
  console.log('PASS budget');
}, (e) => {
  console.error(`FAIL budget: ${e.stack || e}`);
  process.exit(1);
});
