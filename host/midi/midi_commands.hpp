#pragma once

#include <expected>
#include <functional>
#include <string>

#include "bridge/command_registry.hpp"
#include "midi/midi_service.hpp"

namespace keyvane::midi {

// Runs a piece of MIDI work somewhere; the start routine hands it the service's own thread.
using RunMidiWork = std::function<void(std::function<void()> work)>;

// list_midi_ports, connect_midi {portIndex} and disconnect_midi. Arguments are read at once,
// so a rejected call never reaches the service; the work itself runs through `run`, in the
// order the calls came, and answers from there.
std::expected<void, std::string> add_midi_commands(bridge::CommandRegistry& registry,
                                                   MidiService& service, RunMidiWork run);

}  // namespace keyvane::midi
