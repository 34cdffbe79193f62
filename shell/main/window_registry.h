#pragma once
// The window registry: how the shell opens windows that live in the layers
// above it (the MIDI editors, the audio editors and mixers, the effect
// editors) and the dialogs kept from start-up. The program's entry
// (shell/program/program.cpp) registers a factory for every kind whose window
// exists; a kind without one is simply not opened, so a command that asks
// for it does nothing. Tests register recording factories.
//
// The registry also knows which of its windows are open: a window is
// remembered by its handle, which stays safe after the window is gone, so a
// window that closes itself needs to tell nobody.
//
// User-interface thread only.

#include <array>
#include <functional>
#include <vector>

#include "platform/vcl/forms.h"

namespace tw {

enum class WindowKind {
  // Tool windows: one of each, an MDI child with Tag 255 that "close all"
  // leaves open.
  TrackSheet,
  AudioTracks,
  MidiMixer,
  AudioMixer,
  ChainPlayer,
  AudioEntries,
  XYMixerMidi,
  XYMixerAudio,
  SoundCardMixer,
  // Editors: any number, MDI children.
  EventList,
  PianoRoll,
  ScoreRoll,
  AudioControl,
  WaveEditor,
  // Stay-on-top windows, one of each.
  SoftKeyboard,
  AudioSpectrum,
  // Effect editors: modeless, owned by the main window, any number; while
  // open they are in the main window's effect-editor list.
  InsertEffectEditor,
  SystemEffectEditor,
  // Dialogs made once at start-up and shown modally by their commands.
  SongDialog,
  ProjectDialog,
  // The settings and device dialogs (shell/settings): made for each use,
  // shown modally (ShowModal below) and freed when they close.
  SettingsDialog,     // the environment settings; WindowRequest::page is its first page
  MidiDeviceDialog,
  AudioDeviceDialog,
  AsioDialog,
  TimingDialog,
  ConnectionDialog,   // MIDI-to-audio connections
  SmfWriteDialog,     // the SMF export's options; its form is a SmfWriteChoice
  // The online library for one effect slot, made for each use and shown
  // modally: WindowRequest::track the audio strip (0..255 a track, -8..-1 a
  // bus, -16..-9 a master), slot the slot.
  OnlineLibrary,
  // The Do menu's dialogs (shell/main/do_choices.h says what their forms answer).
  InsertSetupDialog,
  AssignEffectDialog,
  // Dialogs of the editors that do their work themselves: quantize and event
  // change on WindowRequest::target (-1 for quantize: the input quantize),
  // controller data on the track, channel (slot) and position given, the
  // special events.
  QuantizeDialog,
  NoteChangeDialog,
  CreateControlDialog,
  SpecialEventsDialog,
  // The audio recording dialog: page 0 before a recording, 1 its settings;
  // its form is an AudioRecordChoice.
  AudioRecordDialog,
};
constexpr int kWindowKindCount = static_cast<int>(WindowKind::AudioRecordDialog) + 1;

// What a window is opened for.
struct WindowRequest {
  vcl::TComponent* owner = nullptr;  // nullptr: the application
  int track = -1;                    // editors: their track; effect editors: the track or bus
  int slot = -1;                     // effect editors: the slot
  int page = 0;                      // the settings dialog: 0 operation, 1 MIDI recording, 2 instrument map
  int target = -1;                   // the Do dialogs: the edit target
  int position = 0;                  // the controller dialog: the tick to start at
  int endPosition = -1;              // the controller dialog: the tick to end at (-1: its own)
  int preset = -1;                   // the controller dialog: the kind to offer first (-1: its own)
};

// Makes (and shows, for a modeless window) one window; nullptr when it could not.
using WindowFactory = std::function<vcl::TForm*(const WindowRequest&)>;

class WindowRegistry {
 public:
  // One window of these kinds at a time.
  static bool IsSingle(WindowKind kind);
  static bool IsTool(WindowKind kind);
  static bool IsEffectEditor(WindowKind kind);
  // Made for each use and shown modally (ShowModal).
  static bool IsModalDialog(WindowKind kind);

  // A later registration of a kind replaces the earlier.
  void Register(WindowKind kind, WindowFactory factory);
  bool Registered(WindowKind kind) const;

  // A kind of one window at a time: its open window brought to the front and
  // restored when minimised, else a new one. Other kinds: a new window.
  // nullptr, and nothing opened, when the kind is not registered or its
  // factory made nothing.
  vcl::TForm* Open(WindowKind kind, const WindowRequest& request);
  // A dialog made for each use: made by its factory, shown modally and freed
  // once it has closed; its modal result (mrOk, mrCancel ...). mrNone, and
  // nothing shown, when the kind is not registered, its factory made
  // nothing or one of its kind is open already. prepare, when given, sees the
  // dialog before it shows; read after it closed and before it is freed.
  vcl::TModalResult ShowModal(WindowKind kind, const WindowRequest& request,
                              const std::function<void(vcl::TForm&)>& read = {},
                              const std::function<void(vcl::TForm&)>& prepare = {});
  // The open windows of a kind, oldest first.
  std::vector<vcl::TForm*> OpenWindows(WindowKind kind) const;
  // The open window of a kind (the newest), nullptr when none.
  vcl::TForm* Find(WindowKind kind) const;
  bool IsOpen(WindowKind kind) const { return Find(kind) != nullptr; }

 private:
  struct Entry {
    WindowFactory factory;
    std::vector<vcl::HWND> open;
  };
  std::array<Entry, kWindowKindCount> entries_;
};

// The open effect editor windows (EffectEditorList): the main window closes
// them with its child windows. An editor that closes itself drops out.
class EffectEditorList {
 public:
  void Add(vcl::TForm* editor);
  void Remove(vcl::TForm* editor);
  // The editors still open, oldest first.
  std::vector<vcl::TForm*> Editors() const;
  int Count() const { return static_cast<int>(Editors().size()); }
  // Closes every open editor, the newest first, and empties the list.
  void CloseAll();

 private:
  std::vector<vcl::HWND> editors_;
};

// The form behind a window handle while it exists, else nullptr.
vcl::TForm* LiveForm(vcl::HWND handle);

}  // namespace tw
