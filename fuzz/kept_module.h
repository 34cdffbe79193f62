#pragma once
// A plug-in library's module kept from one input to the next, for the state
// fuzz targets whose module is costly to make under the sanitizer (stores
// sized for the highest start-up rate, fresh memory for every input).
//
// Every input starts from the module after the same reset, run on the kept
// module and on a new one alike: a block of one frame of two silent channels
// at 44.1 kHz (the rate and the channel layout are set), the block the module
// started with, then Clear (the DSP silent, its position and countdowns at
// their start). What a run reads of the module afterwards does not depend on
// the inputs before it, so a crash replays from its input alone. The change
// count carries on (only its steps are looked at). What the inputs no longer
// meet is the plug-in frame before its first sample rate (the hold at load,
// a call at rate 0 taken as that rate); plugin_state fuzzes that part of the
// frame on a new module for every input.
//
// The corpus replay of scripts/test sets TW_FUZZ_FRESH_CHECK: every input
// then runs on the kept object and on a new one, and the two runs must give
// the same digest of everything they saw (a reset that missed some state
// shows there).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzzkeep {

// Whether the corpus replay asks for the run on a new module too.
inline bool FreshCheck() {
  static const bool on = [] {
    const char* v = std::getenv("TW_FUZZ_FRESH_CHECK");
    return v != nullptr && *v != '\0' && *v != '0';
  }();
  return on;
}

// A digest of everything a run saw (64-bit FNV-1a).
class Digest {
 public:
  void Add(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001b3ull;
  }
  template <class T>
  void Add(const std::vector<T>& v) {
    Add(v.data(), v.size() * sizeof(T));
  }
  template <class T>
  void AddValue(const T& v) {
    Add(&v, sizeof v);
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

// The reset every run starts from (see above).
template <class M>
void Reset(M& m, std::vector<uint8_t>& startBlock) {
  float frame[2] = {0.0f, 0.0f};
  m.EntryPostWaveData(frame, 44100, 2, 1);
  m.EntrySetData(startBlock.data(), static_cast<int32_t>(startBlock.size()));
  m.EntryClear();
}

// A new module, started, with the block it started with.
template <class M>
struct Started {
  Started() : module(std::make_unique<M>()) {
    module->StartUp(nullptr, nullptr);
    void* block = nullptr;
    int32_t size = 0;
    module->EntryGetData(&block, &size);
    if (block == nullptr || size <= 0) std::abort();
    const auto* bytes = static_cast<const uint8_t*>(block);
    startBlock.assign(bytes, bytes + size);
  }
  ~Started() { module->EntryDestroy(); }
  M& Reset() {
    fuzzkeep::Reset(*module, startBlock);
    return *module;
  }
  std::unique_ptr<M> module;
  std::vector<uint8_t> startBlock;
};

// Runs one input: run(module, digest) on the kept module, or on a new one
// when fresh (an input the kept module must not take: one that would make it
// grow), and with TW_FUZZ_FRESH_CHECK on both, which must agree.
template <class M, class Run>
void RunInput(bool fresh, Run&& run) {
  static Started<M>* kept = new Started<M>;  // for the whole run
  if (fresh) {
    Started<M> once;
    Digest d;
    run(once.Reset(), d);
    return;
  }
  Digest a;
  run(kept->Reset(), a);
  if (FreshCheck()) {
    Started<M> once;
    Digest b;
    run(once.Reset(), b);
    if (a.Value() != b.Value()) std::abort();  // the kept module carried something over
  }
}

}  // namespace fuzzkeep
