#include "platform/gtk_webkit/bridge_channel.hpp"

#include <exception>
#include <string>

#include "app_config.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/injected_scripts.hpp"
#include "platform/navigation_rule.hpp"

namespace keyvane::platform::gtk_webkit {
namespace {

// The channel name bridge_object.js posts to.
constexpr const char* kChannelName = "keyvaneHost";

void add_user_script(WebKitUserContentManager* content, std::string_view source) {
  const std::string allowed_pages = std::string(config::kAppOrigin) + "/*";
  const char* const allow_list[] = {allowed_pages.c_str(), nullptr};
  const std::string text(source);
  WebKitUserScript* script =
      webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

std::string answer(const ShellState& state, JSCValue* message) {
  // The channel exists in every frame the view loads; the scripts that use it exist only in
  // our own pages, and only our own pages are answered.
  const char* page = webkit_web_view_get_uri(state.view);
  if (page == nullptr || !is_app_origin(page)) {
    return bridge::encode_answer(
        std::unexpected("The host answers only pages of " + std::string(config::kAppOrigin)));
  }
  if (!jsc_value_is_string(message)) {
    return bridge::encode_answer(
        std::unexpected(std::string("Malformed bridge request: not JSON text")));
  }
  char* text = jsc_value_to_string(message);
  std::string request(text);
  g_free(text);
  return bridge::answer_request(*state.setup->dispatcher, state.setup->window.label, request);
}

gboolean on_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer user_data) {
  std::string encoded;
  // Nothing may unwind into WebKit's C frames.
  try {
    encoded = answer(*static_cast<const ShellState*>(user_data), message);
  } catch (const std::exception& error) {
    encoded = bridge::encode_answer(std::unexpected(std::string(error.what())));
  }
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), encoded.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, ShellState& state) {
  add_user_script(content, bridge::kBridgeObjectScript);
  for (const std::string_view script : state.setup->user_scripts) {
    add_user_script(content, script);
  }
  const std::string signal = std::string("script-message-with-reply-received::") + kChannelName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kChannelName,
                                                                         nullptr);
}

}  // namespace keyvane::platform::gtk_webkit
