#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "midi/message_forwarder.hpp"
#include "midi/midi_state.hpp"
#include "platform/midi_port_library.hpp"

namespace keyvane::midi {

// Lists, opens and closes MIDI input ports on request and keeps no schedule of its own: the
// page decides when. Used from one thread: the MIDI worker's.
class MidiService {
 public:
  MidiService(platform::MidiPortLibrary& library, MidiInput input)
      : library_(library), input_(std::move(input)) {}

  // The port names in the system's order; never fails and never touches the open connection.
  std::vector<std::string> list_ports();

  // Opens the port at `port_index` of a fresh list and answers its name. The port is opened
  // before the one open so far is closed, so a failure leaves that one open and delivering.
  std::expected<std::string, std::string> connect(std::uint64_t port_index);

  // Closes the open port, if there is one.
  void disconnect();

 private:
  platform::MidiPortLibrary& library_;
  MidiInput input_;
  MidiState state_;
};

}  // namespace keyvane::midi
