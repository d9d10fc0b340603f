// Puts the web edition together from the linked intro.js and intro.wasm, the packed intro.data
// and the page's own files in web/page/: the site folder (index.html with its style, icon and
// scripts inside it, beside intro.js, intro.wasm and intro.data) and the same edition as one
// self-contained HTML file (intro.js too, and the two binary files gzipped in base64) that plays
// from disk too. Each page names the size and checksum of the intro's files in its manifest, so
// the page can tell a damaged file from a whole one. The same inputs always give the same bytes.
// Usage: node make-site.mjs PAGE_FOLDER INTRO_FOLDER SITE_FOLDER SINGLE_FILE
//   INTRO_FOLDER holds intro.js, intro.wasm and intro.data.
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';

// Debian's terser, found through NODE_PATH (scripts/web.sh sets it).
const terser = createRequire(import.meta.url)('terser');

const [pageFolder, introFolder, site, singleFile] = process.argv.slice(2);
if (!singleFile) {
  console.error('usage: node make-site.mjs PAGE_FOLDER INTRO_FOLDER SITE_FOLDER SINGLE_FILE');
  process.exit(2);
}
const readPage = (name) => readFileSync(join(pageFolder, name), 'utf8');

// Top-level names may be shortened, all but Module: the page hands it to intro.js that way.
async function minify(code, { topLevel }) {
  const result = await terser.minify(code, {
    compress: { passes: 2 },
    mangle: topLevel ? { reserved: ['Module'] } : true,
    toplevel: topLevel,
    format: { comments: false },
  });
  return result.code;
}

// The page's scripts, in the order they run, as one, in a scope of its own: intro.js's top-level
// names are shortened too.
const PageScripts = ['sound.js', 'full-screen.js', 'loading.js', 'page.js'];
const pageScript = await minify(`(() => {\n${PageScripts.map(readPage).join('\n')}\n})();`,
  { topLevel: false });
// Its last statement marks intro.js as run to the end (web/page/loading.js looks for it).
const introScript = `${await minify(readFileSync(join(introFolder, 'intro.js'), 'utf8'),
  { topLevel: true })}\n` +
  'Module.introScriptRan=!0;\n';
const binaries = Object.fromEntries(['intro.wasm', 'intro.data']
  .map((name) => [name, readFileSync(join(introFolder, name))]));

// The same checksum as loading.js computes as the bytes arrive: FNV-1a, 32 bits.
function checksum(bytes) {
  let hash = 0x811c9dc5;
  for (const byte of bytes) {
    hash = Math.imul(hash ^ byte, 16777619);
  }
  return hash >>> 0;
}
const described = (bytes) => ({ size: bytes.length, sum: checksum(bytes) });
const files = {
  'intro.js': {
    ...described(Buffer.from(introScript)),
    // Checked by the browser itself (subresource integrity) where the page is served.
    integrity: `sha384-${createHash('sha384').update(introScript).digest('base64')}`,
  },
  'intro.wasm': described(binaries['intro.wasm']),
  'intro.data': described(binaries['intro.data']),
};

// Comments and line breaks only: the style stays as written otherwise.
const style = readPage('intro.css').replace(/\/\*[\s\S]*?\*\//g, '')
  .split('\n').map((line) => line.trim()).filter((line) => line !== '').join('\n');
const icon = readPage('favicon.svg');
const index = readPage('index.html');

// Each change to index.html must find what it replaces, so an edited page fails here, not later
// in a browser.
function replace(text, pattern, replacement) {
  if (!pattern.test(text)) {
    throw new Error(`web/page/index.html no longer has ${pattern}; update web/make-site.mjs`);
  }
  return text.replace(pattern, replacement);
}

// Inside a <script> element the text must not close the element or open a comment.
const inline = (code) => code.replaceAll('</script', '<\\/script').replaceAll('<!--', '<\\!--');

function embedded(name) {
  const packed = gzipSync(binaries[name], { level: 9 }).toString('base64');
  return `<script type="application/octet-stream" id="${name}">${packed}</script>`;
}

const json = (value) => JSON.stringify(value).replaceAll('<', '\\u003c');

// Both pages: the style, the icon and the page's scripts inside, with the manifest before them.
function page(single) {
  let text = index;
  text = replace(text, /<link rel="icon" href="favicon.svg"[^>]*>/,
    `<link rel="icon" href="data:image/svg+xml;base64,${Buffer.from(icon).toString('base64')}" ` +
    'type="image/svg+xml">');
  text = replace(text, /<link rel="stylesheet" href="intro.css">/, () => `<style>${style}</style>`);
  text = replace(text, /\s*<!--[^>]*-->\s*<script src="sound.js">[\s\S]*<script src="page.js"><\/script>/,
    () => [
      '',
      `<script type="application/json" id="manifest">${json({ single, files })}</script>`,
      `<script>${inline(pageScript)}</script>`,
    ].join('\n'));
  if (!single) {
    return text;
  }
  // Already in the one file: no advice to open it.
  text = replace(text, /\s*<p id="from-disk"[\s\S]*?<\/p>/, '');
  return replace(text, /<\/body>/, () => [
    embedded('intro.wasm'), embedded('intro.data'), `<script>${inline(introScript)}</script>`,
    '</body>',
  ].join('\n'));
}

mkdirSync(site, { recursive: true });
// What earlier builds put there and the page no longer loads.
for (const name of ['page.js', 'load.js', 'intro.css', 'favicon.svg']) {
  rmSync(join(site, name), { force: true });
}
writeFileSync(join(site, 'index.html'), page(false));
writeFileSync(join(site, 'intro.js'), introScript);
for (const name of ['intro.wasm', 'intro.data']) {
  copyFileSync(join(introFolder, name), join(site, name));
}
const single = page(true);
mkdirSync(dirname(singleFile), { recursive: true });
writeFileSync(singleFile, single);
writeFileSync(join(site, 'marsh-waltz.html'), single);
