#include "platform/gtk_webkit/navigation_policy.hpp"

#include <exception>
#include <string>

#include "bridge/external_opener.hpp"
#include "diagnostics.hpp"
#include "web/navigation_rule.hpp"

namespace keyvane::platform::gtk_webkit {
namespace {

void open_externally(const ShellState& state, const char* uri) {
  if (state.setup->external_opener == nullptr) {
    return;
  }
  // Nobody waits for this answer, so a failure can only be reported here.
  if (auto opened = state.setup->external_opener->open(uri); !opened) {
    report_problem(opened.error());
  }
}

void decide(const ShellState& state, WebKitPolicyDecision* decision,
            WebKitPolicyDecisionType type) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr) {
    webkit_policy_decision_ignore(decision);
    return;
  }
  // WebKitGTK does not say which frame navigates. It does not need to: the documents we serve
  // only let frames of our own origin load (their frame-src policy, see asset_scheme.cpp), and
  // WebKit blocks a frame's way elsewhere before asking here. So a navigation that leaves the
  // origin and reaches this point is the main frame's; a new-window request counts as one too.
  const web::Navigation navigation{
      .url = uri,
      .main_frame = true,
      .user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
  };
  switch (web::judge_navigation(navigation)) {
    case web::NavigationVerdict::kAllow:
      // There is one window: a request for another one is not granted even for our pages.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return;
    case web::NavigationVerdict::kOpenExternally:
      webkit_policy_decision_ignore(decision);
      open_externally(state, uri);
      return;
    case web::NavigationVerdict::kRefuse:
      webkit_policy_decision_ignore(decision);
      return;
  }
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  // Nothing may unwind into WebKit's C frames; when in doubt, stay put.
  try {
    decide(*static_cast<const ShellState*>(user_data), decision, type);
  } catch (const std::exception& error) {
    webkit_policy_decision_ignore(decision);
    report_problem(std::string("navigation refused: ") + error.what());
  }
  return TRUE;
}

}  // namespace

void install_navigation_policy(WebKitWebView* view, ShellState& state) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
}

}  // namespace keyvane::platform::gtk_webkit
