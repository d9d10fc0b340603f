// emscripten's GL object tables over many plays, as web/gl-objects.js keeps them: every run's
// renderer makes its textures, buffers, shaders and programs anew on the page's one WebGL context,
// and what a play leaves in a table stays there for good.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import {
  builtSite, launchBrowser, openPage, serve, waitForPasses, waitForState, waitUntilReady,
} from '../../browser/site.mjs';

const Plays = 5;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Read once the next run is set up again, as the page does on its own after an end.
async function tablesOnceReady(page) {
  await page.waitForFunction(() => window.marshWaltzPacing.prepared, { timeout: 30000 });
  return page.evaluate(() => Module.glTables());
}

async function play(page) {
  await page.keyboard.press(' ');
  await waitForState(page, 'playing');
  await waitForPasses(page, 10);
  await page.keyboard.press('Escape');
  await waitForState(page, 'ended');
}

const described = (tables) => Object.entries(tables)
  .map(([name, { slots, objects }]) => `${name} ${objects}/${slots}`).join(', ');

describe('the GL object tables over many plays', () => {
  test(`after ${Plays} plays and ends each table holds as many objects in as many slots as ` +
    'after one', async (t) => {
    const server = await serve(builtSite);
    try {
      const { page, problems } = await openPage(browser, server.url);
      await waitUntilReady(page);
      const first = await tablesOnceReady(page);
      await play(page);
      const afterOne = await tablesOnceReady(page);
      for (let plays = 2; plays <= Plays; ++plays) {
        await play(page);
      }
      const afterAll = await tablesOnceReady(page);
      for (const [when, tables] of [['before the first play', first], ['after one play', afterOne],
        [`after ${Plays} plays`, afterAll]]) {
        t.diagnostic(`${when} (objects/slots): ${described(tables)}`);
      }
      await page.close();
      // The prepared run holds its background, font and sprite sheet: the tables are the ones
      // the renderer uses.
      assert.ok(first.textures.objects >= 3, `only ${first.textures.objects} textures while a ` +
        'run is prepared: Module.glTables no longer sees the tables emscripten\'s GL uses; ' +
        'compare web/gl-objects.js with the pinned emscripten\'s library_webgl.js');
      for (const [name, tables] of Object.entries(afterAll)) {
        assert.deepEqual(tables, afterOne[name], `the ${name} table grew from one play to ` +
          `${Plays}: a run leaves objects (or empty slots) behind; web/gl-objects.js must hand ` +
          'out the lowest free name and delete what is left with the last context');
      }
      assert.deepEqual(afterOne, first, 'one play and end left the tables otherwise than the ' +
        'first set-up made them');
      assert.deepEqual(problems, [], 'the page logged errors; look at the browser console');
    } finally {
      await server.close();
    }
  });
});
