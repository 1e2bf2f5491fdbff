// Makes the page itself smaller, in place: its inline scripts through Debian's terser, its style
// sheet and the markup between tags without comments and runs of blanks. Text inside elements is
// left as it is.
//   node minify_page.js PAGE      (NODE_PATH must reach terser)
'use strict';
const fs = require('fs');
const { minify } = require('terser');

function compactCss(css) {
  return css
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/\s+/g, ' ')
    .replace(/\s*([{};,>])\s*/g, '$1')
    .replace(/([{;(][-\w]+):\s+/g, '$1:')
    .replace(/;}/g, '}')
    .trim();
}

(async () => {
  const [page] = process.argv.slice(2);
  let html = fs.readFileSync(page, 'utf8');
  const parts = html.split(/(<script>[\s\S]*?<\/script>|<style>[\s\S]*?<\/style>)/);
  for (let i = 0; i < parts.length; i++) {
    const part = parts[i];
    if (part.startsWith('<script>')) {
      const code = part.slice('<script>'.length, -'</script>'.length);
      const result = await minify(code, { compress: { passes: 2 }, mangle: true });
      parts[i] = '<script>' + result.code + '</script>';
    } else if (part.startsWith('<style>')) {
      parts[i] = '<style>' + compactCss(part.slice('<style>'.length, -'</style>'.length)) + '</style>';
    } else {
      // Line breaks and indentation between one tag and the next.
      parts[i] = part.replace(/>\s*\n\s*</g, '><');
    }
  }
  html = parts.join('');
  fs.writeFileSync(page, html);
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
