// The page's layers as the code draws them: theory ← session ← view, no import circle
// anywhere, and no DOM under ui/session/ (the session reads and writes the page only through
// the hooks the view installs) nor under ui/theory/.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { staticImports } from '../../../tools/page-document.mjs';

const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

/** Every module under `dir` by its URL path ("/session/advance.js") with its source. */
function modulesUnder(dir, url = '/') {
  const modules = new Map();
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) {
      for (const [key, source] of modulesUnder(file, `${url}${entry.name}/`))
        modules.set(key, source);
    } else if (entry.name.endsWith('.js')) {
      modules.set(url + entry.name, readFileSync(file, 'utf8'));
    }
  }
  return modules;
}

/** Each module's static imports as URL paths (the vendored files have none to follow). */
function importGraph(modules) {
  const graph = new Map();
  for (const [url, source] of modules) {
    const targets = staticImports(source).map((specifier) =>
      specifier.startsWith('/')
        ? specifier
        : path.posix.resolve(path.posix.dirname(url), specifier),
    );
    graph.set(url, targets);
  }
  return graph;
}

/** The import circles of `graph`, each as the modules round it, first one repeated at the end. */
function importCircles(graph) {
  const circles = [];
  const state = new Map(); // 1 while on the walk's path, 2 when done
  const onPath = [];
  const visit = (url) => {
    state.set(url, 1);
    onPath.push(url);
    for (const target of graph.get(url) ?? []) {
      if (state.get(target) === 1) circles.push([...onPath.slice(onPath.indexOf(target)), target]);
      else if (!state.has(target)) visit(target);
    }
    onPath.pop();
    state.set(url, 2);
  };
  for (const url of [...graph.keys()].sort()) if (!state.has(url)) visit(url);
  return circles;
}

/** The source with its comments blanked, strings and template texts kept. */
function withoutComments(source) {
  let out = '';
  let i = 0;
  while (i < source.length) {
    const two = source.slice(i, i + 2);
    if (two === '//') {
      const end = source.indexOf('\n', i);
      i = end < 0 ? source.length : end;
    } else if (two === '/*') {
      const end = source.indexOf('*/', i + 2) < 0 ? source.length : source.indexOf('*/', i + 2) + 2;
      out += source.slice(i, end).replace(/[^\n]/g, ' '); // the line numbers stay
      i = end;
    } else if (`'"\``.includes(source[i])) {
      let j = i + 1;
      while (j < source.length && source[j] !== source[i]) j += source[j] === '\\' ? 2 : 1;
      out += source.slice(i, j + 1);
      i = j + 1;
    } else {
      out += source[i];
      i += 1;
    }
  }
  return out;
}

// What only a document has: the document itself, element lookups and element types, and
// the properties and methods of elements.
const DOM_USES = Object.freeze([
  /\bdocument\b/,
  /\b(?:querySelector|querySelectorAll|getElementById|getElementsBy\w+|createElement|elementFromPoint)\b/,
  /\b(?:HTML\w*Element|SVG\w*Element|Element|HTMLCollection|NodeList|MutationObserver)\b/,
  /\.(?:classList|className|dataset|innerHTML|outerHTML|textContent|innerText|closest|setAttribute|getAttribute|removeAttribute|hasAttribute|replaceChildren|appendChild|insertBefore|parentElement|children)\b/,
]);

/** The lines of `source` that use the DOM, as "line: text". */
function domUses(source) {
  return withoutComments(source)
    .split('\n')
    .map((line, index) => [index + 1, line])
    .filter(([, line]) => DOM_USES.some((pattern) => pattern.test(line)))
    .map(([number, line]) => `${number}: ${line.trim()}`);
}

const modules = modulesUnder(UI);
const graph = importGraph(modules);
const layerOf = (url) => url.split('/')[1];

test('no module under ui/ is part of an import circle', () => {
  assert.ok(graph.size > 50, 'every module is read');
  assert.deepEqual(
    importCircles(graph).map((circle) => circle.join(' → ')),
    [],
  );
});

test('no module under ui/session/ or ui/theory/ touches the DOM', () => {
  const found = [...modules]
    .filter(([url]) => ['session', 'theory'].includes(layerOf(url)))
    .flatMap(([url, source]) => domUses(source).map((use) => `${url}:${use}`));
  assert.deepEqual(found, []);
});

test('imports run one way: view → session → theory', () => {
  const allowed = {
    theory: ['theory'],
    session: ['theory', 'session'],
    view: ['theory', 'session', 'view'],
  };
  const wrongWay = [];
  for (const [url, targets] of graph) {
    for (const target of targets) {
      if (target.startsWith('/vendor/')) continue;
      if (!allowed[layerOf(url)]?.includes(layerOf(target))) wrongWay.push(`${url} → ${target}`);
    }
  }
  assert.deepEqual(wrongWay, []);
});

test('the checks see circles and DOM uses, and not what only comments or names say', () => {
  const circles = importCircles(
    new Map([
      ['/a.js', ['/b.js']],
      ['/b.js', ['/c.js', '/d.js']],
      ['/c.js', ['/a.js']],
      ['/d.js', []],
      ['/e.js', ['/e.js']],
    ]),
  );
  assert.deepEqual(circles, [
    ['/a.js', '/b.js', '/c.js', '/a.js'],
    ['/e.js', '/e.js'],
  ]);
  assert.deepEqual(
    importCircles(
      new Map([
        ['/a.js', ['/b.js', '/c.js']],
        ['/b.js', ['/c.js']],
        ['/c.js', []],
      ]),
    ),
    [],
  );

  const source = [
    '// The view writes the document; document.querySelector is its business.',
    '/* element.classList',
    '   stays in the view */',
    "const note = 'the page'; const url = 'https://example.test/x';",
    'const tempo = view.readTempo();',
    "const slider = document.getElementById('bpmSlider');",
    "  chip.classList.toggle('active', on);",
    '  if (target instanceof HTMLInputElement) return;',
    "  return window.document.querySelector('.chip');",
    '  const audioNode = context.createGain(); // an AudioNode, no DOM',
  ].join('\n');
  assert.deepEqual(domUses(source), [
    "6: const slider = document.getElementById('bpmSlider');",
    "7: chip.classList.toggle('active', on);",
    '8: if (target instanceof HTMLInputElement) return;',
    "9: return window.document.querySelector('.chip');",
  ]);
});
