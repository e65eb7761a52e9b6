#pragma once

#include <span>
#include <string>
#include <string_view>

namespace keyvane::platform::webview2 {

// WebView2 runs a document-created script in every document of every origin, so the bridge
// object, its message channel and the setup's scripts go in as one script that does nothing
// outside keyvane://localhost. The channel gives bridge_object.js the transport it expects
// (postMessage answering a promise) over chrome.webview's messages, and is gone again before
// the page's own scripts run.
std::string document_created_script(std::string_view bridge_object,
                                    std::span<const std::string_view> user_scripts);

}  // namespace keyvane::platform::webview2
