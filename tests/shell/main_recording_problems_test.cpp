// The end of an audio recording on the main window: what went wrong with the
// takes (a full disk, a failed sync) is shown in one error box when the
// recording stops; a recording that went well shows none.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "audio/project_file/song_project.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_wave.h"
#include "platform/os/safe_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "core/settings/app_setting.h"
#include "shell/main/do_choices.h"
#include "shell/main/window_registry.h"
#include "tests/shell/main_recording_case.h"
#include "tests/support/file_size_limit.h"

namespace tw {
namespace {

enum class Fault { kNone, kDiskFull, kSyncFails };
struct Case {
  const char* name;
  Fault fault;
  bool byARecButton;     // else the Stop button
  const char* expected;  // in the box's text; nullptr: no box
};
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class MainRecordingProblems : public test::MainRecordingCase, public ::testing::WithParamInterface<Case> {};

TEST_P(MainRecordingProblems, AStoppedRecordingShowsItsProblemsInOneErrorBox) {
  const Case& c = GetParam();
  vcl::testkit::TakeMessageBoxes();
  LiveAudioEngine().StartAudioRecording();
  ASSERT_EQ(LiveAudioEngine().GetARecState(), 2);
  RunFor(300);
  {
    std::optional<test::FileSizeLimit> limit;
    std::optional<SafeFileFault> fault;
    if (c.fault == Fault::kDiskFull) limit.emplace(20000);
    if (c.fault == Fault::kSyncFails) fault.emplace(SafeFileStep::kSync, EIO);
    RunFor(700);
    if (c.byARecButton) {
      m->Bu_ARecClick(m->Bu_Rec);
    } else {
      m->Bu_StopClick(m->Bu_Stop);
    }
  }
  EXPECT_LT(LiveAudioEngine().GetARecState(), 2);
  EXPECT_EQ(LiveAudioProject().GetAudioEntryCount(), 1) << "the take is kept";
  const auto boxes = vcl::testkit::TakeMessageBoxes();
  if (c.expected == nullptr) {
    EXPECT_TRUE(LiveAudioEngine().RecordingProblems().empty());
    EXPECT_TRUE(boxes.empty()) << "a good recording shows nothing";
    return;
  }
  ASSERT_FALSE(LiveAudioEngine().RecordingProblems().empty());
  ASSERT_EQ(boxes.size(), 1u) << "every problem in one box";
  EXPECT_NE(boxes[0].flags & vcl::MB_ICONERROR, 0);
  for (const std::string& p : LiveAudioEngine().RecordingProblems()) {
    EXPECT_NE(boxes[0].text.find(p), std::string::npos) << p;
  }
  EXPECT_NE(boxes[0].text.find(c.expected), std::string::npos) << boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(Ends, MainRecordingProblems,
                         ::testing::Values(Case{"WentWell", Fault::kNone, false, nullptr},
                                           Case{"DiskFullStop", Fault::kDiskFull, false, "writing"},
                                           Case{"DiskFullAudioRec", Fault::kDiskFull, true, "writing"},
                                           Case{"SyncFailsStop", Fault::kSyncFails, false,
                                                "the disk may not hold all of it"}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A dialog that accepts at once, live (the record dialog's QuickARec path).
class AcceptingRecordDialog : public vcl::TForm, public AudioRecordChoice {
 public:
  explicit AcceptingRecordDialog(vcl::TComponent* owner) : vcl::TForm(owner) {}
  bool AcceptWithoutShowing() override { return true; }
  bool OfflineMix() const override { return false; }
};

class MainRecordRefusal : public test::MainRecordingCase {};

// Record with the audio folder gone: nothing starts, neither the count-in
// nor the transport, and one error box names the folder.
TEST_F(MainRecordRefusal, ARecordWhoseTakeCannotBeMadeStartsNothingAndSaysWhy) {
  h->windows.Register(WindowKind::AudioRecordDialog,
                      [](const WindowRequest& r) -> vcl::TForm* { return new AcceptingRecordDialog(r.owner); });
  AppSetting->SetQuickARec(true);
  const std::string folder = home.Path() + "gone/";
  LiveAudioProject().SetAudioFolder(folder);
  LiveSequencer().transport.SetCountInBars(1);
  vcl::testkit::TakeMessageBoxes();
  m->Bu_ARecClick(m->Bu_Rec);
  RunFor(100);
  EXPECT_LT(LiveAudioEngine().GetARecState(), 2);
  EXPECT_FALSE(LiveSequencer().transport.GetPlaying());
  EXPECT_FALSE(LiveSequencer().transport.IsCountingIn());
  const auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(folder), std::string::npos) << boxes[0].text;
  AppSetting->SetQuickARec(false);
}

// Every command that replaces the song, pressed during an audio recording:
// the recording ends first and its take becomes an entry and a region, so
// the song counts as modified and the question comes; Cancel keeps the song
// with its take.
class MainReplaceWhileRecording : public test::MainRecordingCase {};

TEST_F(MainReplaceWhileRecording, TheRecordingEndsAndItsTakeIsKeptBeforeTheQuestion) {
  m->realCommands = true;
  const std::string other = home.Path() + "other.twf";
  ASSERT_TRUE(SaveTwf(other));
  LiveSong().SetSongModified(false);
  LiveAudioProject().SetAudioModified(false);
  struct Case {
    const char* what;
    std::function<void()> command;
  };
  const Case cases[] = {
      {"New", [&] { m->NewSong(); }},
      {"Open by path", [&] { m->CallOpenByPath(other, true); }},
      {"a drop", [&] { vcl::testkit::DropFiles(m, {other}, {10, 10}); }},
      {"Reload", [&] {
         LiveSong().SetSongFileName(other);
         m->ReloadSong();
       }},
  };
  int entries = LiveAudioProject().GetAudioEntryCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcl::testkit::TakeMessageBoxes();
    ASSERT_TRUE(LiveAudioEngine().StartAudioRecording());
    RunFor(500);
    ASSERT_EQ(LiveAudioEngine().GetARecState(), 2);
    vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
    c.command();
    EXPECT_LT(LiveAudioEngine().GetARecState(), 2) << "the recording ended";
    EXPECT_EQ(LiveAudioProject().GetAudioEntryCount(), ++entries) << "its take entered and kept";
    const auto boxes = vcl::testkit::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the question came";
    EXPECT_EQ(boxes[0].result, vcl::IDCANCEL);
    EXPECT_TRUE(LiveSong().IsModified());
  }
}

}  // namespace
}  // namespace tw
