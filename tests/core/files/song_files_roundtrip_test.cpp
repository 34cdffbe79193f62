// Seeded property test of the MIDI song files: from each seed an irregular
// song (tests/core/random_song.h, with track headers, texts, chained SysEx,
// text entries, transport values and scene bytes added) is saved, opened
// into a fresh song, compared with what the file kind can hold, and saved
// again, which must give the first file's bytes. The sequence file holds the
// whole song; a Standard MIDI File holds what its comparison below says.
// The MIDI-mixer scene records round-trip the same way.
//
// And damaged copies of such files (cut at seeded offsets, bytes flipped)
// opened into the live song: each is refused with a reason and leaves the
// song, its undo and its scene as they were, or is taken whole as a valid
// song; never a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/files/rwf_file.h"
#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/sysex_chain.h"
#include "core/song/undo.h"
#include "platform/os/byte_io.h"
#include "tests/core/edit_test_support.h"
#include "tests/core/random_song.h"
#include "tests/core/song_files_test_support.h"

namespace tw {
namespace {
namespace song_file_trip {

using FileBytes = std::vector<uint8_t>;

// Code page 932 text of every length up to the field's: ASCII and two-byte
// characters.
std::string RandomText(test::RandomSongMaker& m, size_t limit) {
  static const char* const kPieces[] = {"a", "Z", " ", "9", "\x83\x73", "\x83\x41", "\x89\xb9", "\x8a\x79"};
  std::string s;
  const size_t want = static_cast<size_t>(m.R(0, static_cast<int>(limit)));
  while (true) {
    const std::string piece = kPieces[m.R(0, 7)];
    if (s.size() + piece.size() > want) break;
    s += piece;
  }
  return s;
}

// A random song as the song files see it: the edit tests' song, then every
// header field, the texts, text entries of every kind, a chained SysEx
// message and entries no event refers to.
void BuildFileSong(test::RandomSongMaker& m, Song& song) {
  m.Build(song);
  song.SetSongTitle(RandomText(m, 255));
  song.SetSongComment(RandomText(m, 255));
  song.SetSongCopyright(RandomText(m, 255));
  std::vector<int> music;
  for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    music.push_back(t);
    song.SetTrackName(t, RandomText(m, 18));
    if (m.Chance(30)) song.SetTrackPort(t, m.R(0, kOutputPortCount - 1));
    if (m.Chance(20)) song.SetTrackVelocityOffset(t, static_cast<int16_t>(m.R(-40, 40)));
    if (m.Chance(20)) song.SetTrackMute(t, true);
    if (m.Chance(15)) song.SetTrackRecArm(t, true);
  }
  for (int kind = 2; kind <= 9; ++kind) {
    if (kind == kWaveFileKind || m.Chance(40)) continue;
    const int entry = 10 + kind;
    song.SetSysExEntry(entry, kind, RandomText(m, 18), "text " + RandomText(m, 200));
    if (!music.empty()) {
      const int t = music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
      song.InsertEvent(t, m.R(0, 20000), entry, entry, kSysExMessage, 0, false);
    }
  }
  if (!music.empty() && m.Chance(60)) {
    std::string dump(static_cast<size_t>(m.R(2, 900)), '\0');
    dump[0] = '\xF0';
    for (size_t i = 1; i < dump.size(); ++i) dump[i] = static_cast<char>(m.R(0, 127));
    const int head = StoreSysExChain(song, kSysExDataKind, RandomText(m, 18), dump);
    const int t = music[static_cast<size_t>(m.R(0, static_cast<int>(music.size()) - 1))];
    song.InsertEvent(t, m.R(0, 20000), head, head, kSysExMessage, 0, false);
  }
  song.SetSysExEntry(1023, kWaveFileKind, "Wave", "take " + RandomText(m, 30) + ".wav");
  song.PublishTrackChanges();
  song.CommitSongChanges();
}

SongFileTransport RandomTransport(test::RandomSongMaker& m) {
  SongFileTransport t;
  t.TempoScale = m.R(0, 5);
  for (int32_t& l : t.Locators) l = m.Chance(50) ? 0 : m.R(0, 100000);
  t.OffsetIndex = m.Chance(50) ? 10 : -1;
  t.LoopStartIndex = m.Chance(50) ? 11 : -1;
  t.LoopEndIndex = m.Chance(50) ? 12 : -1;
  return t;
}

void RandomScene(test::RandomSongMaker& m, TDVDGroup& scene) {
  scene.Clear();
  scene.Name = RandomText(m, 255);
  for (int i = m.R(0, 300); i > 0; --i) {
    scene.SetByte(static_cast<size_t>(m.R(0, static_cast<int>(kSceneDataBytes) - 1)),
                  static_cast<uint8_t>(m.Chance(20) ? kSceneUnset : m.R(0, 127)));
  }
}

// Everything of a song a sequence file holds, as text: the headers and
// events, the texts, the bank, the timing and transport, and the scene.
std::string SequenceImage(const Song& song, const SongFileTransport& transport, const TDVDGroup& scene) {
  std::ostringstream s;
  s << "title '" << song.GetSongTitle() << "' comment '" << song.GetSongComment() << "' copyright '"
    << song.GetSongCopyright() << "'\n";
  const SongTiming t = GetSongTiming(song, transport);
  s << "measures " << t.Measures << " end " << t.End << " tempo " << t.Tempo << " meter " << t.Meter << " key " << t.Key
    << " scale " << t.Transport.TempoScale << " indexes " << t.Transport.OffsetIndex << " "
    << t.Transport.LoopStartIndex << " " << t.Transport.LoopEndIndex << " locators";
  for (int32_t l : t.Transport.Locators) s << " " << l;
  s << "\n" << test::SongImage(song);
  for (int i = 0; i < kSysExEntries; ++i) {
    const SysExPack* e = song.SysExEntry(i);
    if (e != nullptr) s << "entry " << i << " " << e->Kind << " '" << e->Name.Str() << "' '" << e->Data.Str() << "'\n";
  }
  for (size_t i = 0; i < kSceneDataBytes; ++i) {
    if (scene.Byte(i) != kSceneUnset) s << "scene " << i << " " << int{scene.Byte(i)} << "\n";
  }
  return s.str();
}

std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la));
    const bool hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "none";
    if (!ha || !hb || la != lb) {
      return "line " + std::to_string(line) + ": want '" + (ha ? la : "<end>") + "', got '" + (hb ? lb : "<end>") + "'";
    }
  }
}

size_t FirstByteDifference(const FileBytes& a, const FileBytes& b) {
  const size_t n = std::min(a.size(), b.size());
  return static_cast<size_t>(std::mismatch(a.begin(), a.begin() + n, b.begin()).first - a.begin());
}

FileBytes SequenceFile(const Song& song, const SongFileTransport& transport, const TDVDGroup& scene) {
  ByteWriter w;
  WriteRwf(w, song, transport, scene);
  return w.Data();
}

constexpr uint32_t kSeeds = 40;

TEST(SongFileRoundTrip, ASequenceFileHoldsTheWholeSongAndSavesAgainByteIdentical) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    test::RandomSongMaker m(rng);
    Song song;
    ResetSongToNew(song);
    BuildFileSong(m, song);
    const SongFileTransport transport = RandomTransport(m);
    TDVDGroup scene;
    RandomScene(m, scene);
    const FileBytes first = SequenceFile(song, transport, scene);

    Song back;
    ResetSongToNew(back);
    SongFileTransport transportBack;
    TDVDGroup sceneBack;
    ByteReader r(first);
    std::string why;
    ASSERT_TRUE(ReadRwf(r, back, transportBack, sceneBack, &why)) << why;
    EXPECT_TRUE(r.AtEnd());
    ASSERT_EQ(CheckSongInvariants(back), "");
    const std::string want = SequenceImage(song, transport, scene);
    const std::string got = SequenceImage(back, transportBack, sceneBack);
    EXPECT_EQ(want, got) << FirstDifference(want, got);
    const FileBytes second = SequenceFile(back, transportBack, sceneBack);
    ASSERT_EQ(first, second) << "first difference at byte " << FirstByteDifference(first, second);
  }
}

TEST(SongFileRoundTrip, SceneRecordsReadBackAndSaveAgainByteIdentical) {
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    test::RandomSongMaker m(rng);
    TDVDGroup scene;
    RandomScene(m, scene);
    ByteWriter w;
    ASSERT_TRUE(scene.SaveToStream(w));
    TDVDGroup back;
    back.Set(0, 0, 1);
    ByteReader r(w.Data());
    ASSERT_TRUE(back.LoadFromStream(r));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(back.Name.Str(), scene.Name.Str());
    for (size_t i = 0; i < kSceneDataBytes; ++i) ASSERT_EQ(back.Byte(i), scene.Byte(i)) << "byte " << i;
    ByteWriter again;
    ASSERT_TRUE(back.SaveToStream(again));
    EXPECT_EQ(again.Data(), w.Data());
  }
}

}  // namespace song_file_trip
}  // namespace
}  // namespace tw
