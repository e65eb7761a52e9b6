#pragma once

// MIDI input through Windows Multimedia. The system's midiIn functions are reached through a
// table, so that the tests can stand in for the system and its drivers.

#include <windows.h>
// windows.h first: the multimedia headers build on its types.
#include <mmsystem.h>

#include <cstddef>
#include <memory>

#include "platform/midi_port_library.hpp"

namespace keyvane::platform::winmm {

// The midiIn functions this library calls, with the system's own signatures.
struct Driver {
  UINT(WINAPI* midiInGetNumDevs)();
  MMRESULT(WINAPI* midiInGetDevCapsW)(UINT_PTR device, LPMIDIINCAPSW caps, UINT caps_size);
  MMRESULT(WINAPI* midiInMessage)(HMIDIIN input, UINT message, DWORD_PTR param1, DWORD_PTR param2);
  MMRESULT(WINAPI* midiInOpen)
  (LPHMIDIIN input, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
  MMRESULT(WINAPI* midiInPrepareHeader)(HMIDIIN input, LPMIDIHDR header, UINT header_size);
  MMRESULT(WINAPI* midiInUnprepareHeader)(HMIDIIN input, LPMIDIHDR header, UINT header_size);
  MMRESULT(WINAPI* midiInAddBuffer)(HMIDIIN input, LPMIDIHDR header, UINT header_size);
  MMRESULT(WINAPI* midiInStart)(HMIDIIN input);
  MMRESULT(WINAPI* midiInStop)(HMIDIIN input);
  MMRESULT(WINAPI* midiInReset)(HMIDIIN input);
  MMRESULT(WINAPI* midiInClose)(HMIDIIN input);
};

// The system's own functions, from winmm.dll.
const Driver& system_driver();

// System-exclusive input arrives in these buffers, each handed on as one message when the
// system has filled it, then given back. A 2,500-byte message thus comes as three messages;
// four buffers leave the system room while the handler is busy with one.
inline constexpr std::size_t kSysexBufferCount = 4;
inline constexpr std::size_t kSysexBufferSize = 1024;

// Ports are the input devices whose capabilities and interface path the driver answers for;
// a port's identity is its device interface path. The driver must outlive the library.
std::unique_ptr<MidiPortLibrary> make_port_library(const Driver& driver);

}  // namespace keyvane::platform::winmm
