// The served page document: its preload hints are the module graph of the page's scripts and
// its language entries are LANGUAGE_NAMES, written in where ui/index.html has the markers.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { servedDocument, staticImports, writeServedPage } from '../../../tools/page-document.mjs';
import { LANGUAGE_NAMES } from '../../../ui/view/languages.js';

const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

// A walk of its own, so the generator's is checked against something it does not share.
function moduleGraph(entries) {
  const seen = new Set();
  const visit = (url) => {
    if (seen.has(url)) return;
    seen.add(url);
    if (url.startsWith('/vendor/')) return;
    const source = readFileSync(path.join(UI, url), 'utf8');
    for (const [, specifier] of source.matchAll(
      /^\s*(?:import|export)\s[^;]*?from\s+'([^']+)'/gms,
    )) {
      visit(path.posix.resolve(path.posix.dirname(url), specifier));
    }
  };
  entries.forEach(visit);
  return seen;
}

const hintsOf = (html) =>
  [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
const languageOptionsOf = (html) =>
  [
    ...html
      .match(/<select id="langSelect"[^>]*>([^]*?)<\/select>/)[1]
      .matchAll(/<option value="([^"]*)">([^<]*)</g),
  ].map((m) => [m[1], m[2]]);

test('the served page hints exactly the module graph of its scripts and lists every language', async () => {
  const source = readFileSync(path.join(UI, 'index.html'), 'utf8');
  assert.deepEqual(hintsOf(source), [], 'the source names no module by hand');
  assert.deepEqual(languageOptionsOf(source), [], 'nor a language');

  const html = await servedDocument(UI);
  const scripts = [...html.matchAll(/<script type="module" src="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual(scripts, ['/view/controls.js', '/view/main.js']);
  const hinted = hintsOf(html);
  assert.equal(new Set(hinted).size, hinted.length, 'no module hinted twice');
  assert.deepEqual(new Set(hinted), moduleGraph(scripts));
  assert.equal(hinted[0], '/vendor/vexflow.js', 'the largest module first');
  assert.deepEqual(languageOptionsOf(html), [
    ['en', 'English'],
    ['ko', '한국어'],
    ['ja', '日本語'],
    ['zh', '中文'],
  ]);
  assert.deepEqual(
    Object.keys(LANGUAGE_NAMES),
    languageOptionsOf(html).map(([code]) => code),
  );
  // Nothing else of the document changes.
  const unmarked = (text) =>
    text.replace(
      /\n *(<link rel="modulepreload"[^\n]*|<option value="\w\w">[^\n]*|<!-- build: [^\n]*)/g,
      '',
    );
  assert.equal(unmarked(html), unmarked(source));
});

test('import statements of every form are found, dynamic imports and comments are not', () => {
  const source = [
    "import { a, b as c } from './one.js';",
    'import * as two from "../two.js";',
    "import three, {\n  four,\n} from '/three.js';",
    "import './effect.js';",
    "export * from './again.js';",
    "export { five } from './five.js';",
    "  const late = await import('./late.js');",
    "// import { no } from './commented.js';",
    "export const from = 'x'; export const y = \"from './not.js'\";",
  ].join('\n');
  assert.deepEqual(staticImports(source), [
    './one.js',
    '../two.js',
    '/three.js',
    './effect.js',
    './again.js',
    './five.js',
  ]);
});

// A small page: two scripts sharing modules, a circle, a vendored module, a late import.
const FIXTURE = {
  'index.html': [
    '<head>',
    '  <!-- build: module preloads -->',
    '</head>',
    '<select id="langSelect">',
    '    <!-- build: language options -->',
    '</select>',
    '<script type="module" src="/view/first.js"></script>',
    '<script type="module" src="/view/second.js"></script>',
  ].join('\n'),
  'view/first.js':
    "import { b } from '../session/b.js';\nimport '/vendor/big.js';\nimport('./late.js');",
  'view/second.js': "import { c } from '../session/c.js';\nimport { b } from '../session/b.js';",
  'session/b.js': "import { c } from './c.js';\nexport const b = 1;",
  'session/c.js': "export * from './b.js';\nexport const c = 2;",
  'view/late.js': '',
  'view/languages.js': `export const LANGUAGE_NAMES = Object.freeze({ en: 'English', xx: '<Tom & "Jerry">' });`,
};

async function withFixture(changes, body) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'page-document-'));
  try {
    for (const [file, text] of Object.entries({ ...FIXTURE, ...changes })) {
      if (text === null) continue;
      await mkdir(path.dirname(path.join(dir, file)), { recursive: true });
      await writeFile(path.join(dir, file), text);
    }
    return await body(dir);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

test('a fixture page: vendored modules first, then in the order the imports reach them', async () => {
  await withFixture({}, async (dir) => {
    assert.equal(
      await servedDocument(dir),
      [
        '<head>',
        '  <link rel="modulepreload" href="/vendor/big.js">',
        '  <link rel="modulepreload" href="/view/first.js">',
        '  <link rel="modulepreload" href="/session/b.js">',
        '  <link rel="modulepreload" href="/session/c.js">',
        '  <link rel="modulepreload" href="/view/second.js">',
        '</head>',
        '<select id="langSelect">',
        '    <option value="en">English</option>',
        '    <option value="xx">&lt;Tom &amp; &quot;Jerry&quot;&gt;</option>',
        '</select>',
        '<script type="module" src="/view/first.js"></script>',
        '<script type="module" src="/view/second.js"></script>',
      ].join('\n'),
    );
    // The build's copy: the same files, the document as served, nothing left from before.
    const out = await mkdtemp(path.join(os.tmpdir(), 'page-document-out-'));
    try {
      await writeFile(path.join(out, 'stale.js'), '');
      await writeServedPage(dir, out);
      assert.equal(await readFile(path.join(out, 'index.html'), 'utf8'), await servedDocument(dir));
      assert.equal(
        await readFile(path.join(out, 'session', 'c.js'), 'utf8'),
        FIXTURE['session/c.js'],
      );
      await assert.rejects(readFile(path.join(out, 'stale.js')));
    } finally {
      await rm(out, { recursive: true, force: true });
    }
  });
});

test('a page that cannot be written says why', async () => {
  const cases = [
    [
      { 'session/b.js': "import { x } from './gone.js';" },
      /^\/session\/b\.js imports \/session\/gone\.js, which is not in the page$/,
    ],
    [
      { 'session/b.js': "import { x } from 'vexflow';" },
      /^\/session\/b\.js imports "vexflow", which the page cannot resolve$/,
    ],
    [
      { 'index.html': FIXTURE['index.html'].replace('<!-- build: module preloads -->', '') },
      /^index\.html has no <!-- build: module preloads -->$/,
    ],
    [
      { 'index.html': `${FIXTURE['index.html']}\n<!-- build: language options -->` },
      /^index\.html has <!-- build: language options --> twice$/,
    ],
    [{ 'view/languages.js': null }, /^cannot load \/view\/languages\.js: /],
    [
      { 'view/languages.js': 'export const NAMES = {};' },
      /^\/view\/languages\.js exports no LANGUAGE_NAMES$/,
    ],
  ];
  for (const [changes, message] of cases) {
    await withFixture(changes, (dir) => assert.rejects(servedDocument(dir), { message }));
  }
});
