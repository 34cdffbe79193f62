// The copies of a synth's live block read each field of several bytes with
// one load, never in pieces that a controller's write could fall between:
// the block lies in a page that faults on every access, so that each load of
// it is seen (its first address) and then stepped over. A load that starts
// inside a field has cut it. The host's copy, the program Library's, the
// effect editor's and the one a library makes when the host hands its own
// block back are run on blocks whose fields of four bytes all stand at
// multiples of four.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "audio/plugin_host.h"
#include "effects/editors/kit/synth_effect_editor.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/kalvex_engine.h"
#include "plugins/common/layersynth/library/layer_effect_names.h"
#include "plugins/common/layersynth/library/layer_module.h"
#include "plugins/common/preset/pluglib2.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TW_TRACE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TW_TRACE_UNDER_SANITIZER 1
#endif
#endif

namespace tw {
namespace {

#if defined(__x86_64__) && !defined(TW_TRACE_UNDER_SANITIZER)

// Every access to one page while Trace runs: the page is kept unreadable; a
// fault notes the address and whether it was a read, opens the page and sets
// the trap flag, and the trap after the one instruction closes it again.
class PageTrace {
 public:
  struct Access {
    uintptr_t Address;
    bool Read;
  };

  explicit PageTrace(void* page) {
    page_ = page;
    count_ = 0;
  }

  std::vector<Access> Trace(const std::function<void()>& run) {
    struct sigaction fault {}, step{};
    fault.sa_sigaction = &OnFault;
    fault.sa_flags = SA_SIGINFO;
    step.sa_sigaction = &OnStep;
    step.sa_flags = SA_SIGINFO;
    struct sigaction oldFault {}, oldStep{};
    sigaction(SIGSEGV, &fault, &oldFault);
    sigaction(SIGTRAP, &step, &oldStep);
    mprotect(page_, PageSize(), PROT_NONE);
    run();
    mprotect(page_, PageSize(), PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &oldFault, nullptr);
    sigaction(SIGTRAP, &oldStep, nullptr);
    return {accesses_, accesses_ + count_};
  }

  static size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

 private:
  static constexpr greg_t kTrapFlag = 0x100;
  static constexpr size_t kMaxAccesses = 1 << 16;

  static void OnFault(int, siginfo_t* info, void* context) {
    auto* c = static_cast<ucontext_t*>(context);
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    const auto page = reinterpret_cast<uintptr_t>(page_);
    if (at < page || at >= page + PageSize()) {  // a fault of its own: crash as it would
      signal(SIGSEGV, SIG_DFL);
      return;
    }
    if (count_ < kMaxAccesses) accesses_[count_++] = {at, (c->uc_mcontext.gregs[REG_ERR] & 2) == 0};
    mprotect(page_, PageSize(), PROT_READ | PROT_WRITE);
    c->uc_mcontext.gregs[REG_EFL] |= kTrapFlag;
  }

  static void OnStep(int, siginfo_t*, void* context) {
    auto* c = static_cast<ucontext_t*>(context);
    c->uc_mcontext.gregs[REG_EFL] &= ~kTrapFlag;
    mprotect(page_, PageSize(), PROT_NONE);
  }

  static inline void* page_ = nullptr;
  static inline Access accesses_[kMaxAccesses];
  static inline size_t count_ = 0;
};

// Pages of our own, the traced one among them.
class Pages {
 public:
  explicit Pages(size_t count) : size_(count * PageTrace::PageSize()) {
    base_ = static_cast<uint8_t*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  }
  ~Pages() { munmap(base_, size_); }
  uint8_t* Base() const { return base_; }
  // The page that holds address.
  static void* PageOf(const void* address) {
    const auto a = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<void*>(a - a % PageTrace::PageSize());
  }

 private:
  size_t size_;
  uint8_t* base_;
};

// The reads that start inside a field of four bytes: those at an address
// of the fields' range that is no multiple of four, as offsets into it.
std::vector<uintptr_t> CutReads(const std::vector<PageTrace::Access>& accesses, uintptr_t from, uintptr_t to) {
  std::vector<uintptr_t> cut;
  for (const PageTrace::Access& a : accesses) {
    if (a.Read && a.Address >= from && a.Address < to && a.Address % 4 != 0) cut.push_back(a.Address - from);
  }
  return cut;
}

const std::vector<uintptr_t> kNoneCut;

// A synth of fixed block size whose GetData hands out its live block: 404
// bytes of 32-bit values (an analog synth's block), starting at an address
// that is a multiple of four but not of eight.
struct FixedSynth {
  static inline uint8_t* block = nullptr;
  static constexpr int32_t kSize = 404;
  static void TW_STDCALL GetData(void** b, int32_t* size) {
    *b = block;
    *size = kSize;
  }
};

class LiveBlockCopies : public ::testing::Test {
 protected:
  LiveBlockCopies() {
    vcl::testkit::EnsureApplication();
    FixedSynth::block = pages.Base() + PageTrace::PageSize() + 4;
    for (int32_t i = 0; i < FixedSynth::kSize; ++i) FixedSynth::block[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  ~LiveBlockCopies() override { FixedSynth::block = nullptr; }

  // The reads of the fixed synth's block that cut one of its fields.
  std::vector<uintptr_t> CutReadsOf(const std::function<void()>& copy) {
    PageTrace trace(Pages::PageOf(FixedSynth::block));
    const auto from = reinterpret_cast<uintptr_t>(FixedSynth::block);
    return CutReads(trace.Trace(copy), from, from + FixedSynth::kSize);
  }

  Pages pages{3};
};

TEST_F(LiveBlockCopies, TheHostsCopyReadsEachFieldWhole) {
  TPlugRec rec;
  rec.Loaded = 1;
  rec.GetData = &FixedSynth::GetData;
  std::vector<uint8_t> copy;
  bool taken = false;
  EXPECT_EQ(CutReadsOf([&] { taken = GetPluginData(rec, copy); }), kNoneCut);
  ASSERT_TRUE(taken);
  ASSERT_EQ(copy.size(), static_cast<size_t>(FixedSynth::kSize));
  EXPECT_EQ(std::memcmp(copy.data(), FixedSynth::block, copy.size()), 0);
}

TEST_F(LiveBlockCopies, TheLibrarysCopyReadsEachFieldWhole) {
  auto* d = vcl::CreateForm<plug::files::TFo_PlugLib>(nullptr);
  EXPECT_EQ(CutReadsOf([&] { d->InitFolder("/nonexistent/", ".tst", nullptr, &FixedSynth::GetData); }), kNoneCut);
  ASSERT_EQ(d->Snapshot().size(), static_cast<size_t>(FixedSynth::kSize));
  EXPECT_EQ(std::memcmp(d->Snapshot().data(), FixedSynth::block, FixedSynth::kSize), 0);
  d->Free();
}

// The effect editor's copy of a record: its head's EffectType and P0..P15.
TEST_F(LiveBlockCopies, TheEffectEditorsCopyReadsEachFieldWhole) {
  uint8_t* record = FixedSynth::block;  // a record is aligned to four, as in a synth's block
  auto* e = vcl::CreateForm<TFo_SynthSE>(nullptr, layer::SynthEffectTypes());
  e->SynthEffect = record;
  PageTrace trace(Pages::PageOf(record));
  const auto from = reinterpret_cast<uintptr_t>(record) + 4;
  EXPECT_EQ(CutReads(trace.Trace([&] { e->FormShow(e); }), from, from + 4 * 17), kNoneCut);
  EXPECT_EQ(std::memcmp(e->OldEffect.data() + 4, record + 4, 4 * 17), 0);
  e->Free();
}

// Kalvex's module itself in pages of our own, the page of its first effect
// record's EffectType and parameters traced while the host hands the module
// its own block back.
TEST_F(LiveBlockCopies, SetDataOfTheLibrarysOwnBlockReadsEachFieldWhole) {
  using Module = layer::LayerModule<layer::KalvexEngine>;
  static constexpr plug::TPlugDescription kKalvex = plug::LibraryDescription("Kalvex");
  Pages room(sizeof(Module) / PageTrace::PageSize() + 2);
  auto* synth = new (room.Base()) Module(kKalvex);
  synth->StartUp(nullptr, nullptr);
  layer::EffectRecord& record = synth->State.Effect1;
  StoreRelaxed(record.EffectType, int32_t{0x01020304});
  void* block = nullptr;
  int32_t size = 0;
  synth->EntryGetData(&block, &size);
  ASSERT_EQ(block, static_cast<void*>(&synth->State));
  PageTrace trace(Pages::PageOf(&record.EffectType));
  const auto from = reinterpret_cast<uintptr_t>(&record.EffectType);
  const std::vector<PageTrace::Access> accesses = trace.Trace([&] { synth->EntrySetData(block, size); });
  EXPECT_EQ(CutReads(accesses, from, from + 4 * 17), kNoneCut);
  EXPECT_EQ(LoadRelaxed(record.EffectType), 0x01020304);
  synth->EntryDestroy();
  synth->~Module();
}

#endif

}  // namespace
}  // namespace tw
