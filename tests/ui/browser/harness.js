// Serves the UI document on loopback the way the host does (ui/ at "/" with index.html as the
// build writes it, the vendored files at "/vendor/") and drives Debian's Chromium against it.

import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { servedDocument } from '../../../tools/page-document.mjs';
import { writeVendorFiles } from '../../../tools/vendor.mjs';

const REPO = fileURLToPath(new URL('../../../', import.meta.url));
const UI_DIR = path.join(REPO, 'ui');
const VENDOR_DIR = path.join(REPO, 'build', 'vendor');
export const ARTIFACTS_DIR = path.join(REPO, 'test-results');

const CONTENT_TYPES = Object.freeze({
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2',
  '.txt': 'text/plain; charset=utf-8',
  '.ogg': 'audio/ogg',
});

function fileFor(urlPath) {
  const [base, prefix] = urlPath.startsWith('/vendor/') ? [VENDOR_DIR, '/vendor/'] : [UI_DIR, '/'];
  const resolved = path.resolve(
    base,
    decodeURIComponent(urlPath.slice(prefix.length)) || 'index.html',
  );
  return resolved.startsWith(base + path.sep) ? resolved : null;
}

export async function startServer() {
  if (
    !existsSync(path.join(VENDOR_DIR, 'vexflow.js')) ||
    !existsSync(path.join(VENDOR_DIR, 'piano'))
  ) {
    await writeVendorFiles(VENDOR_DIR);
  }
  const document = await servedDocument(UI_DIR);
  const served = (file) => (file === path.join(UI_DIR, 'index.html') ? document : readFile(file));
  const server = http.createServer(async (request, response) => {
    const urlPath = new URL(request.url, 'http://localhost').pathname;
    // An empty page of the same origin, for seeding local storage before the first load.
    if (urlPath === '/__blank') {
      response
        .writeHead(200, { 'content-type': 'text/html' })
        .end('<!doctype html><title>blank</title>');
      return;
    }
    const file = fileFor(urlPath);
    try {
      if (!file) throw new Error('outside the served folders');
      const body = await served(file);
      response.writeHead(200, {
        'content-type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * Opens the page in a fresh context. `storage` seeds local storage before the first
 * load; `initScript` runs before the page's own scripts; `route` intercepts requests;
 * `beforeLoad(page)` runs last before the load (to install a fake clock, for instance).
 * Waits for the first chord unless `waitForChord` is false.
 */
export async function openPage(browser, origin, options = {}) {
  const {
    storage,
    initScript,
    initArg,
    route,
    beforeLoad,
    waitForChord = true,
    viewport,
  } = options;
  const context = await browser.newContext({ viewport: viewport ?? { width: 1200, height: 800 } });
  const page = await context.newPage();
  page.consoleErrors = [];
  page.on('pageerror', (error) => page.consoleErrors.push(String(error)));
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  if (storage) {
    await page.goto(`${origin}/__blank`);
    await page.evaluate((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  if (initScript) await page.addInitScript(initScript, initArg);
  if (route) await route(page);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${origin}/index.html`);
  if (waitForChord) await page.waitForSelector('#output svg');
  return page;
}

/**
 * Takes the focus off the control a click left it on, so that Space advances again (on a
 * focused control Space works that control).
 */
export function blurFocus(page) {
  return page.evaluate(() => document.activeElement?.blur());
}

/**
 * Waits until every colour fade and fade-in has ended, so that what is measured is what the
 * page settles on; a fixed pause is too short on a busy machine.
 */
export function transitionsEnded(page) {
  return page.waitForFunction(() =>
    document
      .getAnimations()
      .every(
        (animation) => !(animation instanceof CSSTransition) || animation.playState === 'finished',
      ),
  );
}

/** Text of an element by id. */
export function textOf(page, id) {
  return page.locator(`#${id}`).textContent();
}

/** The pixels of a PNG image as { width, height, data } with four bytes per pixel (RGBA). */
export function pixelsOf(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    return { width: image.width, height: image.height, data: Array.from(data) };
  }, png.toString('base64'));
}

/**
 * Init script: Math.random answers from window.__randomQueue while it holds numbers,
 * and falls back to the real generator afterwards.
 */
export function queuedRandom() {
  const real = Math.random;
  window.__randomQueue = [];
  Math.random = () => (window.__randomQueue.length ? window.__randomQueue.shift() : real());
}

/** Init script: an engine without Web MIDI. */
export function withoutWebMidi() {
  delete Navigator.prototype.requestMIDIAccess;
}

/**
 * One server and one browser for a test file: call from a top-level `before`, and
 * register `env.close` with a top-level `after`.
 */
export async function setUpBrowser() {
  const server = await startServer();
  const browser = await launchBrowser();
  return {
    server,
    browser,
    open: (options) => openPage(browser, server.origin, options),
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
