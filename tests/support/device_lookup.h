#pragma once
// The number a device of the multimedia layer is listed under, found by its
// listed name, for tests that add backend devices (JACK ports) after the
// virtual ones and must find where they landed.

#include <string>

#include "platform/mm/midi_devices.h"
#include "platform/mm/wave_devices.h"

namespace tw::test {

// The first device of count() whose name(d) is `name`; -1 when none is.
template <class Count, class Name>
int DeviceNamed(Count count, Name nameOf, const std::string& name) {
  for (int d = 0; d < count(); ++d) {
    if (nameOf(d) == name) return d;
  }
  return -1;
}

inline int WaveOutNamed(const std::string& name) { return DeviceNamed(waveOutGetNumDevs, waveOutGetDevName, name); }
inline int WaveInNamed(const std::string& name) { return DeviceNamed(waveInGetNumDevs, waveInGetDevName, name); }
inline int MidiOutNamed(const std::string& name) { return DeviceNamed(midiOutGetNumDevs, midiOutGetDevName, name); }
inline int MidiInNamed(const std::string& name) { return DeviceNamed(midiInGetNumDevs, midiInGetDevName, name); }

}  // namespace tw::test
