// The project dialog on the program's project and engine (its texts, its
// output layout, the audio folder that changes at once after the question),
// and the folder chooser with its prompt for a new folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "audio/audio_project.h"
#include "platform/os/cp932.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/project_dialog.h"
#include "shell/dialogs/project_folder_dialog.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
namespace tk = vcl::testkit;

// Each test gets a fresh home, a shown main window and a project dialog bound to that window's
// project, so the project and the engine trace the dialog changes are the real ones.
class ProjectDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    // The boxes recorded so far are taken and dropped, so each test's box counts start empty.
    tk::TakeMessageBoxes();
    harness.Show();
    dlg = vcl::CreateForm<TFo_Proj>(vcl::Application, &project());
  }
  // The dialog is owned by Application, yet it is freed here so each test's dialog is gone before
  // the next one is made.
  void TearDown() override { dlg->Free(); }
  AudioProject& project() { return harness.main()->Project(); }
  // Shows the dialog, runs the steps, then closes it with OK or Escape.
  vcl::TModalResult Run(const std::function<void()>& steps, bool ok) {
    // The handler is queued before ShowModal and runs inside its modal loop. The steps run first,
    // then OK or Escape ends the loop and gives ShowModal its result.
    tk::WhenModal([this, steps, ok](vcl::TForm*) {
      steps();
      if (ok) {
        tk::Click(dlg->Bu_OK);
      } else {
        tk::PressKey(dlg->Ed_Name, vcl::VK_ESCAPE);
      }
    });
    return dlg->ShowModal();
  }
  size_t Restarts() const {
    // Each engine restart leaves one "SuspendPlaying(true)" entry in the harness trace, so the
    // tests compare this count with one taken before a step.
    return static_cast<size_t>(std::count(harness.trace.calls.begin(), harness.trace.calls.end(), "SuspendPlaying(true)"));
  }

  test::TempHome home;
  test::MainHarness harness;
  TFo_Proj* dlg = nullptr;
};

TEST_F(ProjectDialog, OkStoresTheTextsAndTheLayoutAndCancelKeepsThem) {
  // The project keeps its name in CP932 while the edit shows UTF-8, so the stored name is compared
  // after Utf8ToCp932.
  project().SetProjectName(Utf8ToCp932("録音"));
  project().SetSurroundMode(0);
  Run(
      [this] {
        EXPECT_EQ(dlg->Caption(), "Project");
        EXPECT_EQ(dlg->Ed_Name->Text(), "録音");
        EXPECT_EQ(dlg->Co_Surround->Items()->ToVector(), (std::vector<std::string>{"Steteo", "5.1ch", "6.1ch"}));
        EXPECT_EQ(dlg->Co_Surround->ItemIndex(), 0);
        EXPECT_TRUE(dlg->Ed_Path->ReadOnly());
        dlg->Ed_Name->SetText("新しい名前");
        dlg->Me_Comment->SetText("a\nb");
        // The item is chosen as a user would choose it, so the combo's change handling runs; OK
        // then stores mode 1.
        tk::ChooseComboItem(dlg->Co_Surround, 1);
      },
      true);
  EXPECT_EQ(project().GetProjectName(), Utf8ToCp932("新しい名前"));
  // The comment is typed with LF and comes back from the project with CRLF line ends.
  EXPECT_EQ(project().GetProjectComment(), "a\r\nb");
  EXPECT_EQ(project().GetSurroundMode(), 1);

  // This run closes with Escape, so the new name and surround choice are dropped and the values
  // stored by the first run remain.
  Run(
      [this] {
        EXPECT_EQ(dlg->Co_Surround->ItemIndex(), 1);
        dlg->Ed_Name->SetText("x");
        tk::ChooseComboItem(dlg->Co_Surround, 2);
      },
      false);
  EXPECT_EQ(project().GetProjectName(), Utf8ToCp932("新しい名前"));
  EXPECT_EQ(project().GetSurroundMode(), 1);
}

TEST_F(ProjectDialog, TheAudioFolderChangesAtOnceOnlyAfterAYes) {
  const std::string first = home.File("takes1");
  const std::string second = home.File("takes2");
  fs::create_directories(first);
  fs::create_directories(second);

  // Without a folder nothing is asked; the chosen folder ends with "/".
  project().SetAudioFolder("");
  const size_t restartsBefore = Restarts();
  Run(
      [&] {
        // The answer is queued before the click, so the folder browser returns this folder without
        // waiting for a hand.
        tk::AnswerNextSelectDirectory(first);
        tk::Click(dlg->Bu_Path);
        EXPECT_EQ(dlg->Ed_Path->Text(), first + "/");
      },
      false);
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  EXPECT_EQ(project().GetAudioFolder(), first + "/") << "the change holds whatever button closes the dialog";
  EXPECT_EQ(Restarts(), restartsBefore + 1) << "the engine was restarted";

  // No and Cancel keep the folder and show no folder browser.
  for (int answer : {vcl::IDNO, vcl::IDCANCEL}) {
    Run(
        [&] {
          tk::AnswerNextMessageBox(answer);
          tk::Click(dlg->Bu_Path);
        },
        true);
    const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Changing the recording folder makes the recordings made so far unusable. Change it anyway?");
    EXPECT_EQ(boxes[0].caption, "Project");
    // Only the low four bits of the flags are compared, so other bits set on the box do not change
    // the outcome.
    EXPECT_EQ(boxes[0].flags & 0x0F, vcl::MB_YESNOCANCEL);
    EXPECT_EQ(project().GetAudioFolder(), first + "/");
  }
  // No and Cancel led to no further restart.
  EXPECT_EQ(Restarts(), restartsBefore + 1);

  // Yes, then a folder chosen.
  Run(
      [&] {
        tk::AnswerNextMessageBox(vcl::IDYES);
        tk::AnswerNextSelectDirectory(second);
        tk::Click(dlg->Bu_Path);
      },
      false);
  EXPECT_EQ(project().GetAudioFolder(), second + "/");
  EXPECT_EQ(Restarts(), restartsBefore + 2);
  // The Yes question is dropped so the boxes do not carry into later checks.
  tk::TakeMessageBoxes();

  // Yes, then the browser cancelled: nothing changes.
  Run(
      [&] {
        tk::AnswerNextMessageBox(vcl::IDYES);
        tk::AnswerNextSelectDirectory("");
        tk::Click(dlg->Bu_Path);
      },
      true);
  // Though OK closed this run, the folder and the restart count are those from before.
  EXPECT_EQ(project().GetAudioFolder(), second + "/");
  EXPECT_EQ(Restarts(), restartsBefore + 2);
}

// -------------------------------------------------------- the folder chooser

class FolderChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    tk::TakeMessageBoxes();
    // An "old" folder exists from the start, so prompting for that name later has to fail.
    fs::create_directories(home.File("a/old"));
    dlg = vcl::CreateForm<TFo_ProjDir>(vcl::Application);
    dlg->DL_proj->SetDirectory(home.File("a"));
  }
  void TearDown() override { dlg->Free(); }
  // Queues the new-folder prompt's answer.
  static void AnswerPrompt(const std::string& name, bool ok) {
    // The prompt's handler is queued before each click on Bu_MD, because the click opens the
    // prompt modally and returns only once it is closed.
    tk::WhenModal([name, ok](vcl::TForm* f) {
      auto* md = static_cast<TFo_MD*>(f);
      EXPECT_EQ(md->Caption(), "New Folder");
      EXPECT_EQ(md->La_MD->Caption(), "Type the name of the new folder");
      md->Ed_MD->SetText(name);
      tk::Click(ok ? md->Bu_OK : md->Bu_Cancel);
    });
  }

  test::TempHome home;
  TFo_ProjDir* dlg = nullptr;
};

TEST_F(FolderChooser, ANewFolderIsMadeAndEnteredAndOneThatExistsIsReported) {
  const std::string a = home.File("a");
  // All steps run inside the chooser's modal loop, since the nested prompts need it to be up.
  tk::WhenModal([&](vcl::TForm*) {
    EXPECT_EQ(dlg->Caption(), "Recording Folder");
    EXPECT_EQ(dlg->Bu_MD->Caption(), "New Folder...");
    EXPECT_EQ(dlg->La_Proj->Caption(), a);
    AnswerPrompt("new", true);
    tk::Click(dlg->Bu_MD);
    EXPECT_TRUE(fs::is_directory(a + "/new"));
    EXPECT_EQ(dlg->DL_proj->Directory(), a + "/new");
    // Once a folder is entered, the caption shows its path instead of the title.
    EXPECT_EQ(dlg->Caption(), a + "/new");
    EXPECT_EQ(dlg->La_Proj->Caption(), a + "/new");

    // A name that exists: the system's message, the list stays.
    dlg->DL_proj->SetDirectory(a);
    AnswerPrompt("old", true);
    tk::Click(dlg->Bu_MD);
    EXPECT_EQ(dlg->DL_proj->Directory(), a);
    // The failed make leaves the list on "a" and the caption back at the title.
    EXPECT_EQ(dlg->Caption(), "Recording Folder");
    // A cancelled prompt makes nothing.
    AnswerPrompt("other", false);
    tk::Click(dlg->Bu_MD);
    EXPECT_FALSE(fs::exists(a + "/other"));
    // OK on a folder that exists ends the loop with Canceled left false.
    tk::Click(dlg->Bu_OK);
  });
  dlg->ShowModal();
  // Only the "old" collision made a box. Its text is checked for the path and for the message
  // std::errc::file_exists gives on this system, so no wording is fixed here.
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(a + "/old"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(std::make_error_code(std::errc::file_exists).message()), std::string::npos);
  EXPECT_FALSE(dlg->Canceled);
  EXPECT_EQ(dlg->DL_proj->Directory(), a);
}

TEST_F(FolderChooser, AFolderThatIsGoneIsNotValidAndTheDialogStays) {
  // With Mode 1 the dialog is titled "Temporary Folder".
  dlg->Mode = 1;
  const std::string gone = home.File("a/old");
  dlg->DL_proj->SetDirectory(gone);
  // The folder is set while it exists and removed afterwards, so the list points at one that is
  // gone.
  fs::remove(gone);
  tk::WhenModal([&](vcl::TForm*) {
    EXPECT_EQ(dlg->Caption(), "Temporary Folder");
    tk::Click(dlg->Bu_OK);
    EXPECT_TRUE(dlg->Visible()) << "the dialog stays";
    const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This folder cannot be used");
    EXPECT_EQ(boxes[0].caption, "Temporary Folder");
    // Escape on the list ends the loop with mrCancel and sets Canceled.
    tk::PressKey(dlg->DL_proj, vcl::VK_ESCAPE);
  });
  EXPECT_EQ(dlg->ShowModal(), vcl::mrCancel);
  EXPECT_TRUE(dlg->Canceled);
}

}  // namespace
}  // namespace tw
