// Puts the web edition together from the linked intro.js and intro.wasm, the packed intro.data and
// the page's own files in web/page/: the site folder, its scripts minified, and the same edition as
// one self-contained HTML file (scripts, style, icon, and the two binary files gzipped in base64)
// that plays from disk too. The same inputs always give the same bytes.
// Usage: node make-site.mjs PAGE_FOLDER INTRO_FOLDER SITE_FOLDER SINGLE_FILE
//   INTRO_FOLDER holds intro.js, intro.wasm and intro.data.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

// Top-level names in intro.js may be shortened, all but Module: the page hands it in that way.
async function minify(code, { topLevel }) {
  const result = await terser.minify(code, {
    compress: { passes: 2 },
    mangle: topLevel ? { reserved: ['Module'] } : true,
    toplevel: topLevel,
    format: { comments: false },
  });
  return result.code;
}

const scripts = {
  'page.js': await minify(readPage('page.js'), { topLevel: false }),
  'load.js': await minify(readPage('load.js'), { topLevel: true }),
  'intro.js': await minify(readFileSync(join(introFolder, 'intro.js'), 'utf8'), { topLevel: true }),
};
// Comments and line breaks only: the style stays as written otherwise.
const style = readPage('intro.css').replace(/\/\*[\s\S]*?\*\//g, '')
  .split('\n').map((line) => line.trim()).filter((line) => line !== '').join('\n');
const icon = readPage('favicon.svg');
const index = readPage('index.html');

mkdirSync(site, { recursive: true });
for (const [name, code] of Object.entries(scripts)) {
  writeFileSync(join(site, name), code);
}
writeFileSync(join(site, 'intro.css'), style);
writeFileSync(join(site, 'favicon.svg'), icon);
writeFileSync(join(site, 'index.html'), index);
for (const name of ['intro.wasm', 'intro.data']) {
  copyFileSync(join(introFolder, name), join(site, name));
}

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
  const contents = readFileSync(join(introFolder, name));
  const packed = gzipSync(contents, { level: 9 }).toString('base64');
  return `<script type="application/octet-stream" id="${name}" data-size="${contents.length}">` +
    `${packed}</script>`;
}

let single = index;
single = replace(single, /<link rel="icon" href="favicon.svg"[^>]*>/,
  `<link rel="icon" href="data:image/svg+xml;base64,${Buffer.from(icon).toString('base64')}" ` +
  'type="image/svg+xml">');
single = replace(single, /<link rel="stylesheet" href="intro.css">/, () => `<style>${style}</style>`);
single = replace(single, /\s*<!--[^>]*-->\s*<link rel="preload"[^>]*>\s*<link rel="preload"[^>]*>/,
  '');
single = replace(single, /(\s*<script defer src="[a-z.]+"><\/script>){3}/, '');
// Already in the one file: no advice to open it.
single = replace(single, /\s*<p id="from-disk"[\s\S]*?<\/p>/, '');
single = replace(single, /<\/body>/, () => [
  embedded('intro.wasm'), embedded('intro.data'),
  ...['page.js', 'load.js', 'intro.js'].map((name) => `<script>${inline(scripts[name])}</script>`),
  '</body>',
].join('\n'));
mkdirSync(dirname(singleFile), { recursive: true });
writeFileSync(singleFile, single);
writeFileSync(join(site, 'marsh-waltz.html'), single);
