// The page document as served: ui/index.html with what follows from the code written in where
// its marker comments stand.
//
//   <!-- build: module preloads -->   a modulepreload hint for every module the page's module scripts
//       import, directly or not: the vendored ones first (the notation library is by far the
//       largest), then the page's own in the order the imports reach them
//   <!-- build: language options -->   the language selector's entries, from LANGUAGE_NAMES
//       in ui/view/languages.js, so they are right at the first paint
//
// The build packs this document into the executable and the browser tests' server serves it,
// so a new module or language needs no edit of index.html.
//
// Usage: node tools/page-document.mjs <ui folder> <output folder>
//   copies the ui folder to the output folder, its index.html as served.

import { cp, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const PRELOAD_MARKER = '<!-- build: module preloads -->';
export const LANGUAGE_MARKER = '<!-- build: language options -->';

// Static imports and re-exports (`import x, { y as z } from '…'`, `export * from '…'`) and
// imports for effect (`import '…'`) at the start of a line. Dynamic import() is left out: what
// it loads is wanted later, not at start.
const STATIC_IMPORT =
  /^[ \t]*(?:(?:import|export)\s+[\w$*{},\s]*?\s*from\s*|import\s*)(['"])([^'"\n]+)\1/gm;

/** The module specifiers that `source` imports statically, in source order. */
export function staticImports(source) {
  return [...source.matchAll(STATIC_IMPORT)].map((match) => match[2]);
}

/** The URL path a specifier in the module at `from` names; the page has no import map. */
function resolveSpecifier(from, specifier) {
  if (specifier.startsWith('/')) return path.posix.normalize(specifier);
  if (specifier.startsWith('./') || specifier.startsWith('../')) {
    return path.posix.resolve(path.posix.dirname(from), specifier);
  }
  throw new Error(`${from} imports "${specifier}", which the page cannot resolve`);
}

/** The `src` of each module script of `html`, in document order. */
export function moduleScripts(html) {
  return [...html.matchAll(/<script\b[^>]*\btype="module"[^>]*\bsrc="([^"]+)"/g)].map(
    (match) => match[1],
  );
}

/**
 * Every module the entries import, directly or not, each once, in the order a depth-first walk
 * of the imports first reaches it, the entries themselves included. Files under /vendor/ are
 * placed by the build and not read.
 */
export async function moduleGraph(uiDir, entries) {
  const order = [];
  const seen = new Set();
  const visit = async (url, importer) => {
    if (seen.has(url)) return;
    seen.add(url);
    order.push(url);
    if (url.startsWith('/vendor/')) return;
    let source;
    try {
      source = await readFile(path.join(uiDir, url), 'utf8');
    } catch {
      throw new Error(
        importer ? `${importer} imports ${url}, which is not in the page` : `no module ${url}`,
      );
    }
    for (const specifier of staticImports(source))
      await visit(resolveSpecifier(url, specifier), url);
  };
  for (const entry of entries) await visit(entry, null);
  return order;
}

/** The preload order: the vendored modules first, then the page's own. */
export function preloadOrder(modules) {
  const vendored = modules.filter((url) => url.startsWith('/vendor/'));
  return [...vendored, ...modules.filter((url) => !url.startsWith('/vendor/'))];
}

const escapeHtml = (text) =>
  String(text).replace(
    /[&<>"]/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c],
  );

// The marker's line becomes `lines`, each at the marker's indentation.
function replaceMarker(html, marker, lines) {
  const at = html.indexOf(marker);
  if (at < 0) throw new Error(`index.html has no ${marker}`);
  if (html.indexOf(marker, at + marker.length) >= 0)
    throw new Error(`index.html has ${marker} twice`);
  const lineStart = html.lastIndexOf('\n', at) + 1;
  const indent = html.slice(lineStart, at);
  if (indent.trim() !== '')
    throw new Error(`${marker} in index.html must stand on a line of its own`);
  return (
    html.slice(0, lineStart) +
    lines.map((line) => indent + line).join('\n') +
    html.slice(at + marker.length)
  );
}

/** The served index.html of the page in `uiDir`. */
export async function servedDocument(uiDir) {
  const html = await readFile(path.join(uiDir, 'index.html'), 'utf8');
  const modules = preloadOrder(await moduleGraph(uiDir, moduleScripts(html)));
  const { LANGUAGE_NAMES } = await import(
    pathToFileURL(path.join(uiDir, 'view', 'languages.js')).href
  ).catch((error) => {
    throw new Error(`cannot load /view/languages.js: ${error.message}`);
  });
  if (!LANGUAGE_NAMES) throw new Error('/view/languages.js exports no LANGUAGE_NAMES');
  const preloads = modules.map((url) => `<link rel="modulepreload" href="${escapeHtml(url)}">`);
  const options = Object.entries(LANGUAGE_NAMES).map(
    ([code, name]) => `<option value="${escapeHtml(code)}">${escapeHtml(name)}</option>`,
  );
  return replaceMarker(replaceMarker(html, PRELOAD_MARKER, preloads), LANGUAGE_MARKER, options);
}

/** Copies `uiDir` to `outDir` (whatever was there goes), its index.html as served. */
export async function writeServedPage(uiDir, outDir) {
  const document = await servedDocument(uiDir);
  await rm(outDir, { recursive: true, force: true });
  await mkdir(path.dirname(outDir), { recursive: true });
  await cp(uiDir, outDir, { recursive: true });
  await writeFile(path.join(outDir, 'index.html'), document);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [uiDir, outDir] = process.argv.slice(2);
  if (!uiDir || !outDir) {
    console.error('usage: node tools/page-document.mjs <ui folder> <output folder>');
    process.exit(2);
  }
  try {
    await writeServedPage(path.resolve(uiDir), path.resolve(outDir));
  } catch (error) {
    console.error(`page-document: ${error.message}`);
    process.exit(1);
  }
}
