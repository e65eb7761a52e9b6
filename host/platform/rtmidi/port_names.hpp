#pragma once

#include <optional>
#include <string_view>

#include "platform/midi_port_library.hpp"

namespace keyvane::platform::rtmidi {

using platform::MidiSystem;

// The client name under which the host's own ports appear.
inline constexpr std::string_view kClientName = "keyvane-midi";

// The entry for a port as RtMidi names it, or nothing for a port that carries no keyboard:
// ALSA's "Midi Through" and the host's own ports. The identity is the system's own: the
// ALSA client:port numbers (RtMidi names ALSA ports "client name:port name 20:0"), or the
// full JACK port name.
std::optional<MidiPortEntry> describe_port(MidiSystem system, std::string_view rtmidi_name);

}  // namespace keyvane::platform::rtmidi
