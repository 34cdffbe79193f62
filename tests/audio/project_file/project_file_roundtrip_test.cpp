// Seeded property test of the combined song file and the audio project file:
// from each seed a random song (tests/core/random_song.h) and a random
// project (tracks with every field, built-in effects and the test plug-ins
// with random states in track, bus and master slots, buses and masters,
// regions, stop markers and automation points, entries, both fader
// groupings with presets, sound-card mixes, stored scenes) is saved, opened
// again by the program's open, compared field by field with what it was,
// and saved again, which must give the first file's bytes. The audio project
// file alone opens the same into a new song.
//
// And damaged copies of such files (cut at seeded offsets, bytes flipped):
// each is refused with a reason and leaves the song, the project, their undo
// and the plug-in instances as they were, or is read whole; never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/engine/automation_capture.h"
#include "core/files/rwf_file.h"
#include "core/ports/midi_scenes.h"
#include "core/song/song_invariants.h"
#include "core/song/undo.h"
#include "platform/os/byte_io.h"
#include "tests/audio/project_file/song_project_world.h"
#include "tests/core/random_song.h"
#include "tests/support/first_difference.h"

namespace tw {
namespace {
namespace project_file_trip {

using test::RandomSongMaker;

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::ostringstream s;
  s << std::hex;
  for (uint8_t b : bytes) s << int{b} << ".";
  return s.str();
}

class ProjectFileTrip : public test::SongProjectTest {
 protected:
  int32_t Step(RandomSongMaker& m) { return m.R(0, kLevelSteps - 1); }
  int32_t Sign(RandomSongMaker& m) { return m.Chance(50) ? 1 : -1; }

  void RandomSlot(RandomSongMaker& m, TEffectSlot& s) {
    static constexpr int32_t kTypes[] = {0x0101, 0x2000, 0x3200, 0x3800, 0x0F03};
    s = TEffectSlot{};
    s.On = static_cast<uint8_t>(m.R(0, 1));
    if (m.Chance(50)) return;  // empty
    s.EffectType = m.Chance(80) ? kTypes[m.R(0, 4)] : m.R(0, 0xFFFF);
    for (int32_t& p : s.Params) p = m.R(-2000, 2000);
  }

  // The audio side: the records are made as a file's reader makes them and
  // taken over whole; the plug-ins, events, groupings, mixes and scenes go
  // in through the project's own calls.
  void BuildProject(RandomSongMaker& m) {
    test::BuildFileSong(m, song);
    song.Owner().SetTransport(test::RandomTransport(m));
    TDVDGroups& scenes = sequencer.scenes;
    for (int i = m.R(0, 2); i > 0; --i) {
      test::RandomScene(m, scenes.GetCurrent());
      scenes.Store(test::RandomText(m, 30));
    }
    test::RandomScene(m, scenes.GetCurrent());

    AudioProjectHead head;
    head.Name = test::RandomText(m, 255);
    head.Comment = test::RandomText(m, 255);
    head.Copyright = test::RandomText(m, 255);
    if (m.Chance(50)) {
      // (A folder that is not there is looked for beside the opened file: an
      // existing one reads back as stored.)
      head.AudioFolder = home.File("takes " + std::to_string(m.R(0, 9))) + "/";
      std::filesystem::create_directories(head.AudioFolder);
    }
    static constexpr int32_t kRates[] = {22050, 44100, 48000, 96000};
    head.SampleRate = kRates[m.R(0, 3)];
    head.SurroundMode = m.R(0, 3);
    head.FrontAngle = m.R(0, 180);
    head.RearAngle = m.R(0, 180);
    head.ThirdValue = m.R(-100, 100);

    AudioLayer layer;
    for (int b = -kMasterCount; b < kBusCount; ++b) {
      auto rec = std::make_unique<TABusData>();
      InitABusData(*rec, b, 0);
      if (m.Chance(60)) {
        rec->Enabled = static_cast<uint8_t>(m.R(0, 1));
        rec->Mute = static_cast<uint8_t>(m.Chance(20));
        rec->Solo = static_cast<uint8_t>(m.Chance(15));
        rec->Name = test::RandomText(m, 18);
        rec->Volume = Step(m);
        rec->Phase = Sign(m);
        rec->Pan = m.R(-256, 256);
        rec->Output = m.R(-1, 7);
        for (int i = 0; i < kSendCount; ++i) {
          rec->Sends[i] = m.Chance(70) ? 0 : Step(m);
          rec->SendPhases[i] = Sign(m);
        }
        for (TEffectSlot& s : rec->Slots) RandomSlot(m, s);
      }
      layer.Buses[static_cast<size_t>(b + kMasterCount)] = std::move(rec);
    }
    layer.BusesExist = true;
    for (int i = m.R(0, 10); i > 0; --i) {
      const int t = m.Chance(30) ? m.R(0, 3) : m.R(0, kAudioTrackCount - 1);
      auto rec = std::make_unique<TATrackData>();
      InitATrackData(*rec, t, 0, 0);
      rec->Flags = static_cast<uint8_t>(m.R(0, 31));
      rec->RecArm = static_cast<uint8_t>(m.Chance(20));
      rec->Mute = static_cast<uint8_t>(m.Chance(20));
      rec->Solo = static_cast<uint8_t>(m.Chance(15));
      rec->Name = test::RandomText(m, 18);
      rec->Pan = m.R(-256, 256);
      rec->Volume = Step(m);
      rec->Phase = Sign(m);
      for (int p = 0; p < kTrackParamCount; ++p) {
        const bool level = p >= kParamChannelLevel && p < kParamChannelLevel + kMaxOutChannels;
        rec->Params[p] = level ? Step(m) : m.R(-500, 500);
      }
      rec->Output = m.R(-1, 7);
      rec->Input = m.R(0, 95);
      rec->EventCount = m.R(0, 50);
      for (int s = 0; s < kSendCount; ++s) {
        rec->Sends[s] = m.Chance(60) ? 0 : Step(m);
        rec->SendPhases[s] = Sign(m);
      }
      for (TEffectSlot& s : rec->Slots) RandomSlot(m, s);
      layer.Tracks[static_cast<size_t>(t)] = std::move(rec);
    }
    const int entries = m.R(0, 6);
    for (int i = 0; i < entries; ++i) {
      TAudioEntry e;
      e.Name = test::RandomText(m, 255);
      e.FileName = "REC" + std::to_string(i) + ".WAF";
      e.DataBytes = m.R(0, 20000000);
      e.Bits = m.Chance(50) ? 16 : 24;
      layer.Entries.Add(e);
    }
    // The records change whole under a closed engine, as a file's open
    // does; the rest is edited with the engine open, as the windows do.
    engine.SuspendPlaying(true);
    project.AdoptProject(head, layer);
    engine.APlayInitialize();

    std::vector<int> tracks;
    for (int t = 0; t < kAudioTrackCount; ++t)
      if (project.ATrackExists(t)) tracks.push_back(t);
    for (int i = m.R(0, 5); i > 0; --i) {
      const bool blob = m.Chance(50);
      TEffectSlot slot = EngineWorld::PluginSlot(blob ? "Test Blob" : "Test Gain");
      slot.On = static_cast<uint8_t>(m.Chance(80));
      const int index = m.R(0, kEffectSlotCount - 1);
      TEffectSlot placed;
      if (!tracks.empty() && m.Chance(60)) {
        const int t = tracks[static_cast<size_t>(m.R(0, static_cast<int>(tracks.size()) - 1))];
        project.SetATrackEffect(t, index, slot);
        placed = TrackSlot(t, index);
      } else {
        const int b = m.R(-kMasterCount, kBusCount - 1);
        project.SetBusEffect(b, index, slot);
        placed = BusSlot(b, index);
      }
      std::vector<uint8_t> state;
      if (blob) {
        state.resize(static_cast<size_t>(m.R(0, 400)));
        for (uint8_t& b : state) b = static_cast<uint8_t>(m.R(0, 255));
      } else {
        // Gain's block: gain, tag, power, three reserved bytes.
        state.assign(12, 0);
        const float gain = static_cast<float>(m.R(0, 400)) / 100.0f;
        const int32_t tag = m.R(-1000, 1000);
        std::memcpy(state.data(), &gain, 4);
        std::memcpy(state.data() + 4, &tag, 4);
        state[8] = static_cast<uint8_t>(m.R(0, 1));
      }
      SetPluginData(placed.Plug, state.data(), state.size());
    }
    for (int i = tracks.empty() ? 0 : m.R(0, 12); i > 0; --i) {
      const int t = tracks[static_cast<size_t>(m.R(0, static_cast<int>(tracks.size()) - 1))];
      const int32_t start = m.R(0, 600000);
      const uint8_t selected = static_cast<uint8_t>(m.Chance(30));
      switch (m.R(0, 3)) {
        case 0:
          project.InsertAudioEvent(t, start, 0, selected, kStopMarker);
          break;
        case 1: {
          static constexpr int kParams[] = {0, 1, 2, 16, 17};
          project.InsertAudioEvent(t, start, 0, selected, AutomationPointWord(kParams[m.R(0, 4)], m.R(-256, 256)));
          break;
        }
        default:
          project.InsertAudioEvent(t, start, m.R(0, 100000), selected, entries == 0 ? 0 : m.R(0, entries - 1));
          break;
      }
    }

    // (The region edits link the events after inserting them, as here.)
    project.Regions().SortAudioEvents(kLiveLayer);

    for (TFaderGroups* groups : {&midiFaders, &audioFaders}) {
      for (int i = m.R(0, 3); i > 0; --i) {
        for (int f = m.R(1, 6); f > 0; --f) groups->Current().SetSelected(m.R(0, kFaderCount - 1), true);
        if (m.Chance(70)) groups->Current().GroupSelected();
        groups->StoreGroup(test::RandomText(m, 20));
      }
    }
    if (m.Chance(40)) {
      engine.SetUseAudioCardMixer(true);
      engine.CreateSoundCardMixers(0);
      TSCMixers& mixers = *engine.GetSCMixers();
      for (int i = m.R(0, 2); i >= 0; --i) {
        for (int s = 0; s < mixers.Current().StripCount(); ++s)
          for (int c = 0; c < mixers.Current().ControlCount(s); ++c)
            TSCMix::WritePosition(*mixers.Current().Control(s, c), false, static_cast<float>(m.R(0, 100)) / 100.0f);
        if (i > 0) mixers.StoreMix(test::RandomText(m, 20));
      }
    }
    // As the program runs: the engine opened again (the masters take their
    // outputs' state).
    engine.APlayInitialize();
  }

  static std::string SlotImage(const TEffectSlot& s) {
    std::ostringstream o;
    o << int{s.On} << " " << s.EffectType;
    if (s.EffectType == EFX_PLUGIN) {
      o << " '" << s.Plug.Name.Str() << "' loaded " << int{s.Plug.Loaded} << " state " << Hex(State(s));
    } else {
      for (int32_t p : s.Params) o << " " << p;
    }
    return o.str();
  }
  static std::string SendsImage(const int32_t* sends, const int32_t* phases) {
    std::ostringstream o;
    for (int i = 0; i < kSendCount; ++i) o << " " << sends[i] << "/" << phases[i];
    return o.str();
  }
  static std::string FaderImage(const TFaderGroups& g) {
    std::ostringstream o;
    auto one = [&](const TFaderGroup& group) {
      o << "'" << group.Name().Str() << "'";
      for (int f = 0; f < kFaderCount; ++f)
        if (group.Groups()[f] != 0) o << " " << f << ":" << int{group.Groups()[f]};
      o << "\n";
    };
    one(g.Current());
    for (int i = 0; i < g.PresetCount(); ++i) one(g.Preset(i));
    return o.str();
  }
  static std::string SceneImage(const TDVDGroup& scene) {
    std::ostringstream o;
    o << "'" << scene.Name.Str() << "'";
    for (size_t i = 0; i < kSceneDataBytes; ++i)
      if (scene.Byte(i) != kSceneUnset) o << " " << i << ":" << int{scene.Byte(i)};
    return o.str();
  }

  // The audio side as the project holds it, field by field. Left out: the
  // surround parameters of buses and masters and the run-time gain ramps,
  // which the file does not store; the selection of entries, which it does
  // not store either; and the current scene's cells, which are the sequence
  // file's (`midi` takes them in with the song's timing).
  std::string AudioImage(bool midi) {
    std::ostringstream o;
    const AudioProjectHead h = project.GetFileHead();
    o << "head '" << h.Name.Str() << "' '" << h.Comment.Str() << "' '" << h.Copyright.Str() << "' '" << h.AudioFolder
      << "' " << h.SampleRate << " " << h.SurroundMode << " " << h.FrontAngle << " " << h.RearAngle << " "
      << h.ThirdValue << " solo " << project.ATrackSoloCount() << " armed " << project.GetArmedTrackCount() << "\n";
    const AudioLayer& L = project.Live();
    for (int t = 0; t < kAudioTrackCount; ++t) {
      const TATrackData* r = L.Track(t);
      if (r == nullptr) continue;
      o << "track " << t << " " << int{r->Flags} << " " << int{r->RecArm} << int{r->Mute} << int{r->Solo} << " '"
        << r->Name.Str() << "' " << r->Pan << " " << r->Volume << " " << r->Phase << " " << r->Output << " "
        << r->Input << " " << r->EventCount << SendsImage(r->Sends, r->SendPhases) << " params";
      for (int32_t p : r->Params) o << " " << p;
      o << "\n";
      for (int s = 0; s < kEffectSlotCount; ++s) o << "  slot " << s << " " << SlotImage(TrackSlot(t, s)) << "\n";
    }
    for (int b = -kMasterCount; b < kBusCount; ++b) {
      const TABusData* r = L.Bus(b);
      o << "bus " << b << " " << int{r->Enabled} << int{r->Mute} << int{r->Solo} << " '" << r->Name.Str() << "' "
        << r->Pan << " " << r->Volume << " " << r->Phase << " " << r->Output << SendsImage(r->Sends, r->SendPhases)
        << "\n";
      for (int s = 0; s < kEffectSlotCount; ++s) o << "  slot " << s << " " << SlotImage(BusSlot(b, s)) << "\n";
    }
    for (int i = 0; i < L.Events.Count(); ++i) {
      const TAEvent& e = *L.Events.GetItem(i);
      o << "event " << e.Track << " " << e.Start << " " << e.Offset << " " << e.Word << " " << int{e.Selected}
        << " next " << e.NextStart << "\n";
    }
    for (int i = 0; i < L.Entries.Count(); ++i) {
      const TAudioEntry& e = L.Entries.Get(i);
      o << "entry '" << e.Name.Str() << "' '" << e.FileName.Str() << "' " << e.DataBytes << " " << e.Bits << "\n";
    }
    o << "midi faders\n" << FaderImage(midiFaders) << "audio faders\n" << FaderImage(audioFaders);
    if (TSCMixers* mixers = engine.GetSCMixers()) {
      auto mix = [&](const TSCMix& x) {
        ByteWriter w;
        x.SaveToFile(w);
        o << "mix " << Hex(w.Data()) << "\n";
      };
      mix(mixers->Current());
      for (int i = 0; i < mixers->PresetCount(); ++i) mix(mixers->Preset(i));
    }
    const TDVDGroups& scenes = sequencer.scenes;
    o << "scene name '" << scenes.GetCurrent().Name.Str() << "'\n";
    for (int i = 0; i < scenes.Count(); ++i) o << "stored " << SceneImage(scenes.Item(i)) << "\n";
    SongFileTransport transport;
    song.Owner().GetTransport(transport);
    const SongTiming timing = GetSongTiming(song, transport);
    ByteWriter w;
    WriteSongTiming(w, timing);
    std::vector<uint8_t> bytes = w.Data();
    // Without the song's meter events the measure count follows the end
    // tick in 4/4 (a load counts the measures again).
    if (!midi) std::fill(bytes.begin(), bytes.begin() + 4, 0);
    o << "timing " << Hex(bytes) << "\n";
    if (midi) o << "cells " << SceneImage(scenes.GetCurrent()) << "\n";
    return o.str();
  }

  // The song's half of a combined file.
  size_t SequenceBytes() {
    SongFileTransport transport;
    song.Owner().GetTransport(transport);
    ByteWriter w;
    WriteRwf(w, song, transport, sequencer.scenes.GetCurrent());
    return w.Size();
  }
};

constexpr uint32_t kSeeds = 12;

TEST_F(ProjectFileTrip, ACombinedSongFileOpensAsSavedAndSavesAgainByteIdentical) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    RandomSongMaker m(rng);
    NewProject(files);
    BuildProject(m);
    ASSERT_EQ(CheckSongInvariants(song), "");
    const std::vector<uint8_t> first = Snapshot();
    const std::string image = AudioImage(true);
    const std::string withoutMidi = AudioImage(false);
    std::vector<uint8_t> timing;
    {
      SongFileTransport transport;
      song.Owner().GetTransport(transport);
      ByteWriter w;
      WriteSongTiming(w, GetSongTiming(song, transport));
      timing = w.Data();
    }
    const size_t sequence = SequenceBytes();
    const std::string path = home.File("trip.twf");
    ASSERT_TRUE(SaveTwf(files, path));

    NewProject(files);
    shell.messages.clear();
    std::string why;
    ASSERT_TRUE(OpenSongFile(files, path, &why)) << why;
    EXPECT_TRUE(shell.messages.empty());
    ASSERT_EQ(CheckSongInvariants(song), "");
    const std::string back = AudioImage(true);
    EXPECT_TRUE(image == back) << test::FirstLineDifference(image, back);
    const std::vector<uint8_t> second = Snapshot();
    ASSERT_TRUE(first == second) << "first difference at byte " << test::FirstElementDifference(first, second) << " (the song's half is "
                             << sequence << " bytes)";

    // The audio project file alone: the same audio side and timing, a new
    // song (the file links none), and the same bytes for its half.
    const std::vector<uint8_t> kwf(first.begin() + static_cast<long>(sequence), first.end());
    const std::string alone = home.File("trip.kwf");
    ASSERT_TRUE(test::WriteFile(alone, std::string(kwf.begin(), kwf.end())));
    NewProject(files);
    ASSERT_TRUE(OpenSongFile(files, alone, &why)) << why;
    const std::string fromKwf = AudioImage(false);
    EXPECT_TRUE(withoutMidi == fromKwf) << test::FirstLineDifference(withoutMidi, fromKwf);
    const std::vector<uint8_t> third = Snapshot();
    std::vector<uint8_t> kwfAgain(third.begin() + static_cast<long>(SequenceBytes()), third.end());
    // (The measure count of the song's timing, as above.)
    const auto at = std::search(kwf.begin(), kwf.end(), timing.begin() + 4, timing.end()) - 4;
    ASSERT_TRUE(at > kwf.begin() && at + 88 <= kwf.end());
    const size_t measures = static_cast<size_t>(at - kwf.begin());
    ASSERT_LE(measures + 4, kwfAgain.size());
    std::copy(kwf.begin() + static_cast<long>(measures), kwf.begin() + static_cast<long>(measures) + 4,
              kwfAgain.begin() + static_cast<long>(measures));
    ASSERT_TRUE(kwf == kwfAgain) << "first difference at byte " << test::FirstElementDifference(kwf, kwfAgain);
  }
}

// Damaged copies of a saved combined song file (and of its audio project
// half alone), cut at seeded offsets or with bytes flipped, opened over the
// song and project the user has (with undo steps in both halves and the
// engine open): a copy is refused with a reason and leaves everything as it
// was, or is read whole as a valid song; a cut copy is always refused.
TEST_F(ProjectFileTrip, ADamagedCopyIsRefusedWholeOrReadWhole) {
  constexpr int kCopies = 16;
  for (uint32_t seed = 1; seed <= kSeeds / 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed + 1000);
    RandomSongMaker m(rng);
    NewProject(files);
    BuildProject(m);
    const size_t sequence = SequenceBytes();
    const std::string saved = home.File("saved.twf");
    ASSERT_TRUE(SaveTwf(files, saved));
    const std::string whole = test::ReadFile(saved);
    // What the user has: the project again, edited in both halves.
    SaveUndo(song, undo_code::kTrackNames);
    song.SetSongTitle("Edited");
    project.SaveAudioUndo(kAUndoDeleteRange);
    project.SetProjectName("Edited");
    auto now = [&] {
      // (The snapshot first: a save reads the live sound-card mix from the
      // cards, and so does the image after it.)
      const std::vector<uint8_t> bytes = Snapshot();
      std::ostringstream o;
      o << AudioImage(true) << "undo " << GetUndoCount(song) << " " << project.AUndoCount() << " instances "
        << host.PluginCopyCount() << " copies " << PrivateCopies().size() << " file " << song.GetSongFileName()
        << " modified " << song.IsModified() << project.AudioModified() << " open " << shared.EngineOpen();
      o << " bytes " << bytes.size() << " " << std::hash<std::string>{}(std::string(bytes.begin(), bytes.end()));
      return o.str();
    };
    for (int copy = 0; copy < kCopies; ++copy) {
      const bool alone = m.Chance(30);
      std::string bad = alone ? whole.substr(sequence) : whole;
      const bool cut = m.Chance(50);
      if (cut) {
        bad.resize(static_cast<size_t>(m.R(0, static_cast<int>(bad.size()) - 1)));
      } else {
        // Mostly outside the sequence half's scene cells.
        for (int i = m.R(1, 3); i > 0; --i) {
          size_t at = static_cast<size_t>(m.R(0, static_cast<int>(bad.size()) - 1));
          if (!alone && m.Chance(80)) at = sequence + at % (bad.size() - sequence);
          bad[at] = static_cast<char>(bad[at] ^ m.R(1, 255));
        }
      }
      SCOPED_TRACE(std::string(alone ? "audio project file" : "combined file") +
                   (cut ? ", cut at " + std::to_string(bad.size()) : ", flipped"));
      const std::string path = home.File(alone ? "damaged.kwf" : "damaged.twf");
      ASSERT_TRUE(test::WriteFile(path, bad));
      const std::string before = now();
      shell.messages.clear();
      std::string why;
      if (!OpenSongFile(files, path, &why)) {
        EXPECT_NE(why, "");
        const std::string after = now();
        ASSERT_TRUE(before == after) << test::FirstLineDifference(before, after);
        EXPECT_TRUE(shell.messages.empty());
        continue;
      }
      EXPECT_FALSE(cut) << "a cut file was read";
      ASSERT_EQ(CheckSongInvariants(song), "");
      EXPECT_TRUE(shared.EngineOpen());
      // What the user has now, edited again.
      SaveUndo(song, undo_code::kTrackNames);
      project.SaveAudioUndo(kAUndoDeleteRange);
    }
  }
}

}  // namespace project_file_trip
}  // namespace
}  // namespace tw
