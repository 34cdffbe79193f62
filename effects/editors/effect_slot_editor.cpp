#include "effects/editors/effect_slot_editor.h"

#include <algorithm>

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/dsp/effect_types.h"
#include "effects/editors/editor_font.h"
#include "shell/widgets/fdib.h"
#include "shell/widgets/guidib.h"
#include "shell/widgets/guidraw.h"

namespace tw {

namespace {

constexpr int32_t kTextNoEffect = 0x40180001;
constexpr int32_t kTextActive = 0x40180002;
constexpr int32_t kTextPreview = 0x40180003;
constexpr int32_t kTextInsertCaption = 0x40180F00;
constexpr int32_t kTextStereo = 0x40180F46;
constexpr int32_t kTextSurround = 0x40180F4B;
constexpr int32_t kTextType = 0x7F000004;

constexpr int kClientWidth = 481;
constexpr int kHeaderHeight = 57;
constexpr int kBackgroundHeight = 254;
constexpr int kBackgroundLanes = 10;
constexpr unsigned kCheckInterval = 20;

TPixel KitColor(vcl::TColor c) { return SwapRedBlue(static_cast<TPixel>(vcl::ColorToRGB(c))); }

}  // namespace

TEffectSlotEditor::TEffectSlotEditor(vcl::TComponent* owner, EffectSide side, EffectEditorHost& host)
    : TEffectRowsForm(owner, host.Settings(), "EFX", side == EffectSide::kInsert ? "IE" : "SE"),
      host_(host),
      side_(side) {
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

TEffectSlotEditor::~TEffectSlotEditor() = default;

void TEffectSlotEditor::BuildControls() {
  SetBorderStyle(vcl::bsToolWindow);
  SetFormStyle(vcl::fsStayOnTop);
  SetClientSize(kClientWidth, 198);

  Im_BG = NewEditorControl<vcl::TImage>(this, this, 0, 0, kClientWidth, 198);
  Im_BG->SetAlign(vcl::alClient);
  Pa_E = NewEditorControl<vcl::TPanel>(this, this, 0, 0, kClientWidth, kHeaderHeight);
  Pa_E->SetAlign(vcl::alTop);
  Pa_E->SetBevelOuter(vcl::bvNone);

  La_Recall = NewEditorControl<vcl::TLabel>(this, Pa_E, 8, 10, 45, 13);
  Co_Preset = NewEditorControl<vcl::TComboBox>(this, Pa_E, 56, 6, 185, 21);
  Co_Preset->SetStyle(vcl::csDropDown);
  Co_Preset->SetDropDownCount(24);
  Bu_Store = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, 248, 5, 23, 23);
  Bu_Store->SetCaption("S");
  Bu_Store->SetEnabled(false);
  Bu_Delete = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, 272, 5, 23, 23);
  Bu_Delete->SetCaption("D");
  Bu_Delete->SetEnabled(false);
  La_Type = NewEditorControl<vcl::TLabel>(this, Pa_E, 8, 35, 45, 13);
  Co_IE = NewEditorControl<vcl::TComboBox>(this, Pa_E, 56, 31, 185, 21);
  Co_IE->SetStyle(vcl::csDropDownList);
  Co_IE->SetDropDownCount(24);
  Ch_Enabled = NewEditorControl<vcl::TCheckBox>(this, Pa_E, 304, 33, 80, 17);
  Bu_Preview = NewEditorControl<vcl::TSpeedButton>(this, Pa_E, 304, 5, 80, 23);
  Bu_Preview->SetGroupIndex(1);
  Bu_Preview->SetAllowAllUp(true);
  Bu_OK = NewEditorControl<vcl::TButton>(this, Pa_E, 400, 6, 65, 19);
  Bu_OK->SetCaption("OK");
  Bu_Cancel = NewEditorControl<vcl::TButton>(this, Pa_E, 400, 31, 65, 19);
  Bu_Enter = NewEditorControl<vcl::TButton>(this, this, kClientWidth + 40, 0, 17, 17);
  Bu_Enter->SetDefault(true);
  Bu_Enter->SetTabStop(false);

  La_Param0 = NewEditorControl<vcl::TLabel>(this, this, 8, 72, 80, 13);
  Be_Param0 = NewEditorControl<vcl::TPanel>(this, this, 96, 75, 289, 3);
  Pa_Param0 = NewEditorControl<vcl::TPanel>(this, this, 88, 68, 13, 17);
  Ed_Param0 = NewEditorControl<vcl::TEdit>(this, this, 400, 65, 41, 20);
  La_Param1 = NewEditorControl<vcl::TLabel>(this, this, 448, 72, 30, 13);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{La_Param0, Be_Param0, Pa_Param0, Ed_Param0, La_Param1})
    c->SetVisible(false);

  Ti_CheckPlaying = new vcl::TTimer(this);
  Ti_CheckPlaying->SetInterval(kCheckInterval);
  Ti_CheckPlaying->SetEnabled(false);

  Co_IE->OnClick = [this](vcl::TObject* s) { Co_IEClick(s); };
  Ch_Enabled->OnClick = [this](vcl::TObject* s) { Ch_EnabledClick(s); };
  Co_Preset->OnClick = [this](vcl::TObject* s) { Co_PresetClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Bu_Cancel->OnClick = [this](vcl::TObject* s) { Bu_CancelClick(s); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  Bu_Preview->OnClick = [this](vcl::TObject* s) { Bu_PreviewClick(s); };
  Ti_CheckPlaying->OnTimer = [this](vcl::TObject* s) { Ti_CheckPlayingTimer(s); };
}

// ---- the type lists of the side

int TEffectSlotEditor::TypeCount() const {
  return side_ == EffectSide::kInsert ? InsertEffectTypeCount() : SysEffectTypeCount();
}
int TEffectSlotEditor::IndexToCode(int index) const {
  return side_ == EffectSide::kInsert ? InsertEffectIndexToCode(index) : SysEffectIndexToCode(index);
}
int TEffectSlotEditor::CodeToIndex(int code) const {
  return side_ == EffectSide::kInsert ? InsertEffectCodeToIndex(code) : SysEffectCodeToIndex(code);
}
std::string TEffectSlotEditor::TypeName(int code) const {
  return side_ == EffectSide::kInsert ? GetIEffectName(code) : GetSEffectName(code);
}

int32_t& TEffectSlotEditor::Param(int row) {
  const int p = std::clamp(RowParam[static_cast<size_t>(std::clamp(row, 0, kRowCount - 1))], 0, 15);
  return Effect.Params[p];
}

// ---- creation and opening

void TEffectSlotEditor::FormCreate(vcl::TObject* /*Sender*/) {
  ApplyEditorDialogFont(*Font());
  PreviewTick = host_.GetSongPosition();
  Mode = 0;
}

void TEffectSlotEditor::FormShow(vcl::TObject* /*Sender*/) {
  La_Recall->SetCaption(GetUIText(kEditorTextRecall));
  La_Type->SetCaption(GetUIText(kTextType));
  Ch_Enabled->SetCaption(GetUIText(kTextActive));
  Bu_Preview->SetCaption(GetUIText(kTextPreview));
  Bu_Cancel->SetCaption(GetUIText(kEditorTextCancel));
  SetCaption(WindowCaption());

  CreateRows(false);

  Co_IE->Items()->Clear();
  Co_IE->Items()->Add(GetUIText(kTextNoEffect));
  for (int i = 0; i < TypeCount(); ++i) Co_IE->Items()->Add(TypeName(IndexToCode(i)));

  OldEffect = InitialSlot();
  if (OldEffect.EffectType == EFX_PLUGIN) {
    // The editor turns a plug-in slot into a built-in one: the plug-in's own
    // window goes.
    if (OldEffect.Plug.Loaded != 0 && OldEffect.Plug.Hide != nullptr) OldEffect.Plug.Hide();
    OldEffect.EffectType = EFX_NONE;
  }
  Effect = OldEffect;

  DragRow = -1;
  Refresh(true);
  RefreshPreset();
  PaintBackground();
  Ch_Enabled->SetVisible(Mode == 0);
  Bu_Preview->SetVisible(PreviewShown());
  Ti_CheckPlaying->SetEnabled(true);
}

void TEffectSlotEditor::PaintBackground() {
  const int width = ClientWidth();
  const TPixel base = BlendColor(KitColor(vcl::clBtnShadow), 0xFFFFFF, 0.5f);
  TGUIDIB bg(width, kBackgroundHeight);
  bg.MetalGradient(0, 0, width, kBackgroundHeight, BlendColor(0xFFFFFF, base, 0.8f), ScaleBrightness(base, 0.9f),
                   ScaleBrightness(base, 0.1f), ScaleBrightness(base, 0.05f));
  bg.MakeOpaque();
  TSliderLane lane(Be_Param0->Width(), 3, ScaleBrightness(base, 0.75f), BlendColor(0xFFFFFF, base, 0.25f));
  // The lanes lie under the rows' knobs; the picture starts below the header.
  for (int i = 0; i < kBackgroundLanes; ++i)
    lane.DrawTo(&bg, Be_Param0->Left(), Be_Param0->Top() + kRowPitch * i - kHeaderHeight);
  Im_BG->Picture()->Assign(&bg);
}

// ---- rows

void TEffectSlotEditor::InitEffect() {
  EffectTypes().ApplyDefaults(side_, Effect.EffectType, MasterOutput(), Effect.Params);
}

void TEffectSlotEditor::Refresh(bool full) {
  Bu_Store->SetEnabled(Effect.EffectType != EFX_NONE);
  if (full) {
    HideRows();
    Bu_Delete->SetEnabled(false);
    Co_Preset->SetText("");
  }
  Co_IE->SetItemIndex(CodeToIndex(Effect.EffectType) + 1);
  {
    // Showing the state is no click of the user's.
    auto click = std::move(Ch_Enabled->OnClick);
    Ch_Enabled->OnClick = nullptr;
    Ch_Enabled->SetChecked(Effect.On != 0);
    Ch_Enabled->OnClick = std::move(click);
  }
  if (Effect.EffectType == EFX_NONE) {
    RowCount = 0;
  } else {
    const auto rows = EffectTypes().Rows(side_, Effect.EffectType);
    // A type without rows keeps the rows shown before it.
    if (!rows.empty()) {
      RowCount = std::min(static_cast<int>(rows.size()), static_cast<int>(kRowCount));
      for (int i = 0; i < RowCount; ++i) {
        const size_t r = static_cast<size_t>(i);
        const EffectRow& row = rows[r];
        RowParam[r] = row.Param;
        RowMin[r] = row.Min;
        RowMax[r] = row.Max;
        RowScale[r] = row.Scale;
        if (RowLabels[r] != nullptr) {
          RowLabels[r]->SetCaption(row.LabelId != 0 ? GetUIText(row.LabelId)
                                                    : std::string(row.Label != nullptr ? row.Label : ""));
          RowUnits[r]->SetCaption(row.Unit != nullptr ? row.Unit : "");
        }
      }
    }
  }
  for (int i = 0; i < RowCount; ++i) PlaceRow(i);
  if (full) {
    ShowRows(false);
    SetClientHeight(RowCount > 0 ? Pa_E->Height() + RowCount * kRowPitch + 14 : Pa_E->Height());
  }
}

// ---- writing through

void TEffectSlotEditor::WriteThrough(bool pump) {
  if (HasSlot()) WriteSlot(Effect);
  if (pump) vcl::Application->ProcessMessages();
}

PresetWords TEffectSlotEditor::PresetFromValues() const {
  PresetWords w;
  w.Type = Effect.EffectType;
  std::copy(std::begin(Effect.Params), std::end(Effect.Params), std::begin(w.Params));
  return w;
}

void TEffectSlotEditor::ValuesFromPreset(const PresetWords& words) {
  Effect.EffectType = words.Type;
  std::copy(std::begin(words.Params), std::end(words.Params), std::begin(Effect.Params));
}

// ---- header

void TEffectSlotEditor::Co_IEClick(vcl::TObject* /*Sender*/) {
  const int index = Co_IE->ItemIndex();
  Effect.EffectType = index <= 0 ? EFX_NONE : IndexToCode(index - 1);
  InitEffect();
  Refresh(true);
  WriteThrough(true);
}

void TEffectSlotEditor::Ch_EnabledClick(vcl::TObject* /*Sender*/) {
  Effect.On = Ch_Enabled->Checked() ? 1 : 0;
  WriteThrough(false);
}

void TEffectSlotEditor::Bu_OKClick(vcl::TObject* /*Sender*/) {
  if (Mode > 0) {
    if (HasSlot()) WriteSlot(OldEffect);
    Mode = 2;
  }
  Close();
}

void TEffectSlotEditor::Bu_CancelClick(vcl::TObject* /*Sender*/) {
  if (HasSlot()) WriteSlot(OldEffect);
  Close();
}

void TEffectSlotEditor::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  Ti_CheckPlaying->SetEnabled(false);
  SetMouseCapture(false);
  FreeRows();
  RowCount = 0;
  Action = Mode == 0 ? vcl::caFree : vcl::caHide;
}

void TEffectSlotEditor::Ti_CheckPlayingTimer(vcl::TObject* /*Sender*/) {
  Bu_Preview->SetDown(host_.GetPlaying());
  if (Mode != 0) return;
  if (SlotGone()) {
    Ti_CheckPlaying->SetEnabled(false);
    Close();
    return;
  }
  TEffectSlot slot;
  if (!ReadSlot(slot)) return;
  if (slot.EffectType == EFX_PLUGIN) {
    Ti_CheckPlaying->SetEnabled(false);
    Close();
    return;
  }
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
  return p.ATrackExists(TrackNo) && p.GetATrackEffect(TrackNo, SlotNo, out);
}

void TFo_IE::WriteSlot(const TEffectSlot& s) { host_.Project().SetATrackEffect(TrackNo, SlotNo, s); }

bool TFo_IE::SlotGone() { return !host_.Project().ATrackExists(TrackNo); }

TEffectSlot TFo_IE::InitialSlot() {
  TEffectSlot s;
  s.EffectType = EFX_NONE;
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
  if (!playing) {
    host_.Locate(PreviewTick, false);
    vcl::Application->ProcessMessages();
  }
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
  if (Mode == 0) host_.Project().GetBusEffect(BusNo, SlotNo, s);
  return s;
}

std::string TFo_SE::WindowCaption() const {
  std::string caption = CaptionText();
  if (Mode == 1) return caption;
  if (BusNo >= 0)
    return caption + " (Bus" + std::to_string(BusNo + 1) + "-" + std::to_string(SlotNo + 1) + ")";
  return caption + " (Master" + std::to_string(BusNo + 9) + "-" + std::to_string(SlotNo + 1) + ")";
}

void TFo_SE::Bu_PreviewClick(vcl::TObject* /*Sender*/) {
  const bool playing = host_.GetPlaying();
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
  if (playing) host_.Locate(PreviewTick, false);
}

// ===================================================================== opening

TFo_IE* OpenInsertEffectEditor(vcl::TComponent* owner, int track, int slot, EffectEditorHost& host) {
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
