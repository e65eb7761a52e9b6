#include "platform/gtk_webkit/bridge_channel.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "app_config.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/injected_scripts.hpp"
#include "web/app_origin.hpp"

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

// Sends the answer on the main loop, whenever and from whichever thread it comes; only the
// first answer goes out. The message's script context is kept to build the answer in.
bridge::AnswerSink answer_sink(const ShellState& state, JSCValue* message,
                               WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  JSCContext* context = jsc_value_get_context(message);
  g_object_ref(context);
  MainLoopQueue* main_loop = state.main_loop;
  auto sent = std::make_shared<std::atomic<bool>>(false);
  return [main_loop, reply, context, sent](std::string encoded) {
    if (sent->exchange(true)) {
      return;
    }
    main_loop->run_on_main([reply, context, encoded = std::move(encoded)] {
      JSCValue* value = jsc_value_new_string(context, encoded.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_object_unref(context);
      webkit_script_message_reply_unref(reply);
    });
  };
}

void handle(const ShellState& state, JSCValue* message, bridge::AnswerSink send) {
  // The channel exists in every frame the view loads; the scripts that use it exist only in
  // our own pages, and only our own pages are answered.
  const char* page = webkit_web_view_get_uri(state.view);
  if (page == nullptr || !web::is_app_origin(page)) {
    send(bridge::encode_refusal(bridge::ChannelRefusal::kForeignPage, config::kAppOrigin));
    return;
  }
  if (!jsc_value_is_string(message)) {
    send(bridge::encode_refusal(bridge::ChannelRefusal::kRequestNotText, config::kAppOrigin));
    return;
  }
  char* text = jsc_value_to_string(message);
  std::string request(text);
  g_free(text);
  bridge::handle_request(*state.setup->commands, state.setup->window.label, request,
                         std::move(send));
}

gboolean on_message(WebKitUserContentManager* /*content*/, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer user_data) {
  const auto& state = *static_cast<const ShellState*>(user_data);
  bridge::AnswerSink send = answer_sink(state, message, reply);
  // Nothing may unwind into WebKit's C frames.
  try {
    handle(state, message, send);
  } catch (const std::exception& error) {
    send(bridge::encode_answer(std::unexpected(std::string(error.what()))));
  }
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
