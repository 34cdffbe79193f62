#pragma once
// What the synths' Threads tests share: Destroy while an audio thread keeps
// sending notes and rendering blocks.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tw::test {

// module: a synth library's module (EntryPostMIDIMessage, EntryPostWave,
// EntryDestroy) whose rate is 48 kHz.
template <class Module>
void DestroyUnderRunningAudio(Module& module) {
  std::atomic<bool> stop{false};
  std::thread late([&] {
    std::vector<float> l(256), r(256);
    float* c[2] = {l.data(), r.data()};
    for (uint32_t i = 0; !stop; ++i) {
      module.EntryPostMIDIMessage(0x90u | (60 + i % 12) << 8 | 100u << 16);
      module.EntryPostWave(c, 48000, 2, 256);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  module.EntryDestroy();
  stop = true;
  late.join();
}

}  // namespace tw::test
