#pragma once
// The world of the song-file tests: an engine over a project, a song and a
// sequencer of its own (tests/audio/engine/engine_fixture.h), the song and the
// scenes owned by that sequencer, a shell that records its message boxes, an
// effect runtime that records the upgrades of old parameters, the two fader
// groupings of the mixers, and the test plug-ins Gain (a fixed block) and
// Blob (a variable block, the two-step GetData) registered.
//
// And a writer of audio project files of every version, field by field, as
// the versions lay them out, which marks every field boundary it passes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/effect_runtime.h"
#include "audio/fader_groups.h"
#include "audio/project_file/kwf_file.h"
#include "audio/project_file/song_project.h"
#include "audio/regions/audio_regions.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {

struct FileShell : SequencerShell {
  int ShowMessage(const std::string& text, const std::string& caption, int flags) override {
    messages.push_back(caption + "|" + text + "|" + std::to_string(flags));
    return 1;
  }
  void ReportPluginFailure(const std::string& path, const std::string& reason) override {
    reports.push_back(path + ": " + reason);
  }
  std::vector<std::string> messages;
  std::vector<std::string> reports;
};

// Records every upgrade ("IE 0x3200 48000"); an upgraded slot's last
// parameter counts the upgrades it went through.
struct UpgradeRecorder : EffectRuntime {
  void UpgradeIEParams(TEffectSlot& slot, int32_t rate) const override { Record("IE", slot, rate); }
  void UpgradeSEParams(TEffectSlot& slot, int32_t rate) const override { Record("SE", slot, rate); }
  void Record(const char* side, TEffectSlot& slot, int32_t rate) const {
    char type[16];
    std::snprintf(type, sizeof type, "%#x", static_cast<unsigned>(slot.EffectType));
    calls.push_back(std::string(side) + " " + type + " " + std::to_string(rate));
    ++slot.Params[15];
  }
  mutable std::vector<std::string> calls;
};

struct SongProjectWorld : EngineWorld {
  SongProjectWorld() {
    song.SetOwner(&sequencer);
    sequencer.scenes.SetOwner(&sequencer);
    sequencer.SetServices({.engine = &engine, .shell = &shell, .effects = &effects});
    host.SetShell(&shell);
    Register("Gain", "TstGain|Test Gain");
    Register("Blob", "TstBlob|Test Blob");
    engine.CreateSoundCardMixers(0);
  }
  ~SongProjectWorld() {
    // Every instance ends here, its private copy deleted, while the
    // services are still there.
    if (shared.AEngineState.load() > kEngineOpen) {
      engine.APlayBeginStop();
      engine.APlayEndStop();
    }
    engine.APlayDestroy();
    project.Regions().LeaveWaveEditPreview();
    engine.APlayDestroy();
    for (int layer = 0; layer < kAudioLayerCount; ++layer) project.FreeAudioLayer(layer);
    project.CheckPlugIn(false, false);
    engine.FreeSoundCardMixers();
    sequencer.SetServices({.engine = &engine});
    song.SetOwner(nullptr);
    sequencer.scenes.SetOwner(nullptr);
  }

  // The plug-in in slot s of track t (bus b), as the project holds it.
  TEffectSlot TrackSlot(int t, int s) {
    TEffectSlot out;
    project.GetATrackEffect(t, s, out);
    return out;
  }
  TEffectSlot BusSlot(int b, int s) {
    TEffectSlot out;
    project.GetBusEffect(b, s, out);
    return out;
  }
  static TEffectSlot BuiltIn(int32_t type, int32_t first) {
    TEffectSlot s;
    s.On = 1;
    s.EffectType = type;
    for (int i = 0; i < 16; ++i) s.Params[i] = first + i;
    return s;
  }
  // The state block of a loaded instance.
  static std::vector<uint8_t> State(const TEffectSlot& s) {
    std::vector<uint8_t> block;
    GetPluginData(s.Plug, block);
    return block;
  }
  // The files now in "plugtemp".
  std::set<std::string> PrivateCopies() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(home.File("plugtemp"), ec))
      names.insert(e.path().filename().string());
    return names;
  }
  // The song and the project as a combined song file would hold them, built
  // in memory.
  std::vector<uint8_t> Snapshot();

  FileShell shell;
  UpgradeRecorder effects;
  TFaderGroups midiFaders;
  TFaderGroups audioFaders;
  SongProject files{engine, midiFaders, audioFaders};
};

class SongProjectTest : public ::testing::Test, public SongProjectWorld {};

// Fills the world with one of everything a combined song file holds: MIDI
// tracks, events and texts; linked and surround audio tracks; Gain and Blob
// in track, bus and master slots beside built-in effects; regions, stop
// markers, automation, entries; both fader groupings with presets; the
// sound-card mixes of the virtual mixer; stored scenes.
void BuildRichProject(SongProjectWorld& w);

// ---------------------------------------------------------------- old files

struct OldSlot {
  uint8_t on = 0;
  int32_t type = -1;
  std::array<int32_t, 16> params{};
  std::string plugName;  // for type 0x80000000
  std::vector<uint8_t> block;
  std::optional<int32_t> sizeWord;  // stored in place of the block's size
};

struct OldTrack {
  int32_t slot = 3;
  uint8_t flags = 1, arm = 0, mute = 0, solo = 0;
  std::string name = "Vox";
  uint8_t legacyOn = 0;
  std::array<int32_t, 5> legacy{};  // parameters 0..4 of the legacy effect
  int32_t pan = 0;
  int32_t volume = 192;  // a step; before version 113 a signed level
  int32_t phase = 1;
  std::array<int32_t, 32> params{0, 256, 60, 60, 30, 100, 100, 100, 192, 192, 192, 192, 192, 192, 192, 192};
  int32_t output = 0, input = 0, eventCount = 0;
  std::array<int32_t, 8> sends{};  // steps; in versions 110..112 signed levels
  std::array<int32_t, 8> sendPhases{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<OldSlot, 5> slots;
};

struct OldBus {
  uint8_t enabled = 0, mute = 0, solo = 0;
  std::string name;
  uint8_t legacyOn = 0;
  std::array<int32_t, 5> legacy{};
  int32_t pan = 0, volume = 192, phase = 1, output = 0;
  std::array<int32_t, 8> sends{};
  std::array<int32_t, 8> sendPhases{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<OldSlot, 5> slots;
};

struct OldEvent {
  int16_t track = 3;
  int32_t start = 0, offset = 0, word = 0;
  uint8_t selected = 0;
};

struct OldEntry {
  std::string name, file;
  int32_t bytes = 0, bits = 16;
};

struct OldFaders {
  std::string current;
  std::array<uint8_t, 256> groups{};
  std::vector<std::string> presets;  // names; groups all 0
};

struct OldMix {  // one stream: name, strips of (make, product, controls of (id, value))
  std::string name;
  struct Strip {
    int16_t make = 0, product = 0;
    std::vector<std::pair<int32_t, int64_t>> controls;
  };
  std::vector<Strip> strips;
};

// Counts stored in place of the true ones (the damaged files).
struct OldCounts {
  std::optional<int32_t> tracks, events, entries, midiFaders, storedMixes, strips, controls, scenes;
};

struct OldProject {
  int32_t version = 122;
  OldCounts counts;
  std::string name = "Old Project", comment, copyright, folder, linked;
  int32_t rate = 44100;
  std::array<int32_t, 4> surround{0, 60, 60, 30};
  std::vector<OldTrack> tracks;
  std::array<OldBus, 16> buses;  // masters 1..8, then buses 1..8
  SongTiming timing;
  std::vector<OldEvent> events;
  std::vector<OldEntry> entries;
  OldFaders midiFaders, audioFaders;
  OldMix liveMix;
  std::vector<OldMix> storedMixes;
  std::string sceneName;
  std::vector<std::pair<std::string, uint8_t>> scenes;  // name, the byte every cell byte holds
  OldProject();
};

// The file of p.version, field by field; every field boundary passed is
// appended to marks (an array of fields counts as one).
std::vector<uint8_t> BuildKwf(const OldProject& p, std::vector<size_t>* marks = nullptr);

}  // namespace tw::test
