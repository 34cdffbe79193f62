// An audio recording that ends without the main window's buttons (a stop the
// clock thread hands over to the user-interface thread, another window's stop
// such as the chain player's) reports what went wrong with it at the next
// check of the main window: in one error box, once, and a later check never
// shows the same list again. A recording the Stop button ended is not
// reported twice.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_wave.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_recording_case.h"
#include "tests/support/file_size_limit.h"

namespace tw {
namespace {

enum class End { kClockThreadStop, kOtherWindowStop, kStopButton };
struct RouteCase {
  const char* name;
  End end;
  bool diskFull;
};
std::ostream& operator<<(std::ostream& os, const RouteCase& c) { return os << c.name; }

class RecordingEndRoutes : public test::MainRecordingCase {
 protected:
  void SetUp() override {
    MainRecordingCase::SetUp();
    m->Ti_Check->SetEnabled(true);
  }
  void Check() { m->Tick(); }
  // Ends the recording the case's way.
  void EndRecording(End end) {
    Sequencer& seq = LiveSequencer();
    switch (end) {
      case End::kClockThreadStop: {
        // The clock step's stop (the song end, the preview's stop tick) on
        // a thread of its own: it stops the transport and hands the end of
        // the audio recording to this thread.
        std::thread([&seq] { seq.transport.SetPlaying(false); }).join();
        EXPECT_FALSE(seq.transport.GetPlaying());
        EXPECT_GE(LiveAudioEngine().GetARecState(), 2) << "the end waits for this thread";
        LiveAudioEngine().RunUiRequests();
        break;
      }
      case End::kOtherWindowStop:
        seq.transport.SetPlaying(false);
        break;
      case End::kStopButton:
        m->Bu_StopClick(m->Bu_Stop);
        break;
    }
  }
};

class MainRecordingProblemRoutes : public RecordingEndRoutes, public ::testing::WithParamInterface<RouteCase> {};
using MainRecordingsBetweenChecks = RecordingEndRoutes;

TEST_P(MainRecordingProblemRoutes, TheNextCheckShowsTheProblemsOnce) {
  const RouteCase& c = GetParam();
  vcl::testkit::TakeMessageBoxes();
  LiveAudioEngine().StartAudioRecording();
  ASSERT_EQ(LiveAudioEngine().GetARecState(), 2);
  RunFor(300);
  Check();  // the window sees the recording run
  {
    std::optional<test::FileSizeLimit> limit;
    if (c.diskFull) limit.emplace(20000);
    RunFor(700);
    EndRecording(c.end);
  }
  EXPECT_LT(LiveAudioEngine().GetARecState(), 2);
  std::vector<vcl::testkit::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  Check();
  const std::vector<vcl::testkit::MessageBoxRecord> atCheck = vcl::testkit::TakeMessageBoxes();
  boxes.insert(boxes.end(), atCheck.begin(), atCheck.end());
  if (!c.diskFull) {
    EXPECT_TRUE(LiveAudioEngine().RecordingProblems().empty());
    EXPECT_TRUE(boxes.empty()) << "a good recording shows nothing";
  } else {
    ASSERT_FALSE(LiveAudioEngine().RecordingProblems().empty());
    ASSERT_EQ(boxes.size(), 1u) << "every problem in one box, once";
    EXPECT_NE(boxes[0].flags & vcl::MB_ICONERROR, 0);
    for (const std::string& p : LiveAudioEngine().RecordingProblems()) {
      EXPECT_NE(boxes[0].text.find(p), std::string::npos) << p;
    }
  }
  for (int i = 0; i < 3; ++i) Check();
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty()) << "a later check never shows the list again";
}

// Two recordings end between two checks (the second started within the tick
// the first ended in): each one's problems are shown once, in a box of its
// own, the first's too; a Stop button that ends the second shows both at once.
TEST_F(MainRecordingsBetweenChecks, TwoRecordingsEndedBetweenTwoChecksAreEachReportedOnce) {
  struct Pair {
    const char* name;
    bool firstDiskFull;
    bool secondDiskFull;
    End secondEnd;
  };
  for (const Pair& c : {Pair{"first disk full, second well", true, false, End::kOtherWindowStop},
                        Pair{"both disk full", true, true, End::kOtherWindowStop},
                        Pair{"first well, second disk full", false, true, End::kOtherWindowStop},
                        Pair{"both disk full, the second stopped by the button", true, true, End::kStopButton}}) {
    SCOPED_TRACE(c.name);
    vcl::testkit::TakeMessageBoxes();
    std::vector<std::vector<std::string>> expected;
    for (const bool second : {false, true}) {
      const bool diskFull = second ? c.secondDiskFull : c.firstDiskFull;
      LiveAudioEngine().StartAudioRecording();
      ASSERT_EQ(LiveAudioEngine().GetARecState(), 2);
      RunFor(300);
      {
        std::optional<test::FileSizeLimit> limit;
        if (diskFull) limit.emplace(20000);
        RunFor(700);
        EndRecording(second ? c.secondEnd : End::kOtherWindowStop);
      }
      RunFor(100);  // the engine's services run on; the window's check does not
      ASSERT_LT(LiveAudioEngine().GetARecState(), 2);
      ASSERT_EQ(LiveAudioEngine().RecordingProblems().empty(), !diskFull);
      if (diskFull) expected.push_back(LiveAudioEngine().RecordingProblems());
    }
    std::vector<vcl::testkit::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
    if (c.secondEnd != End::kStopButton) EXPECT_TRUE(boxes.empty()) << "no check ran yet";
    Check();
    const std::vector<vcl::testkit::MessageBoxRecord> atCheck = vcl::testkit::TakeMessageBoxes();
    boxes.insert(boxes.end(), atCheck.begin(), atCheck.end());
    ASSERT_EQ(boxes.size(), expected.size()) << "one box for each recording that went wrong";
    for (size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_EQ(boxes[i].caption, "Audio recording");
      for (const std::string& p : expected[i]) EXPECT_NE(boxes[i].text.find(p), std::string::npos) << i << ": " << p;
    }
    for (int i = 0; i < 3; ++i) Check();
    EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty()) << "each is shown once";
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, MainRecordingProblemRoutes,
                         ::testing::Values(RouteCase{"ClockThreadStopWentWell", End::kClockThreadStop, false},
                                           RouteCase{"ClockThreadStopDiskFull", End::kClockThreadStop, true},
                                           RouteCase{"OtherWindowStopWentWell", End::kOtherWindowStop, false},
                                           RouteCase{"OtherWindowStopDiskFull", End::kOtherWindowStop, true},
                                           RouteCase{"StopButtonDiskFull", End::kStopButton, true}),
                         [](const ::testing::TestParamInfo<RouteCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tw
