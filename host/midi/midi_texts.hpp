#pragma once

// The texts with which the MIDI commands answer the page; the page and its tests rely on them
// word for word.

#include <string>
#include <string_view>

#include "platform/midi_port_library.hpp"

namespace keyvane::midi::texts {

// The system's name as the user knows it.
inline std::string_view system_name(platform::MidiSystem system) {
  switch (system) {
    case platform::MidiSystem::kAlsaSequencer:
      return "ALSA sequencer";
    case platform::MidiSystem::kJack:
      return "JACK";
    case platform::MidiSystem::kWindowsMultimedia:
      return "Windows MM";
  }
  return "MIDI";
}

inline constexpr std::string_view kPortIndexOutOfRange = "Port index out of range";
// The port asked for has gone since it was listed.
inline constexpr std::string_view kInvalidPort = "invalid port";

// The MIDI system refused to open a port; `reason` is its own description or one of the
// reasons below.
inline std::string midi_port_not_opened(platform::MidiSystem system, std::string_view reason) {
  return "could not open " + std::string(system_name(system)) +
         " MIDI input port: " + std::string(reason);
}

inline constexpr std::string_view kPortDidNotOpen = "the port did not open";
inline constexpr std::string_view kInputPortNotRegistered = "the input port was not registered";
inline constexpr std::string_view kClientNotActivated = "the client was not activated";

inline std::string port_not_connected(int error) {
  return "the port was not connected (" + std::to_string(error) + ")";
}

// Windows Multimedia's refusals name the step that failed, not a reason.
inline std::string midi_port_not_created(platform::MidiSystem system) {
  return "could not create " + std::string(system_name(system)) + " MIDI input port";
}

inline constexpr std::string_view kDeviceAllocated = "MMSYSERR_ALLOCATED";

inline std::string midi_port_not_initialized(platform::MidiSystem system, std::string_view step) {
  return "could not initialize " + std::string(system_name(system)) + " MIDI input port (" +
         std::string(step) + ")";
}

inline constexpr std::string_view kPrepareHeader = "PrepareHeader";
inline constexpr std::string_view kAddBuffer = "AddBuffer";

inline std::string midi_port_not_started(platform::MidiSystem system) {
  return "could not start " + std::string(system_name(system)) + " MIDI input port";
}

}  // namespace keyvane::midi::texts
