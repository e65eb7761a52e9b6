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

// Handles one request as the bridge object sends it, {"name": "...", "args": {...}}, from the
// window with this label.
void handle_request(const CommandRegistry& registry, std::string_view window_label,
                    std::string_view request_text, AnswerSink send);

}  // namespace keyvane::bridge
