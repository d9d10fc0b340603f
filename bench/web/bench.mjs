// Figures for the web edition, printed and never asserted: the bytes the page transfers and the
// size of the single file; then, in the browser MARSH_WALTZ_BROWSER names (Chromium unless it says
// otherwise), the time from the start gesture to the first frame, the median over several first
// starts (each in a fresh page) and over as many replays (Play again once the page has prepared
// the next run), beside the 0.1 s it should stay within; and over some seconds of playing, the
// passes per second beside the browser's animation-frame rate.
// Usage: node bench/web/bench.mjs [SECONDS] [STARTS] [--no-sizes]
//   (10 seconds and 5 starts unless given)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import {
  builtSite, engine, launchBrowser, openPage, serve, singleFile, waitForPasses, waitForState,
  waitUntilReady,
} from '../../browser/site.mjs';

const [seconds = 10, starts = 5] = process.argv.slice(2).filter((arg) => !arg.startsWith('--'))
  .map(Number);
const Goal = 0.1;

if (!process.argv.includes('--no-sizes')) {
  // What a visitor of the site transfers: every file but the single file beside it.
  let bytes = 0;
  let gzipped = 0;
  for (const name of readdirSync(builtSite).filter((file) => file !== 'marsh-waltz.html')) {
    const contents = readFileSync(join(builtSite, name));
    bytes += contents.length;
    gzipped += gzipSync(contents, { level: 9 }).length;
    console.log(`  ${name}: ${contents.length} bytes`);
  }
  console.log(`web page: ${bytes} bytes, gzip ${gzipped} bytes (target: at most 1048576 bytes)`);
  const single = readFileSync(singleFile);
  console.log(`web file: ${single.length} bytes, gzip ${gzipSync(single, { level: 9 }).length} ` +
    'bytes (target: at most 1048576 bytes)');
}

const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));

// Seconds from the gesture of the latest run to its first pass, once that pass has run.
async function gestureToFirstPass(page) {
  await waitForState(page, 'playing');
  await waitForPasses(page, 1);
  const { gestureAt, firstPassAt } = await page.evaluate(() => window.marshWaltzPacing);
  return (firstPassAt - gestureAt) / 1000;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function describe(what, times) {
  const middle = median(times);
  console.log(`${engine}: ${what}: median ${middle.toFixed(3)} s over ${times.length} ` +
    `(${(middle / Goal).toFixed(2)} of the ${Goal} s goal; each: ` +
    `${times.map((time) => time.toFixed(3)).join(', ')} s)`);
}

const server = await serve(builtSite);
const browser = await launchBrowser({ gpuCompositing: true });
try {
  const firsts = [];
  const replays = [];
  let page;
  for (let run = 0; run < starts; ++run) {
    await page?.close();
    ({ page } = await openPage(browser, server.url));
    await waitUntilReady(page);
    // A visitor reads the start screen for a moment.
    await sleep(500);
    await page.keyboard.press('Space');
    firsts.push(await gestureToFirstPass(page));
    await waitForPasses(page, 30);
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended');
    await page.waitForFunction(() => window.marshWaltzPacing.prepared, { timeout: 30000 });
    await sleep(500);
    await page.click('#again');
    replays.push(await gestureToFirstPass(page));
  }
  describe('start gesture to first frame, first start in a fresh page', firsts);
  describe('start gesture to first frame, replay', replays);
  console.log(`${engine}: replay / first start: ${(median(replays) / median(firsts)).toFixed(2)}`);

  // The browser's own frame count, beside the intro's passes; a second to settle, then the window.
  await page.evaluate(() => {
    window.animationFrames = 0;
    const tick = () => {
      window.animationFrames += 1;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await sleep(1000);
  const count = () => page.evaluate(() => ({
    at: performance.now(), passes: window.marshWaltzPacing.passes, frames: window.animationFrames,
  }));
  const start = await count();
  await sleep(seconds * 1000);
  const end = await count();
  const span = (end.at - start.at) / 1000;
  const passRate = (end.passes - start.passes) / span;
  const frameRate = (end.frames - start.frames) / span;
  console.log(`${engine}: over ${span.toFixed(1)} s of playing: ${passRate.toFixed(1)} passes/s, ` +
    `${frameRate.toFixed(1)} animation frames/s (equal when no pass misses its frame)`);
} finally {
  await browser.close();
  await server.close();
}
