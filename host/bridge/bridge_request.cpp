#include "bridge/bridge_request.hpp"

namespace keyvane::bridge {
namespace {

CommandResult dispatch_request(const Dispatcher& dispatcher, std::string_view window_label,
                               std::string_view request_text) {
  const nlohmann::json request = nlohmann::json::parse(request_text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    return std::unexpected(std::string("Malformed bridge request: not a JSON object"));
  }
  const auto name = request.find("name");
  if (name == request.end() || !name->is_string()) {
    return std::unexpected(std::string("Malformed bridge request: no command name"));
  }
  const auto args = request.find("args");
  const nlohmann::json no_args = nlohmann::json::object();
  return dispatcher.dispatch(window_label, name->get_ref<const std::string&>(),
                             args == request.end() ? no_args : *args);
}

}  // namespace

std::string encode_answer(const CommandResult& result) {
  const nlohmann::json answer =
      result ? nlohmann::json{{"ok", *result}} : nlohmann::json{{"err", result.error()}};
  // Text that is not valid UTF-8 is replaced rather than failing the whole answer.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string answer_request(const Dispatcher& dispatcher, std::string_view window_label,
                           std::string_view request_text) {
  return encode_answer(dispatch_request(dispatcher, window_label, request_text));
}

}  // namespace keyvane::bridge
