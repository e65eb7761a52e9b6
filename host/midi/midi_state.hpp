#pragma once

#include <memory>

#include "platform/midi_port_library.hpp"

namespace keyvane::midi {

// The host's MIDI state: at most one open input connection, for the life of the process. Only
// the MIDI worker's thread touches it; the MIDI callback never does, so closing a connection
// cannot wait on a callback that waits on the state.
struct MidiState {
  std::unique_ptr<platform::MidiInputConnection> connection;
};

}  // namespace keyvane::midi
