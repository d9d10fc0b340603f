// Packs a resources folder into SITE/intro.data for web/page/loading.js, which puts the files under
// resources/ of the intro's virtual file system: one line of JSON naming each file with its size,
// then their bytes in that order. Sorted by name, so the same folder always gives the same bytes.
// Used by the build, and by the browser tests to pack damaged copies.
// Usage: node pack-resources.mjs RESOURCES_FOLDER SITE_FOLDER
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [resources, site] = process.argv.slice(2);
if (!resources || !site) {
  console.error('usage: node pack-resources.mjs RESOURCES_FOLDER SITE_FOLDER');
  process.exit(2);
}
const names = readdirSync(resources, { withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => entry.name)
  .sort();
const contents = names.map((name) => readFileSync(join(resources, name)));
const header = JSON.stringify(names.map((name, i) => [`resources/${name}`, contents[i].length]));
mkdirSync(site, { recursive: true });
writeFileSync(join(site, 'intro.data'), Buffer.concat([Buffer.from(`${header}\n`), ...contents]));
