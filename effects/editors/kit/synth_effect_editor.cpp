/*
 * Opens a modal system-effect editor on a synth's live 676-byte effect record, with presets from a
 * settings file the window opens for itself. On show, the live record is snapshotted into
 * OldEffect and copied into Effect, and its head is unpacked into head_, which the base editor
 * edits through HeadOn, HeadType and HeadParams. Each WriteThrough packs head_ back into Effect
 * and stores the whole record. Cancel stores the snapshot back, while OK only closes. Every access
 * to the live record goes through LoadRecord and StoreRecord, field by field.
 */
#include "effects/editors/kit/synth_effect_editor.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "core/texts/ui_text.h"
#include "effects/dsp/effect_state.h"
#include "effects/editors/kit/editor_font.h"
#include "platform/os/ini_file.h"
#include "platform/os/program_folder.h"
#include "platform/rt/relaxed_fields.h"

namespace tw {

namespace {

// Text id looked up with GetUIText on each show, for both the window caption and the message
// caption.
constexpr int32_t kTextSurroundCaption = 0x40180F4B;

// 392 pixels wide, the picture in fixed greys.
EffectEditorLayout SynthLayout() {
  EffectEditorLayout l;
  l.ClientWidth = 392;
  l.ClientHeight = 273;
  l.LaneWidth = 209;
  l.EditLeft = 320;
  l.UnitLeft = 368;
  l.StoreLeft = 248;
  l.SwitchLeft = 248;
  l.ButtonLeft = 320;
  l.Gradient1 = 0xB0B0B0;
  l.Gradient2 = 0x909090;
  l.Noise1 = 0x404040;
  l.Noise2 = 0x303030;
  l.LaneLight = 0x606060;
  l.LaneShadow = 0xE0E0E0;
  return l;
}

// The record's fields by width: On and the three pad bytes, then EffectType
// and P0..P15, then the tail's bytes. The synth's audio side reads the head
// and writes On and EffectType (controller 121) while this window is open, so
// the record is read and written a field at a time with relaxed atomic
// accesses of the field's width: neither side ever sees a torn field.
struct FieldRun {
  // Offset and Size are byte counts within the record, and Width is the byte width of each field
  // in the run, so Size is a whole multiple of Width: the middle run is 72 - 4 = 68 bytes, or
  // seventeen 4-byte fields.
  size_t Offset, Size, Width;
};
// The three runs lie end to end (0..3, 4..71, 72..675), so together they cover all 676 bytes with
// no gap or overlap.
constexpr FieldRun kRecordFields[] = {
    {0, 4, 1}, {4, kSynthEffectHeadSize - 4, 4}, {kSynthEffectHeadSize, kSynthEffectRecordSize - kSynthEffectHeadSize, 1}};

// Copies the live record into a plain buffer run by run; only the live side needs the atomic
// accesses.
void LoadRecord(const uint8_t* live, uint8_t* out) {
  for (const FieldRun& f : kRecordFields) LoadFieldsRelaxed(live + f.Offset, out + f.Offset, f.Size, f.Width);
}

void StoreRecord(uint8_t* live, const uint8_t* in) {
  for (const FieldRun& f : kRecordFields) StoreFieldsRelaxed(live + f.Offset, in + f.Offset, f.Size, f.Width);
}

}  // namespace

detail::SynthPresetFile::SynthPresetFile()
    : PresetFile(std::make_unique<TIniFile>(ProgramFolder() + "tonwerk.ini")) {}
detail::SynthPresetFile::~SynthPresetFile() = default;

TFo_SynthSE::TFo_SynthSE(vcl::TComponent* owner, EffectTypeList types)
    : TEffectTypeEditor(owner, EffectSide::kSystem, SynthLayout(), PresetFile.get()), types_(std::move(types)) {
  SetName("Fo_SE");
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

TFo_SynthSE::~TFo_SynthSE() = default;

// Works on a plain copy, never on the live record. The memcpy calls read the 4-byte fields at
// offsets 4 and 8 without alignment or aliasing assumptions, and the pad bytes 1..3 are not read.
TFo_SynthSE::Head TFo_SynthSE::ReadHead(const uint8_t* record) {
  Head h;
  h.On = record[0];
  std::memcpy(&h.EffectType, record + 4, 4);
  std::memcpy(h.Params, record + 8, sizeof h.Params);
  return h;
}

// Rewrites only bytes 0, 4..7 and 8..71, so the pad bytes and the 604-byte tail keep whatever the
// buffer already held.
void TFo_SynthSE::WriteHead(const Head& head, uint8_t* record) {
  record[0] = head.On;
  std::memcpy(record + 4, &head.EffectType, 4);
  std::memcpy(record + 8, head.Params, sizeof head.Params);
}

// The record is stored before the flag is raised, so a synth that sees the flag also finds the new
// record. Either pointer may be null, and that step is then skipped.
void TFo_SynthSE::CopyToRecord(const std::array<uint8_t, kSynthEffectRecordSize>& bytes) {
  if (SynthEffect != nullptr) StoreRecord(SynthEffect, bytes.data());
  if (SynthPending != nullptr) SynthPending->store(1);
}

void TFo_SynthSE::FormCreate(vcl::TObject* /*Sender*/) { ApplyEditorDialogFont(*Font()); }

// OldEffect is the snapshot that Cancel restores. A plug-in type is turned into kEfxNone in the
// snapshot itself, so Cancel also writes back none rather than the plug-in.
void TFo_SynthSE::FormShow(vcl::TObject* /*Sender*/) {
  CaptionText = GetUIText(kTextSurroundCaption);
  OpenHeader(types_, CaptionText);
  if (SynthEffect != nullptr) LoadRecord(SynthEffect, OldEffect.data());
  Head old = ReadHead(OldEffect.data());
  if (old.EffectType == kEfxPlugin) {
    old.EffectType = kEfxNone;
    WriteHead(old, OldEffect.data());
  }
  Effect = OldEffect;
  head_ = old;
  FinishOpening();
  // Only the enable box is offered; the preview button is hidden because every change already
  // reaches the synth directly.
  Ch_Enabled->SetVisible(true);
  Bu_Preview->SetVisible(false);
}

// head_ is packed into Effect first so the stored record carries the edits. With pump set, pending
// messages are processed after the store.
void TFo_SynthSE::WriteThrough(bool pump) {
  WriteHead(head_, Effect.data());
  CopyToRecord(Effect);
  if (pump) vcl::Application->ProcessMessages();
}

// Every change has already been written through, so OK has nothing left to store.
void TFo_SynthSE::Bu_OKClick(vcl::TObject* /*Sender*/) { Close(); }

void TFo_SynthSE::Bu_CancelClick(vcl::TObject* /*Sender*/) {
  CopyToRecord(OldEffect);
  Close();
}

// caHide keeps the form object alive; ShowSynthEffectEditor frees it after ShowModal returns.
void TFo_SynthSE::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  SetMouseCapture(false);
  FreeRows();
  RowCount = 0;
  Action = vcl::caHide;
}

// The record and flag are set before ShowModal, because FormShow reads them. For a panel at left
// 100 and width 600, the editor's left is 700 minus its own width; the top is panel top plus
// Height() / 3 in integer division. With no panel, the position is left as it is.
void ShowSynthEffectEditor(vcl::TForm* panel, uint8_t* record, std::atomic<uint8_t>* pending, EffectTypeList types) {
  auto* editor = vcl::CreateForm<TFo_SynthSE>(panel, std::move(types));
  editor->SynthEffect = record;
  editor->SynthPending = pending;
  if (panel != nullptr) {
    editor->SetLeft(panel->Left() + panel->Width() - editor->Width());
    editor->SetTop(panel->Top() + panel->Height() / 3);
  }
  editor->ShowModal();
  editor->Free();
}

}  // namespace tw
