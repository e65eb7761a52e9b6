#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace keyvane::platform {

// One MIDI input port as the system lists it now.
struct MidiPortEntry {
  // What the user sees; two keyboards of one model share it.
  std::string name;
  // The system's own lasting id of the port, which tells such keyboards apart.
  std::string identity;

  bool operator==(const MidiPortEntry&) const = default;
};

// Called on the MIDI system's callback thread, which may be a realtime one, with one complete
// message at a time (a system-exclusive message may come as its first bytes only). It must
// never wait.
using MidiMessageHandler = std::function<void(std::span<const std::uint8_t> message)>;

// Called, from any of the MIDI system's threads, when an open port's source or the system
// itself went away while the port was open: nothing more will come through it. It must never
// wait. Systems that cannot tell never call it.
using MidiPortLost = std::function<void()>;

// The MIDI systems there are port libraries for. The Linux one speaks the first two, in this
// order; the Windows one speaks Windows Multimedia.
enum class MidiSystem { kAlsaSequencer, kJack, kWindowsMultimedia };

// Why a port did not open. The MIDI service puts it into words for the page.
struct MidiOpenFailure {
  enum class Kind {
    // The port is no longer listed, or its system has gone.
    kPortGone,
    // The library refused; `message` is its own description.
    kLibraryError,
    // The library reported nothing, yet the port is not open.
    kPortDidNotOpen,
    // Our own input port, which the source is connected to, could not be made.
    kInputPortNotRegistered,
    kClientNotActivated,
    // The source could not be connected to our port; `code` is the system's error number.
    kNotConnected,
    // The system holds the device for another connection, ours or someone else's.
    kDeviceAllocated,
    // The system refused to open the device for another reason.
    kDeviceNotOpened,
    // A buffer for system-exclusive input could not be prepared, or handed to the system.
    kBufferNotPrepared,
    kBufferNotAdded,
    // The device opened, but input did not start.
    kNotStarted,
  };

  Kind kind = Kind::kPortGone;
  MidiSystem system = MidiSystem::kAlsaSequencer;
  std::string message;
  int code = 0;

  bool operator==(const MidiOpenFailure&) const = default;
};

// One open input port. Destroying it closes it: input stops, and only then are the message
// handler and the lost callback released, so neither is called afterwards. Problems while closing
// are written to standard error.
class MidiInputConnection {
 public:
  virtual ~MidiInputConnection() = default;
};

// The MIDI system's input side, as the MIDI service uses it. Callable from any thread, one
// call at a time.
class MidiPortLibrary {
 public:
  virtual ~MidiPortLibrary() = default;

  // The input ports, in the system's order; a library may answer the list as last announced,
  // a moment behind a change. Never fails: without a MIDI system there are no ports.
  virtual std::vector<MidiPortEntry> input_ports() = 0;

  // Looks the port up again by its identity and opens it, with every kind of message let
  // through. Fails with kPortGone when the port has gone, or with the system's reason; on
  // failure nothing stays open.
  virtual std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> open(
      const MidiPortEntry& port, MidiMessageHandler handler, MidiPortLost lost) = 0;
};

// The port library of the platform this executable is built for.
std::unique_ptr<MidiPortLibrary> make_midi_port_library();

}  // namespace keyvane::platform
