// The npm packages that the browser tests, the web figures and the web picture use beside this
// folder's own modules, pinned by its package-lock.json (npm ci here). Node looks for a package
// only in the node_modules folders above the file that imports it, so the modules elsewhere take
// them from here.
export { default as pngjs } from 'pngjs';
export * as chromeLauncher from 'chrome-launcher';
export { default as lighthouse } from 'lighthouse';
