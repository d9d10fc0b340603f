// Takes docs/web-screenshot.png: the page in headless Chromium while the intro plays, with the
// greeting well in, at half size.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  builtSite, grabScreen, launchBrowser, openPage, repo, serve, waitForPasses, waitForState,
  waitUntilReady,
} from '../browser/site.mjs';
import { pngjs } from '../browser/packages.mjs';

// Each output pixel is the mean of a 2 x 2 block.
function halve(picture) {
  const half = new pngjs.PNG({ width: picture.width / 2, height: picture.height / 2 });
  for (let y = 0; y < half.height; ++y) {
    for (let x = 0; x < half.width; ++x) {
      for (let channel = 0; channel < 4; ++channel) {
        let sum = 0;
        for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
          sum += picture.data[4 * ((2 * y + dy) * picture.width + 2 * x + dx) + channel];
        }
        half.data[4 * (y * half.width + x) + channel] = Math.round(sum / 4);
      }
    }
  }
  return half;
}

const server = await serve(builtSite);
const browser = await launchBrowser({ gpuCompositing: true });
try {
  const { page } = await openPage(browser, server.url);
  await waitUntilReady(page);
  await page.keyboard.press('Space');
  await waitForState(page, 'playing');
  // Far enough in that the greeting crosses the middle of the screen.
  await waitForPasses(page, 520);
  const file = join(repo, 'docs/web-screenshot.png');
  writeFileSync(file, pngjs.PNG.sync.write(halve(await grabScreen(page))));
  console.log(`wrote ${file}`);
} finally {
  await browser.close();
  await server.close();
}
