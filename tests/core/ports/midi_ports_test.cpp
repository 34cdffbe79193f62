// The sequencer's MIDI ports on the virtual backend and on devices of the
// tests' own kind: devices shared by ports, failed opens, the port maps and
// their guards, device names, the program's ports through start-up, and
// closing while input and the clock keep running.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/edit/edit_operations.h"
#include "core/playback/engine_state.h"
#include "core/ports/midi_input.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/settings_file.h"
#include "core/files/song_files.h"
#include "platform/rt/status_messages.h"
#include "tests/core/midi_ports_fixture.h"

namespace tw::test {
namespace {

using MidiPortsTest = MidiPortsFixture;

// Two output ports share the counting device and two input ports share input device 1. One Open
// must open each device only once, give both output ports the same handle, and map the input
// handle back to device 1. A second Open while the ports are open returns false.
TEST_F(MidiPortsTest, PortsSharingADeviceOpenItOnceAndCloseTogether) {
  midi.SetOutDevice(0, devices.countingOut);
  midi.SetOutDevice(5, devices.countingOut);
  midi.SetInDevice(0, 1);
  midi.SetInDevice(3, 1);
  ASSERT_TRUE(midi.Open(0));
  EXPECT_EQ(devices.counting->Opens(), 1);
  EXPECT_TRUE(midi.out.IsPortOpen(0) && midi.out.IsPortOpen(5));
  EXPECT_EQ(midi.out.PortHandle(0), midi.out.PortHandle(5));
  EXPECT_TRUE(midi.IsOutDeviceOpen(devices.countingOut));
  EXPECT_TRUE(midi.IsInPortOpen(0) && midi.IsInPortOpen(3));
  EXPECT_TRUE(midi.IsInDeviceOpen(1));
  EXPECT_EQ(midi.InDeviceOfHandle(midi.InDeviceHandle(1)), 1);
  EXPECT_EQ(midi.OutPortName(5), "Test Counting Out");
  EXPECT_FALSE(midi.Open(0)) << "open already";

  // Close(true) closes without sending the reset. A second Close returns false because nothing is
  // open. After the close, ports and devices read closed, port names fall back to "----", and
  // short messages sent to a closed port are dropped.
  ASSERT_TRUE(midi.Close(true));
  EXPECT_FALSE(midi.Close(true)) << "closed already";
  EXPECT_FALSE(midi.out.IsPortOpen(0) || midi.out.IsPortOpen(5));
  EXPECT_FALSE(midi.IsOutDeviceOpen(devices.countingOut));
  EXPECT_FALSE(midi.IsInPortOpen(0) || midi.IsInPortOpen(3));
  EXPECT_FALSE(midi.IsInDeviceOpen(1));
  midi.out.ShortMsg(0, 0x403C90);
  EXPECT_TRUE(devices.counting->Sent().empty()) << "a closed port drops its messages";
  EXPECT_EQ(midi.OutPortName(5), "----");
}

// Open still returns true when some devices fail. Only the port on virtual device 0 opens; the
// failing output, the out-of-range device 60 and the failing input leave their ports closed.
TEST_F(MidiPortsTest, AFailedOpenLeavesItsPortsClosedAndTheirMessagesDropped) {
  midi.SetOutDevice(0, 0);
  midi.SetOutDevice(1, devices.failingOut);
  midi.SetOutDevice(2, 60);  // beyond the devices: ignored
  midi.SetInDevice(0, devices.failingIn);
  ASSERT_TRUE(midi.Open(0));
  EXPECT_TRUE(midi.out.IsPortOpen(0));
  EXPECT_FALSE(midi.out.IsPortOpen(1));
  EXPECT_FALSE(midi.out.IsPortOpen(2));
  EXPECT_FALSE(midi.IsInPortOpen(0));
  EXPECT_FALSE(midi.IsInDeviceOpen(devices.failingIn));
  EXPECT_EQ(midi.OutPortName(1), "----");

  // A track on the failed port plays nothing; one on the open port plays.
  MakeTrack(3, 0, 1);
  // Track 3 goes to the failed port 1 and track 4 to the open port 0. So of the two notes, only
  // track 4's key 62 at velocity 100 reaches device 0, appearing as 3E and 64 in hex.
  MakeTrack(4, 0, 0);
  Note(3, 0, 60, 100, 100);
  Note(4, 0, 62, 100, 100);
  player.transport.SetPlaying(true);
  Run(10);
  EXPECT_EQ(Only(Take(0), {0x90}), (std::vector<Sent>{{1, "90 3E 64"}}));
}

// With no port mapped, Open still succeeds but opens nothing, so a playing note reaches neither
// the virtual outputs nor the counting device.
TEST_F(MidiPortsTest, WithoutDevicesEveryPortStaysClosedAndPlaybackSendsNothing) {
  ASSERT_TRUE(midi.Open(0));
  for (int p = 0; p < kMidiPortCount; ++p) {
    EXPECT_FALSE(midi.out.IsPortOpen(p)) << p;
    EXPECT_FALSE(midi.IsInPortOpen(p)) << p;
  }
  MakeTrack(3, 0, 0);
  Note(3, 0, 60, 100, 100);
  player.transport.SetPlaying(true);
  Run(100);
  for (int d = 0; d < kVirtualMidiOutCount; ++d) EXPECT_TRUE(Take(d).empty());
  EXPECT_TRUE(devices.counting->Sent().empty());
}

TEST_F(MidiPortsTest, PortMapsAndTheirGuards) {
  // Device values outside the devices collapse to -1: 0xFFFF and -5 are both stored as none. A
  // port number outside 0..63 makes the setter return false and the getter return -1.
  EXPECT_TRUE(midi.SetOutDevice(7, 1));
  EXPECT_EQ(midi.GetOutDevice(7), 1);
  EXPECT_TRUE(midi.SetOutDevice(7, 0xFFFF)) << "the settings' 'none'";
  EXPECT_EQ(midi.GetOutDevice(7), -1);
  EXPECT_TRUE(midi.SetInDevice(7, -5));
  EXPECT_EQ(midi.GetInDevice(7), -1);
  EXPECT_FALSE(midi.SetOutDevice(64, 0));
  EXPECT_FALSE(midi.SetInDevice(-1, 0));
  EXPECT_EQ(midi.GetOutDevice(64), -1);

  // A change marks the tracks on that port for the windows.
  MakeTrack(3, 0, 7);
  MakeTrack(4, 0, 8);
  // Publishing first sets the baseline for the view counts, so only the device change below is
  // measured.
  song.PublishTrackChanges();
  const int view3 = song.GetTrackViewCount(3);
  const int view4 = song.GetTrackViewCount(4);
  const bool modified = song.IsModified();
  // Only track 3 sits on port 7, so only its view count moves, and the song's modified flag stays
  // as it was.
  midi.SetOutDevice(7, 0);
  EXPECT_NE(song.GetTrackViewCount(3), view3);
  EXPECT_EQ(song.GetTrackViewCount(4), view4);
  EXPECT_EQ(song.IsModified(), modified) << "a device choice is no edit of the song";

  // Changing a device while playing is ignored.
  player.transport.SetPlaying(true);
  // While the transport plays, both setters return false and keep the maps: output 7 stays at 0
  // from above, and input 7 stays at -1 from the -5.
  EXPECT_FALSE(midi.SetOutDevice(7, 1));
  EXPECT_FALSE(midi.SetInDevice(7, 1));
  EXPECT_EQ(midi.GetOutDevice(7), 0);
  EXPECT_EQ(midi.GetInDevice(7), -1);
  player.transport.SetPlaying(false);
}

TEST_F(MidiPortsTest, DeviceNames) {
  EXPECT_EQ(midi.OutDeviceName(0), "Virtual MIDI Out 1");
  EXPECT_EQ(midi.InDeviceName(1), "Virtual MIDI In 2");
  EXPECT_EQ(midi.OutDeviceName(-1), "----");
  EXPECT_EQ(midi.OutDeviceName(midi.OutDeviceCount()), "----");
  EXPECT_EQ(midi.InDeviceName(midi.InDeviceCount()), "----");
  EXPECT_EQ(midi.OutDeviceName(devices.longNameOut), std::string(30, 'x'))
      << "cut to 32 bytes without splitting a character";
  EXPECT_LE(midi.OutDeviceCount(), 64);
}

// While the song is shutting down, Open and Close both return false and change nothing, so a port
// opened earlier stays open. The flag is cleared again so later closes are not refused.
TEST_F(MidiPortsTest, NothingOpensOrClosesWhileTheSongShutsDown) {
  midi.SetOutDevice(0, 0);
  song.SetShuttingDown(true);
  EXPECT_FALSE(midi.Open(0));
  EXPECT_FALSE(midi.out.IsPortOpen(0));
  song.SetShuttingDown(false);
  ASSERT_TRUE(midi.Open(0));
  song.SetShuttingDown(true);
  EXPECT_FALSE(midi.Close(true));
  EXPECT_TRUE(midi.out.IsPortOpen(0));
  song.SetShuttingDown(false);
}

TEST_F(MidiPortsTest, ClosingWithAResetEndsTheNotesOnEveryOpenDevice) {
  midi.SetOutDevice(0, 0);
  ASSERT_TRUE(midi.Open(0));
  // Close(false) sends the reset. On each channel that is 128 note-offs plus all-notes-off and
  // hold-off, 130 messages, so 16 × 130 = 2080 in all.
  ASSERT_TRUE(midi.Close(false));
  const std::vector<Sent> sent = Take(0);
  ASSERT_EQ(sent.size(), 16u * 130) << "a note-off for every key, all notes off and hold off on each channel";
  ASSERT_TRUE(midi.Open(0));
  ASSERT_TRUE(midi.Close(true));
  EXPECT_TRUE(Take(0).empty()) << "without the reset";
}

// Runs against the program's live sequencer instead of the fixture, going through InitSequencer,
// the settings, opening and closing, and DoneSequencer in that order.
TEST(MidiPortsLive, StartUpMapsEveryDeviceAndTheSettingsMapThePorts) {
  // A message added before start-up shows that InitSequencer empties the status ring.
  AddStatusMessage("Timeout at Earlier()");
  InitSequencer();
  EXPECT_EQ(StatusMessageIndex(), 0) << "the status ring starts empty";
  EXPECT_EQ(MidiPortCount(), 64);
  // Start-up maps port p to device p for each device present; ports past the last output device
  // get -1.
  EXPECT_EQ(GetOutDevice(0), 0);
  EXPECT_EQ(GetInDevice(1), 1);
  const int outs = LiveMidiPorts().OutDeviceCount();
  EXPECT_EQ(GetOutDevice(outs - 1), outs - 1);
  if (outs < 64) {
    EXPECT_EQ(GetOutDevice(outs), -1);
  }
  EXPECT_EQ(MIDIOutDeviceName(0), "Virtual MIDI Out 1");
  EXPECT_EQ(MIDIInDeviceName(64), "----");
  EXPECT_EQ(GetClockInPort(), -1);
  EXPECT_EQ(GetClockInHandle(), nullptr);
  EXPECT_FALSE(IsMidiOutDeviceOpen(0));

  // Every map entry starts at none, so only these entries differ after applying: input port 0 to
  // device 1, output port 2 to device 1, clock out on port 2, and clock type 1.
  SettingsValues v;
  v.InDevice.fill(-1);
  v.OutDevice.fill(-1);
  v.InDevice[0] = 1;
  v.OutDevice[2] = 1;
  v.ClockOutDev[2] = true;
  v.ClockType = 1;
  ApplyMidiDeviceSettings(v);
  EXPECT_EQ(GetInDevice(0), 1);
  EXPECT_EQ(GetInDevice(1), -1);
  EXPECT_EQ(GetOutDevice(2), 1);
  EXPECT_EQ(GetOutDevice(0), -1);
  EXPECT_TRUE(LiveSequencer().output.GetClockOutPort(2));
  EXPECT_EQ(GetClockType(), 1);

  LiveSong().SequencerBusy.Set(0);  // the main window's end of start-up
  ASSERT_TRUE(OpenMidiPorts(42));
  EXPECT_EQ(LiveMidiPorts().MidiMsgWindow(), 42u);
  EXPECT_TRUE(IsMidiInDeviceOpen(1));
  EXPECT_EQ(GetMidiOutPortName(2), "Virtual MIDI Out 2");
  // The settings set port 0 to none, so its name is "----". Port 2 carries device 1, the second
  // virtual output.
  EXPECT_EQ(GetMidiOutPortName(0), "----");
  ASSERT_EQ(&LiveSong().Owner(), &LiveSequencer()) << "the song files ask the live ports";
  EXPECT_EQ(LiveSong().Owner().MidiOutPortName(2), "Virtual MIDI Out 2");
  // The MIDI-mixer scenes have the output tables, and get them again when
  // the last mixer slot's controller is set.
  EXPECT_EQ(DVDGroups().OutHandle(2), reinterpret_cast<uintptr_t>(LiveMidiOutPorts().PortHandle(2)));
  EXPECT_NE(DVDGroups().OutHandle(2), 0u);
  EXPECT_EQ(DVDGroups().OutHandle(0), 0u);
  EXPECT_EQ(DVDGroups().OutDevice(2), 1);
  EXPECT_EQ(DVDGroups().OutDevice(0), -1);
  EXPECT_EQ(DVDGroups().AssignedCC(16), 5);
  // Setting slot 16's controller makes the scenes fetch the tables again, which then show device 0
  // on port 0.
  SetOutDevice(0, 0);
  SetAssignedController(16, 6);
  EXPECT_EQ(DVDGroups().OutDevice(0), 0);
  EXPECT_EQ(DVDGroups().AssignedCC(16), 6);
  // Clock input port 0 resolves through the input map to device 1's handle. Port 5 is stored, but
  // with no open device it gives a null handle.
  SetClockInPort(0);
  EXPECT_EQ(GetClockInHandle(), LiveMidiPorts().InDeviceHandle(1));
  SetClockInPort(5);  // not open
  EXPECT_EQ(GetClockInPort(), 5);
  EXPECT_EQ(GetClockInHandle(), nullptr);
  ASSERT_TRUE(CloseMidiPorts(true));
  EXPECT_FALSE(IsMidiInDeviceOpen(1));

  LiveSequencer().output.SetClockOutPort(2, false);
  // After DoneSequencer, Open is refused. The clock type survives until the next InitSequencer
  // resets it to 0, while start-up rebuilds the input map one device per port.
  DoneSequencer();
  EXPECT_FALSE(OpenMidiPorts(42)) << "nothing opens after shutdown";
  EXPECT_EQ(GetClockType(), 1) << "kept until the next start-up";
  InitSequencer();
  EXPECT_EQ(GetClockType(), 0);
  EXPECT_EQ(GetInDevice(1), 1);
  LiveSong().SequencerBusy.Set(0);
  DoneSequencer();
}

// Input and the clock keep running while the ports close and open again;
// the address sanitizer build finds any buffer that is lost or freed twice.
using MidiPortsThreads = MidiPortsFixture;
TEST_F(MidiPortsThreads, CloseUnderLoadLeavesNothingBehind) {
  // Port 0 plays and records on virtual device 0 while a second thread keeps feeding input, and
  // the ports open and close 20 times under that load.
  midi.SetOutDevice(0, 0);
  midi.SetInDevice(0, 0);
  MakeTrack(3, 0, 0);
  song.SetTrackRecArm(3, true);
  rec.SetCurrentTrack(song, 3);
  // 40 notes, 96 ticks apart, with keys cycling through 60..71.
  for (int i = 0; i < 40; ++i) Note(3, i * 96, 60 + i % 12, 100, 90);
  player.transport.SetPlaying(true);
  rec.SetRecording(true);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    // Each feed is a note-on, a note-off, and a SysEx message of F0, 700 filler bytes and F7: 708
    // bytes in all.
    std::vector<uint8_t> bytes = {0x90, 0x40, 0x64, 0x80, 0x40, 0x00, 0xF0};
    bytes.insert(bytes.end(), 700, 0x11);
    bytes.push_back(0xF7);
    while (!stop.load()) FeedVirtualMidiIn(0, bytes);
  });
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(midi.Open(0));
    Run(5);
    // Even rounds close without the reset and odd rounds with it, so both paths run while input
    // arrives.
    ASSERT_TRUE(midi.Close(round % 2 == 0));
  }
  // The feeder is stopped and joined before recording and playback end.
  stop.store(true);
  feeder.join();
  rec.SetRecording(false);
  player.transport.SetPlaying(false);
}

}  // namespace
}  // namespace tw::test
