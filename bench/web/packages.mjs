// The npm packages of the figures scripts, from the browser tests' install (tests/web/node_modules,
// made by `npm ci` in tests/web, pinned by its package-lock.json). Node looks for a package only in
// the node_modules folders above the file that imports it, and NODE_PATH does not reach ES modules,
// so they are imported here by path, once.
export { default as pngjs } from '../../tests/web/node_modules/pngjs/lib/png.js';
export * as chromeLauncher from '../../tests/web/node_modules/chrome-launcher/dist/index.js';
export { default as lighthouse } from '../../tests/web/node_modules/lighthouse/core/index.js';
