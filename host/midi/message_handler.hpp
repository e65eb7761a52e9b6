#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/midi_port_library.hpp"

namespace keyvane::midi {

inline constexpr std::string_view kMidiMessageEvent = "midi-message";

// Emits an event to the page from any thread; the window shell's emit.
using EmitEvent =
    std::function<std::expected<void, std::string>(std::string_view event, const nlohmann::json&)>;

// The host's part of the MIDI callback: a message of three or more bytes goes to the page as
// "midi-message" with its first three bytes; shorter ones (program change, clock, active
// sensing, ...) go nowhere. Runs on the callback thread and takes no lock of the service.
platform::MidiMessageHandler make_message_handler(EmitEvent emit);

}  // namespace keyvane::midi
