#pragma once
// A built synth library loaded through the program's own plug-in host, for
// tests and benchmarks: a private copy in the "plugtemp" folder of a fresh
// temporary program folder (TONWERK_HOME), with a fresh registry folder
// (XDG_CONFIG_HOME) for its factory presets; both are removed, and the
// variables restored, when the harness ends. The sample rate comes with a
// zero-frame PostWave; MIDI goes in through PostMIDIMessage; blocks come out of
// PostWave into zeroed channels.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/plugin_host.h"

namespace tw {

// build/bin/plugin/<name>.tfx.
std::string BuiltSynthPath(std::string_view name);

class TSynthHarness {
 public:
  explicit TSynthHarness(std::string_view name);
  ~TSynthHarness();
  TSynthHarness(const TSynthHarness&) = delete;
  TSynthHarness& operator=(const TSynthHarness&) = delete;

  bool Loaded() const { return rec_.Loaded != 0; }
  // What the host reported when loading failed.
  const std::string& Failure() const { return failure_; }
  TPlugRec& Rec() { return rec_; }
  // The temporary program folder, ending with "/".
  const std::string& Home() const { return home_; }

  // A zero-frame PostWave at the rate.
  void SetRate(int32_t rate);
  int32_t Rate() const { return rate_; }
  void Midi(uint32_t msg);
  void Midi(uint32_t status, uint32_t d1, uint32_t d2) { Midi(status | d1 << 8 | d2 << 16); }
  // Renders frames into channels zeroed buffers, block frames a call.
  std::vector<std::vector<float>> Render(int32_t frames, int channels = 2, int32_t block = 256);
  // The same into buffers the caller owns (not zeroed), one PostWave call.
  void PostWave(float** chans, int channels, int32_t frames);
  // Ends the instance now (Destroy, the library freed); the destructor does
  // it otherwise.
  void Unload();
  // Ends the instance and loads a new one in the same program and registry
  // folders; false when it does not load.
  bool Reload();

 private:
  std::string home_;
  std::string previousHome_, previousConfig_;
  bool hadHome_ = false, hadConfig_ = false;
  std::string path_;
  // The host's shell: failures gathered, the message loop the application's.
  struct HarnessShell : SequencerShell {
    explicit HarnessShell(std::string& f) : failure(f) {}
    void ReportPluginFailure(const std::string& path, const std::string& reason) override;
    void ProcessMessages() override;
    std::string& failure;
  };
  std::string failure_;
  HarnessShell shell_{failure_};
  PluginHost host_;
  TPlugRec rec_;
  int32_t rate_ = 0;
};

}  // namespace tw
