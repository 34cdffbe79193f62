/*
 * Holds the slot editor behaviour shared by the insertion editor and the system editor. On
 * showing, it opens the header with the side's type list, takes the starting slot from InitialSlot
 * and keeps a copy in OldEffect for OK and Cancel. Every write goes through StoreSlot to the
 * subclass's WriteSlot. In live mode a timer copies outside changes of the slot back into Effect,
 * and closes the window when the slot turns into another plug-in or disappears. Subclasses supply
 * only slot access, the starting slot, captions and how Preview drives the transport.
 */
#include "effects/editors/effect_slot_editor.h"

#include <algorithm>

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/editors/kit/editor_font.h"
#include "widgets/fdib.h"

namespace tw {

namespace {

constexpr int32_t kTextInsertCaption = 0x40180F00;
constexpr int32_t kTextStereo = 0x40180F46;
constexpr int32_t kTextSurround = 0x40180F4B;

// System colours are resolved to RGB first, then red and blue are exchanged to give the byte order
// TPixel uses.
TPixel KitColor(vcl::TColor c) { return SwapRedBlue(static_cast<TPixel>(vcl::ColorToRGB(c))); }

// The program's editors: 481 pixels wide, the picture in shades of the
// button shadow colour blended half-way with white.
EffectEditorLayout ProgramLayout() {
  EffectEditorLayout l;
  const TPixel base = BlendColor(KitColor(vcl::clBtnShadow), 0xFFFFFF, 0.5f);
  l.Gradient1 = BlendColor(0xFFFFFF, base, 0.8f);
  l.Gradient2 = ScaleBrightness(base, 0.9f);
  l.Noise1 = ScaleBrightness(base, 0.1f);
  l.Noise2 = ScaleBrightness(base, 0.05f);
  l.LaneLight = ScaleBrightness(base, 0.75f);
  l.LaneShadow = BlendColor(0xFFFFFF, base, 0.25f);
  return l;
}

// The menu list of a side with the long names.
EffectTypeList ProgramTypes(EffectSide side) {
  EffectTypeList list;
  const bool insert = side == EffectSide::kInsert;
  const int count = insert ? InsertEffectTypeCount() : SysEffectTypeCount();
  for (int i = 0; i < count; ++i) {
    // Menu index i maps to an effect code; Codes and Names stay parallel, one entry per index.
    const int code = insert ? InsertEffectIndexToCode(i) : SysEffectIndexToCode(i);
    list.Codes.push_back(code);
    list.Names.push_back(insert ? GetIEffectName(code) : GetSEffectName(code));
  }
  return list;
}

// One loaded instance (or, unloaded, one stored name): a slot given a new
// instance of the same library runs from another private copy.
bool SamePlugIn(const TPlugRec& a, const TPlugRec& b) {
  // Handle, name and loaded path must all match; a reload of the same library has another handle
  // or path and counts as a different plug-in.
  return a.Handle == b.Handle && a.Name == b.Name && a.LoadedPath == b.LoadedPath;
}

}  // namespace

TEffectSlotEditor::TEffectSlotEditor(vcl::TComponent* owner, EffectSide side, EffectEditorHost& host)
    : TEffectTypeEditor(owner, side, ProgramLayout(), host.Settings()), host_(host) {
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

TEffectSlotEditor::~TEffectSlotEditor() = default;

// ---- creation and opening

void TEffectSlotEditor::FormCreate(vcl::TObject* /*Sender*/) {
  ApplyEditorDialogFont(*Font());
  // The song position at creation is where Preview later locates back to.
  PreviewTick = host_.GetSongPosition();
  Mode = 0;
}

void TEffectSlotEditor::FormShow(vcl::TObject* /*Sender*/) {
  OpenHeader(ProgramTypes(Side()), WindowCaption());
  OldEffect = InitialSlot();
  // Only live mode follows the slot, so only live mode needs to remember the plug-in it opened on.
  keepsOpenedPlugIn_ = Mode == 0 && OldEffect.EffectType == EFX_PLUGIN;
  if (keepsOpenedPlugIn_) openedPlugIn_ = OldEffect.Plug;
  if (OldEffect.EffectType == EFX_PLUGIN) {
    // The editor turns a plug-in slot into a built-in one: the plug-in's own
    // window goes.
    if (OldEffect.Plug.Loaded != 0 && OldEffect.Plug.Hide != nullptr) OldEffect.Plug.Hide();
    OldEffect.EffectType = EFX_NONE;
  }
  Effect = OldEffect;
  FinishOpening();
  // The on/off box shows only in live mode; Preview shows only where PreviewShown allows it.
  Ch_Enabled->SetVisible(Mode == 0);
  Bu_Preview->SetVisible(PreviewShown());
  // Starts the follow and transport-state timer, which FormClose stops.
  Ti_CheckPlaying->SetEnabled(true);
}

// ---- writing through

void TEffectSlotEditor::StoreSlot(const TEffectSlot& s) {
  // Cleared before the write: from then on, a plug-in found in the slot is a new one, and it
  // closes the window.
  keepsOpenedPlugIn_ = false;
  WriteSlot(s);
}

void TEffectSlotEditor::WriteThrough(bool pump) {
  if (HasSlot()) StoreSlot(Effect);
  // Pumping lets pending window messages run straight after the write.
  if (pump) vcl::Application->ProcessMessages();
}

void TEffectSlotEditor::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // In modes 1 and 3, OK restores the old slot where one exists and sets Mode 2 as the caller's
  // signal; in live mode, OK only closes and keeps what was written.
  if (Mode > 0) {
    if (HasSlot()) StoreSlot(OldEffect);
    Mode = 2;
  }
  Close();
}

void TEffectSlotEditor::Bu_CancelClick(vcl::TObject* /*Sender*/) {
  // Cancel restores the old slot in every mode that has one, and leaves Mode as it was, so callers
  // never see 2.
  if (HasSlot()) StoreSlot(OldEffect);
  Close();
}

void TEffectSlotEditor::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // The timer and mouse capture stop before the rows go. Live windows free themselves, while the
  // others only hide, so the caller can still read Mode and Effect before freeing.
  Ti_CheckPlaying->SetEnabled(false);
  SetMouseCapture(false);
  FreeRows();
  RowCount = 0;
  Action = Mode == 0 ? vcl::caFree : vcl::caHide;
}

void TEffectSlotEditor::TogglePreviewTransport(bool playing) {
  // A count-in or recording is ended first. In play mode 0 or below the transport is simply
  // toggled. Otherwise stopping is plain, and starting readies the audio side before and after the
  // transport is set playing.
  if (host_.IsCountingIn() || host_.IsRecording()) {
    host_.EndRecording(true);
  } else if (host_.GetPlayMode() <= 0) {
    host_.SetPlaying(!playing);
  } else if (playing) {
    host_.SetPlaying(false);
  } else {
    host_.APlayStandby1();
    host_.SetPlaying(true);
    host_.APlay();
  }
}

void TEffectSlotEditor::Ti_CheckPlayingTimer(vcl::TObject* /*Sender*/) {
  // The Preview button reflects the transport in every mode; following the slot happens only in
  // live mode.
  Bu_Preview->SetDown(host_.GetPlaying());
  if (Mode != 0) return;
  if (SlotGone()) {
    Ti_CheckPlaying->SetEnabled(false);
    Close();
    return;
  }
  TEffectSlot slot;
  // A slot that cannot be read this tick changes nothing.
  if (!ReadSlot(slot)) return;
  if (slot.EffectType == EFX_PLUGIN) {
    // Still the plug-in the window opened on: shown as "No effect" until
    // the user writes, nothing to follow.
    if (keepsOpenedPlugIn_ && SamePlugIn(slot.Plug, openedPlugIn_)) return;
    Ti_CheckPlaying->SetEnabled(false);
    Close();
    return;
  }
  // Once the slot holds a built-in effect, the opened plug-in no longer matters.
  keepsOpenedPlugIn_ = false;
  bool changed = false;
  const bool typeChanged = slot.EffectType != Effect.EffectType;
  if (slot.On != Effect.On) {
    Effect.On = slot.On;
    changed = true;
  }
  if (typeChanged) {
    Effect.EffectType = slot.EffectType;
    changed = true;
  }
  // Each of the 16 parameters is compared on its own; a full Refresh happens only when the type
  // changed, so a changed parameter alone gives Refresh(false).
  for (int i = 0; i < 16; ++i) {
    if (slot.Params[i] != Effect.Params[i]) {
      Effect.Params[i] = slot.Params[i];
      changed = true;
    }
  }
  if (changed) Refresh(typeChanged);
}

// ===================================================================== TFo_IE

TFo_IE::TFo_IE(vcl::TComponent* owner, EffectEditorHost& host) : TEffectSlotEditor(owner, EffectSide::kInsert, host) {
  SetName("Fo_IE");
}

bool TFo_IE::ReadSlot(TEffectSlot& out) {
  AudioProject& p = host_.Project();
  // Track existence is checked first, so a deleted track is never read.
  return p.ATrackExists(TrackNo) && p.GetATrackEffect(TrackNo, SlotNo, out);
}

void TFo_IE::WriteSlot(const TEffectSlot& s) { host_.Project().SetATrackEffect(TrackNo, SlotNo, s); }

bool TFo_IE::SlotGone() { return !host_.Project().ATrackExists(TrackNo); }

TEffectSlot TFo_IE::InitialSlot() {
  TEffectSlot s;
  s.EffectType = EFX_NONE;
  // Mode 1 starts on and mode 3 off, both with no effect. Mode 0 starts on and, when the track
  // exists, reads the slot into s.
  s.On = Mode == 1 ? 1 : 0;
  if (Mode == 0) {
    s.On = 1;
    if (host_.Project().ATrackExists(TrackNo)) host_.Project().GetATrackEffect(TrackNo, SlotNo, s);
  }
  return s;
}

std::string TFo_IE::WindowCaption() const {
  std::string caption = GetUIText(kTextInsertCaption);
  if (Mode == 0)
    caption += " (Track" + std::to_string(TrackNo + 1) + "-" + std::to_string(SlotNo + 1) + ")";
  return caption;
}

std::string TFo_IE::MessageCaption() const { return GetUIText(kTextInsertCaption); }

void TFo_IE::Bu_PreviewClick(vcl::TObject* /*Sender*/) {
  const bool playing = host_.GetPlaying();
  // Starting from a stop, the transport is located to PreviewTick and messages are pumped before
  // the toggle; while playing, it just stops.
  if (!playing) {
    host_.Locate(PreviewTick, false);
    vcl::Application->ProcessMessages();
  }
  TogglePreviewTransport(playing);
}

// ===================================================================== TFo_SE

TFo_SE::TFo_SE(vcl::TComponent* owner, EffectEditorHost& host) : TEffectSlotEditor(owner, EffectSide::kSystem, host) {
  SetName("Fo_SE");
}

std::string TFo_SE::CaptionText() const {
  return GetUIText(host_.Project().GetSurroundMode() > 0 ? kTextSurround : kTextStereo);
}

bool TFo_SE::ReadSlot(TEffectSlot& out) { return host_.Project().GetBusEffect(BusNo, SlotNo, out); }

void TFo_SE::WriteSlot(const TEffectSlot& s) { host_.Project().SetBusEffect(BusNo, SlotNo, s); }

TEffectSlot TFo_SE::InitialSlot() {
  TEffectSlot s;
  s.EffectType = EFX_NONE;
  s.On = 1;
  // Live mode reads the bus slot; other modes start on, with no effect.
  if (Mode == 0) host_.Project().GetBusEffect(BusNo, SlotNo, s);
  return s;
}

std::string TFo_SE::WindowCaption() const {
  std::string caption = CaptionText();
  if (Mode == 1) return caption;
  // Buses 0..7 show as Bus1..Bus8, and masters -8..-1 as BusNo + 9: -8 gives "Master1" and -1
  // gives "Master8".
  if (BusNo >= 0)
    return caption + " (Bus" + std::to_string(BusNo + 1) + "-" + std::to_string(SlotNo + 1) + ")";
  return caption + " (Master" + std::to_string(BusNo + 9) + "-" + std::to_string(SlotNo + 1) + ")";
}

void TFo_SE::Bu_PreviewClick(vcl::TObject* /*Sender*/) {
  const bool playing = host_.GetPlaying();
  TogglePreviewTransport(playing);
  // The system preview toggles first, and after stopping it locates back to PreviewTick.
  if (playing) host_.Locate(PreviewTick, false);
}

// ===================================================================== opening

TFo_IE* OpenInsertEffectEditor(vcl::TComponent* owner, int track, int slot, EffectEditorHost& host) {
  // The range check comes before any window is made; out-of-range input returns nullptr and
  // creates nothing.
  if (!IsValidTrack(track) || slot < 0 || slot >= kEffectSlotCount) return nullptr;
  auto* editor = vcl::CreateForm<TFo_IE>(owner, host);
  editor->TrackNo = track;
  editor->SlotNo = slot;
  editor->Show();
  return editor;
}

TFo_SE* OpenSystemEffectEditor(vcl::TComponent* owner, int bus, int slot, EffectEditorHost& host) {
  if (!IsValidBus(bus) || slot < 0 || slot >= kEffectSlotCount) return nullptr;
  auto* editor = vcl::CreateForm<TFo_SE>(owner, host);
  editor->BusNo = bus;
  editor->SlotNo = slot;
  editor->Show();
  return editor;
}

}  // namespace tw
