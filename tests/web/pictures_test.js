// The page's pictures, repacked in fewer bytes at build, show the same pixels as the game folder's
// files: every picture of the pack, and the about picture carried in the program's code.
//   node pictures_test.js PAYLOAD_DIR PROGRAM_DIR ABOUT_PNG OUT_DIR
// PROGRAM_DIR holds qirn.data and qirn.data.json as the packer wrote them; ABOUT_PNG is the about
// picture as the build embedded it; OUT_DIR the page with its qirn.<hash>.wasm.
'use strict';

const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { decodePng } = require('./browser.js');

const [payloadDir, programDir, aboutPng, outDir] = process.argv.slice(2);

// The same picture: size and every pixel (RGBA) alike, and the page's copy not larger.
function samePicture(name, original, carried) {
  assert.ok(carried.length <= original.length, `${name}: ${carried.length} bytes carried, the file has ${original.length}`);
  const a = decodePng(original), b = decodePng(carried);
  assert.deepEqual([b.width, b.height], [a.width, a.height], `${name}: another size`);
  assert.ok(Buffer.compare(Buffer.from(a.rgba), Buffer.from(b.rgba)) === 0, `${name}: other pixels`);
}

function main() {
  const pack = fs.readFileSync(path.join(programDir, 'qirn.data'));
  const list = JSON.parse(fs.readFileSync(path.join(programDir, 'qirn.data.json'), 'utf8')).files;
  assert.ok(list.length > 0, 'the pack lists no file');
  let saved = 0;
  for (const { filename, start, end } of list) {
    const rel = filename.replace(/^\/[^/]+\//, '');  // the game's folder, then the path inside it
    const original = fs.readFileSync(path.join(payloadDir, rel));
    const carried = pack.subarray(start, end);
    samePicture(rel, original, carried);
    saved += original.length - carried.length;
  }

  const about = fs.readFileSync(aboutPng);
  samePicture('about.png', fs.readFileSync(path.join(payloadDir, 'res/about.png')), about);
  const wasm = fs.readdirSync(outDir).find((n) => /^qirn\.[0-9a-f]+\.wasm$/.test(n));
  assert.ok(wasm, `no program code in ${outDir}`);
  assert.ok(fs.readFileSync(path.join(outDir, wasm)).includes(about), `${wasm} does not carry the repacked about picture`);
  console.log(`${list.length} pictures of the pack and the about picture: same pixels; the pack is ${saved} bytes smaller`);
}

try {
  main();
  console.log('PASS pictures');
} catch (e) {
  console.error(`FAIL pictures: ${e.stack || e}`);
  process.exit(1);
}
