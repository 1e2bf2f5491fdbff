// The browser's own audit of the page: Lighthouse, mobile and desktop, against the built page
// served on 127.0.0.1, in Debian's chromium. Prints the four scores, the total blocking time and
// the failed audits of each run. Lighthouse is not one of the project's packages: install it
// into a folder of its own and name that folder (version 13 needs a newer node than Debian's):
//
//   npm i -E --prefix /tmp/lh lighthouse@12.2.3
//   node bench/web/lighthouse.js build/web/out /tmp/lh [runs]
//
// With several runs, each form factor is audited that many times and the run with the median
// performance score is shown (the machine is shared; the spread is printed too).
'use strict';

const { execFile } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { serve } = require('../../tests/web/browser.js');

const outDir = path.resolve(process.argv[2] || 'build/web/out');
const lighthouseDir = path.resolve(process.argv[3] || '/tmp/lh');
const runs = Number(process.argv[4] || 1);
const CHROMIUM = process.env.QIRN_CHROMIUM || '/usr/bin/chromium';
const cli = path.join(lighthouseDir, 'node_modules', 'lighthouse', 'cli', 'index.js');

function audit(url, formFactor) {
  const report = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'qirn-lh-')), 'report.json');
  const args = [cli, url, '--quiet', '--output=json', `--output-path=${report}`,
                '--chrome-flags=--headless=new --no-sandbox'];
  if (formFactor === 'desktop') args.push('--preset=desktop');
  return new Promise((resolve, reject) => {
    execFile(process.execPath, args, { env: { ...process.env, CHROME_PATH: CHROMIUM }, maxBuffer: 1 << 26 }, (err, stdout, stderr) => {
      if (err) return reject(new Error(`lighthouse failed: ${stderr || err.message}`));
      const r = JSON.parse(fs.readFileSync(report, 'utf8'));
      fs.rmSync(path.dirname(report), { recursive: true, force: true });
      resolve(r);
    });
  });
}

function summary(r) {
  const score = (c) => Math.round((r.categories[c] ? r.categories[c].score : 0) * 100);
  const failed = Object.values(r.audits)
    .filter((a) => a.score !== null && a.score < 0.9 && ['binary', 'numeric', 'metricSavings'].includes(a.scoreDisplayMode))
    .map((a) => `${a.id}${a.displayValue ? ` (${a.displayValue})` : ''}`);
  const ms = (id) => (r.audits[id] ? Math.round(r.audits[id].numericValue) : NaN);
  // The longest main-thread tasks as Lighthouse counts them (throttled on mobile), by script.
  const long = r.audits['long-tasks'] && r.audits['long-tasks'].details ? r.audits['long-tasks'].details.items : [];
  const tasks = long.slice(0, 6).map((t) => `${Math.round(t.duration)} ms ${String(t.url).split('/').pop() || 'page'}`);
  const work = r.audits['mainthread-work-breakdown'] && r.audits['mainthread-work-breakdown'].details
    ? r.audits['mainthread-work-breakdown'].details.items.slice(0, 4).map((w) => `${w.groupLabel || w.group} ${Math.round(w.duration)} ms`)
    : [];
  return {
    performance: score('performance'), accessibility: score('accessibility'),
    bestPractices: score('best-practices'), seo: score('seo'),
    tbt: ms('total-blocking-time'), fcp: ms('first-contentful-paint'), lcp: ms('largest-contentful-paint'),
    tti: ms('interactive'), failed, tasks, work,
  };
}

(async () => {
  if (!fs.existsSync(cli)) throw new Error(`no Lighthouse in ${lighthouseDir} (npm i -E --prefix ${lighthouseDir} lighthouse@12.2.3)`);
  // Compressed as a host would serve it (README: "let the server compress").
  const server = await serve(outDir, {}, { compress: true });
  try {
    for (const formFactor of ['mobile', 'desktop']) {
      const results = [];
      for (let i = 0; i < runs; i++) results.push(summary(await audit(server.url, formFactor)));
      results.sort((a, b) => a.performance - b.performance);
      const s = results[Math.floor(results.length / 2)];
      const spread = results.length > 1 ? ` (performance of ${results.length} runs: ${results.map((x) => x.performance).join(', ')})` : '';
      console.log(`lighthouse ${formFactor}: performance ${s.performance}, accessibility ${s.accessibility}, ` +
                  `best practices ${s.bestPractices}, SEO ${s.seo}${spread}`);
      console.log(`lighthouse ${formFactor}: total blocking time ${s.tbt} ms, first contentful paint ${s.fcp} ms, ` +
                  `largest contentful paint ${s.lcp} ms, time to interactive ${s.tti} ms`);
      console.log(`lighthouse ${formFactor}: failed audits: ${s.failed.length ? s.failed.join('; ') : 'none'}`);
      console.log(`lighthouse ${formFactor}: longest tasks: ${s.tasks.join(', ') || 'none'}; main thread: ${s.work.join(', ')}`);
    }
  } finally {
    await server.stop();
  }
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
