// The page's preload hints name exactly the modules its two scripts import, directly or not:
// a module missing from them loads late, one left over is fetched for nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const UI = fileURLToPath(new URL('../../../ui/', import.meta.url));

function moduleGraph(entries) {
  const seen = new Set();
  const visit = (url) => {
    if (seen.has(url)) return;
    seen.add(url);
    if (url.startsWith('/vendor/')) return;
    const source = readFileSync(path.join(UI, url), 'utf8');
    for (const [, specifier] of source.matchAll(/^\s*(?:import|export)\s[^;]*?from\s+'([^']+)'/gms)) {
      visit(path.posix.resolve(path.posix.dirname(url), specifier));
    }
  };
  entries.forEach(visit);
  return seen;
}

test('the modulepreload hints are the module graph of the page scripts', () => {
  const html = readFileSync(path.join(UI, 'index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script type="module" src="([^"]+)">/g)].map((m) => m[1]);
  assert.deepEqual(scripts, ['/view/controls.js', '/view/main.js']);
  const hinted = [...html.matchAll(/<link rel="modulepreload" href="([^"]+)">/g)].map((m) => m[1]);
  assert.equal(new Set(hinted).size, hinted.length, 'no module hinted twice');
  assert.deepEqual(new Set(hinted), moduleGraph(scripts));
  assert.equal(hinted[0], '/vendor/vexflow.js', 'the largest module first');
});
