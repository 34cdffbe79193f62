#include "tests/program/window_sweep.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "audio/audio_project.h"
#include "core/settings/app_status.h"
#include "core/playback/plug_rec.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/support/build_paths.h"

namespace tw::test {

namespace {

constexpr const char* kKindNames[kWindowKindCount] = {
    "TrackSheet",     "AudioTracks",        "MidiMixer",        "AudioMixer",        "ChainPlayer",
    "AudioEntries",   "XYMixerMidi",        "XYMixerAudio",     "SoundCardMixer",    "EventList",
    "PianoRoll",      "ScoreRoll",          "AudioControl",     "WaveEditor",        "SoftKeyboard",
    "AudioSpectrum",  "InsertEffectEditor", "SystemEffectEditor", "SongDialog",      "ProjectDialog",
    "SettingsDialog", "MidiDeviceDialog",   "AudioDeviceDialog", "AsioDialog",       "TimingDialog",
    "ConnectionDialog", "SmfWriteDialog",   "OnlineLibrary",    "InsertSetupDialog", "AssignEffectDialog",
    "QuantizeDialog", "NoteChangeDialog",   "CreateControlDialog", "SpecialEventsDialog", "AudioRecordDialog",
};

// The track of the opened song the editors show (its first music track).
constexpr int kSweptTrack = 1;

// The window once for each page of each of its page controls (once when it
// has none).
void VisitPages(const std::string& kind, vcl::TForm& form, const std::function<void(const SweptWindow&)>& visit) {
  const std::vector<vcl::TPageControl*> pageControls = ControlsOf<vcl::TPageControl>(form);
  if (pageControls.empty()) {
    visit(SweptWindow{kind, &form, ""});
    return;
  }
  for (vcl::TPageControl* pages : pageControls) {
    const vcl::HWND handle = form.Handle();
    for (int i = 0; i < pages->PageCount(); ++i) {
      if (!pages->Pages(i)->TabVisible()) continue;
      vcl::testkit::ClickTab(pages, i);
      vcl::testkit::ProcessEvents();
      // A tab the click did not reach (scrolled out of a single row of tabs)
      // is brought forward as the bar's arrows would bring it.
      if (pages->ActivePageIndex() != i && vcl::FindControl(handle) == &form) {
        pages->SetActivePageIndex(i);
        vcl::testkit::ProcessEvents();
      }
      if (vcl::FindControl(handle) != &form) return;  // a page change that closed it
      visit(SweptWindow{kind, &form, pages->Pages(i)->Caption()});
    }
  }
}

// The request a command makes for a kind.
WindowRequest RequestFor(WindowKind kind, TMain& main) {
  WindowRequest r;
  r.owner = &main;
  switch (kind) {
    case WindowKind::EventList:
    case WindowKind::PianoRoll:
    case WindowKind::ScoreRoll:
    case WindowKind::AudioControl:
    case WindowKind::CreateControlDialog:
      r.track = kSweptTrack;
      break;
    case WindowKind::InsertEffectEditor:
    case WindowKind::SystemEffectEditor:
    case WindowKind::OnlineLibrary:
      r.track = 0;
      r.slot = 0;
      break;
    case WindowKind::QuantizeDialog:
    case WindowKind::NoteChangeDialog:
      r.target = 2;
      break;
    default:
      break;
  }
  return r;
}

// A take as a recording makes it: a mono 16-bit wave file of a tenth of a
// second at 44.1 kHz, a quiet ramp; its path.
std::string WriteMonoTake(const std::string& path) {
  constexpr uint32_t kFrames = 4410;
  auto le = [](std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  };
  std::string wav = "RIFF";
  le(wav, 36 + kFrames * 2, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, 1, 2);
  le(wav, 44100, 4);
  le(wav, 88200, 4);
  le(wav, 2, 2);
  le(wav, 16, 2);
  wav += "data";
  le(wav, kFrames * 2, 4);
  for (uint32_t i = 0; i < kFrames; ++i) le(wav, i % 256, 2);
  std::ofstream(path, std::ios::binary) << wav;
  return path;
}

}  // namespace

const char* WindowKindName(WindowKind kind) { return kKindNames[static_cast<int>(kind)]; }

std::vector<std::string> SweepWindows(ProgramKit& kit, const std::function<void(const SweptWindow&)>& visit) {
  TMain& main = kit.Main();
  kit.AnswerNextFileDialog({kit.PlaceTestFile("smf/csvmidi_ce3k.mid", "swept.mid")});
  kit.Choose(main.MF_OpenTWF);
  VisitPages("MainWindow", main, visit);

  std::vector<std::string> unopened;
  WindowRegistry& windows = main.Windows();
  for (int k = 0; k < kWindowKindCount; ++k) {
    const auto kind = static_cast<WindowKind>(k);
    if (!windows.Registered(kind)) continue;
    const std::string name = WindowKindName(kind);
    SCOPED_TRACE(name);
    bool seen = false;
    // A modal dialog is visited inside its modal loop, then cancelled.
    kit.OnNextDialog([&](vcl::TForm& dialog) {
      seen = true;
      VisitPages(name, dialog, visit);
      dialog.SetModalResult(vcl::mrCancel);
    });
    // The editor of a slot whose track is gone closes itself: the user opens
    // it on a track of the project.
    if (kind == WindowKind::InsertEffectEditor && !main.Project().ATrackExists(0)) main.Project().CreateATrack(0);
    // The wave editor without a take closes itself: it opens on the take
    // the entry or track window names, as they name it.
    if (kind == WindowKind::WaveEditor) {
      const std::string take = WriteMonoTake(kit.File("swept take.wav"));
      main.Project().AddAudioEntry(take);
      AppStatus->WaveEditFiles[0] = take;
    }
    if (kind == WindowKind::SongDialog || kind == WindowKind::ProjectDialog) {
      kit.Click(kind == WindowKind::SongDialog ? main.Bu_Song : main.Bu_Proj);
    } else if (WindowRegistry::IsModalDialog(kind)) {
      windows.ShowModal(kind, RequestFor(kind, main));
    } else if (vcl::TForm* form = windows.Open(kind, RequestFor(kind, main))) {
      seen = true;
      const vcl::HWND handle = form->Handle();
      kit.Settle();
      VisitPages(name, *form, visit);
      if (vcl::FindControl(handle) == form) form->Close();
    }
    kit.Settle();
    if (!seen) {
      kit.ForgetDialogActions();  // no dialog came to take it
      unopened.push_back(name);
    }
  }
  return unopened;
}

std::vector<std::string> SweepPlugInEditors(ProgramKit& kit, const std::function<void(const SweptWindow&)>& visit) {
  AudioProject& project = kit.Main().Project();
  PluginHost& host = project.Host();
  std::vector<std::string> silent;
  const int count = host.PluginCount();
  for (int i = 0; i < count; ++i) {
    const std::string name = host.GetPluginLongName(i);
    SCOPED_TRACE(name);
    // A track of its own, two apart: a stereo synth takes the next one too.
    const int track = 2 * i;
    TEffectSlot slot;
    slot.On = 1;
    slot.EffectType = EFX_PLUGIN;
    slot.Plug.Name = name;
    project.SetATrackEffect(track, 0, slot);
    TEffectSlot bound;
    if (!project.GetATrackEffect(track, 0, bound) || !bound.Plug.Loaded) {
      ADD_FAILURE() << "the plug-in " << name << " was not loaded into its slot";
      silent.push_back(name);
      continue;
    }
    std::set<vcl::TForm*> before;
    for (const vcl::testkit::ShownWindow& w : kit.ShownWindows()) before.insert(w.form);
    auto editors = [&] {
      std::vector<vcl::TForm*> fresh;
      for (const vcl::testkit::ShownWindow& w : kit.ShownWindows()) {
        if (w.form != nullptr && before.count(w.form) == 0) fresh.push_back(w.form);
      }
      return fresh;
    };
    CallPlug(bound.Plug.Show);
    kit.WaitFor([&] { return !editors().empty(); });
    kit.Settle();
    const std::vector<vcl::TForm*> shown = editors();
    if (shown.empty()) silent.push_back(name);
    for (vcl::TForm* form : shown) VisitPages(name, *form, visit);
    CallPlug(bound.Plug.Hide);
    kit.Settle();
    project.SetATrackEffect(track, 0, TEffectSlot{});
    kit.Settle();
  }
  return silent;
}

std::vector<vcl::TPopupMenu*> PopupMenusOf(vcl::TForm& form) {
  std::vector<vcl::TPopupMenu*> menus;
  for (int i = 0; i < form.ComponentCount(); ++i) {
    if (auto* menu = dynamic_cast<vcl::TPopupMenu*>(form.Components(i))) menus.push_back(menu);
  }
  return menus;
}

std::vector<SweptMenuItem> MenuItems(vcl::TMenuItem* root) {
  std::vector<SweptMenuItem> items;
  for (int i = 0; i < root->Count(); ++i) {
    vcl::TMenuItem* item = root->Items(i);
    items.push_back(SweptMenuItem{item->Caption(), item});
    for (SweptMenuItem& below : MenuItems(item)) {
      below.path = item->Caption() + "/" + below.path;
      items.push_back(below);
    }
  }
  return items;
}

}  // namespace tw::test
