import { readFileSync, readdirSync } from 'node:fs';
import js from '@eslint/js';
import globals from 'globals';

const read = (file) => readFileSync(new URL(file, import.meta.url), 'utf8');

// Functions that the browser tests and benchmarks hand to page.evaluate run in the page, where
// the names the page publishes on window and the elements' ids are globals. Both are read from
// the page's source, so a renamed control is caught here too.
const scripts = readdirSync(new URL('ui/', import.meta.url), { recursive: true })
  .filter((file) => file.endsWith('.js'))
  .map((file) => read(`ui/${file}`));
const published = scripts.flatMap((text) =>
  [...text.matchAll(/^( *)Object\.assign\(window, \{\n([\s\S]*?)\n\1\}\);/gm)].flatMap(
    ([, indent, block]) => [...block.matchAll(new RegExp(`^${indent}  (\\w+)\\b`, 'gm'))],
  ),
);
const pageGlobals = Object.fromEntries(
  [
    ...published,
    ...read('ui/index.html').matchAll(/\sid="([\w-]+)"/g),
    // Elements that the page's scripts make.
    ...scripts.flatMap((text) => [...text.matchAll(/\.id = '([\w-]+)'/g)]),
  ].map(([, name]) => [name, 'readonly']),
);
// What the tests' own stand-ins put on the page.
const standInGlobals = {
  __host: 'writable',
  __webMidi: 'writable',
  __send: 'readonly',
  __sendStamped: 'readonly',
  __audio: 'readonly',
};

export default [
  {
    ignores: [
      'build/',
      'build-fuzz/',
      'build-sanitize/',
      'build-windows/',
      'test-results/',
      'node_modules/',
    ],
  },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2022, sourceType: 'module' },
    rules: {
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'no-var': 'error',
      'prefer-const': 'error',
      // A rest sibling is how a test leaves fields out of a comparison.
      'no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
      ],
    },
  },
  {
    files: ['ui/**/*.js'],
    languageOptions: { globals: globals.browser },
  },
  // Plain scripts: the theme restore, which runs before the modules, and the scripts the host
  // injects into the page.
  {
    files: ['ui/view/theme.js', 'host/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  // Theory is pure and the session decides; neither reaches up into the layers above it.
  {
    files: ['ui/theory/**/*.js'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['**/session/**', '**/view/**'], message: 'Theory is pure.' }] },
      ],
      'no-restricted-globals': ['error', 'document', 'window', 'localStorage'],
    },
  },
  {
    files: ['ui/session/**/*.js'],
    rules: {
      'no-restricted-imports': [
        'error',
        { patterns: [{ group: ['**/view/**'], message: 'The view registers its hooks instead.' }] },
      ],
    },
  },
  {
    files: ['ui/session/**/*.js'],
    rules: {
      'no-restricted-globals': [
        'error',
        {
          name: 'document',
          message: 'The session reads and writes the page through view-hooks.js.',
        },
      ],
    },
  },
  {
    files: ['tests/**/*.{js,mjs}', 'tools/**/*.mjs', 'bench/**/*.mjs', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['tests/ui/browser/**/*.js', 'bench/**/*.mjs'],
    languageOptions: { globals: { ...globals.browser, ...pageGlobals, ...standInGlobals } },
  },
];
