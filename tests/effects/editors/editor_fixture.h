#pragma once
// A host for the effect editors in tests: an audio project of its own (no
// engine open), the settings file of a fresh program folder, and a transport
// that records what the editors ask of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/plugin_host.h"
#include "core/playback/engine_state.h"
#include "effects/editors/editor_host.h"
#include "platform/os/ini_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/support/temp_home.h"

namespace tw::test {

// Built-in types the tests choose: amp, gate, reverb, echo.
inline constexpr int32_t kAmp = 0x0000;
inline constexpr int32_t kGate = 0x0100;
inline constexpr int32_t kReverb = 0x1000;
inline constexpr int32_t kEcho = 0x1500;

class RecordingEditorHost : public EffectEditorHost {
 public:
  explicit RecordingEditorHost(const std::string& iniPath) : ini(iniPath) { project.CreateABuses(); }

  AudioProject& Project() override { return project; }
  TIniFile* Settings() override { return &ini; }
  int GetSongPosition() override { return songPosition; }
  bool GetPlaying() override { return playing; }
  void SetPlaying(bool play) override {
    calls.push_back(play ? "SetPlaying(1)" : "SetPlaying(0)");
    playing = play;
  }
  void Locate(int tick, bool keepPlaying) override {
    calls.push_back("Locate(" + std::to_string(tick) + "," + (keepPlaying ? "1" : "0") + ")");
    songPosition = tick;
  }
  bool IsCountingIn() override { return countingIn; }
  bool IsRecording() override { return recording; }
  void EndRecording(bool punchOut) override { calls.push_back(punchOut ? "EndRecording(1)" : "EndRecording(0)"); }
  int GetPlayMode() override { return playMode; }
  void APlayStandby1() override { calls.push_back("APlayStandby1"); }
  void APlay() override { calls.push_back("APlay"); }

  EngineShared engine;
  PluginHost plugins;
  AudioProject project{engine, nullptr, &plugins};
  TIniFile ini;
  int songPosition = 0;
  bool playing = false;
  bool countingIn = false;
  bool recording = false;
  int playMode = 1;
  std::vector<std::string> calls;
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::testkit::EnsureApplication(); }

  TempHome home;
  RecordingEditorHost host{home.File("tonwerk.ini")};
};

}  // namespace tw::test
