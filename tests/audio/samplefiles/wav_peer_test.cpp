// Our WAV reading and writing checked against libsndfile and sox.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/samplefiles/flex_file_buf.h"
#include "tests/audio/sox_info.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Side index for a buffer opened as a reader, passed to Open and to every per-side query below.
constexpr int kRead = TFlexFileBuf::kReadSide;

// Maps libsndfile's subtype bits to the numeric format codes the buffer reports: 8, 16, 24 and 32
// for integer PCM, 33 for float and 65 for double. Any other subtype gives 0, so such a corpus
// file matches only if FileFormat also reports 0.
int32_t FormatOfSubtype(int sfFormat) {
  switch (sfFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    case SF_FORMAT_FLOAT: return 33;
    case SF_FORMAT_DOUBLE: return 65;
    default: return 0;
  }
}

// Compares the frames in buffer b (any format) with libsndfile's reading of
// the same file: integer formats as left-justified 32-bit integers, float
// formats as doubles, both exactly.
void ExpectSameAsLibsndfile(TFlexFileBuf& b, const std::string& path, int64_t frames) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << path << ": " << sf_strerror(nullptr);
  const int channels = info.channels;
  EXPECT_EQ(info.frames, frames) << path;
  ASSERT_EQ(b.Channels(), channels) << path;
  ASSERT_EQ(b.Frames(), frames) << path;
  const bool isFloat = IsFloatFormat(b.Format());
  // Converting b in place to 32-bit integers or doubles gives the same form that sf_readf_int and
  // sf_readf_double produce, so the comparison can be exact; the caller's buffer stays in the new
  // format.
  b.SetFormat(isFloat ? kSampleFormatDouble : kSampleFormat32);
  // Both vectors are sized frames * channels, but only the one chosen by isFloat is filled.
  const size_t n = static_cast<size_t>(frames) * channels;
  std::vector<int32_t> ints(n);
  std::vector<double> doubles(n);
  const sf_count_t got = isFloat ? sf_readf_double(sf, doubles.data(), frames) : sf_readf_int(sf, ints.data(), frames);
  sf_close(sf);
  // The count is checked after sf_close, so the handle is already closed when this assertion
  // returns early.
  ASSERT_EQ(got, frames) << path;
  int mismatches = 0;
  // The mismatch limit is tested only between frames, so the frame that reaches five can still
  // report its remaining channels.
  for (int64_t f = 0; f < frames && mismatches < 5; ++f) {
    for (int c = 0; c < channels; ++c) {
      // libsndfile returns interleaved frames: for stereo, frame 3 channel 1 is at index 3 * 2 + 1
      // = 7.
      const size_t i = static_cast<size_t>(f) * channels + c;
      const bool same = isFloat ? b.DoubleChannel(c)[f] == doubles[i]
                                : reinterpret_cast<const int32_t*>(b.Channel(c))[f] == ints[i];
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << path << ": frame " << f << " channel " << c << " differs";
      }
    }
  }
}

std::vector<std::string> CorpusFiles() {
  const char* env = std::getenv("TONWERK_WAV_CORPUS");
  // An empty TONWERK_WAV_CORPUS counts as unset. With the error_code overload, a missing folder
  // ends the loop at once instead of throwing, and the empty list then fails the test.
  const std::string folder = env != nullptr && env[0] != '\0' ? env : test::DataDir() + "wav";
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string ext = e.path().extension().string();
    // The extension is lowercased first, so ".WAV" files are included too; sorting gives the same
    // order on every run.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (e.is_regular_file() && ext == ".wav") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(WavePeers, CorpusReadsLikeLibsndfile) {
  const std::vector<std::string> files = CorpusFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    SF_INFO info{};
    // libsndfile must open every corpus file, and its header (channels, rate, subtype) is the
    // reference. The handle is closed at once because ExpectSameAsLibsndfile reopens the file for
    // the samples.
    SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    sf_close(sf);
    TFlexFileBuf b;
    // Open reports success by returning false.
    ASSERT_FALSE(b.Open(kRead, {path}, 0, 0, 0, 0));
    EXPECT_EQ(b.SideChannels(kRead), info.channels);
    EXPECT_EQ(b.SampleRate(kRead), info.samplerate);
    EXPECT_EQ(b.FileFormat(kRead), FormatOfSubtype(info.format));
    const int64_t frames = b.FrameCount(kRead);
    // The whole file is read in one call. The frame count is narrowed to int32_t, so a corpus file
    // must hold fewer than 2^31 frames.
    ASSERT_EQ(b.Read(static_cast<int32_t>(frames)), frames);
    ExpectSameAsLibsndfile(b, path, frames);
  }
}

TEST(WavePeers, EveryFormatAndChannelCountWeWriteReadsBack) {
  test::TempHome home;
  const std::map<int32_t, std::string> encodings = {
      {8, "8-bit Unsigned Integer PCM"},  {16, "16-bit Signed Integer PCM"},  {24, "24-bit Signed Integer PCM"},
      {32, "32-bit Signed Integer PCM"}, {33, "32-bit Floating Point PCM"}, {65, "64-bit Floating Point PCM"}};
  // 257 is also the sample count that sox must report in Duration.
  const int32_t frames = 257;
  std::vector<std::string> written;
  std::map<std::string, std::pair<int32_t, int>> shapes;
  for (int32_t format : kSampleFormats) {
    for (int channels = 1; channels <= 16; ++channels) {
      const std::string path = home.File("w" + std::to_string(format) + "_" + std::to_string(channels) + ".wav");
      // Even channel counts are written at 48000 and odd ones at 44100, so both rates are covered
      // and sox's rate can be predicted from the channel count alone.
      const int rate = channels % 2 == 0 ? 48000 : 44100;
      TFlexFileBuf b;
      ASSERT_FALSE(b.Open(TFlexFileBuf::kWriteSide, {path}, rate, format, 1, channels));
      ASSERT_TRUE(b.Allocate(nullptr, channels, frames, format));
      for (int c = 0; c < channels; ++c) {
        if (format == 33 || format == 65) {
          for (int i = 0; i < frames; ++i) {
            // Float data starts at full scale, 1.0 then -1.0, followed by a sine whose frequency
            // rises with the channel and stays inside full scale. For c = 0 and i = 10 this is
            // sin(0.5) * 0.999 ≈ 0.479.
            const double v = i == 0 ? 1.0 : i == 1 ? -1.0 : std::sin(0.05 * i * (c + 1)) * 0.999;
            if (format == 33) b.FloatChannel(c)[i] = static_cast<float>(v);
            else b.DoubleChannel(c)[i] = v;
          }
        } else {
          // Integer formats are filled byte by byte with a pattern that varies by index and
          // channel. For i = 8 and c = 1 it gives 248 + 7 + 1 = 256, which is stored as 0.
          for (int i = 0; i < b.ByteSize(); ++i) b.Channel(c)[i] = static_cast<uint8_t>(i * 31 + c * 7 + (i >> 3));
        }
      }
      // The copy holds the samples as they were before Write, so libsndfile is checked against the
      // intended data rather than against b after it has been written and closed.
      TFlexBuf copy;
      ASSERT_TRUE(copy.Assign(b));
      ASSERT_EQ(b.Write(0, frames), frames);
      ASSERT_TRUE(b.Close(TFlexFileBuf::kWriteSide));

      // libsndfile reads what we meant to write.
      SF_INFO info{};
      SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_NE(sf, nullptr) << path << ": " << sf_strerror(nullptr);
      sf_close(sf);
      EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV) << path;
      EXPECT_EQ(FormatOfSubtype(info.format), format) << path;
      EXPECT_EQ(info.channels, channels) << path;
      EXPECT_EQ(info.samplerate, rate) << path;
      TFlexFileBuf reader;
      reader.Assign(copy);
      ExpectSameAsLibsndfile(reader, path, frames);
      written.push_back(path);
      // Format and channel count are kept per path for the sox pass, which runs once over all
      // written files.
      shapes[path] = {format, channels};
    }
  }

  // sox describes every file correctly.
  const auto info = test::SoxInfo(written);
  for (const std::string& path : written) {
    SCOPED_TRACE(path);
    auto it = info.find(path);
    ASSERT_NE(it, info.end()) << "sox did not describe it";
    const auto& [format, channels] = shapes[path];
    const auto& fields = it->second;
    ASSERT_TRUE(fields.count("Channels") && fields.count("Sample Rate") && fields.count("Sample Encoding") &&
                fields.count("Duration"))
        << "sox said: " << [&] {
             std::string all;
             for (const auto& [k, v] : fields) all += k + "=" + v + "; ";
             return all;
           }();
    EXPECT_EQ(fields.at("Channels"), std::to_string(channels));
    EXPECT_EQ(fields.at("Sample Rate"), channels % 2 == 0 ? "48000" : "44100");
    EXPECT_EQ(fields.at("Sample Encoding"), encodings.at(format));
    // sox gives the length in samples per channel, so with 257 frames the text must contain "= 257
    // samples".
    EXPECT_NE(fields.at("Duration").find("= " + std::to_string(frames) + " samples"), std::string::npos)
        << fields.at("Duration");
  }
}

}  // namespace
}  // namespace tw
