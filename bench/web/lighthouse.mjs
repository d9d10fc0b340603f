// The site's Lighthouse scores, printed and never judged: performance, accessibility, best
// practices and SEO, at Lighthouse's default settings (a mobile phone on a slowed link and CPU)
// against Debian's Chromium, headless as in the browser tests, and the audits that fell short. The
// site is served gzipped, as a web host would.
// Usage: node bench/web/lighthouse.mjs
import { builtSite, serve } from '../../browser/site.mjs';
import { chromeLauncher, lighthouse } from '../../browser/packages.mjs';

const server = await serve(builtSite, { compress: true });
const chrome = await chromeLauncher.launch({
  chromePath: '/usr/bin/chromium',
  chromeFlags: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const { lhr } = await lighthouse(server.url, {
    port: chrome.port, output: 'json', logLevel: 'error',
    onlyCategories: ['performance', 'accessibility', 'best-practices', 'seo'],
  });
  const scores = Object.values(lhr.categories)
    .map((category) => `${category.title} ${Math.round(category.score * 100)}`);
  console.log(`lighthouse (mobile): ${scores.join(', ')}`);
  const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
    'cumulative-layout-shift', 'speed-index'];
  console.log(`  ${metrics.map((id) => `${lhr.audits[id].title} ${lhr.audits[id].displayValue}`)
    .join(', ')}`);
  // What the two weightiest figures come from: the element painted last, and the long tasks.
  const largest = lhr.audits['largest-contentful-paint-element']?.details?.items?.[0]?.items?.[0];
  if (largest?.node) {
    console.log(`  largest paint: ${largest.node.snippet}`);
  }
  for (const task of lhr.audits['long-tasks']?.details?.items ?? []) {
    console.log(`  long task: ${Math.round(task.duration)} ms at ${Math.round(task.startTime)} ms` +
      ` (${task.url})`);
  }
  for (const category of Object.values(lhr.categories)) {
    for (const { id } of category.auditRefs) {
      const audit = lhr.audits[id];
      if (audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== 'informative' &&
          !metrics.includes(id)) {
        console.log(`  ${category.title}: ${audit.title}${audit.displayValue
          ? ` (${audit.displayValue})` : ''}`);
      }
    }
  }
} finally {
  chrome.kill();
  await server.close();
}
