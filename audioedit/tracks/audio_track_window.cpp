// The audio-track window's frame: its controls and layout, the view switches
// and their settings keys, the polling timer, keys and wheel, the tool
// buttons, the pop-up menus and the selection commands of the main window.

#include "audioedit/tracks/audio_track_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/regions/audio_regions.h"
#include "audioedit/audio_window_common.h"
#include "audioedit/wave/wave_editor.h"
#include "core/playback/level_table.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/pickers/note_value_palette.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

// Time units per lane pixel, indexed by ZoomIndex: MovePlayLine divides a time offset by the entry
// and FormMouseMove multiplies a pixel offset by it. Index 0 gives 10000 per pixel and index 12
// gives 1. FormShow starts at index 4, which is 500 per pixel.
const std::array<int32_t, kZoomSteps> kZoomTable = {10000, 5000, 2000, 1000, 500, 200, 100,
                                                    50,    20,   10,   5,    2,   1};
// Has kZoomSteps entries, one per zoom step, the same count as kZoomTable.
const std::array<int32_t, kZoomSteps> kMinorStepTable = {300000, 100000, 50000, 20000, 10000, 5000, 2000,
                                                         1000,   500,    200,   100,   50,    20};
const std::array<int32_t, kZoomSteps> kMajorStepTable = {1200000, 600000, 300000, 100000, 50000, 20000, 10000,
                                                         5000,    2000,   1000,   500,    200,   100};
const std::array<int32_t, kZoomSteps> kMeasureStepTable = {16, 8, 4, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};

namespace {

// AppStatus->ATrackWindowOpen, cleared only by the window that set it last.
OwnedOpenFlag aTrackOpenFlag{&TAppStatus::ATrackWindowOpen};

// Text identifiers passed to GetUIText, HintFromText and CaptionFromText. FormShow reads the
// twelve new-track layout captions at kATNewTrackText + 1 through + 12, so those identifiers have
// to stay consecutive and in the order of its layouts array.
constexpr int32_t kATTitle = 0x40090000;
constexpr int32_t kATHintAControl = 0x40090800;
constexpr int32_t kATHintIEView = 0x40090801;
constexpr int32_t kATHintBusView = 0x40090802;
constexpr int32_t kATHintOutView = 0x40090803;
constexpr int32_t kATHintInView = 0x40090804;
constexpr int32_t kATHintMBT = 0x40090805;
constexpr int32_t kATHintHMS = 0x40090806;
constexpr int32_t kATHintSel = 0x40090807;
constexpr int32_t kATHintWrite = 0x40090808;
constexpr int32_t kATHintWriteList = 0x40090809;
constexpr int32_t kATHintGrid = 0x4009080A;
constexpr int32_t kATAutoScrollText = 0x7F000001;
constexpr int32_t kATNoteText = 0x7F000010;
constexpr int32_t kATAControlText = 0x407;
constexpr int32_t kATUndoText = 0x101;
constexpr int32_t kATRedoText = 0x102;
constexpr int32_t kATTrackSuffix = 0x133;
constexpr int32_t kATTimeSuffix = 0x134;
constexpr int32_t kATNewTrackText = 0x40090004;
constexpr int32_t kATPlugEditText = 0x40090001;
constexpr int32_t kATPlugNoneText = 0x40090002;
constexpr int32_t kATPlugBuiltInText = 0x40090003;
constexpr int32_t kATPlugLibraryText = 0x40090011;

// Height of the top tool panel; LaneTop and the vertical scroll bar both start below it.
constexpr int kATToolBarHeight = 31;
// Thickness of both scroll bars. FormResize subtracts it from the client size to get the lane's
// width and height.
constexpr int kATScrollWidth = 17;
// Slot number handed to the engine when this window takes and drops its level-meter use.
constexpr int kATMeterUser = 3;
// Bu_TRoughClick refuses to double past this, so the row heights run 17, 34, 68 and 136.
constexpr int kATTallestRow = 136;
// Narrowest width of the track list with no optional columns. A dragged split narrower than this
// is raised to it.
constexpr int kATBaseListWidth = 221;

// Key flags of a wheel message.
constexpr uint16_t kATKeyLeftButton = 0x0001;
// Compared against the keys word that DecodeWheelMessage takes from the wheel message.
constexpr uint16_t kATKeyControl = 0x0008;

// FormMouseMove sets one of these as the form hint, depending on which side of the split the
// pointer is on.
constexpr char kATListHint[] = "Select and edit audio tracks (right click for the menu)";
constexpr char kATLaneHint[] = "Select and edit time (right click for the menu)";

// The view switches and their settings keys.
struct ATViewKey {
  // Pointer to member, so one table serves both ReadViewSettings and WriteViewSettings for
  // whichever window is passed in.
  vcl::TSpeedButton* TFo_ATrack::*button;
  const char* key;
};
// The MBT and HMS entries share group 5. ReadViewSettings keeps MBT if the stored settings mark
// both as down.
constexpr ATViewKey kATViewKeys[] = {
    {&TFo_ATrack::Bu_IEView, "ATrack_IEView"}, {&TFo_ATrack::Bu_BusView, "ATrack_BusView"},
    {&TFo_ATrack::Bu_OutView, "ATrack_OutView"}, {&TFo_ATrack::Bu_InView, "ATrack_InView"},
    {&TFo_ATrack::Bu_MBT, "ATrack_MBT"},         {&TFo_ATrack::Bu_HMS, "ATrack_HMS"},
};

// Creates a 25-pixel-high speed button in the tool panel. Because AllowAllUp is on, a grouped
// button can be released with no button of its group down. Groups 1 to 4 each hold a single
// button, so those buttons work as plain on/off toggles.
vcl::TSpeedButton* ATToolSwitch(vcl::TForm* form, vcl::TWinControl* bar, int left, int width, const char* caption,
                              int32_t hint, int group) {
  auto* b = NewControl<vcl::TSpeedButton>(form, bar, left, 3, width, 25, caption);
  b->SetGroupIndex(group);
  b->SetAllowAllUp(true);
  HintFromText(*b, hint);
  b->SetShowHint(true);
  return b;
}

}  // namespace

// Maps a note-picker row and column to a grid length in ticks. Row 1, column 3 (FormShow's
// default) gives 480. Any position outside the 4 by 7 table, such as column 7, the dash picked by
// SC_OnpuTClick or the minus key, gives 1, so SnapTime then rounds only to whole ticks.
int NoteGridTicks(int row, int column) {
  static constexpr int kTicks[4][7] = {{90, 180, 360, 720, 1440, 2880, 5760},
                                       {60, 120, 240, 480, 960, 1920, 3840},
                                       {40, 80, 160, 320, 640, 1280, 2560},
                                       {24, 48, 96, 192, 384, 768, 1536}};
  if (row < 0 || row > 3 || column < 0 || column > 6) return 1;
  return kTicks[row][column];
}

// Converts a linear level to a meter value from 0 to 200. The `!(level > 1/64)` test also sends
// NaN to 0. As traced: a level of 1 gives ln 1 = 0, so 200; a level of 1/64 gives ln(1/64) ×
// 48.0898 ≈ −200, so 0; a level of 0.5 gives 200 − 33.3, which rounds to 167. Levels above 1 are
// capped at 200.
int MeterValueOfLevel(double level) {
  if (!(level > 1.0 / 64)) return 0;
  return static_cast<int>(std::min(200.0, std::nearbyint(std::log(level) * 48.08983469629 + 200)));
}

// ------------------------------------------------------------------ creation

TFo_ATrack::TFo_ATrack(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows)
    : vcl::TForm(owner), engine_(engine), project_(engine.Project()), seq_(engine.Seq()), windows_(windows) {
  // Controls and menus exist before any event is wired, so handlers never see null members.
  BuildControls();
  BuildMenus();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  OnDeactivate = [this](vcl::TObject* s) { FormDeactivate(s); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnKeyUp = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyUp(s, k, sh); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnClick = [this](vcl::TObject* s) { FormClick(s); };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  // handled is set to true so the wheel step is not passed on to the parent window as well.
  OnMouseWheel = [this](vcl::TObject*, vcl::TShiftState sh, int delta, vcl::TPoint, bool& handled) {
    WheelStep(delta, (sh & vcl::ssCtrl) != 0, (sh & vcl::ssLeft) != 0);
    handled = true;
  };
  // Wheel steps that arrive as messages: the wheel message carries the key
  // flags in the low word and the delta in the high word, the registered
  // roll message the other way round.
  auto wheelMessage = [this](vcl::TMessage& m, bool swapped) {
    const WheelMessageStep step = DecodeWheelMessage(m.WParam, swapped);
    WheelStep(step.delta, (step.keys & kATKeyControl) != 0, (step.keys & kATKeyLeftButton) != 0);
    m.Result = 0;
  };
  // Both message paths share one decoder. The bool tells it which word of WParam holds the delta.
  SetMessageHandler(vcl::WM_MOUSEWHEEL, [wheelMessage](vcl::TMessage& m) { wheelMessage(m, false); });
  SetMessageHandler(vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"),
                    [wheelMessage](vcl::TMessage& m) { wheelMessage(m, true); });
}

TFo_ATrack::~TFo_ATrack() {
  // Closing is raised first, so the resize, paint, mouse and timer handlers bail out while the
  // window is being torn down.
  Closing = true;
  Ti_Check->SetEnabled(false);
  // A window destroyed without a close (its owner freed first) leaves the
  // meters and the open flag too.
  ReleaseMeterUser();
  ClearOpenFlag();
}

void TFo_ATrack::BuildControls() {
  SetName("Fo_ATrack");
  SetCaption("Audio Track");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetClientSize(760, 420);
  // With KeyPreview on, FormKeyDown sees each key before the focused control does.
  SetKeyPreview(true);

  Pa_Track = NewControl<vcl::TPanel>(this, this, 0, 0, 760, kATToolBarHeight);
  Pa_Track->SetAlign(vcl::alTop);
  Pa_Track->SetBevelOuter(vcl::bvNone);
  Bu_AControl = ATToolSwitch(this, Pa_Track, 2, 34, "ACtl", kATHintAControl, 0);
  Bu_AControl->SetGroupIndex(0);
  Bu_IEView = ATToolSwitch(this, Pa_Track, 40, 30, "EFX", kATHintIEView, 1);
  Bu_BusView = ATToolSwitch(this, Pa_Track, 72, 30, "Bus", kATHintBusView, 2);
  Bu_OutView = ATToolSwitch(this, Pa_Track, 104, 30, "Out", kATHintOutView, 3);
  Bu_InView = ATToolSwitch(this, Pa_Track, 136, 30, "In", kATHintInView, 4);
  Bu_MBT = ATToolSwitch(this, Pa_Track, 230, 30, "MBT", kATHintMBT, 5);
  Bu_HMS = ATToolSwitch(this, Pa_Track, 262, 30, "HMS", kATHintHMS, 5);
  // Time is shown as MBT until the stored settings say otherwise.
  Bu_MBT->SetDown(true);

  Pa_OnpuT = NewControl<vcl::TPaintBox>(this, Pa_Track, 296, 4, 17, 22);
  HintFromText(*Pa_OnpuT, kATHintGrid);
  Pa_OnpuT->SetShowHint(true);
  SC_OnpuT = NewControl<vcl::TUpDown>(this, Pa_Track, 317, 4, 15, 22);
  SC_OnpuT->SetMin(-100);
  SC_OnpuT->SetMax(100);
  Bu_Sel = NewControl<vcl::TButton>(this, Pa_Track, 336, 9, 13, 13);
  HintFromText(*Bu_Sel, kATHintSel);
  Bu_Sel->SetShowHint(true);
  La_SelL = NewControl<vcl::TLabel>(this, Pa_Track, 353, 1, 80, 14, "0001:01:000");
  La_SelR = NewControl<vcl::TLabel>(this, Pa_Track, 353, 15, 80, 14, "0001:01:000");
  Bu_Write = ATToolSwitch(this, Pa_Track, 441, 30, "WAF", kATHintWrite, 6);
  Co_Write = NewControl<vcl::TComboBox>(this, Pa_Track, 475, 4, 160, 22);
  Co_Write->SetStyle(vcl::csDropDownList);
  Co_Write->SetDropDownCount(24);
  HintFromText(*Co_Write, kATHintWriteList);
  Co_Write->SetShowHint(true);
  // Stays hidden until Bu_Write is down; FormResize2 toggles it.
  Co_Write->SetVisible(false);
  Ch_AutoScroll = NewControl<vcl::TCheckBox>(this, Pa_Track, 652, 7, 100, 17, "Auto scroll");

  Sc_Track = NewControl<vcl::TScrollBar>(this, this, 743, kATToolBarHeight, kATScrollWidth, 300);
  Sc_Track->SetKind(vcl::sbVertical);
  // The vertical bar scrolls over strip numbers from kStripFirst to kStripLast. Negative strips
  // are bus rows and 0–255 are tracks, as ToggleStripFlag and UpdateMeters use them.
  Sc_Track->SetParams(kStripFirst, kStripFirst, kStripLast);
  Sc_Time = NewControl<vcl::TScrollBar>(this, this, 221, 403, 300, kATScrollWidth);
  Sc_Time->SetParams(0, 0, 16384);
  Bu_Detail = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "-");
  Bu_Rough = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "+");
  Bu_TDetail = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "-");
  Bu_TRough = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "+");
  Sb_Resize = NewControl<vcl::TStatusBar>(this, this, 0, 0, 17, 18);
  Sb_Resize->SetAlign(vcl::alNone);
  // A zero-size default button: Enter fires Bu_EnterClick. FormResize parks it at the client's
  // bottom-right corner.
  Bu_Enter = NewControl<vcl::TButton>(this, this, 0, 0, 0, 0);
  Bu_Enter->SetDefault(true);

  Ed_String = NewControl<vcl::TEdit>(this, this, 0, 0, 135, 21);
  Ed_String->SetMaxLength(18);
  Ed_Value = NewControl<vcl::TEdit>(this, this, 0, 0, 34, 21);
  Sc_Value = NewControl<vcl::TScrollBar>(this, this, 0, 0, 14, 21);
  Sc_Value->SetKind(vcl::sbVertical);
  Sc_Value->SetParams(0, -1000, 1000);
  Co_InDev = NewControl<vcl::TComboBox>(this, this, 0, 0, 211, 21);
  Co_OutDev = NewControl<vcl::TComboBox>(this, this, 0, 0, 211, 21);
  for (vcl::TComboBox* c : {Co_InDev, Co_OutDev}) {
    c->SetStyle(vcl::csDropDownList);
    c->SetDropDownCount(24);
  }
  // These in-place editors start hidden. The OnExit handler wired below and EraseInputBoxes take
  // them down again.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Ed_String, Ed_Value, Sc_Value, Co_InDev, Co_OutDev}) {
    c->SetVisible(false);
  }

  Im_Wall = NewControl<vcl::TImage>(this, this, 0, 0, 64, 64);
  Im_Wall->SetVisible(false);
  // The glyph sheet that PaintNotePicker copies from, in cells of 17 by 21 pixels, addressed by
  // NoteColumn and NoteRow.
  Im_Onpu = std::make_unique<vcl::TBitmap>();
  DrawNoteValueGlyphs(*Im_Onpu);

  // The timer stays off until FormShow has taken the meter slot and laid out the window.
  Ti_Check = new vcl::TTimer(this);
  Ti_Check->SetEnabled(false);
  Ti_Check->SetInterval(30);

  Bu_AControl->OnClick = [this](vcl::TObject* s) { Bu_AControlClick(s); };
  for (vcl::TSpeedButton* b : {Bu_IEView, Bu_BusView, Bu_OutView, Bu_InView}) {
    b->OnClick = [this](vcl::TObject* s) { Bu_ViewClick(s); };
  }
  // Both MBT and HMS go to one handler, because switching the time format only needs a redraw and
  // a new selection label.
  Bu_MBT->OnClick = Bu_HMS->OnClick = [this](vcl::TObject* s) { Bu_MBTClick(s); };
  Bu_Sel->OnClick = La_SelL->OnClick = La_SelR->OnClick = [this](vcl::TObject* s) { Bu_SelClick(s); };
  Bu_Write->OnClick = [this](vcl::TObject* s) { Bu_WriteClick(s); };
  Ch_AutoScroll->OnClick = [this](vcl::TObject* s) { Ch_AutoScrollClick(s); };
  Bu_Detail->OnClick = [this](vcl::TObject* s) { Bu_DetailClick(s); };
  Bu_Rough->OnClick = [this](vcl::TObject* s) { Bu_RoughClick(s); };
  Bu_TDetail->OnClick = [this](vcl::TObject* s) { Bu_TDetailClick(s); };
  Bu_TRough->OnClick = [this](vcl::TObject* s) { Bu_TRoughClick(s); };
  Pa_OnpuT->OnClick = [this](vcl::TObject* s) { Pa_OnpuTClick(s); };
  Pa_OnpuT->OnPaint = [this](vcl::TObject*) { PaintNotePicker(); };
  SC_OnpuT->OnClick = [this](vcl::TObject* s, vcl::TUDBtnType b) { SC_OnpuTClick(s, b); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  Sc_Track->OnChange = [this](vcl::TObject* s) { Sc_TrackChange(s); };
  Sc_Time->OnScroll = [this](vcl::TObject* s, vcl::TScrollCode code, int& pos) { Sc_TimeScroll(s, code, pos); };
  // Leaving any in-place editor closes all of them.
  Ed_String->OnExit = Ed_Value->OnExit = Co_InDev->OnExit = Co_OutDev->OnExit = [this](vcl::TObject*) {
    EraseInputBoxes();
  };
  Ed_Value->OnChange = [this](vcl::TObject* s) { Ed_ValueChange(s); };
  Sc_Value->OnScroll = [this](vcl::TObject* s, vcl::TScrollCode code, int& pos) { Sc_ValueScroll(s, code, pos); };
  Co_InDev->OnClick = [this](vcl::TObject* s) { Co_InDevClick(s); };
  Co_OutDev->OnClick = [this](vcl::TObject* s) { Co_OutDevClick(s); };
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };
}

// The form owns the item, and the item is attached to parent. tag lets one handler serve several
// items, as the new-track layouts do.
vcl::TMenuItem* TFo_ATrack::AddItem(vcl::TMenuItem* parent, const std::string& caption, vcl::TNotifyEvent click,
                                    int tag) {
  auto* item = new vcl::TMenuItem(this);
  item->SetCaption(caption);
  item->SetTag(tag);
  item->OnClick = std::move(click);
  parent->Add(item);
  return item;
}

void TFo_ATrack::BuildMenus() {
  using Handler = void (TFo_ATrack::*)(vcl::TObject*);
  // Turns a member handler into a notify event bound to this window.
  auto on = [this](Handler h) { return [this, h](vcl::TObject* s) { (this->*h)(s); }; };
  // Binds a no-argument AudioRegions operation, looked up on the project's regions each time the
  // item is clicked.
  auto run = [this](void (AudioRegions::*op)()) {
    return [this, op](vcl::TObject*) { (project_.Regions().*op)(); };
  };
  // The time-shift items differ only in the kind passed to ShiftAudioTime.
  auto shift = [this](int kind) { return [this, kind](vcl::TObject*) { project_.Regions().ShiftAudioTime(kind); }; };
  auto undo = [this](bool redo) { return [this, redo](vcl::TObject*) { project_.AudioUndoRedo(redo); }; };

  Po_ATrack = new vcl::TPopupMenu(this);
  vcl::TMenuItem* t = Po_ATrack->Items();
  // The parent entry has no handler; only its layout sub-items act.
  PT_NewTrack = AddItem(t, "New Track", {});
  const auto newTrack = on(&TFo_ATrack::PT_NewTrackClick);
  // Every layout item calls PT_NewTrackClick, which tells them apart by the tag given here.
  PTN_Mono = AddItem(PT_NewTrack, "Mono", newTrack, 1);
  PTN_Stereo = AddItem(PT_NewTrack, "Stereo", newTrack, 2);
  PTN_2p1 = AddItem(PT_NewTrack, "2+1ch", newTrack, 3);
  PTN_LCR = AddItem(PT_NewTrack, "LCR", newTrack, 103);
  PTN_3p1 = AddItem(PT_NewTrack, "3+1ch", newTrack, 4);
  PTN_Quad = AddItem(PT_NewTrack, "Quad", newTrack, 104);
  PTN_3p2 = AddItem(PT_NewTrack, "3+2ch", newTrack, 5);
  PTN_5_1 = AddItem(PT_NewTrack, "5.1ch", newTrack, 6);
  PTN_6_1 = AddItem(PT_NewTrack, "6.1ch", newTrack, 7);
  AddItem(PT_NewTrack, "-", {});
  PTN_MStereo = AddItem(PT_NewTrack, "Stereo mix-down", newTrack, 10002);
  PTN_M5_1 = AddItem(PT_NewTrack, "5.1ch mix-down", newTrack, 10006);
  PTN_M6_1 = AddItem(PT_NewTrack, "6.1ch mix-down", newTrack, 10007);
  PI_AControl = AddItem(t, "Audio Control", on(&TFo_ATrack::Bu_AControlClick));
  AddItem(t, "-", {});
  PT_Undo = AddItem(t, "Undo", undo(false));
  PT_Redo = AddItem(t, "Redo", undo(true));
  AddItem(t, "-", {});
  PT_Cut = AddItem(t, "Cut", run(&AudioRegions::CutAudioTracks));
  PT_Copy = AddItem(t, "Copy", run(&AudioRegions::CopyAudioTracks));
  PT_Paste = AddItem(t, "Paste", run(&AudioRegions::PasteAudioTracks));
  PT_Del = AddItem(t, "Delete", run(&AudioRegions::DeleteAudioTracks));
  AddItem(t, "-", {});
  PT_SelectAll = AddItem(t, "Select All", on(&TFo_ATrack::PT_SelectAllClick));
  PT_ClearSel = AddItem(t, "Clear Select", on(&TFo_ATrack::PT_ClearSelClick));
  PT_ChSel = AddItem(t, "Change Select", on(&TFo_ATrack::PT_ChSelClick));
  Po_ATrack->OnPopup = [this](vcl::TObject* s) { Po_ATrackPopup(s); };

  Po_ATime = new vcl::TPopupMenu(this);
  vcl::TMenuItem* m = Po_ATime->Items();
  PI_Undo = AddItem(m, "Undo", undo(false));
  PI_Redo = AddItem(m, "Redo", undo(true));
  AddItem(m, "-", {});
  PI_Cut = AddItem(m, "Cut", run(&AudioRegions::CutAudioRange));
  PI_Copy = AddItem(m, "Copy", run(&AudioRegions::CopyAudioRange));
  PI_Paste = AddItem(m, "Paste", run(&AudioRegions::PasteAudioRange));
  PI_Del = AddItem(m, "Delete", run(&AudioRegions::DeleteAudioRange));
  AddItem(m, "-", {});
  PI_Insert = AddItem(m, "Insert", shift(kShiftInsertPaste));
  PI_TimeDel = AddItem(m, "Time Delete", shift(kShiftDeleteTime));
  PI_TimeIns = AddItem(m, "Time Insert", shift(kShiftInsertTime));
  AddItem(m, "-", {});
  PI_SelectAll = AddItem(m, "Select All", on(&TFo_ATrack::PI_SelectAllClick));
  Po_ATime->OnPopup = [this](vcl::TObject* s) { Po_ATimePopup(s); };

  Po_PlugIn = new vcl::TPopupMenu(this);
  // AutoPopup is off, so this menu never opens on a right click. It appears only when popped up
  // from code.
  Po_PlugIn->SetAutoPopup(false);
  vcl::TMenuItem* p = Po_PlugIn->Items();
  PP_Edit = AddItem(p, "Edit...", on(&TFo_ATrack::PP_EditClick));
  PP_Library = AddItem(p, "Library...", on(&TFo_ATrack::PP_LibraryClick));
  AddItem(p, "-", {});
  PP_NoEffect = AddItem(p, "No effect", on(&TFo_ATrack::PP_NoEffectClick));
  PP_TWXEffect = AddItem(p, "TWX effect...", on(&TFo_ATrack::PP_TWXEffectClick));
  // Kept hidden until FormShow appends plug-in entries after it. Its visibility also marks that
  // those entries were already built.
  PP_Sep0 = AddItem(p, "-", {});
  PP_Sep0->SetVisible(false);
  Po_PlugIn->OnPopup = [this](vcl::TObject* s) { Po_PlugInPopup(s); };

  // Starts on the time menu; currentPopup_ lets FormMouseMove change the menu only when the
  // pointer crosses the split.
  SetPopupMenu(Po_ATime);
  currentPopup_ = Po_ATime;
}

void TFo_ATrack::FormCreate(vcl::TObject* /*Sender*/) {
  SetFixedFont(*Font());
  TrackGenSeen.fill(0);
  BusGenSeen.fill(0);
  // Marks the audio-track window as open, with this window as the owner of the flag.
  aTrackOpenFlag.Set(this);
  RowHeight = 17;
  SignalSeen.fill(0);
  MeterSeen.fill(0);
  // Both bitmaps exist, at 1 by 1, before the first FormResize. FormResize returns early while
  // ListBitmap is null and sizes both bitmaps later.
  ListBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  LaneBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  ListBitmap->Canvas()->Font()->Assign(*Font());
  LaneBitmap->Canvas()->Font()->Assign(*Font());
  // Cached so that Ti_CheckTimer can spot a surround-mode change and rerun the layout, which picks
  // the Out column width.
  SurroundModeSeen = project_.GetSurroundMode();
}

// -------------------------------------------------------------------- show

void TFo_ATrack::ReadViewSettings() {
  // Each view button takes its stored state and falls back to its current state. IniFile may be
  // null, in which case nothing changes.
  for (const ATViewKey& v : kATViewKeys) {
    vcl::TSpeedButton* b = this->*v.button;
    if (IniFile != nullptr) b->SetDown(IniFile->ReadBool(kMainSection, v.key, b->Down()));
  }
  // With neither time format down nothing is corrected; with both down MBT wins.
  if (!Bu_MBT->Down() && !Bu_HMS->Down()) return;
  if (Bu_MBT->Down() && Bu_HMS->Down()) Bu_HMS->SetDown(false);
}

void TFo_ATrack::WriteViewSettings() {
  // Saves the state of the six switches under the same keys that ReadViewSettings reads.
  if (IniFile == nullptr) return;
  for (const ATViewKey& v : kATViewKeys) IniFile->WriteBool(kMainSection, v.key, (this->*v.button)->Down());
}

void TFo_ATrack::FormShow(vcl::TObject* /*Sender*/) {
  // The title is rebuilt on each show. The project name is converted from CP932 to UTF-8 for the
  // caption.
  SetCaption(GetUIText(kATTitle) + " - " + Cp932ToUtf8(project_.GetProjectName()));
  CaptionFromText(*Ch_AutoScroll, kATAutoScrollText);
  CaptionFromText(*PI_AControl, kATAControlText);
  for (vcl::TMenuItem* i : {PT_Undo, PI_Undo}) i->SetCaption(GetUITextArg(kATUndoText, ""));
  for (vcl::TMenuItem* i : {PT_Redo, PI_Redo}) i->SetCaption(GetUITextArg(kATRedoText, ""));
  struct Edit {
    vcl::TMenuItem* item;
    int32_t id;
    int32_t suffix;
  };
  // Each caption is a command text filled with either the track suffix or the time suffix, so the
  // two menus show the same verbs for different targets.
  const Edit edits[] = {
      {PT_Cut, 0x110, kATTrackSuffix},       {PT_Copy, 0x111, kATTrackSuffix},    {PT_Paste, 0x112, kATTrackSuffix},
      {PT_Del, 0x113, kATTrackSuffix},       {PT_SelectAll, 0x120, kATTrackSuffix}, {PT_ClearSel, 0x121, kATTrackSuffix},
      {PT_ChSel, 0x122, kATTrackSuffix},     {PI_Cut, 0x110, kATTimeSuffix},      {PI_Copy, 0x111, kATTimeSuffix},
      {PI_Paste, 0x112, kATTimeSuffix},      {PI_Del, 0x113, kATTimeSuffix},      {PI_Insert, 0x115, kATTimeSuffix},
      {PI_TimeDel, 0x116, kATTimeSuffix},    {PI_TimeIns, 0x117, kATTimeSuffix},  {PI_SelectAll, 0x120, kATTimeSuffix},
  };
  for (const Edit& e : edits) e.item->SetCaption(GetUITextArg(e.id, GetUIText(e.suffix)));
  CaptionFromText(*PT_NewTrack, kATNewTrackText);
  vcl::TMenuItem* const layouts[] = {PTN_Mono, PTN_Stereo, PTN_2p1, PTN_LCR, PTN_3p1, PTN_Quad,
                                     PTN_3p2,  PTN_5_1,    PTN_6_1, PTN_MStereo, PTN_M5_1, PTN_M6_1};
  // Captions come from consecutive text identifiers after kATNewTrackText, in the order of the
  // layouts array above.
  for (int i = 0; i < 12; ++i) CaptionFromText(*layouts[i], kATNewTrackText + 1 + i);
  CaptionFromText(*PP_Edit, kATPlugEditText);
  CaptionFromText(*PP_Library, kATPlugLibraryText);
  CaptionFromText(*PP_NoEffect, kATPlugNoneText);
  CaptionFromText(*PP_TWXEffect, kATPlugBuiltInText);

  ReadViewSettings();
  // The cached change counters go back to zero, so the first timer tick compares against fresh
  // values and repaints whatever has moved since.
  TrackGenSeen.fill(0);
  BusGenSeen.fill(0);
  ATrackChangeSeen = AEventChangeSeen = SongChangeSeen = 0;
  PlayLineX = -1;
  ZoomIndex = 4;
  // −1 means no width chosen by dragging; FormResize then uses the natural width of the visible
  // columns.
  ListWidthSet = -1;
  // The plug-in list is appended only once. A visible PP_Sep0 shows it has already been built, so
  // showing the window again does not duplicate entries.
  if (project_.Host().PluginCount() > 0 && !PP_Sep0->Visible()) {
    PP_Sep0->SetVisible(true);
    int index = 0;
    BuildPlugInMenu(this, false, index, "", Po_PlugIn->Items(), [this](vcl::TObject* s) { PP_PlugInClick(s); });
  }
  Ch_AutoScroll->SetChecked(GetDefaultScroll());
  NoteColumn = 3;
  NoteRow = 1;
  // Row 1, column 3 gives a grid of 480 ticks.
  UpdateGrid();
  FillFaceGradient(*Im_Wall);
  // Closing is cleared before FormResize, because FormResize returns immediately while it is set.
  Closing = false;
  FormResize(this);
  // The meter slot is taken before the timer starts, because each tick reads the levels.
  meterToken_ = engine_.TakeLevelMeterUser(kATMeterUser);
  Ti_Check->SetEnabled(true);
}

void TFo_ATrack::ReleaseMeterUser() {
  // A zero token means no slot is held, so a second call does nothing.
  if (meterToken_ == 0) return;
  engine_.DropLevelMeterUser(kATMeterUser, meterToken_);
  meterToken_ = 0;
}

void TFo_ATrack::ClearOpenFlag() {
  aTrackOpenFlag.Clear(this);
}

void TFo_ATrack::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  EraseInputBoxes();
  WriteViewSettings();
  ClearOpenFlag();
  ReleaseMeterUser();
  Ti_Check->SetEnabled(false);
  // caFree frees the form after closing, and its destructor repeats the release steps as no-ops.
  Action = vcl::caFree;
}

void TFo_ATrack::FormActivate(vcl::TObject* /*Sender*/) {
  const int target = engine_.GetEditTarget();
  // Targets below 10, and 13, become this window's own: 1 stays 1 and every other one becomes 0.
  // For example 5 becomes 0, while 11 is left alone.
  if (target < 10 || target == 13) SetEditTarget(target == 1 ? 1 : 0);
}

void TFo_ATrack::FormDeactivate(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  // A key released in another window never reaches this one.
  KeyHeld = false;
}

// ------------------------------------------------------------------ helpers

Song& TFo_ATrack::SongOf() const { return seq_.song; }

void TFo_ATrack::SetEditTarget(int target) { engine_.SetAudioEditTarget(target); }

bool TFo_ATrack::Playing() const { return seq_.transport.GetPlaying(); }

int TFo_ATrack::ScrollTop() const { return Sc_Track->Position(); }

// Rows that fit in the lane below its 19-pixel header. Example: a LaneHeight of 372 with RowHeight
// 17 gives (372 − 19) / 18 = 19 rows. The result never goes below 0.
int TFo_ATrack::ShownRows() const { return std::max(0, (LaneHeight - 19) / (RowHeight + 1)); }

// A strip is shown when its row top lies at or below the header and above the bitmap's bottom
// edge.
bool TFo_ATrack::RowShown(int strip) const {
  const int top = ListRowTop(strip);
  return top > kHeaderHeight - 1 && top < ListBitmap->Height();
}

// Focus is shared through AppStatus when it exists, so other windows see the same strip. Otherwise
// the local FocusRow is used.
int TFo_ATrack::FocusStrip() const { return AppStatus != nullptr ? AppStatus->GetFocusStrip() : FocusRow; }

void TFo_ATrack::SetFocusStrip(int strip) {
  if (AppStatus != nullptr) AppStatus->SetFocusStrip(strip);
}

vcl::TForm* TFo_ATrack::OpenKind(WindowKind kind, const WindowRequest& request) {
  return windows_ != nullptr ? windows_->Open(kind, request) : nullptr;
}

// Rounds a time down to the grid by going through ticks. For example, with GridTicks 480 a time at
// tick 1000 gives k = 2 and returns the time of tick 960. A grid of 0 leaves the time unsnapped.
int32_t TFo_ATrack::SnapTime(int32_t t) const {
  if (GridTicks == 0) return t;
  const Song& song = SongOf();
  const int64_t k = song.TimeToTick(t) / GridTicks;
  return static_cast<int32_t>(song.TickToTime(k * GridTicks));
}

void TFo_ATrack::UpdateGrid() { GridTicks = NoteGridTicks(NoteRow, NoteColumn); }

// ------------------------------------------------------------------ layout

void TFo_ATrack::FormResize(vcl::TObject* /*Sender*/) {
  // Returns early during teardown and before FormCreate has made the bitmaps.
  if (Closing || ListBitmap == nullptr) return;
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  const int bar = Pa_Track->Height();
  SurroundModeSeen = project_.GetSurroundMode();
  // The Out column is 304 pixels wide in surround mode 0 and 94 otherwise.
  OutGroupWidth = SurroundModeSeen != 0 ? 94 : 304;
  int w = kATBaseListWidth - 1;
  EffectColumnX = BusColumnX = OutColumnX = InColumnX = 0;
  // Each visible column starts where the previous one ended. Example with all four views down and
  // surround mode 0: EFX at 220, Bus at 520, Out at 896, In at 1200, and a total width of 1410 + 1
  // = 1411.
  if (Bu_IEView->Down()) {
    EffectColumnX = w;
    w += 300;
  }
  if (Bu_BusView->Down()) {
    BusColumnX = w;
    w += 376;
  }
  if (Bu_OutView->Down()) {
    OutColumnX = w;
    w += OutGroupWidth;
  }
  if (Bu_InView->Down()) {
    InColumnX = w;
    w += 210;
  }
  ++w;
  // A dragged width from 1 to 220 is raised to 221. A width wider than the columns need falls back
  // to automatic. A width of 0 or less is treated as automatic.
  if (ListWidthSet >= 1 && ListWidthSet < kATBaseListWidth) ListWidthSet = kATBaseListWidth;
  if (ListWidthSet > w) ListWidthSet = -1;
  if (ListWidthSet > 0) w = ListWidthSet;
  const int lh = ch - bar;
  // The bitmap never goes below 1 by 1, even when the window is too small.
  if (w < 1 || lh < 1) {
    ListBitmap->SetSize(1, 1);
  } else {
    ListBitmap->SetSize(w, lh);
  }
  // The lane starts where the list ends; its width and height leave room for the vertical and
  // horizontal scroll bars.
  LaneLeft = ListBitmap->Width();
  LaneTop = bar;
  LaneWidth = cw - LaneLeft - kATScrollWidth;
  LaneHeight = ch - bar - kATScrollWidth;

  int x = LaneLeft;
  // The time-format buttons, the note picker, its up-down control, the selection button and its
  // label line up from the lane's left edge with 4-pixel gaps.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{Bu_MBT, Bu_HMS, Pa_OnpuT, SC_OnpuT, Bu_Sel, La_SelL}) {
    c->SetLeft(x);
    x += c->Width() + 4;
  }
  La_SelR->SetLeft(La_SelL->Left());
  Bu_Write->SetLeft(La_SelL->Left() + La_SelL->Width() + 8);
  Co_Write->SetLeft(Bu_Write->Left() + Bu_Write->Width() + 4);
  Ch_AutoScroll->SetLeft(cw - Ch_AutoScroll->Width() - 8);
  Sb_Resize->SetBounds(cw - 17, ch - 18, 17, 18);

  // The row-height buttons sit under the vertical scroll bar only when the list leaves the lane
  // some width.
  const bool rowButtons = ListBitmap->Width() < cw - kATScrollWidth;
  Bu_TDetail->SetVisible(rowButtons);
  Bu_TRough->SetVisible(rowButtons);
  if (rowButtons) {
    Bu_TDetail->SetBounds(cw - 17, ch - 51, 17, 17);
    Bu_TRough->SetBounds(cw - 17, ch - 35, 17, 17);
  }
  // The zoom buttons need at least 51 pixels right of the list.
  const bool zoomButtons = cw - ListBitmap->Width() - 51 >= 0;
  Bu_Detail->SetVisible(zoomButtons);
  Bu_Rough->SetVisible(zoomButtons);
  if (zoomButtons) {
    Bu_Detail->SetBounds(cw - 50, ch - 17, 17, 17);
    Bu_Rough->SetBounds(cw - 34, ch - 17, 17, 17);
  }
  PlaceScrollBars();
  // The default button is moved to the corner with zero size, so it never covers anything.
  Bu_Enter->SetBounds(cw, ch, 0, 0);
  FormResize2();
  LaneDirty = true;
  // The lane bitmap is resized only to a positive size; otherwise it keeps its old one.
  if (LaneWidth > 0 && LaneHeight > 0) LaneBitmap->SetSize(LaneWidth, LaneHeight);
  Bi_TrackPaint(this, true);
  Pa_TimeRedraw(this, 0);
}

void TFo_ATrack::FormResize2() {
  // The entry list is shown only while write mode is on. The auto-scroll box is hidden when
  // whatever ends the tool row would reach within 8 pixels of it.
  Co_Write->SetVisible(Bu_Write->Down());
  const int right = Bu_Write->Down() ? Co_Write->Left() + Co_Write->Width() : Bu_Write->Left() + Bu_Write->Width();
  Ch_AutoScroll->SetVisible(right + 8 < Ch_AutoScroll->Left());
}

void TFo_ATrack::PlaceScrollBars() {
  const int cw = ClientWidth();
  const int ch = ClientHeight();
  const int bar = Pa_Track->Height();
  int h = ch - bar - 18;
  // Leaves 33 pixels for the two row-height buttons, which FormResize places at ch − 51 and ch −
  // 35 under the same condition. Without them the bar stops 18 pixels up, where the resize grip
  // begins.
  if (ListBitmap->Width() < cw - kATScrollWidth) h -= 33;
  Sc_Track->SetBounds(cw - kATScrollWidth, bar, kATScrollWidth, std::max(0, h));
  // A page is as many rows as fit, with a minimum of 1, so PgUp and PgDn always move.
  const int page = std::max(1, (LaneHeight - 19) / (RowHeight + 1));
  Sc_Track->SetLargeChange(page);
  Sc_Track->SetPageSize(page);
  Sc_Track->SetParams(Sc_Track->Position(), kStripFirst, kStripLast);
  // When there is room, the time bar stops 50 pixels short to leave space for the zoom buttons.
  // Otherwise it stops only before the vertical bar's width.
  const int tw = cw - LaneLeft - 50 + 1 >= 0 ? cw - LaneLeft - 50 : cw - LaneLeft - kATScrollWidth;
  Sc_Time->SetBounds(LaneLeft, std::max(ch - kATScrollWidth, bar), std::max(0, tw), kATScrollWidth);
}

void TFo_ATrack::FormPaint(vcl::TObject* /*Sender*/) {
  if (Closing) return;
  Bi_TrackPaint(this, false);
  Pa_TimeRedraw(this, 0);
}

void TFo_ATrack::Sc_TrackChange(vcl::TObject* /*Sender*/) {
  // The top row is held so that the last page fills the view. Example: Max 255 with a page of 19
  // gives a highest top of 237.
  const int most = Sc_Track->Max() - Sc_Track->PageSize() + 1;
  if (Sc_Track->Position() > most) Sc_Track->SetPosition(most);
  EraseInputBoxes();
  LaneDirty = true;
  Pa_TimeRedraw(this, 0);
  Bi_TrackPaint(this, true);
}

void TFo_ATrack::ScrollListTo(int position) {
  const int most = Sc_Track->Max() - Sc_Track->PageSize() + 1;
  // The upper bound is never below Min. A page larger than the whole range would otherwise give
  // std::clamp a reversed range.
  Sc_Track->SetPosition(std::clamp(position, Sc_Track->Min(), std::max(Sc_Track->Min(), most)));
}

// ------------------------------------------------------------ tool buttons

void TFo_ATrack::Bu_ViewClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  // Switching a column drops any dragged width, so the list takes the natural width of the new
  // column set.
  ListWidthSet = -1;
  FormResize(this);
}

void TFo_ATrack::Bu_MBTClick(vcl::TObject* /*Sender*/) {
  LaneDirty = true;
  Pa_TimeRedraw(this, 0);
  La_Sel_Print();
}

void TFo_ATrack::Bu_SelClick(vcl::TObject* /*Sender*/) {
  auto* dialog = new TFo_Sel(this, SongOf());
  // Mode 1 asks the dialog for hours:minutes:seconds, 0 for MBT. Only a confirmed dialog writes
  // the range back, makes the time lane the edit target and updates the project.
  dialog->Mode = Bu_HMS->Down() ? 1 : 0;
  dialog->LeftTime = SelStart;
  dialog->RightTime = SelEnd;
  dialog->ShowModal();
  if (!dialog->Canceled) {
    SelStart = dialog->LeftTime;
    SelEnd = dialog->RightTime;
    SetEditTarget(1);
    project_.SetAudioSelection(SelStart, SelEnd);
    Pa_TimeRedraw(this, 0);
  }
  dialog->Release();
}

void TFo_ATrack::Bu_WriteClick(vcl::TObject* /*Sender*/) {
  // Turning write mode on with entries but none chosen picks the first one.
  if (Bu_Write->Down() && Co_Write->Items()->Count() > 0 && Co_Write->ItemIndex() < 0) Co_Write->SetItemIndex(0);
  FormResize2();
}

void TFo_ATrack::Ch_AutoScrollClick(vcl::TObject* /*Sender*/) {
  if (Ch_AutoScroll->Checked()) CheckScroll();
  if (SC_OnpuT->CanFocus()) SC_OnpuT->SetFocus();
}

void TFo_ATrack::Bu_AControlClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  // Does nothing while no audio track is selected; Ti_CheckTimer keeps the button enabled to
  // match.
  if (project_.GetSelectedATrackCount() <= 0) return;
  WindowRequest request;
  request.owner = Owner();
  OpenKind(WindowKind::AudioControl, request);
}

void TFo_ATrack::Bu_DetailClick(vcl::TObject* /*Sender*/) {
  // ZoomIndex is kept between 0 and kZoomSteps − 1. Each step picks another kZoomTable entry and
  // marks the lane for a full redraw.
  ZoomIndex = std::max(0, ZoomIndex - 1);
  LaneDirty = true;
  Pa_TimeRedraw(this, 0);
}

void TFo_ATrack::Bu_RoughClick(vcl::TObject* /*Sender*/) {
  ZoomIndex = std::min(kZoomSteps - 1, ZoomIndex + 1);
  LaneDirty = true;
  Pa_TimeRedraw(this, 0);
}

void TFo_ATrack::Bu_TDetailClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  // Halving is refused once the result would be 16 or less. From 17 the button does nothing; from
  // 34 it gives 17.
  if (RowHeight / 2 <= 16) return;
  RowHeight /= 2;
  LaneDirty = true;
  FormResize(this);
}

void TFo_ATrack::Bu_TRoughClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  if (RowHeight * 2 > kATTallestRow) return;
  RowHeight *= 2;
  LaneDirty = true;
  FormResize(this);
}

void TFo_ATrack::Pa_OnpuTClick(vcl::TObject* /*Sender*/) {
  if (SC_OnpuT->CanFocus()) SC_OnpuT->SetFocus();
  auto* palette = new TFo_Onpu(Pa_Track);
  const vcl::TPoint at = Pa_OnpuT->ClientToScreen(vcl::TPoint{0, 0});
  // The palette is given the up-down's handle, the picker's screen position and the current choice
  // as NoteRow × 10 + NoteColumn. Row 1, column 3 is passed as 13.
  palette->Popup(SC_OnpuT->Handle(), at, NoteRow * 10 + NoteColumn, GetUIText(kATNoteText));
}

void TFo_ATrack::SC_OnpuTClick(vcl::TObject* /*Sender*/, vcl::TUDBtnType Button) {
  // btNext moves toward column 0, and the other button toward column 7, the dash. The grid is
  // recomputed right after painting.
  NoteColumn = Button == vcl::btNext ? std::max(0, NoteColumn - 1) : std::min(7, NoteColumn + 1);
  PaintNotePicker();
  UpdateGrid();
}

void TFo_ATrack::PaintNotePicker() {
  vcl::TCanvas* c = Pa_OnpuT->Canvas();
  c->Brush()->SetColor(vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, 17, 21));
  // Column 7 has no glyph and is drawn as a dash.
  if (NoteColumn > 6) {
    c->Font()->SetColor(vcl::clBlack);
    c->Brush()->SetStyle(vcl::bsClear);
    c->TextOut(5, 6, "-");
    return;
  }
  // The glyph over the face: the sheet's transparent colour lets it through.
  const vcl::TColor hole = Im_Onpu->TransparentColor();
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 17; ++x) {
      const vcl::TColor pixel = Im_Onpu->Canvas()->Pixels(NoteColumn * 17 + x, NoteRow * 21 + y);
      if (pixel != hole) c->SetPixels(x, y, pixel);
    }
  }
}

void TFo_ATrack::Bu_EnterClick(vcl::TObject* /*Sender*/) {
  // EraseInputBoxes returning false leaves an open request that the next timer tick carries out.
  if (!EraseInputBoxes()) OpenEditPending = true;
}

// ------------------------------------------------------------ selection

void TFo_ATrack::SelectTracks(int mode) {
  // Every slot from 0 to 255 is written, including empty ones. Mode 0 selects all existing tracks,
  // mode 1 clears everything, and mode 2 inverts the selection among existing tracks.
  for (int t = 0; t < 256; ++t) {
    const bool exists = project_.ATrackExists(t);
    bool on = false;
    if (mode == 0) on = exists;
    if (mode == 2) on = exists && !project_.IsATrackSelected(t);
    project_.SetATrackSelected(t, on);
  }
  Bi_TrackPaint(this, true);
}

void TFo_ATrack::PT_SelectAllClick(vcl::TObject* /*Sender*/) { SelectTracks(0); }
void TFo_ATrack::PT_ClearSelClick(vcl::TObject* /*Sender*/) { SelectTracks(1); }
void TFo_ATrack::PT_ChSelClick(vcl::TObject* /*Sender*/) { SelectTracks(2); }

void TFo_ATrack::PI_SelectAllClick(vcl::TObject* /*Sender*/) {
  const Song& song = SongOf();
  SelStart = 0;
  // The range ends at the start of the measure after the song's end measure. For example, with end
  // measure 32 it ends at the time of 33:1:0.
  SelEnd = static_cast<int32_t>(song.TickToTime(song.MBTToTick(song.GetEndMeasure() + 1, 1, 0)));
  project_.SetAudioSelection(SelStart, SelEnd);
  Pa_TimeRedraw(this, 1);
  La_Sel_Print();
}

void TFo_ATrack::RunEditCommand(EditCommand command, int target) {
  // For the time target only Select All applies; clearing and toggling work on tracks only.
  const bool time = target == etAudioTime;
  switch (command) {
    case EditCommand::SelectAll: time ? PI_SelectAllClick(this) : PT_SelectAllClick(this); break;
    case EditCommand::ClearSelection:
      if (!time) PT_ClearSelClick(this);
      break;
    case EditCommand::ToggleSelection:
      if (!time) PT_ChSelClick(this);
      break;
    default: break;
  }
}

void TFo_ATrack::Po_ATrackPopup(vcl::TObject* /*Sender*/) {
  // Any drag in progress is finished before the menu opens, then the edit target is switched to
  // the menu's side: 0 for tracks, 1 for time.
  if (LaneDragging) Pa_TimeMouseUp(vcl::mbLeft);
  if (ListDragging) Bi_TrackMouseUp(vcl::mbLeft);
  SetEditTarget(0);
}

void TFo_ATrack::Po_ATimePopup(vcl::TObject* /*Sender*/) {
  if (LaneDragging) Pa_TimeMouseUp(vcl::mbLeft);
  if (ListDragging) Bi_TrackMouseUp(vcl::mbLeft);
  SetEditTarget(1);
}

// ------------------------------------------------------------------ mouse

void TFo_ATrack::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                               int Y) {
  if (Closing) return;
  // The split grip spans the 3 pixels from LaneLeft − 2 to LaneLeft, the same band where
  // FormMouseMove shows the split cursor. Capturing the mouse keeps the drag alive outside the
  // form.
  if (Button == vcl::mbLeft && X >= LaneLeft - 2 && X < LaneLeft + 1 && Y >= LaneTop) {
    EraseInputBoxes();
    SetMouseCapture(true);
    ListWidthSet = -1;
    SplitDragging = true;
    SplitLineX = -1;
    return;
  }
  // Only presses beside the list's height are routed. The lane gets its coordinates relative to
  // the lane's corner, the list relative to its own top, with the row coordinate passed first.
  if (Y < LaneTop || Y >= LaneTop + ListBitmap->Height()) return;
  SetMouseCapture(true);
  if (X >= LaneLeft && X < LaneLeft + LaneWidth) {
    Pa_TimeMouseDown(Button, Y - LaneTop, X - LaneLeft, Shift);
  } else if (X < LaneLeft) {
    Bi_TrackMouseDown(Button, Y - LaneTop, X, Shift);
  }
}

void TFo_ATrack::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState Shift, int X, int Y) {
  if (Closing) return;
  if (SplitDragging) {
    vcl::TCanvas* c = Canvas();
    c->Pen()->SetMode(vcl::pmXor);
    c->Pen()->SetColor(vcl::clWhite);
    c->Pen()->SetWidth(3);
    // XOR-drawing the same line twice erases it, so the old line at SplitLineX is removed and the
    // new one drawn. A value of −1 means there is no old line yet.
    for (int x : {SplitLineX, X}) {
      if (x < 0) continue;
      c->MoveTo(x, Pa_Track->Height());
      c->LineTo(x, ClientHeight());
    }
    c->Pen()->SetWidth(1);
    c->Pen()->SetMode(vcl::pmCopy);
    SplitLineX = X;
    // The width applied by FormResize on mouse up.
    ListWidthSet = X;
    return;
  }
  if (LaneDragging) {
    Pa_TimeMouseMove(Shift, Y - LaneTop, X - LaneLeft);
    return;
  }
  if (ListDragging) {
    Bi_TrackMouseMove(Shift, Y - LaneTop, X);
    return;
  }
  vcl::TPopupMenu* popup = nullptr;
  if (X < LaneLeft - 2) {
    SetCursor(vcl::crDefault);
    popup = Po_ATrack;
    SetHint(kATListHint);
  } else if (X < LaneLeft + 1) {
    SetCursor(vcl::crHSplit);
  } else {
    SetCursor(vcl::crDefault);
    popup = Po_ATime;
    SetHint(kATLaneHint);
    // The cursor line follows the pointer's snapped time: pixel offset × zoom + LeftTime. At zoom
    // index 4, 100 pixels into the lane is 50000 past LeftTime before snapping.
    if (X - LaneLeft < LaneWidth && Y >= LaneTop) MoveCursorLine(SnapTime((X - LaneLeft) * kZoomTable[ZoomIndex] + LeftTime));
  }
  // The form's menu is swapped only when the side changes. The split band keeps whichever menu was
  // last set.
  if (popup != nullptr && popup != currentPopup_) {
    SetPopupMenu(popup);
    currentPopup_ = popup;
  }
}

void TFo_ATrack::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int /*X*/,
                             int /*Y*/) {
  SetMouseCapture(false);
  if (SplitDragging) {
    SplitDragging = false;
    // The new ListWidthSet takes effect through a full relayout.
    FormResize(this);
    return;
  }
  if (LaneDragging) Pa_TimeMouseUp(Button);
  if (ListDragging) Bi_TrackMouseUp(Button);
}

void TFo_ATrack::FormClick(vcl::TObject* Sender) {
  // Clicks go to the lane when the engine's audio edit target is 1, otherwise to the list.
  if (engine_.GetAudioEditTarget() == 1) {
    Pa_TimeClick(Sender);
  } else {
    Bi_TrackClick(Sender);
  }
}

void TFo_ATrack::FormDblClick(vcl::TObject* Sender) {
  if (engine_.GetAudioEditTarget() == 1) {
    Pa_TimeDblClick(Sender);
  } else {
    Bi_TrackDblClick(Sender);
  }
}

void TFo_ATrack::WheelStep(int delta, bool ctrl, bool left) {
  if (delta == 0 || Closing) return;
  EraseInputBoxes();
  int pos = 0;
  // Ctrl with the left button changes zoom, Ctrl alone scrolls time one line, the left button
  // alone changes row height, and a plain wheel scrolls rows.
  if (ctrl && left) {
    delta < 0 ? Bu_RoughClick(this) : Bu_DetailClick(this);
  } else if (ctrl) {
    Sc_TimeScroll(Sc_Time, delta > 0 ? vcl::scLineUp : vcl::scLineDown, pos);
  } else if (left) {
    delta < 0 ? Bu_TRoughClick(this) : Bu_TDetailClick(this);
  } else {
    // One row per 40 units of delta, so a 120-unit notch moves 3 rows and a delta under 40 moves
    // none. A positive delta scrolls up.
    const int rows = std::abs(delta) / 40;
    ScrollListTo(Sc_Track->Position() + (delta > 0 ? -rows : rows));
  }
}

// -------------------------------------------------------------------- keys

void TFo_ATrack::ToggleStripFlag(int strip, int which, bool shift) {
  // which: 0 mute, 1 solo, 2 on, 3 record arm.
  auto get = [this, which](int s) {
    switch (which) {
      case 0: return project_.GetATrackMute(s);
      case 1: return project_.GetATrackSolo(s);
      case 2: return project_.GetATrackEnabled(s);
      default: return project_.GetATrackRecArm(s);
    }
  };
  auto set = [this, which](int s, bool on) {
    switch (which) {
      case 0: project_.SetATrackMute(s, on); break;
      case 1: project_.SetATrackSolo(s, on); break;
      case 2: project_.SetATrackEnabled(s, on); break;
      default: project_.SetATrackRecArm(s, on); break;
    }
  };
  // A strip below 0 is bus strip + 8, the same mapping Ti_CheckTimer uses when refreshing bus b as
  // strip b − 8. Buses only have mute, solo and on, so record arm does nothing for them.
  if (strip < 0) {
    const int bus = strip + 8;
    if (which == 0) project_.SetBusMute(bus, !project_.GetBusMute(bus));
    if (which == 1) project_.SetBusSolo(bus, !project_.GetBusSolo(bus));
    if (which == 2) project_.SetBusEnabled(bus, !project_.GetBusEnabled(bus));
    return;
  }
  // The new value is the opposite of the focused strip's value. With Shift it goes to every
  // selected track, and the focused strip changes only if it is itself selected.
  const bool value = !get(strip);
  if (!shift) {
    set(strip, value);
    return;
  }
  const bool group = which >= 2;
  // Changes to on or record arm across several tracks run with playing suspended, and playing
  // resumes after the loop.
  if (group) engine_.SuspendPlaying(true);
  for (int t = 0; t < 256; ++t) {
    if (project_.IsATrackSelected(t)) set(t, value);
  }
  if (group) engine_.ResumePlaying();
}

void TFo_ATrack::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState Shift) {
  // While a key is held, Ti_CheckTimer skips its work; FormKeyUp and FormDeactivate clear the
  // flag.
  KeyHeld = true;
  const int strip = FocusRow;
  const bool shift = (Shift & vcl::ssShift) != 0;
  int scroll = 0;
  switch (Key) {
    case vcl::VK_SPACE:
      // Space toggles selection only for track strips, never bus rows.
      if (strip >= 0 && strip <= 255) {
        project_.SetATrackSelected(strip, !project_.IsATrackSelected(strip));
        RefreshTrack(strip);
      }
      break;
    case vcl::VK_PRIOR:
    case vcl::VK_NEXT:
    case vcl::VK_UP:
    case vcl::VK_DOWN: {
      const int page = Sc_Track->LargeChange();
      const int step = Key == vcl::VK_PRIOR ? -page : Key == vcl::VK_NEXT ? page : Key == vcl::VK_UP ? -1 : 1;
      // The focus moves within the scroll bar's strip range. A visible target just repaints the
      // two rows. Otherwise the view scrolls so the target becomes the top row when moving up, or
      // the bottom row when moving down. Example: top 0, 19 rows, moving to 19 scrolls to 1.
      const int next = std::clamp(strip + step, Sc_Track->Min(), Sc_Track->Max());
      if (next == strip) break;
      SetFocusStrip(next);
      FocusRow = next;
      const int first = ScrollTop();
      const int rows = ShownRows();
      if (next >= first && next < first + rows) {
        RefreshTrack(strip);
        RefreshTrack(next);
      } else if (next < first) {
        ScrollListTo(next);
      } else {
        ScrollListTo(next - rows + 1);
      }
      break;
    }
    case vcl::VK_LEFT: Sc_TimeScroll(Sc_Time, vcl::scLineUp, scroll); break;
    case vcl::VK_RIGHT: Sc_TimeScroll(Sc_Time, vcl::scLineDown, scroll); break;
    case vcl::VK_DELETE: {
      const int target = engine_.GetAudioEditTarget();
      // With nothing selected for the current target the handler returns at once: the key is not
      // consumed and the picker is not repainted.
      if (!project_.AudioHasSelection(target)) return;
      if (target == 0) project_.Regions().DeleteAudioTracks();
      if (target == 1) project_.Regions().DeleteAudioRange();
      break;
    }
    // Number keys pick the note column directly; 3, 5, 0 and the decimal key toggle or reset the
    // row, and minus picks the dash column.
    case '1': case vcl::VK_NUMPAD1: NoteColumn = 6; break;
    case '2': case vcl::VK_NUMPAD2: NoteColumn = 5; break;
    case '4': case vcl::VK_NUMPAD4: NoteColumn = 4; break;
    case '8': case vcl::VK_NUMPAD8: NoteColumn = 3; break;
    case '6': case vcl::VK_NUMPAD6: NoteColumn = 2; break;
    case '7': case vcl::VK_NUMPAD7: NoteColumn = 1; break;
    case '9': case vcl::VK_NUMPAD9: NoteColumn = 0; break;
    case '3': case vcl::VK_NUMPAD3: NoteRow = NoteRow == 2 ? 1 : 2; break;
    case '5': case vcl::VK_NUMPAD5: NoteRow = NoteRow == 3 ? 1 : 3; break;
    case '0': case vcl::VK_NUMPAD0: NoteRow = 1; break;
    case vcl::VK_DECIMAL: NoteRow = NoteRow == 0 ? 1 : 0; break;
    case vcl::VK_SUBTRACT:
    case vcl::VK_OEM_MINUS: NoteColumn = 7; break;
    case 'M': ToggleStripFlag(strip, 0, shift); break;
    case 'S': ToggleStripFlag(strip, 1, shift); break;
    case 'P': ToggleStripFlag(strip, 2, shift); break;
    case 'R':
      if (strip >= 0) ToggleStripFlag(strip, 3, shift);
      break;
    default: break;
  }
  // Every other key is consumed here, and the picker and grid are refreshed after any key.
  Key = 0;
  PaintNotePicker();
  UpdateGrid();
}

void TFo_ATrack::FormKeyUp(vcl::TObject* /*Sender*/, vcl::WORD& /*Key*/, vcl::TShiftState /*Shift*/) {
  KeyHeld = false;
}

// ------------------------------------------------------------------- timer

void TFo_ATrack::UpdateMeters() {
  // A strip's row is repainted only when its lamp or meter value differs from the cached one.
  // Cache slots are indexed from kStripFirst.
  auto store = [this](int strip, uint8_t lamp, int meter) {
    const size_t i = static_cast<size_t>(strip - kStripFirst);
    if (SignalSeen[i] == lamp && MeterSeen[i] == meter) return;
    SignalSeen[i] = lamp;
    MeterSeen[i] = meter;
    RefreshTrack(strip);
  };
  for (int s = kStripFirst; s < 0; ++s) {
    // Each bus row shows the louder of the two levels at indices 2s and 2s + 1.
    const double level = std::max(engine_.GetAudioLevel(2 * s), engine_.GetAudioLevel(2 * s + 1));
    store(s, engine_.GetAudioSignal(s), MeterValueOfLevel(level));
  }
  const bool recording = engine_.GetARecState() >= 2;
  for (int t = 0; t < 256; ++t) {
    const size_t i = static_cast<size_t>(t - kStripFirst);
    // A missing track is still read until its cached lamp and meter are both zero, after which it
    // is skipped.
    if (!project_.ATrackExists(t) && SignalSeen[i] == 0 && MeterSeen[i] == 0) continue;
    double level = engine_.GetAudioLevel(t);
    // Tracks are scaled by their volume through the level table, except armed tracks while the
    // engine's record state is 2 or more.
    if (!(recording && project_.GetATrackRecArm(t))) level *= GetLevelTableValue(project_.GetATrackVolume(t));
    store(t, engine_.GetAudioSignal(t), MeterValueOfLevel(level));
  }
}

void TFo_ATrack::UpdateMenus() {
  const int32_t undo = project_.GetAudioUndoOpCode();
  // Undo and redo captions are rebuilt only when the pending operation code changes. A code of 0
  // disables the items and gives an empty argument.
  if (undo != UndoCodeSeen) {
    UndoCodeSeen = undo;
    const std::string caption = GetUITextArg(kATUndoText, undo != 0 ? AudioUndoCaption(undo) : "");
    for (vcl::TMenuItem* i : {PT_Undo, PI_Undo}) {
      i->SetCaption(caption);
      i->SetEnabled(undo != 0);
    }
  }
  const int32_t redo = project_.GetAudioRedoOpCode();
  if (redo != RedoCodeSeen) {
    RedoCodeSeen = redo;
    const std::string caption = GetUITextArg(kATRedoText, redo != 0 ? AudioUndoCaption(redo) : "");
    for (vcl::TMenuItem* i : {PT_Redo, PI_Redo}) {
      i->SetCaption(caption);
      i->SetEnabled(redo != 0);
    }
  }
  // SetEnabled is called only on an actual change, since this runs on every timer tick.
  auto enable = [](vcl::TMenuItem* item, bool on) {
    if (item->Enabled() != on) item->SetEnabled(on);
  };
  // Target 0 drives the track menu's items and target 1 the time menu's items.
  for (vcl::TMenuItem* i : {PT_Cut, PT_Copy, PT_Del}) enable(i, project_.AudioHasSelection(0));
  for (vcl::TMenuItem* i : {PI_Cut, PI_Copy, PI_Del}) enable(i, project_.AudioHasSelection(1));
  enable(PT_Paste, project_.AudioCanPaste(0));
  enable(PI_Paste, project_.AudioCanPaste(1));
  enable(PI_Insert, project_.AudioCanInsert(1));
  enable(PI_TimeDel, project_.AudioCanEditTime(1));
  enable(PI_TimeIns, project_.AudioCanEditTime(1));
}

void TFo_ATrack::RefillEntries() {
  const int previous = Co_Write->ItemIndex();
  Co_Write->Items()->Clear();
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    const TAudioEntry& e = project_.GetAudioEntry(i);
    // An entry without a name is listed by its file name.
    Co_Write->Items()->Add(Cp932ToUtf8(e.Name.View().empty() ? e.FileName.View() : e.Name.View()));
  }
  const int count = Co_Write->Items()->Count();
  // The previous choice is kept if it is still in range; otherwise the first entry is chosen.
  if (previous >= 0 && previous < count) {
    Co_Write->SetItemIndex(previous);
  } else if (count > 0) {
    Co_Write->SetItemIndex(0);
  }
  Bu_Write->SetEnabled(count > 0);
  // An empty list disables write mode and releases its button. Running the click then hides the
  // entry list.
  if (count == 0 && Bu_Write->Down()) {
    Bu_Write->SetDown(false);
    Bu_WriteClick(Bu_Write);
  }
}

void TFo_ATrack::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Nothing is polled while closing, while a key is held, while the sequencer is busy or while the
  // window is minimized.
  if (Closing || KeyHeld || SongOf().IsSequencerBusy() || WindowState() == vcl::wsMinimized) return;
  if (OpenWaveEditPending) {
    OpenWaveEditPending = false;
    // A take opened from the lane waits for the user: no playing on the
    // editor's first activation, whatever an earlier opener left set.
    WaveEditAutoPlay = false;
    WindowRequest request;
    request.owner = Owner();
    OpenKind(WindowKind::WaveEditor, request);
    // Opening the editor takes the whole tick; the remaining updates wait for the next one.
    return;
  }
  const int delay = AppSetting != nullptr ? AppSetting->GetRedrawDelay() : 30;
  // The interval follows the redraw delay setting, defaulting to 30, and is applied only when
  // positive and different.
  if (delay > 0 && Ti_Check->Interval() != static_cast<unsigned>(delay)) Ti_Check->SetInterval(delay);

  const Song& song = SongOf();
  if (song.GetEndMeasure() != EndMeasureSeen) {
    EndMeasureSeen = song.GetEndMeasure();
    RecomputeSongEnd();
    SetTimeBar();
  }
  // During a lane drag, this window's own selection is not replaced by the project's.
  if (!LaneDragging) {
    int32_t s = 0;
    int32_t e = 0;
    project_.GetAudioSelection(s, e);
    if (s != SelStart || e != SelEnd) {
      SelStart = s;
      SelEnd = e;
      Pa_TimeRedraw(this, 1);
    }
  }
  // The name is cut to 18 bytes in CP932 before comparing, so the caption changes only when that
  // prefix does.
  const std::string name = CutCp932(project_.GetProjectName(), 18);
  if (name != ProjectNameSeen) {
    ProjectNameSeen = name;
    SetCaption(GetUIText(kATTitle) + " - " + Cp932ToUtf8(name));
  }
  // One global count gates the scan. Each track and bus then has its own generation, so only
  // changed rows are repainted.
  if (project_.GetATrackChangeCount() != ATrackChangeSeen) {
    ATrackChangeSeen = project_.GetATrackChangeCount();
    for (int t = 0; t < 256; ++t) {
      const int32_t gen = project_.GetATrackChangeGen(t);
      if (gen == TrackGenSeen[static_cast<size_t>(t)]) continue;
      TrackGenSeen[static_cast<size_t>(t)] = gen;
      RefreshTrack(t);
    }
    for (int bus = -8; bus < 8; ++bus) {
      const int32_t gen = project_.GetBusChangeGen(bus);
      if (gen == BusGenSeen[static_cast<size_t>(bus + 8)]) continue;
      BusGenSeen[static_cast<size_t>(bus + 8)] = gen;
      RefreshTrack(bus - 8);
    }
  }
  UpdateMeters();
  const int focus = FocusStrip();
  if (focus != FocusRow) {
    const int old = FocusRow;
    FocusRow = focus;
    RefreshTrack(old);
    RefreshTrack(focus);
  }
  // Each layout item is enabled only when the free run of slots from the focused strip has at
  // least the channel count it needs. A run of 2 enables Mono, Stereo and Stereo mix-down.
  const int j = FreeSlotRun(project_, focus);
  const std::pair<vcl::TMenuItem*, int> needs[] = {
      {PTN_Mono, 1}, {PTN_Stereo, 2}, {PTN_MStereo, 2}, {PTN_2p1, 3}, {PTN_LCR, 3},  {PTN_3p1, 4},
      {PTN_Quad, 4}, {PTN_3p2, 5},    {PTN_5_1, 6},     {PTN_M5_1, 6}, {PTN_6_1, 7}, {PTN_M6_1, 7}};
  for (const auto& [item, n] : needs) {
    if (item->Enabled() != (j >= n)) item->SetEnabled(j >= n);
  }
  const bool selected = project_.GetSelectedATrackCount() > 0;
  if (Bu_AControl->Enabled() != selected) Bu_AControl->SetEnabled(selected);
  if (PI_AControl->Enabled() != selected) PI_AControl->SetEnabled(selected);
  // Lane-related work runs only while the lane is more than 2 pixels wide.
  if (LaneWidth > 2) {
    UpdateMenus();
    if (project_.GetAudioEventChangeCount() != AEventChangeSeen || song.GetSongChangeCount() != SongChangeSeen) {
      AEventChangeSeen = project_.GetAudioEventChangeCount();
      SongChangeSeen = song.GetSongChangeCount();
      LaneDirty = true;
      Pa_TimeRedraw(this, 0);
      RefillEntries();
    }
    if (AppStatus != nullptr) {
      const int clicked = AppStatus->ClickedEntry;
      // A choice clicked elsewhere is applied once and then consumed by resetting ClickedEntry to
      // −1.
      if (clicked >= 0 && clicked != Co_Write->ItemIndex() && clicked < Co_Write->Items()->Count()) {
        Co_Write->SetItemIndex(clicked);
        AppStatus->ClickedEntry = -1;
      }
    }
    MovePlayLine();
  }
  if (OpenEditPending) {
    OpenEditPending = false;
    // A pending open selects only the focused track, then opens Audio Control unless the setting
    // is non-zero. A pending open on a bus row is dropped.
    if (FocusRow >= 0) {
      for (int t = 0; t < 256; ++t) project_.SetATrackSelected(t, t == FocusRow);
      Bi_TrackPaint(this, true);
      if (AppSetting == nullptr || AppSetting->GetAOpenWindowOnDblClick() == 0) Bu_AControlClick(this);
    }
  }
  if (project_.GetSurroundMode() != SurroundModeSeen) {
    SurroundModeSeen = project_.GetSurroundMode();
    FormResize(this);
  }
}

void TFo_ATrack::MovePlayLine() {
  const int32_t now = static_cast<int32_t>(SongOf().GetSongTime());
  // An unchanged song time skips the redraw entirely.
  if (now == PlayTime) return;
  PlayTime = now;
  const int32_t z = kZoomTable[ZoomIndex];
  // The pixel is the time offset divided by time per pixel. With LeftTime 0, zoom 500 and time
  // 60000 it is 120. The old line is XOR-erased and the new one drawn only if the time falls
  // inside the lane.
  const int x = (PlayTime - LeftTime) / z;
  if (x != PlayLineX) {
    if (PlayLineX >= 0) XorPlayLine(PlayLineX);
    PlayLineX = -1;
    if (PlayTime >= LeftTime && PlayTime < LeftTime + (LaneWidth - 1) * z) {
      PlayLineX = x;
      XorPlayLine(x);
    }
  }
  // Auto scroll runs only while the box is checked, the transport is playing and the time is past
  // 0.
  if (Ch_AutoScroll->Checked() && Playing() && PlayTime > 0) CheckScroll();
}

void RegisterAudioTrackWindow(WindowRegistry& windows) {
  // Ties WindowKind::AudioTracks to this form type in the registry.
  RegisterShownAudioWindow<TFo_ATrack>(windows, WindowKind::AudioTracks);
}

}  // namespace tw
