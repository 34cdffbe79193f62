// WAV import and export against sox-made files and sox and libsndfile as
// peers: result codes, take names and entries, widths, the truncated file's
// entry, export names, every export read back by libsndfile and described
// by sox, and failures that keep what was there.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/regions/wav_import_export.h"
#include "platform/os/safe_file.h"
#include "tests/audio/mix_fakes.h"
#include "tests/audio/sox_info.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::MixFixture;
using test::ReadFile;
using test::TempHome;

// Path of a fixture file under the test data folder.
std::string Fixture(const std::string& name) { return test::DataDir() + "wav/import/" + name; }

// The samples of a take, as left-justified 32-bit integers (libsndfile's
// form of integer samples).
std::vector<int32_t> TakeSamples(const std::string& take) {
  // A take has an 8-byte header whose byte 4 gives the width; 24 means 3-byte samples, and any
  // other value is read as 16-bit.
  const int bits = take.size() >= 8 && static_cast<uint8_t>(take[4]) == 24 ? 24 : 16;
  const size_t bytes = static_cast<size_t>(bits / 8);
  std::vector<int32_t> out;
  // The i + bytes bound drops a partial sample at the end.
  for (size_t i = 8; i + bytes <= take.size(); i += bytes) {
    uint32_t u = 0;
    // Each little-endian sample is shifted into the top of 32 bits: the two bytes of a 16-bit
    // sample go to bits 16 to 31, so bytes 00 01 give 0x01000000.
    for (size_t k = 0; k < bytes; ++k) u |= uint32_t{static_cast<uint8_t>(take[i + k])} << (8 * (k + 4 - bytes));
    out.push_back(static_cast<int32_t>(u));
  }
  return out;
}

// Channel c of a sound file as libsndfile reads it.
std::vector<int32_t> SndfileChannel(const std::string& path, int c, int* channels = nullptr, int* rate = nullptr,
                                    int* format = nullptr) {
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << path << ": " << sf_strerror(nullptr);
  // The failure is already recorded; returning empty makes the comparisons fail without reading a
  // null handle.
  if (!sf) return {};
  std::vector<int32_t> all(static_cast<size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_readf_int(sf, all.data(), info.frames), info.frames);
  sf_close(sf);
  if (channels) *channels = info.channels;
  if (rate) *rate = info.samplerate;
  // Only the sub-format is kept, such as SF_FORMAT_PCM_24.
  if (format) *format = info.format & SF_FORMAT_SUBMASK;
  std::vector<int32_t> out;
  // Frames are interleaved, so sample f of channel c sits at f × channels + c.
  for (sf_count_t f = 0; f < info.frames; ++f) out.push_back(all[static_cast<size_t>(f * info.channels + c)]);
  return out;
}

struct WavImport : ::testing::Test {
  TempHome home;
  MixFixture f;
  AudioProject& p = f.project;

  WavImport() {
    test::UseTakesFolder(p, home);
    // The refusal tests expect this rate to stay as it is.
    f.engine.ASampleRate.store(48000);
  }
  // Reads a take's raw bytes from the takes folder.
  std::string Take(const std::string& name) { return ReadFile(home.Path() + "takes/" + name); }
  std::string EntryName(int i) { return p.GetAudioEntry(i).Name.Str(); }
};

TEST_F(WavImport, AStereoFileGivesTwoTakesAndEntriesAndSetsAnEmptyProjectsRate) {
  ASSERT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100.wav")), kImportDone);
  // The project had no entries, so the file's rate replaces 48000.
  EXPECT_EQ(p.GetSampleRate(), 44100);
  ASSERT_EQ(p.GetAudioEntryCount(), 2);
  for (int c = 0; c < 2; ++c) {
    const TAudioEntry& e = p.GetAudioEntry(c);
    EXPECT_EQ(e.Name.Str(), "pcm16_stereo_44100.wav Ch:" + std::to_string(c + 1));
    EXPECT_EQ(e.FileName.Str(), "WAVE" + std::to_string(c) + ".WAF");
    EXPECT_EQ(e.Bits, 16);
    // 600 bytes per channel: 300 frames of 2 bytes.
    EXPECT_EQ(e.DataBytes, 600);
    EXPECT_EQ(e.Selected, 1);
    const std::string take = Take(e.FileName.Str());
    // 8-byte header + 600 data bytes.
    ASSERT_EQ(take.size(), 608u);
    EXPECT_EQ(take.substr(0, 8), std::string("\x44\xAC\0\0\0\0\0\0", 8));  // 44100, 16 bits
    EXPECT_EQ(TakeSamples(take), SndfileChannel(Fixture("pcm16_stereo_44100.wav"), c)) << c;
  }
  // Every suspend is paired with a resume.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), f.seam.Count("Resume"));

  // Again: the next free numbers, and only the new entries selected.
  ASSERT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100.wav")), kImportDone);
  ASSERT_EQ(p.GetAudioEntryCount(), 4);
  EXPECT_EQ(p.GetAudioEntry(2).FileName.Str(), "WAVE2.WAF");
  EXPECT_EQ(p.GetAudioEntry(3).FileName.Str(), "WAVE3.WAF");
  EXPECT_EQ(p.GetAudioEntry(0).Selected, 0);
  EXPECT_EQ(p.GetAudioEntry(3).Selected, 1);
}

TEST_F(WavImport, EightBitSamplesBecomeSixteenBitTakesOfTheSameLength) {
  ASSERT_EQ(ImportWaveFile(p, Fixture("u8_mono_44100.wav")), kImportDone);
  ASSERT_EQ(p.GetAudioEntryCount(), 1);
  EXPECT_EQ(p.GetAudioEntry(0).Bits, 16);
  // 300 one-byte samples widened to two bytes give 600 bytes.
  EXPECT_EQ(p.GetAudioEntry(0).DataBytes, 600);
  const std::vector<int32_t> got = TakeSamples(Take("WAVE0.WAF"));
  ASSERT_EQ(got.size(), 300u);
  EXPECT_EQ(got[0], 0);  // silence (128) is 0
  EXPECT_EQ(got[99], 0);
  // (b - 128) * 256: libsndfile reads 8-bit samples the same way.
  EXPECT_EQ(got, SndfileChannel(Fixture("u8_mono_44100.wav"), 0));
}

TEST_F(WavImport, TwentyFourBitAndExtensibleFilesKeepTheirWidthAndEightChannelsGiveEightTakes) {
  f.engine.ASampleRate.store(44100);
  ASSERT_EQ(ImportWaveFile(p, Fixture("ext_pcm24_stereo_44100.wav")), kImportDone);
  EXPECT_EQ(p.GetAudioEntry(0).Bits, 24);
  // 300 frames × 3 bytes = 900.
  EXPECT_EQ(p.GetAudioEntry(1).DataBytes, 900);
  EXPECT_EQ(static_cast<uint8_t>(Take("WAVE1.WAF")[4]), 24);
  EXPECT_EQ(TakeSamples(Take("WAVE1.WAF")), SndfileChannel(Fixture("ext_pcm24_stereo_44100.wav"), 1));

  // A second project with its own folder, so its eight takes are numbered WAVE0 to WAVE7 from
  // scratch.
  TempHome other;
  MixFixture g;
  g.project.SetAudioFolder(other.Path());
  ASSERT_EQ(ImportWaveFile(g.project, Fixture("ext_pcm16_8ch_48000.wav")), kImportDone);
  ASSERT_EQ(g.project.GetAudioEntryCount(), 8);
  EXPECT_EQ(g.project.GetSampleRate(), 48000);
  EXPECT_EQ(g.project.GetAudioEntry(7).Name.Str(), "ext_pcm16_8ch_48000.wav Ch:8");
  EXPECT_EQ(TakeSamples(ReadFile(other.Path() + "WAVE7.WAF")), SndfileChannel(Fixture("ext_pcm16_8ch_48000.wav"), 7));
}

TEST_F(WavImport, ARateTheProgramDoesNotPlayIsRefusedAndAnotherRateOnceEntriesExist) {
  // Refused even though the project is empty, and the rate stays 48000.
  EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_22050.wav")), kImportBadRate);
  EXPECT_EQ(p.GetSampleRate(), 48000);
  // Once entries exist, a differing rate gets kImportRateDiffers instead, and only the two 48000
  // entries remain.
  ASSERT_EQ(ImportWaveFile(p, Fixture("pcm24_stereo_48000.wav")), kImportDone);
  EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_22050.wav")), kImportRateDiffers);
  EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_mono_32000.wav")), kImportRateDiffers);
  EXPECT_EQ(p.GetAudioEntryCount(), 2);
}

TEST_F(WavImport, EveryRefusalHasItsCodeAndLeavesTheProjectAsItWas) {
  // Three files written on the spot, a 24-byte RIFF stub, an empty file and plain text, all
  // expected to get kImportNotPcm.
  ASSERT_TRUE(test::WriteFile(home.File("noise.wav"), std::string("RIFF\x10\0\0\0WAVEjunk\x04\0\0\0abcd", 24)));
  ASSERT_TRUE(test::WriteFile(home.File("empty.wav"), ""));
  ASSERT_TRUE(test::WriteFile(home.File("text.wav"), "not a wave file at all"));
  struct Case {
    std::string path;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {home.File("missing.wav"), kImportCannotOpen},
      {home.Path(), kImportCannotOpen},  // a folder
      {Fixture("pcm32_stereo_44100.wav"), kImportBadWidth},
      {Fixture("float32_stereo_44100.wav"), kImportNotPcm},
      {Fixture("ext_float32_stereo_44100.wav"), kImportNotPcm},
      {Fixture("adpcm_mono_44100.wav"), kImportNotPcm},
      {Fixture("no_fmt_chunk.wav"), kImportNotPcm},
      {Fixture("no_data_chunk.wav"), kImportNoData},
      {home.File("noise.wav"), kImportNotPcm},
      {home.File("empty.wav"), kImportNotPcm},
      {home.File("text.wav"), kImportNotPcm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportWaveFile(p, c.path), c.code) << c.path;
  }
  // No refusal leaves an entry, a new rate or a take file behind.
  EXPECT_EQ(p.GetAudioEntryCount(), 0);
  EXPECT_EQ(p.GetSampleRate(), 48000);
  EXPECT_TRUE(fs::is_empty(home.Path() + "takes"));
  // With no audio folder, the import stops with kImportNoFolder.
  p.SetAudioFolder("");
  EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100.wav")), kImportNoFolder);
}

TEST_F(WavImport, ATruncatedFilesEntriesHoldWhatTheTakesGot) {
  ASSERT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100_truncated.wav")), kImportDone);
  // 1200 data bytes said, 1099 there: 274 whole frames.
  for (int c = 0; c < 2; ++c) {
    // 274 frames × 2 bytes = 548 per channel; the take is 8 + 548 = 556 bytes.
    EXPECT_EQ(p.GetAudioEntry(c).DataBytes, 548);
    EXPECT_EQ(Take("WAVE" + std::to_string(c) + ".WAF").size(), 556u);
  }
  const std::vector<int32_t> whole = SndfileChannel(Fixture("pcm16_stereo_44100.wav"), 1);
  // Channel 1 equals the first 274 samples of the untruncated fixture.
  EXPECT_EQ(TakeSamples(Take("WAVE1.WAF")), std::vector<int32_t>(whole.begin(), whole.begin() + 274));
}

TEST_F(WavImport, ATakeThatCannotBeCreatedStopsTheImportAndTheTakesBeforeItStay) {
  // A dangling link holds the name WAVE1.WAF: it is never replaced.
  ASSERT_EQ(::symlink((home.Path() + "nowhere").c_str(), (home.Path() + "takes/WAVE1.WAF").c_str()), 0);
  // WAVE0.WAF is written first and WAVE1 cannot be made: no entry is added, WAVE0.WAF stays on
  // disk and the link is untouched.
  EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100.wav")), kImportCannotCreate);
  EXPECT_EQ(p.GetAudioEntryCount(), 0);
  EXPECT_TRUE(fs::exists(home.Path() + "takes/WAVE0.WAF"));
  EXPECT_TRUE(fs::is_symlink(home.Path() + "takes/WAVE1.WAF"));
}

TEST_F(WavImport, ADiskThatFillsUpLeavesNoEntryAndTheRateAsItWas) {
  {
    // Files over 300 bytes cannot be written while the limit is in scope, and each 608-byte take
    // is larger than that.
    test::FileSizeLimit limit(300);
    EXPECT_EQ(ImportWaveFile(p, Fixture("pcm16_stereo_44100.wav")), kImportCannotCreate);
  }
  EXPECT_EQ(p.GetAudioEntryCount(), 0);
  EXPECT_EQ(p.GetSampleRate(), 48000);
  // Suspends and resumes stay paired even when the import fails.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), f.seam.Count("Resume"));
}

TEST_F(WavImport, TheNameIsStoredInCodePage932AndCutWithoutSplittingACharacter) {
  // 249 letters and a kana: in code page 932 the kana would straddle the
  // 250 bytes the name leaves before " Ch:1".
  const std::string cut = std::string(249, 'a') + "\xE3\x81\x82";
  const std::string kept = std::string(10, 'b') + "\xE3\x81\x82.wav";
  fs::copy_file(Fixture("pcm16_mono_32000.wav"), home.File(cut));
  fs::copy_file(Fixture("pcm16_mono_32000.wav"), home.File(kept));
  ASSERT_EQ(ImportWaveFile(p, home.File(cut)), kImportDone);
  ASSERT_EQ(ImportWaveFile(p, home.File(kept)), kImportDone);
  // The kana is dropped whole, leaving just the 249 letters before " Ch:1".
  EXPECT_EQ(EntryName(0), std::string(249, 'a') + " Ch:1");
  // This one fits, so the kana is kept as its two code page 932 bytes.
  EXPECT_EQ(EntryName(1), std::string(10, 'b') + "\x82\xA0.wav Ch:1");
}

// ------------------------------------------------------------ export

TEST(WavExportNames, OneFileUpToTwoChannelsElseOnePerChannelWithItsSuffix) {
  using V = std::vector<std::string>;
  // One or two channels share one file whose name is unchanged.
  EXPECT_EQ(ExportFileNames("/d/mix.wav", 1), V{"/d/mix.wav"});
  EXPECT_EQ(ExportFileNames("/d/mix.wav", 2), V{"/d/mix.wav"});
  // Counts 4, 6 and 7 get letter suffixes before the extension; counts 3, 9 and 12 get numbers,
  // with two digits when there are twelve.
  EXPECT_EQ(ExportFileNames("/d/mix.wav", 4), (V{"/d/mix_l.wav", "/d/mix_r.wav", "/d/mix_c.wav", "/d/mix_s.wav"}));
  // The extension keeps its case.
  EXPECT_EQ(ExportFileNames("/d/mix.WAV", 6),
            (V{"/d/mix_l.WAV", "/d/mix_r.WAV", "/d/mix_c.WAV", "/d/mix_sw.WAV", "/d/mix_sl.WAV", "/d/mix_sr.WAV"}));
  EXPECT_EQ(ExportFileNames("mix.wav", 7).back(), "mix_sc.wav");
  // The dot in the folder name is not taken as an extension; with no extension, the suffix ends
  // the name.
  EXPECT_EQ(ExportFileNames("/d.x/mix", 3), (V{"/d.x/mix_1", "/d.x/mix_2", "/d.x/mix_3"}));
  const V twelve = ExportFileNames("/d/mix.wav", 12);
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve[0], "/d/mix_01.wav");
  EXPECT_EQ(twelve[8], "/d/mix_09.wav");
  EXPECT_EQ(twelve[11], "/d/mix_12.wav");
  EXPECT_EQ(ExportFileNames("/d/mix.wav", 9).back(), "/d/mix_9.wav");
}

struct WavExport : WavImport {
  // Imports a fixture and returns its takes' paths.
  std::vector<std::string> Takes(const std::string& fixture) {
    // The entries added by this import are those from the earlier count on.
    const int before = p.GetAudioEntryCount();
    EXPECT_EQ(ImportWaveFile(p, Fixture(fixture)), kImportDone);
    std::vector<std::string> out;
    for (int i = before; i < p.GetAudioEntryCount(); ++i)
      out.push_back(home.Path() + "takes/" + p.GetAudioEntry(i).FileName.Str());
    return out;
  }
};

TEST_F(WavExport, TwoTakesBecomeOneStereoFileThatLibsndfileAndSoxRead) {
  const auto takes = Takes("pcm24_stereo_48000.wav");
  const std::string dest = home.File("mix.wav");
  // The arguments are the destination, the takes, the end (-1 means to the end), the start and the
  // channel count; -1 is returned on success and 0 on failure.
  EXPECT_EQ(ExportWaveFiles(p, dest, takes, -1, 0, 2), -1);
  int channels = 0, rate = 0, format = 0;
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(SndfileChannel(dest, c, &channels, &rate, &format), TakeSamples(ReadFile(takes[c]))) << c;
  }
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, 48000);
  // The 24-bit width of the takes is kept.
  EXPECT_EQ(format, SF_FORMAT_PCM_24);
  const auto info = test::SoxInfo({dest});
  ASSERT_EQ(info.count(dest), 1u);
  EXPECT_EQ(info.at(dest).at("Channels"), "2");
  EXPECT_EQ(info.at(dest).at("Sample Rate"), "48000");
  EXPECT_EQ(info.at(dest).at("Sample Encoding"), "24-bit Signed Integer PCM");
  EXPECT_NE(info.at(dest).at("Duration").find("= 300 samples"), std::string::npos);
  // The export suspends once, with false.
  EXPECT_EQ(f.seam.Count("Suspend(false)"), 1);
}

TEST_F(WavExport, PartOfTheTakesAndFourOrTwelveChannelsInFilesOfTheirOwn) {
  std::vector<std::string> takes = Takes("ext_pcm16_8ch_48000.wav");
  const std::vector<std::string> eight = takes;
  // The first four takes again, making twelve channels.
  takes.insert(takes.end(), eight.begin(), eight.begin() + 4);  // twelve channels
  struct Case {
    int channels, from, to, frames;
  };
  // Four channels from 50 to 150 give 100 frames; twelve take all 200; one from 199 to the end
  // gives 1; two from 10 to 10 give none.
  for (const Case c : {Case{4, 50, 150, 100}, Case{12, 0, -1, 200}, Case{1, 199, -1, 1}, Case{2, 10, 10, 0}}) {
    const std::string dest = home.File("out" + std::to_string(c.channels) + ".wav");
    ASSERT_EQ(ExportWaveFiles(p, dest, takes, c.to, c.from, c.channels), -1) << c.channels;
    const auto names = ExportFileNames(dest, c.channels);
    const auto info = test::SoxInfo(names);
    for (int k = 0; k < c.channels; ++k) {
      // Up to two channels share one file as channel k; more go one per file, each as channel 0.
      const std::string& file = names[c.channels <= 2 ? 0 : k];
      const int inFile = c.channels <= 2 ? k : 0;
      const std::vector<int32_t> all = TakeSamples(ReadFile(takes[k]));
      const std::vector<int32_t> want(all.begin() + c.from, all.begin() + c.from + c.frames);
      ASSERT_EQ(info.count(file), 1u) << file;
      const auto& said = info.at(file);
      EXPECT_EQ(said.at("Channels"), c.channels <= 2 ? std::to_string(c.channels) : "1") << file;
      if (c.frames == 0) {
        EXPECT_EQ(said.count("Duration"), 0u) << file;  // sox names no length for an empty file
        continue;
      }
      EXPECT_EQ(SndfileChannel(file, inFile), want) << file;
      ASSERT_EQ(said.count("Duration"), 1u) << file;
      EXPECT_NE(said.at("Duration").find("= " + std::to_string(c.frames) + " samples"), std::string::npos)
          << file << " " << said.at("Duration");
    }
  }
  // The last names ExportFileNames gave exist on disk.
  EXPECT_TRUE(fs::exists(home.File("out12_12.wav")));
  EXPECT_TRUE(fs::exists(home.File("out4_s.wav")));
}

TEST_F(WavExport, ADestinationThatIsNoWavGetsTakeFiles) {
  const auto takes = Takes("pcm16_stereo_44100.wav");
  // Not a .wav name, so a take file is written: 100 16-bit samples = 200 bytes after an 8-byte
  // header, 208 in all.
  ASSERT_EQ(ExportWaveFiles(p, home.File("copy.WAF"), {takes[1]}, 100, 0, 1), -1);
  const std::string copy = ReadFile(home.File("copy.WAF"));
  const std::string src = ReadFile(takes[1]);
  ASSERT_EQ(copy.size(), 208u);
  EXPECT_EQ(copy.substr(0, 8), std::string("\x44\xAC\0\0\x10\0\0\0", 8));  // the sample format code, 16
  // The data equals the source take's first 200 bytes after its header.
  EXPECT_EQ(copy.substr(8), src.substr(8, 200));
}

TEST_F(WavExport, AnExportThatFailsPartWayReportsItAndKeepsTheOlderFile) {
  const auto takes = Takes("pcm24_stereo_48000.wav");
  const std::string dest = home.File("mix.wav");
  ASSERT_TRUE(test::WriteFile(dest, "the older mix"));
  {
    test::FileSizeLimit limit(1000);  // the export needs 1844 bytes
    // Returns 0, and the older mix.wav is unchanged.
    EXPECT_EQ(ExportWaveFiles(p, dest, takes, -1, 0, 2), 0);
  }
  EXPECT_EQ(ReadFile(dest), "the older mix");
  {
    // The rename step is made to fail with EIO.
    SafeFileFault fault(SafeFileStep::kRename, EIO);
    EXPECT_EQ(ExportWaveFiles(p, dest, takes, -1, 0, 2), 0);
  }
  EXPECT_EQ(ReadFile(dest), "the older mix");
  // Four files: the disk fills up; none of the older ones is replaced.
  for (const std::string& n : ExportFileNames(dest, 4)) ASSERT_TRUE(test::WriteFile(n, "old " + n));
  const std::vector<std::string> four = {takes[0], takes[1], takes[0], takes[1]};
  {
    test::FileSizeLimit limit(900);  // one file of 300 24-bit samples needs 944 bytes
    EXPECT_EQ(ExportWaveFiles(p, dest, four, -1, 0, 4), 0);
  }
  for (const std::string& n : ExportFileNames(dest, 4)) EXPECT_EQ(ReadFile(n), "old " + n);
  // A source that is not there.
  EXPECT_EQ(ExportWaveFiles(p, dest, {takes[0], home.File("gone.WAF")}, -1, 0, 2), 0);
  // A missing source take, and a single take for two channels, both return 0.
  EXPECT_EQ(ExportWaveFiles(p, dest, {takes[0]}, -1, 0, 2), 0);
  // Nothing of the failed saves is left behind.
  int files = 0;
  // Counts the regular files in home to show that no partial output was left.
  for (const auto& e : fs::directory_iterator(home.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 5);  // mix.wav and the four older ones
  // And then it works.
  EXPECT_EQ(ExportWaveFiles(p, dest, takes, -1, 0, 2), -1);
  // The successful export replaces the older mix.
  EXPECT_EQ(SndfileChannel(dest, 0), TakeSamples(ReadFile(takes[0])));
}

}  // namespace
}  // namespace tw
