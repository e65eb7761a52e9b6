#include "platform/rtmidi/port_names.hpp"

#include <algorithm>
#include <string>

namespace keyvane::platform::rtmidi {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "20:0" at the end of an ALSA port's name, after a space.
std::optional<std::string_view> alsa_address(std::string_view rtmidi_name) {
  const auto space = rtmidi_name.rfind(' ');
  if (space == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view address = rtmidi_name.substr(space + 1);
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || !all_digits(address.substr(0, colon)) ||
      !all_digits(address.substr(colon + 1))) {
    return std::nullopt;
  }
  return address;
}

// JACK gives a second client of a taken name a number: keyvane-midi-01.
bool is_own_client(std::string_view client) {
  if (!client.starts_with(kClientName)) {
    return false;
  }
  const std::string_view rest = client.substr(kClientName.size());
  return rest.empty() || (rest.front() == '-' && all_digits(rest.substr(1)));
}

std::string_view client_of(std::string_view port_name) {
  return port_name.substr(0, port_name.find(':'));
}

}  // namespace

std::optional<MidiPortEntry> describe_port(MidiSystem system, std::string_view rtmidi_name) {
  if (rtmidi_name.empty() || is_own_client(client_of(rtmidi_name))) {
    return std::nullopt;
  }
  if (system == MidiSystem::kJack) {
    return MidiPortEntry{std::string(rtmidi_name), "jack " + std::string(rtmidi_name)};
  }
  if (client_of(rtmidi_name) == "Midi Through") {
    return std::nullopt;
  }
  // Without the numbers the name would be the whole identity; keep it rather than guess.
  const auto address = alsa_address(rtmidi_name);
  if (!address) {
    return MidiPortEntry{std::string(rtmidi_name), "alsa " + std::string(rtmidi_name)};
  }
  const std::string_view name = rtmidi_name.substr(0, rtmidi_name.size() - address->size() - 1);
  return MidiPortEntry{std::string(name), "alsa " + std::string(*address)};
}

}  // namespace keyvane::platform::rtmidi
