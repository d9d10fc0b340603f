// The web edition in headless Chromium, against the built site served locally: the start screen,
// the scene, the music, the end and the replay, and the fatal report for damaged resources.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { damagedResources } from './damaged-resources.mjs';
import { SceneCheck, changedSamples, pixelsOf } from './scene.mjs';
import {
  builtSite, damagedSite, engine, grabScreen, launchBrowser, openPage, removeSite, repo, serve,
  stateOf, waitForPasses, waitForState, waitUntilPrepared, waitUntilReady,
} from '../../browser/site.mjs';
import { pngjs } from '../../browser/packages.mjs';

// The text starts 1000 pixels right of the screen and moves 5 pixels a pass.
const PassesUntilTextIsWellIn = 300;
// One folder per engine: both engines' tests run at once.
const failures = join(repo, 'build-web/test-failures', engine);

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Keeps a screen for a look when a check fails, and says where it went.
function keep(picture, name) {
  mkdirSync(failures, { recursive: true });
  const file = join(failures, `${name}.png`);
  writeFileSync(file, pngjs.PNG.sync.write(picture));
  return `look at ${file}`;
}

function assertScene(report, picture, name, { textShown }) {
  const look = () => keep(picture, name);
  assert.ok(report.backgroundSamples > 0);
  assert.equal(report.backgroundMismatches, 0,
    `the background differs from resources/rosa.png at some points; ${look()}`);
  for (const [place, sprite] of report.sprites.entries()) {
    assert.equal(sprite.frame, report.sprites[0].frame,
      `sprite ${place + 1} shows another frame than the first; ${look()}`);
    assert.ok(sprite.inkShare >= 0.99 && sprite.keyedShare >= 0.99,
      `sprite ${place + 1} does not match resources/plover2.png (ink ${sprite.inkShare}, ` +
      `keyed ${sprite.keyedShare}); ${look()}`);
  }
  if (textShown) {
    assert.ok(report.textSamples >= 500, `too little text in the band; ${look()}`);
    assert.ok(report.textInAtlasColours >= report.textSamples * 0.99,
      `the text band holds colours the glyph atlas does not; ${look()}`);
  } else {
    assert.equal(report.textSamples, 0,
      `the text band should still be empty at the start of a run; ${look()}`);
  }
}

// A set-up that fails does so before any gesture; the key press then changes nothing.
async function pressToStart(page) {
  await waitUntilPrepared(page);
  await page.keyboard.press('Space');
}

describe('the page before the start', () => {
  test('loads with no console error and no failed request, and waits at the start screen',
    async () => {
      const server = await serve(builtSite);
      try {
        const { page, problems } = await openPage(browser, server.url);
        await waitUntilReady(page);
        assert.equal(await stateOf(page), 'start');
        assert.equal(await page.$eval('h1', (title) => title.textContent), 'Marsh Waltz');
        await page.close();
        assert.deepEqual(problems, [], 'the page logged errors or missed files while loading; ' +
          'serve it with scripts/web.sh and look at the browser console');
      } finally {
        await server.close();
      }
    });
});

// The page sets the next run up while it waits for a gesture, music started included, on a sound
// context kept suspended: SDL's sound pulls samples only through its processor's callback, so
// while that is never called nothing is heard and the music waits at its first note.
async function assertSilentUntil(page, gesture, which) {
  await page.waitForFunction(() => window.marshWaltzPacing.prepared,
    { timeout: 30000 }).catch(() => assert.fail(
    `the page never prepared the ${which}; look at prepare in web/page/page.js`));
  const waiting = await page.evaluate(async () => {
    const { audioContext, audio } = Module.SDL2;
    const node = audio.scriptProcessorNode;
    const pull = node.onaudioprocess;
    window.pulls = 0;
    node.onaudioprocess = (event) => {
      window.pulls += 1;
      pull.call(node, event);
    };
    await new Promise((wait) => setTimeout(wait, 1000));
    return {
      state: audioContext.state, pulls: window.pulls,
      fullScreen: document.fullscreenElement !== null,
    };
  });
  assert.equal(waiting.pulls, 0, `before the gesture of the ${which} SDL pulled music ` +
    `${waiting.pulls} times: the sound context must stay suspended (web/page/sound.js)`);
  assert.notEqual(waiting.state, 'running', `a sound context runs before the ${which}`);
  assert.equal(waiting.fullScreen, false, `the page went full screen before the ${which}`);
  if (which === 'replay') {
    // SDL, set up already, must not keep Tab from moving the focus on.
    await page.keyboard.press('Tab');
    assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'again',
      'Tab left the focus on Play again: SDL saw the key; keys are the page\'s until the intro ' +
      'plays (web/page/page.js)');
  }
  await gesture();
  await waitForState(page, 'playing');
  await page.waitForFunction(() => window.pulls > 0, { timeout: 5000 }).catch(() => assert.fail(
    `the ${which} runs but SDL pulls no music: the gesture must resume the sound context`));
}

describe('set up before the gesture, silent and in a window until it comes', () => {
  test('for the first start and for the replay: nothing pulls music until the gesture, then it ' +
    'plays', async () => {
    const server = await serve(builtSite);
    try {
      const { page, problems } = await openPage(browser, server.url);
      await waitUntilReady(page);
      await assertSilentUntil(page, () => page.keyboard.press('Space'), 'first start');
      await waitForPasses(page, 10);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      await assertSilentUntil(page, () => page.click('#again'), 'replay');
      await page.close();
      assert.deepEqual(problems, [], 'the page logged errors; look at the browser console');
    } finally {
      await server.close();
    }
  });
});

describe('one visit: start, watch, listen, end, play again', () => {
  const scene = new SceneCheck();
  let server;
  let page;
  before(async () => {
    server = await serve(builtSite);
    ({ page } = await openPage(browser, server.url));
  });
  after(async () => {
    await page?.close();
    await server?.close();
  });

  test('a key press starts the intro and the canvas shows the background, the greeting in the ' +
    'text band and the four sprites at their places', async () => {
    await pressToStart(page);
    await waitForState(page, 'playing');
    await waitForPasses(page, PassesUntilTextIsWellIn);
    const picture = await grabScreen(page);
    assertScene(scene.inspect(pixelsOf(picture)), picture, 'scene', { textShown: true });
  });

  test('the picture moves from one second to the next', async () => {
    const before = await grabScreen(page);
    await new Promise((wait) => setTimeout(wait, 1000));
    const later = await grabScreen(page);
    assert.ok(changedSamples(pixelsOf(before), pixelsOf(later)) > 1000,
      `the screen stood still for a second; ${keep(later, 'still')}`);
  });

  test('the music plays: the audio context runs and what SDL sends it is not silence',
    async () => {
      const heard = await page.evaluate(async () => {
        const { audioContext, audio } = Module.SDL2;
        const analyser = audioContext.createAnalyser();
        analyser.fftSize = 2048;
        audio.scriptProcessorNode.connect(analyser);
        const block = new Float32Array(analyser.fftSize);
        let loudest = 0;
        for (let look = 0; look < 20; ++look) {
          await new Promise((wait) => setTimeout(wait, 100));
          analyser.getFloatTimeDomainData(block);
          const rms = Math.sqrt(block.reduce((sum, sample) => sum + sample * sample, 0) /
            block.length);
          loudest = Math.max(loudest, rms);
        }
        audio.scriptProcessorNode.disconnect(analyser);
        return { state: audioContext.state, loudest };
      });
      assert.equal(heard.state, 'running', 'the browser did not let the audio context run');
      assert.ok(heard.loudest > 0.01,
        `two seconds of near silence (loudest block RMS ${heard.loudest})`);
    });

  test('Escape ends the intro, the releases run and the page says so', async () => {
    await page.evaluate(() => {
      window.playedContext = Module.SDL2.audioContext;
    });
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    // A context reads "closed" once its close has gone through, a moment after the call.
    await page.waitForFunction(() => window.playedContext.state === 'closed', { timeout: 2000 })
      .catch(() => assert.fail('the audio device is still open 2 s after the end: the releases ' +
        'did not run, or web/page/sound.js did not close what SDL left open'));
    // The next play's context waits suspended for its gesture (web/page/sound.js).
    await page.waitForFunction(() => Module.SDL2.audioContext?.state !== 'running',
      { timeout: 2000 }).catch(() => assert.fail('a sound context runs on the end screen; ' +
      'sound.make in web/page/sound.js must keep it suspended'));
    assert.match(await page.$eval('#ended', (panel) => panel.innerText), /ended/);
  });

  test('play again starts over: the first pass, with the greeting off-screen right again',
    async () => {
      await page.click('#again');
      await waitForState(page, 'playing');
      await waitForPasses(page, 1);
      const picture = await grabScreen(page);
      const passes = await page.evaluate(() => window.marshWaltzPacing.passes);
      assert.ok(passes < PassesUntilTextIsWellIn / 2, `already ${passes} passes in`);
      assertScene(scene.inspect(pixelsOf(picture)), picture, 'replay', { textShown: false });
    });

  test('leaving the browser\'s full screen ends the intro too', async () => {
    const fullScreen = await page.evaluate(() => document.fullscreenElement !== null);
    assert.ok(fullScreen, 'the intro did not go full screen on the gesture');
    await page.evaluate(() => document.exitFullscreen());
    await waitForState(page, 'ended');
  });
});

// The page shows the report in #panic, its two lines apart: the desktop's standard error for the
// same faults, without the final line break.
describe('a damaged resource stops the start with the desktop\'s report on the page', () => {
  for (const damaged of damagedResources()) {
    test(`with the ${damaged.words}`, async () => {
      const site = damagedSite(damaged.apply);
      const server = await serve(site);
      try {
        const { page } = await openPage(browser, server.url);
        await pressToStart(page);
        await waitForState(page, 'failed');
        const shown = await page.$eval('#panic', (panic) => panic.textContent);
        const advice = shown.split('\n')[0] === damaged.firstLine
          ? 'the page does not say what the intro was doing as the desktop does: compare ' +
            'web/web_main.cpp with desktop/main.cpp'
          : 'the page reports this fault differently from the desktop: compare the web ' +
            'libraries (scripts/web-deps.sh) with the desktop ones';
        assert.equal(shown, `${damaged.firstLine}\n${damaged.secondLine}`, advice);
        assert.equal(await page.evaluate(() => Module.SDL2?.audioContext), undefined,
          'the audio device is still open after the failure: the releases did not run');
        await page.close();
      } finally {
        await server.close();
        removeSite(site);
      }
    });
  }
});
