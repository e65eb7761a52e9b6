#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "bridge/command_result.hpp"

namespace keyvane::bridge {

// The wire form of an answer: {"ok": value} or {"err": text}, as JSON text.
std::string encode_answer(const CommandResult& result);

// Hands the encoded answer back to the page; called exactly once per request, possibly later
// and from another thread.
using AnswerSink = std::function<void(std::string encoded_answer)>;

// Requests the channel turns away before they are read.
enum class ChannelRefusal {
  kForeignPage,     // from a page not of `app_origin`
  kRequestNotText,  // the message is not a string
};

// The encoded answer to a refused request.
std::string encode_refusal(ChannelRefusal refusal, std::string_view app_origin);

// Handles one request as the bridge object sends it, {"name": "...", "args": {...}}, from the
// window with this label.
void handle_request(const CommandRegistry& registry, std::string_view window_label,
                    std::string_view request_text, AnswerSink send);

}  // namespace keyvane::bridge
