/*
 * Runs a built synth library through the program's plug-in host inside a temporary folder named
 * through TONWERK_HOME and XDG_CONFIG_HOME. The constructor saves both variables before
 * overwriting them and sets the shell before loading. The destructor unloads before restoring the
 * variables and deleting the folder.
 */
#include "plugins/common/synthground/harness/synth_harness.h"

#include <cstdlib>
#include <filesystem>

#include "platform/vcl/forms.h"

namespace tw {

namespace {

void Restore(const char* name, bool had, const std::string& value) {
  if (had) {
    setenv(name, value.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Whether the variable is set is kept apart from its text, so that Restore can unset a variable
// that was not set before.
void Remember(const char* name, bool& had, std::string& value) {
  const char* v = std::getenv(name);
  had = v != nullptr;
  if (had) value = v;
}

}  // namespace

std::string BuiltSynthPath(std::string_view name) {
  return std::string(TW_SYNTH_DIR) + std::string(name) + ".tfx";
}

void TSynthHarness::HarnessShell::ReportPluginFailure(const std::string& path, const std::string& reason) {
  failure += path + ": " + reason + "\n";
}

void TSynthHarness::HarnessShell::ProcessMessages() { vcl::Application->ProcessMessages(); }

TSynthHarness::TSynthHarness(std::string_view name) {
  char pattern[] = "/tmp/tonwerk-synth-XXXXXX";
  // When mkdtemp fails, home_ stays empty, the variables are set to an empty path and to "config",
  // and the destructor removes nothing.
  if (mkdtemp(pattern) != nullptr) home_ = std::string(pattern) + "/";
  Remember("TONWERK_HOME", hadHome_, previousHome_);
  Remember("XDG_CONFIG_HOME", hadConfig_, previousConfig_);
  setenv("TONWERK_HOME", home_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home_ + "config").c_str(), 1);
  // The shell goes in before loading so that load failures are gathered into failure_.
  host_.SetShell(&shell_);
  path_ = BuiltSynthPath(name);
  host_.LoadPlugin(rec_, path_, true);
}

bool TSynthHarness::Reload() {
  Unload();
  rate_ = 0;
  return host_.LoadPlugin(rec_, path_, true);
}

TSynthHarness::~TSynthHarness() {
  // The instance is ended before the folder holding its copy is deleted.
  Unload();
  Restore("TONWERK_HOME", hadHome_, previousHome_);
  Restore("XDG_CONFIG_HOME", hadConfig_, previousConfig_);
  std::error_code ignored;
  if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
}

void TSynthHarness::Unload() {
  if (rec_.Loaded) host_.UnloadPlugin(rec_, true);
}

void TSynthHarness::SetRate(int32_t rate) {
  rate_ = rate;
  // A single null channel pointer with zero frames hands the plug-in the rate without any audio to
  // write.
  float* none[1] = {nullptr};
  CallPlug(rec_.PostWave, none, rate, 1, 0);
}

void TSynthHarness::Midi(uint32_t msg) { CallPlug(rec_.PostMIDIMessage, msg); }

void TSynthHarness::PostWave(float** chans, int channels, int32_t frames) {
  CallPlug(rec_.PostWave, chans, rate_, channels, frames);
}

std::vector<std::vector<float>> TSynthHarness::Render(int32_t frames, int channels, int32_t block) {
  std::vector<std::vector<float>> out(static_cast<size_t>(channels),
                                      std::vector<float>(static_cast<size_t>(frames), 0.0f));
  std::vector<float*> chans(static_cast<size_t>(channels));
  // For example, 600 frames in blocks of 256 make calls of 256, 256 and 88 frames, with each
  // channel pointer advanced by done.
  for (int32_t done = 0; done < frames; done += block) {
    const int32_t n = std::min(block, frames - done);
    for (int c = 0; c < channels; ++c) chans[static_cast<size_t>(c)] = out[static_cast<size_t>(c)].data() + done;
    PostWave(chans.data(), channels, n);
  }
  return out;
}

}  // namespace tw
