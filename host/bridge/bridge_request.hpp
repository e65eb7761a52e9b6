#pragma once

#include <string>
#include <string_view>

#include "bridge/command_result.hpp"
#include "bridge/dispatcher.hpp"

namespace keyvane::bridge {

// The wire form of an answer: {"ok": value} or {"err": text}, as JSON text.
std::string encode_answer(const CommandResult& result);

// Handles one request as the bridge object sends it, {"name": "...", "args": {...}}, from the
// window with this label, and returns the encoded answer.
std::string answer_request(const Dispatcher& dispatcher, std::string_view window_label,
                           std::string_view request_text);

}  // namespace keyvane::bridge
