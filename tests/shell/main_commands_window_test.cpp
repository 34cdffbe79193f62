// The main window's Window commands and screen presets with stand-in tool
// windows and editors: presets scaled to the client size, tool windows that a
// preset does not list closed and editors kept, the store's questions, a
// preset without a size; Close all counting editors only; one editor per
// selected track; help through the desktop's opener; the menu captions.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/mm/wave_devices.h"
#include "platform/os/ini_file.h"
#include "platform/os/open_document.h"
#include "platform/os/program_folder.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/main_menus.h"
#include "shell/settings/audio_device_dialog.h"
#include "shell/settings/settings_dialogs.h"
#include "tests/shell/main_window_case.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/shell/settings_dialog_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::MainHarness;

// Runs the main window shown and with real commands, and swaps the tool-window and editor
// factories for plain MDI children, so each test counts, sizes and closes windows without the real
// forms behind them.
class MainWindows : public test::MainWindowCase {
 protected:
  void SetUp() override {
    StartMain(Start::Shown);
    m->realCommands = true;
    vcl::Application->SetMainForm(m);
    // Any already-open tool window of these kinds is freed before re-registering, so OpenWindow
    // builds a fresh child from the factory below; every tool child carries tag 255, which Count
    // uses to tell it from editors.
    for (WindowKind kind : {WindowKind::TrackSheet, WindowKind::MidiMixer, WindowKind::AudioMixer}) {
      if (vcl::TForm* f = h->windows.Find(kind)) f->Free();
      h->windows.Register(kind, [this](const WindowRequest&) { return Child(255); });
    }
    for (WindowKind kind : {WindowKind::EventList, WindowKind::PianoRoll}) {
      h->windows.Register(kind, [this](const WindowRequest& r) {
        // Records AppStatus->EditorTrackSet at the moment each editor is built, so the per-track
        // tests can check which track every editor was opened for and in what order.
        editorTracks.push_back(AppStatus->EditorTrackSet);
        (void)r;
        // Editors carry tag 0, the value Count(0) counts.
        return Child(0);
      });
    }
    vcl::testkit::ProcessEvents();
  }
  void TearDown() override {
    h.reset();
    vcl::Application->SetMainForm(nullptr);
  }
  vcl::TForm* Child(int tag) {
    auto* f = new vcl::TForm(vcl::Application);
    f->SetFormStyle(vcl::fsMDIChild);
    f->SetTag(tag);
    // caFree makes Close destroy the child; the tests run ProcessEvents after closing so the
    // deferred free has happened before they count children.
    f->OnClose = [](vcl::TObject*, vcl::TCloseAction& a) { a = vcl::caFree; };
    f->DoCreate();
    return f;
  }
  // The client area: W wide and H usable (the bars hidden).
  void ClientSize(int w, int hgt) {
    // The window is put in the normal state first so that SetClientSize can size it; with the
    // three bars hidden the whole client area is usable, so preset bounds compare directly with
    // the sizes set here.
    m->SetWindowState(vcl::wsNormal);
    for (vcl::TControl* bar : std::initializer_list<vcl::TControl*>{m->Pa_TB, m->Pa_Control, m->Pa_Status}) {
      bar->SetVisible(false);
    }
    m->SetClientSize(w, hgt);
    vcl::testkit::ProcessEvents();
  }
  // Counts the open MDI children whose tag equals the given one: 0 for editors, 255 for tool
  // windows.
  int Count(int tag) const {
    int n = 0;
    for (int i = 0; i < m->MDIChildCount(); ++i) n += m->MDIChildren(i)->Tag() == tag ? 1 : 0;
    return n;
  }

  std::vector<int> editorTracks;
};

TEST_F(MainWindows, APresetRecalledAtTwiceTheSizeDoublesEveryBound) {
  ClientSize(1000, 600);
  ASSERT_EQ(m->ClientWidth(), 1000);
  vcl::TForm* sheet = m->OpenWindow(WindowKind::TrackSheet);
  sheet->SetBounds(100, 50, 300, 200);
  vcl::TForm* mixer = m->OpenWindow(WindowKind::MidiMixer);
  mixer->SetBounds(7, 9, 211, 101);
  m->Co_Preset->SetText("two");
  m->StorePreset();
  const std::string stored = IniFile->ReadString(kScreenPresetSection, "two", "");
  // Each field is hex of fixed width: client width 03E8 = 1000 and height 0258 = 600, then per
  // window a two-digit field followed by left, top, width and height at four digits each, e.g.
  // 0064 0032 012C 00C8 for the sheet's 100, 50, 300, 200.
  EXPECT_EQ(stored, "03E80258" "01" "00640032012C00C8" "02" "0007000900D30065");
  EXPECT_EQ(m->Co_Preset->Items()->Count(), 1);

  // Elsewhere the mixer is closed, another tool window and an editor open.
  mixer->Close();
  vcl::TForm* other = m->OpenWindow(WindowKind::AudioMixer);
  ASSERT_NE(other, nullptr);
  m->OpenWindow(WindowKind::EventList);
  vcl::testkit::ProcessEvents();
  // The client is now exactly twice the stored 1000 by 600, so every recalled bound doubles: the
  // sheet's 100, 50, 300, 200 become 200, 100, 600, 400 and the mixer's 7, 9, 211, 101 become 14,
  // 18, 422, 202.
  ClientSize(2000, 1200);
  m->RecallPreset("two");
  vcl::testkit::ProcessEvents();
  // The audio mixer is absent from the preset and closes on recall, while the event list editor
  // opened after storing survives.
  EXPECT_FALSE(h->windows.IsOpen(WindowKind::AudioMixer)) << "an unlisted tool window closes";
  EXPECT_EQ(Count(0), 1) << "editors stay";
  sheet = h->windows.Find(WindowKind::TrackSheet);
  mixer = h->windows.Find(WindowKind::MidiMixer);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(sheet->BoundsRect(), vcl::Rect(200, 100, 200 + 600, 100 + 400));
  EXPECT_EQ(mixer->BoundsRect(), vcl::Rect(14, 18, 14 + 422, 18 + 202));
}

TEST_F(MainWindows, StoringAsksBeforeOverwritingAndAnEmptyNameOnlyInforms) {
  // An empty name only shows a message and writes nothing to the preset section.
  m->Co_Preset->SetText("");
  m->StorePreset();
  auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x40000F14));
  EXPECT_TRUE(IniFile->ReadSection(kScreenPresetSection).empty());

  IniFile->WriteString(kScreenPresetSection, "one", "0001000101");
  m->Co_Preset->SetText("one");
  // Answering No to the overwrite question leaves the stored value untouched; Yes on the next
  // store replaces it, and DeletePreset then removes the key so the default empty string comes
  // back.
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  m->StorePreset();
  boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x40000F16));
  EXPECT_EQ(IniFile->ReadString(kScreenPresetSection, "one", ""), "0001000101");
  vcl::testkit::AnswerNextMessageBox(vcl::IDYES);
  m->StorePreset();
  EXPECT_NE(IniFile->ReadString(kScreenPresetSection, "one", ""), "0001000101");
  m->DeletePreset();
  EXPECT_EQ(IniFile->ReadString(kScreenPresetSection, "one", ""), "");
}

TEST_F(MainWindows, AScreenNameThatWouldNotReadBackIsRefusedWithAMessage) {
  struct Case {
    const char* name;
    bool stored;  // else refused with a message and nothing written
  };
  // Refused are names containing '=', starting with '[' or ';', with a leading or trailing space,
  // or with a line break; a ';' or '[' inside the name and non-ASCII text are stored.
  const Case cases[] = {
      {"mix=big", false}, {"[Screen]", false}, {";old", false}, {" wide", false},
      {"wide ", false},   {"a\nb", false},    {"x;[y]", true}, {"画面 1", true},
  };
  // Accepted names in order of storing; after each case the section's keys and finally the combo's
  // items must equal exactly this list, so a refused name never appears in either.
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    m->Co_Preset->SetText(c.name);
    m->StorePreset();
    const auto boxes = vcl::testkit::TakeMessageBoxes();
    if (c.stored) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      listed.push_back(c.name);
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].text, IniNameFaultText(CheckIniName(c.name))) << c.name;
      EXPECT_EQ(boxes[0].caption, GetUIText(0x40000F15));
    }
    EXPECT_EQ(IniFile->ReadSection(kScreenPresetSection), listed) << c.name;
  }
  EXPECT_EQ(m->Co_Preset->Items()->ToVector(), listed);
}

TEST_F(MainWindows, APresetWithoutASizeOrWithBrokenGroupsOpensNothingOfThem) {
  ClientSize(800, 400);
  struct Case {
    const char* value;
    bool sheetOpens;
  };
  // In order: zero width, zero height, a non-hex digit in the bounds, a well-formed preset, and an
  // unknown two-digit window field; only the well-formed value opens the track sheet.
  for (Case c : {Case{"0000025801" "0064003201F400C8", false}, Case{"03E8000001" "0064003201F400C8", false},
                 Case{"03E8025801" "00G4003201F400C8", false}, Case{"03E8025801" "0064003201F400C8", true},
                 Case{"03E8025844" "0064003201F400C8", false}}) {
    SCOPED_TRACE(c.value);
    IniFile->WriteString(kScreenPresetSection, "p", c.value);
    m->RecallPreset("p");
    vcl::testkit::ProcessEvents();
    EXPECT_EQ(h->windows.IsOpen(WindowKind::TrackSheet), c.sheetOpens);
  }
}

TEST_F(MainWindows, StoredFieldsKeepTheirWidthForNegativeAndHugeBounds) {
  ClientSize(1000, 600);
  vcl::TForm* sheet = m->OpenWindow(WindowKind::TrackSheet);
  sheet->SetBounds(-20, 10, 70000, 200);
  m->Co_Preset->SetText("wide");
  m->StorePreset();
  // Out-of-range bounds are clamped to the four-digit field: left -20 is stored as 0000 and width
  // 70000 as FFFF, so every field keeps its width.
  EXPECT_EQ(IniFile->ReadString(kScreenPresetSection, "wide", ""), "03E80258" "01" "0000000AFFFF00C8");
}

TEST_F(MainWindows, CloseAllCountsEditorsOnly) {
  m->OpenWindow(WindowKind::TrackSheet);
  m->CloseAllEditors();
  // With only a tool window open there is no editor to count, so no question is asked.
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty()) << "only tool windows: nothing asked";
  AppStatus->EditorTrackSet = -1;
  m->OpenWindow(WindowKind::EventList);
  m->OpenWindow(WindowKind::PianoRoll);
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  m->CloseAllEditors();
  auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Two editors are open, so the question carries the count "2"; answering No keeps both, Yes
  // closes the editors while the tool window with tag 255 stays.
  EXPECT_EQ(boxes[0].text, GetUITextArg(0x40000F0E, "2"));
  vcl::testkit::ProcessEvents();
  EXPECT_EQ(Count(0), 2);
  vcl::testkit::AnswerNextMessageBox(vcl::IDYES);
  m->CloseAllEditors();
  vcl::testkit::ProcessEvents();
  EXPECT_EQ(Count(0), 0);
  EXPECT_EQ(Count(255), 1);
}

TEST_F(MainWindows, OneEditorPerSelectedTrackAsksAboveFive) {
  Song& song = LiveSong();
  for (int t = 3; t <= 8; ++t) {
    song.CreateTrack(t);
    song.SelectTrack(t, true);
  }
  // Six tracks (3 to 8) are selected, more than five, so a question comes first; answering No
  // opens no editor at all.
  vcl::testkit::AnswerNextMessageBox(vcl::IDNO);
  m->EditorPerTrack(WindowKind::EventList);
  auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUITextArg(0x40000F0C, "6"));
  EXPECT_TRUE(editorTracks.empty());
  // With track 8 unselected five tracks remain, which opens one editor each, in track order,
  // without asking.
  song.SelectTrack(8, false);
  m->EditorPerTrack(WindowKind::EventList);
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
  EXPECT_EQ(editorTracks, (std::vector<int>{3, 4, 5, 6, 7}));
  editorTracks.clear();
  m->EditorOfAllTracks(WindowKind::PianoRoll);
  // The all-tracks editor is opened with the track value -2 rather than one editor per track.
  EXPECT_EQ(editorTracks, std::vector<int>{-2});
  for (int t = 0; t < kTrackSlots; ++t) song.SelectTrack(t, false);
  editorTracks.clear();
  m->NewEditor(WindowKind::EventList);
  EXPECT_TRUE(editorTracks.empty()) << "no track selected: no new editor";
}

TEST_F(MainWindows, HelpOpensTheFirstFileThereIsThroughTheDesktopsOpener) {
  // A stand-in opener on the PATH that writes down its arguments.
  const std::string bin = home.File("bin");
  fs::create_directories(bin);
  const std::string log = home.File("opened.txt");
  // The stub appends each of its arguments on a line of its own, so a single line in the log
  // proves the text reached it as one argument.
  ASSERT_TRUE(test::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n"));
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // The stub's folder goes first on PATH so the desktop opener resolves to it; the old PATH is
  // restored at the end of the test.
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  const std::string folder = ProgramFolder();
  ASSERT_TRUE(test::WriteFile(folder + "texthelp.txt", "help"));
  m->MH_Contents->Click();
  EXPECT_EQ(test::ReadFile(log), folder + "texthelp.txt\n");
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());

  fs::remove(folder + "texthelp.txt");
  // With no help file left to open, a message is shown instead of calling the opener.
  m->MH_Contents->Click();
  auto boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetUIText(0x40000F08));

  // A web page only when the key holds a web address; the text is one argument.
  fs::remove(log);
  m->MH_HP->Click();
  EXPECT_FALSE(fs::exists(log));
  IniFile->WriteString(kMainSection, "WebPage", "https://example.org/a b;c");
  m->MH_HP->Click();
  EXPECT_EQ(test::ReadFile(log), "https://example.org/a b;c\n");
  // A value that is not a web address opens nothing, so the log keeps only the earlier line.
  IniFile->WriteString(kMainSection, "WebPage", "/bin/sh");
  m->MH_HP->Click();
  EXPECT_EQ(test::ReadFile(log), "https://example.org/a b;c\n");

  // An opener that fails counts as failed.
  ASSERT_TRUE(test::WriteFile(bin + "/xdg-open", "#!/bin/sh\nexit 4\n"));
  ASSERT_TRUE(test::WriteFile(home.File("doc.txt"), "x"));
  // The stub now exits with status 4, and OpenDocument reports that as failure.
  EXPECT_FALSE(OpenDocument(home.File("doc.txt")));
  setenv("PATH", path.c_str(), 1);
}

TEST_F(MainWindows, MenuCaptionsComeFromTheTextTableAndEmptyTextsKeepTheForms) {
  m->MF_ReOpen->SetCaption("Recent");
  m->MF_NewTWF->SetCaption("&New");
  m->ME_Cut->SetCaption("Cu&t");
  // Captions are replaced from the text table; an entry that is empty leaves the caption set on
  // the form.
  m->CallLocalizeMenus();
  EXPECT_EQ(m->MF_ReOpen->Caption(), GetUIText(0x007));
  EXPECT_EQ(m->MF_NewTWF->Caption(), GetUIText(0x001).empty() ? "&New" : GetUIText(0x001));
  EXPECT_EQ(m->ME_Cut->Caption(), "Cu&t") << "the check timer captions the edit items";
  EXPECT_EQ(m->ME_Undo->Caption().find('*'), std::string::npos);
}

TEST_F(MainWindows, TheStatusBarShowsHintsAndDeactivationClosesThePortsWhenAsked) {
  m->CallInstallHintHandler();
  struct Case {
    const char* hint;
    std::string shown;
  };
  // A hint of '$' plus a hex number is looked up in the text table, one that does not parse shows
  // "Ready", and any other hint is shown as it is.
  for (const Case& c : {Case{"$40000F22", GetUIText(0x40000F22)}, Case{"$zz", "Ready"}, Case{"plain", "plain"}}) {
    vcl::Application->SetHint(c.hint);
    EXPECT_EQ(m->Pa_Status->Panels(0)->Text(), c.shown) << c.hint;
  }

  ASSERT_TRUE(LiveMidiPorts().IsOpen());
  AppSetting->SetCloseMIDIOnDeactivate(false);
  // With the setting off, deactivating the window leaves the MIDI ports open.
  m->CallActivate(false);
  EXPECT_TRUE(LiveMidiPorts().IsOpen());
  AppSetting->SetCloseMIDIOnDeactivate(true);
  LiveSequencer().transport.SetPlaying(true);
  // With the setting on, deactivating closes the ports and stops playback; activating again
  // reopens them.
  m->CallActivate(false);
  EXPECT_FALSE(LiveMidiPorts().IsOpen());
  EXPECT_FALSE(LiveSequencer().transport.GetPlaying());
  m->CallActivate(true);
  EXPECT_TRUE(LiveMidiPorts().IsOpen());
  AppSetting->SetCloseMIDIOnDeactivate(false);
}

// A device chosen in the audio device dialog that does not open (here one
// that someone else holds) is named in a message when the dialog closes,
// and again at the check timer only when the devices that fail change.
TEST_F(MainWindows, AnAudioDeviceThatDoesNotOpenIsToldOfOnceAfterTheDialog) {
  RegisterSettingsDialogs(h->windows);
  const int broken = 1;  // Virtual Wave Out 2, held below
  WaveOutHandle* held = nullptr;
  // Opening the device here first holds it, so the main window's own attempt to open it fails with
  // the in-use message.
  ASSERT_EQ(waveOutOpen(&held, broken, MakeWaveFormat(44100, 16), nullptr, 0), WAVE_NOERROR);
  vcl::testkit::TakeMessageBoxes();
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    auto* d = dynamic_cast<TFo_ADevice*>(form);
    ASSERT_NE(d, nullptr);
    test::ChooseInCellList(d->Gr_WaveOut, TFo_ADevice::kOutColDevice, 0, d->Co_OutDev, broken + 1);
    vcl::testkit::Click(d->Bu_OK);
  });
  vcl::testkit::ChooseMenuItem(m->MS_ADevice);
  std::vector<vcl::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Audio devices");
  EXPECT_NE(boxes[0].text.find("Wave Out 1: Virtual Wave Out 2 - it is in use"), std::string::npos) << boxes[0].text;
  // The check timer's tick does not repeat the message while the set of failing devices stays the
  // same.
  m->Tick();
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty()) << "told once";

  // Back on a virtual output: nothing to tell.
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    auto* d = dynamic_cast<TFo_ADevice*>(form);
    ASSERT_NE(d, nullptr);
    test::ChooseInCellList(d->Gr_WaveOut, TFo_ADevice::kOutColDevice, 0, d->Co_OutDev, 1);
    vcl::testkit::Click(d->Bu_OK);
  });
  vcl::testkit::ChooseMenuItem(m->MS_ADevice);
  m->Tick();
  EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
  // After switching back, output 0 opens, so neither the dialog nor the tick has anything to tell;
  // closing the held device afterwards must still succeed.
  EXPECT_TRUE(LiveAudioEngine().IsWaveOutDeviceOpen(0));
  EXPECT_EQ(waveOutClose(held), WAVE_NOERROR);
}

}  // namespace
}  // namespace tw
