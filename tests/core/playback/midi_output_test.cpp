// MIDI output: offsets, SysEx entries with their escapes (chains as one
// message), what a locate sends, the note tables and their release routines,
// resets, panic, the monitor and the MIDI mixer's sending.

#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "core/sequencer.h"
#include "core/ports/midi_scenes.h"
#include "core/song/sysex_chain.h"
#include "core/song/undo.h"
#include "tests/core/playback_fixture.h"

namespace tw::test {
namespace {

// The sequencer's current scene, read and written cell by cell.
class FakeScene {
 public:
  explicit FakeScene(TDVDGroups& scenes) : scenes_(scenes) {}
  int GetCellByte(int cell, int offset) { return scenes_.GetCurrent().Get(cell, offset); }
  void SetCellByte(int cell, int offset, int value) {
    scenes_.GetCurrent().Set(cell, offset, static_cast<uint8_t>(value));
  }

 private:
  TDVDGroups& scenes_;
};

// What reached the fake soft synth through PostMIDIMessage.
std::vector<uint32_t> gSynthGot;
void TW_STDCALL SynthPost(uint32_t msg) { gSynthGot.push_back(msg); }

class SynthSeam : public OneSynthSeam {
 public:
  SynthSeam() { plug.PostMIDIMessage = &SynthPost; }
};

class MidiOutputTest : public PlaybackFixture {
 protected:
  MidiOutputTest() { gSynthGot.clear(); }
  ~MidiOutputTest() override { player.SetServices({}); }
  FakeScene scene{player.scenes};
};

TEST(ApplyOffsets, MovesKeysAndVelocitiesOfNoteMessagesOnly) {
  struct Case {
    int transpose, velocityOffset;
    uint32_t msg, expected;
  };
  const Case cases[] = {
      {12, 0, 0x643C90, 0x644890},     // an octave up
      {0, 10, 0x7F3C90, 0x7F3C90},     // 127 + 10 stays 127
      {0, -10, 0x053C90, 0x013C90},    // 5 - 10 becomes 1
      {0, 10, 0x003C90, 0x003C90},     // velocity 0 stays 0: still a note-off
      {100, 0, 0x643C90, 0x647F90},    // keys held to 0..127
      {-100, 0, 0x403C80, 0x400080},   // note-offs too
      {12, 10, 0x6407B0, 0x6407B0},    // controllers unchanged
      {0, 0, 0x40643C90, 0x643C90},    // the release velocity byte is dropped
  };
  for (const Case& c : cases) {
    TrackPack h;
    h.Transpose = static_cast<int16_t>(c.transpose);
    h.VelocityOffset = static_cast<int16_t>(c.velocityOffset);
    EXPECT_EQ(ApplyOffsets(h, c.msg), c.expected) << std::hex << c.msg;
  }
}

TEST_F(MidiOutputTest, SysExEscapesTakeTheMessagesDataAndTheTracksChannel) {
  MakeTrack(3, 3);
  song.SetSysExEntry(0, kSysExDataKind, "SysEx", std::string("\xF0\x41\x10\xF7\x03\x12\xF7\x01", 8));
  player.output.SendSysExEntry(3, 0, 0x40F0);  // data1 0x40
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "F0 41 10 03 12 40 F7"}}));
}

TEST_F(MidiOutputTest, ALongSysExChainGoesOutAsOneMessage) {
  MakeTrack(3, 5);
  std::string data(600, '\x11');
  data[0] = '\xF0';
  data[254] = '\xF7';  // an escape whose code starts the next piece
  data[255] = '\x03';
  const int head = StoreSysExChain(song, kSysExDataKind, "SysEx", data);
  ASSERT_GE(head, 0);
  Event(3, 10, kSysExMessage, head);
  player.transport.SetPlaying(true);
  Run(10);
  const std::vector<Sent> sent = Only(Take(), {0xF0});
  ASSERT_EQ(sent.size(), 1u);
  const std::string& hex = sent[0].hex;
  EXPECT_EQ(hex.size(), 600u * 3 - 1);  // 599 bytes and the closing F7
  EXPECT_EQ(hex.substr(0, 2), "F0");
  EXPECT_EQ(hex.substr(254 * 3, 2), "05");  // the track's channel
  EXPECT_EQ(hex.substr(hex.size() - 2), "F7");
}

TEST_F(MidiOutputTest, LocateSendsControllersAndSysExItPassesButNoNotes) {
  song.SetTrackMute(kTempoTrack, false);
  Event(kTempoTrack, 0, kTempoMessage, 120);
  Event(kTempoTrack, 250, kTempoMessage, 100);
  MakeTrack(3, 0);
  song.SetSysExEntry(7, kSysExDataKind, "SysEx", std::string("\xF0\x7E\x7F\x09\x01", 5));
  Event(3, 100, 0x400AB0);
  Note(3, 200, 60, 100, 50);
  Event(3, 300, 0x07C0);
  Event(3, 400, 0x30D0);
  Event(3, 500, 0x5000E0);
  Event(3, 600, kSysExMessage, 7);
  Note(3, 700, 62, 100, 50);
  song.CommitSongChanges();

  player.transport.Locate(1000, false);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B0 0A 40"},
                                       {0, "C0 07"},
                                       {0, "D0 30"},
                                       {0, "E0 00 50"},
                                       {0, "F0 7E 7F 09 01 F7"},
                                       {0, "E0 00 40"}}))  // the bend let go by the stop's reset
      << "in list order";
  EXPECT_EQ(song.GetTempo(), 100);

  // Backward: the controllers again (last passed first), the SysEx not.
  player.transport.Locate(50, false);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "E0 00 50"}, {0, "D0 30"}, {0, "C0 07"}, {0, "B0 0A 40"},
                                       {0, "E0 00 40"}}));
  EXPECT_EQ(song.GetTempo(), 120);

  player.output.SetSendOnMute(false);
  player.transport.Locate(1000, false);
  EXPECT_TRUE(Take().empty());
}

// The player tells conductor events by the conductor rule, forward and
// backward, as the maps and the chase do: passing one back takes the tempo
// (the key) of the nearest earlier tempo (key) event on whatever track, and a
// controller on the tempo track is no tempo. After every locate the values in
// force are those a chase at the cursor gives.
TEST_F(MidiOutputTest, ConductorEventsOnAnyTrackPlayForwardAndBackwardAsTheChaseTakesThem) {
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  MakeTrack(3, 0);
  Event(kTempoTrack, 0, kTempoMessage, 120);
  Event(3, 1000, kTempoMessage, 90);
  Event(kTempoTrack, 2000, kTempoMessage, 100);
  Event(kTempoTrack, 2200, 0x0007B0);  // a controller an edit put on the tempo track (Gate 0)
  Event(3, 3000, kTempoMessage, 140);
  Event(3, 3840, kKeyMessage, 0x0901);
  Event(3, 7680, kKeyMessage, 0x0A00);
  song.CommitSongChanges();

  struct Step {
    int tick, tempo, key;
  };
  const Step steps[] = {{9000, 140, 0x0A00}, {5000, 140, 0x0901}, {2500, 100, kNewSongKey},
                        {1500, 90, kNewSongKey}, {500, 120, kNewSongKey}, {9000, 140, 0x0A00}};
  for (const Step& s : steps) {
    SCOPED_TRACE("locate to " + std::to_string(s.tick));
    player.transport.Locate(s.tick, false);
    EXPECT_EQ(song.GetSongPosition(), s.tick);
    EXPECT_EQ(song.GetTempo(), s.tempo);
    EXPECT_EQ(song.GetKey(), s.key);
    // (The cursor's time is a floating sum; the map's a whole count.)
    EXPECT_NEAR(song.GetSongTime(), song.TickToTime(s.tick), 1) << "the time the player walked is the map's";
    const int tempo = song.GetTempo(), key = song.GetKey();
    song.ChasePosition(s.tick);
    EXPECT_EQ(song.GetTempo(), tempo) << "the chase agrees";
    EXPECT_EQ(song.GetKey(), key) << "the chase agrees";
  }
}

TEST_F(MidiOutputTest, SpecialSongEventsGoToTheMainWindowOnlyWhilePlaying) {
  ShellCalls shell;
  player.SetServices({.shell = &shell});
  MakeTrack(3, 0);
  song.SetSysExEntry(5, kWaveFileKind, "wave", "take.wav");
  Event(3, 100, kSysExMessage, 5);
  player.transport.Locate(200, false);
  EXPECT_TRUE(shell.posts.empty()) << "passed by a locate";
  player.transport.Locate(0, false);
  player.transport.SetPlaying(true);
  Run(60);
  EXPECT_EQ(shell.posts, (std::vector<std::pair<intptr_t, intptr_t>>{{5, 0xF0}}));
  EXPECT_TRUE(Only(Take(), {0xF0}).empty()) << "nothing goes out on the port";
  player.SetServices({});
}

TEST_F(MidiOutputTest, MutedTracksSendControllersOnlyWithSendOnMute) {
  MakeTrack(3, 0);
  song.SetTrackMute(3, true);
  Note(3, 10, 60, 100, 10);
  Event(3, 20, 0x6407B0);
  player.transport.SetPlaying(true);
  Run(20);
  EXPECT_EQ(Only(Take(), {0x80, 0x90, 0xB0}), (std::vector<Sent>{{11, "B0 07 64"}}));
}

TEST_F(MidiOutputTest, HoldPedalPassedWhileStoppedIsLetGo) {
  MakeTrack(3, 2);
  Event(3, 100, 0x7F40B2);
  player.transport.Locate(200, false);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B2 40 00"}}));
}

TEST_F(MidiOutputTest, At256SoundingNotesFurtherNotesAreNeitherStoredNorSent) {
  MakeTrack(3, 0);
  for (int i = 0; i < 300; ++i) {
    const int channel = i / 128;
    const uint32_t msg = 0x640090u | static_cast<uint32_t>(channel) | static_cast<uint32_t>(i % 128) << 8;
    Event(3, 0, msg, 100 + i % 7);  // several end ticks, all past slot 128
  }
  player.transport.SetPlaying(true);
  Run(1);
  EXPECT_EQ(Only(Take(), {0x90}).size(), 256u);
  EXPECT_EQ(player.output.GetSoundingNoteCount(), 256);
  Run(100);
  EXPECT_EQ(Only(Take(), {0x80}).size(), 256u);
  EXPECT_EQ(player.output.GetSoundingNoteCount(), 0);
  EXPECT_EQ(player.output.GetSoundingNoteTop(), 0);
}

TEST_F(MidiOutputTest, ReleaseRoutinesEndTheRightNotes) {
  MakeTrack(3, 0);
  MakeTrack(4, 1);
  player.output.AddSoundingNote(-1, 3, 0, 1000, 0x20643C90);
  player.output.AddSoundingNote(-1, 4, 0, 1000, 0x643E91);
  rec.SetCurrentTrack(song, 3);
  Input(0x504191);
  rec.MoveHeldNotes(3, 4);  // a key held on track 4
  Input(0x504090);          // and one on track 3
  Take();

  player.output.ReleaseTrackNotes(3);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "80 3C 20"}, {0, "80 40 50"}}))
      << "the sounding note with its release velocity, the held key with its attack velocity";

  song.SetTrackMute(4, true);
  player.output.ReleaseSilencedNotes();
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "81 3E 00"}}));

  player.output.ReleaseAllNotes();
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "81 41 50"}}));
  EXPECT_EQ(rec.GetHeldNoteTop(), 0);
}

TEST_F(MidiOutputTest, ReleaseSilencedNotesKeepsSoloedTracks) {
  MakeTrack(3, 0);
  MakeTrack(4, 1);
  player.output.AddSoundingNote(-1, 3, 0, 1000, 0x643C90);
  player.output.AddSoundingNote(-1, 4, 0, 1000, 0x643E91);
  Take();
  song.SetTrackSolo(3, true);
  player.output.ReleaseSilencedNotes();
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "81 3E 00"}}));
}

TEST_F(MidiOutputTest, ResetHoldAndBendLetsGoOnPortsAndSoftSynths) {
  SynthSeam synths;
  player.SetServices({.engine = &synths});
  MakeTrack(3, 4);
  MakeTrack(5, 2, 64);  // soft synth of audio track 0
  player.output.SendTrackMessage(3, 0x7F40B4);
  player.output.SendTrackMessage(3, 0x7000E4);
  player.output.TrackMessageSent(5, 0x7F40B2);  // as the mix reports a synth's message
  player.output.TrackMessageSent(5, 0x2000E2);
  EXPECT_TRUE(player.output.IsHoldOn(4));
  Take();

  player.output.ResetHoldAndBend();
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B4 40 00"}, {0, "E4 00 40"}}));
  EXPECT_EQ(gSynthGot, (std::vector<uint32_t>{0x40B2, 0x4000E2}));
  EXPECT_FALSE(player.output.IsHoldOn(4));
  EXPECT_EQ(player.output.GetTrackPitchBend(0), 0x4000);
  player.output.ResetHoldAndBend();
  EXPECT_TRUE(Take().empty()) << "nothing left to let go";
}

TEST_F(MidiOutputTest, PanicSendsNoteOffsAndAllNotesOffOnEveryOpenDevice) {
  player.output.SendTrackMessage(-1, 0x7F2590);  // something counted as sounding
  MakeTrack(3, 0);
  player.output.SendTrackMessage(3, 0x643C90);
  Take();
  Take(1);
  player.output.Panic();
  for (int device = 0; device < 2; ++device) {
    const std::vector<Sent> sent = Take(device);
    ASSERT_EQ(sent.size(), 16u * 129) << device;
    EXPECT_EQ(sent[0].hex, "80 00 01");
    EXPECT_EQ(sent[128].hex, "B0 7B 00");
    EXPECT_EQ(sent.back().hex, "BF 7B 00");
  }
  EXPECT_EQ(player.output.GetSoundingNoteCount(), 0);
}

TEST_F(MidiOutputTest, MonitorFollowsWhatIsSent) {
  MakeTrack(3, 3, 2);  // cell 2 x 16 + 3 = 35
  ports.SetPortDevice(2, 0);
  ports.Open();
  MidiOutput& out = player.output;
  out.SetSpectrumOn(true);

  out.SendTrackMessage(3, 0x7F3C93);  // unset volume and expression: 100 and 127
  EXPECT_EQ(out.GetTrackMeter(0), 127 * 100 * 127 / 20483);
  EXPECT_TRUE(out.IsTrackKeyDown(0, 60));
  EXPECT_TRUE(out.TakeTrackKeysChanged(0));
  EXPECT_TRUE(out.TakeSpectrumChanged());
  EXPECT_EQ(out.GetSpectrumBand(15), 32 * 78 / 32 + 10);
  EXPECT_EQ(out.GetSpectrumBand(14), 28 * 78 / 32 + 10);
  EXPECT_EQ(out.GetSpectrumBand(3), 0) << "bands below 4 stay dark";
  EXPECT_TRUE(out.TakeChannelSignal(3));
  EXPECT_FALSE(out.TakeChannelSignal(3));
  EXPECT_TRUE(out.TrackActive(0));
  clock.Advance(100);
  EXPECT_FALSE(out.TrackActive(0));

  out.SendTrackMessage(3, 0x3C83);
  EXPECT_FALSE(out.IsTrackKeyDown(0, 60));
  EXPECT_FALSE(out.TakeChannelSignal(3)) << "a note-off lights no lamp";
  EXPECT_EQ(out.GetSoundingNoteCount(), 0);

  const int changed = song.GetTrackViewCount(3);
  out.SendTrackMessage(3, 0x6407B3);
  EXPECT_EQ(scene.GetCellByte(35, 12), 100);
  EXPECT_GT(song.GetTrackViewCount(3), changed) << "the mixer redraws the track";
  out.SendTrackMessage(3, 0x2A4AB3);  // controller 74: mixer slot 9
  EXPECT_EQ(scene.GetCellByte(35, SceneSlotOffset(9)), 0x2A);
  out.SendTrackMessage(3, 0x05C3);
  EXPECT_EQ(scene.GetCellByte(35, kSceneProgram), 5);
  out.SendTrackMessage(3, 0x7F40B3);
  EXPECT_TRUE(out.IsHoldOn(35));
  EXPECT_EQ(scene.GetCellByte(35, SceneSlotOffset(11)), 0x7F);
  out.SendTrackMessage(3, 0x5000E3);
  EXPECT_EQ(out.GetTrackPitchBend(0), 0x5000);
  out.SendTrackMessage(3, 0x22D3);
  EXPECT_EQ(out.GetTrackAftertouch(0), 0x22);

  // With the volume at 127 the meter reaches 100.
  out.SetTrackMeter(0, 0);
  out.SendTrackMessage(3, 0x7F07B3);
  out.SendTrackMessage(3, 0x7F3C93);
  EXPECT_EQ(out.GetTrackMeter(0), 100);

  out.SetSignalByPort(true);
  out.SendTrackMessage(3, 0x0107B3);
  EXPECT_TRUE(out.TakeChannelSignal(2)) << "lamp of port 2";
}

TEST_F(MidiOutputTest, MetronomeSoundsGoToTheirPortAndChannelAndSetMetroNoteEndsThem) {
  player.output.AddSoundingNote(-1, kBarClickTrack, 0, 10, kBarClickMessage);
  player.output.SetMetroNote(0, 1, 4, 0x602A90, 20);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "99 25 7F"}, {0, "89 25 00"}}));
  player.output.AddSoundingNote(-1, kBarClickTrack, 0, 20, player.output.GetMetroNote(0).Message);
  EXPECT_EQ(Take(1), (std::vector<Sent>{{0, "94 2A 60"}}));
}

TEST_F(MidiOutputTest, ApplySceneSendsTheSetSlotsOfEveryTrack) {
  MakeTrack(3, 1);
  MakeTrack(4, 2);
  std::vector<uint8_t> stored(static_cast<size_t>(kSceneCells) * kSceneCellBytes, 0xFF);
  auto at = [&](int cell, int slot) -> uint8_t& {
    return stored[static_cast<size_t>(cell) * kSceneCellBytes + SceneSlotOffset(slot)];
  };
  at(1, 0) = 90;   // track 3: volume
  at(1, 1) = 30;   // pan
  at(2, 6) = 12;   // track 4: modulation; its volume stays unset
  stored[1 * kSceneCellBytes + kSceneProgram] = 4;  // bank and program are not applied
  player.output.ApplyScene(stored);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B1 07 5A"}, {0, "B1 0A 1E"}, {0, "B2 01 0C"}}));
  EXPECT_EQ(scene.GetCellByte(1, SceneSlotOffset(0)), 90);
  EXPECT_EQ(scene.GetCellByte(2, SceneSlotOffset(0)), 0xFF);
  EXPECT_EQ(scene.GetCellByte(1, kSceneProgram), 0xFF);
}

TEST_F(MidiOutputTest, BankAndProgramAndEveryTracksSettings) {
  MakeTrack(3, 1);
  scene.SetCellByte(1, kSceneProgram, 9);
  player.output.SendTrackBankProgram(3, 0xFF0201);
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B1 00 01"}, {0, "B1 20 02"}}));
  EXPECT_EQ(scene.GetCellByte(1, kSceneProgram), 0xFF) << "unset program marked in the scene";

  SynthSeam synths;
  player.SetServices({.engine = &synths});
  player.synths.ResetSoftSynthQueues();
  engine.AEngineState.store(kEngineOpen);  // a mix pass takes the queue out
  MakeTrack(5, 0, 64);
  scene.SetCellByte(1, kSceneBankMsb, 3);
  scene.SetCellByte(1, kSceneProgram, 7);
  scene.SetCellByte(1, SceneSlotOffset(2), 100);  // expression
  scene.SetCellByte(64 * 16, kSceneProgram, 2);   // soft-synth cell: bank and program not sent
  scene.SetCellByte(64 * 16, SceneSlotOffset(0), 80);
  player.output.SendAllTrackSettings();
  // The bank LSB is the one sent above (the scene follows what goes out).
  EXPECT_EQ(Take(), (std::vector<Sent>{{0, "B1 00 03"}, {0, "B1 20 02"}, {0, "C1 07"}, {0, "B1 0B 64"}}));
  TSSEvents* q = player.synths.Queue(0);
  ASSERT_NE(q, nullptr);
  q->Collect();
  ASSERT_EQ(q->Count(), 1);
  EXPECT_EQ(q->Entry(q->Earliest()).Msg, 0x5007B0u);
}

TEST_F(MidiOutputTest, SongHooksReachThePlayerOfTheirSong) {
  song.SetOwner(&player);
  const auto names = InitStepNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "playback: notes and monitor"), names.end());
  MakeTrack(3, 0);
  player.output.AddSoundingNote(-1, 3, 0, 1000, 0x643C90);
  Take();
  song.SetTrackPort(3, 1);  // releases the note and resets the channels of the old port
  const std::vector<Sent> sent = Take();
  ASSERT_EQ(sent.size(), 1u + 32);
  EXPECT_EQ(sent[0].hex, "80 3C 00");
  EXPECT_EQ(sent[1].hex, "B0 7B 00");
  EXPECT_EQ(sent[2].hex, "B0 40 00");

  player.output.AddSoundingNote(-1, 3, 0, 1000, 0x643C90);
  Take(1);
  song.SetTrackMute(3, true);
  EXPECT_EQ(Take(1), (std::vector<Sent>{{0, "80 3C 00"}}));

  // The recorder's thru and an undo's release reach the player too.
  song.SetTrackMute(3, false);
  rec.SetCurrentTrack(song, 3);
  Input(0x643C90);
  EXPECT_EQ(Take(1), (std::vector<Sent>{{0, "90 3C 64"}}));
  UndoRedo(song, false);  // nothing to undo: only the notes are released
  EXPECT_EQ(Take(1), (std::vector<Sent>{{0, "80 3C 64"}}));
}

}  // namespace
}  // namespace tw::test
