#pragma once
// The insertion-effect editor TFo_IE and the system-effect editor TFo_SE:
// the window in which the user chooses the built-in effect of one slot (of an
// audio track, or of a bus or master output), switches it on and off, sets
// its parameters row by row and keeps named presets ("IE" + name or "SE" +
// name in section "EFX" of the settings file).
//
// Modes (Mode, set before showing):
//   0 live: every change is stored into the slot at once (SetATrackEffect /
//     SetBusEffect) and the window follows the slot every 20 ms; it closes
//     when the slot turns into a plug-in (or its track is deleted); the
//     plug-in it was opened on, not yet written over, does not close it.
//     Modeless, frees itself when closed. OK closes; Cancel writes back the
//     slot as it was.
//   1 wave editor (modal): changes go to track 0 slot 0 (insertion) or slot
//     0 of the default output's master (system), which Preview plays; OK and
//     Cancel write back what was there; OK sets Mode 2 and the caller reads
//     Effect.
//   3 assignment dialog (insertion only, modal): nothing is written; OK
//     sets Mode 2 and the caller reads Effect.
// A slot that holds a plug-in is opened as "no effect" (the plug-in's own
// window is hidden).
//
// User-interface thread only.

#include <cstdint>
#include <string>

#include "audio/mix_records.h"
#include "effects/dsp/effect_codes.h"
#include "effects/editors/editor_host.h"
#include "effects/editors/kit/effect_type_editor.h"

namespace tw {

class TEffectSlotEditor : public TEffectTypeEditor {
 public:
  TEffectSlotEditor(vcl::TComponent* owner, EffectSide side, EffectEditorHost& host);
  ~TEffectSlotEditor() override;

  int PreviewTick = 0;
  int SlotNo = 0;
  int Mode = 0;
  TEffectSlot OldEffect;
  TEffectSlot Effect;

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Bu_OKClick(vcl::TObject* Sender) override;
  void Bu_CancelClick(vcl::TObject* Sender) override;
  void Ti_CheckPlayingTimer(vcl::TObject* Sender) override;

 protected:
  // The slot: whether the editor has one to write to, reading and writing it.
  virtual bool HasSlot() const = 0;
  virtual bool ReadSlot(TEffectSlot& out) = 0;
  virtual void WriteSlot(const TEffectSlot& s) = 0;
  // Mode 0: the slot is gone (its track deleted); the editor closes.
  virtual bool SlotGone() { return false; }
  // The slot as the window opens on it.
  virtual TEffectSlot InitialSlot() = 0;
  virtual std::string WindowCaption() const = 0;
  virtual bool PreviewShown() const = 0;

  uint8_t& HeadOn() override { return Effect.On; }
  int32_t& HeadType() override { return Effect.EffectType; }
  ParamArray& HeadParams() override { return Effect.Params; }
  void WriteThrough(bool pump) override;
  // Every write of the editor's into the slot: after it the slot no longer
  // holds the plug-in the window was opened on.
  void StoreSlot(const TEffectSlot& s);
  // Preview: ends a count-in or recording, else starts or stops the
  // transport (playing: its state at the press), in audio play mode with
  // the audio side made ready first.
  void TogglePreviewTransport(bool playing);

  EffectEditorHost& host_;

 private:
  // Mode 0 opened on a plug-in slot: the window shows it as "No effect", but
  // the slot keeps that plug-in until the editor first writes. Meanwhile the
  // follow tick must not take it for a plug-in that has just arrived and
  // close the window under the user.
  bool keepsOpenedPlugIn_ = false;
  TPlugRec openedPlugIn_;
};

// The insertion-effect editor of one insert slot of an audio track.
class TFo_IE : public TEffectSlotEditor {
 public:
  explicit TFo_IE(vcl::TComponent* owner, EffectEditorHost& host = LiveEditorHost());
  int TrackNo = -1;  // the audio track, -1 none (mode 3)

  void Bu_PreviewClick(vcl::TObject* Sender) override;

 protected:
  bool HasSlot() const override { return TrackNo >= 0; }
  bool ReadSlot(TEffectSlot& out) override;
  void WriteSlot(const TEffectSlot& s) override;
  bool SlotGone() override;
  TEffectSlot InitialSlot() override;
  std::string WindowCaption() const override;
  std::string MessageCaption() const override;
  bool PreviewShown() const override { return Mode == 1; }
};

// The system-effect editor of one slot of a bus (0..7) or master output
// (-8..-1, master BusNo + 9).
class TFo_SE : public TEffectSlotEditor {
 public:
  explicit TFo_SE(vcl::TComponent* owner, EffectEditorHost& host = LiveEditorHost());
  int BusNo = 0;

  // "Surround effect" on a surround layout, else "Stereo effect".
  std::string CaptionText() const;
  void Bu_PreviewClick(vcl::TObject* Sender) override;

 protected:
  bool HasSlot() const override { return true; }
  bool ReadSlot(TEffectSlot& out) override;
  void WriteSlot(const TEffectSlot& s) override;
  TEffectSlot InitialSlot() override;
  std::string WindowCaption() const override;
  std::string MessageCaption() const override { return CaptionText(); }
  bool PreviewShown() const override { return Mode != 0; }
  bool MasterOutput() const override { return BusNo < 0; }
};

// Made as the program's window registry opens them: a modeless live editor
// of the slot, shown. trackOrBus: the track 0..255 (insertion) or the bus
// -8..7 (system). nullptr for a track, bus or slot out of range.
TFo_IE* OpenInsertEffectEditor(vcl::TComponent* owner, int track, int slot,
                               EffectEditorHost& host = LiveEditorHost());
TFo_SE* OpenSystemEffectEditor(vcl::TComponent* owner, int bus, int slot,
                               EffectEditorHost& host = LiveEditorHost());

}  // namespace tw
