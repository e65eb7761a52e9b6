/*
 * Turns the text of one request into a dispatched command, and a result into answer text.
 * handle_request checks the request's shape and answers a malformed one itself; otherwise it hands
 * the sink to a Reply for the registry or the command to answer through. Refusals and results both
 * pass through encode_answer, so they share one wire form.
 */
#include "bridge/bridge_request.hpp"

#include <utility>

#include "bridge/error_texts.hpp"

namespace keyvane::bridge {

std::string encode_answer(const CommandResult& result) {
  const nlohmann::json answer =
      result ? nlohmann::json{{"ok", *result}} : nlohmann::json{{"err", result.error()}};
  // Text that is not valid UTF-8 is replaced rather than failing the whole answer.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_refusal(ChannelRefusal refusal, std::string_view app_origin) {
  switch (refusal) {
    case ChannelRefusal::kForeignPage:
      return encode_answer(std::unexpected(texts::foreign_page(app_origin)));
    case ChannelRefusal::kRequestNotText:
      break;
  }
  return encode_answer(std::unexpected(std::string(texts::kRequestNotJsonText)));
}

void handle_request(const CommandRegistry& registry, std::string_view window_label,
                    std::string_view request_text, AnswerSink send) {
  const auto refuse = [&send](std::string_view text) {
    send(encode_answer(std::unexpected(std::string(text))));
  };
  // With exceptions off, bad JSON gives a discarded value instead of throwing.
  const nlohmann::json request = nlohmann::json::parse(request_text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    refuse(texts::kRequestNotObject);
    return;
  }
  const auto name = request.find("name");
  if (name == request.end() || !name->is_string()) {
    refuse(texts::kRequestWithoutName);
    return;
  }
  const std::string& command = name->get_ref<const std::string&>();
  // The sink moves into the reply here, so refuse, which holds it by reference, must not be called
  // from this point on.
  const Reply reply([send = std::move(send)](CommandResult result) { send(encode_answer(result)); },
                    texts::command_gave_no_answer(command));
  const auto args = request.find("args");
  // Missing args become an empty object; other values, even null or an array, are passed on
  // unchanged.
  registry.dispatch(window_label, command, args == request.end() ? nlohmann::json::object() : *args,
                    reply);
}

}  // namespace keyvane::bridge
