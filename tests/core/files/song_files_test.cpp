/*
 * Tests saving and loading songs through SaveMidiSong and LoadMidiSong, covering both sequence
 * files and Standard MIDI Files, against the live song, the current scene group and the transport
 * values. The SongFiles fixture builds on LiveSongTest, and its services record calls and hold the
 * transport. SaveRich fills the song and writes a sequence file, which later tests read back,
 * compare byte by byte, patch at fixed offsets or cut short. The checks cover byte-identical round
 * trips, upgrades of versions 100 to 102, refusal of damaged or unreadable files with the song
 * left intact, failed saves, imports and conductor events. The last test runs on the real
 * sequencer, output ports and transport instead of the fixture.
 */
#include "core/files/song_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <cstring>
#include <functional>
#include <string>

#include "core/texts/log.h"
#include "core/ports/midi_scenes.h"
#include "core/ports/midi_out_ports.h"
#include "core/sequencer.h"
#include "core/edit/recorder.h"
#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/song/song_invariants.h"
#include "core/song/sysex_chain.h"
#include "core/song/sysex_text.h"
#include "core/song/undo.h"
#include "tests/core/song_files_test_support.h"
#include "tests/core/song_test_support.h"
#include "tests/support/file_size_limit.h"

namespace tw {
namespace {

using test::BuildRichSong;
using test::ReadFile;
using test::WriteFile;

// Byte size of the scene block at the end of a sequence file. OldVersion cuts exactly this many
// bytes off the end before it appends an older, shorter block.
constexpr size_t kSceneBlock = kSceneDataBytes;

// Fixture for file tests. Each test starts from the live song that LiveSongTest sets up, and uses
// its services (transport, call log) and its home folder.
class SongFiles : public test::LiveSongTest {
 protected:
  // Builds the rich song into the live song, with transport values and scene
  // bytes, and saves it as a sequence file.
  std::string SaveRich(const std::string& name) {
    BuildRichSong(LiveSong());
    services.transport.TempoScale = 4;
    services.transport.Locators[2] = 3840;
    services.transport.Locators[11] = 960;
    services.transport.Locators[12] = 7680;
    // The loop indices point at locators 11 and 12, which are set to 960 and 7680 just above, so
    // the file stores a consistent loop.
    services.transport.LoopStartIndex = 11;
    services.transport.LoopEndIndex = 12;
    // Set(cell, offset, value). Cell 35 and the last cell are used so that both an inner cell and
    // the very end of the scene block must survive a round trip.
    DVDGroups().GetCurrent().Set(35, 12, 100);
    DVDGroups().GetCurrent().Set(kSceneCells - 1, 0, 5);
    const std::string path = home.File(name);
    // Mode 0 writes a sequence file; later loads of it report mode 0.
    EXPECT_TRUE(SaveMidiSong(path, 0));
    return path;
  }
};

TEST_F(SongFiles, AnEmptyNewSongHasTheDocumentedSize) {
  const std::string path = home.File("empty.rwf");
  // Marked modified first, so the check below shows that a save clears the flag.
  LiveSong().SetSongModified(true);
  ASSERT_TRUE(SaveMidiSong(path, 0));
  EXPECT_EQ(ReadFile(path).size(), 103390u);
  EXPECT_EQ(GetMidiFileName(), path);
  EXPECT_EQ(GetMidiFileMode(), 0);
  EXPECT_FALSE(LiveSong().IsModified());
}

TEST_F(SongFiles, SaveLoadSaveIsByteIdenticalAndKeepsWhatTheFileHolds) {
  const std::string a = SaveRich("a.rwf");
  const std::string first = ReadFile(a);
  const SongFileTransport saved = services.transport;

  // Everything the file should restore is reset first: a new song, one undo step, a default
  // transport and an empty call log. Any value that matches afterwards can only have come from the
  // file.
  NewSong();
  SaveUndo(LiveSong(), undo_code::kTracks);
  services.transport = SongFileTransport{};
  services.calls.clear();
  services.sendAtLoad = true;
  ASSERT_TRUE(LoadMidiSong(a, 0)) << GetMidiSongError();
  Song& song = LiveSong();
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(services.transport, saved);
  EXPECT_EQ(DVDGroups().GetCurrent().Get(35, 12), 100);
  EXPECT_EQ(DVDGroups().GetCurrent().Get(kSceneCells - 1, 0), 5);
  // The title and track name hold raw non-ASCII bytes, and they must come back byte for byte.
  EXPECT_EQ(song.GetSongTitle(), "Title \x83\x65\x83\x58\x83\x67");
  EXPECT_EQ(song.GetTrackName(3), "Piano \x83\x73");
  EXPECT_TRUE(song.GetTrackMute(3));
  EXPECT_TRUE(song.GetTrackSolo(3));
  EXPECT_EQ(song.GetSoloCount(), 1);
  EXPECT_TRUE(song.GetTrackRecArm(4)) << "music tracks keep their arm byte";
  EXPECT_EQ(song.GetTrackPort(200), 70);
  EXPECT_EQ(song.GetTrackTranspose(3), -2);
  int selected = 0;
  for (int i = 0; i < song.GetEventCount(); ++i) selected += song.IsEventSelected(i);
  EXPECT_EQ(selected, 7) << "the selection is saved and restored";
  // Finds the first SysEx event on track 4 and returns its Gate, which ReadSysExChain takes as the
  // head of the chain; -1 means none was found.
  const int head = [&] {
    for (int i = 0; i < song.GetEventCount(); ++i) {
      const EventPack* e = song.GetEvent(i);
      if (e->Track == 4 && e->Message == kSysExMessage) return e->Gate;
    }
    return -1;
  }();
  EXPECT_EQ(ReadSysExChain(song, head).size(), 600u);
  EXPECT_FALSE(song.IsModified());
  EXPECT_EQ(GetMidiFileName(), a);
  // Nothing to undo, and the scene's settings sent, as a load asks.
  EXPECT_EQ(GetUndoCount(song), 0);
  EXPECT_NE(std::find(services.calls.begin(), services.calls.end(), "SendAllTrackSettings"),
            services.calls.end());

  const std::string b = home.File("b.rwf");
  ASSERT_TRUE(SaveMidiSong(b, 0));
  const std::string second = ReadFile(b);
  ASSERT_EQ(second.size(), first.size());
  // std::mismatch gives the first differing position, or first.size() when the files are equal.
  // The size check above keeps it from reading past the end of second.
  const size_t differ = std::mismatch(first.begin(), first.end(), second.begin()).first - first.begin();
  EXPECT_EQ(differ, first.size()) << "save, load, save differ at byte " << differ;

  // Arms the tempo track and reloads, to show the arm byte of a conductor track is not restored
  // while music track 4 keeps its own.
  song.SetTrackRecArm(kTempoTrack, true);
  ASSERT_TRUE(SaveMidiSong(b, 0));
  ASSERT_TRUE(LoadMidiSong(b, 0));
  EXPECT_FALSE(song.GetTrackRecArm(kTempoTrack)) << "conductor tracks come back disarmed";
  EXPECT_TRUE(song.GetTrackRecArm(4));
}

// The arm bytes of the music tracks come back as the file holds them, also
// when arming one track disarms the others (RecOne, on by default); only the
// conductor tracks are disarmed.
TEST_F(SongFiles, LoadingKeepsTheMusicTracksArmBytesWhateverRecOneSays) {
  // Runs once with RecOne off and once with it on, so the restored arm bytes are shown not to
  // depend on it.
  for (bool recOne : {false, true}) {
    SCOPED_TRACE(recOne ? "RecOne on" : "RecOne off");
    NewSong();
    Song& song = LiveSong();
    // RecOne is off while arming, so arming track 7 leaves track 5 armed and the file holds two
    // armed music tracks.
    LiveRecorder().SetRecOne(false);
    for (int t : {5, 6, 7}) song.CreateTrack(t);
    song.SetTrackRecArm(5, true);
    song.SetTrackRecArm(7, true);
    song.SetTrackRecArm(kTempoTrack, true);
    song.SetTrackRecArm(kKeyTrack, true);
    const std::string path = home.File("armed.rwf");
    ASSERT_TRUE(SaveMidiSong(path, 0));

    // RecOne changes only for the load, which is the step under test.
    LiveRecorder().SetRecOne(recOne);
    ASSERT_TRUE(LoadMidiSong(path, 0)) << GetMidiSongError();
    EXPECT_TRUE(song.GetTrackRecArm(5));
    EXPECT_FALSE(song.GetTrackRecArm(6));
    EXPECT_TRUE(song.GetTrackRecArm(7));
    // Assumes the conductor tracks run contiguously from kTempoTrack to kKeyTrack.
    for (int t = kTempoTrack; t <= kKeyTrack; ++t) EXPECT_FALSE(song.GetTrackRecArm(t)) << t;
  }
  // Leaves RecOne off, as the loop found it before its first pass.
  LiveRecorder().SetRecOne(false);
}

TEST_F(SongFiles, NewSongClearsTheSongScenesAndTransport) {
  SaveRich("x.rwf");
  DVDGroups().Store("Scene");
  services.calls.clear();
  Song& song = LiveSong();
  // An insert position and an undo step, so that the reset NewSong performs is visible.
  song.Edits.InsertPosition = 960;
  SaveUndo(song, undo_code::kTracks);
  NewSong();
  const auto& kinds = song.Edits.UndoKinds;
  // NewSong stores its own undo step, yet GetUndoCount reports nothing to undo.
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), undo_code::kNewSong), kinds.end()) << "the new step is stored";
  EXPECT_EQ(GetUndoCount(song), 0) << "and not offered";
  EXPECT_EQ(song.Edits.InsertPosition, 0);
  // Playback is stopped before anything else is reset.
  EXPECT_EQ(services.calls.front(), "SetPlaying 0");
  EXPECT_EQ(song.GetSongTitle(), "New Song");
  EXPECT_EQ(song.GetEventCount(), 0);
  EXPECT_FALSE(song.TrackExists(3));
  EXPECT_TRUE(song.TrackExists(kKeyTrack));
  EXPECT_TRUE(song.GetTrackMute(kTempoTrack));
  EXPECT_EQ(song.GetEndMeasure(), 4);
  // 15360 ticks is the end of measure 4 at 3840 ticks per measure: 4 × 3840.
  EXPECT_EQ(song.GetSongEnd(), 15360);
  EXPECT_EQ(song.GetTempo(), 120);
  EXPECT_EQ(song.GetKey(), 0x0700);
  EXPECT_FALSE(song.IsSysExEntryUsed(1000));
  EXPECT_EQ(DVDGroups().Count(), 0);
  EXPECT_EQ(DVDGroups().GetCurrent().Get(35, 12), kSceneUnset);
  EXPECT_EQ(services.transport, SongFileTransport{});
  EXPECT_EQ(GetMidiFileName(), "");
  EXPECT_EQ(song.GetClipKind(), -1);
  EXPECT_FALSE(song.IsModified());
}

// Older versions, made from a present file: the version patched and the scene
// block cut to the version's cell count.
std::string OldVersion(std::string file, int version, size_t cells) {
  // Writes the version as a native-order int32 at byte 4, drops the scene block and appends cells
  // × kSceneCellBytes bytes. Byte i of the tail is i % kSceneCellBytes + 1, so offset k of every
  // cell holds k + 1.
  const int32_t v = version;
  std::memcpy(file.data() + 4, &v, 4);
  file.resize(file.size() - kSceneBlock);
  for (size_t i = 0; i < cells * kSceneCellBytes; ++i) file += static_cast<char>(i % kSceneCellBytes + 1);
  return file;
}

TEST_F(SongFiles, OlderVersionsLoadWithTheirUpgrades) {
  Song& song = LiveSong();
  // Four bank entries: a SysEx entry in the "@" text form, a raw one, one with lower-case letters,
  // and a text entry of kind 3. They show which entries an upgrade converts.
  song.SetSysExEntry(5, kSysExDataKind, "Old", "@F0 41 10 V1 CH F7");
  song.SetSysExEntry(6, kSysExDataKind, "Raw", std::string("\x01\xF0\x43\x10\xF7", 5));
  song.SetSysExEntry(7, kSysExDataKind, "Low", "@f0 7e");
  song.SetSysExEntry(8, 3, "Text", "@F0");
  const std::string path = home.File("v.rwf");
  ASSERT_TRUE(SaveMidiSong(path, 0));
  const std::string present = ReadFile(path);

  const struct {
    int version;
    size_t cells;
  } cases[] = {{100, 256}, {101, 256}, {102, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    NewSong();
    // A value in the last cell, which the load must clear again, because the older blocks do not
    // reach that far.
    DVDGroups().GetCurrent().Set(kSceneCells - 1, 3, 9);  // NewSong on load unsets it again
    const std::string old = home.File("old.rwf");
    ASSERT_TRUE(WriteFile(old, OldVersion(present, c.version, c.cells)));
    ASSERT_TRUE(LoadMidiSong(old, 0)) << GetMidiSongError();
    const TDVDGroup& scene = DVDGroups().GetCurrent();
    for (int offset = 0; offset < kSceneCellBytes; ++offset) {
      // For version 100, only offsets that are multiples of 4 keep the file's byte; every other
      // offset reads 0xFF. Later versions keep all offsets.
      const int expected = (c.version == 100 && offset % 4 != 0) ? 0xFF : offset + 1;
      EXPECT_EQ(scene.Get(0, offset), expected) << offset;
      EXPECT_EQ(scene.Get(static_cast<int>(c.cells) - 1, offset), expected) << offset;
      // The first cell past the version's block stays unset.
      EXPECT_EQ(scene.Get(static_cast<int>(c.cells), offset), kSceneUnset) << "cells past the version's";
    }
    EXPECT_EQ(scene.Get(kSceneCells - 1, 3), kSceneUnset);
    if (c.version == 100) {
      EXPECT_EQ(song.SysExEntry(5)->Data.Str(), std::string("\xF0\x41\x10\xF7\x01\xF7\x03", 7));
      // The raw entry loses its first byte and its closing F7.
      EXPECT_EQ(song.SysExEntry(6)->Data.Str(), std::string("\xF0\x43\x10", 3));
      EXPECT_EQ(song.SysExEntry(7)->Data.Str(), std::string("\x00\x7E", 2))
          << "a lower-case letter starts no token: 'f0 ' reads as the token '0 ', '7e' as '7E'";
      EXPECT_EQ(song.SysExEntry(8)->Data.Str(), "@F0") << "only SysEx entries are converted";
    } else {
      EXPECT_EQ(song.SysExEntry(5)->Data.Str(), "@F0 41 10 V1 CH F7");
    }
    EXPECT_EQ(song.GetSysExName(5), "Old");
  }
}

// The fuzz target's seeds of versions 100 to 102 are written field by field
// by fuzz/make_rwf_seeds.py, apart from our writer: they load with their
// upgrades and hold what that script put in.
TEST_F(SongFiles, FilesWrittenFieldByFieldElsewhereLoad) {
  // The seed files lie in the fuzz corpus folder, found relative to the test data folder.
  const std::string folder = test::DataDir() + "../../fuzz/corpus/rwf_reader/";
  for (int version : {100, 101, 102}) {
    SCOPED_TRACE(version);
    const std::string path = folder + "song_v" + std::to_string(version) + ".rwf";
    ASSERT_TRUE(LoadMidiSong(path, 0)) << GetMidiSongError();
    Song& song = LiveSong();
    EXPECT_EQ(CheckSongInvariants(song), "");
    EXPECT_EQ(song.GetSongTitle(), "Seed");
    EXPECT_EQ(song.GetTrackName(3), "Piano");
    EXPECT_EQ(song.GetTrackPort(3), 2);
    EXPECT_EQ(song.GetTrackChannel(3), 3);
    EXPECT_TRUE(song.GetTrackSolo(3));
    EXPECT_EQ(song.GetSoloCount(), 1);
    EXPECT_EQ(song.GetTrackName(7), "Drums");
    EXPECT_EQ(song.GetTrackChannel(7), 9);
    EXPECT_TRUE(song.GetTrackRecArm(7)) << "music tracks keep their arm byte";
    EXPECT_TRUE(song.GetTrackMute(kTempoTrack));
    EXPECT_FALSE(song.TrackExists(4));
    ASSERT_EQ(song.GetEventCount(), 5);
    EXPECT_EQ(song.GetEvent(1)->Message, 0x40643C90u);
    EXPECT_EQ(song.GetEvent(1)->Selected, 1) << "the selection is kept";
    EXPECT_EQ(song.GetTrackEventCount(3), 2);
    EXPECT_EQ(song.GetTrackEventCount(7), 2);
    EXPECT_EQ(song.GetSongEnd(), 15360);
    int kind = -1;
    std::string name, data;
    ASSERT_TRUE(song.GetSysExEntry(0, kind, name, data));
    EXPECT_EQ(kind, kSysExDataKind);
    EXPECT_EQ(data, std::string("\xF0\x41\x10\xF7\x01\xF7\x03", 7));
    ASSERT_TRUE(song.GetSysExEntry(3, kind, name, data));
    const TDVDGroup& scene = DVDGroups().GetCurrent();
    // In version 100, entry 3 is read as SysEx data and converted. In later versions it keeps kind
    // 3 and its text, and entry 9 of kind 8 loads too.
    if (version == 100) {
      EXPECT_EQ(kind, kSysExDataKind);
      EXPECT_EQ(data, std::string("\xF0\x43\x10", 3)) << "the stored form: first byte and closing F7 dropped";
    } else {
      EXPECT_EQ(kind, 3);
      EXPECT_EQ(data, "Text entry");
      ASSERT_TRUE(song.GetSysExEntry(9, kind, name, data));
      EXPECT_EQ(kind, 8);
      EXPECT_EQ(name, "Wave");
      EXPECT_EQ(data, "take.wav");
    }
    for (int offset = 0; offset < kSceneCellBytes; ++offset) {
      // Only the version 101 seed fills cell 255; cell 256 is unset in every seed.
      EXPECT_EQ(scene.Get(255, offset), version == 101 ? offset + 1 : kSceneUnset) << offset;
      EXPECT_EQ(scene.Get(256, offset), kSceneUnset) << offset;
    }
  }
}

// How the old text form converts, traced case by case. "V" and a digit give F7 and that digit.
// Unknown letters are skipped, so "ZZ 12" gives 0x12. A lone digit is one byte. Input without "@"
// is raw: its first and last bytes are dropped, so a single byte gives an empty result.
TEST(OldSysExData, TokensOfTheTextForm) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"@F0 41 10 V1 CH F7", std::string("\xF0\x41\x10\xF7\x01\xF7\x03", 7)},
      {"@V2", std::string("\xF7\x02", 2)},
      {"@ZZ 12", "\x12"},
      {"@1G", std::string("\x00", 1)},
      {"@7", "\x07"},
      {"", ""},
      {"\xF0", ""},
      {std::string("\xF0\x01\x02\xF7", 4), "\x01\x02"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertOldSysExData(c.in), c.out) << c.in;
}

// The editors read the same text with tokens in either case; the text of old
// song files was upper case, and a lower-case letter there only separates.
TEST(OldSysExData, LowerCaseStartsATokenOnlyInTheEditorsText) {
  // The same text parsed two ways: kAny lets lower-case letters start tokens, while kUpperOnly
  // treats them only as separators.
  const std::string text = "f0 41 v2 cH";
  std::string typed;
  AppendSysExText(text, SysExTextCase::kAny, typed);
  EXPECT_EQ(typed, std::string("\xF0\x41\xF7\x02\xF7\x03", 6));
  std::string stored;
  AppendSysExText(text, SysExTextCase::kUpperOnly, stored);
  EXPECT_EQ(stored, std::string("\x00\x41\x00", 3)) << "\"0 \", \"41\", \"2 \"; \"f\", \"v\" and \"c\" pass over";
  // Converting an old "@" text gives the upper-only parse.
  EXPECT_EQ(ConvertOldSysExData("@" + text), stored);
}

// Offsets into a file of the rich song (3 conductor tracks and 3 more).
struct Damage {
  // Names the case in SCOPED_TRACE output.
  const char* what;
  // Damages a copy of the good file in place.
  std::function<void(std::string&)> apply;
};

// Writes in native byte order at a fixed offset; the caller keeps at + 4 (or at + 2) inside the
// string.
void PutI32(std::string& f, size_t at, int32_t v) { std::memcpy(f.data() + at, &v, 4); }
void PutI16(std::string& f, size_t at, int16_t v) { std::memcpy(f.data() + at, &v, 2); }

TEST_F(SongFiles, DamagedFilesAreRefusedAndTheSongStaysAsItWas) {
  const std::string good = ReadFile(SaveRich("good.rwf"));
  // The track count follows the first 8 bytes (magic, then the version at byte 4) and 768 more
  // bytes.
  constexpr size_t kTracksAt = 8 + 768;
  constexpr size_t kFirstTrack = kTracksAt + 4;
  // Six track records of 38 bytes each come before the event count.
  constexpr size_t kEventsAt = kFirstTrack + 6 * 38;  // the event count
  // After the event count come 24, 52 and 12 bytes. The cases below place the tempo scale at +4+20
  // and the loop start index at +4+24+52+4.
  constexpr size_t kFirstEvent = kEventsAt + 4 + 24 + 52 + 12;
  int32_t events = 0;
  std::memcpy(&events, good.data() + kEventsAt, 4);
  // Events are 19 bytes each, and the bank follows the last one, starting with a 4-byte entry
  // count.
  const size_t bankAt = kFirstEvent + size_t(events) * 19;
  const size_t firstEntry = bankAt + 4;

  const Damage cases[] = {
      {"wrong magic", [](std::string& f) { f[1] = 'X'; }},
      {"version 99", [](std::string& f) { PutI32(f, 4, 99); }},
      {"version 104", [](std::string& f) { PutI32(f, 4, 104); }},
      {"cut in the texts", [](std::string& f) { f.resize(300); }},
      {"cut in the events", [&](std::string& f) { f.resize(kFirstEvent + 30); }},
      {"cut in the bank", [&](std::string& f) { f.resize(firstEntry + 100); }},
      {"cut in the scene", [](std::string& f) { f.resize(f.size() - 1); }},
      {"negative track count", [](std::string& f) { PutI32(f, kTracksAt, -1); }},
      {"track count past the file", [](std::string& f) { PutI32(f, kTracksAt, 259); }},
      {"slot 259", [](std::string& f) { PutI32(f, kFirstTrack + 5 * 38, 259); }},
      {"slot twice", [](std::string& f) { PutI32(f, kFirstTrack + 38, 0); }},
      {"channel 16", [](std::string& f) { PutI16(f, kFirstTrack + 3 * 38 + 4 + 3 + 19 + 2, 16); }},
      {"port 320", [](std::string& f) { PutI16(f, kFirstTrack + 3 * 38 + 4 + 3 + 19, 320); }},
      {"event count past the file", [](std::string& f) { PutI32(f, kEventsAt, 0x7FFFFFFF); }},
      {"negative event count", [](std::string& f) { PutI32(f, kEventsAt, -5); }},
      {"tempo scale 6", [](std::string& f) { PutI32(f, kEventsAt + 4 + 20, 6); }},
      {"loop start index 5", [](std::string& f) { PutI32(f, kEventsAt + 4 + 24 + 52 + 4, 5); }},
      {"event on a missing track", [&](std::string& f) { PutI16(f, kFirstEvent, 7); }},
      {"event on slot 300", [&](std::string& f) { PutI16(f, kFirstEvent, 300); }},
      {"events out of tick order", [&](std::string& f) { PutI32(f, kFirstEvent + 2, 1000000); }},
      {"negative tick", [&](std::string& f) { PutI32(f, kFirstEvent + 2, -1); }},
      {"bank entry count 1025", [&](std::string& f) { PutI32(f, bankAt, 1025); }},
      {"bank index 1024", [&](std::string& f) { PutI32(f, firstEntry, 1024); }},
      {"SysEx event naming entry 5000",
       [&](std::string& f) {
         // Finds the first event whose byte 14 is 0xF0 and puts 5000 in its int32 at +6, the place
         // the case name calls the bank entry. The loop fails the test if the rich song had no
         // such event.
         for (int32_t i = 0; i < events; ++i) {
           const size_t at = kFirstEvent + size_t(i) * 19;
           if (static_cast<uint8_t>(f[at + 14]) == 0xF0) {
             PutI32(f, at + 6, 5000);
             return;
           }
         }
         FAIL() << "no SysEx event";
       }},
  };
  // A live song unlike the file: its own title, one event, one undo step and the modified flag.
  // Each refused load must leave all four as they are.
  NewSong();
  Song& song = LiveSong();
  song.SetSongTitle("Keep me");
  song.InsertEvent(5, 10, 10, 10, 0x404090, 0, false);
  SaveUndo(song, undo_code::kTracks);
  song.SetSongModified(true);
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each case, so that damages never pile up.
    std::string bad = good;
    d.apply(bad);
    const std::string path = home.File("bad.rwf");
    ASSERT_TRUE(WriteFile(path, bad));
    services.calls.clear();
    EXPECT_FALSE(LoadMidiSong(path, 0));
    EXPECT_NE(GetMidiSongError(), "");
    EXPECT_EQ(song.GetSongTitle(), "Keep me");
    EXPECT_EQ(song.GetEventCount(), 1);
    EXPECT_TRUE(song.IsModified());
    EXPECT_EQ(GetUndoCount(song), 1) << "undo kept";
  }
  // The same file undamaged loads (the offsets above are right).
  const std::string path = home.File("good2.rwf");
  ASSERT_TRUE(WriteFile(path, good));
  EXPECT_TRUE(LoadMidiSong(path, 0)) << GetMidiSongError();
}

TEST_F(SongFiles, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  Song& song = LiveSong();
  const std::string old = home.File("song.rwf");
  ASSERT_TRUE(SaveMidiSong(old, 0));
  const std::string before = ReadFile(old);
  song.InsertEvent(4, 0, 10, 10, 0x404090, 0, false);
  ASSERT_TRUE(song.IsModified());

  // A folder that is a file; a folder under /proc where nothing can be made.
  ASSERT_TRUE(WriteFile(home.File("notafolder"), "x"));
  // Kept so the test can show that the failed save wrote nothing to /proc/self/comm.
  const std::string comm = ReadFile("/proc/self/comm");
  for (const std::string& target : {home.File("notafolder/song.rwf"), std::string("/proc/self/comm")}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(SaveMidiSong(target, 0));
    // Both the sequence writer and the SMF writer must fail without touching the file name or the
    // modified flag.
    EXPECT_FALSE(SaveMidiSong(target, 102));
    EXPECT_TRUE(song.IsModified());
    EXPECT_EQ(GetMidiFileName(), old);
  }
  EXPECT_EQ(ReadFile("/proc/self/comm"), comm);

  // With the folder made read-only, saving over the existing file fails and its old bytes remain.
  if (geteuid() != 0) {  // a read-only folder holds off everyone but root
    ASSERT_EQ(chmod(home.Path().c_str(), 0555), 0);
    EXPECT_FALSE(SaveMidiSong(old, 0));
    // The folder is made writable again before the checks, so that the later saves and the cleanup
    // can write there.
    chmod(home.Path().c_str(), 0755);
    EXPECT_EQ(ReadFile(old), before);
    EXPECT_TRUE(song.IsModified());
  }
  // Modes the SMF writer refuses. The song stays modified.
  EXPECT_FALSE(SaveMidiSong(home.File("bad.mid"), 702)) << "no divisor 7";
  EXPECT_FALSE(SaveMidiSong(home.File("bad.mid"), 103)) << "no format 2";
  EXPECT_TRUE(song.IsModified());
  // A successful SMF save records its mode and clears the flag.
  EXPECT_TRUE(SaveMidiSong(home.File("ok.mid"), 102));
  EXPECT_EQ(GetMidiFileMode(), 102);
  EXPECT_FALSE(song.IsModified());
}

// A file that no song file could be (a pipe, a device, a file of gigabytes)
// is refused before it is read, with the reason; a save that fails says why
// in the message and in the log. The song stays as it was either way.
TEST_F(SongFiles, LoadsAndSavesThatFailSayWhyAndChangeNothing) {
  Song& song = LiveSong();
  song.SetSongTitle("Keep me");
  song.InsertEvent(5, 10, 10, 10, 0x404090, 0, false);
  ASSERT_TRUE(song.IsModified());
  const std::string pipe = home.File("pipe.mid");
  // Reading a FIFO with no writer could block; the timing check below shows the load refuses it
  // without reading.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string huge = home.File("huge.rwf");
  // 300 << 20 = 314572800 bytes, more than the limit of 268435456 named in the expected message.
  ASSERT_TRUE(test::WriteSparseFile(huge, 300ll << 20, "\x03RWF"));
  struct Load {
    std::string path;
    std::string error;
  };
  const Load loads[] = {
      {pipe, "cannot read " + pipe + ": not a regular file"},
      {"/dev/zero", "cannot read /dev/zero: not a regular file"},
      {huge, "cannot read " + huge + ": the file is too large (314572800 bytes, at most 268435456)"},
      {home.File("none.rwf"), "cannot read " + home.File("none.rwf") + ": " + std::strerror(ENOENT)},
  };
  for (const Load& l : loads) {
    SCOPED_TRACE(l.path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(LoadMidiSong(l.path, 0));
    // Each refusal must come within 5 seconds, which shows the pipe and /dev/zero are refused
    // without being read.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(GetMidiSongError(), l.error);
    EXPECT_EQ(song.GetSongTitle(), "Keep me");
    EXPECT_EQ(song.GetEventCount(), 1);
  }

  InitLogFile();
  SetLoggingEnabled(true);
  const std::string readOnly = home.File("read-only.rwf");
  ASSERT_TRUE(WriteFile(readOnly, "old"));
  // A read-only file: the save must fail, say why, and leave "old" in it.
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  EXPECT_FALSE(SaveMidiSong(readOnly, 0));
  EXPECT_EQ(GetMidiSongError(), "cannot write " + readOnly + ": the file is read-only");
  EXPECT_EQ(ReadFile(readOnly), "old");
  const std::string full = home.File("full.rwf");
  {
    // Scoped, so only this save runs under the size limit. The write fails with EFBIG.
    test::FileSizeLimit limit(50000);  // a sequence file is about 100 kB
    EXPECT_FALSE(SaveMidiSong(full, 0));
  }
  EXPECT_EQ(GetMidiSongError(), "cannot write " + full + ": " + std::strerror(EFBIG));
  SetLoggingEnabled(false);
  // Both save failures reach the log, each ending in \r\n.
  EXPECT_EQ(ReadFile(LogFileName()), "cannot write " + readOnly + ": the file is read-only\r\n" +
                                         "cannot write " + full + ": " + std::strerror(EFBIG) + "\r\n");
  EXPECT_TRUE(song.IsModified());
  EXPECT_EQ(GetMidiFileName(), "");
}

TEST_F(SongFiles, AnImportAppendsAfterTheLastTrackAndKeepsTheUndo) {
  Song& song = LiveSong();
  song.InsertEvent(3, 0, 480, 480, 0x40643C90, 0, false);
  song.InsertEvent(4, 0, 480, 480, 0x40643E90, 0, false);
  const std::string mid = home.File("two.mid");
  // Mode 102 writes a Standard MIDI File of the two tracks.
  ASSERT_TRUE(SaveMidiSong(mid, 102));
  NewSong();
  song.InsertEvent(3, 0, 100, 100, 0x40644090, 0, false);
  // The import goes to measure 3, so the last event lands at tick 2 × 3840 = 7680.
  song.SetMeasureRange(3, 3);
  SaveUndo(song, undo_code::kImport);  // as the import command does
  ASSERT_TRUE(LoadMidiSong(mid, kSmfImportMode)) << GetMidiSongError();
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(song.GetTrackEventCount(3), 1);
  EXPECT_FALSE(song.TrackExists(4)) << "one empty slot between";
  // The file's three conductor chunks take slots 5..7 (their events go to
  // the conductor tracks), its two tracks 8 and 9.
  EXPECT_TRUE(song.TrackExists(7));
  EXPECT_EQ(song.GetTrackEventCount(7), 0);
  EXPECT_EQ(song.GetTrackEventCount(8), 1);
  EXPECT_EQ(song.GetTrackEventCount(9), 1);
  EXPECT_EQ(song.GetEvent(song.GetEventCount() - 1)->Tick, 2 * 3840) << "at measure 3";
  EXPECT_EQ(GetLastUndoCode(song), undo_code::kImport) << "the import can be undone";
  EXPECT_TRUE(song.IsModified()) << "the imported song is in no file yet: closing it must ask to save";
  // An import that does not fit changes nothing.
  const int events = song.GetEventCount();
  const std::string cut = home.File("cut.mid");
  // The first 40 bytes of the MIDI file, which cannot be read as a whole file.
  ASSERT_TRUE(WriteFile(cut, ReadFile(mid).substr(0, 40)));
  EXPECT_FALSE(LoadMidiSong(cut, kSmfImportMode));
  EXPECT_EQ(song.GetEventCount(), events);
}

// A sequence file keeps conductor events on music tracks where they are (an
// older file, or one the event list typed them into): they load on their
// tracks as stored, the maps read them, and a later edit of one brings the
// maps up to date.
TEST_F(SongFiles, ConductorEventsOnMusicTracksLoadWhereTheyAreAndReachTheMaps) {
  Song& song = LiveSong();
  // NewSong leaves the tempo track muted, as checked above; both conductor tracks are unmuted
  // here.
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  song.InsertEvent(kTempoTrack, 0, 100, 100, kTempoMessage, 0, false);
  // Tempo and meter events placed on music tracks 3 and 4 rather than on the conductor tracks.
  song.InsertEvent(3, 1920, 80, 80, kTempoMessage, 0, false);
  song.InsertEvent(3, 3840, 0x40643C90, 0x40643C90, 0x40643C90, 0, false);
  song.InsertEvent(4, 3840, MakeMeter(3, 4), 0, kMeterMessage, 0, false);
  song.InsertEvent(4, 3840, 0x0901, 0, kKeyMessage, 0, false);
  song.CommitSongChanges();
  // The conductor image before the save, kept to show that the edit below changes it.
  const std::string stored = test::ConductorImage(song);
  const std::string path = home.File("music-conductor.rwf");
  ASSERT_TRUE(SaveMidiSong(path, 0));

  NewSong();
  ASSERT_TRUE(LoadMidiSong(path, 0)) << GetMidiSongError();
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(song.GetTrackEventCount(3), 2);
  EXPECT_EQ(song.GetTrackEventCount(4), 2);
  EXPECT_EQ(song.GetTrackEventCount(kTempoTrack), 1);
  EXPECT_EQ(test::ConductorImage(song), test::ConductorImageFromScratch(song));
  EXPECT_EQ(song.GetTempoMap().Count(), 2);
  EXPECT_EQ(song.GetMeterMap().Count(), 1);
  // Tempo 100 holds for ticks 0 to 1920 and tempo 80 for 1920 to 3840: 12000 + 15000 = 27000.
  EXPECT_EQ(song.TickToTime(3840), 1920 * 625 / 100 + 1920 * 625 / 80);

  // The event list changes the music track's tempo event.
  int index = -1;
  for (int i = 0; i < song.GetEventCount(); ++i) {
    if (song.GetEvent(i)->Track == 3 && song.GetEvent(i)->Message == kTempoMessage) index = i;
  }
  ASSERT_GE(index, 0);
  ASSERT_TRUE(song.SetEventData(index, 3, 1920, 160, 160, kTempoMessage, 0, false));
  // With the music track's tempo at 160: 12000 + 7500 = 19500.
  EXPECT_EQ(song.TickToTime(3840), 1920 * 625 / 100 + 1920 * 625 / 160);
  EXPECT_EQ(test::ConductorImage(song), test::ConductorImageFromScratch(song));
  EXPECT_NE(test::ConductorImage(song), stored);
}

TEST_F(SongFiles, TheFirstBytesChooseTheReaderWhateverTheExtension) {
  SaveRich("rich.rwf");
  // The extensions are swapped on purpose: SMF content in a .rwf name, sequence content in a .mid
  // name.
  const std::string smf = home.File("song.rwf");
  ASSERT_TRUE(SaveMidiSong(smf, 102));
  const std::string rwf = home.File("song.mid");
  ASSERT_TRUE(SaveMidiSong(rwf, 0));
  NewSong();
  ASSERT_TRUE(LoadMidiSong(smf, 0)) << GetMidiSongError();
  // Mode 1 is reported after a Standard MIDI File load.
  EXPECT_EQ(GetMidiFileMode(), 1) << "loaded from a Standard MIDI File";
  EXPECT_FALSE(LiveSong().IsSysExEntryUsed(1001)) << "the wave entry has no SMF form";
  ASSERT_TRUE(LoadMidiSong(rwf, 0)) << GetMidiSongError();
  EXPECT_EQ(GetMidiFileMode(), 0);
  EXPECT_TRUE(LiveSong().IsSysExEntryUsed(1001));
  // A failed load leaves the song from the previous load, wave entry included.
  EXPECT_FALSE(LoadMidiSong(home.File("missing.rwf"), 0));
  EXPECT_TRUE(LiveSong().IsSysExEntryUsed(1001));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// With the program's own services (no stand-ins): the MIDI output writes the
// scene that the sequence file stores, and the transport holds the values it
// stores.
TEST(SongFilesOnThePlayer, TheOutputWritesTheSceneAndTheTransportHoldsTheLocators) {
  test::TempHome home;
  InitSequencer();
  Song& song = LiveSong();
  // SequencerBusy is cleared before the track settings and output below are used.
  song.SequencerBusy.Set(0);
  song.SetTrackPort(5, 0);
  song.SetTrackChannel(5, 3);  // cell 3
  MidiOutPorts& ports = LiveMidiOutPorts();  // the virtual ports
  ports.MapPortsToDevices();
  ports.Open();
  ASSERT_TRUE(ports.IsPortOpen(0));
  // A controller message on track 5 goes out on port 0, channel 3, and is written into cell 3 at
  // offset 12.
  LiveSequencer().output.SendTrackMessage(5, 0x6407B0);  // volume 100
  EXPECT_EQ(DVDGroups().GetCurrent().Get(3, 12), 100) << "the volume byte of cell 3";
  Transport& t = LiveSequencer().transport;
  t.SetLocator(4, 1920);
  t.SetLoopStartIndex(kLoopStartLocator);
  t.SetTempoScale(5);
  const std::string path = home.File("player.rwf");
  ASSERT_TRUE(SaveMidiSong(path, 0));

  NewSong();
  // NewSong resets the locator and the tempo scale, and unsets the cell, so the values checked
  // after the load must come from the file.
  EXPECT_EQ(t.GetLocator(4), 0);
  EXPECT_EQ(t.GetTempoScale(), 3);
  EXPECT_EQ(DVDGroups().GetCurrent().Get(3, 12), kSceneUnset);
  ASSERT_TRUE(LoadMidiSong(path, 0)) << GetMidiSongError();
  EXPECT_EQ(t.GetLocator(4), 1920);
  EXPECT_EQ(t.GetLoopStartIndex(), kLoopStartLocator);
  EXPECT_EQ(t.GetTempoScale(), 5);
  EXPECT_EQ(DVDGroups().GetCurrent().Get(3, 12), 100);
  // Closes the ports and shuts the sequencer down that this test started.
  ports.Close();
  DoneSequencer();
}

}  // namespace
}  // namespace tw
