// Plexhost's audio side against its user-interface side: blocks and MIDI
// running while VSTs are exchanged and the instance destroyed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/dynlib.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/vsthost/window/plexhost_form.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::Block;
using test::FakeVst;
using test::VstBlock;
using namespace std::chrono_literals;

class PlexhostThreads : public test::PlexhostFixture {
 protected:
  // Reaches into the fake effect as loaded, to hold a block inside it.
  struct FakeControl {
    FakeControl() : library(OpenLibrary(FakeVst("FakeEffect"))) {
      setHold = reinterpret_cast<void (*)(int)>(LibrarySymbol(library, "FakeVstSetHold"));
      inside = reinterpret_cast<int (*)()>(LibrarySymbol(library, "FakeVstInside"));
    }
    ~FakeControl() { CloseLibrary(library); }
    void WaitInside() const {
      while (inside() == 0) std::this_thread::sleep_for(1ms);
    }
    void* library;
    void (*setHold)(int) = nullptr;
    int (*inside)() = nullptr;
  };

  // One block on a thread of its own.
  std::thread BlockOnAudioThread() {
    return std::thread([this] {
      Block block(2, 256);
      host.PostWave(block.Channels(), 44100, 2, 256);
    });
  }
  // The audio side: a note on and its end (a note-on of velocity 0, or a
  // note-off) and a block, over and over, at alternating rates when asked,
  // until Stop; Blocks counts them.
  class AudioLoop {
   public:
    AudioLoop(TPlexhost& host, uint32_t noteEnd, bool changeRate)
        : thread_([this, &host, noteEnd, changeRate] {
            Block block(2, 256);
            for (int note = 0; !stop_.load(); note = (note + 1) % 128) {
              host.PostMIDIMessage(0x90u | note << 8 | 100 << 16);
              host.PostMIDIMessage(noteEnd | note << 8);
              host.PostWave(block.Channels(), changeRate && note % 2 != 0 ? 48000 : 44100, 2, 256);
              blocks_.fetch_add(1);
            }
          }) {}
    ~AudioLoop() { Stop(); }
    long Blocks() const { return blocks_.load(); }
    void Stop() {
      stop_.store(true);
      if (thread_.joinable()) thread_.join();
    }

   private:
    std::atomic<bool> stop_{false};
    std::atomic<long> blocks_{0};
    std::thread thread_;
  };

  bool Logged(const std::string& line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }

  TPlexhost host;
};

TEST_F(PlexhostThreads, BlocksAndMidiRunWhileVstsAreExchangedThenDestroyWaitsForThem) {
  unsetenv("TW_TEST_PLUGIN_LOG");  // no file work in the loops
  SetVstFolder(TW_FAKE_VST_DIR);
  AudioLoop audio(host, 0x90u, true);

  const char* const names[] = {"FakeEffect", "FakeSynth", "FakeNoProcess", "FakeNoReplacing"};
  for (int i = 0; i < 40; ++i) {
    const std::vector<uint8_t> block = VstBlock(names[i % 4], 1, static_cast<uint8_t>(i % 2));
    host.SetData(block.data(), i % 5 == 4 ? 0 : kPlexHeaderSize);
    host.RequestProgram(i % 3);
    host.Clear();
    void* data = nullptr;
    int32_t size = 0;
    host.GetData(&data, &size);
    const long seen = audio.Blocks();
    while (audio.Blocks() < seen + 3) std::this_thread::sleep_for(100us);
  }
  host.Destroy();
  EXPECT_FALSE(host.Loaded());
  const long seen = audio.Blocks();
  while (audio.Blocks() < seen + 3) std::this_thread::sleep_for(100us);
  audio.Stop();
  EXPECT_EQ(host.LastTimeout(), "");
}

TEST_F(PlexhostThreads, TheWindowWorksAgainstBlocksAndMidiUntilDestroy) {
  namespace kit = vcl::testkit;
  unsetenv("TW_TEST_PLUGIN_LOG");  // no file work in the loops
  kit::EnsureApplication();
  auto* form = new plexhost::TForm1(host);  // released by Destroy
  LoadByBlock(host, "FakeParams");
  // The window's showing runs (editor open, timer on) without the window
  // system putting the window on the screen: Qt paints a shown window on
  // threads of its own, whose locks the sanitizer cannot see.
  form->FormShow(form);
  AudioLoop audio(host, 0x80u, false);
  auto letBlocksRun = [&] {
    const long seen = audio.Blocks();
    kit::RunUntil([&] { return audio.Blocks() >= seen + 3; });  // the timer and idle run meanwhile
  };

  const char* const names[] = {"FakeEditor20", "FakeParams"};
  for (int i = 0; i < 24; ++i) {
    const int row = (i % 10) * 18 + 9;
    kit::Drag(form->PaintBox1, vcl::Point(100, row), vcl::Point(60 + i * 7, row));
    form->Sc_Program->SetPosition(i % 3);
    kit::Click(form->Bu_ON);
    kit::Click(form->Bu_Wet);
    void* data = nullptr;
    int32_t size = 0;
    host.GetData(&data, &size);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    data = block.data();
    host.GetData(&data, &size);
    if (i % 6 == 5) {
      SetVstFolder(TW_FAKE_VST_DIR);
      std::vector<uint8_t> other = VstBlock(names[(i / 6) % 2]);
      host.SetData(other.data(), kPlexHeaderSize);
      form->FormHide(form);
      form->FormShow(form);
    }
    letBlocksRun();
  }
  host.Destroy();
  EXPECT_FALSE(host.Loaded());
  letBlocksRun();
  audio.Stop();
  EXPECT_EQ(host.LastTimeout(), "");
}

TEST_F(PlexhostThreads, DestroyReturnsOnlyAfterTheBlockHasLeftTheVst) {
  LoadByBlock(host, "FakeEffect");
  FakeControl fake;
  fake.setHold(1);
  std::thread audio = BlockOnAudioThread();
  fake.WaitInside();
  std::thread release([&] {
    std::this_thread::sleep_for(30ms);
    fake.setHold(0);
  });
  host.Destroy();
  EXPECT_EQ(fake.inside(), 0);
  EXPECT_FALSE(host.Loaded());
  audio.join();
  release.join();
  const std::vector<std::string> calls = Calls("FakeEffect");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].rfind("processReplacing", 0), 0u);
  EXPECT_EQ(calls.back(), "effClose");
}

TEST_F(PlexhostThreads, AWaitThatTimesOutLeavesTheVstAsItIs) {
  LoadByBlock(host, "FakeEffect");
  host.SetWaitBoundMs(50);
  FakeControl fake;
  fake.setHold(1);
  std::thread audio = BlockOnAudioThread();
  fake.WaitInside();

  const std::vector<uint8_t> other = VstBlock("FakeSynth");
  host.SetData(other.data(), kPlexHeaderSize);
  EXPECT_EQ(host.LastTimeout(), "Timeout at SetData()");
  EXPECT_TRUE(host.Loaded());
  EXPECT_EQ(host.Name(), "FakeEffect");
  host.Destroy();
  EXPECT_EQ(host.LastTimeout(), "Timeout at Destroy()");
  EXPECT_TRUE(host.Loaded());
  EXPECT_FALSE(Logged("FakeEffect effClose")) << "never freed under a running block";

  fake.setHold(0);
  audio.join();
  host.Destroy();
  EXPECT_FALSE(host.Loaded());
  EXPECT_TRUE(Logged("FakeEffect effClose"));
}

}  // namespace
}  // namespace tw
