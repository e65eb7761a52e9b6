#include "midi/midi_service.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include "bridge/error_texts.hpp"

namespace keyvane::midi {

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
  if (port_index >= ports.size()) {
    return std::unexpected(std::string(bridge::texts::kPortIndexOutOfRange));
  }
  const platform::MidiPortEntry& port = ports[port_index];
  auto opened = library_.open(port, make_message_handler(emit_));
  if (!opened) {
    return std::unexpected(std::move(opened.error()));
  }
  {
    std::lock_guard lock(state_.mutex);
    state_.connection.reset();
    state_.connection = std::move(*opened);
  }
  return port.name;
}

void MidiService::disconnect() {
  std::lock_guard lock(state_.mutex);
  state_.connection.reset();
}

}  // namespace keyvane::midi
