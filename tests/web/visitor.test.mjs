// The web edition as a visitor meets it, against the built site served locally: loading over a slow
// link, gestures made while loading, which keys start it, a hidden page, many plays in a row, a
// browser without WebGL, the focus after the end, and a phone held upright.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  builtSite, damagedSite, launchBrowser, memoryAfterGarbage, openPage, removeSite, serve, stateOf,
  waitForPasses, waitForState, waitUntilPrepared, waitUntilReady,
} from '../../browser/site.mjs';

const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Some cases need what only the Chrome DevTools Protocol offers (touch emulation, garbage
// collection on demand); they say so and leave that part out elsewhere. Firefox has garbage
// collection and memory reports of its own (memoryAfterGarbage).
const devTools = () => browser.protocol === 'cdp';

// A response that waits until the test lets it go.
function gate() {
  let open;
  const opened = new Promise((resolve) => {
    open = resolve;
  });
  return { opened, open };
}

const reportOf = (page) => page.$eval('#panic', (panic) => panic.textContent);
const hintOf = (page) => page.$eval('#hint', (hint) => hint.textContent);
const inFullScreen = (page) => page.evaluate(() => document.fullscreenElement !== null);
const soundState = (page) => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'closed');
// The end screen has the next play's context waiting, suspended (web/page/sound.js): what must be
// closed is the one the run played with, noted while it played.
const notePlayedSound = (page) => page.evaluate(() => {
  window.playedContext = Module.SDL2.audioContext;
});
async function assertPlayedSoundClosed(page) {
  // Closing settles on its own time too, later while the page sets up the next run.
  await page.waitForFunction(() => window.playedContext.state === 'closed', { timeout: 2000 })
    .catch(async () => assert.equal(await page.evaluate(() => window.playedContext.state),
      'closed', 'the sound the run played with was not closed'));
  // Suspending takes its own time: Firefox may start the new context before it settles.
  await page.waitForFunction(() => Module.SDL2?.audioContext?.state !== 'running',
    { timeout: 2000 }).catch(() => assert.fail('a sound context runs on the end screen; ' +
    'sound.make in web/page/sound.js must keep it suspended'));
}

// A sound context resumes on its own time: Firefox's reaches "running" only once its sound server
// has opened a stream, which on a busy machine takes a second or more.
async function assertSoundRuns(page, message) {
  await page.waitForFunction(() => Module.SDL2?.audioContext?.state === 'running',
    { timeout: 10000 }).catch(async () => assert.equal(await soundState(page), 'running', message));
}

// Clicks the middle of whatever the page shows.
const clickPage = (page) => page.mouse.click(400, 300);

describe('loading over a slow link (1.6 Mbit/s, 150 ms a response)', () => {
  test('the page shows how far loading is, and says "start" only once a gesture can start it',
    async () => {
      const server = await serve(builtSite, { latency: 150, bytesPerSecond: 200000 });
      const page = await browser.newPage();
      try {
        // Every change of the state and of the progress bar, with whether the intro could start.
        await page.evaluateOnNewDocument(() => {
          window.seen = [];
          new MutationObserver(() => {
            const progress = document.getElementById('progress');
            window.seen.push({
              state: document.body?.dataset.state,
              progress: progress?.value,
              hint: document.getElementById('hint')?.textContent,
              startable: typeof window.Module?._marshWaltzStart === 'function' &&
                window.Module.calledRun === true,
            });
          }).observe(document, {
            subtree: true, attributes: true, childList: true, characterData: true,
            attributeFilter: ['data-state', 'value'],
          });
        });
        await page.goto(server.url, { waitUntil: 'domcontentloaded' });
        await waitUntilReady(page);
        const seen = await page.evaluate(() => window.seen);
        assert.equal(seen.find((moment) => moment.state)?.state, 'loading',
          'the page did not open in the "loading" state');
        const early = seen.filter((moment) => moment.state === 'start' && !moment.startable);
        assert.deepEqual(early, [], 'the page said "start" before the intro could start: ' +
          'the body must say "loading" until main() has told the page');
        const shares = seen.filter((moment) => moment.state === 'loading')
          .map((moment) => moment.progress);
        assert.ok(shares.some((share) => share > 0 && share < 1),
          `the progress bar never stood between empty and full (${shares}); look at ` +
          'followDownload in web/page/page.js');
        assert.ok(seen.some((moment) => /^loading… \d+ %$/.test(moment.hint)),
          'the hint never said how far loading was');
      } finally {
        await page.close();
        await server.close();
      }
    });
});

// A gesture made before the intro can start is kept: if the browser still counts it as just made
// when loading ends (about five seconds), it starts the intro with full screen and sound;
// otherwise the page asks for another one in words.
describe('a gesture made while loading', () => {
  const gestures = [
    { name: 'a click', make: clickPage },
    { name: 'the key A', make: (page) => page.keyboard.press('a') },
  ];
  for (const { name, make } of gestures) {
    test(`${name} starts the intro once it has loaded, in full screen and with sound`,
      async () => {
        const wasm = gate();
        const server = await serve(builtSite, {
          hold: (path) => (path.endsWith('.wasm') ? wasm.opened : undefined),
        });
        const { page } = await openPage(browser, server.url);
        try {
          assert.equal(await stateOf(page), 'loading');
          await make(page);
          assert.match(await hintOf(page), /as soon as it has loaded/,
            'the page did not say that the gesture was seen');
          wasm.open();
          await waitForState(page, 'playing').catch(async () => assert.fail('the kept gesture ' +
            `did not start the intro: state "${await stateOf(page)}", hint "${await hintOf(page)}"` +
            '; look at startIfAskedWhileLoading in web/page/page.js'));
          await waitForPasses(page, 30);
          assert.ok(await inFullScreen(page), 'the late start did not get full screen');
          await assertSoundRuns(page, 'the late start has no sound');
        } finally {
          wasm.open();
          await page.close();
          await server.close();
        }
      });
  }

  test('a click more than five seconds before the intro is ready leaves words asking for ' +
    'another, which starts it', async () => {
    const wasm = gate();
    const server = await serve(builtSite, {
      hold: (path) => (path.endsWith('.wasm') ? wasm.opened : undefined),
    });
    const page = await browser.newPage();
    try {
      // The page's states reach the test through the console: asking the page itself would count
      // as a fresh gesture in Chromium (puppeteer evaluates as one) and keep the click alive.
      await page.evaluateOnNewDocument(() => {
        new MutationObserver(() => console.log(`state ${document.body.dataset.state}`))
          .observe(document, { subtree: true, attributeFilter: ['data-state'] });
      });
      const ready = new Promise((resolve) => {
        page.on('console', (message) => message.text() === 'state start' && resolve());
      });
      await page.goto(server.url, { waitUntil: 'load' });
      await clickPage(page);
      // Past the five seconds in which browsers count a gesture as just made.
      await sleep(6000);
      wasm.open();
      await ready;
      await sleep(500);
      assert.equal(await stateOf(page), 'start', 'the intro started from a lapsed gesture');
      assert.match(await hintOf(page), /again to start/,
        'the page let the early click pass without a word');
      await clickPage(page);
      await waitForState(page, 'playing');
      await assertSoundRuns(page, 'the second click started it without sound');
    } finally {
      wasm.open();
      await page.close();
      await server.close();
    }
  });

  test('a click right after the load event with a damaged intro.data always ends in the report ' +
    '(six tries)', async () => {
    const site = damagedSite((folder) => rmSync(join(folder, 'font3.png')));
    const server = await serve(site);
    try {
      for (let attempt = 1; attempt <= 6; ++attempt) {
        const { page } = await openPage(browser, server.url);
        await clickPage(page);
        await waitForState(page, 'failed', 15000).catch(async () => {
          assert.fail(`try ${attempt}: the click was lost (state "${await stateOf(page)}", ` +
            `hint "${await hintOf(page)}"); a gesture while loading must be kept in page.js`);
        });
        assert.equal(await reportOf(page),
          'panic: Couldn\'t open resources/font3.png\nwhile loading resources/font3.png');
        const advice = await page.$eval('#advice', (text) => text.textContent);
        assert.match(advice, /Reloading/);
        assert.doesNotMatch(advice, /WebGL/, 'a damaged file is not a WebGL problem');
        await page.close();
      }
    } finally {
      await server.close();
      removeSite(site);
    }
  });
});

describe('which keys start the intro, on the start screen and after the end', () => {
  let server;
  let page;
  before(async () => {
    server = await serve(builtSite);
    ({ page } = await openPage(browser, server.url));
    await waitUntilReady(page);
  });
  after(async () => {
    await page?.close();
    await server?.close();
  });

  // Each presses and releases the keys in order, holding the earlier ones.
  const notStarting = [
    { name: 'Shift alone', keys: ['Shift'] },
    { name: 'Control alone', keys: ['Control'] },
    { name: 'Alt alone', keys: ['Alt'] },
    { name: 'Meta alone', keys: ['Meta'] },
    { name: 'Tab', keys: ['Tab'] },
    { name: 'the function key F1', keys: ['F1'] },
    { name: 'the function key F12', keys: ['F12'] },
    { name: 'Escape', keys: ['Escape'] },
    { name: 'Ctrl+T, the first key of a shortcut', keys: ['Control', 't'] },
    { name: 'Alt+Tab', keys: ['Alt', 'Tab'] },
    { name: 'Meta+A', keys: ['Meta', 'a'] },
  ];

  async function pressAll(keys) {
    for (const key of keys) {
      await page.keyboard.down(key);
    }
    for (const key of [...keys].reverse()) {
      await page.keyboard.up(key);
    }
  }

  // Caps Lock too, where the keyboard knows it: Firefox's BiDi keyboard does not.
  const keysToTry = () => (devTools()
    ? [...notStarting, { name: 'Caps Lock', keys: ['CapsLock'] }] : notStarting);

  async function assertNoneStarts(screen) {
    for (const { name, keys } of keysToTry()) {
      await pressAll(keys);
      await sleep(100);
      assert.equal(await stateOf(page), screen,
        `${name} started the intro from the ${screen} screen; only deliberate keys may ` +
        '(deliberate() in web/page/page.js)');
    }
  }

  test('modifiers, Tab, function keys, Escape and shortcuts leave the start screen waiting',
    async () => {
      await assertNoneStarts('start');
    });

  // Space by its character, which both engines' keyboards know.
  const starting = [
    { name: 'Space', keys: [' '] },
    { name: 'the letter A', keys: ['a'] },
    { name: 'Enter', keys: ['Enter'] },
    { name: 'Shift+A', keys: ['Shift', 'A'] },
  ];
  for (const { name, keys } of starting) {
    test(`${name} starts it, and after Escape Play again has the focus`, async () => {
      await pressAll(keys);
      await waitForState(page, 'playing');
      await waitForPasses(page, 5);
      await page.keyboard.press('Escape');
      await waitForState(page, 'ended');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'again',
        'Play again did not get the focus after the end');
    });
  }

  test('the same keys leave the end screen waiting too', async () => {
    // An end screen of its own, whatever the cases before left the page showing.
    await pressAll(['a']);
    await waitForState(page, 'playing');
    await waitForPasses(page, 5);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    await assertNoneStarts('ended');
  });
});

// Hides the page as switching to another tab does; returns a function that shows it again.
async function hidePage(page) {
  const other = await browser.newPage();
  await other.bringToFront();
  await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 5000 })
    .catch(() => assert.fail('another tab in front did not hide the page in this browser'));
  return async () => {
    await other.close();
    await page.bringToFront();
  };
}

const passesOf = (page) => page.evaluate(() => window.marshWaltzPacing.passes);

describe('a hidden page', () => {
  test('in a window, the sound pauses with the passes while hidden, and both go on when shown',
    async () => {
      const server = await serve(builtSite);
      const page = await browser.newPage();
      try {
        // As where full screen is not allowed (a page framed without it, some phones).
        await page.evaluateOnNewDocument(() => {
          Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
        });
        await page.goto(server.url, { waitUntil: 'load' });
        await waitUntilReady(page);
        await page.keyboard.press(' ');
        await waitForPasses(page, 30);
        const show = await hidePage(page);
        await sleep(300);
        const hiddenAt = await passesOf(page);
        await sleep(1000);
        assert.equal(await passesOf(page), hiddenAt, 'passes ran while the page was hidden');
        assert.equal(await soundState(page), 'suspended',
          'the music played on while the page was hidden');
        await show();
        await page.waitForFunction(() => document.visibilityState === 'visible');
        await waitForPasses(page, hiddenAt + 30, 10000);
        await assertSoundRuns(page, 'the music did not come back');
        assert.equal(await stateOf(page), 'playing');
      } finally {
        await page.close();
        await server.close();
      }
    });

  test('in full screen, hiding the page ends the intro at once and closes the sound',
    async () => {
      const server = await serve(builtSite);
      const { page } = await openPage(browser, server.url);
      try {
        await waitUntilReady(page);
        await page.keyboard.press(' ');
        await waitForPasses(page, 30);
        assert.ok(await inFullScreen(page), 'the intro did not go full screen on the gesture');
        await notePlayedSound(page);
        const show = await hidePage(page);
        await waitForState(page, 'ended', 5000).catch(() => assert.fail(
          'the intro went on while the page was hidden (visibilitychange in web/page/page.js)'));
        await assertPlayedSoundClosed(page);
        await show();
      } finally {
        await page.close();
        await server.close();
      }
    });
});

// Counts the listeners in place on every target and the AudioContexts made and still open, from
// the page's first script on.
function countListenersAndContexts() {
  const { addEventListener, removeEventListener } = EventTarget.prototype;
  // Per target its listeners as { key, listener }; a target leaves the map with its last one, so
  // the count itself keeps nothing alive.
  const live = new Map();
  const keyOf = (type, options) => {
    const capture = typeof options === 'boolean' ? options : Boolean(options?.capture);
    return `${type}|${capture}`;
  };
  const has = (target, key, listener) => (live.get(target) ?? [])
    .some((entry) => entry.key === key && entry.listener === listener);
  const forget = (target, key, listener) => {
    const list = live.get(target) ?? [];
    const at = list.findIndex((entry) => entry.key === key && entry.listener === listener);
    if (at >= 0) {
      list.splice(at, 1);
    }
    if (list.length === 0) {
      live.delete(target);
    }
  };
  // What the browser removes by itself: once-only listeners after their event, and listeners
  // whose signal aborts. Followed with the browser's own addEventListener, so uncounted.
  EventTarget.prototype.addEventListener = function (type, listener, options) {
    const key = keyOf(type, options);
    if (listener && !options?.signal?.aborted && !has(this, key, listener)) {
      if (!live.has(this)) {
        live.set(this, []);
      }
      live.get(this).push({ key, listener });
      const drop = () => forget(this, key, listener);
      if (options?.once) {
        addEventListener.call(this, type, drop, { once: true, capture: options.capture });
      }
      if (options?.signal) {
        addEventListener.call(options.signal, 'abort', drop, { once: true });
      }
    }
    return addEventListener.call(this, type, listener, options);
  };
  EventTarget.prototype.removeEventListener = function (type, listener, options) {
    forget(this, keyOf(type, options), listener);
    return removeEventListener.call(this, type, listener, options);
  };
  const contexts = { made: 0, open: 0, all: [] };
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(...args) {
      super(...args);
      contexts.made += 1;
      contexts.open += 1;
      contexts.all.push(new WeakRef(this));
      const close = this.close.bind(this);
      this.close = () => {
        contexts.open -= 1;
        return close();
      };
    }
  };
  window.leakCount = () => ({
    listeners: [...live.values()].reduce((sum, list) => sum + list.length, 0),
    contextsMade: contexts.made,
    contextsOpen: contexts.open,
    contextsAlive: contexts.all.filter((ref) => ref.deref() !== undefined).length,
  });
}

describe('many plays in a row', () => {
  test('ten plays leave the listeners, audio contexts and memory one play leaves', async (t) => {
    const server = await serve(builtSite);
    const page = await browser.newPage();
    try {
      await page.evaluateOnNewDocument(countListenersAndContexts);
      await page.goto(server.url, { waitUntil: 'load' });
      await waitUntilReady(page);
      const play = async () => {
        await page.keyboard.press(' ');
        await waitForState(page, 'playing');
        await waitForPasses(page, 10);
        await page.keyboard.press('Escape');
        await waitForState(page, 'ended');
      };
      // Counted once the next run is set up, as the page does while it waits for a gesture,
      // after a garbage collection, so that "alive" means kept alive. Chromium's figure is its
      // whole JavaScript heap; Firefox's say what the page's window holds.
      const count = async () => {
        await page.waitForFunction(() => window.marshWaltzPacing.prepared, { timeout: 30000 });
        if (devTools()) {
          const session = await page.createCDPSession();
          await session.send('HeapProfiler.collectGarbage');
          await session.detach();
          const figures = await page.evaluate(() => window.leakCount());
          figures.heapBytes = await page.evaluate(() => performance.memory?.usedJSHeapSize);
          figures.memory = `JS heap ${figures.heapBytes} bytes`;
          return figures;
        }
        const memory = await memoryAfterGarbage(browser, server.url);
        const figures = { ...await page.evaluate(() => window.leakCount()), ...memory };
        figures.memory = `page ${memory.page} bytes and its compiled code ${memory.pageCode}, ` +
          `WebGL objects ${memory.webgl}, content process JS heap ${memory.processScript}`;
        return figures;
      };
      const before = await count();
      await play();
      const afterOne = await count();
      for (let plays = 2; plays <= 10; ++plays) {
        await play();
      }
      const afterTen = await count();
      for (const [when, figures] of [['before', before], ['after 1 play', afterOne],
        ['after 10 plays', afterTen]]) {
        t.diagnostic(`${when}: ${figures.listeners} listeners, ${figures.contextsMade} audio ` +
          `contexts made, ${figures.contextsOpen} open, ${figures.contextsAlive} alive; ` +
          figures.memory);
      }
      // One a play, and one waiting, suspended, for the next (web/page/sound.js).
      assert.equal(afterTen.contextsMade, 11, 'each play should make one audio context');
      assert.equal(afterTen.listeners, afterOne.listeners,
        'listeners pile up from play to play: something added in set-up is not removed at the ' +
        'end (SDL\'s handlers, web/audio-resume.js, page.js)');
      assert.equal(afterTen.contextsOpen, 1, 'an audio context stayed open after its play');
      assert.ok(afterTen.contextsAlive <= afterOne.contextsAlive,
        `${afterTen.contextsAlive} closed audio contexts are still kept alive after ten plays`);
      // Chromium's heap grows about 20 KB a play with its own compiled code and records, so its
      // figure is only shown. Firefox's reports tell the page's memory from the engine's code;
      // it still settles over the first plays (about 2 KB a play from play 1 to 10, then flat),
      // so only a steady leak of several kilobytes a play fails here; the figures shown tell
      // smaller ones.
      const growth = Math.round(devTools() ? (afterTen.heapBytes - afterOne.heapBytes) / 9
        : (afterTen.page + afterTen.webgl - afterOne.page - afterOne.webgl) / 9);
      t.diagnostic(`growth from play 1 to play 10: ${growth} bytes a play`);
      if (!devTools()) {
        assert.ok(growth < 8192, `the page's memory grew ${growth} bytes a play over nine ` +
          'plays after a garbage collection: compare the memory reports (about:memory) of the ' +
          'window after one play and after ten to see what grows; the GL object tables and ' +
          'shaders (web/gl-objects.js), the page\'s own scripts (web/page/) and SDL\'s ' +
          'handlers are where earlier leaks were');
      }
    } finally {
      await page.close();
      await server.close();
    }
  });
});

describe('a browser without WebGL', () => {
  let plainBrowser;
  before(async () => {
    plainBrowser = await launchBrowser({ webgl: false });
  });
  after(async () => {
    await plainBrowser?.close();
  });

  test('keeps SDL\'s report, says in words that WebGL is off, advises what helps, and stays out ' +
    'of full screen after a key press', async () => {
    const server = await serve(builtSite);
    try {
      const { page } = await openPage(plainBrowser, server.url);
      await waitUntilPrepared(page);
      await page.keyboard.press(' ');
      await waitForState(page, 'failed');
      assert.equal(await reportOf(page),
        'panic: Couldn\'t find matching render driver\nwhile making the renderer');
      const words = await page.$eval('#failed', (panel) => panel.innerText);
      assert.match(words, /WebGL turned off, or cannot use it/,
        'the page did not say that WebGL is what is missing');
      assert.match(words, /another browser/);
      assert.doesNotMatch(words, /Reload the page to try again/,
        'reloading alone cannot bring WebGL back; do not advise it');
      // Set-up fails before any gesture; a later one must not take the page to full screen.
      await sleep(1000);
      assert.equal(await inFullScreen(page), false, 'the page stayed in full screen after failing');
      await page.close();
    } finally {
      await server.close();
    }
  });
});

describe('a phone held upright (390 x 844, touch)', () => {
  test('the page says tap, a tap starts it in full screen asking for landscape, the page ' +
    'suggests turning the phone where that is refused, and a tap ends it', async (t) => {
    if (!devTools()) {
      t.skip('touch emulation needs the DevTools protocol');
      return;
    }
    const server = await serve(builtSite);
    const page = await browser.newPage();
    try {
      await page.setViewport({
        width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
      });
      // Records what the page asks of the screen's orientation.
      await page.evaluateOnNewDocument(() => {
        window.orientationLocks = [];
        const { lock } = ScreenOrientation.prototype;
        ScreenOrientation.prototype.lock = function (orientation) {
          window.orientationLocks.push(orientation);
          return lock.call(this, orientation);
        };
      });
      await page.goto(server.url, { waitUntil: 'load' });
      await waitUntilReady(page);
      const shown = (selector) => page.$eval(selector, (element) => element.checkVisibility());
      assert.equal(await hintOf(page), 'tap to start');
      const how = await page.$eval('#how', (text) => text.textContent);
      assert.match(how, /tap ends it/i);
      assert.doesNotMatch(how, /Esc/);
      assert.ok(await shown('#start .turn'), 'the start screen does not suggest turning the phone');

      await page.touchscreen.tap(195, 600);
      await waitForState(page, 'playing');
      await waitForPasses(page, 10);
      assert.ok(await inFullScreen(page));
      await page.waitForFunction(() => window.orientationLocks.length > 0, { timeout: 5000 })
        .catch(() => assert.fail('the page did not ask for landscape in full screen'));
      assert.deepEqual(await page.evaluate(() => window.orientationLocks), ['landscape']);
      // Headless Chromium refuses the lock, as many browsers do: the page says what to do.
      assert.ok(await shown('#turn'), 'nothing suggests turning the phone while it plays upright');

      await notePlayedSound(page);
      await page.touchscreen.tap(195, 400);
      await waitForState(page, 'ended');
      await assertPlayedSoundClosed(page);
      await sleep(500);
      assert.equal(await stateOf(page), 'ended', 'the tap that ended the intro started it again');
    } finally {
      await page.close();
      await server.close();
    }
  });
});
