// Each of the site's files, and the one-file edition, damaged on the way: cut short, broken off,
// zeroed, with bytes replaced, replaced by a server's error page. The page must end in words that
// name the file and say what to do, within seconds of the last byte, whether or not the visitor
// clicked while it loaded; a file that stalls is named as slow while the page can still be
// reloaded. One browser and one server serve the whole table: each case has a path of its own.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  builtSite, engine, launchBrowser, serve, stateOf,
} from '../../browser/site.mjs';

const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));

const ErrorPage = Buffer.from('<!doctype html><html><head><title>502 Bad Gateway</title></head>' +
  '<body><h1>502 Bad Gateway</h1><p>The upstream server did not answer.</p></body></html>\n');

// Each damage gives the bytes sent, and how: `type` and `status` of the answer, `breakOff` (the
// connection drops after them though more were promised) or `stall` (it stays open, silent).
const zeroed = (bytes) => {
  const copy = Buffer.from(bytes);
  const run = Math.min(4096, Math.floor(copy.length / 4));
  copy.fill(0, Math.floor(copy.length / 2), Math.floor(copy.length / 2) + run);
  return { bytes: copy };
};
const replaced = (bytes) => {
  const copy = Buffer.from(bytes);
  // Letters that keep base64 and most text readable as such: only the contents go wrong.
  copy.fill('Q', Math.floor(copy.length / 2), Math.floor(copy.length / 2) + 16);
  return { bytes: copy };
};
const cutAt = (share) => (bytes) => ({ bytes: bytes.subarray(0, Math.floor(bytes.length * share)) });

const siteDamages = [
  { name: 'cut to a third', damage: cutAt(1 / 3) },
  { name: 'one byte short', damage: (bytes) => ({ bytes: bytes.subarray(0, bytes.length - 1) }) },
  { name: 'broken off halfway', damage: (bytes) => ({ bytes, breakOff: bytes.length / 2 }) },
  { name: 'with 4 KiB zeroed in the middle', damage: zeroed },
  { name: 'with 16 bytes replaced in the middle', damage: replaced },
  {
    name: 'replaced by an error page',
    damage: () => ({ bytes: ErrorPage, type: 'text/html; charset=utf-8' }),
  },
  {
    name: 'answered with 500 and an error page',
    damage: () => ({ bytes: ErrorPage, type: 'text/html; charset=utf-8', status: 500 }),
  },
];

// In the one file, a third in is inside intro.wasm, three quarters in inside intro.data, nine
// tenths in inside intro.js; "before its last script ends" leaves intro.js without its end.
const singleDamages = [
  { name: 'cut to a third', damage: cutAt(1 / 3) },
  { name: 'cut to three quarters', damage: cutAt(3 / 4) },
  { name: 'cut to nine tenths', damage: cutAt(9 / 10) },
  {
    name: 'cut before its last script ends',
    damage: (bytes) => ({ bytes: bytes.subarray(0, bytes.lastIndexOf('</script>') - 40) }),
  },
  // Chromium keeps a page whose own download broke off "loading" for ever and tells its scripts
  // nothing, as for a download that stalls: there the page can only say it is slow.
  {
    name: 'broken off halfway',
    damage: (bytes) => ({ bytes, breakOff: bytes.length / 2 }),
    mayLookStalled: true,
  },
  { name: 'with 4 KiB zeroed in the middle', damage: zeroed },
  { name: 'with 16 bytes replaced in the middle', damage: replaced },
];

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream',
};

// What the server does now: which file it damages and how, and a gate the damaged answer waits
// at after `pauseAt` bytes (the visitor's click comes then).
let current = null;
let caseNumber = 0;

function gate() {
  let open;
  const opened = new Promise((resolve) => {
    open = resolve;
  });
  return { opened, open };
}

async function respond(path, _body, response) {
  const match = /^\/case-\d+\/(.*)$/.exec(path);
  if (!match) {
    return false;
  }
  const name = match[1] || 'index.html';
  let bytes;
  try {
    bytes = readFileSync(join(builtSite, name));
  } catch {
    response.writeHead(404);
    response.end();
    return true;
  }
  const type = types[name.slice(name.lastIndexOf('.'))] ?? 'application/octet-stream';
  if (current?.file !== name) {
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length });
    response.end(bytes);
    return true;
  }
  const sent = current.damage(bytes);
  // An error status is damage of its own: held back with the rest.
  if (sent.status) {
    await current.gate.opened;
  }
  response.writeHead(sent.status ?? 200, {
    'Content-Type': sent.type ?? type, 'Content-Length': sent.bytes.length,
  });
  const pauseAt = Math.min(current.pauseAt, sent.breakOff ?? sent.stall ?? sent.bytes.length);
  response.write(sent.bytes.subarray(0, pauseAt));
  await current.gate.opened;
  if (sent.breakOff !== undefined || sent.stall !== undefined) {
    const end = sent.breakOff ?? sent.stall;
    response.write(sent.bytes.subarray(pauseAt, end));
    current.lastByteAt = Date.now();
    if (sent.breakOff !== undefined) {
      await sleep(100);
      response.destroy();
    }
    return true;
  }
  response.end(sent.bytes.subarray(pauseAt));
  current.lastByteAt = Date.now();
  return true;
}

let browser;
let server;
before(async () => {
  browser = await launchBrowser();
  server = await serve(builtSite, { respond });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Opens the case's page with `file` damaged by `damage`; with `click`, clicks the page while the
// damaged file is held back, before its damaged part comes. Returns the page.
async function openDamaged({ file, page: pageName, damage, click, pauseAt }) {
  current = { file, damage, gate: gate(), pauseAt, lastByteAt: 0 };
  caseNumber += 1;
  const page = await browser.newPage();
  const url = `${server.url}case-${caseNumber}/${pageName}`;
  // Not awaited: a held file may keep the page from ever finishing its load.
  page.goto(url, { waitUntil: 'domcontentloaded' }).catch(() => {});
  await page.waitForFunction(() => window.Module !== undefined, { timeout: 20000 });
  if (click) {
    await page.mouse.click(400, 300);
    assert.match(await page.$eval('#hint', (hint) => hint.textContent), /as soon as it has loaded/,
      'the click made while loading was not seen');
  }
  current.gate.open();
  return page;
}

// The named file's report, or with `mayLookStalled` the words for a slow file.
async function assertSaysSo(page, { named, todo, mayLookStalled }) {
  await page.waitForFunction((slowWillDo) => ['unloaded', 'failed'].includes(
    document.body.dataset.state) || (slowWillDo && !document.getElementById('slow').hidden),
  { timeout: 15000 }, Boolean(mayLookStalled)).catch(async () => assert.fail('the page stayed ' +
    `"${await stateOf(page)}" (${await page.$eval('#hint', (hint) => hint.textContent)}): ` +
    'web/page/loading.js must check each file against the manifest and say when one is damaged'));
  if (await stateOf(page) === 'loading') {
    const slow = await page.$eval('#slow', (words) => words.textContent);
    assert.match(slow, new RegExp(`${named.replace('.', '\\.')}.* slow[\\s\\S]*Reloading`));
    return;
  }
  const waited = (Date.now() - current.lastByteAt) / 1000;
  assert.ok(waited < 5, `the words came ${waited.toFixed(1)} s after the last byte; at most a ` +
    'few seconds are fine');
  const words = await page.$eval('body', (body) => body.innerText);
  assert.match(words, new RegExp(named.replace('.', '\\.')),
    `the words do not name ${named}: ${words}`);
  assert.match(words, todo, `the words do not say what to do: ${words}`);
}

const files = [
  ...['intro.js', 'intro.wasm', 'intro.data'].map((file) => ({
    file, page: 'index.html', damages: siteDamages, named: file, pauseAt: 0,
    todo: /Reload the page to fetch it again[\s\S]*marsh-waltz\.html/,
  })),
  // Paused once the page's own script has come, so that a click can be made.
  {
    file: 'marsh-waltz.html', page: 'marsh-waltz.html', damages: singleDamages,
    named: 'marsh-waltz.html', pauseAt: 30000, todo: /Fetch marsh-waltz\.html again/,
  },
];

for (const { file, page: pageName, damages, named, todo, pauseAt } of files) {
  describe(`${file} damaged on the way ends in words naming it, in ${engine}`, () => {
    for (const { name, damage, mayLookStalled } of damages) {
      for (const click of [false, true]) {
        test(`${name}, ${click ? 'with a click made while it loads' : 'untouched'}`, async () => {
          const page = await openDamaged({ file, page: pageName, damage, click, pauseAt });
          try {
            await assertSaysSo(page, { named, todo, mayLookStalled });
          } finally {
            await page.close();
          }
        });
      }
    }

    test('stalled halfway is named as slow, and a reload once it moves again plays', async () => {
      const page = await openDamaged({
        file, page: pageName, damage: (bytes) => ({ bytes, stall: Math.floor(bytes.length / 2) }),
        click: false, pauseAt,
      });
      try {
        await page.waitForFunction(() => !document.getElementById('slow').hidden,
          { timeout: 15000 }).catch(() => assert.fail('nothing said that a file was slow to ' +
          'arrive; look at the watchdog in web/page/loading.js'));
        const slow = await page.$eval('#slow', (words) => words.textContent);
        assert.match(slow, new RegExp(`${named.replace('.', '\\.')}.* slow`));
        assert.match(slow, /Reloading the page/);
        current = null;
        await page.reload({ waitUntil: 'domcontentloaded' });
        await page.waitForFunction(() => document.body.dataset.state === 'start',
          { timeout: 30000 });
      } finally {
        await page.close();
      }
    });
  });
}
