/*
 * Implements the X/Y mixer window in two modes. MIDI mode uses song tracks against 17 scene
 * controller slots; audio mode uses audio tracks against volume, pan or surround angle, and eight
 * sends. Each existing track is an item placed by its values on the two axes chosen in the combo
 * boxes, scaled to 0..1. Dragging an item moves every item of its group or selection and writes
 * the new values back, through the project or as MIDI control-change input; dragging on empty
 * space draws a rubber band that selects items. Everything is drawn into buffer_: Im_DrawPaint
 * draws it all, DrawRings toggles level rings with XOR, and CopyToScreen shows the result. A 30 ms
 * timer, enabled by FormShow, polls surround mode and change counts to decide between a full
 * redraw and a rings-only update.
 */
#include "audioedit/mixers/xy_mixer.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/fader_groups.h"
#include "core/edit/common_helpers.h"
#include "core/edit/recorder.h"
#include "core/playback/level_table.h"
#include "core/ports/midi_input.h"
#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/guidib.h"

namespace tw {

namespace {

constexpr int32_t kTitleMidi = 0x40360000;
constexpr int32_t kTitleAudio = 0x40360001;
// Identifies this window's level-meter registration with the engine.
constexpr int kMeterUserXY = 1;
// Pixels between the drawing edge and the 0 and 1 positions on each axis.
constexpr int kMargin = 32;
constexpr int kHitRadius = 12;
// FormShow caps the client area at this width and at the toolbar plus this height.
constexpr int kLargest = 576;

// The window of each mode (MIDI 0, audio 1) that set its Main->XYMixer*Open
// last; only it clears the flag, so an older window destroyed late (its owner
// freed first) leaves a newer one's.
const void* xyMixerOwner[2] = {nullptr, nullptr};

// Index 0 is the fixed spread; indices 1..17 are the MIDI scene slots, combo index minus one being
// the column ReadValue uses.
constexpr const char* kMidiAxes[] = {"Fix", "Vol", "Pan", "Exp", "Rev", "Cho", "EFX", "Mod", "Bre", "Fpt",
                                     "F",   "Res", "Hld", "Hl2", "Stn", "Sft", "Prt", "Tim"};
constexpr const char* kAudioAxes[] = {"Fix", "Vol", "Pan", "BUS1", "BUS2", "BUS3", "BUS4", "BUS5", "BUS6",
                                      "BUS7", "BUS8"};

// The item faces: a disc of radius 13 shaded across its colours, an inner disc
// of radius 9 shaded the other way.
void DrawItemFace(TGUIDIB& face, TPixel c1, TPixel c2, TPixel c3) {
  face.AlphaCircle(12.0f, 12.0f, 13.0f, 1.0f);
  face.NoiseGradient(0, 0, 24, 24, c3, c1, 0xFF101010u, 0xFF101010u, true);
  TGUIDIB inner(25, 25);
  inner.AlphaCircle(12.0f, 12.0f, 9.0f, 1.0f);
  inner.NoiseGradient(0, 0, 24, 24, c1, c2, 0xFF080808u, 0xFF080808u, true);
  inner.DrawTo(&face, 0, 0);
}

}  // namespace

// TrackOffset converts an item's track to its fader index in the groups: MIDI track 3 is fader 0,
// while audio tracks map directly.
TFo_XYMixer::TFo_XYMixer(vcl::TComponent* owner, bool audioMode, Sequencer* seq, AudioProject* project,
                         AudioEngine* engine, MidiPorts* ports)
    : vcl::TForm(owner),
      AudioMode(audioMode),
      TrackOffset(audioMode ? 0 : 3),
      seq_(seq != nullptr ? *seq : LiveSequencer()),
      project_(project != nullptr ? *project : LiveAudioProject()),
      engine_(engine != nullptr ? *engine : LiveAudioEngine()),
      ports_(ports != nullptr ? *ports : LiveMidiPorts()),
      groups_(GetFaderGroups(audioMode)),
      buffer_(std::make_unique<vcl::TBitmap>(1, 1)) {
  BuildControls();
  SetDialogFont(*Font());
  // Claiming the owner slot lets the destructor tell whether a newer window has since taken over
  // the open flag.
  xyMixerOwner[AudioMode ? 1 : 0] = this;
  if (Main != nullptr) (AudioMode ? Main->XYMixerAudioOpen : Main->XYMixerMIDIOpen) = true;
  // Recording the current counts keeps the first timer tick from refilling the group list or
  // forcing a full redraw.
  groupsSeen_ = groups_.ChangeCount();
  currentSeen_ = groups_.Current().ChangeCount();
  // −1 means no automation parameter is held for that axis.
  TouchX = TouchY = -1;
}

TFo_XYMixer::~TFo_XYMixer() {
  const void*& owner = xyMixerOwner[AudioMode ? 1 : 0];
  if (owner == this) {
    owner = nullptr;
    if (Main != nullptr) (AudioMode ? Main->XYMixerAudioOpen : Main->XYMixerMIDIOpen) = false;
  }
  // Drops only this window's registration, so a newer mixer's meters stay on.
  if (meterToken_ != 0) engine_.DropLevelMeterUser(kMeterUserXY, meterToken_);
  // Releases any automation touch still held if the window dies mid-drag.
  ReleaseAutomation();
}

void TFo_XYMixer::BuildControls() {
  SetName(AudioMode ? "Fo_XYMixerAudio" : "Fo_XYMixerMIDI");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetColor(vcl::clNavy);
  SetClientSize(892, 321);
  Pa_Mixer = NewControl<vcl::TPanel>(this, this, 0, 0, 892, kMixerToolBarHeight);
  Pa_Mixer->SetAlign(vcl::alTop);
  Pa_Mixer->SetBevelOuter(vcl::bvNone);
  Bu_Name = MixerToolButton(this, Pa_Mixer, 2, 24, "N", "");
  HintFromText(*Bu_Name, kMixerHintViewName);
  // Group index plus AllowAllUp make the button a toggle; it starts down, so names are drawn.
  Bu_Name->SetGroupIndex(1);
  Bu_Name->SetAllowAllUp(true);
  Bu_Name->SetDown(true);
  La_X = NewControl<vcl::TLabel>(this, Pa_Mixer, 32, 8, 60, 16, "X:");
  Co_X = NewControl<vcl::TComboBox>(this, Pa_Mixer, 94, 4, 70, 22);
  La_Y = NewControl<vcl::TLabel>(this, Pa_Mixer, 170, 8, 60, 16, "Y:");
  Co_Y = NewControl<vcl::TComboBox>(this, Pa_Mixer, 232, 4, 70, 22);
  for (vcl::TComboBox* box : {Co_X, Co_Y}) {
    box->SetStyle(vcl::csDropDownList);
    box->SetDropDownCount(24);
    box->SetShowHint(true);
  }
  Co_X->SetHint("Choose the parameter on the X axis");
  Co_Y->SetHint("Choose the parameter on the Y axis");
  Bu_GroupON = MixerToolButton(this, Pa_Mixer, 310, 24, "G+", "Group the selected tracks");
  Bu_GroupOFF = MixerToolButton(this, Pa_Mixer, 334, 24, "G-", "Ungroup the tracks");
  Co_Group = MixerPresetBox(this, Pa_Mixer, 364, 120, "Name a group, or recall a stored group");
  Bu_Store = MixerToolButton(this, Pa_Mixer, 486, 24, "St", "Store the current group");
  Bu_Delete = MixerToolButton(this, Pa_Mixer, 510, 24, "Dl", "Delete the current group");
  Im_Draw = NewControl<vcl::TPaintBox>(this, this, 0, kMixerToolBarHeight, 892, 321 - kMixerToolBarHeight);
  Im_Draw->SetAlign(vcl::alClient);
  Ti_Check = new vcl::TTimer(this);
  // The timer stays off until FormShow has built the faces, axes and items that its handler uses.
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Co_X->OnClick = Co_Y->OnClick = [this](vcl::TObject* s) { Co_XClick(s); };
  Bu_Name->OnClick = [this](vcl::TObject* s) { Bu_NameClick(s); };
  // The paint box's own paint event only copies the buffer; see Im_DrawPaint2.
  Im_Draw->OnPaint = [this](vcl::TObject* s) { Im_DrawPaint2(s); };
  Im_Draw->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    Im_DrawMouseDown(s, b, sh, X, Y);
  };
  Im_Draw->OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int X, int Y) { Im_DrawMouseMove(s, sh, X, Y); };
  Im_Draw->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int X, int Y) {
    Im_DrawMouseUp(s, b, sh, X, Y);
  };
  Bu_GroupON->OnClick = [this](vcl::TObject* s) { Bu_GroupONClick(s); };
  Bu_GroupOFF->OnClick = [this](vcl::TObject* s) { Bu_GroupOFFClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Co_Group->OnClick = [this](vcl::TObject* s) { Co_GroupClick(s); };
}

// The same face in two colour sets; Im_DrawPaint uses the second for selected items.
void TFo_XYMixer::MakeFaces() {
  itemFace_ = std::make_unique<TGUIDIB>(25, 25);
  DrawItemFace(*itemFace_, 0xFF292933u, 0xFF6A6A88u, 0xFF8888CCu);
  itemSelected_ = std::make_unique<TGUIDIB>(25, 25);
  DrawItemFace(*itemSelected_, 0xFF332929u, 0xFF886A6Au, 0xFFCC8888u);
}

// ------------------------------------------------------------------ axes and values

int TFo_XYMixer::AxisX() const { return std::max(Co_X->ItemIndex(), 0); }
// An unselected box (ItemIndex −1) counts as axis 0, the fixed spread.
int TFo_XYMixer::AxisY() const { return std::max(Co_Y->ItemIndex(), 0); }

// The combo boxes and AxisKind, AxisMin and AxisMax are refilled together, so a combo index is
// also an index into those vectors. Rebuilding resets the chosen axes to Pan on X and Vol on Y.
void TFo_XYMixer::BuildAxes() {
  SeenSurroundMode = project_.GetSurroundMode();
  Co_X->Items()->Clear();
  Co_Y->Items()->Clear();
  AxisKind.clear();
  AxisMin.clear();
  AxisMax.clear();
  auto add = [&](const char* name, int kind, int lo, int hi) {
    Co_X->Items()->Add(name);
    Co_Y->Items()->Add(name);
    AxisKind.push_back(kind);
    AxisMin.push_back(lo);
    AxisMax.push_back(hi);
  };
  if (AudioMode) {
    add(kAudioAxes[0], kAxisFix, 0, 0);
    add(kAudioAxes[1], kAxisVolume, 0, 256);
    // In surround mode the pan axis carries the angle parameter, −180..180, instead of the stereo
    // pan, −256..256.
    if (SeenSurroundMode != 0) {
      add(kAudioAxes[2], kAxisPan, -180, 180);
    } else {
      add(kAudioAxes[2], kAxisPan, -256, 256);
    }
    for (int b = 0; b < 8; ++b) add(kAudioAxes[3 + b], kAxisSendFirst + b, 0, 256);
    CaptionFromText(*this, kTitleAudio);
    // The meter registration is taken once and kept until the destructor drops it.
    if (meterToken_ == 0) meterToken_ = engine_.TakeLevelMeterUser(kMeterUserXY);
  } else {
    add(kMidiAxes[0], kAxisFix, 0, 0);
    for (int j = 0; j < 17; ++j) add(kMidiAxes[1 + j], kAxisMidiFirst + j, 0, 127);
    CaptionFromText(*this, kTitleMidi);
  }
  Co_X->SetItemIndex(2);
  Co_Y->SetItemIndex(1);
}

// A MIDI axis reads the track's stored scene byte at the slot offset. An audio axis asks the
// project; Fix and unknown kinds read 0.
int TFo_XYMixer::ReadValue(int item, int axis) const {
  const int track = ItemTrack[static_cast<size_t>(item)];
  const int kind = AxisKind[static_cast<size_t>(axis)];
  if (kind >= kAxisMidiFirst && kind < kAxisMidiFirst + 17) {
    const int column = kind - kAxisMidiFirst;
    const int offset = AppSetting != nullptr ? AppSetting->MixerSlotMap[static_cast<size_t>(column)]
                                             : SceneSlotOffset(column);
    const int v = GetTrackSceneByte(seq_.song, track, offset);
    if (v >= 0 && v <= 127) return v;
    // Never sent: the controller's usual starting value.
    switch (column) {
      case 0: return 100;
      case 1: case 9: case 10: return 64;
      case 3: return 32;
      default: return 0;
    }
  }
  if (kind == kAxisVolume) return project_.GetATrackVolume(track);
  if (kind == kAxisPan) return SeenSurroundMode != 0 ? project_.GetATrackParam(track, 0) : project_.GetATrackPan(track);
  if (kind >= kAxisSendFirst && kind < kAxisSendFirst + 8) return project_.GetATrackSend(track, kind - kAxisSendFirst);
  return 0;
}

// Fix spreads items evenly by index, so 5 items sit at 0, 0.25, 0.5, 0.75 and 1; a single item
// sits at 0. Other axes clamp and scale. For example, stereo pan 0 gives 256 / 512 = 0.5, and
// volume 192 gives 0.75.
float TFo_XYMixer::AxisPosition(int item, int axis) const {
  if (AxisKind[static_cast<size_t>(axis)] == kAxisFix) {
    return ItemCount() > 1 ? static_cast<float>(item) / static_cast<float>(ItemCount() - 1) : 0.0f;
  }
  const int lo = AxisMin[static_cast<size_t>(axis)];
  const int hi = AxisMax[static_cast<size_t>(axis)];
  const int v = std::clamp(ReadValue(item, axis), lo, hi);
  return static_cast<float>(v - lo) / static_cast<float>(hi - lo);
}

// Converts a 0..1 fraction back to the axis range and writes it. Example: stereo pan at 0.75 gives
// 512 × 0.75 − 256 = 128. Returns the value even when nothing was written, as for Fix or a slot
// with no assigned controller.
int TFo_XYMixer::SetAxisValue(int item, int axis, float fraction) {
  const int kind = AxisKind[static_cast<size_t>(axis)];
  const int lo = AxisMin[static_cast<size_t>(axis)];
  const int hi = AxisMax[static_cast<size_t>(axis)];
  const int v = static_cast<int>(std::nearbyint(static_cast<double>(hi - lo) * fraction + lo));
  const int track = ItemTrack[static_cast<size_t>(item)];
  if (kind >= kAxisMidiFirst && kind < kAxisMidiFirst + 17) {
    const int controller = GetAssignedController(kind - kAxisMidiFirst);
    if (controller < 0) return v;
    // The item's track is made current while the control change is fed in as MIDI input; the
    // previous current track is restored afterwards.
    const int remembered = seq_.recorder.GetCurrentTrack();
    seq_.recorder.SetCurrentTrack(seq_.song, track);
    const uint32_t channel = static_cast<uint32_t>(seq_.song.GetTrackChannelOrZero(track)) & 0x0F;
    // Packs status, controller and value into the low three bytes. Channel 2, controller 7 and
    // value 100 give 0x6407B2.
    MIDIInShortMessage(ports_, nullptr,
                       (0xB0u | channel) | static_cast<uint32_t>(controller) << 8 |
                           static_cast<uint32_t>(std::clamp(v, 0, 127)) << 16);
    seq_.recorder.SetCurrentTrack(seq_.song, remembered);
  } else if (kind == kAxisVolume) {
    project_.SetATrackVolume(track, v, 0);
  } else if (kind == kAxisPan) {
    if (SeenSurroundMode != 0) {
      project_.SetATrackParam(track, 0, v, 0);
    } else {
      project_.SetATrackPan(track, v, 0);
    }
  } else if (kind >= kAxisSendFirst && kind < kAxisSendFirst + 8) {
    project_.SetATrackSend(track, kind - kAxisSendFirst, v, 0);
  }
  return v;
}

int32_t TFo_XYMixer::ChangeCount() const {
  return AudioMode ? project_.GetATrackChangeCount() : seq_.song.GetSongChangeCount();
}

int TFo_XYMixer::ItemGroup(int item) const {
  return groups_.Current().GetGroup(ItemTrack[static_cast<size_t>(item)] - TrackOffset);
}

// Rebuilds the item list from the tracks that exist and recomputes every position. The change
// count is stored so the timer does not rebuild again for the same change. New RingRadius entries
// start at 0.
void TFo_XYMixer::RefreshItems() {
  if (closing_) return;
  const int before = ItemCount();
  ItemTrack.clear();
  if (AudioMode) {
    for (int t = 0; t < 256; ++t) {
      if (project_.ATrackExists(t)) ItemTrack.push_back(t);
    }
  } else {
    for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
      if (seq_.song.TrackExists(t)) ItemTrack.push_back(t);
    }
  }
  SeenChangeCount = ChangeCount();
  const size_t n = ItemTrack.size();
  PosX.resize(n);
  PosY.resize(n);
  DragStartX.resize(n);
  DragStartY.resize(n);
  RingRadius.resize(n, 0);
  for (int i = 0; i < ItemCount(); ++i) {
    PosX[static_cast<size_t>(i)] = AxisPosition(i, AxisX());
    PosY[static_cast<size_t>(i)] = AxisPosition(i, AxisY());
  }
  // Any change in the number of items clears the selection.
  if (ItemCount() != before) DeselectAll();
}

void TFo_XYMixer::DeselectAll() { groups_.Current().Ungroup(kFaderSelected); }

// Maps positions into the area inside the margins, with Y inverted so 1 is at the top. Example:
// width 400 and PosX 0.5 give 32 + 336 × 0.5 = 200. An area no larger than twice the margin puts
// every item at the margin.
vcl::TPoint TFo_XYMixer::ItemPoint(int item) const {
  const int w = Im_Draw->Width();
  const int h = Im_Draw->Height();
  const int x = w > 2 * kMargin
                    ? kMargin + static_cast<int>(std::nearbyint((w - 2 * kMargin) * PosX[static_cast<size_t>(item)]))
                    : kMargin;
  const int y = h > 2 * kMargin ? kMargin + static_cast<int>(std::nearbyint(
                                                (1.0f - PosY[static_cast<size_t>(item)]) * (h - 2 * kMargin)))
                                : kMargin;
  return vcl::Point(x, y);
}

// ------------------------------------------------------------------ drawing

void TFo_XYMixer::CopyToScreen() { Im_Draw->Canvas()->Draw(0, 0, buffer_.get()); }

// Full redraw into the buffer, sized to the paint box and at least 1×1. Nothing is drawn before
// FormShow or after close.
void TFo_XYMixer::Im_DrawPaint(vcl::TObject* /*Sender*/) {
  if (closing_ || !shown_) return;
  const int w = std::max(Im_Draw->Width(), 1);
  const int h = std::max(Im_Draw->Height(), 1);
  buffer_->SetSize(w, h);
  vcl::TCanvas* c = buffer_->Canvas();
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetColor(vcl::clNavy);
  c->FillRect(vcl::Rect(0, 0, w, h));
  auto vline = [&](int x, vcl::TColor colour) {
    c->Pen()->SetColor(colour);
    c->MoveTo(x, 0);
    c->LineTo(x, h);
  };
  auto hline = [&](int y, vcl::TColor colour) {
    c->Pen()->SetColor(colour);
    c->MoveTo(0, y);
    c->LineTo(w, y);
  };
  const vcl::TColor quarter = vcl::RGB(32, 32, 160);
  // Quarter lines of the inner area: width 400 gives 336 / 4 + 32 = 116 and 3 × 336 / 4 + 32 =
  // 284.
  vline((w - 64) / 4 + 32, quarter);
  vline((3 * w - 192) / 4 + 32, quarter);
  hline((h - 64) / 4 + 32, quarter);
  hline((3 * h - 192) / 4 + 32, quarter);
  vline(w / 2, vcl::RGB(64, 64, 192));
  hline(h / 2, vcl::RGB(64, 64, 192));
  const vcl::TColor edge = vcl::RGB(96, 96, 224);
  vline(kMargin, edge);
  vline(w - kMargin, edge);
  hline(kMargin, edge);
  hline(h - kMargin, edge);
  for (int i = 0; i < ItemCount(); ++i) {
    // The fresh background has no rings, so the stored radius is zeroed to stop DrawRings from
    // XOR-ing an old ring back on.
    RingRadius[static_cast<size_t>(i)] = 0;
    const vcl::TPoint p = ItemPoint(i);
    const int group = ItemGroup(i);
    const bool selected = group == kFaderSelected;
    (selected ? itemSelected_ : itemFace_)->DrawTo(buffer_.get(), p.X - 12, p.Y - 12);
    // Items in a fader group get a 3-pixel ring in a colour derived from TrackColor(group + 2).
    if (group >= kFirstFaderGroup) {
      c->Pen()->SetColor(SwapRedBlue(BlendColor(SwapRedBlue(TrackColor(group + 2) & 0xFFFFFF), 0xFFFFFFu, 0.75f)) &
                         0xFFFFFF);
      c->Pen()->SetWidth(3);
      c->Brush()->SetStyle(vcl::bsClear);
      c->Ellipse(p.X - 12, p.Y - 12, p.X + 13, p.Y + 13);
      c->Pen()->SetWidth(1);
    }
    const int track = ItemTrack[static_cast<size_t>(i)];
    // Audio tracks are numbered from 1; MIDI track 3 shows as 1.
    const std::string number = std::to_string(AudioMode ? track + 1 : track - 2);
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetName("Arial");
    c->Font()->SetStyle(vcl::fsBold);
    c->Font()->SetSize(12);
    c->Font()->SetColor(selected ? vcl::RGB(255, 224, 224) : vcl::RGB(224, 224, 255));
    // Centres the number using about 4.3 pixels per digit; names below use about 2.8 pixels per
    // byte.
    c->TextOut(p.X - static_cast<int>(4.3 * static_cast<double>(number.size())), p.Y - 8, number);
    if (Bu_Name->Down()) {
      const std::string name = AudioMode ? project_.GetATrackName(track) : seq_.song.GetTrackName(track);
      c->Font()->SetStyle(0);
      c->Font()->SetSize(8);
      c->Font()->SetColor(selected ? vcl::RGB(192, 64, 64) : vcl::RGB(64, 64, 192));
      c->Brush()->SetStyle(vcl::bsSolid);
      c->Brush()->SetColor(vcl::clNavy);
      if (!name.empty()) {
        c->TextOut(p.X - static_cast<int>(2.8 * static_cast<double>(name.size())), p.Y + 14, Cp932ToUtf8(name));
      }
    }
    c->Brush()->SetStyle(vcl::bsSolid);
  }
  // Rings are drawn last so they sit over the faces and labels.
  DrawRings();
  CopyToScreen();
}

// A window repaint only restores the buffer, and PaintRequested makes the next timer tick do the
// full redraw.
void TFo_XYMixer::Im_DrawPaint2(vcl::TObject* /*Sender*/) {
  PaintRequested = true;
  if (!closing_ && shown_) CopyToScreen();
}

// XOR drawing means a ring drawn twice disappears. Each item's previous ring, at its stored
// radius, is drawn again to erase it, then the new one is drawn and stored. Radii of 13 or less
// would fall inside the face and are skipped.
void TFo_XYMixer::DrawRings() {
  vcl::TCanvas* c = buffer_->Canvas();
  c->Pen()->SetColor(vcl::clWhite);
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetWidth(1);
  c->Brush()->SetStyle(vcl::bsClear);
  auto ring = [&](int item, int radius) {
    const vcl::TPoint p = ItemPoint(item);
    c->Ellipse(p.X - radius, p.Y - radius, p.X + radius + 1, p.Y + radius + 1);
  };
  for (int i = 0; i < ItemCount(); ++i) {
    const int old = RingRadius[static_cast<size_t>(i)];
    if (old > 13) ring(i, old);
    const int track = ItemTrack[static_cast<size_t>(i)];
    int radius = 0;
    if (AudioMode) {
      float level = engine_.GetAudioLevel(track);
      // While recording with the track armed, the raw input level is shown. Otherwise the level is
      // scaled by the track volume's table value.
      const bool input = engine_.GetARecState() > 1 && project_.GetATrackRecArm(track);
      if (!input) level *= GetLevelTableValue(project_.GetATrackVolume(track));
      // Level 1.0 gives 8 × 6 + 13 = 61 pixels and 1/8 gives 37; levels of 1/64 or less give no
      // ring.
      if (level > 1.0f / 64.0f) radius = static_cast<int>(std::nearbyint(8.0 * std::log2(64.0 * level) + 13.0));
    } else {
      // A meter of 100 gives 61 pixels and 50 gives 37, matching the audio scale's range.
      radius = seq_.output.GetTrackMeter(track - kFirstMusicTrack) * 48 / 100 + 13;
    }
    RingRadius[static_cast<size_t>(i)] = radius;
    if (radius > 13) ring(i, radius);
  }
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
}

// The band is XOR-drawn too, so calling this with the same corners erases it. The corners are
// normalized, since the drag may go up or left.
void TFo_XYMixer::DrawBand() {
  if (!HasBand) return;
  vcl::TRect corners = vcl::Rect(DragStart.X, DragStart.Y, BandCorner.X, BandCorner.Y);
  vcl::TRect band;
  NormalizeRect(corners, band);
  vcl::TCanvas* c = buffer_->Canvas();
  c->Pen()->SetColor(vcl::clWhite);
  c->Pen()->SetMode(vcl::pmXor);
  c->Pen()->SetStyle(vcl::psDot);
  c->Brush()->SetStyle(vcl::bsClear);
  c->Rectangle(band);
  c->Pen()->SetStyle(vcl::psSolid);
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
}

// ------------------------------------------------------------------ refresh

void TFo_XYMixer::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // While dragging, mouse moves already repaint, so the tick does nothing.
  if (closing_ || !shown_ || Dragging) return;
  FollowRedrawDelay(*Ti_Check);
  const bool requested = PaintRequested;
  PaintRequested = false;
  bool full = requested;
  // A surround-mode switch changes the pan axis's range and source, so axes and items are rebuilt.
  if (project_.GetSurroundMode() != SeenSurroundMode) {
    BuildAxes();
    RefreshItems();
    full = true;
  }
  if (ChangeCount() != SeenChangeCount) {
    RefreshItems();
    full = true;
  }
  // A change to the stored groups only refills the combo. A change to the current group redraws,
  // since item faces and rings depend on it.
  if (groups_.ChangeCount() != groupsSeen_) {
    groupsSeen_ = groups_.ChangeCount();
    FillGroupCombo(groups_, *Co_Group);
  }
  if (groups_.Current().ChangeCount() != currentSeen_) {
    currentSeen_ = groups_.Current().ChangeCount();
    full = true;
  }
  if (full) {
    Im_DrawPaint(this);
  } else {
    DrawRings();
    CopyToScreen();
  }
}

// ------------------------------------------------------------------ mouse

std::vector<int> TFo_XYMixer::TouchedTracks(int track, bool pan) const {
  // Starts with the dragged track and adds the tracks of other items in ActiveGroup when it is
  // above 0. For non-pan axes it also adds the following tracks while each is linked to the next:
  // track 4 with 5 and 6 linked adds 5 and 6. Duplicates are skipped.
  std::vector<int> tracks = {track};
  for (int i = 0; i < ItemCount(); ++i) {
    const int t = ItemTrack[static_cast<size_t>(i)];
    if (t != track && ActiveGroup > 0 && ItemGroup(i) == ActiveGroup) tracks.push_back(t);
  }
  if (!pan) {
    for (int t = track + 1; t < 256 && project_.IsATrackLinked(t); ++t) {
      if (std::find(tracks.begin(), tracks.end(), t) == tracks.end()) tracks.push_back(t);
    }
  }
  return tracks;
}

namespace {
// The automation parameter of an axis list index - 1 (volume, pan or
// surround angle, the sends); -1 for "Fix".
int AutomationParameter(int axis, bool surround) {
  // Example: BUS3 is combo index 5, so axis 4 gives parameter 7. Pan becomes 16 in surround mode.
  if (axis == 0) return 0;
  if (axis == 1) return surround ? 16 : 1;
  if (axis >= 2 && axis <= 9) return axis + 3;
  return -1;
}
}  // namespace

// Touches the parameter on every affected track and records each touch so ReleaseAutomation can
// release it.
int TFo_XYMixer::TouchAutomation(int track, int axis) {
  const int param = AutomationParameter(axis, SeenSurroundMode != 0);
  if (param < 0) return -1;
  for (int t : TouchedTracks(track, axis == 1)) {
    engine_.AutoWriteTouch(t, param);
    touches_.emplace_back(t, param);
  }
  return param;
}

// The list is emptied, so a second call releases nothing.
void TFo_XYMixer::ReleaseAutomation() {
  for (const auto& [track, param] : touches_) engine_.AutoWriteRelease(track, param);
  touches_.clear();
}

void TFo_XYMixer::Im_DrawMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                   int Y) {
  if (closing_ || !shown_) return;
  TFaderGroup& current = groups_.Current();
  // A right click during an item drag writes the drag-start positions back to the dragged item and
  // the active group, cancelling the move. At other times the right button does nothing.
  if (Button == vcl::mbRight) {
    if (Dragging && DragItem >= 0) {
      for (int i = 0; i < ItemCount(); ++i) {
        if (ItemGroup(i) != ActiveGroup && i != DragItem) continue;
        if (AxisKind[static_cast<size_t>(AxisX())] != kAxisFix) SetAxisValue(i, AxisX(), DragStartX[static_cast<size_t>(i)]);
        if (AxisKind[static_cast<size_t>(AxisY())] != kAxisFix) SetAxisValue(i, AxisY(), DragStartY[static_cast<size_t>(i)]);
      }
      EndDrag();
      RefreshItems();
      Im_DrawPaint(this);
    }
    return;
  }
  DragStart = vcl::Point(X, Y);
  HasBand = false;
  Dragging = true;
  DragStartX = PosX;
  DragStartY = PosY;
  DragItem = -1;
  // The last item within 12 pixels wins, which is the one drawn on top.
  for (int i = 0; i < ItemCount(); ++i) {
    const vcl::TPoint p = ItemPoint(i);
    if ((p.X - X) * (p.X - X) + (p.Y - Y) * (p.Y - Y) <= kHitRadius * kHitRadius) DragItem = i;
  }
  bool wasSelected = false;
  if (DragItem >= 0) {
    const int track = ItemTrack[static_cast<size_t>(DragItem)];
    const int fader = track - TrackOffset;
    ActiveGroup = current.GetGroup(fader);
    wasSelected = ActiveGroup == kFaderSelected;
    // Clicking an item that is not in a fader group selects it, so the drag moves the selection.
    if (ActiveGroup <= kFaderSelected) {
      current.SetSelected(fader, true);
      ActiveGroup = kFaderSelected;
    }
    if (AudioMode) {
      if (AppStatus != nullptr) AppStatus->SetFocusStrip(track);
      // The axis is the combo index minus one, as AutomationParameter expects.
      TouchX = TouchAutomation(track, AxisX() - 1);
      TouchY = TouchAutomation(track, AxisY() - 1);
    } else {
      seq_.recorder.SetCurrentTrack(seq_.song, track);
    }
  }
  // Unless the item was already selected or Shift or Ctrl is held, the click replaces the
  // selection with the clicked item, or with nothing on empty space.
  if (!wasSelected && (Shift & (vcl::ssShift | vcl::ssCtrl)) == 0) {
    DeselectAll();
    if (DragItem >= 0) {
      const int fader = ItemTrack[static_cast<size_t>(DragItem)] - TrackOffset;
      if (current.GetGroup(fader) <= kFaderSelected) {
        current.SetSelected(fader, true);
        ActiveGroup = kFaderSelected;
      }
    }
  }
  Im_DrawPaint(this);
}

// Shows the dragged item's stored values, not the fractions.
void TFo_XYMixer::ShowDragValues() {
  if (DragItem < 0) return;
  La_X->SetCaption("X:" + std::to_string(ReadValue(DragItem, AxisX())));
  La_Y->SetCaption("Y:" + std::to_string(ReadValue(DragItem, AxisY())));
}

void TFo_XYMixer::Im_DrawMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState /*Shift*/, int X, int Y) {
  if (!Dragging || closing_) return;
  // Band drag: erase the old band, move the corner, draw the new one and show it, without a full
  // redraw.
  if (DragItem < 0) {
    DrawBand();
    BandCorner = vcl::Point(X, Y);
    HasBand = true;
    DrawBand();
    CopyToScreen();
    return;
  }
  const int w = Im_Draw->Width();
  const int h = Im_Draw->Height();
  // The drag distance as a fraction of the inner area: width 400 and an 84-pixel move give 0.25. Y
  // is subtracted because screen y grows downward.
  const float dx = w > 2 * kMargin ? static_cast<float>(X - DragStart.X) / static_cast<float>(w - 2 * kMargin) : 0.0f;
  const float dy = h > 2 * kMargin ? static_cast<float>(Y - DragStart.Y) / static_cast<float>(h - 2 * kMargin) : 0.0f;
  const bool moveX = AxisKind[static_cast<size_t>(AxisX())] != kAxisFix;
  const bool moveY = AxisKind[static_cast<size_t>(AxisY())] != kAxisFix;
  for (int i = 0; i < ItemCount(); ++i) {
    if (ItemGroup(i) != ActiveGroup) continue;
    const int track = ItemTrack[static_cast<size_t>(i)];
    if (moveX) {
      const int v = SetAxisValue(i, AxisX(), std::clamp(DragStartX[static_cast<size_t>(i)] + dx, 0.0f, 1.0f));
      if (AudioMode && TouchX >= 0) engine_.AutoWriteValue(track, TouchX, v);
    }
    if (moveY) {
      const int v = SetAxisValue(i, AxisY(), std::clamp(DragStartY[static_cast<size_t>(i)] - dy, 0.0f, 1.0f));
      if (AudioMode && TouchY >= 0) engine_.AutoWriteValue(track, TouchY, v);
    }
  }
  // Positions are re-read from the stored values, so items show what was actually written.
  RefreshItems();
  Im_DrawPaint(this);
  ShowDragValues();
}

void TFo_XYMixer::EndDrag() {
  ReleaseAutomation();
  Dragging = false;
  DragItem = -1;
  HasBand = false;
  TouchX = TouchY = -1;
  La_X->SetCaption("X:");
  La_Y->SetCaption("Y:");
}

// The right button was handled on press.
void TFo_XYMixer::Im_DrawMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int /*X*/,
                                 int /*Y*/) {
  if (!Dragging || Button == vcl::mbRight) return;
  if (DragItem < 0 && HasBand) {
    vcl::TRect corners = vcl::Rect(DragStart.X, DragStart.Y, BandCorner.X, BandCorner.Y);
    vcl::TRect band;
    NormalizeRect(corners, band);
    TFaderGroup& current = groups_.Current();
    for (int i = 0; i < ItemCount(); ++i) {
      const int group = ItemGroup(i);
      // Items in fader groups are never selected by the band.
      if (group >= kFirstFaderGroup) continue;
      const vcl::TPoint p = ItemPoint(i);
      const bool inside = p.X > band.Left && p.X < band.Right && p.Y > band.Top && p.Y < band.Bottom;
      const bool was = group == kFaderSelected;
      // With Shift, only selected items inside the band stay selected; without it, items inside
      // are added to the selection.
      const bool now = (Shift & vcl::ssShift) != 0 ? was && inside : was || inside;
      if (now != was) current.SetSelected(ItemTrack[static_cast<size_t>(i)] - TrackOffset, now);
    }
  }
  EndDrag();
  Im_DrawPaint(this);
}

// ------------------------------------------------------------------ buttons and lists

void TFo_XYMixer::Co_XClick(vcl::TObject* /*Sender*/) {
  if (!shown_) return;
  RefreshItems();
  Im_DrawPaint(this);
}

void TFo_XYMixer::Bu_NameClick(vcl::TObject* /*Sender*/) { Im_DrawPaint(this); }

void TFo_XYMixer::Bu_GroupONClick(vcl::TObject* /*Sender*/) { groups_.Current().GroupSelected(); }

// Audio mode ungroups the focused strip; MIDI mode ungroups the current track minus
// kFirstMusicTrack. Otherwise −1 is passed.
void TFo_XYMixer::Bu_GroupOFFClick(vcl::TObject* /*Sender*/) {
  int fader = -1;
  if (AudioMode) {
    if (AppStatus != nullptr && AppStatus->GetFocusStrip() >= 0) fader = AppStatus->GetFocusStrip();
  } else {
    const int track = seq_.recorder.GetCurrentTrack();
    if (track >= kFirstMusicTrack && track < kTrackSlots) fader = track - kFirstMusicTrack;
  }
  UngroupFader(groups_, fader);
}

void TFo_XYMixer::Bu_StoreClick(vcl::TObject* /*Sender*/) { StoreGroupPreset(groups_, *Co_Group); }

void TFo_XYMixer::Bu_DeleteClick(vcl::TObject* /*Sender*/) { groups_.DeleteGroup(PresetName(*Co_Group)); }

void TFo_XYMixer::Co_GroupClick(vcl::TObject* /*Sender*/) { groups_.RecallGroup(PresetName(*Co_Group)); }

// ------------------------------------------------------------------ lifecycle

void TFo_XYMixer::FormShow(vcl::TObject* /*Sender*/) {
  // Only the first show sets up the window. shown_ is set before the first full redraw, which
  // returns early without it, and the timer starts last.
  if (shown_) return;
  MakeFaces();
  const int top = Pa_Mixer->Height();
  SetClientSize(std::min(ClientWidth(), kLargest), std::min(ClientHeight(), top + kLargest));
  BuildAxes();
  shown_ = true;
  RefreshItems();
  FillGroupCombo(groups_, *Co_Group);
  groupsSeen_ = groups_.ChangeCount();
  Im_DrawPaint(this);
  Ti_Check->SetEnabled(true);
}

void TFo_XYMixer::FormResize(vcl::TObject* /*Sender*/) { Im_DrawPaint(this); }

// Keeps the song's edit target in step with this window's mode: MIDI mode maps a target of 10 or
// more to 1 for 11, otherwise 0, and audio mode maps a target below 10 to 1 for 1, otherwise 0.
void TFo_XYMixer::FormActivate(vcl::TObject* /*Sender*/) {
  const int target = seq_.song.GetEditTarget();
  if (!AudioMode && target >= 10) seq_.song.SetMidiEditTarget(target == 11 ? 1 : 0);
  if (AudioMode && target < 10) engine_.SetAudioEditTarget(target == 1 ? 1 : 0);
}

void TFo_XYMixer::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  // Stopping the timer and setting closing_ makes further ticks, paints and item refreshes return
  // early while the form is freed.
  Ti_Check->SetEnabled(false);
  closing_ = true;
  Action = vcl::caFree;
}

}  // namespace tw
