// The built site and its damaged copies, served over local HTTP, and the browser to open them
// (Chromium or Firefox). Shared by the browser tests, the benchmark and the screenshot.
import { execFileSync, spawn } from 'node:child_process';
import {
  cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

// Not import.meta.dirname: Debian 12's Node.js 18 does not have it.
export const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '..');
export const builtSite = join(repo, 'build-web/site');
export const singleFile = join(repo, 'build-web/marsh-waltz.html');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

const sleep = (ms) => new Promise((wait) => setTimeout(wait, ms));

// Sends `body` after `latency` ms, trickled at `bytesPerSecond` when given, as a slow link would.
async function send(response, body, { latency = 0, bytesPerSecond = 0 }) {
  await sleep(latency);
  if (!bytesPerSecond) {
    response.end(body);
    return;
  }
  const slice = 50;
  const chunk = Math.max(1, Math.round(bytesPerSecond * slice / 1000));
  for (let at = 0; at < body.length && !response.destroyed; at += chunk) {
    response.write(body.subarray(at, at + chunk));
    await sleep(slice);
  }
  response.end();
}

// Serves `folder` on a free local port; resolves to { url, close }. Options make the link slow:
// `latency` (ms before each response), `bytesPerSecond` (trickled bodies), and `hold(path)`, which
// may return a promise that the response for that path waits for. `respond(path, body, response)`
// may answer a request itself (with the file's bytes at hand) and return true. `compress` sends
// gzipped bodies to a browser that takes them, as a web host would.
export function serve(folder, {
  latency = 0, bytesPerSecond = 0, hold = () => undefined, respond = () => false, compress = false,
} = {}) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    if (await respond(path, existsSync(file) ? readFileSync(file) : null, response)) {
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404);
      response.end();
      return;
    }
    await hold(path);
    const type = types[extname(file)] ?? 'application/octet-stream';
    if (compress && /\bgzip\b/.test(request.headers['accept-encoding'] ?? '')) {
      body = gzipSync(body, { level: 9 });
      response.setHeader('Content-Encoding', 'gzip');
    }
    response.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length });
    await send(response, body, { latency, bytesPerSecond });
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({
        url: `http://127.0.0.1:${server.address().port}/`,
        // The browser keeps its connections open; close does not wait for them.
        close: () => new Promise((closed) => {
          server.close(closed);
          server.closeAllConnections();
        }),
      });
    });
  });
}

// A copy of the built site whose resource package was made from a damaged copy of resources/;
// `damage(folder)` changes that copy. Returns the copy's folder; remove it with removeSite.
export function damagedSite(damage) {
  const site = mkdtempSync(join(tmpdir(), 'marsh-waltz-site-'));
  cpSync(builtSite, site, { recursive: true });
  const resources = join(site, '.resources');
  cpSync(join(repo, 'resources'), resources, { recursive: true });
  damage(resources);
  execFileSync(process.execPath, [join(repo, 'web/pack-resources.mjs'), resources, site]);
  rmSync(resources, { recursive: true });
  describeData(site);
  return site;
}

// The page names the size and checksum of each of the intro's files (web/make-site.mjs); a site
// built with other resources names its own intro.data, as this makes the copy do.
function describeData(site) {
  const bytes = readFileSync(join(site, 'intro.data'));
  let sum = 0x811c9dc5;
  for (const byte of bytes) {
    sum = Math.imul(sum ^ byte, 16777619);
  }
  const index = join(site, 'index.html');
  const pattern = /(<script type="application\/json" id="manifest">)(.*?)(<\/script>)/;
  const page = readFileSync(index, 'utf8');
  const [, open, text, close] = pattern.exec(page);
  const manifest = JSON.parse(text);
  manifest.files['intro.data'] = { size: bytes.length, sum: sum >>> 0 };
  writeFileSync(index, page.replace(pattern,
    () => `${open}${JSON.stringify(manifest).replaceAll('<', '\\u003c')}${close}`));
}

export function removeSite(site) {
  rmSync(site, { recursive: true, force: true });
}

export const Width = 1920;
export const Height = 1080;

// The browser engine the tests drive: MARSH_WALTZ_BROWSER=chromium (the default) or firefox.
export const engine = process.env.MARSH_WALTZ_BROWSER || 'chromium';
if (!['chromium', 'firefox'].includes(engine)) {
  throw new Error(`MARSH_WALTZ_BROWSER=${engine}: name chromium or firefox`);
}

// Resolves once `check()` holds, polling; says what it waited for otherwise.
async function waitFor(check, what) {
  for (let tries = 0; tries < 100; ++tries) {
    if (check()) {
      return;
    }
    await new Promise((wait) => setTimeout(wait, 100));
  }
  throw new Error(`${what} did not come up within 10 s`);
}

// A private X server of the screen's size: headless Firefox has no WebGL here, so it runs in a
// window. Xvfb picks a free display itself and writes its number.
async function startXvfb() {
  const server = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${Width}x${Height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let number = '';
  server.stdout.on('data', (chunk) => {
    number += chunk;
  });
  await waitFor(() => number.includes('\n'), 'Xvfb (from the xvfb package)');
  return { display: `:${number.trim()}`, stop: () => server.kill() };
}

// A private PulseAudio with a silent sink: with no sound device at all Firefox keeps its
// AudioContext suspended. Its files stay in `folder`, away from any desktop's sound server.
async function startSilentSound(folder) {
  const socket = join(folder, 'pulse.socket');
  const script = join(folder, 'silent.pa');
  writeFileSync(script, [
    'load-module module-null-sink sink_name=silent',
    'set-default-sink silent',
    `load-module module-native-protocol-unix socket=${socket} auth-anonymous=1`,
  ].join('\n'));
  const environment = { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder,
    XDG_CONFIG_HOME: folder };
  const daemon = spawn('pulseaudio', ['-n', '-F', script, '--daemonize=no', '--exit-idle-time=-1',
    '--use-pid-file=no', '--disable-shm=yes'], { env: environment, stdio: 'ignore' });
  await waitFor(() => existsSync(socket), 'PulseAudio (from the pulseaudio package)');
  return { server: `unix:${socket}`, stop: () => daemon.kill() };
}

// Debian's Chromium, headless, with a software GPU and a fresh profile; or Debian's Firefox ESR,
// driven over WebDriver BiDi, in a window on a private X server with a silent sound sink. Neither
// may start sound before a gesture, as for a visitor: the tests' key presses and clicks are
// gestures. Never a browser of puppeteer's own. `{ webgl: false }` switches WebGL off, as some
// browsers and machines have it. Chromium composites the page in software, as it does where its
// GPU is not trusted; the WebGL canvas still draws through the software GPU. Compositing through
// it as well took about a core: 244 processor-seconds for its test files against 150, the same
// files passing. `{ gpuCompositing: true }` keeps that path, for the figures and the pictures.
export async function launchBrowser({ webgl = true, gpuCompositing = false } = {}) {
  const profile = mkdtempSync(join(tmpdir(), `marsh-waltz-${engine}-`));
  const helpers = [];
  let browser;
  try {
    if (engine === 'firefox') {
      const screen = await startXvfb();
      helpers.push(screen);
      const sound = await startSilentSound(profile);
      helpers.push(sound);
      browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: '/usr/bin/firefox-esr',
        headless: false,
        defaultViewport: { width: Width, height: Height, deviceScaleFactor: 1 },
        // The browser's own memory reports need its privileged side (memoryAfterGarbage).
        args: [`--width=${Width}`, `--height=${Height}`, '--remote-allow-system-access'],
        env: { ...process.env, DISPLAY: screen.display, PULSE_SERVER: sound.server },
        extraPrefsFirefox: {
          // Software rendering on Xvfb would otherwise keep WebGL off.
          ...(webgl ? { 'webgl.force-enabled': true } : { 'webgl.disabled': true }),
          'full-screen-api.warning.timeout': 0,
          'full-screen-api.transition-duration.enter': '0 0',
          'full-screen-api.transition-duration.leave': '0 0',
        },
      });
    } else {
      browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        defaultViewport: { width: Width, height: Height, deviceScaleFactor: 1 },
        args: [
          '--headless=new', '--no-sandbox', '--use-angle=swiftshader',
          '--enable-unsafe-swiftshader',
          '--disable-background-networking', '--disable-component-update', '--disable-sync',
          '--no-first-run', `--user-data-dir=${profile}`, `--window-size=${Width},${Height}`,
          ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis']),
          ...(gpuCompositing ? [] : ['--disable-gpu-compositing']),
        ],
      });
    }
  } catch (error) {
    helpers.forEach((helper) => helper.stop());
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    helpers.forEach((helper) => helper.stop());
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Firefox's memory after a full garbage collection in every process, from its own memory reports
// (those about:memory shows), read on its privileged side: `page`, what the window at `url` holds
// (its JavaScript, the intro's WebAssembly memory among it, its DOM and layout), apart from
// `pageCode`, the engine's compiled code and lookup caches for it, which it keeps or drops as it
// sees fit; `webgl`, the browser's side of the page's WebGL objects; and `processScript`, the
// JavaScript heap of the whole content process, the test driver's own scripts there included.
// In bytes. The collection is a script run in each process, ahead of the
// report requests on the same channel, so it is done before they are answered.
export async function memoryAfterGarbage(browser, url) {
  const { connection } = browser;
  const tree = await connection.send('browsingContext.getTree', { 'moz:scope': 'chrome' });
  const reports = async (windowPrefix) => {
    /* global Cc, Ci, Cu, Services */
    Services.ppmm.loadProcessScript(
      'data:,Cu.forceGC();Cu.forceCC();Cu.forceShrinkingGC();', false);
    Cu.forceGC();
    const manager = Cc['@mozilla.org/memory-reporter-manager;1']
      .getService(Ci.nsIMemoryReporterManager);
    const all = [];
    await new Promise((done) => {
      manager.getReports((process, path, kind, units, amount) => {
        all.push({ process, path, amount });
      }, null, done, null, false);
    });
    const pageProcess = all.find(({ path }) => path.startsWith(windowPrefix))?.process;
    const sum = (wanted) => all.filter(wanted).reduce((total, { amount }) => total + amount, 0);
    const ofPage = ({ process, path }) => process === pageProcess && path.startsWith(windowPrefix);
    const code = new RegExp('/(code|jit-[^/]*|cacheir-stubs|baseline-[^/]*|ion-[^/]*|' +
      'unused-gc-things|gc-heap-arena-admin)(/|$)|/property-maps/malloc-heap/tables');
    return JSON.stringify({
      page: sum((report) => ofPage(report) && !code.test(report.path)),
      pageCode: sum((report) => ofPage(report) && code.test(report.path)),
      webgl: sum(({ path }) => path.startsWith('explicit/webgl/')),
      processScript: sum(({ process, path }) => process === pageProcess &&
        path.startsWith('js-main-runtime-gc-heap-committed/used/')),
      found: pageProcess !== undefined,
    });
  };
  // Report paths write an address's slashes as backslashes.
  const windowPrefix = `explicit/window-objects/top(${url.replaceAll('/', '\\')},`;
  const answer = await connection.send('script.evaluate', {
    expression: `(${reports})(${JSON.stringify(windowPrefix)})`,
    target: { context: tree.result.contexts[0].context },
    awaitPromise: true,
  });
  if (answer.result.type !== 'success') {
    throw new Error(`Firefox's memory reports could not be read: ${JSON.stringify(answer.result)}`);
  }
  const figures = JSON.parse(answer.result.result.value);
  if (!figures.found) {
    throw new Error(`Firefox's memory reports name no window at ${url}`);
  }
  return figures;
}

// Opens `url` in a new tab and records its console errors and failed requests.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      problems.push(`console error: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) {
      problems.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  if (engine === 'firefox') {
    // Firefox's BiDi keyboard knows the space bar only by its character.
    const press = page.keyboard.press.bind(page.keyboard);
    page.keyboard.press = (key, options) => press(key === 'Space' ? ' ' : key, options);
  }
  await page.goto(url, { waitUntil: 'load' });
  return { page, problems };
}

export function stateOf(page) {
  return page.evaluate(() => document.body.dataset.state);
}

export async function waitForState(page, state, timeout = 30000) {
  await page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout },
    state);
}

// The start screen says "start" once the intro has loaded and is prepared, so that a gesture
// starts it.
export async function waitUntilReady(page) {
  await waitForState(page, 'start', 60000);
}

// Once loaded, the page prepares the intro's set-up before any gesture: it then says "start", or
// "failed" at once where set-up stops (a damaged resource, no WebGL). Returns which.
export async function waitUntilPrepared(page) {
  await page.waitForFunction(() => ['start', 'failed'].includes(document.body.dataset.state),
    { timeout: 60000 });
  return stateOf(page);
}

// Resolves once the intro has run `count` passes of the frame loop in this run.
export async function waitForPasses(page, count, timeout = 60000) {
  await page.waitForFunction((wanted) => window.marshWaltzPacing.passes >= wanted,
    { timeout, polling: 50 }, count);
}

// What the page shows, as a { width, height, data } RGBA picture, taken from the composited page
// (the canvas keeps no drawing buffer to read back).
export async function grabScreen(page) {
  const { PNG } = await import('pngjs');
  const png = await page.screenshot({
    type: 'png', clip: { x: 0, y: 0, width: Width, height: Height },
  });
  return PNG.sync.read(Buffer.from(png));
}
