// The accessibility rules of axe-core run inside the built page, served on 127.0.0.1 in Debian's
// chromium: with a mouse (1000 x 1000) and as a phone with touch (390 x 844 at 3, where the touch
// controls show), each while it loads and on its first screen. Prints every violation with its
// targets; exits 1 when there is one. axe-core is not one of the project's packages: install it
// into a folder of its own and name that folder:
//
//   npm i -E --prefix /tmp/axe axe-core
//   node bench/web/axe.js build/web/out /tmp/axe
'use strict';

const fs = require('fs');
const path = require('path');
const { Browser, serve, until } = require('../../tests/web/browser.js');

const outDir = path.resolve(process.argv[2] || 'build/web/out');
const axeDir = path.resolve(process.argv[3] || '/tmp/axe');
const axeSource = fs.readFileSync(path.join(axeDir, 'node_modules', 'axe-core', 'axe.min.js'), 'utf8');

// The canvas shows once the program draws its first screen.
const SHOWN = `(() => { const c = document.getElementById('qirn'); return !!c && !c.hidden; })()`;

async function audit(browser, where) {
  await browser.eval(axeSource);
  const result = await browser.eval(`axe.run(document).then((r) => ({
    passes: r.passes.length,
    violations: r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help,
                                          targets: v.nodes.map((n) => n.target.join(' ')) })) }))`);
  console.log(`${where}: ${result.passes} rules pass, ${result.violations.length} violated`);
  for (const v of result.violations) console.log(`  ${v.id} (${v.impact}): ${v.help}: ${v.targets.join(', ')}`);
  return result.violations.length;
}

async function main() {
  const server = await serve(outDir);
  let violated = 0;
  try {
    for (const [name, setUp] of [['mouse', (b) => b.viewport(1000, 1000)], ['phone', (b) => b.phone(390, 844, 3)]]) {
      const browser = await Browser.launch();
      try {
        await setUp(browser);
        await browser.goto(server.url);
        violated += await audit(browser, `${name}, loaded`);
        await until(() => browser.eval(SHOWN), 'the first screen', 30000);
        violated += await audit(browser, `${name}, rules screen`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    await server.stop();
  }
  console.log(violated ? `${violated} violations` : 'no violations');
  process.exit(violated ? 1 : 0);
}

main().catch((e) => { console.error(e.stack || e); process.exit(2); });
