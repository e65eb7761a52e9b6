/*
 * Lets a WebDriver session drive the one view the shell already has. When a session starts, it is
 * told the application's name and version and gets a handler that answers its request for a view.
 * Both handlers receive the same ShellState pointer, so the state must stay alive as long as their
 * signals can fire.
 */
#include "platform/gtk_webkit/automation.hpp"

#include <string>

namespace keyvane::platform::gtk_webkit {
namespace {

// The session asks for a browsing context; the one window's view is the only one there is.
WebKitWebView* on_create_web_view(WebKitAutomationSession* /*session*/, gpointer user_data) {
  // Read when the session asks, not when the handler is connected: the shell calls
  // allow_automation before it has set view.
  return static_cast<const ShellState*>(user_data)->view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer user_data) {
  const auto* state = static_cast<const ShellState*>(user_data);
  const ApplicationInfo& application = state->setup->application;
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(application.name);
  webkit_application_info_set_name(info, name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(application.major),
                                      static_cast<guint64>(application.minor),
                                      static_cast<guint64>(application.micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user_data);
}

}  // namespace

bool automation_requested() {
  // Only presence counts: a variable set to an empty value also gives true.
  return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

void allow_automation(WebKitWebContext* context, ShellState& state) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &state);
}

}  // namespace keyvane::platform::gtk_webkit
