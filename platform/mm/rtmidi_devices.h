#pragma once
// MIDI devices of the ALSA sequencer and of a JACK server, through RtMidi.
//
// AddSystemMidiDevices lists, after the virtual devices, every port of the
// ALSA sequencer and every JACK MIDI port of other programs as a device named
// "ALSA: <port>" or "JACK: <port>"; when a JACK server runs it also lists
// "JACK: Tonwerk out" and "JACK: Tonwerk in", which open a port of our own
// that nothing is connected to (for connecting with a patchbay). A device
// stands for its port by name: it is looked up again when the device opens,
// so a port that went away makes the open fail, and a port of the same name
// on a restarted server is found again. Calling it again lists the ports that
// appeared since; a port already listed is not listed twice.
//
// Each open device is a client of its own (named "Tonwerk") on the ALSA
// sequencer or the JACK server. Input takes SysEx and MIDI clock, not active
// sensing. Its handler runs on RtMidi's thread: the JACK process thread or
// the ALSA input thread.
//
// Sending never waits on a device: it hands the bytes to RtMidi (a ring the
// JACK process thread empties, or the ALSA sequencer's queue). Closing a JACK
// output lets RtMidi empty that ring first, for at most a second.

#include <string>

namespace tw {

// The client name of our ports on the ALSA sequencer and the JACK server.
inline constexpr char kMidiClientName[] = "Tonwerk";

// Lists the ports of the ALSA sequencer (when /dev/snd/seq can be opened) and
// of a running JACK server (none is started) not listed yet; the number of
// devices added.
int AddSystemMidiDevices();

// True when a JACK server answers (the one JACK_DEFAULT_SERVER names, else
// the default one); none is started. JACK's own messages are kept quiet.
bool JackServerRunning();

}  // namespace tw
