// How the web edition reaches the visitor: the single file from disk and from a server, the site
// opened from disk, and a site missing one of its files. Each either plays or says in words what
// went wrong and what to do; none may sit on "loading…".
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { SceneCheck, pixelsOf } from './scene.mjs';
import {
  builtSite, damagedSite, engine, grabScreen, launchBrowser, openPage, removeSite, serve,
  singleFile, stateOf, waitForPasses, waitForState,
} from '../../browser/site.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Waits until the page either may be started ("start" means a gesture now starts it) or has said
// it cannot load; returns which.
async function settle(page) {
  await page.waitForFunction(() => ['start', 'unloaded', 'failed'].includes(
    document.body.dataset.state), { timeout: 60000 });
  return stateOf(page);
}

// Starts the intro with a key and checks that the first passes show the background and the four
// sprites as the resources have them.
async function assertPlays(page, where) {
  await page.keyboard.press('Space');
  await waitForState(page, 'playing');
  await waitForPasses(page, 30);
  const report = new SceneCheck().inspect(pixelsOf(await grabScreen(page)));
  assert.equal(report.backgroundMismatches, 0,
    `${where} plays but its picture differs from resources/rosa.png: compare the resources ` +
    'packed into it (web/pack-resources.mjs) with resources/');
  for (const sprite of report.sprites) {
    assert.ok(sprite.inkShare >= 0.99, `${where} plays but a sprite is not drawn right`);
  }
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
}

describe(`the single file marsh-waltz.html in ${engine}`, () => {
  test('plays opened from disk, with no failed request', async () => {
    const { page, problems } = await openPage(browser, pathToFileURL(singleFile).href);
    assert.equal(await settle(page), 'start',
      `from disk the single file stopped: ${await page.$eval('body', (body) => body.innerText)}`);
    await assertPlays(page, 'the single file from disk');
    await page.close();
    assert.deepEqual(problems, [], 'the single file asked for something outside itself; ' +
      'look at web/make-site.mjs, which inlines every file the page loads');
  });

  test('plays served over HTTP, beside the site', async () => {
    const server = await serve(builtSite);
    try {
      const { page } = await openPage(browser, `${server.url}marsh-waltz.html`);
      assert.equal(await settle(page), 'start');
      await assertPlays(page, 'the served single file');
      await page.close();
    } finally {
      await server.close();
    }
  });
});

describe(`the site opened from disk in ${engine}`, () => {
  test('index.html plays, or says it cannot read its files and links to the single file, ' +
    'which plays', async () => {
    const { page } = await openPage(browser, pathToFileURL(join(builtSite, 'index.html')).href);
    const state = await settle(page);
    if (state === 'start') {
      await assertPlays(page, 'index.html from disk');
    } else {
      assert.equal(state, 'unloaded', 'index.html from disk failed after loading; look at ' +
        `the report: ${await page.$eval('body', (body) => body.innerText)}`);
      const words = await page.$eval('#unloaded', (panel) => panel.innerText);
      assert.match(words, /opened from disk/);
      assert.match(words, /marsh-waltz\.html/);
      await Promise.all([page.waitForNavigation(), page.click('#from-disk a')]);
      assert.equal(await settle(page), 'start', 'the link from index.html does not lead to a ' +
        'single file that loads: is marsh-waltz.html in build-web/site/?');
      await assertPlays(page, 'the single file reached from index.html');
    }
    await page.close();
  });
});

describe(`a served site missing one of its files says so in ${engine}`, () => {
  for (const name of ['intro.wasm', 'intro.data']) {
    test(`without ${name}`, async () => {
      const site = damagedSite(() => {});
      rmSync(join(site, name));
      const server = await serve(site);
      try {
        const { page } = await openPage(browser, server.url);
        assert.equal(await settle(page), 'unloaded');
        assert.equal(await page.$eval('#unloaded-report', (report) => report.textContent),
          `${name} could not be loaded: the server answered 404 Not Found.`,
          'a missing file must be named with the server\'s answer: look at web/page/loading.js');
        assert.equal(await page.$eval('#from-disk', (advice) => advice.hidden), true,
          'the advice for pages opened from disk shows on a served page');
        await page.close();
      } finally {
        await server.close();
        removeSite(site);
      }
    });
  }
});
