// Installed at document start after the bridge object: links that ask for a new window
// (target "_blank", or Ctrl/Shift held) to http, https, mailto or tel open in the system's
// browser or mail program, and the window stays where it is.
(() => {
  'use strict';
  const host = window.keyvaneHost;
  if (!host) {
    return;
  }
  const OPENABLE_SCHEMES = Object.freeze(['http:', 'https:', 'mailto:', 'tel:']);
  const MAIN_BUTTON = 0;

  // SVG links keep href and target as animated strings.
  const text = (value) => (typeof value === 'string' ? value : (value?.baseVal ?? ''));

  const onClick = (event) => {
    if (event.defaultPrevented || event.button !== MAIN_BUTTON || event.metaKey || event.altKey) {
      return;
    }
    const anchor = event
      .composedPath()
      .find((node) => typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
    if (!anchor) {
      return;
    }
    const href = text(anchor.href);
    if (href === '') {
      return;
    }
    if (text(anchor.target) !== '_blank' && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    let url;
    try {
      url = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!OPENABLE_SCHEMES.includes(url.protocol)) {
      return;
    }
    event.preventDefault();
    // Not awaited: the page goes on while the system opens the address.
    host.call('opener.open_url', { url: url.href }).catch((error) => {
      console.error('Opening a link failed:', error);
    });
  };

  // Bubbling phase on the window: the document's own handlers have run by then, so a link
  // they handled (defaultPrevented) is left alone.
  window.addEventListener('click', onClick);
})();
