#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "midi/midi_service.hpp"
#include "serial_worker.hpp"

namespace keyvane::midi {

inline constexpr std::string_view kMidiMessageEvent = "midi-message";
// The open port, or its MIDI system, went away; the payload is the port's name.
inline constexpr std::string_view kMidiDisconnectedEvent = "midi-disconnected";

// Emits an event to the page from any thread; the window shell's emit.
using EmitEvent =
    std::function<std::expected<void, std::string>(std::string_view event, const nlohmann::json&)>;

// The input as the page hears it: "midi-message" with [status, data1, data2], and
// "midi-disconnected" with the port's name. A failed emit loses the event; there is nobody to
// tell.
MidiInput to_page(EmitEvent emit);

// The MIDI service on a thread of its own, so the window never waits for the MIDI system.
using MidiWorker = ServiceWorker<MidiService>;

// list_midi_ports, connect_midi {portIndex} and disconnect_midi. Arguments are read at once,
// so a rejected call never reaches the service; the work itself runs on the worker, in the
// order the calls came, and answers from there.
std::expected<void, std::string> add_midi_commands(bridge::CommandRegistry& registry,
                                                   MidiWorker& midi);

}  // namespace keyvane::midi
