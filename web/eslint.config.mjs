// The lint the gates run over the page's scripts and the site's build scripts (scripts/checks.sh).
// The packages come with the browser tests' pinned ones, in tests/web/node_modules.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

export default [
  js.configs.recommended,
  {
    rules: {
      eqeqeq: 'error',
      'no-var': 'error',
      'prefer-const': 'error',
    },
  },
  {
    files: ['**/page/*.js'],
    languageOptions: {
      // web/make-site.mjs puts them, in order, in one scope of their own.
      sourceType: 'script',
      // Module is the intro's own object, which the page hands to intro.js.
      globals: { ...globals.browser, Module: 'readonly' },
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
];
