#pragma once
// Plexhost against the fake VST libraries (tests/plugins/fakevst, built into
// TW_FAKE_VST_DIR): a fresh program folder, the calls the fakes logged, state
// blocks and audio blocks.

#include <fpu_control.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "plugins/vsthost/plexhost.h"
#include "tests/support/temp_home.h"

namespace tw::test {

// A fake VST library as built ("FakeEffect" -> .../FakeEffect.so).
inline std::string FakeVst(const std::string& name) {
  return std::string(TW_FAKE_VST_DIR) + name + ".so";
}

// The 260-byte block the program's host hands Plexhost for a VST file.
inline std::vector<uint8_t> VstBlock(const std::string& name, uint8_t on = 1, uint8_t wet = 1,
                                     uint8_t program = 0) {
  std::vector<uint8_t> block(kPlexHeaderSize, 0);
  block[0] = on;
  block[1] = wet;
  block[2] = program;
  for (size_t i = 0; i < name.size() && i < kPlexNameMax; ++i) {
    block[kPlexNameOffset + i] = static_cast<uint8_t>(name[i]);
  }
  return block;
}

// A window that counts what Plexhost asks of it, and on which thread.
struct RecordingWindow : TPlexhostWindow {
  void UpdateCaption() override { ++captions; }
  void ProgramsLoaded() override { ++programLists; }
  void ProcessMessages() override { ++messageRuns; }
  void Release() override { ++releases; }
  int captions = 0, programLists = 0, messageRuns = 0, releases = 0;
};

// The floating-point state of the calling thread, put back when it ends.
class SavedFloatState {
 public:
  SavedFloatState() : csr_(_mm_getcsr()) { _FPU_GETCW(word_); }
  ~SavedFloatState() {
    _FPU_SETCW(word_);
    _mm_setcsr(csr_);
  }
  // Unmasks division by zero (x87 and SSE) and asks for 53-bit precision.
  static void Unsettle() {
    fpu_control_t word = 0x027B;
    _FPU_SETCW(word);
    _mm_setcsr(_mm_getcsr() & ~0x0200u);
  }

 private:
  fpu_control_t word_ = 0;
  unsigned csr_;
};

// Real plug-in libraries may change the loading thread's floating-point state
// (some are linked to flush denormals to zero when they load); each test puts
// it back, so the tests that run after it in the same process start alike.
class PlexhostFixture : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TW_TEST_PLUGIN_LOG", home.File("calls.txt").c_str(), 1); }
  void TearDown() override { unsetenv("TW_TEST_PLUGIN_LOG"); }

  // Copies a fake library to a path below the program folder; returns it.
  std::string Install(const std::string& fake, const std::string& relative) const {
    std::filesystem::path to = home.File(relative);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(FakeVst(fake), to,
                               std::filesystem::copy_options::overwrite_existing);
    return to.string();
  }
  // Sets "VSTFolder" in the program folder's "tonwerk.ini".
  void SetVstFolder(const std::string& folder) const {
    ASSERT_TRUE(WriteFile(home.File("tonwerk.ini"), "[Tonwerk]\r\nVSTFolder=" + folder + "\r\n"));
  }
  // Loads a fake the way the program does: its name in a block, found in the
  // VST folder (the folder the fakes are built in).
  void LoadByBlock(TPlexhost& host, const std::string& fake, uint8_t wet = 1,
                   uint8_t program = 0) const {
    SetVstFolder(TW_FAKE_VST_DIR);
    const std::vector<uint8_t> block = VstBlock(fake, 1, wet, program);
    host.SetData(block.data(), static_cast<int32_t>(block.size()));
    ASSERT_TRUE(host.Loaded()) << fake;
  }

  // Every line the fakes logged, "<variant> <call>".
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(home.File("calls.txt")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The calls one fake logged, without its name; the host's answers to its
  // questions ("host ...") left out unless asked for.
  std::vector<std::string> Calls(const std::string& fake, bool withAnswers = false) const {
    std::vector<std::string> calls;
    for (const std::string& line : Lines()) {
      if (line.rfind(fake + " ", 0) != 0) continue;
      std::string call = line.substr(fake.size() + 1);
      if (!withAnswers && call.rfind("host ", 0) == 0) continue;
      calls.push_back(call);
    }
    return calls;
  }
  // The calls logged from here on only.
  void ForgetCalls() const { WriteFile(home.File("calls.txt"), ""); }

  SavedFloatState floatState;
  TempHome home;
};

// Channel buffers for PostWave: channel c, frame i holds 0.1 (c + 1) + 0.0001 i.
struct Block {
  Block(int channels, int frames) : data(channels, std::vector<float>(frames)) {
    for (int c = 0; c < channels; ++c) {
      for (int i = 0; i < frames; ++i) data[c][i] = Input(c, i);
      pointers.push_back(data[c].data());
    }
  }
  static float Input(int c, int i) { return 0.1f * (c + 1) + 0.0001f * i; }
  float** Channels() { return pointers.data(); }
  int ChannelCount() const { return static_cast<int>(data.size()); }
  int Frames() const { return static_cast<int>(data[0].size()); }

  std::vector<std::vector<float>> data;
  std::vector<float*> pointers;
};

}  // namespace tw::test
