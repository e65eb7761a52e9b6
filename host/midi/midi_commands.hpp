#pragma once

#include <expected>
#include <string>

#include "bridge/command_registry.hpp"
#include "midi/midi_service.hpp"
#include "serial_worker.hpp"

namespace keyvane::midi {

// The MIDI service on a thread of its own, so the window never waits for the MIDI system.
using MidiWorker = ServiceWorker<MidiService>;

// list_midi_ports, connect_midi {portIndex} and disconnect_midi. Arguments are read at once,
// so a rejected call never reaches the service; the work itself runs on the worker, in the
// order the calls came, and answers from there.
std::expected<void, std::string> add_midi_commands(bridge::CommandRegistry& registry,
                                                   MidiWorker& midi);

}  // namespace keyvane::midi
