/*
 * Builds the page script by joining text: an opening that checks the origin and sets up the
 * channel, the bridge object, the clean-up, the user scripts and the closing. As everything sits
 * inside one function, the early returns of the opening skip all that follows.
 */
#include "platform/webview2/page_scripts.hpp"

namespace keyvane::platform::webview2 {
namespace {

// Requests go out as {id, request}; the host answers {keyvaneReply: id, answer} through
// PostWebMessageAsJson, `answer` being the JSON text bridge_object.js parses.
constexpr std::string_view kOpening = R"js((() => {
  'use strict';
  if (window.location.protocol !== 'keyvane:' || window.location.host !== 'localhost') {
    return;
  }
  const webview = window.chrome?.webview;
  if (!webview) {
    return;
  }
  const send = webview.postMessage.bind(webview);
  const waiting = new Map();
  let lastRequest = 0;
  webview.addEventListener('message', (event) => {
    const data = event.data;
    if (data === null || typeof data !== 'object' || !waiting.has(data.keyvaneReply)) {
      return;
    }
    const resolve = waiting.get(data.keyvaneReply);
    waiting.delete(data.keyvaneReply);
    resolve(data.answer);
  });
  const keyvaneHost = Object.freeze({
    postMessage: (request) =>
      new Promise((resolve) => {
        const id = ++lastRequest;
        waiting.set(id, resolve);
        send({ id, request });
      }),
  });
  Object.defineProperty(window, 'webkit', {
    value: { messageHandlers: { keyvaneHost } },
    configurable: true,
  });
  try {
)js";

// `finally` removes the temporary object even when the bridge object throws; the user scripts then
// do not run.
constexpr std::string_view kAfterBridge = R"js(
  } finally {
    delete window.webkit;
  }
)js";

constexpr std::string_view kClosing = "\n})();\n";

}  // namespace

std::string document_created_script(std::string_view bridge_object,
                                    std::span<const std::string_view> user_scripts) {
  std::string script(kOpening);
  script += bridge_object;
  script += kAfterBridge;
  for (const std::string_view user_script : user_scripts) {
    // The line break keeps a script that ends in a // comment from swallowing the next. The
    // scripts share one strict function scope, so their top-level declarations do not become
    // globals.
    script += '\n';
    script += user_script;
  }
  script += kClosing;
  return script;
}

}  // namespace keyvane::platform::webview2
