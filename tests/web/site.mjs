// The built site and its damaged copies, served over local HTTP, and headless Chromium to open
// them. Shared by the browser tests, the benchmark and the screenshot.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

// Not import.meta.dirname: Debian 12's Node.js 18 does not have it.
export const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
export const builtSite = join(repo, 'build-web/site');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Serves `folder` on a free local port; resolves to { url, close }.
export function serve(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = readFileSync(file);
      const type = types[extname(file)] ?? 'application/octet-stream';
      response.writeHead(200, { 'Content-Type': type });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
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
  execFileSync('bash', [join(repo, 'web/pack-resources.sh'), resources, site]);
  rmSync(resources, { recursive: true });
  return site;
}

export function removeSite(site) {
  rmSync(site, { recursive: true, force: true });
}

export const Width = 1920;
export const Height = 1080;

// Debian's Chromium, headless, with a software GPU, sound allowed without a real gesture and a
// fresh profile. Never a browser of puppeteer's own.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'marsh-waltz-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    defaultViewport: { width: Width, height: Height, deviceScaleFactor: 1 },
    args: [
      '--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--autoplay-policy=no-user-gesture-required', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run',
      `--user-data-dir=${profile}`, `--window-size=${Width},${Height}`,
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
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

// The start screen is up once the intro has loaded and the hint asks for a gesture.
export async function waitUntilReady(page) {
  await page.waitForFunction(
    () => document.getElementById('hint').textContent === 'click or press any key',
    { timeout: 60000 });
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
