#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/single_instance.hpp"

namespace keyvane::platform {

// A later start's request as it travels to the running instance, the same on every system:
// a JSON object. Arguments need not be valid UTF-8; what cannot be written is replaced, never
// fails the start.
std::string encode_start_request(const StartRequest& start);

// Nothing for a message that is no JSON object; members of the wrong type are left empty.
std::optional<StartRequest> decode_start_request(std::string_view text);

}  // namespace keyvane::platform
