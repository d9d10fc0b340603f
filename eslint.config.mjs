// The lint of every JavaScript file of the project (the page's scripts, the two emscripten library
// replacements, the site's build scripts, the browser tests and benchmarks), a gate of
// scripts/checks.sh. Its packages are its own: scripts/eslint (npm ci there).
import { createRequire } from 'node:module';

const require = createRequire(new URL('scripts/eslint/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

export default [
  { ignores: ['**/node_modules/', 'build-*/'] },
  js.configs.recommended,
  {
    rules: {
      eqeqeq: 'error',
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
  {
    files: ['web/page/*.js'],
    languageOptions: {
      // web/make-site.mjs puts them, in order, in one scope of their own.
      sourceType: 'script',
      // Module is the intro's own object, which the page hands to intro.js.
      globals: { ...globals.browser, Module: 'readonly' },
    },
  },
  {
    // Linked into intro.js by emscripten, whose library scope gives them these two.
    files: ['web/*.js'],
    languageOptions: {
      sourceType: 'script',
      globals: { mergeInto: 'readonly', LibraryManager: 'readonly' },
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
  {
    // The browser tests, benchmarks and picture hand functions to the page (page.evaluate), which
    // run there, beside the intro's Module.
    files: ['tests/web/**/*.mjs', 'bench/**/*.mjs', 'browser/*.mjs', 'pictures/*.mjs'],
    languageOptions: { globals: { ...globals.node, ...globals.browser, Module: 'readonly' } },
  },
];
