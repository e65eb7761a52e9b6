// The system's own midiIn functions, and the port library over them that the program uses.

#include "platform/winmm/winmm_port_library.hpp"

namespace keyvane::platform {

const winmm::Driver& winmm::system_driver() {
  static const Driver driver{
      .midiInGetNumDevs = &::midiInGetNumDevs,
      .midiInGetDevCapsW = &::midiInGetDevCapsW,
      .midiInMessage = &::midiInMessage,
      .midiInOpen = &::midiInOpen,
      .midiInPrepareHeader = &::midiInPrepareHeader,
      .midiInUnprepareHeader = &::midiInUnprepareHeader,
      .midiInAddBuffer = &::midiInAddBuffer,
      .midiInStart = &::midiInStart,
      .midiInStop = &::midiInStop,
      .midiInReset = &::midiInReset,
      .midiInClose = &::midiInClose,
  };
  return driver;
}

std::unique_ptr<MidiPortLibrary> make_midi_port_library() {
  return winmm::make_port_library(winmm::system_driver());
}

}  // namespace keyvane::platform
