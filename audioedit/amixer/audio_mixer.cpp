/*
 * Draws and polls the audio mixer: a scrolling table with one row per audio track (rows 0 to 255)
 * and one pair of rows per bus or master (the negative rows), whose cells show number, name,
 * signal, level meter, volume, pan, effect slots and sends. FormCreate clears the per-row cache
 * and makes the off-screen bitmap, and FormShow builds the parts sheet that every cell is copied
 * from; Repaint does nothing until both exist. Ti_CheckTimer then compares each row's engine state
 * with its cached TAMixerStrip and redraws only the changed cells into the bitmap, blitting each
 * one to the form. Layout fixes the cell columns from the view buttons before any full redraw.
 */
#include "audioedit/amixer/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/fader_groups.h"
#include "audioedit/amixer/mixer_scales.h"
#include "audioedit/mixers/mixer_common.h"
#include "core/edit/common_helpers.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/effect_names.h"
#include "platform/mm/mm_time.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"
#include "widgets/guidrawmmx.h"

namespace tw {

namespace {

// AppStatus->AMixerOpen, cleared only by the window that set it last.
OwnedOpenFlag aMixerOpenFlag{&TAppStatus::AMixerOpen};

// Pixel sizes of the tool bar, scroll bar and cell columns; kAMButtonBlock is the strip of eight
// 18-pixel switch buttons placed after the volume column.
constexpr int kAMToolBar = 31;
constexpr int kAMScrollWidth = 17;
constexpr int kAMNumberRight = 25;
constexpr int kAMNameRight = 156;
constexpr int kAMSignalWidth = 18;
constexpr int kAMLevelWidth = 206;
constexpr int kAMSlotWidth = 59;
constexpr int kAMExpanded = 144;
constexpr int kAMCollapsed = 19;
constexpr int kAMButtonBlock = 8 * 18;
// How long, in milliseconds, a changed cell keeps its flash fill; PollRow counts it down by the
// real time between ticks.
constexpr int kAMFlashMs = 30;
// Row offset from each picture on the parts sheet to its dimmed copy.
constexpr int kAMDimY = 72;  // the dimmed half of the parts sheet
// Starting timer period in milliseconds; Ti_CheckTimer swaps it for the redraw delay setting when
// that is positive.
constexpr unsigned kAMInterval = 30;

// Ids of UI texts; FormShow looks each one up with UITextOr and keeps the built-in caption when
// the text is not found.
constexpr int32_t kAMCaption = 0x40060000;
constexpr int32_t kAMHintName = 0x40060800;
constexpr int32_t kAMHintSig = 0x40060801;
constexpr int32_t kAMHintLevel = 0x40060802;
constexpr int32_t kAMHintIE = 0x40060803;
constexpr int32_t kAMHintBus = 0x40060804;
constexpr int32_t kAMTextEdit = 0x40090001;
constexpr int32_t kAMTextNoEffect = 0x40090002;
constexpr int32_t kAMTextTWX = 0x40090003;
constexpr int32_t kAMTextLibrary = 0x40090011;

// Keeps the low 24 bits and passes them through SwapRedBlue, for colours that are fed to the raw
// pixel fills.
TPixel AMPixel(uint32_t colour) { return SwapRedBlue(colour & 0xFFFFFFu); }

// Sections that hold a number read from the project: volume, pan and every send.
bool AMControlSection(int section) {
  return section == kSectionVolume || section == kSectionPan || section >= kSectionFirstSend;
}
// Effect slot sections lie between the first slot and the first send.
bool AMSlotSection(int section) { return section >= kSectionFirstSlot && section < kSectionFirstSend; }

// The view switch of a tool button, as the settings file keeps it.
struct AMViewKey {
  // The settings key, the button that is read or written through a pointer to member, and the
  // default when no settings file exists; only the name view defaults to down.
  const char* key;
  vcl::TSpeedButton* TFo_AMixer::*button;
  bool design;
};
// FormCreate and FormClose both walk this one table, so a button's load key and save key cannot
// drift apart.
constexpr AMViewKey kAMViewKeys[] = {
    {"AMixer_NameView", &TFo_AMixer::Bu_Name, true}, {"AMixer_SigView", &TFo_AMixer::Bu_Sig, false},
    {"AMixer_LevelView", &TFo_AMixer::Bu_Level, false}, {"AMixer_IEView", &TFo_AMixer::Bu_IE, false},
    {"AMixer_BusView", &TFo_AMixer::Bu_Bus, false},
};

}  // namespace

// strips_ holds one cached TAMixerStrip per row; S() and Strip() index it by row number, negative
// rows included.
TFo_AMixer::TFo_AMixer(vcl::TComponent* owner, const SongProject& project)
    : vcl::TForm(owner), project_(project), strips_(kAMixerRowCount) {
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState, int delta, vcl::TPoint, bool& handled) {
    WheelScroll(delta);
    handled = true;
  };
  // Delta from the registered wheel message: the low 16 bits of WParam taken as signed, so 0xFF88
  // becomes -120.
  SetMessageHandler(vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"), [this](vcl::TMessage& m) {
    WheelScroll(static_cast<int16_t>(m.WParam & 0xFFFF));
    m.Result = 0;
  });
}

// Both calls are safe to repeat: LevelMeterUser does nothing without a token, and the flag is
// cleared only by the window that owns it, so following FormClose and FormDestroy is harmless.
TFo_AMixer::~TFo_AMixer() {
  LevelMeterUser(false);
  aMixerOpenFlag.Clear(this);
}

void TFo_AMixer::BuildControls() {
  SetName("Fo_AMixer");
  SetCaption("Audio Mixer");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetKeyPreview(true);
  SetClientSize(562, 210);

  // The tool bar's height is the vertical offset of the bitmap on the form (see ToolBarHeight and
  // Blit).
  Pa_Mixer = NewControl<vcl::TPanel>(this, this, 0, 0, 562, kAMToolBar);
  Pa_Mixer->SetAlign(vcl::alTop);
  Pa_Mixer->SetBevelOuter(vcl::bvNone);
  // Each view button has its own group index and AllowAllUp, so it toggles on its own; every click
  // ends in ViewButtonClick.
  auto view = [this](int left, const char* caption, int32_t hint, int group) {
    auto* b = NewControl<vcl::TSpeedButton>(this, Pa_Mixer, left, 3, 25, 25, caption);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    b->SetHint(HintOfId(hint));
    b->SetShowHint(true);
    b->OnClick = [this](vcl::TObject* s) { ViewButtonClick(s); };
    return b;
  };
  Bu_Name = view(4, "Nm", kAMHintName, 1);
  Bu_Sig = view(29, "Sg", kAMHintSig, 2);
  Bu_Level = view(54, "Lv", kAMHintLevel, 3);
  Bu_IE = view(79, "IE", kAMHintIE, 4);
  Bu_Bus = view(104, "Bs", kAMHintBus, 5);
  Bu_EQ = NewControl<vcl::TSpeedButton>(this, Pa_Mixer, 129, 3, 25, 25, "EQ");
  Bu_EQ->SetVisible(false);
  auto tool = [this](int left, const char* caption, const char* hint) {
    auto* b = NewControl<vcl::TSpeedButton>(this, Pa_Mixer, left, 3, 25, 25, caption);
    b->SetHint(hint);
    b->SetShowHint(true);
    return b;
  };
  Bu_GroupON = tool(140, "G+", "Group the selected tracks");
  Bu_GroupOFF = tool(165, "G-", "Ungroup the tracks");
  Co_Group = NewControl<vcl::TComboBox>(this, Pa_Mixer, 194, 5, 160, 21);
  Co_Group->SetHint("Name a group, or recall a stored group");
  Co_Group->SetShowHint(true);
  Bu_Store = tool(358, "St", "Store the current group");
  Bu_Delete = tool(383, "Dl", "Delete the current group");
  Bu_GroupON->OnClick = [this](vcl::TObject* s) { Bu_GroupONClick(s); };
  Bu_GroupOFF->OnClick = [this](vcl::TObject* s) { Bu_GroupOFFClick(s); };
  Bu_Store->OnClick = [this](vcl::TObject* s) { Bu_StoreClick(s); };
  Bu_Delete->OnClick = [this](vcl::TObject* s) { Bu_DeleteClick(s); };
  Co_Group->OnSelect = [this](vcl::TObject* s) { Co_GroupClick(s); };

  Sc_Mixer = NewControl<vcl::TScrollBar>(this, this, 562 - kAMScrollWidth, kAMToolBar, kAMScrollWidth,
                                         210 - kAMToolBar);
  Sc_Mixer->SetKind(vcl::sbVertical);
  // Position, minimum and maximum all come from the row range, so the view starts at the first
  // row.
  Sc_Mixer->SetParams(kAMixerFirstRow, kAMixerFirstRow, kAMixerLastRow);
  Sc_Mixer->OnChange = [this](vcl::TObject* s) { Sc_MixerChange(s); };
  // FormResize keeps this bar ten pixels below the client area.
  Sc_Dummy = NewControl<vcl::TScrollBar>(this, this, 0, 400, 20, 17);

  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetInterval(kAMInterval);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
  Im_Parts = NewControl<vcl::TImage>(this, this, 0, 0, 512, 144);
  Im_Parts->SetVisible(false);

  Po_PlugIn = new vcl::TPopupMenu(this);
  Po_PlugIn->OnPopup = [this](vcl::TObject* s) { Po_PlugInPopup(s); };
  auto item = [this](const char* caption, vcl::TNotifyEvent onClick) {
    auto* i = new vcl::TMenuItem(this);
    i->SetCaption(caption);
    i->OnClick = std::move(onClick);
    Po_PlugIn->Items()->Add(i);
    return i;
  };
  PP_Edit = item("&Edit...", [this](vcl::TObject* s) { PP_EditClick(s); });
  PP_Library = item("&Library...", [this](vcl::TObject* s) { PP_LibraryClick(s); });
  PP_NoEffect = item("&No effect", [this](vcl::TObject* s) { PP_NoEffectClick(s); });
  PP_Sep0 = item("-", {});
  PP_Sep0->SetVisible(false);
  PP_TWXEffect = item("&TWX effect...", [this](vcl::TObject* s) { PP_TWXEffectClick(s); });
}

AudioProject& TFo_AMixer::Project() const { return project_.engine.Project(); }
AudioEngine& TFo_AMixer::Engine() const { return project_.engine; }
TFaderGroup& TFo_AMixer::Groups() const { return project_.audioFaders.Current(); }
uint32_t TFo_AMixer::FaceColour() const { return WidgetFaceColor() & 0xFFFFFFu; }
int TFo_AMixer::ToolBarHeight() const { return Pa_Mixer->Height(); }

// ------------------------------------------------------------------ lifecycle

void TFo_AMixer::FormCreate(vcl::TObject* /*Sender*/) {
  SetFixedFont(*Font());
  aMixerOpenFlag.Set(this);
  // Negative rows start out as existing and tracks as missing, so the first poll of a track that
  // exists sees a change and reads and draws it in full.
  for (int row = kAMixerFirstRow; row <= kAMixerLastRow; ++row) {
    S(row) = TAMixerStrip();
    S(row).Exists = row < 0;
  }
  startValue_.fill(0);
  // Change counts of the stored group list and of the current group; Ti_CheckTimer compares
  // against them to refresh the combo and the number cells.
  groupsCount_ = project_.audioFaders.ChangeCount();
  groupCount_ = Groups().ChangeCount();
  // The bitmap must exist before FormResize below, which sizes it to the client area; the Repaint
  // it triggers still returns because the parts sheet is built only in FormShow.
  bitmap_ = std::make_unique<vcl::TBitmap>(1, 1);
  bitmap_->SetPixelFormat(vcl::pf32bit);
  bitmap_->Canvas()->Font()->Assign(*Font());
  for (const AMViewKey& v : kAMViewKeys) {
    // Without a settings file each button takes its default from kAMViewKeys.
    const bool down = IniFile != nullptr ? IniFile->ReadBool("Tonwerk", v.key, v.design) : v.design;
    (this->*v.button)->SetDown(down);
  }
  // The level meter is only held while the level view is on.
  LevelMeterUser(Bu_Level->Down());
  lastSurround_ = Project().GetSurroundMode();
  expanded_.fill(false);
  // Only the volume column starts wide (fader); the others show as knobs.
  expanded_[kSectionVolume] = true;
  FormResize(this);
  dragging_ = false;
  rowPaint_ = false;
  autoParam_ = -1;
}

void TFo_AMixer::FormShow(vcl::TObject* /*Sender*/) {
  // Captions are set here rather than at creation, so each show picks up the current UI text.
  SetCaption(UITextOr(kAMCaption, "Audio Mixer"));
  PP_Edit->SetCaption(UITextOr(kAMTextEdit, PP_Edit->Caption()));
  PP_Library->SetCaption(UITextOr(kAMTextLibrary, PP_Library->Caption()));
  PP_NoEffect->SetCaption(UITextOr(kAMTextNoEffect, PP_NoEffect->Caption()));
  PP_TWXEffect->SetCaption(UITextOr(kAMTextTWX, PP_TWXEffect->Caption()));
  // Builds the parts sheet; it must come before the Repaint below, which returns early until
  // partsBuilt_ is set.
  BuildParts();
  FillGroupCombo(project_.audioFaders, *Co_Group);
  // pluginItems_ below zero means the plug-in items were never added, so the menu is built at most
  // once; the separator shows only when at least one item was added.
  if (pluginItems_ < 0 && PluginCount() > 0) {
    int index = 0;
    pluginItems_ = BuildPlugInMenu(this, false, index, "", Po_PlugIn->Items(),
                                   [this](vcl::TObject* s) { PP_PlugInClick(s); });
    PP_Sep0->SetVisible(pluginItems_ > 0);
  }
  ForceRepaint();
  Repaint(true);
}

void TFo_AMixer::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  if (IniFile != nullptr) {
    for (const AMViewKey& v : kAMViewKeys) IniFile->WriteBool("Tonwerk", v.key, (this->*v.button)->Down());
  }
  // closing_ stops FormResize, FormPaint, Repaint and the timer's work from touching the form
  // while it is freed.
  closing_ = true;
  Action = vcl::caFree;
  aMixerOpenFlag.Clear(this);
  Ti_Check->SetEnabled(false);
}

void TFo_AMixer::FormDestroy(vcl::TObject* /*Sender*/) {
  LevelMeterUser(false);
  bitmap_.reset();
  parts_.reset();
}

void TFo_AMixer::LevelMeterUser(bool on) {
  // A token of zero means no meter is held; taking and dropping use the same token, so repeated
  // calls with the same flag change nothing.
  if (on && meterToken_ == 0) {
    meterToken_ = Engine().TakeLevelMeterUser(0);
  } else if (!on && meterToken_ != 0) {
    Engine().DropLevelMeterUser(0, meterToken_);
    meterToken_ = 0;
  }
}

void TFo_AMixer::FormActivate(vcl::TObject* /*Sender*/) {
  // Only edit targets below 10, or 13, are replaced; target 1 stays 1 and the rest become 0.
  const int target = Engine().GetEditTarget();
  if (target < 10 || target == 13) Engine().SetAudioEditTarget(target == 1 ? 1 : 0);
}

void TFo_AMixer::FormResize(vcl::TObject* /*Sender*/) {
  // resizing_ stops Sc_MixerChange from repainting while the scroll bar is being reshaped here.
  if (closing_) return;
  resizing_ = true;
  const int w = ClientWidth();
  const int h = ClientHeight();
  const int top = ToolBarHeight();
  Sc_Dummy->SetTop(h + 10);
  Sc_Mixer->SetBounds(w - kAMScrollWidth, top, kAMScrollWidth, std::max(1, h - top));
  // Whole rows that fit under the bar, less one: for a bar 179 pixels high and a row height of 18,
  // (178 / 18) - 1 = 8. Repaint and RowY use rows 0 to page_, so page_ + 1 rows are drawn.
  page_ = std::max(1, (Sc_Mixer->Height() - 1) / kAMixerRowHeight - 1);
  // Changing the page size can move the position; only then is a full repaint asked for here.
  const int before = Sc_Mixer->Position();
  Sc_Mixer->SetLargeChange(page_);
  Sc_Mixer->SetPageSize(page_);
  if (bitmap_) bitmap_->SetSize(std::max(1, w - kAMScrollWidth), std::max(1, h - top));
  resizing_ = false;
  ForceRepaint();
  if (Sc_Mixer->Position() != before) Repaint(true);
}

void TFo_AMixer::Sc_MixerChange(vcl::TObject* /*Sender*/) {
  // The highest position that still fills a page: with Max 255 and PageSize 8 it is 248.
  const int last = Sc_Mixer->Max() - Sc_Mixer->PageSize() + 1;
  if (Sc_Mixer->Position() > last) {
    Sc_Mixer->SetPosition(last);
    // Setting the position raises another change event, which then passes the check and repaints.
    return;  // the change that follows repaints
  }
  if (!resizing_) Repaint(false);
}

void TFo_AMixer::ViewButtonClick(vcl::TObject* Sender) {
  if (Sender == Bu_Level) LevelMeterUser(Bu_Level->Down());
  ForceRepaint();
  Repaint(true);
}

void TFo_AMixer::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  int step = 0;
  if (Key == vcl::VK_PRIOR) step = -page_;
  if (Key == vcl::VK_NEXT) step = page_;
  if (Key == vcl::VK_UP) step = -1;
  if (Key == vcl::VK_DOWN) step = 1;
  if (step == 0) return;
  // Clamps the current position first, so a step starts from a position inside the last full page.
  Sc_MixerChange(nullptr);
  Sc_Mixer->SetPosition(std::clamp(Sc_Mixer->Position() + step, Sc_Mixer->Min(), Sc_Mixer->Max()));
}

void TFo_AMixer::WheelScroll(int delta) {
  // One row per 40 wheel units: -120 gives three rows down, +30 gives none and is ignored.
  const int rows = std::abs(delta) / 40;
  if (rows == 0) return;
  // A negative delta (wheel turned toward the user) moves down the list.
  const int step = delta < 0 ? rows : -rows;
  Sc_Mixer->SetPosition(std::clamp(Sc_Mixer->Position() + step, Sc_Mixer->Min(), Sc_Mixer->Max()));
}

// ------------------------------------------------------------------ the parts sheet

void TFo_AMixer::BuildParts() {
  // The sheet is 512 by 144: in the top half, rows 0-17 hold the unlit and rows 18-35 the lit knob
  // (x 0), fader (x 20), level meter (x 190) and signal lamp (x 400); rows 36-53 and 54-71 hold
  // the eight switch buttons at 18-pixel steps and ten column icons from x 144 at 20-pixel steps,
  // off and on. It is rebuilt on each show, so it follows the current face colour.
  const TPixel face = FaceColour();
  parts_ = std::make_unique<TGUIDIB>(512, 144);
  parts_->MakeOpaque();
  parts_->FillColor(ScaleBrightness(face, 0.33f));
  for (int lit = 0; lit < 2; ++lit) {
    const int y = lit * 18;
    TRotaryE(lit != 0).DrawTo(parts_.get(), 0, y);
    TFader(lit != 0).DrawTo(parts_.get(), 20, y);
    TLevelM(lit != 0).DrawTo(parts_.get(), 190, y);
    TSig(lit != 0).DrawTo(parts_.get(), 400, y);
    for (int k = 0; k < 8; ++k) TPRMSButton(k, lit != 0).DrawTo(parts_.get(), 18 * k, 36 + y);
    for (int k = 0; k < 10; ++k) TSelectBtn(k, lit != 0).DrawTo(parts_.get(), 144 + 20 * k, 36 + y);
  }
  // Fader thumb picture at x 170 of the first row.
  TFaderT().DrawTo(parts_.get(), 170, 0);
  // The lower half: the upper drawn at three quarters over black.
  for (int y = 0; y < kAMDimY; ++y) {
    const uint32_t* src = parts_->ScanLine(y);
    uint32_t* dst = parts_->ScanLine(y + kAMDimY);
    for (int x = 0; x < 512; ++x) {
      // Each channel is scaled by 192/256: a channel of 200 becomes 200 * 192 >> 8 = 150.
      const uint32_t p = src[x];
      dst[x] = 0xFF000000u | kit::PackRGB(kit::RedOf(p) * 192 >> 8, kit::GreenOf(p) * 192 >> 8,
                                          kit::BlueOf(p) * 192 >> 8);
    }
  }
  // Every pixel is then made opaque, so copies from the sheet never carry transparent pixels.
  for (int y = 0; y < 144; ++y) {
    uint32_t* row = parts_->ScanLine(y);
    for (int x = 0; x < 512; ++x) row[x] |= 0xFF000000u;
  }
  // The same sheet is kept in Im_Parts, a hidden image.
  Im_Parts->Picture()->Bitmap()->Assign(parts_.get());
  partsBuilt_ = true;
}

// ------------------------------------------------------------------ layout

int TFo_AMixer::SectionWidth(int section) const {
  // Slots have a fixed width; the other sections are 144 pixels wide as a fader when expanded and
  // 19 as a knob when not.
  if (AMSlotSection(section)) return kAMSlotWidth;
  return expanded_[static_cast<size_t>(section)] ? kAMExpanded : kAMCollapsed;
}

void TFo_AMixer::Layout() {
  // Columns are placed left to right from the end of the number or name column; hidden columns
  // keep x = -1 and hidden sections x = -1000, which the draw routines test before drawing.
  int x = Bu_Name->Down() ? kAMNameRight : kAMNumberRight;
  signalX_ = -1;
  levelX_ = -1;
  if (Bu_Sig->Down()) {
    signalX_ = x + 1;
    x += kAMSignalWidth;
  }
  if (Bu_Level->Down()) {
    levelX_ = x + 1;
    x += kAMLevelWidth;
  }
  shown_.fill(false);
  sectionX_.fill(-1000);
  // Volume and pan are always shown, slots only with the IE view and sends only with the bus view;
  // each shown section gets a one-pixel gap before it.
  std::vector<int> order = {kSectionVolume, kSectionPan};
  for (int s = kSectionFirstSlot; s < kSectionFirstSend; ++s) order.push_back(s);
  for (int s = kSectionFirstSend; s < kAMixerSections; ++s) order.push_back(s);
  for (int s : order) {
    const bool show = s <= kSectionPan || (AMSlotSection(s) ? Bu_IE->Down() : Bu_Bus->Down());
    if (!show) continue;
    shown_[static_cast<size_t>(s)] = true;
    x += 1;
    sectionX_[static_cast<size_t>(s)] = x;
    x += SectionWidth(s);
    // The eight switch buttons sit right after the volume column, so later sections move over by
    // their block. Example: with the name and signal views on and the level view off, volume
    // starts at 175, ends at 319, the buttons fill up to 463 and pan starts at 464.
    if (s == kSectionVolume) x += kAMButtonBlock;
  }
  rightX_ = x;
}

int TFo_AMixer::RowY(int row) const {
  // Offset of the row from the first visible row; rows above it or more than page_ below it give
  // -1, which every draw routine takes as not visible.
  const int k = row - Sc_Mixer->Position();
  if (k < 0 || k > page_) return -1;
  // The result is in bitmap coordinates, below the header row; RowTop adds the tool bar height to
  // give form coordinates.
  return kAMixerHeaderHeight + kAMixerRowHeight * k;
}

int TFo_AMixer::RowTop(int row) const {
  const int y = RowY(row);
  return y < 0 ? -1 : y + ToolBarHeight();
}

bool TFo_AMixer::RowExists(int row) const {
  if (row < kAMixerFirstRow || row > kAMixerLastRow) return false;
  // Negative rows are always taken as existing; tracks are asked of the project.
  return row < 0 || Project().ATrackExists(row);
}

bool TFo_AMixer::Applicable(int row, int section) const {
  if (row < kAMixerFirstRow || row > kAMixerLastRow) return false;
  // Tracks take every section. For negative rows only the even (first) row of a pair takes any;
  // odd rows are the second half of the pair and show only number, signal and level.
  if (row >= 0) return true;
  if ((row & 1) != 0) return false;
  const int bus = BusOf(row);
  if (section == kSectionVolume || AMSlotSection(section)) return true;
  // Pan applies to buses only when the surround mode is 0.
  if (section == kSectionPan) return Project().GetSurroundMode() == 0;
  // A bus sends only to buses numbered above its own, and a master (bus below zero) has no sends:
  // for bus 2, sends 3 and up apply.
  if (section >= kSectionFirstSend) return bus >= 0 && section - kSectionFirstSend > bus;
  return false;
}

// Only tracks belong to fader groups; other rows report group 0.
uint8_t TFo_AMixer::GroupOf(int row) const { return row >= 0 ? Groups().GetGroup(row) : 0; }

// ------------------------------------------------------------------ engine reads

int TFo_AMixer::ReadValue(int row, int section) const {
  AudioProject& p = Project();
  if (row >= 0) {
    if (section == kSectionVolume) return p.GetATrackVolume(row);
    // In any surround mode other than 0 the pan column shows a track's parameter 0 instead of its
    // pan.
    if (section == kSectionPan) return p.GetSurroundMode() != 0 ? p.GetATrackParam(row, 0) : p.GetATrackPan(row);
    return p.GetATrackSend(row, section - kSectionFirstSend);
  }
  const int bus = BusOf(row);
  if (section == kSectionVolume) return p.GetBusVolume(bus);
  if (section == kSectionPan) return p.GetBusPan(bus);
  return p.GetBusSend(bus, section - kSectionFirstSend);
}

// Switch order matches the button strip: 0 enable, 1 record arm, 2 mute, 3 solo, 4 monitor, 5
// link, 6 automation read, 7 automation write; buses answer only 0, 2 and 3.
bool TFo_AMixer::ReadSwitch(int row, int k) const {
  AudioProject& p = Project();
  if (row < 0) {
    const int bus = BusOf(row);
    switch (k) {
      case 0: return p.GetBusEnabled(bus);
      case 2: return p.GetBusMute(bus);
      case 3: return p.GetBusSolo(bus);
      default: return false;
    }
  }
  switch (k) {
    case 0: return p.GetATrackEnabled(row);
    case 1: return p.GetATrackRecArm(row);
    case 2: return p.GetATrackMute(row);
    case 3: return p.GetATrackSolo(row);
    case 4: return p.GetATrackMonitor(row);
    case 5: return p.IsATrackLinked(row);
    case 6: return p.GetATrackAutoRead(row);
    default: return p.GetATrackAutoWrite(row);
  }
}

bool TFo_AMixer::ReadSlotRecord(int row, int slot, TEffectSlot& s) const {
  return row >= 0 ? Project().GetATrackEffect(row, slot, s) : Project().GetBusEffect(BusOf(row), slot, s);
}

void TFo_AMixer::ReadSlot(int row, int slot, uint8_t& on, int32_t& type, std::string& name) const {
  TEffectSlot s;
  // A slot that cannot be read shows as off and empty, so a missing record never keeps stale text.
  if (!ReadSlotRecord(row, slot, s)) {
    on = 0;
    type = EFX_NONE;
    name.clear();
    return;
  }
  on = s.On;
  type = s.EffectType;
  name = s.EffectType == EFX_PLUGIN ? s.Plug.Name.Str() : std::string();
}

// Turns the cached value into a pixel offset along the lane; the surround scale is used only for
// tracks in surround mode, matching ReadValue.
int TFo_AMixer::DisplayPosition(int row, int section) const {
  const int v = Strip(row).Value[static_cast<size_t>(section)];
  if (section == kSectionPan) {
    return row >= 0 && Project().GetSurroundMode() != 0 ? amixer::SurroundDisplay(v) : amixer::PanDisplay(v);
  }
  return amixer::VolumeDisplay(v);
}

void TFo_AMixer::ReadWhole(int row) {
  TAMixerStrip& s = S(row);
  const bool exists = RowExists(row);
  // Only tracks and the first row of a pair hold values; the second row of a pair gets just its
  // level and peak hold below.
  const bool first = row >= 0 || (row & 1) == 0;
  if (exists && first) {
    for (int section = 0; section < kAMixerSections; ++section) {
      if (AMControlSection(section) && Applicable(row, section)) {
        s.Value[static_cast<size_t>(section)] = ReadValue(row, section);
      }
    }
    for (int slot = 0; slot < 5; ++slot) {
      int32_t type = EFX_NONE;
      ReadSlot(row, slot, s.SlotOn[static_cast<size_t>(slot)], type, s.SlotName[static_cast<size_t>(slot)]);
      // A slot's effect type is cached in the Value entry of its section, so PollRow compares slot
      // types the same way as control values.
      s.Value[static_cast<size_t>(kSectionFirstSlot + slot)] = type;
    }
    for (int k = 0; k < 8; ++k) s.Switch[static_cast<size_t>(k)] = ReadSwitch(row, k) ? 1 : 0;
    s.Signal = Engine().GetAudioSignal(row >= 0 ? row : row / 2);
    s.Gen = row >= 0 ? Project().GetATrackChangeGen(row) : Project().GetBusChangeGen(BusOf(row));
  }
  if (exists) {
    s.Level = Engine().GetAudioLevel(row);
    s.PeakHold = Engine().GetAudioPeakHold(row);
  }
  // Flashes are cleared so a full read never starts with a lit cell.
  s.Flash.fill(0);
}

void TFo_AMixer::MoveShown(int row, int section, int engineValue, int dt) {
  int32_t& shown = S(row).Value[static_cast<size_t>(section)];
  const int step = 4 * dt;
  // With the smooth setting, the shown value moves at most 4 per millisecond toward the engine
  // value: with dt 30 the step is 120, so 0 heading to 500 goes 120, 240, 360, 480 and then snaps
  // to 500. A step of zero, as on the first tick, always snaps.
  if (AppSetting != nullptr && AppSetting->GetSmooth() && std::abs(engineValue - shown) >= step && step > 0) {
    shown += engineValue > shown ? step : -step;
  } else {
    shown = engineValue;
  }
}

void TFo_AMixer::PollRow(int row, int dt, bool first) {
  TAMixerStrip& s = S(row);
  const bool exists = RowExists(row);
  // A track that appears or disappears is read and drawn in full, and nothing else is compared on
  // this tick.
  if (row >= 0 && exists != s.Exists) {
    s.Exists = exists;
    ReadWhole(row);
    DrawRow(row, true);
    return;
  }
  if (!exists) return;
  // first is passed only for negative rows on the first tick, since those rows start as existing
  // and would otherwise never get a full read.
  if (first) {
    ReadWhole(row);
    DrawRow(row, true);
    return;
  }
  const bool pairFirst = row >= 0 || (row & 1) == 0;
  if (pairFirst) {
    const bool flash = GetMixerFlash();
    for (int section = 0; section < kAMixerSections; ++section) {
      if (!AMControlSection(section) || !Applicable(row, section)) continue;
      const size_t i = static_cast<size_t>(section);
      const int v = ReadValue(row, section);
      // While a smoothed value has not yet reached the engine value, this stays true on each tick,
      // so the cell keeps moving and redrawing until it arrives.
      if (v != s.Value[i]) {
        MoveShown(row, section, v, dt);
        if (flash) s.Flash[i] = kAMFlashMs;
        DrawControlCell(row, section, true);
      } else if (s.Flash[i] > 0) {
        s.Flash[i] -= dt;
        if (s.Flash[i] <= 0) {
          s.Flash[i] = 0;
          DrawControlCell(row, section, true);
        }
      }
    }
    for (int slot = 0; slot < 5; ++slot) {
      const size_t i = static_cast<size_t>(kSectionFirstSlot + slot);
      uint8_t on = 0;
      int32_t type = EFX_NONE;
      std::string name;
      ReadSlot(row, slot, on, type, name);
      // A plug-in's name matters only when the type is a plug-in, since other types keep no name.
      if (type != s.Value[i] || on != s.SlotOn[static_cast<size_t>(slot)] ||
          (type == EFX_PLUGIN && name != s.SlotName[static_cast<size_t>(slot)])) {
        s.Value[i] = type;
        s.SlotOn[static_cast<size_t>(slot)] = on;
        s.SlotName[static_cast<size_t>(slot)] = name;
        if (flash) s.Flash[i] = kAMFlashMs;
        DrawEffectCell(row, kSectionFirstSlot + slot, true);
      } else if (s.Flash[i] > 0) {
        s.Flash[i] -= dt;
        if (s.Flash[i] <= 0) {
          s.Flash[i] = 0;
          DrawEffectCell(row, kSectionFirstSlot + slot, true);
        }
      }
    }
    const uint8_t signal = Engine().GetAudioSignal(row >= 0 ? row : row / 2);
    if (signal != s.Signal) {
      s.Signal = signal;
      DrawSignalCell(row, true);
    }
    for (int k = 0; k < 8; ++k) {
      const uint8_t on = ReadSwitch(row, k) ? 1 : 0;
      if (on != s.Switch[static_cast<size_t>(k)]) {
        s.Switch[static_cast<size_t>(k)] = on;
        DrawButton(row, k, true);
        // The number cell shows "Lnk" for a linked track, so a change of the link switch redraws
        // it as well.
        if (k == 5) DrawNumberCell(row, true);
      }
    }
    const int32_t gen = row >= 0 ? Project().GetATrackChangeGen(row) : Project().GetBusChangeGen(BusOf(row));
    // A change count other than the cached one means the track or bus changed in some other way,
    // so its name and number are redrawn.
    if (gen != s.Gen) {
      s.Gen = gen;
      DrawNameCell(row, true);
      DrawNumberCell(row, true);
    }
  }
  // Meter readings are taken for every existing row, the second row of a pair included.
  const float level = Engine().GetAudioLevel(row);
  const float peak = Engine().GetAudioPeakHold(row);
  const bool moved = level != s.Level || peak != s.PeakHold;
  s.Level = level;
  s.PeakHold = peak;
  if (moved) DrawLevelCell(row, true);
}

void TFo_AMixer::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Nothing is polled while closing, minimized, before the parts sheet exists or while the
  // sequencer is busy.
  if (closing_ || WindowState() == vcl::wsMinimized || !partsBuilt_) return;
  if (Engine().Seq().song.IsSequencerBusy()) return;
  if (AppSetting != nullptr) {
    const int delay = AppSetting->GetRedrawDelay();
    if (delay > 0 && static_cast<unsigned>(delay) != Ti_Check->Interval()) Ti_Check->SetInterval(delay);
  }
  const int64_t now = timeGetTime();
  // Milliseconds since the previous tick, kept within 0 to 100 so a stall does not make the
  // smoothing jump; the first tick uses 0.
  const int dt = lastTick_ < 0 ? 0 : static_cast<int>(std::clamp<int64_t>(now - lastTick_, 0, 100));
  lastTick_ = now;
  const int surround = Project().GetSurroundMode();
  // A change of surround mode changes what the pan column reads and how it is scaled, so every
  // existing track's pan is re-read before a full repaint.
  if (surround != lastSurround_) {
    lastSurround_ = surround;
    for (int t = 0; t < 256; ++t) {
      if (S(t).Exists) S(t).Value[kSectionPan] = ReadValue(t, kSectionPan);
    }
    ForceRepaint();
    Repaint(true);
  }
  // Tracks 0 to 255, then the sixteen pairs of negative rows from -32 to -1, even row first.
  for (int t = 0; t < 256; ++t) PollRow(t, dt, false);
  for (int i = -8; i < 8; ++i) {
    PollRow(2 * i - 16, dt, firstPoll_);
    PollRow(2 * i - 15, dt, firstPoll_);
  }
  firstPoll_ = false;
  // Two change counts: that of the stored group list refills the combo, that of the current
  // group's membership redraws the number cells, whose fill shows the group colour.
  if (project_.audioFaders.ChangeCount() != groupsCount_) {
    groupsCount_ = project_.audioFaders.ChangeCount();
    FillGroupCombo(project_.audioFaders, *Co_Group);
  }
  if (Groups().ChangeCount() != groupCount_) {
    groupCount_ = Groups().ChangeCount();
    for (int t = 0; t < 256; ++t) DrawNumberCell(t, true);
  }
}

// ------------------------------------------------------------------ painting

void TFo_AMixer::Yield() { std::this_thread::yield(); }

void TFo_AMixer::Blit(const vcl::TRect& rect) {
  // The bitmap sits directly under the tool bar, so rectangles are moved down by its height on the
  // form; nothing is copied while the form is not showing.
  if (!bitmap_ || !Showing()) return;
  const int top = ToolBarHeight();
  Canvas()->CopyRect(vcl::Rect(rect.Left, rect.Top + top, rect.Right, rect.Bottom + top), bitmap_->Canvas(), rect);
}

namespace {

// Opaque pixel rectangles on a bitmap, clipped to it.
void AMFill(vcl::TBitmap& b, int x1, int y1, int x2, int y2, TPixel colour) {
  // Right and bottom edges are exclusive; the colour is written with full alpha.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, b.Width());
  y2 = std::min(y2, b.Height());
  for (int y = y1; y < y2; ++y) {
    uint32_t* row = b.ScanLine(y);
    for (int x = x1; x < x2; ++x) row[x] = 0xFF000000u | colour;
  }
}

// Every pixel is clipped against both bitmaps on its own, so a copy may start off either edge; the
// copy is made opaque.
void AMCopy(vcl::TBitmap& dst, int dx, int dy, const vcl::TBitmap& src, int sx, int sy, int w, int h) {
  for (int j = 0; j < h; ++j) {
    const int ty = dy + j;
    const int fy = sy + j;
    if (ty < 0 || ty >= dst.Height() || fy < 0 || fy >= src.Height()) continue;
    uint32_t* to = dst.ScanLine(ty);
    const uint32_t* from = src.ScanLine(fy);
    for (int i = 0; i < w; ++i) {
      const int tx = dx + i;
      const int fx = sx + i;
      if (tx < 0 || tx >= dst.Width() || fx < 0 || fx >= src.Width()) continue;
      to[tx] = from[fx] | 0xFF000000u;
    }
  }
}

}  // namespace

void TFo_AMixer::DrawCellFrame(const vcl::TRect& rect, bool exists, uint32_t colour, bool useColour, bool flash) {
  if (!bitmap_) return;
  const TPixel face = FaceColour();
  // Fill comes from the given colour or the face colour brightened by 1.25, is darkened to 0.75
  // for rows that do not exist, and a flash replaces it with the face colour at 1.44.
  TPixel fill = useColour ? colour : ScaleBrightness(face, 1.25f);
  if (!exists) fill = ScaleBrightness(fill, 0.75f);
  if (flash) fill = ScaleBrightness(face, 1.44f);
  // One-pixel light edge on the top and left and shadow on the bottom and right give a raised
  // look, softened for rows that do not exist.
  const TPixel light = ScaleBrightness(face, exists ? 1.4f : 1.07f);
  const TPixel shadow = exists ? face : ScaleBrightness(face, 0.75f);
  vcl::TBitmap& b = *bitmap_;
  AMFill(b, rect.Left, rect.Top, rect.Right, rect.Bottom, fill);
  AMFill(b, rect.Left, rect.Top, rect.Right, rect.Top + 1, light);
  AMFill(b, rect.Left, rect.Top, rect.Left + 1, rect.Bottom, light);
  AMFill(b, rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom, shadow);
  AMFill(b, rect.Right - 1, rect.Top, rect.Right, rect.Bottom, shadow);
}

void TFo_AMixer::DrawNumberCell(int row, bool blit) {
  const int y = RowY(row);
  // The last row test matters because Repaint draws page_ + 1 rows from the scroll position, which
  // can reach past the last row.
  if (y < 0 || row > kAMixerLastRow || !bitmap_) return;
  const vcl::TRect r = vcl::Rect(1, y, kAMNumberRight + 1, y + kAMixerRowHeight);
  const bool exists = RowExists(row);
  const uint8_t g = GroupOf(row);
  const bool grouped = g >= kFaderSelected && g <= kLastFaderGroup;
  const TPixel face = FaceColour();
  // Grouped tracks take the colour of track index g + 2 blended with white at 0.8; others use the
  // header brightness.
  const TPixel fill =
      grouped ? BlendColor(AMPixel(TrackColor(g + 2)), 0xFFFFFF, 0.8f) : ScaleBrightness(face, 1.33f);
  DrawCellFrame(r, exists || row < 0, fill, true, false);
  std::string text;
  if (row >= 0) {
    char digits[8];
    // One-based, padded to three digits: row 4 shows as "005".
    std::snprintf(digits, sizeof digits, "%03d", row + 1);
    text = exists && Project().IsATrackLinked(row) ? "Lnk" : digits;
  } else if ((row & 1) == 0) {
    const int bus = BusOf(row);
    // Bus 0 shows as "B-1"; masters have bus numbers from -8, so bus -8 shows as "M-1".
    text = (bus < 0 ? "M-" : "B-") + std::to_string((bus < 0 ? bus + 8 : bus) + 1);
  }
  vcl::TCanvas* c = bitmap_->Canvas();
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(exists || row < 0 ? vcl::clBlack : vcl::clGray);
  if (!text.empty()) c->TextOut(3, y + 2, text);
  c->Brush()->SetStyle(vcl::bsSolid);
  if (blit) Blit(r);
  Yield();
}

std::string TFo_AMixer::NameText(int row) const {
  if (row >= 0) {
    if (!RowExists(row)) return "";
    const std::string name = Cp932ToUtf8(Project().GetATrackName(row));
    return name.empty() ? "(No Name)" : name;
  }
  const int bus = BusOf(row);
  // Track and bus names are stored as CP932 and converted for drawing; an empty track name shows
  // as "(No Name)".
  if (bus >= 0) return Cp932ToUtf8(Project().GetBusName(bus));
  // A master: its output pair's device, already UTF-8.
  return CutShownText(Project().GetAudioOutputName(2 * (bus + 8)), 18);
}

void TFo_AMixer::DrawNameCell(int row, bool blit) {
  const int y = RowY(row);
  if (y < 0 || !Bu_Name->Down() || !bitmap_) return;
  const vcl::TRect r = vcl::Rect(kAMNumberRight + 1, y, kAMNameRight + 1, y + kAMixerRowHeight);
  const bool exists = RowExists(row);
  // The second row of a pair has no name and is cleared to the face colour.
  if (row < 0 && (row & 1) != 0) {
    AMFill(*bitmap_, r.Left, r.Top, r.Right, r.Bottom, FaceColour());
    if (blit) Blit(r);
    return;
  }
  DrawCellFrame(r, exists, 0, false, false);
  const std::string name = NameText(row);
  vcl::TCanvas* c = bitmap_->Canvas();
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetColor(vcl::clBlack);
  c->TextRect(vcl::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), r.Left + 3, y + 2, name);
  c->Brush()->SetStyle(vcl::bsSolid);
  if (blit) Blit(r);
  Yield();
}

void TFo_AMixer::DrawSignalCell(int row, bool blit) {
  const int y = RowY(row);
  if (y < 0 || signalX_ < 0 || !bitmap_ || !parts_) return;
  const bool exists = RowExists(row);
  // The lamp is lit only for an existing row of its own, with a non-zero signal; the second row of
  // a pair always shows it unlit. The sheet row is 18 lower when lit and kAMDimY lower when the
  // row does not exist.
  const bool lit = exists && Strip(row).Signal != 0 && (row >= 0 || (row & 1) == 0);
  AMCopy(*bitmap_, signalX_, y, *parts_, 400, (lit ? 18 : 0) + (exists ? 0 : kAMDimY), kAMSignalWidth,
             kAMixerRowHeight);
  if (blit) Blit(vcl::Rect(signalX_, y, signalX_ + kAMSignalWidth, y + kAMixerRowHeight));
  Yield();
}

void TFo_AMixer::DrawLevelCell(int row, bool blit) {
  const int y = RowY(row);
  if (y < 0 || levelX_ < 0 || !bitmap_ || !parts_) return;
  const bool exists = RowExists(row);
  const int x = levelX_;
  AMCopy(*bitmap_, x, y, *parts_, 190, exists ? 0 : kAMDimY, kAMLevelWidth, kAMixerRowHeight);
  if (exists) {
    const TAMixerStrip& s = Strip(row);
    float level = s.Level;
    float peak = s.PeakHold;
    // A track's level is shown after its volume gain from the level table, except while recording
    // (state above 1) on an armed track, when the level is shown as read.
    if (row >= 0 && !(Engine().GetARecState() > 1 && Project().GetATrackRecArm(row))) {
      const float gain = GetLevelTableValue(s.Value[kSectionVolume]);
      level *= gain;
      peak *= gain;
    }
    const int n = amixer::LevelBarLength(level);
    // The bar is taken from the lit meter on the sheet (row 18 + 7), so only its length depends on
    // the level.
    if (n > 0) AMCopy(*bitmap_, x + 3, y + 7, *parts_, 193, 25, n, 5);
    if (AppSetting != nullptr && AppSetting->GetPeakHold()) {
      const int m = amixer::PeakMarkOffset(peak);
      // The peak mark is a two-pixel slice of the same lit meter at the peak's offset, shown only
      // with the peak hold setting.
      if (m > 0) AMCopy(*bitmap_, x + 1 + m, y + 7, *parts_, 191 + m, 25, 2, 5);
    }
  }
  if (blit) Blit(vcl::Rect(x, y, x + kAMLevelWidth, y + kAMixerRowHeight));
  Yield();
}

void TFo_AMixer::DrawControlCell(int row, int section, bool blit) {
  const int y = RowY(row);
  const size_t i = static_cast<size_t>(section);
  if (y < 0 || !shown_[i] || !bitmap_ || !parts_) return;
  const int x = sectionX_[i];
  const int w = SectionWidth(section);
  const vcl::TRect r = vcl::Rect(x, y, x + w, y + kAMixerRowHeight);
  const bool exists = RowExists(row);
  // Cells with no control, or rows that do not exist, get an empty frame, raised only for an
  // existing track or first row of a pair.
  if (!Applicable(row, section) || !exists) {
    DrawCellFrame(r, exists && (row >= 0 || (row & 1) == 0), 0, false, false);
    if (blit) Blit(r);
    Yield();
    return;
  }
  const TAMixerStrip& s = Strip(row);
  const bool lit = s.Flash[i] > 0;
  // Offset 0 to 128 along the lane.
  const int d = std::clamp(DisplayPosition(row, section), 0, 128);
  if (expanded_[i]) {
    AMCopy(*bitmap_, x, y, *parts_, 20, lit ? 18 : 0, w, kAMixerRowHeight);
    const TPixel bar = row >= 0 ? AMPixel(TrackColor(row + 3)) : 0x404040;
    const TPixel middle = row >= 0 ? AMPixel(TrackColorLight(row + 3)) : 0xE0E0E0;
    // Pan bars grow from the lane's middle at x + 72 and the others from its left end at x + 8: a
    // pan offset of 40 fills from x + 48 to x + 72.
    const int from = section == kSectionPan ? x + 72 : x + 8;
    const int to = x + 8 + d;
    const int a = std::min(from, to);
    const int b = std::max(from, to);
    AMFill(*bitmap_, a, y + 8, b, y + 11, bar);
    AMFill(*bitmap_, a, y + 9, b, y + 10, middle);
    // The thumb over the lane.
    TFaderT thumb;
    thumb.DrawTo(bitmap_.get(), x + d + 2, y + 3);
  } else {
    AMCopy(*bitmap_, x, y, *parts_, 0, lit ? 18 : 0, w, kAMixerRowHeight);
    // A knob shows its value as a short three-pixel-wide stroke between radius 4 and 5 from the
    // centre; x uses sine and y cosine, so 0 degrees points straight down.
    const double theta = amixer::KnobPointerDegrees(d) * 3.14159265358979323846 / 180.0;
    const double cx = x + 9;
    const double cy = y + 8;
    vcl::TCanvas* c = bitmap_->Canvas();
    c->Pen()->SetColor(vcl::clWhite);
    c->Pen()->SetWidth(3);
    c->MoveTo(static_cast<int>(std::lround(cx + 4 * std::sin(theta))), static_cast<int>(std::lround(cy + 4 * std::cos(theta))));
    c->LineTo(static_cast<int>(std::lround(cx + 5 * std::sin(theta))), static_cast<int>(std::lround(cy + 5 * std::cos(theta))));
    c->Pen()->SetWidth(1);
  }
  if (blit) Blit(r);
  Yield();
}

void TFo_AMixer::DrawEffectCell(int row, int section, bool blit) {
  const int y = RowY(row);
  const size_t i = static_cast<size_t>(section);
  if (y < 0 || !shown_[i] || !bitmap_) return;
  const int x = sectionX_[i];
  // One pixel wider than the slot width, so neighbouring slot frames overlap by their edge.
  const vcl::TRect r = vcl::Rect(x, y, x + kAMSlotWidth + 1, y + kAMixerRowHeight);
  const bool exists = RowExists(row);
  const bool first = row >= 0 || (row & 1) == 0;
  const TAMixerStrip& s = Strip(row);
  DrawCellFrame(r, exists && first, 0, false, exists && first && s.Flash[i] > 0);
  if (exists && first) {
    const int slot = section - kSectionFirstSlot;
    const int32_t type = s.Value[i];
    std::string label;
    if (type == EFX_PLUGIN) {
      const std::string& name = s.SlotName[static_cast<size_t>(slot)];
      // A plug-in is labelled by the part of its name before the first '|'; built-in effects take
      // names from the insert list for tracks and the system list for buses.
      label = Cp932ToUtf8(name.substr(0, name.find('|')));
    } else if (type != EFX_NONE) {
      label = row >= 0 ? InsertEffectName(type) : SystemEffectName(type);
    }
    if (!label.empty()) {
      vcl::TCanvas* c = bitmap_->Canvas();
      c->Brush()->SetStyle(vcl::bsClear);
      // A slot that is switched off keeps its label in gray.
      c->Font()->SetColor(s.SlotOn[static_cast<size_t>(slot)] != 0 ? vcl::clBlack : vcl::clGray);
      c->TextRect(vcl::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1), x + 2, y + 2, label);
      c->Brush()->SetStyle(vcl::bsSolid);
    }
  }
  if (blit) Blit(r);
  Yield();
}

void TFo_AMixer::DrawButton(int row, int button, bool blit) {
  const int y = RowY(row);
  // Buttons hang on the pan column being shown, and Layout always shows it; their x comes from
  // ButtonX.
  if (y < 0 || !shown_[kSectionPan] || !bitmap_ || !parts_) return;
  const int x = ButtonX() + 18 * button;
  const vcl::TRect r = vcl::Rect(x, y, x + 18, y + kAMixerRowHeight);
  const bool exists = RowExists(row);
  const bool pair = row < 0;
  // Buses have only enable, mute and solo, and only on the first row of their pair; other places
  // are cleared to the face colour.
  const bool applies = !pair || ((row & 1) == 0 && (button == 0 || button == 2 || button == 3));
  if (!applies) {
    AMFill(*bitmap_, r.Left, r.Top, r.Right, r.Bottom, FaceColour());
  } else {
    const bool on = Strip(row).Switch[static_cast<size_t>(button)] != 0 && exists;
    // Sheet row 36 holds the off picture and 54 the on picture, each kAMDimY lower for rows that
    // do not exist.
    AMCopy(*bitmap_, x, y, *parts_, 18 * button, (on ? 54 : 36) + (exists ? 0 : kAMDimY), 18, kAMixerRowHeight);
  }
  if (blit) Blit(r);
  Yield();
}

void TFo_AMixer::DrawRow(int row, bool blit) {
  const int y = RowY(row);
  if (y < 0 || !bitmap_) return;
  // The whole row is cleared first, so cells a smaller layout no longer covers do not keep old
  // pixels.
  AMFill(*bitmap_, 0, y, bitmap_->Width(), y + kAMixerRowHeight, FaceColour());
  if (row <= kAMixerLastRow) {
    DrawNumberCell(row, false);
    // The second row of a pair draws only its number (blank), signal and level.
    const bool second = row < 0 && (row & 1) != 0;
    if (!second) {
      for (int k = 0; k < 8; ++k) DrawButton(row, k, false);
      for (int section = 0; section < kAMixerSections; ++section) {
        if (!shown_[static_cast<size_t>(section)]) continue;
        if (AMSlotSection(section)) {
          DrawEffectCell(row, section, false);
        } else {
          DrawControlCell(row, section, false);
        }
      }
      DrawNameCell(row, false);
    }
    DrawSignalCell(row, false);
    DrawLevelCell(row, false);
  }
  if (blit) Blit(vcl::Rect(0, y, bitmap_->Width(), y + kAMixerRowHeight));
}

void TFo_AMixer::Repaint(bool force) {
  if (closing_ || !bitmap_ || !partsBuilt_) return;
  const int first = Sc_Mixer->Position();
  vcl::TBitmap& b = *bitmap_;
  // A full redraw is made when forced, on the first paint (lastFirst_ at or below -101) or after a
  // jump of more than a page; smaller moves reuse the pixels already drawn.
  if (force || lastFirst_ <= -101 || std::abs(first - lastFirst_) > page_) {
    Layout();
    const TPixel face = FaceColour();
    AMFill(b, 0, 0, b.Width(), b.Height(), face);
    const TPixel header = ScaleBrightness(face, 1.33f);
    // Header cells share the number cell's brightness.
    auto headerCell = [&](int x1, int x2) { DrawCellFrame(vcl::Rect(x1, 0, x2, kAMixerRowHeight), true, header, true, false); };
    headerCell(1, kAMNumberRight + 1);
    if (Bu_Name->Down()) headerCell(kAMNumberRight + 1, kAMNameRight + 1);
    if (signalX_ >= 0) headerCell(signalX_, signalX_ + kAMSignalWidth);
    if (levelX_ >= 0) headerCell(levelX_, levelX_ + kAMLevelWidth);
    vcl::TCanvas* c = b.Canvas();
    c->Brush()->SetStyle(vcl::bsClear);
    c->Font()->SetColor(vcl::clBlack);
    c->TextOut(3, 3, "Tr.");
    if (Bu_Name->Down()) c->TextOut(28, 3, "Track Name");
    if (levelX_ >= 0) c->TextOut(levelX_ + 3, 3, "Level");
    for (int section = 0; section < kAMixerSections; ++section) {
      const size_t i = static_cast<size_t>(section);
      if (!shown_[i]) continue;
      const int x = sectionX_[i];
      if (AMSlotSection(section)) {
        headerCell(x, x + kAMSlotWidth + 1);
        c->Brush()->SetStyle(vcl::bsClear);
        c->TextOut(x + 3, 3, "EFX" + std::to_string(section - kSectionFirstSlot + 1));
        continue;
      }
      headerCell(x, x + SectionWidth(section));
      // Column icons sit at index 0 for volume, 1 for pan and 2 on for the sends, taken from sheet
      // row 54 when expanded and 36 when collapsed.
      const int k = section == kSectionVolume ? 0 : section == kSectionPan ? 1 : section - kSectionFirstSend + 2;
      AMCopy(b, x, 0, *parts_, 144 + 20 * k, expanded_[i] ? 54 : 36, std::min(20, SectionWidth(section)),
                 kAMixerRowHeight);
      if (section >= kSectionFirstSend && expanded_[i]) {
        c->Brush()->SetStyle(vcl::bsClear);
        // Cut to 16 bytes while still CP932, then converted.
        const std::string name = Cp932ToUtf8(CutCp932(Project().GetBusName(section - kSectionFirstSend), 16));
        c->TextOut(x + 26, 4, name);
      }
    }
    c->Brush()->SetStyle(vcl::bsSolid);
    for (int k = 0; k <= page_; ++k) DrawRow(first + k, false);
  } else if (first != lastFirst_) {
    // Shift the rows and draw only those that came into view.
    const int delta = (first - lastFirst_) * kAMixerRowHeight;
    const int top = kAMixerHeaderHeight;
    const int height = b.Height();
    const int width = b.Width();
    if (delta > 0) {
      for (int y = top; y + delta < height; ++y) std::memcpy(b.ScanLine(y), b.ScanLine(y + delta), width * 4u);
    } else {
      for (int y = height - 1; y + delta >= top; --y) std::memcpy(b.ScanLine(y), b.ScanLine(y + delta), width * 4u);
    }
    const int moved = std::abs(first - lastFirst_);
    for (int k = 0; k <= page_; ++k) {
      // Moving from 10 to 12 with page_ 8 exposes rows k = 7 and 8 at the bottom; moving back
      // exposes k = 0 and 1 at the top.
      const bool exposed = delta > 0 ? k > page_ - moved : k < moved;
      if (exposed) DrawRow(first + k, false);
    }
  }
  lastFirst_ = first;
  // The whole bitmap is blitted after every repaint, whichever way it was made.
  Blit(vcl::Rect(0, 0, b.Width(), b.Height()));
}

void TFo_AMixer::FormPaint(vcl::TObject* /*Sender*/) {
  if (closing_) return;
  // A paint after scrolling or before any repaint brings the bitmap up to date; otherwise the
  // bitmap is only copied back to the form.
  if (lastFirst_ <= -101 || Sc_Mixer->Position() != lastFirst_) {
    Repaint(false);
  } else if (bitmap_) {
    Blit(vcl::Rect(0, 0, bitmap_->Width(), bitmap_->Height()));
  }
}

}  // namespace tw
