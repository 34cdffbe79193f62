// Every ".mid" file of tests/data/smf/ (or of $TONWERK_SMF_CORPUS) is read
// and compared with what a reader no one here wrote makes of it: mido, run
// through decode_mido.py, which states the rounding and pairing it applies.
// Then the song is written in format 0 and format 1 and mido's reading of
// those files is compared with the song.
//
// And songs with tempo, meter and key events on music tracks beside the
// SysEx and text events there are written in every chunk layout and read by
// our reader, mido and midicsv.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
#include "core/song/timebase.h"
#include "core/song/sysex_chain.h"
#include "platform/os/byte_io.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The song's events in the decoder's lines; with `exported`, as a file
// written from it must read back (a note is at least one tick long).
std::vector<std::string> Dump(const Song& song, bool exported) {
  std::vector<std::string> lines;
  char line[128];
  for (const EventPack& e : song.SongEvents()) {
    const uint32_t m = e.Message;
    if (e.Track == kTempoTrack && m == kTempoMessage) {
      std::snprintf(line, sizeof line, "T %d %d", e.Tick, e.Gate);
    } else if (e.Track == kMeterTrack && m == kMeterMessage) {
      std::snprintf(line, sizeof line, "M %d %d %d", e.Tick, e.Gate >> 8, e.Gate & 0xFF);
    } else if (e.Track == kKeyTrack && m == kKeyMessage) {
      std::snprintf(line, sizeof line, "K %d %d", e.Tick, e.Gate);
    } else if ((m & 0xF0) == 0x90) {
      const int length = exported ? std::max(1, e.Gate) : e.Gate;
      std::snprintf(line, sizeof line, "N %d %u %u %d", e.Tick, m & 15, (m >> 8) & 0xFF, length);
    } else if (m == kSysExMessage && e.Track >= kFirstMusicTrack) {
      const SysExPack* entry = song.SysExEntry(e.Gate);
      if (entry == nullptr) continue;
      if (entry->Kind == kSysExDataKind) {
        lines.push_back("S " + std::to_string(e.Tick) + " " + Hex(ReadSysExChain(song, e.Gate).substr(1)));
      } else if (entry->Kind >= 1 && entry->Kind <= 7) {
        lines.push_back("X " + std::to_string(e.Tick) + " " + std::to_string(entry->Kind) + " " +
                        Hex(entry->Data.View()));
      }
      continue;
    } else {
      continue;
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Runs the decoder on the files; the lines of each file by path.
std::map<std::string, std::vector<std::string>> Decode(const std::vector<std::string>& files) {
  std::string command = kPython;
  command.append(" '").append(test::DataDir()).append("smf/decode_mido.py'");
  for (const std::string& f : files) command.append(" '").append(f).append("'");
  std::map<std::string, std::vector<std::string>> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("== ", 0) == 0) {
      current = line.substr(3);
      out[current];
    } else {
      out[current].push_back(line);
    }
  }
  return out;
}

// The first difference of two sorted line lists, for the failure message.
std::string FirstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                            const std::string& ourName = "ours", const std::string& theirName = "mido") {
  std::vector<std::string> onlyOurs, onlyTheirs;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
  std::string s = std::to_string(onlyOurs.size()) + " lines only " + ourName + ", " +
                  std::to_string(onlyTheirs.size()) + " only " + theirName;
  if (!onlyOurs.empty()) s += "; " + ourName + ": " + onlyOurs.front();
  if (!onlyTheirs.empty()) s += "; " + theirName + ": " + onlyTheirs.front();
  return s;
}

TEST(SmfCorpus, EveryFileReadsAsMidoReadsItAndWritesBackTheSame) {
  ASSERT_TRUE(std::filesystem::exists(kPython)) << "the peers come with scripts/setup";
  const char* env = std::getenv("TONWERK_SMF_CORPUS");
  const std::string folder = env && *env ? std::string(env) : test::DataDir() + "smf";
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (entry.is_regular_file() && ext == ".mid") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << folder;

  const auto mido = Decode(files);
  test::TempHome home;
  std::vector<std::string> exports;
  std::map<std::string, std::vector<std::string>> expected;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    Song song;
    ResetSongToNew(song);
    std::string why;
    ASSERT_TRUE(ReadSmf(bytes, 1, song, SmfReadOptions{}, &why)) << why;
    ASSERT_EQ(CheckSongInvariants(song), "");
    const auto ours = Dump(song, false);
    ASSERT_TRUE(mido.count(path));
    EXPECT_TRUE(ours == mido.at(path)) << FirstDifference(ours, mido.at(path));
    EXPECT_FALSE(ours.empty());

    for (int mode : {101, 102}) {
      ByteWriter w;
      ASSERT_TRUE(WriteSmf(w, song, mode, SmfWriteOptions{}));
      const std::string out =
          home.File(std::filesystem::path(path).stem().string() + "_" + std::to_string(mode) + ".mid");
      ASSERT_TRUE(test::WriteFile(out, std::string(w.Data().begin(), w.Data().end())));
      exports.push_back(out);
      expected[out] = Dump(song, true);
    }
  }
  const auto back = Decode(exports);
  for (const std::string& out : exports) {
    SCOPED_TRACE(out);
    ASSERT_TRUE(back.count(out));
    EXPECT_TRUE(back.at(out) == expected[out]) << FirstDifference(expected[out], back.at(out));
  }
}

// midicsv's reading of a file in the decoder's lines, for the events that
// are no notes: tempo, meter, key, SysEx and the text events.
std::vector<std::string> Midicsv(const std::string& path) {
  std::vector<std::string> lines;
  FILE* pipe = popen(("midicsv '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << path;
  static const std::map<std::string, int> kTexts = {{"Text_t", 1},     {"Copyright_t", 2}, {"Title_t", 3},
                                                    {"Instrument_name_t", 4}, {"Lyric_t", 5}, {"Marker_t", 6},
                                                    {"Cue_point_t", 7}};
  int64_t division = 960;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) {
      f.push_back(field.substr(field.find_first_not_of(' ')));
    }
    if (f.size() < 3) continue;
    if (f[2] == "Header") {
      division = std::stoll(f.at(5));
      continue;
    }
    const std::string tick = std::to_string(std::stoll(f[1]) * 960 / division);
    if (f[2] == "Tempo") {
      lines.push_back("T " + tick + " " + std::to_string(60000000 / std::stoll(f.at(3))));
    } else if (f[2] == "Time_signature") {
      lines.push_back("M " + tick + " " + f.at(3) + " " + std::to_string(1 << std::stoi(f.at(4))));
    } else if (f[2] == "Key_signature") {
      const int key = (std::stoi(f.at(3)) + 7) << 8 | (f.at(4) == "\"minor\"" ? 1 : 0);
      lines.push_back("K " + tick + " " + std::to_string(key));
    } else if (f[2] == "System_exclusive") {
      std::string bytes;
      for (size_t i = 4; i + 1 < f.size(); ++i) bytes += static_cast<char>(std::stoi(f[i]));  // without the F7
      lines.push_back("S " + tick + " " + Hex(bytes));
    } else if (kTexts.count(f[2])) {
      const std::string quoted = f.at(3);
      lines.push_back("X " + tick + " " + std::to_string(kTexts.at(f[2])) + " " +
                      Hex(quoted.substr(1, quoted.size() - 2)));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Tempo, meter and key events lie on music tracks as well as on the
// conductor tracks, of any kind on any of them; on a music track their Gate holds the value, as there,
// and is no bank entry. Bank entries are filled where the values would name
// them (120, 0x0304, 0x0300), so that a value taken for an entry shows as a
// SysEx or text event in its place. Every chunk layout of both formats: each
// reader finds the tempo, meter and key at their ticks and the SysEx and
// text events as before; ours puts the conductor events on tracks 0..2.
TEST(SmfPeers, ConductorEventsOnMusicTracksReachEveryReaderAsTheirMetaEvents) {
  ASSERT_TRUE(std::filesystem::exists(kPython)) << "the peers come with scripts/setup";
  struct Event {
    int track, tick, gate;
    uint32_t message;
  };
  const struct {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> want;  // the decoder's lines, as every reader must give them
  } cases[] = {
      {"tempo on a music track",
       {{3, 0, 0, kSysExMessage}, {3, 960, 120, kTempoMessage}},
       {"S 0 7e7f0901", "T 960 120"}},
      {"meter on a music track",
       {{4, 3840, MakeMeter(3, 4), kMeterMessage}, {4, 3840, 1, kSysExMessage}},
       {"M 3840 3 4", "X 3840 1 6c61"}},
      {"key on a music track, among notes",
       {{3, 1920, 480, 0x40643C92}, {3, 1920, 0x0300, kKeyMessage}, {3, 2400, 0x0E01, kKeyMessage}},
       {"K 1920 768", "K 2400 3585", "N 1920 2 60 480"}},
      {"on the conductor tracks",
       {{kTempoTrack, 0, 90, kTempoMessage},
        {kMeterTrack, 0, MakeMeter(6, 8), kMeterMessage},
        {kKeyTrack, 0, 0x0801, kKeyMessage},
        {3, 0, 0, kSysExMessage}},
       {"K 0 2049", "M 0 6 8", "S 0 7e7f0901", "T 0 90"}},
      {"on both, beside bank references on the same tracks",
       {{kTempoTrack, 0, 100, kTempoMessage},
        {kMeterTrack, 0, MakeMeter(4, 4), kMeterMessage},
        {4, 0, 120, kSysExMessage},
        {3, 480, 1, kSysExMessage},
        {3, 960, 0, kSysExMessage},
        {4, 960, 0x0E01, kKeyMessage},
        {3, 1920, 120, kTempoMessage},
        {4, 3840, MakeMeter(3, 4), kMeterMessage},
        {4, 3840, 0x0304, kSysExMessage},
        {3, 5760, 240, kTempoMessage}},
       {"K 960 3585", "M 0 4 4", "M 3840 3 4", "S 0 411042", "S 960 7e7f0901", "T 0 100", "T 1920 120",
        "T 5760 240", "X 3840 6 77726f6e67", "X 480 1 6c61"}},
      {"another kind on each conductor track",
       {{kTempoTrack, 0, 100, kTempoMessage},
        {kTempoTrack, 0, MakeMeter(6, 8), kMeterMessage},
        {kTempoTrack, 960, 0x0300, kKeyMessage},
        {kMeterTrack, 480, 120, kTempoMessage},
        {kKeyTrack, 2880, MakeMeter(3, 4), kMeterMessage},
        {3, 0, 0, kSysExMessage}},
       {"K 960 768", "M 0 6 8", "M 2880 3 4", "S 0 7e7f0901", "T 0 100", "T 480 120"}},
  };
  const struct {
    int mode, merge;
  } layouts[] = {{101, 0}, {102, 0}, {102, 1}, {102, 4}, {402, 3}};

  test::TempHome home;
  std::vector<std::string> files;
  std::map<std::string, std::vector<std::string>> wanted;
  for (const auto& c : cases) {
    Song song;
    ResetSongToNew(song);
    for (int t : {3, 4}) {
      song.CreateTrack(t);
      song.SetTrackChannel(t, t == 3 ? 2 : 5);
    }
    song.SetSysExEntry(0, kSysExDataKind, "", std::string("\xF0\x7E\x7F\x09\x01", 5));
    song.SetSysExEntry(1, 1, "", "la");
    song.SetSysExEntry(120, kSysExDataKind, "", std::string("\xF0\x41\x10\x42", 4));
    song.SetSysExEntry(0x0304, 6, "", "wrong");
    song.SetSysExEntry(0x0300, 5, "", "wrong");
    for (const Event& e : c.events) song.InsertEvent(e.track, e.tick, e.gate, e.gate, e.message, 0, false);
    song.CommitSongChanges();
    for (const auto& l : layouts) {
      const std::string name = std::string(c.name) + ", mode " + std::to_string(l.mode) + ", merge " +
                               std::to_string(l.merge);
      SCOPED_TRACE(name);
      ByteWriter w;
      ASSERT_TRUE(WriteSmf(w, song, l.mode, SmfWriteOptions{l.merge, false}));
      Song back;
      ResetSongToNew(back);
      std::string why;
      ASSERT_TRUE(ReadSmf(w.Data(), 1, back, SmfReadOptions{}, &why)) << why;
      ASSERT_EQ(CheckSongInvariants(back), "");
      EXPECT_TRUE(Dump(back, false) == c.want) << FirstDifference(c.want, Dump(back, false), "want", "read back");
      const std::string path = home.File("conductor_" + std::to_string(files.size()) + ".mid");
      ASSERT_TRUE(test::WriteFile(path, std::string(w.Data().begin(), w.Data().end())));
      std::vector<std::string> noNotes;
      std::copy_if(c.want.begin(), c.want.end(), std::back_inserter(noNotes),
                   [](const std::string& line) { return line[0] != 'N'; });
      EXPECT_TRUE(Midicsv(path) == noNotes) << FirstDifference(noNotes, Midicsv(path), "want", "midicsv");
      files.push_back(path);
      wanted[path] = c.want;
    }
  }
  const auto mido = Decode(files);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(mido.count(path));
    EXPECT_TRUE(mido.at(path) == wanted[path]) << FirstDifference(wanted[path], mido.at(path), "want");
  }
}

}  // namespace
}  // namespace tw
