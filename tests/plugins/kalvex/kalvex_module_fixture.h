#pragma once
// A layered synth's module (Kalvex's, Dorine's) run in-process with its window (hidden), on a fresh program
// folder and registry: the program files, the Library's flag, and the effect
// stage, into which the tests put effects of their own while the system-
// effect engine is not linked.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/kalvex_engine.h"
#include "plugins/common/layersynth/library/layer_module.h"
#include "tests/plugins/kalvex/kalvex_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::layer::test {

inline constexpr plug::TPlugDescription kKalvex = plug::LibraryDescription("Kalvex");
inline constexpr plug::TPlugDescription kDorine = plug::LibraryDescription("Dorine");

template <class TEngine, const plug::TPlugDescription& kDescription>
class LayerModuleTest : public ::testing::Test {
 protected:
  LayerModuleTest() {
    vcl::testkit::EnsureApplication();
    synth.StartUp(nullptr, nullptr);
  }
  ~LayerModuleTest() override { synth.EntryDestroy(); }

  // One PostWave of frames into channels that hold in (the host's signal).
  Channels Block(Channels in, int32_t rate = 48000) {
    std::vector<float*> chans;
    for (auto& c : in) chans.push_back(c.data());
    synth.EntryPostWave(chans.data(), rate, static_cast<int32_t>(in.size()),
                        static_cast<int32_t>(in.empty() ? 0 : in[0].size()));
    return in;
  }
  Channels Silence(int channels = 2, int32_t frames = 256) {
    return Channels(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
  }
  // A block of channels with an impulse of 1 at the start of each.
  Channels Impulses(int channels = 2, int32_t frames = 2048) {
    Channels c = Silence(channels, frames);
    for (auto& ch : c) ch[0] = 1.0f;
    return c;
  }
  // Runs the message loop (the window's timers) until done() holds; false
  // after two seconds.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; ++i) {
      vcl::Application->ProcessMessages();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  typename TEngine::BlockType& Live() { return synth.State; }

  tw::test::TempHome home;
  tw::test::TempConfig config{home};
  LayerModule<TEngine> synth{kDescription};
};

using KalvexModuleTest = LayerModuleTest<KalvexEngine, kKalvex>;

}  // namespace tw::layer::test
