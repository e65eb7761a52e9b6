// The host's link script (host/bridge/link_opener.js) against a stand-in window: which clicks
// on which links go to the system's opener, and which are left to the page.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import vm from 'node:vm';

const SOURCE = await readFile(
  new URL('../../../host/bridge/link_opener.js', import.meta.url),
  'utf8',
);

// A window with a bridge object whose calls are recorded; answers the click listener.
function hostWindow() {
  const opened = [];
  let onClick = null;
  const window = {
    keyvaneHost: {
      call(name, args) {
        opened.push({ name, ...args });
        return Promise.resolve(null);
      },
    },
    document: { baseURI: 'keyvane://localhost/index.html' },
    addEventListener(type, listener) {
      if (type === 'click') onClick = listener;
    },
    URL,
    console,
  };
  window.window = window;
  vm.createContext(window);
  vm.runInContext(SOURCE, window);
  return { opened, click: (event) => onClick(event) };
}

// A click on `anchor` (an <a> as the engine shows it) with the given button and keys.
function clickOn(anchor, { button = 0, ...keys } = {}) {
  const event = {
    button,
    ctrlKey: false,
    shiftKey: false,
    metaKey: false,
    altKey: false,
    defaultPrevented: false,
    ...keys,
    prevented: false,
    preventDefault() {
      this.prevented = true;
    },
    composedPath: () =>
      anchor
        ? [{ nodeName: 'SPAN' }, { nodeName: 'A', target: '', ...anchor }, { nodeName: 'BODY' }]
        : [{ nodeName: 'DIV' }],
  };
  return event;
}

const NEW_WINDOW = { href: 'https://example.org/a', target: '_blank' };

test('a main-button click on a new-window link opens it outside, and only that', () => {
  const cases = [
    { what: 'target _blank', event: clickOn(NEW_WINDOW), opens: 'https://example.org/a' },
    {
      what: 'Ctrl held',
      event: clickOn({ href: 'https://example.org/c' }, { ctrlKey: true }),
      opens: 'https://example.org/c',
    },
    {
      what: 'Shift held',
      event: clickOn({ href: 'http://example.org/s' }, { shiftKey: true }),
      opens: 'http://example.org/s',
    },
    {
      what: 'an SVG link',
      event: clickOn({
        href: { baseVal: 'https://example.org/svg' },
        target: { baseVal: '_blank' },
      }),
      opens: 'https://example.org/svg',
    },
    { what: 'a plain link', event: clickOn({ href: 'https://example.org/p' }), opens: null },
    { what: 'Meta held', event: clickOn(NEW_WINDOW, { metaKey: true }), opens: null },
    { what: 'Alt held', event: clickOn(NEW_WINDOW, { altKey: true }), opens: null },
    { what: 'the middle button', event: clickOn(NEW_WINDOW, { button: 1 }), opens: null },
    { what: 'the right button', event: clickOn(NEW_WINDOW, { button: 2 }), opens: null },
    {
      what: 'handled by the page',
      event: clickOn(NEW_WINDOW, { defaultPrevented: true }),
      opens: null,
    },
    { what: 'no link', event: clickOn(null), opens: null },
    { what: 'an empty href', event: clickOn({ href: '', target: '_blank' }), opens: null },
  ];
  for (const { what, event, opens } of cases) {
    const { opened, click } = hostWindow();
    click(event);
    assert.deepEqual(opened, opens ? [{ name: 'opener.open_url', url: opens }] : [], what);
    assert.equal(event.prevented, opens !== null, what);
  }
});

test('only http, https, mailto and tel leave the program', () => {
  const cases = [
    ['mailto:someone@example.org', 'mailto:someone@example.org'],
    ['tel:+441234567', 'tel:+441234567'],
    ['HTTPS://Example.org/Up', 'https://example.org/Up'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['data:text/html,hi', null],
    ['ftp://example.org/file', null],
    ['keyvane://localhost/other.html', null],
    // Relative to the page: our own scheme, so it stays.
    ['other.html', null],
    ['http://[bad', null],
  ];
  for (const [href, opens] of cases) {
    const { opened, click } = hostWindow();
    const event = clickOn({ href, target: '_blank' });
    click(event);
    assert.deepEqual(opened, opens ? [{ name: 'opener.open_url', url: opens }] : [], href);
    assert.equal(event.prevented, opens !== null, href);
  }
});
