/*
 * Keeps at most one MIDI input connection and swaps it on request. connect() lists the ports
 * afresh, gives the chosen one a forwarder of its own, opens it, and only then lets go of the
 * previous connection. A refused open comes back as a structured failure, which describe() turns
 * into the text the page gets.
 */
#include "midi/midi_service.hpp"

#include <memory>
#include <utility>

#include "midi/midi_texts.hpp"

namespace keyvane::midi {
namespace {

// For example, kNotConnected from kJack with code 17 gives "could not open JACK MIDI input port:
// the port was not connected (17)".
std::string describe(const platform::MidiOpenFailure& failure) {
  using Kind = platform::MidiOpenFailure::Kind;
  switch (failure.kind) {
    case Kind::kPortGone:
      return std::string(texts::kInvalidPort);
    case Kind::kLibraryError:
      return texts::midi_port_not_opened(failure.system, failure.message);
    case Kind::kPortDidNotOpen:
      return texts::midi_port_not_opened(failure.system, texts::kPortDidNotOpen);
    case Kind::kInputPortNotRegistered:
      return texts::midi_port_not_opened(failure.system, texts::kInputPortNotRegistered);
    case Kind::kClientNotActivated:
      return texts::midi_port_not_opened(failure.system, texts::kClientNotActivated);
    case Kind::kNotConnected:
      return texts::midi_port_not_opened(failure.system, texts::port_not_connected(failure.code));
    case Kind::kDeviceAllocated:
      return texts::midi_port_not_created(failure.system) + " (" +
             std::string(texts::kDeviceAllocated) + ")";
    case Kind::kDeviceNotOpened:
      return texts::midi_port_not_created(failure.system);
    case Kind::kBufferNotPrepared:
      return texts::midi_port_not_initialized(failure.system, texts::kPrepareHeader);
    case Kind::kBufferNotAdded:
      return texts::midi_port_not_initialized(failure.system, texts::kAddBuffer);
    case Kind::kNotStarted:
      return texts::midi_port_not_started(failure.system);
  }
  // Reached only when kind holds none of the values listed above.
  return std::string(texts::kInvalidPort);
}

}  // namespace

std::vector<std::string> MidiService::list_ports() {
  std::vector<std::string> names;
  for (platform::MidiPortEntry& port : library_.input_ports()) {
    names.push_back(std::move(port.name));
  }
  return names;
}

std::expected<std::string, std::string> MidiService::connect(std::uint64_t port_index) {
  // The index names a port of the list as it is now, not of any list the page saw before.
  const std::vector<platform::MidiPortEntry> ports = library_.input_ports();
  // With two ports, 0 and 1 pass and 2 is refused; with an empty list even 0 is refused, so the
  // lookup below stays in range.
  if (port_index >= ports.size()) {
    return std::unexpected(std::string(texts::kPortIndexOutOfRange));
  }
  const platform::MidiPortEntry& port = ports[port_index];
  // The handler and the lost callback share the forwarder, which goes when the connection
  // has closed and released both.
  auto forwarder = std::make_shared<MessageForwarder>(input_, port.name);
  // The forwarder's thread is already running here, so a message that arrives while the port is
  // still opening is queued and passed on.
  auto opened = library_.open(
      port, [forwarder](std::span<const std::uint8_t> message) { forwarder->message(message); },
      [forwarder] { forwarder->lost(); });
  if (!opened) {
    return std::unexpected(describe(opened.error()));
  }
  // Until this line both ports are open, each with its own forwarder and queue.
  state_.connection.reset();
  state_.connection = std::move(*opened);
  return port.name;
}

void MidiService::disconnect() {
  // When the connection releases its callbacks, the forwarder's destructor passes on what is still
  // queued and joins its thread.
  state_.connection.reset();
}

}  // namespace keyvane::midi
