// Makes the program's script smaller with Debian's terser: whitespace, dead code and every name
// of the script's own (it is one classic script; the page reaches it only through the DOM).
//   node minify.js IN OUT      (NODE_PATH must reach terser)
'use strict';
const fs = require('fs');
const { minify } = require('terser');

(async () => {
  const [input, output] = process.argv.slice(2);
  const result = await minify(fs.readFileSync(input, 'utf8'), {
    compress: { passes: 2 },
    mangle: true,
    toplevel: true,
  });
  fs.writeFileSync(output, result.code);
})().catch((e) => {
  console.error(e.stack || e);
  process.exit(1);
});
