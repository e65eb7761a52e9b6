#pragma once

#include <memory>
#include <mutex>

#include "platform/midi_port_library.hpp"

namespace keyvane::midi {

// The host's MIDI state: at most one open input connection, for the life of the process.
// Only connecting and disconnecting take the lock; the MIDI callback never does, so closing a
// connection under the lock cannot wait on a callback that waits on the lock.
struct MidiState {
  std::mutex mutex;
  std::unique_ptr<platform::MidiInputConnection> connection;
};

}  // namespace keyvane::midi
