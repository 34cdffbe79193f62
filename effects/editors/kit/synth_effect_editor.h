#pragma once
// The system-effect editor of a synth's own output: the synth libraries with
// two system effects on their output (each a 676-byte record of their state
// block, whose first 72 bytes are laid out as an effect slot's head: On,
// three pad bytes, EffectType, P0..P15) open it for either record. It is the
// program's system-effect editor without a slot, a preview or a timer: every
// change is copied into the record at once (all 676 bytes) and the record's
// set-up flag raised, so that the synth sets the effect up again; the 604
// bytes after the head pass through unchanged. The record is the synth's
// live one, which its audio side reads and writes meanwhile: it is read and
// written a field at a time with relaxed atomic accesses of the field's width
// (a record aligned to 4 bytes, as a synth's is). "Drylevel" defaults to 100
// (a synth's output counts as a master output). Presets are the program's
// system-effect presets: keys "SE" + name of section "EFX" of the settings
// file beside the running program, which the window opens itself.
//
// User-interface thread only.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/editors/kit/effect_type_editor.h"

namespace tw {

inline constexpr int kSynthEffectRecordSize = 676;
inline constexpr int kSynthEffectHeadSize = 72;

namespace detail {
// Holds the window's own settings file, made before the editor it feeds.
struct SynthPresetFile {
  SynthPresetFile();
  ~SynthPresetFile();
  std::unique_ptr<TIniFile> PresetFile;
};
}  // namespace detail

class TFo_SynthSE : private detail::SynthPresetFile, public TEffectTypeEditor {
 public:
  // types: the synth's copy of the system-effect code list with its names.
  TFo_SynthSE(vcl::TComponent* owner, EffectTypeList types);
  ~TFo_SynthSE() override;

  // The record being edited and its set-up flag; set before showing.
  uint8_t* SynthEffect = nullptr;
  std::atomic<uint8_t>* SynthPending = nullptr;
  std::string CaptionText;  // "Surround effect"
  std::array<uint8_t, kSynthEffectRecordSize> OldEffect{};
  std::array<uint8_t, kSynthEffectRecordSize> Effect{};

  TIniFile* Presets() const { return PresetFile.get(); }

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void Bu_OKClick(vcl::TObject* Sender) override;
  void Bu_CancelClick(vcl::TObject* Sender) override;

 protected:
  uint8_t& HeadOn() override { return head_.On; }
  int32_t& HeadType() override { return head_.EffectType; }
  ParamArray& HeadParams() override { return head_.Params; }
  bool MasterOutput() const override { return true; }
  void WriteThrough(bool pump) override;
  std::string MessageCaption() const override { return CaptionText; }

 private:
  struct Head {
    uint8_t On = 0;
    int32_t EffectType = -1;
    int32_t Params[16] = {};
  };
  static Head ReadHead(const uint8_t* record);
  static void WriteHead(const Head& head, uint8_t* record);
  void CopyToRecord(const std::array<uint8_t, kSynthEffectRecordSize>& bytes);

  Head head_;
  EffectTypeList types_;
};

// How a synth's front panel opens it: owned by the panel, its right edge at
// the panel's right edge and its top a third of the way down the panel,
// shown modally on the record and flag, freed afterwards.
void ShowSynthEffectEditor(vcl::TForm* panel, uint8_t* record, std::atomic<uint8_t>* pending, EffectTypeList types);

}  // namespace tw
