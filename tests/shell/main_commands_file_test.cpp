// The main window's file commands through the window kit on real files: the
// backup copy on open, the save-as name of a backup, the SMF save through its
// options dialog read back by an outside reader, a failed save before New
// that keeps the song, the drop, the save prompt's answers.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/project_file/song_project.h"
#include "platform/os/safe_file.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/smf_write_dialog.h"
#include "shell/main/smf_write_choice.h"
#include "tests/shell/main_window_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::MainHarness;

// The SMF options dialog's stand-in: format 1 at 480 ticks a quarter.
class SmfOptions : public vcl::TForm, public SmfWriteChoice {
 public:
  using vcl::TForm::TForm;
  int SmfFormat() const override { return 1; }
  int SmfDivisor() const override { return 2; }
};

class MainFile : public test::MainWindowCase {
 protected:
  void SetUp() override {
    StartMain();
    m->realCommands = true;
    h->windows.Register(WindowKind::SmfWriteDialog, [this](const WindowRequest& r) -> vcl::TForm* {
      ++optionsShown;
      return new SmfOptions(r.owner);
    });
    NewProject();
  }
  void TearDown() override {
    LiveSong().SetSongModified(false);
    h.reset();
  }
  // A song of one track with notes, saved as a combined song file.
  std::string SavedSong(const std::string& name) {
    AddNotes();
    const std::string path = home.File(name);
    EXPECT_TRUE(SaveTwf(path));
    return path;
  }
  static void AddNotes() {
    Song& song = LiveSong();
    song.CreateTrack(3);
    for (int i = 0; i < 4; ++i) song.InsertEvent(3, i * 960, 480, 100, 0x00643C90, 0, false);
  }

  // An outside reader's line for a standard MIDI file: its format, its ticks
  // a quarter and its count of sounding note-ons.
  static void ReadOutside(const std::string& path, std::string& line) {
    const std::string command = "/usr/bin/python3 -c \"import mido,sys; f=mido.MidiFile(sys.argv[1]); "
                                "print(f.type, f.ticks_per_beat, sum(1 for t in f.tracks for x in t "
                                "if x.type=='note_on' and x.velocity>0))\" '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[128] = {};
    const bool read = fgets(text, sizeof text, pipe) != nullptr;
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    line = text;
  }

  int optionsShown = 0;
};

TEST_F(MainFile, OpeningLeavesABackupAndOpeningTheBackupCopiesNothing) {
  const std::string path = SavedSong("song.twf");
  NewProject();
  AppSetting->AutoBackup = true;
  ASSERT_TRUE(m->CallOpenByPath(path, true));
  EXPECT_TRUE(fs::exists(path + "~"));
  EXPECT_EQ(fs::file_size(path + "~"), fs::file_size(path));
  EXPECT_EQ(m->RecentFiles[0], path);
  EXPECT_EQ(m->RecentFolders[0], fs::path(path).parent_path().string());
  EXPECT_GT(LiveSong().GetEventCount(), 0);

  const auto recent = m->RecentFiles;
  ASSERT_TRUE(m->CallOpenByPath(path + "~", true));
  EXPECT_FALSE(fs::exists(path + "~~"));
  EXPECT_EQ(m->RecentFiles, recent);
  EXPECT_EQ(LiveSong().GetSongFileName(), path + "~");

  // Save on the backup asks for a name, offering the name without "~".
  vcl::testkit::AnswerNextFileDialog({});
  EXPECT_FALSE(m->SaveSong());
  const vcl::FileDialogRecord dialog = vcl::testkit::LastFileDialog();
  EXPECT_TRUE(dialog.save);
  EXPECT_EQ(dialog.fileName, "song.twf");
  EXPECT_EQ(dialog.filter, "Tonwerk File(*twf)|*.twf|Standard MIDI File(*.mid)|*.mid");

  // Without AutoBackup no copy.
  AppSetting->AutoBackup = false;
  const std::string other = SavedSong("other.twf");
  ASSERT_TRUE(m->CallOpenByPath(other, false));
  EXPECT_FALSE(fs::exists(other + "~"));
  AppSetting->AutoBackup = true;
}

TEST_F(MainFile, ABackupThatCannotBeWrittenKeepsTheOlderOne) {
  const std::string path = SavedSong("keep.twf");
  ASSERT_TRUE(test::WriteFile(path + "~", "older"));
  {
    SafeFileFault fault(SafeFileStep::kWrite, ENOSPC);
    ASSERT_TRUE(m->CallOpenByPath(path, false));
  }
  EXPECT_EQ(test::ReadFile(path + "~"), "older");
}

TEST_F(MainFile, SavingAMidSongGoesThroughTheOptionsAndAnOutsideReaderReadsIt) {
  AddNotes();
  const std::string path = home.File("tune.mid");
  vcl::testkit::AnswerNextFileDialog({path}, 2);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrOk); });
  ASSERT_TRUE(m->SaveSongAs());
  EXPECT_EQ(optionsShown, 1);
  ASSERT_TRUE(fs::exists(path));

  // The outside reader: format 1, 480 ticks a quarter, the four notes.
  std::string line;
  ASSERT_NO_FATAL_FAILURE(ReadOutside(path, line));
  EXPECT_EQ(line, "1 480 4\n");

  // Opened again, Save goes to the options dialog again; cancelled there, nothing is written.
  ASSERT_TRUE(m->CallOpenByPath(path, false));
  ASSERT_EQ(LiveSong().GetSongFileName(), path);
  fs::remove(path);
  vcl::testkit::WhenModal([](vcl::TForm* f) { f->SetModalResult(vcl::mrCancel); });
  EXPECT_FALSE(m->SaveSong());
  EXPECT_EQ(optionsShown, 2);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(MainFile, ExportThroughTheRealOptionsDialogWritesTheChosenFormatAndResolution) {
  RegisterSmfWriteDialog(h->windows);
  AddNotes();
  const struct {
    bool format0;
    int rez;
    const char* expected;
  } cases[] = {{true, 7, "0 96 4\n"}, {false, 10, "1 48 4\n"}, {false, 0, "1 960 4\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const std::string path = home.File("export.mid");
    fs::remove(path);
    vcl::testkit::AnswerNextFileDialog({path});
    vcl::testkit::WhenModal([&c](vcl::TForm* f) {
      auto* d = dynamic_cast<TFo_SMFWrite*>(f);
      ASSERT_NE(d, nullptr);
      vcl::testkit::Click(c.format0 ? d->Ra_Format0 : d->Ra_Format1);
      d->Ra_Rez->SetItemIndex(c.rez);
      vcl::testkit::Click(d->Bu_OK);
    });
    m->ExportSmf();
    ASSERT_TRUE(fs::exists(path));
    std::string line;
    ASSERT_NO_FATAL_FAILURE(ReadOutside(path, line));
    EXPECT_EQ(line, c.expected);
  }

  // Cancelled in the dialog: no file.
  const std::string path = home.File("cancelled.mid");
  vcl::testkit::AnswerNextFileDialog({path});
  vcl::testkit::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_SMFWrite*>(f);
    ASSERT_NE(d, nullptr);
    vcl::testkit::Click(d->Bu_Cancel);
  });
  m->ExportSmf();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(MainFile, AFailedSaveAnsweredYesBeforeNewKeepsTheModifiedSong) {
  AddNotes();
  // The song's file name is an existing folder: the save fails.
  const std::string folder = home.File("folder.twf");
  fs::create_directories(folder);
  LiveSong().SetSongFileName(folder);
  LiveSong().SetSongModified(true);
  const int events = LiveSong().GetEventCount();
  vcl::testkit::TakeMessageBoxes();
  vcl::testkit::AnswerNextMessageBox(vcl::IDYES);
  vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
  m->NewSong();
  const auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x40000F03));
  EXPECT_EQ(boxes[1].text, GetUIText(0x7F000027));
  EXPECT_TRUE(LiveSong().IsModified());
  EXPECT_EQ(LiveSong().GetEventCount(), events);
  EXPECT_TRUE(fs::is_directory(folder));

  // Save as cancelled: the same.
  LiveSong().SetSongFileName("");
  vcl::testkit::AnswerNextMessageBox(vcl::IDYES);
  vcl::testkit::AnswerNextFileDialog({});
  m->NewSong();
  EXPECT_EQ(LiveSong().GetEventCount(), events);

  // Cancel keeps it; No drops it.
  vcl::testkit::AnswerNextMessageBox(vcl::IDCANCEL);
  m->NewSong();
  EXPECT_EQ(LiveSong().GetEventCount(), events);
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  m->NewSong();
  EXPECT_EQ(LiveSong().GetEventCount(), 0);
  EXPECT_FALSE(LiveSong().IsModified());
}

TEST_F(MainFile, OfThreeDroppedFilesTheFirstOpens) {
  const std::string first = SavedSong("first.twf");
  NewProject();
  const std::string second = SavedSong("second.twf");
  NewProject();
  vcl::testkit::DropFiles(m, {first, second, home.File("third.twf")}, {10, 10});
  EXPECT_EQ(LiveSong().GetSongFileName(), first);
  EXPECT_EQ(m->RecentFiles[0], first);
  EXPECT_NE(m->RecentFiles[1], second);
}

TEST_F(MainFile, AFileThatCannotBeReadIsReportedAndTheSongStays) {
  AddNotes();
  LiveSong().SetSongModified(false);
  const int events = LiveSong().GetEventCount();
  const std::string bad = home.File("bad.twf");
  ASSERT_TRUE(test::WriteFile(bad, "not a song"));
  vcl::testkit::AnswerNextFileDialog({bad});
  vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
  m->OpenSongDialog("");
  const auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x7F000025));
  EXPECT_EQ(LiveSong().GetEventCount(), events);
  EXPECT_FALSE(fs::exists(bad + "~"));
  // Reload without a file name does nothing.
  LiveSong().SetSongFileName("");
  m->ReloadSong();
  EXPECT_EQ(LiveSong().GetEventCount(), events);
}

}  // namespace
}  // namespace tw
