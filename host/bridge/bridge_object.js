// Installed at document start in every document of keyvane://localhost: the page's only way
// to reach the host. Requests travel as JSON text over the web view's message channel
// "keyvaneHost"; the host answers {"ok": value} or {"err": value}.
(() => {
  'use strict';
  const channel = window.webkit?.messageHandlers?.keyvaneHost;
  if (!channel || 'keyvaneHost' in window) {
    return;
  }
  // Taken now, so a page that replaces these globals cannot change the transport.
  const { parse, stringify } = JSON;
  const post = channel.postMessage.bind(channel);

  const call = (name, args = {}) =>
    post(stringify({ name: String(name), args })).then((reply) => {
      const answer = parse(reply);
      if (Object.hasOwn(answer, 'ok')) {
        return answer.ok;
      }
      throw answer.err;
    });

  // Event delivery arrives with the host's MIDI service. Until then the host answers
  // event.listen as an operation it does not build, and this promise rejects with that text.
  const subscribe = (event, listener) => {
    if (typeof listener !== 'function') {
      return Promise.reject(new TypeError('subscribe needs a listener function'));
    }
    return call('event.listen', { event: String(event) });
  };

  Object.defineProperty(window, 'keyvaneHost', {
    value: Object.freeze({ call, subscribe }),
    enumerable: true,
  });
})();
