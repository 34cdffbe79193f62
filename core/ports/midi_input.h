#pragma once
// MIDI input from the devices: the callback every input device is opened
// with, the input filter, the monitor message, MIDI thru and recording of
// short messages, SysEx gathered across the device's buffers and recorded
// whole, and external clock (song position, start, continue, stop).
//
// Threads: everything here runs on the device's thread (RtMidi's thread, or
// the thread that feeds a virtual input), except midiInReset's returns at
// close. It reads the song inside a pass on its busy counter, as the clock
// step does, waiting (1 ms sleeps, bounded) while an edit of the
// user-interface thread runs; it gives up at once while the song is inert or
// the ports are closing. What changes the song (a SysEx message's bank
// entries, the transport) runs in a pass that raises the counter as it is
// marked, so neither the clock step nor an edit runs meanwhile; while another
// thread's pass is in flight it tries again without holding a pass, so it
// never waits for a pass that may be waiting for it.

#include <cstdint>

#include "platform/mm/midi_devices.h"

namespace tw {

class MidiPorts;

// The callback of every input device (instance: its MidiPorts): MIM_DATA
// goes to MIDIInShortMessage, MIM_LONGDATA to MIDIInLongMessage; other
// messages are ignored.
void MidiInProc(MidiInHandle* handle, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);

// Nothing while the song shuts down. Posts message 963 to the message window
// (through the sequencer's shell: WParam the device's handle, LParam msg) for
// every message, then, when it passes the input filter: a channel message takes the
// current track's channel (with RecToTrackCh) and is recorded and echoed
// (RecordShortMessage); with external clock from this device (ClockType 1,
// its ClockInHandle), while neither recording nor counting in, with the audio
// engine off (play mode 0) on the live layer: song position 0xF2 locates to
// data2 x 30720 + data1 x 240 ticks, 0xFA and 0xFB start, 0xFC stops.
void MIDIInShortMessage(MidiPorts& ports, MidiInHandle* handle, uint32_t msg);

// A SysEx buffer the device handed back. Nothing while the song shuts down or
// for a header that is none of this device's. While the ports close the
// buffer is just unprepared. Otherwise its bytes are gathered from an F0 on
// until the F7 (a new F0 drops an unfinished message; bytes outside a message
// are dropped), and the buffer is queued again. A whole message is recorded
// when the SysEx switch of the input filter is on, recording runs and the
// current track is armed: its bytes without F7 (the bank's stored form) go
// into bank entries (a chain when longer than one entry) named "SysEx", and
// an event 0xF0 referring to the first is recorded on the current track at
// the song position. A bank without room drops the message.
void MIDIInLongMessage(MidiPorts& ports, MidiInHandle* handle, MidiHeader* header);

// The input filter's decision for msg from the device behind handle.
bool InputPassesFilter(const MidiPorts& ports, const MidiInHandle* handle, uint32_t msg);

}  // namespace tw
