// Every ".mid" file of tests/data/smf/ (or of $TONWERK_SMF_CORPUS) is read
// and compared with what a reader no one here wrote makes of it: mido, run
// through decode_mido.py, which states the rounding and pairing it applies.
// Then the song is written in format 0 and format 1 and mido's reading of
// those files is compared with the song.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/files/smf_file.h"
#include "core/files/song_files.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"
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
std::string FirstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
  std::vector<std::string> onlyOurs, onlyTheirs;
  std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
  std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
  std::string s = std::to_string(onlyOurs.size()) + " lines only ours, " + std::to_string(onlyTheirs.size()) +
                  " only mido's";
  if (!onlyOurs.empty()) s += "; ours: " + onlyOurs.front();
  if (!onlyTheirs.empty()) s += "; mido: " + onlyTheirs.front();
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

}  // namespace
}  // namespace tw
