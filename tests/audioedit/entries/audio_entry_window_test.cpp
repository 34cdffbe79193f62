// The audio entry window: its size texts, the whole-take operations on real
// take files (and a failed rewrite that keeps the take), and the window on
// the running main window: dropping WAV files, selecting with the mouse and
// keys, renaming, exporting (read back by libsndfile), copying, removing
// with undo and the main window's commands that reach it.

#include "audioedit/entries/audio_entry_window.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/live_engine.h"
#include "audio/peak_cache.h"
#include "audio/takes/take_entries.h"
#include "audioedit/audioedit_windows.h"
#include "audioedit/wave/wave_editor.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "shell/dialogs/project_folder_dialog.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/edit_commands.h"
#include "tests/audioedit/audio_edit_case.h"
#include "tests/shell/main_window_fixture.h"
#include "platform/os/safe_file.h"
#include "tests/support/build_paths.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
namespace tk = vcl::testkit;

// The text is the length as hh:mm:ss.ffff, then the byte count in brackets. A frame is bits / 8
// bytes, and 0 bits count as 16. Fractions are cut, not rounded: 88200 bytes at 24 bits are 88200
// / 132300 = 0.6666 s. The hours field grows to three digits at ten hours. Only the lowest six
// digits are grouped, as in 1234,567,890.
TEST(AudioEntrySizeText, LengthAndGroupedBytes) {
  struct Case {
    int32_t bytes, bits, rate;
    const char* text;
  };
  const Case cases[] = {
      {0, 16, 44100, "00:00:00.0000(0)"},
      {999, 16, 44100, "00:00:00.0113(999)"},
      {88200, 16, 44100, "00:00:01.0000(88,200)"},
      {88200, 24, 44100, "00:00:00.6666(88,200)"},
      {1234567890, 24, 44100, "02:35:31.5789(1234,567,890)"},
      {576000000, 16, 8000, "010:00:00.0000(576,000,000)"},
      {1000, 0, 48000, "00:00:00.0104(1,000)"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntrySizeText(c.bytes, c.bits, c.rate), c.text) << c.bytes;
}

// ------------------------------------------------------------------ takes

void WriteTake(const std::string& path, const std::vector<int16_t>& samples, int32_t rate = 44100) {
  // A take is an 8-byte header, the rate and then a zero int32, followed by raw 16-bit samples.
  std::ofstream f(path, std::ios::binary);
  const int32_t head[2] = {rate, 0};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

std::vector<int16_t> ReadTake(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> out;
  // Samples are rebuilt low byte first after the 8-byte header. A trailing odd byte is dropped.
  for (size_t i = 8; i + 1 < all.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(all[i]) | static_cast<uint8_t>(all[i + 1]) << 8));
  }
  return out;
}

// Each test gets a take and a work-copy path inside its own temporary home.
struct TakeOperations : ::testing::Test {
  test::TempHome home;
  std::string take = home.File("a.WAF");
  std::string work = home.File("Tmp.wa~");
};

TEST_F(TakeOperations, ReverseInvertAndNormalizeRewriteTheTakeAcrossBlocks) {
  // 20000 samples: more than two blocks of 8192 frames.
  std::vector<int16_t> ramp(20000);
  // The ramp repeats -8000..8000. One sample is set to -32768 so the later inversion meets the
  // value that has no positive twin.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(static_cast<int>(i % 16001) - 8000);
  ramp[5] = -32768;
  WriteTake(take, ramp);
  // A stale peak file is placed beside the take, so the test can see that the rewrite removes it.
  std::ofstream(OverviewPathFor(take)) << "stale";

  std::vector<int> progress;
  // Blocks of 8192 frames split 20000 samples into three (8192, 16384, 20000), which gives three
  // progress reports ending at 100.
  ASSERT_TRUE(ProcessTakeFile(take, TakeOperation::Reverse, work, [&](int p) { progress.push_back(p); }));
  std::vector<int16_t> expected(ramp.rbegin(), ramp.rend());
  EXPECT_EQ(ReadTake(take), expected);
  EXPECT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_FALSE(fs::exists(work)) << "the work copy is removed";
  EXPECT_FALSE(fs::exists(OverviewPathFor(take))) << "the stale peak file goes, to be rebuilt";

  // The take is already reversed, so inverting it yields the negated reversed ramp.
  ASSERT_TRUE(ProcessTakeFile(take, TakeOperation::InvertPhase, work));
  const std::vector<int16_t> inverted = ReadTake(take);
  ASSERT_EQ(inverted.size(), ramp.size());
  for (size_t i = 0; i < ramp.size(); ++i) {
    // Negating -32768 does not fit in int16, so the expected value is clipped to 32767.
    const int want = ramp[ramp.size() - 1 - i] == -32768 ? 32767 : -ramp[ramp.size() - 1 - i];
    ASSERT_EQ(inverted[i], want) << i << ": full negative clips to the largest positive";
  }
}

TEST_F(TakeOperations, NormalizeScalesToFullScaleAndLeavesSilenceAlone) {
  // The gain maps the largest magnitude to 32768: 16000 gives 2.048, so 8000 becomes 16384 and
  // 4000 becomes 8192.
  WriteTake(take, {0, 8000, -16000, 4000});
  ASSERT_TRUE(ProcessTakeFile(take, TakeOperation::Normalize, work));
  EXPECT_EQ(ReadTake(take), (std::vector<int16_t>{0, 16384, -32768, 8192}));

  WriteTake(take, std::vector<int16_t>(100, 0));
  // With every sample 0 there is no peak to divide by, and the gain stays 1.
  ASSERT_TRUE(ProcessTakeFile(take, TakeOperation::Normalize, work));
  EXPECT_EQ(ReadTake(take), std::vector<int16_t>(100, 0)) << "gain 1 for a silent take";
}

TEST_F(TakeOperations, AFailedRewriteKeepsTheTake) {
  const std::vector<int16_t> samples = {1, 2, 3, 4, 5};
  WriteTake(take, samples);
  // The new take cannot be made (a folder holds its name): root cannot
  // write there either.
  fs::create_directory(take + ".new~");
  // The rewrite builds the new take under <take>.new~, so the folder placed there makes it fail
  // after the work copy was made. Both the take and the removed work copy must be as before.
  EXPECT_FALSE(ProcessTakeFile(take, TakeOperation::Reverse, work));
  EXPECT_EQ(ReadTake(take), samples);
  EXPECT_FALSE(fs::exists(work));
  fs::remove(take + ".new~");
  // The work copy cannot be made: the run stops before touching the take.
  EXPECT_FALSE(ProcessTakeFile(take, TakeOperation::Reverse, home.File("missing/Tmp.wa~")));
  EXPECT_EQ(ReadTake(take), samples);
  // A take that does not exist also yields false.
  EXPECT_FALSE(ProcessTakeFile(home.File("none.WAF"), TakeOperation::Reverse, work));
}

// A rewrite that fails says which file failed and why, and keeps the take:
// the work copy refused by a full disk (a file size limit binds root too), a
// read of it failing, the new take that cannot be created where a folder
// holds its name, and the final rename refused.
TEST_F(TakeOperations, AFailureNamesTheFileAndTheReason) {
  // 3000 samples make a file of 6008 bytes, well over the 1000-byte limit of the full-disk case.
  const std::vector<int16_t> samples(3000, 77);
  enum Fault { kFullDisk, kFailingRead, kFolderInTheWay, kRenameRefused };
  struct Case {
    const char* name;
    Fault fault;
    std::string file;
    int error;
  };
  const Case cases[] = {
      {"full disk", kFullDisk, work, EFBIG},
      {"failing read", kFailingRead, work, EIO},
      {"folder in the way", kFolderInTheWay, take + ".new~", EISDIR},
      {"rename refused", kRenameRefused, take, EROFS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTake(take, samples);
    if (c.fault == kFolderInTheWay) fs::create_directory(take + ".new~");
    // Filled by the failed call with the failing file and the text of its error.
    TakeFileFailure why;
    {
      // The limit and the fault live only in this block, so they are gone before the checks and
      // the cleanup run.
      std::optional<test::FileSizeLimit> full;
      std::optional<SafeFileFault> fault;
      if (c.fault == kFullDisk) full.emplace(1000);
      if (c.fault == kFailingRead) fault.emplace(SafeFileStep::kRead, EIO, 1, 1);  // after the header
      if (c.fault == kRenameRefused) fault.emplace(SafeFileStep::kRename, EROFS);
      // No progress callback is given; the last argument receives the failure.
      EXPECT_FALSE(ProcessTakeFile(take, TakeOperation::Normalize, work, {}, &why));
    }
    // The file named depends on which step failed: the work copy for the write and read faults,
    // <take>.new~ for the folder, and the take itself for the refused rename.
    EXPECT_EQ(why.file, c.file);
    EXPECT_EQ(why.reason, std::strerror(c.error));
    EXPECT_EQ(ReadTake(take), samples);
    EXPECT_FALSE(fs::exists(work));
    fs::remove(take + ".new~");
    // The temporary name of the work copy must not be left behind in any case.
    EXPECT_FALSE(fs::exists(home.File("~Tmp.wa~")));
  }
}

// A link left in the project's folders under the name of the work copy's
// temporary file ("~Tmp.wa~") or of the rewritten take ("<take>.new~") is
// replaced, never written through into the folder it leads to, whether its
// target exists or not; a take named in Japanese is rewritten the same.
TEST_F(TakeOperations, ALinkUnderAWorkFileNameLeadsNoWriteOutside) {
  fs::create_directory(home.File("outside"));
  const std::string victim = home.File("outside/victim");
  const std::vector<int16_t> samples = {1, 2, 3};
  // Each take name is run with both link names and with both a live and a dangling target.
  for (const std::string name : {"a.WAF", "テイク.WAF"}) {
    const std::string path = home.File(name);
    for (const std::string& linkName : {home.File("~Tmp.wa~"), path + ".new~"}) {
      for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(linkName + (targetExists ? ", link to a file" : ", dangling link"));
        fs::remove(victim);
        if (targetExists) std::ofstream(victim) << "keep";
        WriteTake(path, samples);
        // The link is made before the run, under the exact name the rewrite will use next.
        fs::create_symlink(victim, linkName);
        ASSERT_TRUE(ProcessTakeFile(path, TakeOperation::Reverse, work));
        EXPECT_EQ(ReadTake(path), (std::vector<int16_t>{3, 2, 1}));
        // The take is a real file afterward, not the link moved into its place.
        EXPECT_FALSE(fs::is_symlink(path));
        if (targetExists) {
          std::ifstream in(victim);
          EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
        } else {
          EXPECT_FALSE(fs::exists(victim));
        }
        fs::remove(linkName);
      }
    }
  }
}

// ------------------------------------------------------------------ the window

std::vector<int32_t> SndfileChannel(const std::string& path, int c, int* channels) {
  // Reads the whole file as interleaved ints and returns channel c, one value per frame. On an
  // open failure it returns an empty vector and leaves *channels untouched.
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << path;
  if (sf == nullptr) return {};
  std::vector<int32_t> all(static_cast<size_t>(info.frames * info.channels));
  sf_readf_int(sf, all.data(), info.frames);
  sf_close(sf);
  *channels = info.channels;
  std::vector<int32_t> out;
  // Frames are interleaved, so channel c of frame f sits at f * channels + c.
  for (sf_count_t f = 0; f < info.frames; ++f) out.push_back(all[static_cast<size_t>(f * info.channels + c)]);
  return out;
}

class AudioEntryWindow : public test::AudioEditWindowTest {
 protected:
  void SetUp() override {
    AudioEditWindowTest::SetUp();
    while (project().GetAudioEntryCount() > 0) project().DeleteAudioEntry(0, false);
    // Every test starts with no entries and an empty takes folder as the project's audio folder.
    fs::create_directory(home.File("takes"));
    project().SetAudioFolder(home.File("takes"));
    // Opened through the main window, so the open flag and registry entry are set as in the
    // program.
    win = dynamic_cast<TFo_Wave*>(harness.main()->OpenWindow(WindowKind::AudioEntries));
    ASSERT_NE(win, nullptr);
    handle = win->Handle();
    // The check timer is switched off, so timer work happens only through Tick and the tests stay
    // deterministic.
    win->Ti_Check->SetEnabled(false);
    tk::ProcessEvents();
  }
  void TearDown() override {
    // Tests that close the window themselves set win to nullptr. The handle check covers a window
    // already destroyed.
    if (win != nullptr && vcl::IsWindow(handle)) {
      win->Close();
      tk::ProcessEvents();
    }
    while (project().GetAudioEntryCount() > 0) project().DeleteAudioEntry(0, false);
    // The folder is cleared, so the next test starts without this home's folder.
    project().SetAudioFolder("");
    AudioEditWindowTest::TearDown();
  }
  // One timer tick (the timer itself is kept off so that ticks come only here).
  void Tick() {
    // The timer is enabled only while its handler runs, so the handler sees an enabled timer but
    // no real tick follows.
    win->Ti_Check->SetEnabled(true);
    win->Ti_CheckTimer(win->Ti_Check);
    win->Ti_Check->SetEnabled(false);
  }
  // Row rows start below the waveform panel and an 18-pixel header. The +5 puts the point inside
  // the row, so row 0 lies at the panel height + 23.
  int RowY(int row) const { return win->Pa_Wave->Height() + 18 + row * win->RowHeight + 5; }
  void Press(int row, int x, vcl::TShiftState shift = 0) {
    tk::MouseDown(win, x, RowY(row), vcl::mbLeft, shift);
    tk::MouseUp(win, x, RowY(row), vcl::mbLeft, shift);
  }
  // Read from the project's own selection flags, not from the window's drawing.
  std::vector<bool> Selection() const {
    std::vector<bool> s;
    for (int i = 0; i < project().GetAudioEntryCount(); ++i) s.push_back(IsAudioEntrySelected(project(), i));
    return s;
  }
  void DropStereo() {
    // Each channel of the dropped stereo file becomes its own entry.
    tk::DropFiles(win, {test::DataDir() + "wav/import/pcm16_stereo_44100.wav"}, {100, 100});
    ASSERT_EQ(project().GetAudioEntryCount(), 2);
  }

  TFo_Wave* win = nullptr;
  vcl::HWND handle = nullptr;
};

TEST_F(AudioEntryWindow, DroppedWavBecomesOneSelectedEntryPerChannelAndTheButtonsFollowTheSelection) {
  EXPECT_TRUE(AppStatus->WaveWindowOpen);
  DropStereo();
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true}));
  Tick();
  EXPECT_TRUE(win->Bu_Export->Enabled());
  EXPECT_TRUE(win->Bu_Backup->Enabled());
  EXPECT_EQ(win->SelectedCount(), 2);
  // A file the import refuses is reported with its message, and nothing is added.
  const std::string junk = test::DataDir() + "wav/import/no_data_chunk.wav";
  // Records from earlier steps are thrown away, so the next call returns only the boxes from this
  // drop.
  tk::TakeMessageBoxes();
  tk::DropFiles(win, {junk}, {100, 100});
  const auto boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "This file is not wav file");
  EXPECT_EQ(boxes[0].caption, "Audio Entry");
  EXPECT_EQ(project().GetAudioEntryCount(), 2);
  tk::ProcessEvents();
  vcl::TBitmap picture;
  // Painting the window must still succeed after the refused drop.
  EXPECT_TRUE(tk::Grab(win, picture));
}

// The x positions select columns: 8 is the marker, 30 the number, 80 the name and 200 the file
// name. A plain press on the number selects that entry alone. Shift selects from the last pressed
// row to the pressed one, in either direction. Ctrl toggles one entry.
TEST_F(AudioEntryWindow, PressesSelectByColumnAndShiftSelectsARangeBothWays) {
  DropStereo();
  tk::DropFiles(win, {test::DataDir() + "wav/import/pcm16_stereo_44100.wav"}, {100, 100});
  ASSERT_EQ(project().GetAudioEntryCount(), 4);
  Press(3, 30);  // number column: this entry alone
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(AppStatus->ClickedEntry, 3);
  EXPECT_EQ(win->CurrentRow, 3);
  Press(1, 30, vcl::ssShift);  // from the last pressed row up to this one
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true, true}));
  Press(0, 30, vcl::ssCtrl);  // added
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, true}));
  Press(2, 30, vcl::ssCtrl);  // a selected entry unselected
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, true}));
  Press(0, 8);  // the marker toggles
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, true}));
  // Row 9 is past the four entries, so the press changes nothing.
  Press(9, 30);  // below the list: nothing
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, false, true}));
  // Keys: Down moves the focused row, Space toggles it.
  Press(0, 30);
  tk::KeyDown(win, vcl::VK_DOWN);
  // The current row is read only after a tick.
  Tick();
  EXPECT_EQ(win->CurrentRow, 1);
  tk::KeyDown(win, vcl::VK_SPACE);
  // Entry 0 stays from the press, and Space toggles the new current row 1 on.
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, false}));
  // The main window's selection commands.
  win->RunEditCommand(EditCommand::ToggleSelection, etAudioEntries);
  // Toggle inverts every entry: the two selected become unselected and the other two become
  // selected.
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true, true}));
  win->RunEditCommand(EditCommand::SelectAll, etAudioEntries);
  EXPECT_EQ(win->SelectedCount(), 4);
  win->RunEditCommand(EditCommand::ClearSelection, etAudioEntries);
  EXPECT_EQ(win->SelectedCount(), 0);
}

TEST_F(AudioEntryWindow, TheNameCellEditsInPlaceAndCommitsOnEnter) {
  DropStereo();
  Press(0, 80);
  ASSERT_TRUE(win->Ed_Name->Visible());
  EXPECT_EQ(win->Ed_Name->Text(), project().GetAudioEntry(0).Name.Str());
  win->Ed_Name->SetText("Lead vocal");
  // Hiding the edit boxes is what commits their text to the entry.
  win->EraseInputBoxes();
  EXPECT_FALSE(win->Ed_Name->Visible());
  EXPECT_EQ(project().GetAudioEntry(0).Name.Str(), "Lead vocal");
  // The file name: renamed on disk inside the audio folder.
  Press(1, 200);
  ASSERT_TRUE(win->Ed_FName->Visible());
  win->Ed_FName->SetText("right.WAF");
  win->EraseInputBoxes();
  EXPECT_EQ(project().GetAudioEntry(1).FileName.Str(), "right.WAF");
  // Renaming the file name moves the take on disk within the audio folder.
  EXPECT_TRUE(fs::exists(home.File("takes/right.WAF")));
}

TEST_F(AudioEntryWindow, ExportWritesTheSelectedPairAsOneStereoWavThatLibsndfileReads) {
  DropStereo();
  const std::string out = home.File("out.wav");
  tk::AnswerNextFileDialog({out});
  // The main window's export command reaches this window's export, which saves to the answered
  // path.
  harness.main()->MF_ExportWave->Click();
  tk::ProcessEvents();
  int channels = 0;
  const std::vector<int32_t> left = SndfileChannel(out, 0, &channels);
  EXPECT_EQ(channels, 2);
  int srcChannels = 0;
  const std::string src = test::DataDir() + "wav/import/pcm16_stereo_44100.wav";
  EXPECT_EQ(left, SndfileChannel(src, 0, &srcChannels));
  EXPECT_EQ(SndfileChannel(out, 1, &channels), SndfileChannel(src, 1, &srcChannels));
  // After the export, the second slot of the wave-edit list holds the second entry's take path.
  EXPECT_EQ(AppStatus->WaveEditFiles[1], project().TakePath(project().GetAudioEntry(1).FileName.View()));
}

TEST_F(AudioEntryWindow, RemovingEntriesIsOneUndoStepAndDiskDeletionAsksFirst) {
  DropStereo();
  tk::DropFiles(win, {test::DataDir() + "wav/import/pcm16_stereo_44100.wav"}, {100, 100});
  ASSERT_EQ(project().GetAudioEntryCount(), 4);
  const std::string third = project().GetAudioEntry(2).FileName.Str();
  Press(0, 30);
  // Entries 0 and 2 are selected; removing them removes both in one go.
  Press(2, 30, vcl::ssCtrl);
  win->RunEditCommand(EditCommand::Delete, etAudioEntries);
  ASSERT_EQ(project().GetAudioEntryCount(), 2);
  EXPECT_NE(project().GetAudioEntry(0).FileName.Str(), third);
  EXPECT_TRUE(fs::exists(project().TakePath(third))) << "removing from the project keeps the files";
  // One undo step brings back both removed entries.
  project().AudioUndoRedo(false);
  EXPECT_EQ(project().GetAudioEntryCount(), 4);

  ClearAudioEntrySelection(project());
  SetAudioEntrySelected(project(), 3, true);
  const std::string last = project().TakePath(project().GetAudioEntry(3).FileName.View());
  // The disk delete asks first: Cancel keeps everything, while OK removes the entry and its take
  // file.
  tk::AnswerNextMessageBox(vcl::IDCANCEL);
  win->Bu_Del->Click();
  EXPECT_EQ(project().GetAudioEntryCount(), 4);
  tk::AnswerNextMessageBox(vcl::IDOK);
  win->Bu_Del->Click();
  EXPECT_EQ(project().GetAudioEntryCount(), 3);
  EXPECT_FALSE(fs::exists(last));
}

TEST_F(AudioEntryWindow, BackupCopiesEachSelectedTakeUnderTheFirstFreeNumber) {
  DropStereo();
  // Backup0 is taken by an unrelated file, so the two backups get the next free numbers, 1 and 2.
  std::ofstream(home.File("takes/Backup0.WAF")) << "taken";
  win->Bu_Backup->Click();
  ASSERT_EQ(project().GetAudioEntryCount(), 4);
  EXPECT_EQ(project().GetAudioEntry(2).FileName.Str(), "Backup1.WAF");
  EXPECT_EQ(project().GetAudioEntry(3).FileName.Str(), "Backup2.WAF");
  EXPECT_EQ(project().GetAudioEntry(2).Name.Str(), "Backup ~ " + project().GetAudioEntry(0).FileName.Str());
  EXPECT_EQ(ReadTake(home.File("takes/Backup1.WAF")), ReadTake(project().TakePath(project().GetAudioEntry(0).FileName.View())));
}

TEST_F(AudioEntryWindow, BackupNeverWritesThroughALinkLeftInTheAudioFolder) {
  DropStereo();
  fs::create_directory(home.File("outside"));
  const std::string victim = home.File("outside/victim");
  std::ofstream(victim) << "keep";
  // One link stands under the temporary name of Backup0 and points at an existing file. The other
  // stands under Backup1's temporary name and points nowhere.
  fs::create_symlink(victim, home.File("takes/~Backup0.WAF"));
  fs::create_symlink(home.File("outside/none"), home.File("takes/~Backup1.WAF"));
  // Only entry 0 is selected, so the first click makes a single backup.
  SetAudioEntrySelected(project(), 1, false);
  win->Bu_Backup->Click();
  ASSERT_EQ(project().GetAudioEntryCount(), 3);
  EXPECT_EQ(project().GetAudioEntry(2).FileName.Str(), "Backup0.WAF");
  EXPECT_FALSE(fs::is_symlink(home.File("takes/Backup0.WAF")));
  EXPECT_EQ(ReadTake(home.File("takes/Backup0.WAF")), ReadTake(project().TakePath(project().GetAudioEntry(0).FileName.View())));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
  SetAudioEntrySelected(project(), 2, false);
  SetAudioEntrySelected(project(), 1, true);
  // The second click backs up entry 1 with Backup0 now in use. Its temporary name is therefore the
  // dangling link.
  win->Bu_Backup->Click();
  EXPECT_FALSE(fs::exists(home.File("outside/none"))) << "a link leading nowhere creates nothing there";
}

TEST_F(AudioEntryWindow, ReverseOnTheDoMenuRewritesTheSelectedTakesAfterAsking) {
  DropStereo();
  // Only entry 0 is selected; entry 1 must come through unchanged.
  SetAudioEntrySelected(project(), 1, false);
  const std::string path = project().TakePath(project().GetAudioEntry(0).FileName.View());
  const std::vector<int16_t> before = ReadTake(path);
  const std::vector<int16_t> other = ReadTake(project().TakePath(project().GetAudioEntry(1).FileName.View()));
  AppSetting->ProjPath = home.Path();
  // Cancelling the question leaves the take as it was; OK reverses it.
  tk::AnswerNextMessageBox(vcl::IDCANCEL);
  win->PD_Reverse->Click();
  EXPECT_EQ(ReadTake(path), before);
  tk::AnswerNextMessageBox(vcl::IDOK);
  win->PD_Reverse->Click();
  EXPECT_EQ(ReadTake(path), std::vector<int16_t>(before.rbegin(), before.rend()));
  EXPECT_EQ(ReadTake(project().TakePath(project().GetAudioEntry(1).FileName.View())), other);
  EXPECT_FALSE(harness.main()->WaveEditActive);
}

// Processing of several entries stops at the first take it cannot rewrite
// and says which file failed, why, and how many entries were left; that
// take and those after it are unchanged.
TEST_F(AudioEntryWindow, WholeTakeProcessingThatFailsSaysWhichFileAndWhy) {
  for (int i = 0; i < 3; ++i) {
    const std::string name = "P" + std::to_string(i) + ".WAF";
    // Each take starts with its own index, so the reversed order can be seen.
    WriteTake(home.File("takes/" + name), {static_cast<int16_t>(i), 10, 20});
    ASSERT_TRUE(project().AddAudioEntry(name));
    SetAudioEntrySelected(project(), project().GetAudioEntryCount() - 1, true);
  }
  AppSetting->ProjPath = home.Path();
  // The second take's new version cannot be created: a folder holds its name.
  fs::create_directory(home.File("takes/P1.WAF.new~"));
  tk::TakeMessageBoxes();
  // Answers the confirmation question. The failure box that follows is recorded with the default
  // answer.
  tk::AnswerNextMessageBox(vcl::IDOK);
  win->PD_Reverse->Click();
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u) << "the question, then the failure";
  // The message names the take, the file that failed with its error text, and how many entries
  // were skipped after it. Here that is one, P2.
  EXPECT_EQ(boxes[1].text, "The take " + home.File("takes/P1.WAF") + " was not processed and is unchanged.\n" +
                               home.File("takes/P1.WAF.new~") + ": " + std::strerror(EISDIR) +
                               "\n1 entry after it was not processed either.");
  EXPECT_EQ(boxes[1].caption, "Audio Entry");
  // P0 was processed before the failure, so only it is reversed.
  EXPECT_EQ(ReadTake(home.File("takes/P0.WAF")), (std::vector<int16_t>{20, 10, 0}));
  EXPECT_EQ(ReadTake(home.File("takes/P1.WAF")), (std::vector<int16_t>{1, 10, 20}));
  EXPECT_EQ(ReadTake(home.File("takes/P2.WAF")), (std::vector<int16_t>{2, 10, 20}));
  EXPECT_FALSE(harness.main()->WaveEditActive);
}

// A backup that cannot be written (the disk full: a file size limit binds
// root too) is reported with the take, the backup's name and the reason; no
// entry is added, and the takes are unchanged.
TEST_F(AudioEntryWindow, ABackupThatCannotBeWrittenSaysWhichTakeAndWhy) {
  for (const char* name : {"L.WAF", "R.WAF"}) {
    // 3000 samples make 6008 bytes, which cannot be written under the 1000-byte limit.
    WriteTake(home.File(std::string("takes/") + name), std::vector<int16_t>(3000, 55));
    ASSERT_TRUE(project().AddAudioEntry(name));
    SetAudioEntrySelected(project(), project().GetAudioEntryCount() - 1, true);
  }
  const std::string left = home.File("takes/L.WAF"), right = home.File("takes/R.WAF");
  const std::vector<int16_t> before = ReadTake(left);
  tk::TakeMessageBoxes();
  {
    // The limit binds only inside this block; the later click runs without it.
    test::FileSizeLimit full(1000);
    win->Bu_Backup->Click();
  }
  const std::vector<vcl::MessageBoxRecord> boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string tooLarge = std::strerror(EFBIG);
  // Both lines name Backup0.WAF, because neither failed backup kept the name.
  EXPECT_EQ(boxes[0].text, "Not every take was backed up; the takes are unchanged.\n" + left + ": no backup (" +
                               home.File("takes/Backup0.WAF") + "): " + tooLarge + "\n" + right + ": no backup (" +
                               home.File("takes/Backup0.WAF") + "): " + tooLarge + "\n");
  EXPECT_EQ(project().GetAudioEntryCount(), 2);
  EXPECT_EQ(ReadTake(left), before);
  EXPECT_FALSE(fs::exists(home.File("takes/Backup0.WAF")));
  // No temporary file of the backup may remain either.
  EXPECT_FALSE(fs::exists(home.File("takes/~Backup0.WAF")));
  // With room the same click backs both up and says nothing.
  win->Bu_Backup->Click();
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
  EXPECT_EQ(project().GetAudioEntryCount(), 4);
}

// Tiny takes added straight to the project.
void AddTakes(AudioProject& p, const std::string& folder, int count, int first = 0) {
  // Each take holds 10 samples of its own index. The first parameter lets later calls continue the
  // numbering without clashing names.
  for (int i = first; i < first + count; ++i) {
    const std::string name = "T" + std::to_string(i) + ".WAF";
    WriteTake(folder + name, std::vector<int16_t>(10, static_cast<int16_t>(i)));
    ASSERT_TRUE(p.AddAudioEntry(name)) << name;
  }
}

TEST_F(AudioEntryWindow, ADoubleClickOpensTheStereoPairInTheWaveEditorAndSixteenStillOpen) {
  std::vector<std::string> opened;
  bool autoPlay = false;
  // The wave editor is replaced by a recorder. It copies the file list and the autoplay flag it is
  // given, and returns no window.
  harness.windows.Register(WindowKind::WaveEditor, [&](const WindowRequest&) -> vcl::TForm* {
    opened.assign(AppStatus->WaveEditFiles.begin(), AppStatus->WaveEditFiles.end());
    autoPlay = WaveEditAutoPlay;
    return nullptr;
  });
  DropStereo();
  // This take has 10 samples, so it differs in length from the dropped pair and is not taken as a
  // partner.
  AddTakes(project(), home.File("takes/"), 1);
  AppSetting->SetWOpenOnDblClick(true);
  AppSetting->SetWOpenWindowOnDblClick(1);
  tk::DoubleClick(win, 30, RowY(0));
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false})) << "the entry and its partner of equal length";
  ASSERT_GE(opened.size(), 3u);
  EXPECT_EQ(opened[0], project().TakePath(project().GetAudioEntry(0).FileName.View()));
  EXPECT_EQ(opened[1], project().TakePath(project().GetAudioEntry(1).FileName.View()));
  // The slot after the pair is empty, which marks the end of the files to open.
  EXPECT_EQ(opened[2], "");
  EXPECT_TRUE(autoPlay) << "setting 1 plays";
  // Without the setting a double click only presses.
  opened.clear();
  AppSetting->SetWOpenOnDblClick(false);
  tk::DoubleClick(win, 30, RowY(2));
  EXPECT_TRUE(opened.empty());

  // Sixteen selected: the buttons are off, the operation still opens them.
  AddTakes(project(), home.File("takes/"), 13, 1);
  ASSERT_EQ(project().GetAudioEntryCount(), 16);
  win->PW_SelAllClick(win);
  Tick();
  EXPECT_FALSE(win->Bu_Edit->Enabled());
  EXPECT_FALSE(win->Bu_Play->Enabled());
  EXPECT_FALSE(win->Bu_Export->Enabled());
  win->OpenInWaveEditor(false);
  ASSERT_EQ(opened.size(), 16u);
  EXPECT_FALSE(opened[15].empty());
  EXPECT_FALSE(autoPlay);
  // A missing take is named and nothing opens.
  opened.clear();
  // Entry 3 is T1, whose missing file the message names.
  fs::remove(project().TakePath(project().GetAudioEntry(3).FileName.View()));
  tk::TakeMessageBoxes();
  win->OpenInWaveEditor(false);
  EXPECT_TRUE(opened.empty());
  const auto boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File " + home.File("takes/T1.WAF") + " is not found");
}

TEST_F(AudioEntryWindow, CopyFillsTheAudioClipboardAndRefusesMoreThan256) {
  DropStereo();
  win->RunEditCommand(EditCommand::Copy, etAudioEntries);
  // One clipboard track per entry, each with a region of it from time 0.
  const AudioLayer& clip = project().Layer(kClipboardLayer);
  EXPECT_TRUE(clip.Used(0));
  EXPECT_TRUE(clip.Used(1));
  EXPECT_FALSE(clip.Used(2));
  const int events = clip.Events.Count();
  EXPECT_GE(events, 2);
  // 255 more takes make 257 entries, so selecting all exceeds the 256 the copy accepts.
  AddTakes(project(), home.File("takes/"), 255);
  win->PW_SelAllClick(win);
  tk::TakeMessageBoxes();
  win->AECopy();
  const auto boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Too many files selected");
  EXPECT_EQ(clip.Events.Count(), events) << "the clipboard stays as it was";
  EXPECT_FALSE(clip.Used(2));
}

TEST_F(AudioEntryWindow, WheelRowHeightsSizeColumnAndActivation) {
  AddTakes(project(), home.File("takes/"), 40);
  Tick();
  EXPECT_EQ(win->Sc_Track->Max(), 40);
  // One notch down (-120) scrolls three rows, and two notches up stop at 0.
  tk::Wheel(win, 100, RowY(1), -120);
  EXPECT_EQ(win->Sc_Track->Position(), 3);
  tk::Wheel(win, 100, RowY(1), 240);
  EXPECT_EQ(win->Sc_Track->Position(), 0);
  // Each Rough click makes a row 2h - 1 pixels high (18, 35, 69, 137) and stops at 137. Each
  // Detail click goes back to (h + 1) / 2, down to 18.
  for (int h : {35, 69, 137, 137}) {
    win->Bu_TRough->Click();
    EXPECT_EQ(win->RowHeight, h);
  }
  for (int h : {69, 35, 18, 18}) {
    win->Bu_TDetail->Click();
    EXPECT_EQ(win->RowHeight, h);
  }
  EXPECT_EQ(win->ListBitmap->Width(), 293);
  tk::Click(win->Bu_SizeView);
  // Showing the Size column widens the list by 186 pixels. The column tests below find the
  // borders, such as 291 against 292.
  EXPECT_EQ(win->ListBitmap->Width(), 479) << "the Size column shows";
  EXPECT_EQ(win->ColumnAt(17), 0);
  EXPECT_EQ(win->ColumnAt(49), 1);
  EXPECT_EQ(win->ColumnAt(170), 2);
  EXPECT_EQ(win->ColumnAt(291), 3);
  EXPECT_EQ(win->ColumnAt(292), 4);
  LiveSong().SetEditTarget(etAudioTracks);
  // Activating the window makes the audio entries the song's edit target again.
  win->FormActivate(win);
  EXPECT_EQ(LiveSong().GetEditTarget(), etAudioEntries);
  // The undo caption follows the project's last step.
  Press(0, 30);
  win->AEDelete();
  Tick();
  EXPECT_TRUE(win->PW_Undo->Enabled());
  // After the deletion the undo item shows a caption other than UI text 0x101 with an empty
  // argument.
  EXPECT_NE(win->PW_Undo->Caption(), GetUITextArg(0x101, ""));
}

TEST_F(AudioEntryWindow, WithoutAnAudioFolderTheFolderDialogAsksFirst) {
  project().SetAudioFolder("");
  fs::create_directory(home.File("chosen"));
  // The handler is run for the next modal form. It answers only the project folder dialog.
  tk::WhenModal([](vcl::TForm* form) {  // cancelled: nothing imported
    if (auto* dialog = dynamic_cast<TFo_ProjDir*>(form)) dialog->Bu_Cancel->Click();
  });
  tk::DropFiles(win, {test::DataDir() + "wav/import/pcm16_stereo_44100.wav"}, {100, 100});
  EXPECT_EQ(project().GetAudioEntryCount(), 0);
  EXPECT_EQ(project().GetAudioFolder(), "");
  tk::WhenModal([this](vcl::TForm* form) {
    auto* dialog = dynamic_cast<TFo_ProjDir*>(form);
    ASSERT_NE(dialog, nullptr);
    dialog->DL_proj->SetDirectory(home.File("chosen"));
    dialog->Bu_OK->Click();
  });
  tk::DropFiles(win, {test::DataDir() + "wav/import/pcm16_stereo_44100.wav"}, {100, 100});
  // The chosen folder is stored with a trailing slash, and the drop goes on into it.
  EXPECT_EQ(project().GetAudioFolder(), home.File("chosen/"));
  EXPECT_EQ(project().GetAudioEntryCount(), 2);
}

TEST_F(AudioEntryWindow, TheFileMenusImportRunsTheWindowsOwnDialog) {
  // The window is closed first, so the import must open it again through the registry.
  win->Close();
  tk::ProcessEvents();
  win = nullptr;
  tk::AnswerNextFileDialog({test::DataDir() + "wav/import/pcm16_mono_32000.wav"});
  harness.main()->MF_ImportWave->Click();
  tk::ProcessEvents();
  win = dynamic_cast<TFo_Wave*>(harness.windows.Find(WindowKind::AudioEntries));
  ASSERT_NE(win, nullptr);
  handle = win->Handle();
  EXPECT_EQ(project().GetAudioEntryCount(), 1);
}

TEST_F(AudioEntryWindow, AddTakesTakesBareNamesInTheFolderAndFullPathsElsewhere) {
  AddTakes(project(), home.File("takes/"), 1);
  WriteTake(home.File("takes/In.WAF"), {1, 2, 3});
  WriteTake(home.File("Out.WAF"), {4, 5, 6});
  // This take's rate differs from the entries already in the project, so it is refused with a
  // message.
  WriteTake(home.File("Other.WAF"), {7}, 22050);  // another rate than the project's entries
  tk::AnswerNextFileDialog({home.File("takes/In.WAF"), home.File("Out.WAF"), home.File("Other.WAF")});
  tk::TakeMessageBoxes();
  win->Bu_Add->Click();
  ASSERT_EQ(project().GetAudioEntryCount(), 3);
  EXPECT_EQ(project().GetAudioEntry(1).FileName.Str(), "In.WAF");
  // A take inside the audio folder is stored by bare name; one outside it is stored by full path.
  EXPECT_EQ(project().GetAudioEntry(2).FileName.Str(), home.File("Out.WAF"));
  EXPECT_EQ(Selection(), (std::vector<bool>{false, true, true})) << "only the new entries stay selected";
  const auto boxes = tk::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Can't add Other.WAF\r");
  // The file dialog starts in the audio folder.
  EXPECT_EQ(tk::LastFileDialog().initialDir, project().GetAudioFolder());
}

TEST_F(AudioEntryWindow, TheWaveformRowDrawsFromTheTakesPeakFileOfVersion100Only) {
  DropStereo();
  AppSetting->SetWaveColor(vcl::clRed);
  const std::string take = project().TakePath(project().GetAudioEntry(0).FileName.View());
  ASSERT_TRUE(BuildOverview(take, OverviewPathFor(take)));
  // The main window's timer may have built the other take's peak file already.
  fs::remove(OverviewPathFor(project().TakePath(project().GetAudioEntry(1).FileName.View())));
  auto redPixels = [this](int row) {
    int n = 0;
    vcl::TCanvas& c = *win->WaveBitmap->Canvas();
    // A row's band starts 19 pixels down and spans RowHeight - 1 lines, so it does not reach into
    // the next row.
    const int top = 19 + row * win->RowHeight;
    for (int y = top; y < top + win->RowHeight - 1; ++y) {
      for (int x = 0; x < win->WaveBitmap->Width(); ++x) n += (c.Pixels(x, y) & 0xFFFFFF) == vcl::clRed ? 1 : 0;
    }
    return n;
  };
  win->FormPaint2(win, true);
  EXPECT_GT(redPixels(0), 0);
  EXPECT_EQ(redPixels(1), 0) << "no peak file, no waveform";
  // Another version word: the row stays empty.
  std::fstream f(OverviewPathFor(take), std::ios::in | std::ios::out | std::ios::binary);
  // Overwrites the first byte of the version word, which WritePeakFile stores low byte first,
  // making the version 101.
  f.put(101);
  f.close();
  win->FormPaint2(win, true);
  EXPECT_EQ(redPixels(0), 0);
}

TEST_F(AudioEntryWindow, ADragDownTheMarkersTogglesEachRowAndDeleteRemovesTheSelection) {
  AddTakes(project(), home.File("takes/"), 4);
  ClearAudioEntrySelection(project());
  SetAudioEntrySelected(project(), 2, true);
  // Dragging down the marker column toggles each row crossed. Row 2 was selected before, so it
  // ends unselected, and the last row becomes the clicked entry.
  tk::Drag(win, {8, RowY(0)}, {8, RowY(3)}, 0, 6);
  EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, true}));
  EXPECT_EQ(AppStatus->ClickedEntry, 3);
  tk::KeyDown(win, vcl::VK_DELETE);
  // Delete removes the three selected entries, leaving T2.
  ASSERT_EQ(project().GetAudioEntryCount(), 1);
  EXPECT_EQ(project().GetAudioEntry(0).FileName.Str(), "T2.WAF");
}

TEST_F(AudioEntryWindow, ExportSkipsEntriesOfAnotherLengthThanTheFirstSelected) {
  DropStereo();
  AddTakes(project(), home.File("takes/"), 1);
  win->PW_SelAllClick(win);
  const std::string out = home.File("mixed.wav");
  tk::AnswerNextFileDialog({out});
  win->Bu_ExportClick(win);
  int channels = 0;
  SndfileChannel(out, 0, &channels);
  // The 10-sample take has another length than the first selected entry and is skipped. Only the
  // stereo pair is written.
  EXPECT_EQ(channels, 2) << "the 10-sample take is left out";
  // The wave-edit list has no third file, matching the skipped take.
  EXPECT_EQ(AppStatus->WaveEditFiles[2], "");
}

TEST_F(AudioEntryWindow, ClosingClearsTheSelectionAndTheOpenFlag) {
  DropStereo();
  win->Close();
  tk::ProcessEvents();
  win = nullptr;
  // Closing clears both the open flag and every entry's selection, while the entries stay in the
  // project.
  EXPECT_FALSE(AppStatus->WaveWindowOpen);
  EXPECT_EQ(Selection(), (std::vector<bool>{false, false}));
}

}  // namespace
}  // namespace tw
