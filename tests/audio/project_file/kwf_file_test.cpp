// The audio project file: its sizes, a rich project saved, opened and saved
// again byte for byte, and the files of every older version read the way
// each version's row of changes says.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "audio/engine/automation_capture.h"
#include "core/files/rwf_file.h"
#include "core/playback/level_table.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_mixer.h"
#include "tests/audio/project_file/song_project_world.h"

namespace tw {
namespace {

using test::BuildKwf;
using test::OldEvent;
using test::OldProject;
using test::OldTrack;
using test::SongProjectTest;

// Reads a little-endian 32-bit integer: the loop shifts in bytes at+3 down to at, so the bytes 7A
// 00 00 00 give 122.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

// Reads a length-prefixed string. The byte at `at` holds the length and the text follows it, so a
// length byte of 0 gives "".
std::string StringAt(const std::vector<uint8_t>& b, size_t at) {
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), b[at]);
}

// The size of a new song's sequence file (conductor tracks only).
constexpr size_t kNewSequenceFileBytes = 103390;
// Where the audio project file's first bus record starts, without tracks.
constexpr size_t kFirstBusRecordAt = 4 + 4 + 5 * 256 + 4 + 16 + 4;

// The snapshot is the sequence file followed by the audio project file. Cutting at
// kNewSequenceFileBytes leaves the audio half, which the offsets below walk: a 4-byte marker, the
// version, five 256-byte texts, six integers, the bus records and then the event part.
TEST_F(SongProjectTest, ANewProjectsAudioHalfIs10116BytesOfTheDefaults) {
  NewProject(files);
  const std::vector<uint8_t> twf = Snapshot();
  ASSERT_EQ(twf.size(), kNewSequenceFileBytes + 10116) << "the live mix without strips (UseAudioCardMixer off)";
  const std::vector<uint8_t> kwf(twf.begin() + kNewSequenceFileBytes, twf.end());
  EXPECT_EQ(std::string(kwf.begin(), kwf.begin() + 4), "\x03KWF");
  EXPECT_EQ(I32At(kwf, 4), 122);
  EXPECT_EQ(StringAt(kwf, 8), "New Project");
  // Each of texts 2 to 5 starts with a length byte of 0.
  for (int s = 1; s < 5; ++s) EXPECT_EQ(kwf[8 + 256 * static_cast<size_t>(s)], 0) << "text " << s;
  // The sixth integer after the rate, at rate + 20 = 1308, is the track count. With no track
  // records, the bus records start right after it, at kFirstBusRecordAt = 1316.
  const size_t rate = 8 + 5 * 256;
  EXPECT_EQ(I32At(kwf, rate), 44100);
  EXPECT_EQ(I32At(kwf, rate + 4), 0);
  EXPECT_EQ(I32At(kwf, rate + 8), 60);
  EXPECT_EQ(I32At(kwf, rate + 12), 60);
  EXPECT_EQ(I32At(kwf, rate + 16), 30);
  EXPECT_EQ(I32At(kwf, rate + 20), 0) << "no track";
  // Then 16 bus records of 447 bytes: masters have no name, buses "Bus - n".
  for (int r = 0; r < 16; ++r) {
    // Records 0 to 7 are the masters and 8 to 15 the buses, so r = 8 should read "Bus - 1". The
    // volume is read at a fixed offset of 26 into each record.
    const size_t at = kFirstBusRecordAt + static_cast<size_t>(r) * kKwfEmptyBusBytes;
    EXPECT_EQ(StringAt(kwf, at + 3), r < 8 ? "" : "Bus - " + std::to_string(r - 7)) << r;
    EXPECT_EQ(I32At(kwf, at + 3 + 19 + 4), 192) << "volume of record " << r;
  }
  // The event part starts at 1316 + 16 × 447 = 8468. The entry count sits 88 bytes past the
  // measures value.
  const size_t events = kFirstBusRecordAt + 16 * 447;
  EXPECT_EQ(I32At(kwf, events), 0);
  EXPECT_EQ(I32At(kwf, events + 4), 4) << "the song's timing: 4 measures";
  EXPECT_EQ(I32At(kwf, events + 4 + 88), 0) << "no entry";
}

// Record sizes are found by difference: one added track grows the file by 588 bytes. Bus index 7
// and master index -8 name the last and first of the 16 records, so bus indices -8 to 7 map to
// records 0 to 15.
TEST_F(SongProjectTest, AnEmptyTrackRecordIs588BytesAndABusRecord447) {
  NewProject(files);
  const size_t empty = Snapshot().size();
  project.CreateATrack(200);
  project.SetBusName(7, "Last");
  project.SetBusName(-8, "First");
  const std::vector<uint8_t> one = Snapshot();
  ASSERT_EQ(one.size() - empty, 588u);
  const std::vector<uint8_t> kwf(one.begin() + kNewSequenceFileBytes, one.end());
  // The track count, now 1, sits where the bus records began without tracks, and the track record
  // starts with its slot number.
  EXPECT_EQ(I32At(kwf, kFirstBusRecordAt - 4), 1);
  EXPECT_EQ(I32At(kwf, kFirstBusRecordAt), 200) << "the slot";
  // With one track, the bus records start 588 bytes later than before.
  const size_t buses = kFirstBusRecordAt + 588;
  EXPECT_EQ(StringAt(kwf, buses + 3), "First");
  EXPECT_EQ(StringAt(kwf, buses + 15 * 447 + 3), "Last");
  EXPECT_EQ(I32At(kwf, buses + 16 * 447), 0) << "the event count follows the 16th bus record";
}

TEST_F(SongProjectTest, ARichProjectSavedOpenedAndSavedAgainIsByteIdentical) {
  BuildRichProject(*this);
  // As the program runs: the engine open (the masters take their outputs'
  // state).
  engine.APlayInitialize();
  ASSERT_TRUE(shared.EngineOpen());
  const std::string first = home.File("rich.twf");
  const std::string second = home.File("again.twf");
  // The states and the path of the old private copy are captured before reopening, so they can be
  // compared afterwards.
  const std::vector<uint8_t> gainState = State(TrackSlot(0, 0));
  const std::vector<uint8_t> blobState = State(TrackSlot(5, 2));
  const std::string oldCopy = TrackSlot(0, 0).Plug.LoadedPath.Str();
  ASSERT_EQ(blobState.size(), 300u);
  ASSERT_TRUE(SaveTwf(files, first));
  EXPECT_EQ(song.GetSongFileName(), first);
  EXPECT_FALSE(song.IsModified());
  EXPECT_FALSE(project.AudioModified());

  // These edits are made after saving. Opening must bring back the saved title and track volume,
  // "Rich Song" and 150, not these live values.
  song.SetSongTitle("changed");
  project.SetATrackVolume(0, 10, 0);
  ASSERT_TRUE(OpenSongFile(files, first));
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(song.GetSongTitle(), "Rich Song");
  EXPECT_EQ(song.GetSongFileName(), first);
  EXPECT_FALSE(project.AudioModified());
  EXPECT_EQ(project.GetATrackVolume(0), 150);
  EXPECT_EQ(project.GetATrackPhase(0), -1);
  EXPECT_TRUE(project.IsATrackLinked(1));
  EXPECT_EQ(project.GetSurroundMode(), 1);
  EXPECT_EQ(project.GetSPanThirdValue(), 33);
  EXPECT_EQ(project.GetATrackParam(5, kParamRadius), 200);
  EXPECT_EQ(project.ATrackSoloCount(), 1);
  EXPECT_EQ(project.GetArmedTrackCount(), 1);
  // The plug-ins are fresh instances holding the stored states.
  const TEffectSlot gain = TrackSlot(0, 0);
  EXPECT_EQ(gain.Plug.Name.Str(), "TstGain|Test Gain");
  EXPECT_EQ(gain.Plug.Loaded, 1);
  // The reopened plug-in loads from a new private copy, so its path differs from the one before.
  EXPECT_NE(gain.Plug.LoadedPath.Str(), oldCopy);
  EXPECT_EQ(State(gain), gainState);
  EXPECT_EQ(State(TrackSlot(5, 2)), blobState);
  EXPECT_EQ(State(BusSlot(-8, 4)).size(), 17u);
  EXPECT_EQ(TrackSlot(0, 1).Params[0], 10);
  // The instances of the project before were unloaded, their copies gone.
  EXPECT_EQ(host.PluginCopyCount(), 4);
  EXPECT_EQ(PrivateCopies().size(), 4u);
  EXPECT_EQ(PrivateCopies().count(oldCopy.substr(oldCopy.rfind('/') + 1)), 0u);
  // Events linked, entries, presets, mixes and scenes back.
  const AudioLayer& live = project.Live();
  ASSERT_EQ(live.Events.Count(), 6);
  EXPECT_EQ(live.Events.GetItem(0)->Start, 10000);
  EXPECT_EQ(live.Events.GetItem(0)->NextStart, 30000) << "the region runs to its stop marker";
  ASSERT_EQ(live.Entries.Count(), 2);
  EXPECT_EQ(live.Entries.Get(1).Bits, 24);
  EXPECT_EQ(midiFaders.PresetCount(), 1);
  EXPECT_EQ(audioFaders.PresetCount(), 2);
  EXPECT_TRUE(midiFaders.Current().IsSelected(9));
  ASSERT_EQ(engine.GetSCMixers()->PresetCount(), 2);
  EXPECT_EQ(engine.GetSCMixers()->Preset(1).mixName, "Loud");
  ASSERT_EQ(sequencer.scenes.Count(), 2);
  EXPECT_EQ(sequencer.scenes.Item(0).Get(35, 12), 100);
  EXPECT_EQ(sequencer.scenes.GetCurrent().Name.Str(), "Chorus");
  EXPECT_EQ(sequencer.scenes.GetCurrent().Get(5000, 19), 7);
  EXPECT_TRUE(shared.EngineOpen()) << "opened again";

  // Saving the reopened project must give the same bytes. mismatch finds the first differing byte,
  // which is reported as an offset.
  ASSERT_TRUE(SaveTwf(files, second));
  const std::string a = test::ReadFile(first);
  const std::string b = test::ReadFile(second);
  ASSERT_EQ(a.size(), b.size());
  const auto diff = std::mismatch(a.begin(), a.end(), b.begin());
  EXPECT_TRUE(diff.first == a.end()) << "the files differ from byte " << (diff.first - a.begin());
}

// ---------------------------------------------------------------- every version

// One project in every version: track 3 (a legacy effect where the version
// has one, a Gain slot and a built-in slot, signed levels where the version
// stores them), bus 1 and master 1 set apart, automation points that the
// older versions move, an entry of width 0, fader groupings, a mix and a
// scene.
OldProject VersionProject(int v) {
  // Builds one project in the form version v stores it. Before 113, levels are signed values (512,
  // -1024, 256); from 113 they are table indices (180, 90, 100). Sends are signed (-768) up to
  // 112.
  OldProject p;
  p.version = v;
  p.rate = 48000;
  p.surround = {2, 50, 70, 31};
  OldTrack t;
  t.flags = 1;
  t.name = "Vox";
  t.legacyOn = 1;
  t.legacy = {64, 1000, -640, 2000, 300};
  t.pan = -50;
  t.volume = v < 113 ? 512 : 180;
  t.phase = -1;
  t.params[0] = -30;
  t.params[1] = 128;
  t.output = 2;
  t.input = 5;
  t.eventCount = 4;
  t.sends[0] = v <= 112 ? -768 : 100;
  t.sendPhases[0] = -1;
  t.slots[0].on = 1;
  t.slots[0].type = EFX_PLUGIN;
  t.slots[0].plugName = "TstGain|Test Gain";
  // Twelve bytes, GainState's size, so the gain plug-in's SetData accepts the block and GetData
  // returns it unchanged.
  t.slots[0].block = {0, 0, 0x40, 0x40, 9, 0, 0, 0, 1, 0, 0, 0};  // gain 3.0, tag 9, power on
  t.slots[1].on = 1;
  t.slots[1].type = 0x3800;
  // The sixteen params are 100 to 115. The reader expects the last one to come back as 116 for
  // files up to version 120.
  for (int i = 0; i < 16; ++i) t.slots[1].params[static_cast<size_t>(i)] = 100 + i;
  p.tracks.push_back(t);
  // Buses are indexed from the first master: buses[8] is bus 1 and buses[0] is master 1.
  test::OldBus& bus1 = p.buses[8];
  bus1.name = "Keys";
  bus1.volume = v < 113 ? -1024 : 90;
  bus1.phase = 1;
  bus1.sends[3] = 77;
  bus1.slots[2].on = 1;
  bus1.slots[2].type = 0x3200;
  p.buses[0].volume = v < 113 ? 256 : 100;
  p.buses[0].name = "Main";
  // Volume points of track 3 at 2000 and 5000, and a pan point.
  const int32_t first = v < 113 ? AutomationPointWord(0, 512) : AutomationPointWord(0, 150);
  const int32_t second = v < 113 ? AutomationPointWord(0, -128) : AutomationPointWord(0, -90);
  // All four events are on track 3: one at 0 whose last field is 1 (the event the test expects
  // selected), volume points at 2000 and 5000, and a pan point at 3000.
  p.events = {OldEvent{3, 0, 0, 0, 1}, OldEvent{3, 2000, 0, first, 0}, OldEvent{3, 3000, 0, AutomationPointWord(1, 40), 0},
              OldEvent{3, 5000, 0, second, 0}};
  // The entry's width field is 0; the reader must turn it into 16 bits.
  p.entries = {{"Take", "REC0.WAF", 9600, 0}};
  p.midiFaders.current = "Mix A";
  p.midiFaders.groups[5] = 2;
  p.midiFaders.presets = {"P1"};
  p.liveMix.name = "Now";
  // The live mix sets the master pan of one strip to -100, and the stored mix "Soft" sets it to
  // 55.
  p.liveMix.strips = {{static_cast<int16_t>(0x7477), 1, {{static_cast<int32_t>(kVmMasterPan), -100}}}};
  test::OldMix soft;
  soft.name = "Soft";
  soft.strips = {{static_cast<int16_t>(0x7477), 1, {{static_cast<int32_t>(kVmMasterPan), 55}}}};
  p.storedMixes = {soft};
  p.sceneName = "Cur";
  p.scenes = {{"S1", 0x22}};
  return p;
}

// Reads raw audio project bytes through ReadKwf. The sound card mixer is switched on and its
// mixers created, so stored mixes have somewhere to load into.
class KwfVersions : public SongProjectTest {
 protected:
  KwfVersions() {
    engine.SetUseAudioCardMixer(true);
    engine.CreateSoundCardMixers(0);
  }
  // A successful read must also consume every byte, so a record read too short or too long fails
  // the AtEnd check. On failure, error carries the reader's message.
  bool Read(const std::vector<uint8_t>& bytes, KwfContent& out, std::string* error = nullptr) {
    KwfReadTools tools;
    tools.host = &host;
    tools.effects = &effects;
    tools.mixers = engine.GetSCMixers();
    ByteReader r(bytes);
    const bool ok = ReadKwf(r, tools, out, error);
    if (ok) {
      EXPECT_TRUE(r.AtEnd());
    }
    return ok;
  }
};

// Each version from 109 to 122 is built, read and checked against the versions where each field's
// handling changes. effects.calls is cleared every round, so the upgrade calls are counted per
// version.
TEST_F(KwfVersions, EachVersionFrom109To122ReadsAsItsRowsSay) {
  for (int v = 109; v <= 122; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    effects.calls.clear();
    KwfContent c;
    std::string error;
    ASSERT_TRUE(Read(BuildKwf(VersionProject(v)), c, &error)) << error;
    const AudioLayer& L = *c.layer;
    EXPECT_EQ(c.version, v);
    EXPECT_EQ(c.head.SampleRate, 48000);
    // Surround settings from 115 on.
    if (v >= 115) {
      EXPECT_EQ(c.head.SurroundMode, 2);
      EXPECT_EQ(c.head.FrontAngle, 50);
      EXPECT_EQ(c.head.ThirdValue, 31);
    } else {
      EXPECT_EQ(c.head.SurroundMode, 0);
      EXPECT_EQ(c.head.FrontAngle, 60);
      EXPECT_EQ(c.head.RearAngle, 60);
      EXPECT_EQ(c.head.ThirdValue, 30);
    }

    // The track.
    const TATrackData* t = L.Track(3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name.Str(), "Vox");
    // Up to version 121 the track gets ATF_AUTOREAD in addition to ATF_ENABLED.
    EXPECT_EQ(t->Flags, v <= 121 ? (ATF_ENABLED | ATF_AUTOREAD) : ATF_ENABLED) << "automation read on up to 121";
    EXPECT_EQ(t->Pan, -50);
    EXPECT_EQ(t->Output, 2);
    EXPECT_EQ(t->Input, 5);
    EXPECT_EQ(t->EventCount, 4);
    if (v < 113) {
      // Before 113 the signed level 512 goes through LevelToTableIndex, and the phase reads as 1
      // even though -1 is stored.
      EXPECT_EQ(t->Volume, LevelToTableIndex(512));
      EXPECT_EQ(t->Phase, 1);
    } else {
      EXPECT_EQ(t->Volume, 180);
      EXPECT_EQ(t->Phase, -1);
    }
    if (v >= 115) {
      EXPECT_EQ(t->Params[kParamAngle], -30);
      EXPECT_EQ(t->Params[kParamRadius], 128);
    } else {
      // Before 115 the stored -30 and 128 are not used, and the track params come back as these
      // defaults.
      const int32_t kOld[16] = {0, 256, 60, 60, 30, 100, 100, 100, 192, 192, 192, 0, 192, 192, 192, 192};
      for (int i = 0; i < 16; ++i) EXPECT_EQ(t->Params[i], kOld[i]) << i;
    }
    if (v < 110) {
      EXPECT_EQ(t->Sends[0], 0) << "no sends before 110";
    } else if (v <= 112) {
      EXPECT_EQ(t->Sends[0], LevelToTableIndex(-768)) << "a send of -768";
      EXPECT_EQ(t->SendPhases[0], -1);
    } else {
      EXPECT_EQ(t->Sends[0], 100);
      EXPECT_EQ(t->SendPhases[0], -1);
    }
    // Its slots.
    if (v < 110) {
      for (const TEffectSlot& s : t->Slots) {
        EXPECT_EQ(s.On, 0);
        EXPECT_EQ(s.EffectType, EFX_NONE);
      }
    } else if (v < 112) {
      // Versions 110 and 111 turn the legacy values 64, 1000, -640, 2000 and 300 into params 0 to
      // 4 of a 0x3200 slot: some are scaled, some clamped, and some kept as they are.
      const TEffectSlot& legacy = t->Slots[0];
      EXPECT_EQ(legacy.On, 1);
      EXPECT_EQ(legacy.EffectType, 0x3200);
      EXPECT_EQ(legacy.Params[0], 60) << "64 x 60 / 64";
      EXPECT_EQ(legacy.Params[2], -180) << "clamped";
      EXPECT_EQ(legacy.Params[4], 180) << "281, clamped";
      EXPECT_EQ(legacy.Params[1], 1000);
      EXPECT_EQ(legacy.Params[3], 2000);
    } else {
      const TEffectSlot& gain = t->Slots[0];
      EXPECT_EQ(gain.EffectType, EFX_PLUGIN);
      EXPECT_EQ(gain.On, 1);
      ASSERT_EQ(gain.Plug.Loaded, 1);
      std::vector<uint8_t> state;
      // From version 112 the gain plug-in is loaded and holds exactly the 12 stored bytes.
      GetPluginData(gain.Plug, state);
      EXPECT_EQ(state, VersionProject(v).tracks[0].slots[0].block);
    }
    if (v >= 110) {
      EXPECT_EQ(t->Slots[1].EffectType, 0x3800);
      EXPECT_EQ(t->Slots[1].Params[0], 100);
      EXPECT_EQ(t->Slots[1].Params[15], v <= 120 ? 116 : 115) << "upgraded up to 120";
    }
    // The upgrade seam: every built-in slot record (the legacy effect is
    // none), track first, at the file's rate.
    const size_t trackSlots = v < 110 ? 0 : v < 112 ? 4 : 4;
    // Expected upgrade calls: 110 gives 4 + 32 = 36, 111 gives 4 + 64 = 68, and 112 to 120 give 4
    // + 80 = 84. From 121 on there are none.
    const size_t busSlots = v < 110 ? 0 : v == 110 ? 8 * 4 : v < 112 ? 16 * 4 : 16 * 5;
    EXPECT_EQ(effects.calls.size(), v <= 120 ? trackSlots + busSlots : 0u);
    if (v >= 110 && v <= 120) {
      // The first call is for the track's built-in slot and the last for a record typed
      // 0xffffffff, both at the file's 48000.
      EXPECT_EQ(effects.calls[v < 112 ? 0 : 0], "IE 0x3800 48000");
      EXPECT_EQ(effects.calls.back(), "SE 0xffffffff 48000");
    }

    // Buses and masters.
    const TABusData* bus1 = L.Bus(0);
    const TABusData* master1 = L.Bus(-8);
    ASSERT_NE(bus1, nullptr);
    ASSERT_NE(master1, nullptr);
    // Bus and master names are read from 117. Earlier files give the bus its default name and
    // leave the master unnamed.
    EXPECT_EQ(bus1->Name.Str(), v >= 117 ? "Keys" : "Bus - 1");
    EXPECT_EQ(master1->Name.Str(), v >= 117 ? "Main" : "");
    if (v < 110) {
      // Before 110 there are no bus records, so the bus keeps the new project's volume of 192.
      EXPECT_EQ(bus1->Volume, 192) << "no bus records: the new project's";
    } else if (v < 113) {
      EXPECT_EQ(bus1->Volume, LevelToTableIndex(-1024));
      EXPECT_EQ(bus1->Phase, -1);
    } else {
      EXPECT_EQ(bus1->Volume, 90);
      EXPECT_EQ(bus1->Phase, 1);
    }
    // Master 1 follows the same pattern as bus 1, but its records start at 111: 192 before that,
    // then the converted level 256, then index 100 from 113.
    EXPECT_EQ(master1->Volume, v < 111 ? 192 : v < 113 ? LevelToTableIndex(256) : 100) << "masters from 111 on";
    EXPECT_EQ(bus1->Sends[3], v >= 114 ? 77 : 0) << "bus sends from 114 on";
    EXPECT_EQ(bus1->Slots[2].EffectType, v >= 110 ? 0x3200 : EFX_NONE);

    // Events: volume levels to steps before 113; points 100 ms later with
    // hold points before 116.
    const TAEventList& ev = L.Events;
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i < ev.Count(); ++i) points.emplace_back(ev.GetItem(i)->Start, ev.GetItem(i)->Word);
    // The expected words mirror VersionProject: before 113 the first point holds
    // LevelToTableIndex(512), and the second holds the negated index of -128.
    const int32_t first = v < 113 ? AutomationPointWord(0, LevelToTableIndex(512)) : AutomationPointWord(0, 150);
    const int32_t second = v < 113 ? AutomationPointWord(0, -LevelToTableIndex(-128)) : AutomationPointWord(0, -90);
    const int32_t pan = AutomationPointWord(1, 40);
    // Before 116 each point moves 1000 later (2000 to 3000, 3000 to 4000, 5000 to 6000), and a
    // point at 5000 holding the first level is added. That makes five events, with item 1 running
    // to 5000 and item 3 leading to the second level.
    if (v < 116) {
      const std::vector<std::pair<int32_t, int32_t>> want = {
          {0, 0}, {3000, first}, {4000, pan}, {5000, first}, {6000, second}};
      EXPECT_EQ(points, want) << "points at 2000 and 5000 read at 3000 and 6000, one at 5000 holding the first";
      EXPECT_EQ(ev.GetItem(1)->NextStart, 5000);
      EXPECT_EQ(ev.GetItem(3)->NextWord, second);
    } else {
      const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {2000, first}, {3000, pan}, {5000, second}};
      EXPECT_EQ(points, want);
    }
    EXPECT_EQ(ev.GetItem(0)->Selected, 1);

    ASSERT_EQ(L.Entries.Count(), 1);
    EXPECT_EQ(L.Entries.Get(0).Bits, 16) << "width 0 reads as 16";
    EXPECT_EQ(L.Entries.Get(0).FileName.Str(), "REC0.WAF");

    // Fader groupings from 118, mixes and scenes from 119.
    EXPECT_EQ(c.midiFaders.PresetCount(), v >= 118 ? 1 : 0);
    EXPECT_EQ(c.midiFaders.Current().Name().Str(), v >= 118 ? "Mix A" : "");
    EXPECT_EQ(c.midiFaders.Current().GetGroup(5), v >= 118 ? 2 : 0);
    EXPECT_EQ(c.hasMixes, v >= 119);
    EXPECT_EQ(c.storedMixes.size(), v >= 119 ? 1u : 0u);
    ASSERT_EQ(c.scenes.size(), v >= 119 ? 1u : 0u);
    EXPECT_EQ(c.sceneName, v >= 119 ? "Cur" : "");
    if (v >= 119) {
      EXPECT_EQ(c.storedMixes[0]->mixName, "Soft");
      EXPECT_EQ(c.liveMix->mixName, "Now");
      const TDVDGroup& s = *c.scenes[0];
      EXPECT_EQ(s.Name.Str(), "S1");
      EXPECT_EQ(s.Byte(kOldSceneDataBytes - 1), 0x22);
      // A version 119 scene covers only kOldSceneDataBytes bytes, so the byte past them reads
      // kSceneUnset. From 120 the stored byte continues past that point.
      EXPECT_EQ(s.Byte(kOldSceneDataBytes), v >= 120 ? 0x22 : kSceneUnset) << "version 119: ports 64..319 unset";
    }
    // Releases the plug-ins the read loaded, so that after the loop no copy is left.
    DiscardKwfContent(c, host);
  }
  EXPECT_EQ(host.PluginCopyCount(), 0);
  EXPECT_TRUE(PrivateCopies().empty());
}

// Damaged pans and phases of a track and a bus read as the model's setters
// would hold them: pan within +-256, every phase +1 or -1; values in range
// read as they are (a level step off the table refuses the file).
TEST_F(KwfVersions, DamagedPansAndPhasesAreHeldToTheirRanges) {
  // Each case gives the stored values first and then the values the reader must hold them to.
  struct Case {
    const char* what;
    int32_t pan, volume, phase, send, sendPhase;
    int32_t heldPan, heldVolume, heldPhase, heldSend, heldSendPhase;
  };
  // "far out" holds pan -25600 to -256, phase 1000 to 1 and send phase -7 to -1. "the other side"
  // holds pan 999 to 256, phase 0 to 1 and send phase 3 to 1. Volume and send stay in range in
  // every case and read unchanged.
  const Case cases[] = {
      {"in range", -100, 180, -1, 77, -1, -100, 180, -1, 77, -1},
      {"far out", -25600, 180, 1000, 77, -7, -256, 180, 1, 77, -1},
      {"the other side", 999, 0, 0, 256, 3, 256, 0, 1, 256, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OldProject p = VersionProject(122);
    OldTrack& t = p.tracks[0];
    t.pan = c.pan;
    t.volume = c.volume;
    t.phase = c.phase;
    t.sends[2] = c.send;
    t.sendPhases[2] = c.sendPhase;
    // buses[9] is read back as Bus(1), and its send 6 is set to mirror the track's send 2.
    test::OldBus& bus = p.buses[9];  // bus 2
    bus.pan = c.pan;
    bus.volume = c.volume;
    bus.phase = c.phase;
    bus.sends[6] = c.send;
    bus.sendPhases[6] = c.sendPhase;
    KwfContent content;
    std::string error;
    ASSERT_TRUE(Read(BuildKwf(p), content, &error)) << error;
    const TATrackData* rt = content.layer->Track(3);
    ASSERT_NE(rt, nullptr);
    const TABusData* rb = content.layer->Bus(1);
    ASSERT_NE(rb, nullptr);
    // The same five checks run on the track and on the bus.
    for (const auto& [pan, volume, phase, send, sendPhase] :
         {std::tuple{rt->Pan, rt->Volume, rt->Phase, rt->Sends[2], rt->SendPhases[2]},
          std::tuple{rb->Pan, rb->Volume, rb->Phase, rb->Sends[6], rb->SendPhases[6]}}) {
      EXPECT_EQ(pan, c.heldPan);
      EXPECT_EQ(volume, c.heldVolume);
      EXPECT_EQ(phase, c.heldPhase);
      EXPECT_EQ(send, c.heldSend);
      EXPECT_EQ(sendPhase, c.heldSendPhase);
    }
  }
}

TEST_F(KwfVersions, AVersion115FileOpensWithItsPointsMovedAndItsBusesNamedAnew) {
  const std::string path = home.File("old.kwf");
  // The file is written as a stand-alone audio project and opened through the same path as a song
  // file.
  ASSERT_TRUE(test::WriteFile(path, [] {
    const std::vector<uint8_t> b = BuildKwf(VersionProject(115));
    return std::string(b.begin(), b.end());
  }()));
  ASSERT_TRUE(OpenSongFile(files, path));
  EXPECT_EQ(song.GetSongFileName(), "") << "an audio project file alone is saved under a new name";
  // Five events: the four stored plus the added hold point. Event 3 is the original second point,
  // moved from 4000... to 5000.
  EXPECT_EQ(project.GetAudioEventCount(), 5);
  EXPECT_EQ(project.GetAudioEvent(3).Start, 5000);
  EXPECT_EQ(project.GetSampleRate(), 48000);
  EXPECT_EQ(project.GetSurroundMode(), 2);
  EXPECT_EQ(project.GetBusName(0), "Bus - 1");
  // Version 115 is at most 121, so automation read is switched on for track 3.
  EXPECT_TRUE(project.GetATrackAutoRead(3));
  EXPECT_EQ(engine.GetSCMixers()->PresetCount(), 0) << "no mixes before 119";
}

}  // namespace
}  // namespace tw
