#include "platform/gtk_webkit/rendering_policy.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics.hpp"
#include "web/compositing_choice.hpp"

namespace keyvane::platform::gtk_webkit {
namespace {

// The page is text and a few small SVG drawings that change all at once, with no animation:
// compositing layers buy it nothing, and on a machine without a GPU WebKit composites through
// software GL, which costs memory, start-up and every frame. Measured with bench/compare
// under Xvfb (software GL, 2 cores shared with other work, so a heavily loaded machine),
// painted directly against compositing always on (WebKit's default here), medians of 3
// alternating runs: spawn to first frame 9.7 s against 24.0 s, process-tree PSS 227 MB
// against 327 MB, idle CPU over 10 s 0.08 s against 0.15 s, Space to the next frame 47 ms
// against 66 ms. With a GPU, compositing would still only add a GL context and its buffers
// for this page; KEYVANE_HARDWARE_ACCELERATION=always brings it back for drivers or
// desktops where direct painting misbehaves.
constexpr web::Compositing kBuiltInCompositing = web::Compositing::kNever;

}  // namespace

void apply_rendering_policy(WebKitWebView* view) {
  const std::string variable_name(web::kCompositingVariable);
  const char* value = std::getenv(variable_name.c_str());
  auto override_read = web::read_compositing_override(
      value != nullptr ? std::optional<std::string_view>(value) : std::nullopt);
  if (!override_read) {
    report_problem(override_read.error());
  }
  const web::Compositing compositing =
      override_read.value_or(std::nullopt).value_or(kBuiltInCompositing);
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   compositing == web::Compositing::kAlways
                                                       ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace keyvane::platform::gtk_webkit
