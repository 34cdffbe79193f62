// The peak cache served by a real audio project: entries added from real take
// files, one of them with a Japanese name stored as code page 932.

#include "audio/audio_project_peaks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/playback/engine_state.h"
#include "platform/os/byte_io.h"
#include "platform/os/cp932.h"
#include "platform/os/safe_file.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Writes a take file with two 32-bit header fields, the rate then the given word, and then
// `samples` 16-bit values; a failed save stops only this helper, not the test.
void WriteTake(const std::string& path, int32_t rate, int32_t word, int samples) {
  ByteWriter w;
  w.I32(rate);
  w.I32(word);
  // Sample i holds i * 7, so the 1000 samples of bass.WAF make the 2000 data bytes checked below.
  for (int i = 0; i < samples; ++i) w.I16(static_cast<int16_t>(i * 7));
  ASSERT_TRUE(SaveFileAtomic(path, w.Data()));
}

TEST(PeakCacheProject, BuildsThePeaksOfTheProjectsEntries) {
  test::TempHome home;
  const std::string folder = home.Path() + "audio/";
  std::filesystem::create_directories(folder);
  const std::string japanese = "ギター.WAF";  // file-system name, UTF-8
  WriteTake(folder + "bass.WAF", 44100, 0, 1000);
  WriteTake(folder + japanese, 44100, 16, 300);
  WriteTake(folder + "other_rate.WAF", 48000, 0, 10);

  EngineShared engine;
  AudioProject project{engine};
  project.SetAudioFolder(folder);
  ASSERT_TRUE(project.AddAudioEntry("bass.WAF"));
  // The entry is named in code page 932, while the file on disk carries the UTF-8 name.
  ASSERT_TRUE(project.AddAudioEntry(Utf8ToCp932(japanese)));
  EXPECT_FALSE(project.AddAudioEntry("other_rate.WAF")) << "the project's entries share one rate";
  EXPECT_FALSE(project.AddAudioEntry("missing.WAF"));
  EXPECT_EQ(project.GetAudioEntry(0).DataBytes, 2000);
  EXPECT_EQ(project.GetAudioEntry(0).Bits, 16);
  EXPECT_EQ(project.GetWvdFileName("bass.WAF"), folder + "bass.wvd");

  AudioProjectPeakSource source(project);
  EXPECT_EQ(source.AudioEntryFileName(1), japanese);
  // Only two entries were added, so index 2 gives an empty name.
  EXPECT_EQ(source.AudioEntryFileName(2), "");
  SetPeakCacheProject(&source);
  EXPECT_TRUE(UpdateOverviews());
  // Cleared again so no pointer to the local source stays set after the test.
  SetPeakCacheProject(nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder + "bass.wvd"));
  EXPECT_TRUE(std::filesystem::exists(folder + "ギター.wvd"));
  EXPECT_EQ(std::filesystem::file_size(folder + "bass.wvd"), 8u + 4u * 4u) << "1000 samples: four groups";
}

}  // namespace
}  // namespace tw
