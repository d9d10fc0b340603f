// Figures for the web edition, printed and never asserted: the bytes the page transfers, the size
// of the single file, and over some seconds of playing in the browser (headless Chromium unless
// MARSH_WALTZ_BROWSER says otherwise) the passes per second beside the browser's animation-frame
// rate, and the time from the start gesture to the first frame.
// Usage: node bench.mjs [SECONDS]  (10 unless given)
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import {
  builtSite, launchBrowser, openPage, serve, singleFile, waitForPasses, waitForState,
  waitUntilReady,
} from './site.mjs';

const seconds = Number(process.argv[2] ?? 10);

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

const server = await serve(builtSite);
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server.url);
  await waitUntilReady(page);
  // The browser's own frame count, beside the intro's passes.
  await page.evaluate(() => {
    window.animationFrames = 0;
    const tick = () => {
      window.animationFrames += 1;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  await page.keyboard.press('Space');
  await waitForState(page, 'playing');
  await waitForPasses(page, 1);
  const { gestureAt, firstPassAt } = await page.evaluate(() => window.marshWaltzPacing);
  console.log(`start gesture to first frame: ${(firstPassAt - gestureAt).toFixed(0)} ms`);

  // A second to settle, then the window.
  await new Promise((wait) => setTimeout(wait, 1000));
  const count = () => page.evaluate(() => ({
    at: performance.now(), passes: window.marshWaltzPacing.passes, frames: window.animationFrames,
  }));
  const start = await count();
  await new Promise((wait) => setTimeout(wait, seconds * 1000));
  const end = await count();
  const span = (end.at - start.at) / 1000;
  const passRate = (end.passes - start.passes) / span;
  const frameRate = (end.frames - start.frames) / span;
  console.log(`over ${span.toFixed(1)} s of playing: ${passRate.toFixed(1)} passes/s, ` +
    `${frameRate.toFixed(1)} animation frames/s (equal when no pass misses its frame)`);
} finally {
  await browser.close();
  await server.close();
}
