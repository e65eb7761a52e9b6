/*
 * Turns a start request into JSON text and back, through three fixed keys that both functions
 * spell out separately.
 */
#include "platform/start_request_message.hpp"

#include <nlohmann/json.hpp>

namespace keyvane::platform {

std::string encode_start_request(const StartRequest& start) {
  const nlohmann::json message = {
      {"args", start.args},
      {"workingDirectory", start.working_directory},
      {"activationToken", start.activation_token},
  };
  // The default error handler would throw on bytes that are not UTF-8.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<StartRequest> decode_start_request(std::string_view text) {
  // Malformed text gives a discarded value here instead of an exception, and the object check
  // below turns it away.
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) {
    return std::nullopt;
  }
  StartRequest start;
  const auto args = message.find("args");
  if (args != message.end() && args->is_array()) {
    for (const nlohmann::json& arg : *args) {
      // Other entries are skipped: ["a", 1, "b"] gives a, b.
      if (arg.is_string()) {
        start.args.push_back(arg.get<std::string>());
      }
    }
  }
  const auto text_member = [&message](const char* key) {
    const auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  start.working_directory = text_member("workingDirectory");
  start.activation_token = text_member("activationToken");
  return start;
}

}  // namespace keyvane::platform
