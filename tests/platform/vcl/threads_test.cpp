// Messages posted from other threads reach the user-interface thread whole
// and in the order each thread posted them.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"

namespace tw::vcl {
namespace {

// Posts 10 × 500 = 5000 messages from ten threads. Each message carries its thread index and its
// sequence number, so a lost, doubled or reordered message shows up in got.
TEST(VclMessageThreads, TenThreadsPostInOrderToTheUserInterfaceThread) {
  testkit::EnsureApplication();
  // The threads post all before the loop runs, then while it delivers.
  for (const bool whileRunning : {false, true}) {
    // The form is made afresh on each pass, so got, received and the handler start clean. It is
    // freed at the end of the same pass.
    auto* form = new TForm(nullptr);
    constexpr int kThreads = 10;
    constexpr int kEach = 500;
    std::vector<std::vector<LPARAM>> got(kThreads);
    int received = 0;
    bool allOnUiThread = true;
    form->SetMessageHandler(963, [&](TMessage& m) {
      allOnUiThread = allOnUiThread && IsUserInterfaceThread();
      got[m.WParam].push_back(m.LParam);
      ++received;
    });
    // The handle is taken here, before any worker starts, so the workers only copy an HWND and
    // never touch the form.
    const HWND h = form->Handle();
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, h, &refused] {
        for (int i = 0; i < kEach; ++i) {
          // LParam puts i above the low byte 0x90, so i = 3 sends 0x90 | 0x300 = 0x390. refused
          // counts each post that PostMessage turned down.
          if (!PostMessage(h, 963, static_cast<WPARAM>(t), 0x90 | (i << 8))) ++refused;
        }
      });
    }
    // In the first pass, every thread finishes before the loop runs, so all 5000 messages wait in
    // the queue at once. In the second pass, the join waits until after delivery, so posting and
    // delivery overlap.
    if (!whileRunning) {
      for (std::thread& t : threads) t.join();
    }
    // RunUntil pumps events until all 5000 have arrived. Streaming whileRunning names the pass
    // that failed.
    EXPECT_TRUE(testkit::RunUntil([&] { return received == kThreads * kEach; })) << whileRunning;
    if (whileRunning) {
      for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(refused.load(), 0);
    EXPECT_TRUE(allOnUiThread);
    for (int t = 0; t < kThreads; ++t) {
      ASSERT_EQ(got[static_cast<size_t>(t)].size(), static_cast<size_t>(kEach)) << whileRunning;
      // ASSERT stops at the first wrong value instead of reporting the hundreds that follow a
      // single shift.
      for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[static_cast<size_t>(t)][static_cast<size_t>(i)], 0x90 | (i << 8));
    }
    form->Free();
  }
}

TEST(VclMessageThreads, SendMessageFromAnotherThreadWaitsForTheResult) {
  testkit::EnsureApplication();
  auto* form = new TForm(nullptr);
  // The handler answers with twice WParam, so 21 comes back as 42.
  form->SetMessageHandler(WM_USER + 1, [](TMessage& m) { m.Result = static_cast<LRESULT>(m.WParam) * 2; });
  const HWND h = form->Handle();
  std::atomic<LRESULT> result{0};
  // SendMessage blocks the worker until the user-interface thread handles the message. result
  // stays 0 until RunUntil's loop dispatches it, which is why the join comes after the loop.
  std::thread worker([h, &result] { result = SendMessage(h, WM_USER + 1, 21, 0); });
  EXPECT_TRUE(testkit::RunUntil([&] { return result.load() != 0; }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  form->Free();
}

}  // namespace
}  // namespace tw::vcl
