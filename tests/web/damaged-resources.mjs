// The damaged resources every edition is tested with, read from tests/common/damaged-resources.tsv
// (which describes the fields): the same faults must give the same two lines of the report on the
// desktop, on Windows and on the page.
import { readFileSync, rmSync, statSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const table = fileURLToPath(new URL('../common/damaged-resources.tsv', import.meta.url));

const damages = {
  missing: (file) => rmSync(file),
  empty: (file) => truncateSync(file, 0),
  half: (file) => truncateSync(file, Math.floor(statSync(file).size / 2)),
};

// "GlyphAtlasCutToNothing" reads "glyph atlas cut to nothing".
const inWords = (name) => name.replace(/(?!^)([A-Z])/g, ' $1').toLowerCase();

// Every case of the table: { name, words, file, damage, firstLine, secondLine, apply(folder) },
// where apply damages the file in a copy of resources/. Throws on a malformed line.
export function damagedResources() {
  return readFileSync(table, 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#'))
    .map((line) => {
      const fields = line.split('\t');
      if (fields.length !== 5) {
        throw new Error(`a line of ${table} has ${fields.length} fields, not 5 separated by ` +
          `tabs: ${line}`);
      }
      const [name, file, damage, firstLine, secondLine] = fields;
      if (!(damage in damages)) {
        throw new Error(`unknown damage '${damage}' in case ${name} of ${table}`);
      }
      return {
        name,
        words: inWords(name),
        file,
        damage,
        firstLine,
        secondLine,
        apply: (folder) => damages[damage](join(folder, file)),
      };
    });
}
