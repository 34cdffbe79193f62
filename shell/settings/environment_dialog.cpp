/*
 * Builds the environment settings dialog: a page control whose operation, view, MIDI, input
 * filter, metronome, mixer, recording, file, audio and instrument-map pages are built once in the
 * constructor. FormShow fills every control from the live sequencer, audio engine, app settings
 * and settings file each time the form is shown. Page handlers only change controls or the working
 * copies FilterFlags (input filter) and MapCopy (instrument map); nothing reaches the sequencer,
 * engine or file until Bu_OKClick. Bu_OKClick sets each owner in turn, writes the settings keys
 * from what those owners then report, stores the instrument map, marks every track changed and
 * reloads the definitions in use. While a metronome note edit has focus, a timer polls
 * AppStatus->LastNoteIn so a note played in becomes that edit's note.
 */
#include "shell/settings/environment_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/edit/edit_operations.h"
#include "core/edit/recorder.h"
#include "core/edit/track_operations.h"
#include "core/files/instrument_definitions.h"
#include "core/playback/midi_output.h"
#include "core/playback/transport.h"
#include "core/ports/midi_scenes.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "effects/effect_states.h"
#include "shell/common/interface_helpers.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

constexpr int32_t kEnvironmentTitle = 0x400D0000;
// The note-in timer polls every 50 ms, and only while a metronome note edit has focus.
constexpr int kNoteInIntervalMs = 50;
// Each metronome device list holds this many ports; the stored port is clamped into 0..63 when
// shown.
constexpr int kMetroPorts = 64;
// The file buffer sizes of Co_FileBuf's items; anything else shows as 256k.
constexpr int32_t kFileBufSizes[] = {131072, 262144, 524288, 1048576, 2097152, 4194304};
// Item 1, the 256k size, is used for a size not in the table and for no selection on OK.
constexpr int kDefaultFileBufItem = 1;
// The built-in controllers of mixer columns 0 and 1 (volume, pan).
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
// Labels of the mixer columns 2 to 16 in order: Sc_CC[i] edits assigned controller i + 2.
constexpr const char* kMixerColumns[15] = {"EXP", "REV", "CHO", "EFX", "MOD", "BRS", "FOT", "F",
                                           "RES", "HLD", "HL2", "STN", "SFT", "PRT", "TIM"};
// MTC offset units (0.1 ms).
constexpr int kHourUnits = 36000000, kMinuteUnits = 600000, kSecondUnits = 10000;

// The pages' captions, items and labels are texts of the table, by id: the
// operation and view pages in group 0x400D, the MIDI page 0x400C, the input
// filter 0x4019 and the event kinds of 0x7F00, the metronome 0x4027, the
// mixer 0x4028, MIDI recording 0x4029, the file page 0x402B, the audio page
// 0x4002 and the instrument map 0x4010.
std::string T(int32_t id) { return GetUIText(id); }

// Pages are appended in call order, so the constructor's build order is the tab order that
// FormShow's PageIndex calls rely on.
vcl::TTabSheet* NewPage(vcl::TForm* form, vcl::TPageControl* pages, int32_t caption) {
  auto* page = new vcl::TTabSheet(form);
  page->SetPageControl(pages);
  page->SetCaption(T(caption));
  return page;
}

vcl::TCheckBox* Check(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, const std::string& caption) {
  // Every check box is 240 wide unless resized afterwards.
  return NewControl<vcl::TCheckBox>(form, parent, left, top, 240, 18, caption);
}

vcl::TCheckBox* Check(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, int32_t caption) {
  return Check(form, parent, left, top, T(caption));
}

vcl::TRadioGroup* Radios(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, int width, int height,
                         int32_t caption, std::initializer_list<int32_t> items) {
  // A caption of 0 gives an empty caption instead of looking up text 0; items are added in list
  // order, so ItemIndex i is the i-th id given.
  auto* group = NewControl<vcl::TRadioGroup>(form, parent, left, top, width, height, caption != 0 ? T(caption) : "");
  for (int32_t item : items) group->Items()->Add(T(item));
  return group;
}

vcl::TGroupBox* Group(vcl::TForm* form, vcl::TWinControl* parent, int left, int top, int width, int height,
                      int32_t caption) {
  return NewControl<vcl::TGroupBox>(form, parent, left, top, width, height, T(caption));
}

// An edit with its up-down over min..max.
vcl::TUpDown* Number(vcl::TForm* form, vcl::TWinControl* parent, vcl::TEdit*& edit, int left, int top, int width,
                     int min, int max) {
  edit = NewControl<vcl::TEdit>(form, parent, left, top, width, 20);
  // The up-down starts at min; FormShow sets the real position.
  return AddUpDown(form, parent, edit, min, max, min);
}

// Example: 524288 gives item 2 ("512k"); a size not in the table, such as 1000, gives item 1 and
// shows as 256k.
int FileBufItem(int32_t size) {
  for (int i = 0; i < static_cast<int>(std::size(kFileBufSizes)); ++i) {
    if (kFileBufSizes[i] == size) return i;
  }
  return kDefaultFileBufItem;
}

}  // namespace

// MapCopy is allocated once and reused across showings; the three Build calls run in this order,
// which fixes the page order.
TFo_Config2::TFo_Config2(vcl::TComponent* owner) : vcl::TForm(owner), MapCopy(std::make_unique<DCGroupPack>()) {
  SetUpDialogFrame(*this, "Environment Settings", 544, 384);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poMainFormCenter);
  PC_Main = NewControl<vcl::TPageControl>(this, this, 8, 8, 529, 337);
  PC_Main->SetMultiLine(true);
  BuildOperationPages();
  BuildMidiPages();
  BuildOtherPages();
  const DialogButtons buttons = AddDialogButtons(*this, 380, 353);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  // The timer is created disabled and only runs between a note edit's OnEnter and OnExit.
  Ti_NoteIn = new vcl::TTimer(this);
  Ti_NoteIn->SetEnabled(false);
  Ti_NoteIn->SetInterval(kNoteInIntervalMs);

  // Handlers are attached only after every control they touch has been built.
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  Ti_NoteIn->OnTimer = [this](vcl::TObject* s) { Ti_NoteInTimer(s); };
}

// The note-in timer is stopped before the owned controls are destroyed.
TFo_Config2::~TFo_Config2() { Ti_NoteIn->SetEnabled(false); }

void TFo_Config2::BuildOperationPages() {
  TS_Operation = NewPage(this, PC_Main, 0x7F000032);
  vcl::TTabSheet* p = TS_Operation;
  Ch_DefaultScroll = Check(this, p, 8, 8, 0x400D0001);
  auto* scroll = Group(this, p, 8, 28, 250, 44, 0x400D0002);
  Ra_SType0 = NewControl<vcl::TRadioButton>(this, scroll, 8, 18, 110, 18, T(0x400D0003));
  Ra_SType1 = NewControl<vcl::TRadioButton>(this, scroll, 124, 18, 110, 18, T(0x400D0004));
  Ch_OpenOnDblClick = Check(this, p, 8, 76, 0x400D0005);
  RG_OpenWindow = Radios(this, p, 8, 94, 250, 36, 0, {0x400D0006, 0x400D0007, 0x400D0008});
  RG_OpenWindow->SetColumns(3);
  Ch_AOpenOnDblClick = Check(this, p, 8, 134, 0x400D0009);
  Ch_AOpenOnDblClick->SetWidth(250);  // the longest caption of the page
  RG_AOpenWindow = Radios(this, p, 8, 152, 250, 36, 0, {0x400D000A});
  Ch_WOpenOnDblClick = Check(this, p, 8, 192, 0x400D000B);
  // One above the other: side by side the two captions do not fit.
  RG_WOpenWindow = Radios(this, p, 8, 210, 250, 54, 0, {0x400D000C, 0x400D000D});
  auto* start = Group(this, p, 266, 8, 250, 84, 0x400D000E);
  Ch_Track = Check(this, start, 8, 18, 0x400D000F);
  Ch_ATrack = Check(this, start, 126, 18, 0x400D0010);
  Ch_Mixer = Check(this, start, 8, 38, 0x400D0011);
  Ch_CPlay = Check(this, start, 126, 38, 0x400D0012);
  Ch_AMixer = Check(this, start, 8, 58, 0x400D0013);
  Ch_Wave = Check(this, start, 126, 58, 0x400D0014);
  // Narrowed to 116 so the left column's boxes end before the right column at 126.
  for (vcl::TCheckBox* c : {Ch_Track, Ch_ATrack, Ch_Mixer, Ch_CPlay, Ch_AMixer, Ch_Wave}) c->SetWidth(116);
  Ch_StopMode = Check(this, p, 266, 100, 0x400D0015);
  Ch_LoopSelect = Check(this, p, 266, 120, 0x400D0016);
  Ch_UseShuttle = Check(this, p, 266, 140, 0x400D0017);
  Ch_RecOne = Check(this, p, 266, 160, 0x400D0018);
  Ch_RepeatPaste = Check(this, p, 266, 180, 0x400D0019);
  Ch_OnpuTOnpu = Check(this, p, 266, 200, 0x400D001A);
  Ch_CheckNew = Check(this, p, 266, 220, 0x400D001B);
  Ch_QuickARec = Check(this, p, 266, 240, 0x400D001C);

  TS_View = NewPage(this, PC_Main, 0x7F000033);
  p = TS_View;
  auto* wall = Group(this, p, 8, 8, 508, 70, 0x400D001D);
  Ed_Wall = NewControl<vcl::TEdit>(this, wall, 8, 18, 330, 20);
  // The path changes only through the Browse and Clear buttons.
  Ed_Wall->SetReadOnly(true);
  Bu_Brouwse = NewControl<vcl::TButton>(this, wall, 344, 16, 75, 25, T(0x400D001E));
  Bu_Clear = NewControl<vcl::TButton>(this, wall, 424, 16, 75, 25, T(0x400D001F));
  Ch_TTWall = Check(this, wall, 8, 44, 0x400D0020);
  Ch_PrintLast = Check(this, p, 8, 86, 0x400D0021);
  Ra_ALabel = Radios(this, p, 8, 108, 250, 100, 0x400D0022, {0x400D0023, 0x400D0024, 0x400D0025, 0x400D0026});
  auto* wave = Group(this, p, 266, 86, 250, 70, 0x400D0027);
  // The shape's brush color holds the wave color: FormShow sets it, a mouse-up edits it through a
  // color dialog and OK reads it back.
  Sh_WColor = NewControl<vcl::TShape>(this, wave, 8, 18, 40, 20);
  Ch_NormalizeWave = Check(this, wave, 8, 44, 0x400D0028);
  // These three captions are fixed English texts, not table texts.
  Ch_DrawSpace = Check(this, p, 266, 164, "Draw the space between events");
  Ch_PaintControl = Check(this, p, 266, 184, "Paint controller bars");
  Ch_ColorEvent = Check(this, p, 266, 204, "Colored events");

  Bu_Brouwse->OnClick = [this](vcl::TObject* s) { Bu_BrouwseClick(s); };
  Bu_Clear->OnClick = [this](vcl::TObject* s) { Bu_ClearClick(s); };
  Sh_WColor->OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Sh_WColorMouseUp(s, b, sh, x, y);
  };
}

void TFo_Config2::BuildMidiPages() {
  TS_Midi = NewPage(this, PC_Main, 0x400C0000);
  vcl::TTabSheet* p = TS_Midi;
  auto* play = Group(this, p, 8, 8, 250, 76, 0x400C0001);
  Ch_PlayOnShattle = Check(this, play, 8, 16, 0x400C0002);
  Ch_SendOnMute = Check(this, play, 8, 34, 0x400C0003);
  Ch_PlayOnCountOff = Check(this, play, 8, 52, 0x400C0004);
  auto* connect = Group(this, p, 8, 90, 250, 58, 0x400C0005);
  Ch_MidiThru = Check(this, connect, 8, 16, 0x400C0006);
  Ch_RecToTrackCh = Check(this, connect, 8, 34, 0x400C0007);
  auto* setup = Group(this, p, 8, 154, 250, 58, 0x400C0009);
  Ch_SendAtLoad = Check(this, setup, 8, 16, 0x400C000A);
  Ch_SendAtPlay0 = Check(this, setup, 8, 34, 0x400C000B);
  auto* sync = Group(this, p, 266, 8, 250, 204, 0x400C000C);
  Co_Sync = NewControl<vcl::TComboBox>(this, sync, 8, 18, 230, 20);
  Co_Sync->SetStyle(vcl::csDropDownList);
  Co_Sync->Items()->Add(T(0x400C000D));
  Co_Sync->Items()->Add(T(0x400C000E));
  Ch_MTCOn = Check(this, sync, 8, 46, 0x400C000F);
  Ra_24Frame = NewControl<vcl::TRadioButton>(this, sync, 8, 66, 110, 18, T(0x400C0010));
  Ra_25Frame = NewControl<vcl::TRadioButton>(this, sync, 124, 66, 110, 18, T(0x400C0011));
  Ra_30FrameD = NewControl<vcl::TRadioButton>(this, sync, 8, 86, 110, 18, T(0x400C0012));
  Ra_30Frame = NewControl<vcl::TRadioButton>(this, sync, 124, 86, 110, 18, T(0x400C0013));
  NewControl<vcl::TLabel>(this, sync, 8, 112, 230, 16, T(0x400C0014));
  // Hours, minutes and seconds of the MTC offset take 0..59 each, the last field 0..9999 units of
  // 0.1 ms; OK combines them.
  Sc_HourL = Number(this, sync, Ed_HourL, 8, 132, 30, 0, 59);
  Sc_MinuL = Number(this, sync, Ed_MinuL, 62, 132, 30, 0, 59);
  Sc_SecL = Number(this, sync, Ed_SecL, 116, 132, 30, 0, 59);
  Sc_CloL = Number(this, sync, Ed_CloL, 170, 132, 44, 0, 9999);

  TS_Filter = NewPage(this, PC_Main, 0x40190000);
  p = TS_Filter;
  // The seven event kinds are FilterFlags[0..6] in this order; controller c is FilterFlags[7 + c].
  Ch_Note = Check(this, p, 8, 8, 0x7F000010);
  Ch_PATT = Check(this, p, 8, 28, 0x7F000011);
  Ch_Control = Check(this, p, 8, 48, 0x7F000012);
  Ch_Program = Check(this, p, 8, 68, 0x7F000013);
  Ch_ATT = Check(this, p, 8, 88, 0x7F000014);
  Ch_Pitch = Check(this, p, 8, 108, 0x7F000015);
  Ch_SysEx = Check(this, p, 8, 128, 0x7F000017);
  // Holds the 128 controller rows; a click or the space bar toggles one.
  Li_Control = NewControl<vcl::TListBox>(this, p, 266, 8, 250, 240);
  Bu_Ini = NewControl<vcl::TButton>(this, p, 8, 220, 120, 25, T(0x40190001));
  Li_Control->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Li_ControlMouseDown(s, b, sh, x, y);
  };
  Li_Control->OnKeyPress = [this](vcl::TObject* s, char& key) { Li_ControlKeyPress(s, key); };
  Bu_Ini->OnClick = [this](vcl::TObject* s) { Bu_IniClick(s); };

  TS_Metro = NewPage(this, PC_Main, 0x40270000);
  p = TS_Metro;
  Ch_PlayMetro = Check(this, p, 8, 8, 0x40270001);
  Ch_RecMetro = Check(this, p, 176, 8, 0x40270002);
  Ch_CountMetro = Check(this, p, 344, 8, 0x40270003);
  // Two identical groups, one per metronome note; i chooses which set of fields each control is
  // stored in.
  for (int i = 0; i < 2; ++i) {
    auto* group = Group(this, p, 8 + i * 258, 34, 250, 160, i == 0 ? 0x40270004 : 0x40270005);
    auto* dev = NewControl<vcl::TComboBox>(this, group, 80, 16, 160, 20);
    dev->SetStyle(vcl::csDropDownList);
    NewControl<vcl::TLabel>(this, group, 8, 20, 70, 16, T(0x40270006));
    NewControl<vcl::TLabel>(this, group, 8, 46, 70, 16, T(0x40270007));
    NewControl<vcl::TLabel>(this, group, 8, 72, 70, 16, T(0x40270008));
    NewControl<vcl::TLabel>(this, group, 8, 98, 70, 16, T(0x40270009));
    NewControl<vcl::TLabel>(this, group, 8, 124, 70, 16, T(0x4027000A));
    vcl::TEdit *ch, *note, *vel, *dur;
    vcl::TUpDown* scCh = Number(this, group, ch, 80, 42, 50, 1, 16);
    // The note edit is read-only and its up-down is not associated, so the position appears as a
    // note name written by ShowNote, and typing goes through Ed_NoteKeyPress.
    note = NewControl<vcl::TEdit>(this, group, 80, 68, 50, 20);
    note->SetReadOnly(true);
    auto* scNote = new vcl::TUpDown(this);
    scNote->SetParent(group);
    scNote->SetBounds(130, 68, 16, 20);
    scNote->SetMin(0);
    scNote->SetMax(127);
    vcl::TUpDown* scVel = Number(this, group, vel, 80, 94, 50, 1, 127);
    vcl::TUpDown* scDur = Number(this, group, dur, 80, 120, 50, 0, 3840);
    (i == 0 ? Co_Dev1 : Co_Dev2) = dev;
    (i == 0 ? Ed_Ch1 : Ed_Ch2) = ch;
    (i == 0 ? Sc_Ch1 : Sc_Ch2) = scCh;
    (i == 0 ? Ed_Note1 : Ed_Note2) = note;
    (i == 0 ? Sc_Note1 : Sc_Note2) = scNote;
    (i == 0 ? Ed_Vel1 : Ed_Vel2) = vel;
    (i == 0 ? Sc_Vel1 : Sc_Vel2) = scVel;
    (i == 0 ? Ed_Dur1 : Ed_Dur2) = dur;
    (i == 0 ? Sc_Dur1 : Sc_Dur2) = scDur;
    // Each note edit's handlers get its index i, so one handler serves both groups.
    note->OnKeyPress = [this, i](vcl::TObject*, char& key) { Ed_NoteKeyPress(i, key); };
    // Return selects the whole note name.
    note->OnKeyDown = [note](vcl::TObject*, vcl::WORD& key, vcl::TShiftState) {
      if (key == vcl::VK_RETURN) note->SelectAll();
    };
    // Focus starts note-in polling for this field and losing it stops polling.
    note->OnEnter = [this, i](vcl::TObject*) { Ed_NoteEnter(i); };
    note->OnExit = [this, i](vcl::TObject*) { Ed_NoteExit(i); };
    // The up-down's buttons change the position; the handler redraws the name.
    scNote->OnClick = [this, i](vcl::TObject*, vcl::TUDBtnType) { Sc_NoteChange(i); };
  }

  TS_Mixer = NewPage(this, PC_Main, 0x40280000);
  p = TS_Mixer;
  for (int i = 0; i < 15; ++i) {
    // Eight rows per column: example i = 9 gives column 1, row 1, so left 138 and top 34.
    const int left = 8 + (i / 8) * 130;
    const int top = 8 + (i % 8) * 26;
    NewControl<vcl::TLabel>(this, p, left, top + 4, 40, 16, kMixerColumns[i]);
    Sc_CC[static_cast<size_t>(i)] = Number(this, p, Ed_CC[static_cast<size_t>(i)], left + 44, top, 40, 0, 127);
  }
  Ch_Flash = Check(this, p, 266, 8, 0x40280001);
  Ch_Smooth = Check(this, p, 266, 28, 0x40280002);
  Ch_KeyboardColor = Check(this, p, 266, 48, 0x40280003);
  Ch_PeakHold = Check(this, p, 266, 68, 0x40280004);
}

void TFo_Config2::BuildOtherPages() {
  TS_Rec = NewPage(this, PC_Main, 0x40290000);
  vcl::TTabSheet* p = TS_Rec;
  auto* mode = Group(this, p, 8, 8, 250, 112, 0x40290001);
  Ra_Replace = NewControl<vcl::TRadioButton>(this, mode, 8, 16, 230, 18, T(0x40290002));
  Ra_Standard = NewControl<vcl::TRadioButton>(this, mode, 8, 34, 230, 18, T(0x40290003));
  Ra_OverWrite = NewControl<vcl::TRadioButton>(this, mode, 8, 52, 230, 18, T(0x40290004));
  Ra_OverDB = NewControl<vcl::TRadioButton>(this, mode, 8, 70, 230, 18, T(0x40290005));
  Ra_NewTrack = NewControl<vcl::TRadioButton>(this, mode, 8, 88, 230, 18, T(0x40290006));
  auto* punch = Group(this, p, 266, 8, 250, 112, 0x40290007);
  Ch_PunchIn = Check(this, punch, 8, 18, 0x40290008);
  Sc_InMeas = Number(this, punch, Ed_InMeas, 8, 38, 50, 1, 9999);
  Sc_InBeat = Number(this, punch, Ed_InBeat, 82, 38, 36, 1, 99);
  Sc_InTick = Number(this, punch, Ed_InTick, 142, 38, 50, 0, 3839);
  Ch_PunchOut = Check(this, punch, 8, 64, 0x40290009);
  Sc_OutMeas = Number(this, punch, Ed_OutMeas, 8, 84, 50, 1, 9999);
  Sc_OutBeat = Number(this, punch, Ed_OutBeat, 82, 84, 36, 1, 99);
  Sc_OutTick = Number(this, punch, Ed_OutTick, 142, 84, 50, 0, 3839);
  NewControl<vcl::TLabel>(this, p, 8, 132, 120, 16, T(0x4029000A));
  Sc_CountOff = Number(this, p, Me_CountOff, 130, 128, 36, 0, 9);
  // These two items reuse the operation page's texts.
  RG_StepWindowType = Radios(this, p, 8, 156, 250, 44, 0x4029000B, {0x400D0007, 0x400D0008});
  RG_StepWindowType->SetColumns(2);
  auto* step = Group(this, p, 266, 128, 250, 76, 0x4029000C);
  Ch_RecHead = Check(this, step, 8, 16, 0x4029000D);
  Ch_StepPreview = Check(this, step, 8, 34, 0x4029000E);
  Ch_NewStepRec = Check(this, step, 8, 52, 0x4029000F);
  // A new measure resets that point's beat to 1 and tick to 0; a new beat resets only the tick.
  Ed_InMeas->OnChange = [this](vcl::TObject*) { PunchMeasureChanged(Sc_InBeat, Sc_InTick); };
  Ed_InBeat->OnChange = [this](vcl::TObject*) { PunchMeasureChanged(nullptr, Sc_InTick); };
  Ed_OutMeas->OnChange = [this](vcl::TObject*) { PunchMeasureChanged(Sc_OutBeat, Sc_OutTick); };
  Ed_OutBeat->OnChange = [this](vcl::TObject*) { PunchMeasureChanged(nullptr, Sc_OutTick); };

  TS_File = NewPage(this, PC_Main, 0x402B0000);
  p = TS_File;
  auto* smf = Group(this, p, 8, 8, 250, 76, 0x402B0001);
  Ch_LoadSMFError = Check(this, smf, 8, 16, 0x402B0002);
  Ch_LoadSMFText = Check(this, smf, 8, 34, 0x402B0003);
  Ch_Device = Check(this, smf, 8, 52, 0x402B0004);
  Ch_AutoBackup = Check(this, p, 8, 92, 0x402B0005);

  TS_Audio = NewPage(this, PC_Main, 0x40020000);
  p = TS_Audio;
  // Item 1 is taken as ASIO by FormShow and OK.
  RG_Driver = Radios(this, p, 8, 8, 250, 44, 0x40020001, {0x40020002, 0x40020005});
  RG_Driver->SetColumns(2);
  auto* temp = Group(this, p, 8, 58, 508, 48, 0x40020006);
  Ed_Path = NewControl<vcl::TEdit>(this, temp, 8, 18, 410, 20);
  Bu_Path = NewControl<vcl::TButton>(this, temp, 424, 16, 75, 25, T(0x40020007));
  Ch_AntiClip = Check(this, p, 266, 8, 0x40020009);
  Ch_HiResEFX = Check(this, p, 266, 26, 0x4002000B);
  Ch_HiResMix = Check(this, p, 8, 112, 0x4002000C);
  NewControl<vcl::TLabel>(this, p, 266, 116, 120, 16, T(0x4002000D));
  Co_FileBuf = NewControl<vcl::TComboBox>(this, p, 390, 112, 100, 20);
  Co_FileBuf->SetStyle(vcl::csDropDownList);
  // Items follow kFileBufSizes, so item i is kFileBufSizes[i].
  for (const char* item : {"128k", "256k", "512k", "1M", "2M", "4M"}) Co_FileBuf->Items()->Add(item);
  auto* vst = Group(this, p, 8, 140, 508, 48, 0x40020012);
  Ed_VSTFolder = NewControl<vcl::TEdit>(this, vst, 8, 18, 330, 20);
  Bu_VSTFolder = NewControl<vcl::TButton>(this, vst, 344, 16, 75, 25, T(0x40020013));
  Bu_VSTFolderClear = NewControl<vcl::TButton>(this, vst, 424, 16, 75, 25, T(0x40020014));
  Bu_Path->OnClick = [this](vcl::TObject* s) { Bu_PathClick(s); };
  Bu_VSTFolder->OnClick = [this](vcl::TObject* s) { Bu_VSTFolderClick(s); };
  Bu_VSTFolderClear->OnClick = [this](vcl::TObject* s) { Bu_VSTFolderClearClick(s); };

  TS_IMap = NewPage(this, PC_Main, 0x40100000);
  p = TS_IMap;
  Li_DC = NewControl<vcl::TListBox>(this, p, 8, 8, 250, 270);
  // Extended multi-selection lets one definition be assigned to many port/channel rows at once.
  Li_DC->SetMultiSelect(true);
  Li_DC->SetExtendedSelect(true);
  Li_IMap = NewControl<vcl::TListBox>(this, p, 266, 8, 250, 270);
  Li_DC->OnClick = [this](vcl::TObject* s) { Li_DCClick(s); };
  Li_IMap->OnClick = [this](vcl::TObject* s) { Li_IMapClick(s); };
}

void TFo_Config2::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kEnvironmentTitle);
  CaptionFromText(*Bu_Cancel, kCancelTextId);
  showing_ = true;
  Sequencer& seq = LiveSequencer();
  AudioEngine& engine = LiveAudioEngine();
  const TAppSetting& s = *AppSetting;
  // The six load-at-start boxes of the operation page take their state from the settings file, not
  // from a live owner.
  const SettingsValues file = ReadSettings(*IniFile);

  // Operation page.
  Ch_DefaultScroll->SetChecked(GetDefaultScroll());
  Ra_SType0->SetChecked(GetScrollType() == 0);
  Ra_SType1->SetChecked(GetScrollType() == 1);
  Ch_OpenOnDblClick->SetChecked(s.GetOpenOnDblClick());
  RG_OpenWindow->SetItemIndex(s.GetOpenWindowOnDblClick());
  Ch_AOpenOnDblClick->SetChecked(s.GetAOpenOnDblClick());
  RG_AOpenWindow->SetItemIndex(s.GetAOpenWindowOnDblClick());
  Ch_WOpenOnDblClick->SetChecked(s.GetWOpenOnDblClick());
  RG_WOpenWindow->SetItemIndex(s.GetWOpenWindowOnDblClick());
  Ch_Track->SetChecked(file.LoadTrack);
  Ch_ATrack->SetChecked(file.LoadATrack);
  Ch_Mixer->SetChecked(file.LoadMixer);
  Ch_CPlay->SetChecked(file.LoadCPlay);
  Ch_AMixer->SetChecked(file.LoadAMixer);
  Ch_Wave->SetChecked(file.LoadWave);
  Ch_StopMode->SetChecked(s.GetStopMode());
  Ch_LoopSelect->SetChecked(s.GetLoopSelect());
  Ch_UseShuttle->SetChecked(s.GetUseShuttle());
  Ch_RecOne->SetChecked(seq.recorder.GetRecOne());
  Ch_RepeatPaste->SetChecked(GetRepeatPaste(seq.song));
  Ch_OnpuTOnpu->SetChecked(s.GetOnpuTOnpu());
  Ch_CheckNew->SetChecked(s.GetCheckNew());
  Ch_QuickARec->SetChecked(s.GetQuickARec());

  // View page.
  Ed_Wall->SetText(s.GetWallPaper());
  Ch_TTWall->SetChecked(s.GetTTWall());
  Ch_PrintLast->SetChecked(engine.GetPrintLast());
  Ra_ALabel->SetItemIndex(engine.GetAudioLabelType());
  Sh_WColor->Brush()->SetColor(static_cast<vcl::TColor>(s.GetWaveColor()));
  Ch_NormalizeWave->SetChecked(s.GetNormalizeWave());
  Ch_DrawSpace->SetChecked(s.GetDrawSpace());
  Ch_PaintControl->SetChecked(s.GetPaintControl());
  Ch_ColorEvent->SetChecked(s.GetColorEvent());

  // MIDI environment page.
  Ch_PlayOnShattle->SetChecked(seq.output.GetPlayOnShuttle());
  Ch_SendOnMute->SetChecked(seq.output.GetSendOnMute());
  Ch_PlayOnCountOff->SetChecked(seq.output.GetPlayOnCountOff());
  Ch_MidiThru->SetChecked(seq.recorder.GetMidiThru());
  Ch_RecToTrackCh->SetChecked(seq.recorder.GetRecToTrackCh());
  Ch_SendAtLoad->SetChecked(seq.output.GetSendAtLoad());
  Ch_SendAtPlay0->SetChecked(seq.output.GetSendAtPlay0());
  // Clamped because Co_Sync has only two items.
  Co_Sync->SetItemIndex(std::clamp(GetClockType(), 0, 1));
  Ch_MTCOn->SetChecked(seq.transport.GetMtcOn());
  // Frame types 0..3 check one radio each; any other value leaves all four unchecked.
  const int frames = seq.transport.GetMtcFrameType();
  Ra_24Frame->SetChecked(frames == 0);
  Ra_25Frame->SetChecked(frames == 1);
  Ra_30FrameD->SetChecked(frames == 2);
  Ra_30Frame->SetChecked(frames == 3);
  // Example: 37230004 units give hour 1, minute 37230004 / 600000 = 62 % 60 = 2, second 3723 % 60
  // = 3 and 4 units.
  const int offset = seq.transport.GetMtcOffset();
  Sc_HourL->SetPosition(offset / kHourUnits);
  Sc_MinuL->SetPosition(offset / kMinuteUnits % 60);
  Sc_SecL->SetPosition(offset / kSecondUnits % 60);
  Sc_CloL->SetPosition(offset % kSecondUnits);

  // Input filter page.
  for (int n = 0; n < kInputFilterCount; ++n) FilterFlags[static_cast<size_t>(n)] = seq.recorder.GetInputFilter(n);
  ShowFilter();

  // Metronome page.
  Ch_PlayMetro->SetChecked(seq.transport.GetPlayMetro());
  Ch_RecMetro->SetChecked(seq.transport.GetRecMetro());
  Ch_CountMetro->SetChecked(seq.transport.GetCountMetro());
  for (int i = 0; i < 2; ++i) {
    vcl::TComboBox* dev = i == 0 ? Co_Dev1 : Co_Dev2;
    dev->Items()->BeginUpdate();
    dev->Items()->Clear();
    // The device lists are rebuilt on each show from the sequencer's port display names.
    for (int port = 0; port < kMetroPorts; ++port) dev->Items()->Add(GetPortDisplayName(port, seq));
    dev->Items()->EndUpdate();
    // The note is taken from bits 8..15 of the stored message and the velocity from bits 16..23;
    // the channel is shown 1-based.
    const TMetroNote metro = seq.output.GetMetroNote(i);
    dev->SetItemIndex(std::clamp(metro.Port, 0, kMetroPorts - 1));
    (i == 0 ? Sc_Ch1 : Sc_Ch2)->SetPosition(metro.Channel + 1);
    (i == 0 ? Sc_Note1 : Sc_Note2)->SetPosition(static_cast<int>((metro.Message >> 8) & 0xFF));
    (i == 0 ? Sc_Vel1 : Sc_Vel2)->SetPosition(static_cast<int>((metro.Message >> 16) & 0xFF));
    (i == 0 ? Sc_Dur1 : Sc_Dur2)->SetPosition(metro.Duration);
    ShowNote(i);
  }

  // Mixer page.
  for (int i = 0; i < 15; ++i) Sc_CC[static_cast<size_t>(i)]->SetPosition(GetAssignedController(i + 2));
  Ch_Flash->SetChecked(GetMixerFlash());
  Ch_Smooth->SetChecked(s.GetSmooth());
  Ch_KeyboardColor->SetChecked(s.GetKeyboardColor());
  Ch_PeakHold->SetChecked(s.GetPeakHold());

  // MIDI recording page; a measure sets its beat and tick, so they follow it.
  const int recMode = seq.recorder.GetRecMode();
  Ra_Replace->SetChecked(recMode == 0);
  Ra_Standard->SetChecked(recMode == 1);
  Ra_OverWrite->SetChecked(recMode == 2);
  Ra_OverDB->SetChecked(recMode == 3);
  Ra_NewTrack->SetChecked(recMode == 4);
  for (int i = 0; i < 2; ++i) {
    int measure = 1;
    int beat = 1;
    int tick = 0;
    // Measure, beat and tick start at 1, 1, 0 in case the conversion leaves them unset.
    seq.song.TickToMBT(seq.transport.GetPunchPoint(i), measure, beat, tick);
    (i == 0 ? Sc_InMeas : Sc_OutMeas)->SetPosition(measure);
    (i == 0 ? Sc_InBeat : Sc_OutBeat)->SetPosition(beat);
    (i == 0 ? Sc_InTick : Sc_OutTick)->SetPosition(tick);
  }
  Ch_PunchIn->SetChecked(seq.transport.GetAutoPunchIn());
  Ch_PunchOut->SetChecked(seq.transport.GetAutoPunchOut());
  Sc_CountOff->SetPosition(seq.transport.GetCountInBars());
  RG_StepWindowType->SetItemIndex(s.GetStepWindowType());
  Ch_RecHead->SetChecked(seq.recorder.GetRecHead());
  Ch_StepPreview->SetChecked(s.GetStepPreview());
  Ch_NewStepRec->SetChecked(s.GetNewStepRec());

  // File page.
  Ch_LoadSMFError->SetChecked(GetLoadSMFError());
  Ch_LoadSMFText->SetChecked(GetLoadSMFText());
  Ch_Device->SetChecked(GetLoadSMFDevice());
  Ch_AutoBackup->SetChecked(s.AutoBackup);

  // Audio environment page.
  RG_Driver->SetItemIndex(engine.GetUseAsio() ? 1 : 0);
  Ed_Path->SetText(s.ProjPath);
  Ch_AntiClip->SetChecked(engine.GetAntiClip());
  Ch_HiResEFX->SetChecked(engine.GetHiResEfx());
  Ch_HiResMix->SetChecked(engine.GetHiResMix());
  // An unlisted buffer size shows as item 1.
  Co_FileBuf->SetItemIndex(FileBufItem(engine.Takes().FileBufSize()));
  Ed_VSTFolder->SetText(s.VSTFolder);

  // Instrument map page.
  vcl::TStrings* titles = Li_IMap->Items();
  titles->BeginUpdate();
  titles->Clear();
  // Bounded by both the definition count and the vector size; a null definition gives an empty row
  // so row d stays definition d.
  for (int d = 0; d < AppStatus->DefinitionCount && d < static_cast<int>(AppStatus->Definitions.size()); ++d) {
    const TImdDefinition* def = AppStatus->Definitions[static_cast<size_t>(d)].get();
    titles->Add(def != nullptr ? def->Title : std::string());
  }
  titles->EndUpdate();
  // Without a definition map, MapCopy keeps whatever it held before.
  if (AppStatus->DefinitionMap) MapCopy->DefIndex = AppStatus->DefinitionMap->DefIndex;
  FillPortChannelList(Li_DC);
  // The definition list follows row 0, the one FillPortChannelList selects, clamped to the rows
  // present.
  if (titles->Count() > 0) Li_IMap->SetItemIndex(std::clamp(MapCopy->DefIndex[0], 0, titles->Count() - 1));

  // StartPage 1 opens the recording page, 2 the instrument map, anything else the first page.
  PC_Main->SetActivePageIndex(StartPage == 1 ? TS_Rec->PageIndex() : StartPage == 2 ? TS_IMap->PageIndex() : 0);
  showing_ = false;
}

std::string TFo_Config2::FilterRow(int c) const {
  // "ON |" and "OFF|" are both four characters, so the controller names line up.
  return std::string(FilterFlags[static_cast<size_t>(7 + c)] ? "ON |" : "OFF|") + ControllerName(c);
}

void TFo_Config2::ShowFilter() {
  vcl::TCheckBox* kinds[7] = {Ch_Note, Ch_PATT, Ch_Control, Ch_Program, Ch_ATT, Ch_Pitch, Ch_SysEx};
  for (int n = 0; n < 7; ++n) kinds[n]->SetChecked(FilterFlags[static_cast<size_t>(n)]);
  // The selected row is kept across the refill.
  const int selected = Li_Control->ItemIndex();
  vcl::TStrings* rows = Li_Control->Items();
  rows->BeginUpdate();
  rows->Clear();
  for (int c = 0; c < 128; ++c) rows->Add(FilterRow(c));
  rows->EndUpdate();
  Li_Control->SetItemIndex(selected);
}

void TFo_Config2::ToggleController(int c) {
  // Positions off the rows and out-of-range indexes are ignored.
  if (c < 0 || c >= 128) return;
  FilterFlags[static_cast<size_t>(7 + c)] = !FilterFlags[static_cast<size_t>(7 + c)];
  // Only the toggled row is rewritten, not the whole list.
  Li_Control->Items()->Put(c, FilterRow(c));
  Li_Control->SetItemIndex(c);
}

void TFo_Config2::Li_ControlMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                      vcl::TShiftState /*Shift*/, int X, int Y) {
  ToggleController(Li_Control->ItemAtPos(vcl::TPoint{X, Y}, true));
}

void TFo_Config2::Li_ControlKeyPress(vcl::TObject* /*Sender*/, char& Key) {
  if (Key != ' ') return;
  // The space is consumed so the list box does not act on it as well.
  Key = 0;
  ToggleController(Li_Control->ItemIndex());
}

void TFo_Config2::Bu_IniClick(vcl::TObject* /*Sender*/) {
  // Resets the kinds and controllers in the working copy only; OK applies them.
  for (int n = 0; n < kInputFilterCount; ++n) FilterFlags[static_cast<size_t>(n)] = InputFilterDefault(n);
  ShowFilter();
}

void TFo_Config2::ShowNote(int index) {
  vcl::TUpDown* sc = index == 0 ? Sc_Note1 : Sc_Note2;
  (index == 0 ? Ed_Note1 : Ed_Note2)->SetText(NoteName(std::clamp(sc->Position(), 0, 127)));
}

void TFo_Config2::Sc_NoteChange(int index) { ShowNote(index); }

void TFo_Config2::Ed_NoteKeyPress(int index, char& Key) {
  vcl::TUpDown* sc = index == 0 ? Sc_Note1 : Sc_Note2;
  // NoteFieldKey gives the new note from the current one, the key and the center-C octave.
  const int note = NoteFieldKey(sc->Position(), Key, GetCenterCOctave());
  // Key is cleared so the edit never takes the character itself.
  Key = 0;
  sc->SetPosition(note);
  ShowNote(index);
}

void TFo_Config2::Ed_NoteEnter(int index) {
  noteField_ = index;
  // -1 discards any note played before the field got focus.
  AppStatus->LastNoteIn = -1;
  Ti_NoteIn->SetEnabled(true);
}

void TFo_Config2::Ed_NoteExit(int /*index*/) {
  Ti_NoteIn->SetEnabled(false);
  noteField_ = -1;
}

void TFo_Config2::Ti_NoteInTimer(vcl::TObject* /*Sender*/) {
  // Nothing is done without a focused note field or when no note has arrived.
  if (noteField_ < 0 || AppStatus->LastNoteIn == -1) return;
  (noteField_ == 0 ? Sc_Note1 : Sc_Note2)->SetPosition(std::clamp(AppStatus->LastNoteIn, 0, 127));
  ShowNote(noteField_);
  // The note is consumed so the next tick does not take it again.
  AppStatus->LastNoteIn = -1;
}

void TFo_Config2::PunchMeasureChanged(vcl::TUpDown* beat, vcl::TUpDown* tick) {
  if (beat != nullptr) beat->SetPosition(1);
  tick->SetPosition(0);
}

void TFo_Config2::Bu_BrouwseClick(vcl::TObject* /*Sender*/) {
  vcl::TOpenDialog dialog(this);
  dialog.SetFilter("Bitmap (*.bmp)|*.bmp|All files (*.*)|*.*");
  // An empty path opens the dialog at "*.bmp".
  dialog.SetFileName(Ed_Wall->Text().empty() ? "*.bmp" : Ed_Wall->Text());
  if (dialog.Execute()) Ed_Wall->SetText(dialog.FileName());
}

void TFo_Config2::Bu_ClearClick(vcl::TObject* /*Sender*/) { Ed_Wall->SetText(""); }

void TFo_Config2::Sh_WColorMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                   vcl::TShiftState /*Shift*/, int /*X*/, int /*Y*/) {
  vcl::TColorDialog dialog(this);
  dialog.SetColor(Sh_WColor->Brush()->Color());
  if (dialog.Execute()) Sh_WColor->Brush()->SetColor(dialog.Color());
}

void TFo_Config2::ChooseFolder(vcl::TEdit* edit) {
  std::string folder = edit->Text();
  // The edit changes only when a folder is chosen.
  if (vcl::SelectDirectory(Caption(), "", folder)) edit->SetText(folder);
}

void TFo_Config2::Bu_PathClick(vcl::TObject* /*Sender*/) { ChooseFolder(Ed_Path); }

void TFo_Config2::Bu_VSTFolderClick(vcl::TObject* /*Sender*/) { ChooseFolder(Ed_VSTFolder); }

void TFo_Config2::Bu_VSTFolderClearClick(vcl::TObject* /*Sender*/) { Ed_VSTFolder->SetText(""); }

void TFo_Config2::Li_DCClick(vcl::TObject* /*Sender*/) {
  const int row = Li_DC->ItemIndex();
  // Does nothing while the definition list has no selection, which includes an empty list.
  if (Li_IMap->ItemIndex() < 0 || row < 0 || row >= kPortChannelCount) return;
  Li_IMap->SetItemIndex(MapCopy->DefIndex[static_cast<size_t>(row)]);
}

void TFo_Config2::Li_IMapClick(vcl::TObject* /*Sender*/) {
  const int def = Li_IMap->ItemIndex();
  if (def < 0) return;
  // Every selected row gets the definition: with rows 16..31 selected (port 2, all channels), all
  // 16 take def.
  for (int n = 0; n < kPortChannelCount; ++n) {
    if (Li_DC->Selected(n)) MapCopy->DefIndex[static_cast<size_t>(n)] = def;
  }
}

void TFo_Config2::Bu_OKClick(vcl::TObject* /*Sender*/) {
  {
    // The inner block holds the hourglass, so the cursor returns to default before SetModalResult
    // closes the dialog.
    HourGlass busy;
    Sequencer& seq = LiveSequencer();
    AudioEngine& engine = LiveAudioEngine();
    TAppSetting& s = *AppSetting;
    // v starts from the file, so keys this dialog does not set keep their stored values.
    SettingsValues v = ReadSettings(*IniFile);

    // 1. Operation and view pages.
    SetDefaultScroll(Ch_DefaultScroll->Checked());
    SetScrollType(Ra_SType1->Checked() ? 1 : 0);
    s.SetOpenOnDblClick(Ch_OpenOnDblClick->Checked());
    // No selection (-1) is stored as 0.
    s.SetOpenWindowOnDblClick(std::max(RG_OpenWindow->ItemIndex(), 0));
    s.SetAOpenOnDblClick(Ch_AOpenOnDblClick->Checked());
    s.SetAOpenWindowOnDblClick(std::max(RG_AOpenWindow->ItemIndex(), 0));
    s.SetWOpenOnDblClick(Ch_WOpenOnDblClick->Checked());
    s.SetWOpenWindowOnDblClick(std::max(RG_WOpenWindow->ItemIndex(), 0));
    s.SetStopMode(Ch_StopMode->Checked());
    s.SetLoopSelect(Ch_LoopSelect->Checked());
    s.SetUseShuttle(Ch_UseShuttle->Checked());
    seq.recorder.SetRecOne(Ch_RecOne->Checked());
    SetRepeatPaste(seq.song, Ch_RepeatPaste->Checked());
    s.SetOnpuTOnpu(Ch_OnpuTOnpu->Checked());
    s.SetCheckNew(Ch_CheckNew->Checked());
    s.SetWallPaper(Ed_Wall->Text());
    s.SetTTWall(Ch_TTWall->Checked());
    engine.SetPrintLast(Ch_PrintLast->Checked());
    engine.SetAudioLabelType(std::max(Ra_ALabel->ItemIndex(), 0));
    s.SetWaveColor(static_cast<int32_t>(Sh_WColor->Brush()->Color()));
    s.SetNormalizeWave(Ch_NormalizeWave->Checked());
    s.SetDrawSpace(Ch_DrawSpace->Checked());
    s.SetPaintControl(Ch_PaintControl->Checked());
    s.SetColorEvent(Ch_ColorEvent->Checked());
    v.LoadTrack = Ch_Track->Checked();
    v.LoadATrack = Ch_ATrack->Checked();
    v.LoadMixer = Ch_Mixer->Checked();
    v.LoadCPlay = Ch_CPlay->Checked();
    v.LoadAMixer = Ch_AMixer->Checked();
    v.LoadWave = Ch_Wave->Checked();

    // 2. The shuttle stops.
    seq.transport.SetShuttleSpeed(0);

    // 3. MIDI environment page.
    seq.recorder.SetMidiThru(seq.song, Ch_MidiThru->Checked());
    seq.recorder.SetRecToTrackCh(Ch_RecToTrackCh->Checked());
    seq.output.SetSendAtLoad(Ch_SendAtLoad->Checked());
    seq.output.SetSendAtPlay0(Ch_SendAtPlay0->Checked());
    seq.output.SetPlayOnShuttle(Ch_PlayOnShattle->Checked());
    seq.output.SetSendOnMute(Ch_SendOnMute->Checked());
    seq.output.SetPlayOnCountOff(Ch_PlayOnCountOff->Checked());
    SetClockType(std::max(Co_Sync->ItemIndex(), 0));
    seq.transport.SetMtcOn(Ch_MTCOn->Checked());
    // Tested 25, 30 drop, 30; when none of these is checked the type is 0.
    seq.transport.SetMtcFrameType(Ra_25Frame->Checked() ? 1 : Ra_30FrameD->Checked() ? 2 : Ra_30Frame->Checked() ? 3 : 0);
    // Example: 1 h, 2 min, 3 s and 4 units give 36000000 + 1200000 + 30000 + 4 = 37230004; each
    // part is clamped to its up-down's range.
    seq.transport.SetMtcOffset(UpDownValue(*Sc_HourL) * kHourUnits + UpDownValue(*Sc_MinuL) * kMinuteUnits +
                               UpDownValue(*Sc_SecL) * kSecondUnits + UpDownValue(*Sc_CloL));

    // 4. Input filter.
    vcl::TCheckBox* kinds[7] = {Ch_Note, Ch_PATT, Ch_Control, Ch_Program, Ch_ATT, Ch_Pitch, Ch_SysEx};
    // Event kinds come straight from the check boxes, controllers from the working FilterFlags.
    for (int n = 0; n < 7; ++n) seq.recorder.SetInputFilter(n, kinds[n]->Checked());
    for (int n = 7; n < kInputFilterCount; ++n) seq.recorder.SetInputFilter(n, FilterFlags[static_cast<size_t>(n)]);

    // 5. Metronome.
    seq.transport.SetPlayMetro(Ch_PlayMetro->Checked());
    seq.transport.SetRecMetro(Ch_RecMetro->Checked());
    seq.transport.SetCountMetro(Ch_CountMetro->Checked());
    for (int i = 0; i < 2; ++i) {
      MetroNoteSetting& note = v.MetroNote[static_cast<size_t>(i)];
      note.Device = std::max((i == 0 ? Co_Dev1 : Co_Dev2)->ItemIndex(), 0);
      // The channel is stored 0-based; the note comes from the up-down's position because the edit
      // holds a name.
      note.Channel = UpDownValue(*(i == 0 ? Sc_Ch1 : Sc_Ch2)) - 1;
      note.Note = std::clamp((i == 0 ? Sc_Note1 : Sc_Note2)->Position(), 0, 127);
      note.Velocity = UpDownValue(*(i == 0 ? Sc_Vel1 : Sc_Vel2));
      note.Duration = UpDownValue(*(i == 0 ? Sc_Dur1 : Sc_Dur2));
      // The live output gets the same values that are written to the file.
      seq.output.SetMetroNote(i, note.Device, note.Channel, note.Message(), note.Duration);
    }

    // 6. Mixer.
    SetMixerFlash(Ch_Flash->Checked());
    s.SetSmooth(Ch_Smooth->Checked());
    s.SetKeyboardColor(Ch_KeyboardColor->Checked());
    s.SetPeakHold(Ch_PeakHold->Checked());
    // Columns 0 and 1 are always volume and pan; the edits cover columns 2..16 only.
    SetAssignedController(0, kVolumeController);
    SetAssignedController(1, kPanController);
    for (int i = 0; i < 15; ++i) SetAssignedController(i + 2, UpDownValue(*Sc_CC[static_cast<size_t>(i)]));

    // 7. MIDI recording.
    seq.recorder.SetRecMode(Ra_NewTrack->Checked()    ? 4
                            : Ra_OverDB->Checked()    ? 3
                            : Ra_OverWrite->Checked() ? 2
                            : Ra_Standard->Checked()  ? 1
                                                      : 0);
    // Punch points are stored as ticks converted from measure, beat and tick.
    seq.transport.SetPunchPoint(0, seq.song.MBTToTick(UpDownValue(*Sc_InMeas), UpDownValue(*Sc_InBeat),
                                                      UpDownValue(*Sc_InTick)));
    seq.transport.SetPunchPoint(1, seq.song.MBTToTick(UpDownValue(*Sc_OutMeas), UpDownValue(*Sc_OutBeat),
                                                      UpDownValue(*Sc_OutTick)));
    seq.transport.SetAutoPunchIn(Ch_PunchIn->Checked());
    seq.transport.SetAutoPunchOut(Ch_PunchOut->Checked());
    s.SetStepWindowType(std::max(RG_StepWindowType->ItemIndex(), 0));
    seq.transport.SetCountInBars(UpDownValue(*Sc_CountOff));
    seq.recorder.SetRecHead(Ch_RecHead->Checked());
    s.SetStepPreview(Ch_StepPreview->Checked());
    s.SetNewStepRec(Ch_NewStepRec->Checked());

    // 8. File.
    s.AutoBackup = Ch_AutoBackup->Checked();
    SetLoadSMFError(Ch_LoadSMFError->Checked());
    SetLoadSMFText(Ch_LoadSMFText->Checked());
    SetLoadSMFDevice(Ch_Device->Checked());

    // 9. Audio.
    engine.SetAntiClip(Ch_AntiClip->Checked());
    s.SetQuickARec(Ch_QuickARec->Checked());
    s.ProjPath = Ed_Path->Text();
    s.VSTFolder = Ed_VSTFolder->Text();
    engine.SetUseAsio(RG_Driver->ItemIndex() == 1);
    const int bufItem = Co_FileBuf->ItemIndex();
    // No selection falls back to the 256k item.
    engine.Takes().SetFileBufSize(kFileBufSizes[bufItem >= 0 ? bufItem : kDefaultFileBufItem]);
    engine.SetHiResMix(Ch_HiResMix->Checked());
    engine.SetHiResEfx(Ch_HiResEFX->Checked());
    // The hi-res effect flag goes both to the engine and to the effect states.
    LiveEffectStates().SetHiResEfx(Ch_HiResEFX->Checked());

    // The keys, every value as its owner holds it now.
    TakeFromAppSetting(s, v);
    v.DefaultScroll = GetDefaultScroll();
    v.ScrollType = GetScrollType();
    v.RecOne = seq.recorder.GetRecOne();
    v.RepeatPaste = GetRepeatPaste(seq.song);
    v.PrintLast = engine.GetPrintLast();
    v.ALabelType = engine.GetAudioLabelType();
    v.PlayOnShattle = seq.output.GetPlayOnShuttle();
    v.SendOnMute = seq.output.GetSendOnMute();
    v.PlayOnCountOff = seq.output.GetPlayOnCountOff();
    v.MidiThru = seq.recorder.GetMidiThru();
    v.RecToTrackCh = seq.recorder.GetRecToTrackCh();
    v.SendAtLoad = seq.output.GetSendAtLoad();
    v.SendAtPlay0 = seq.output.GetSendAtPlay0();
    v.ClockType = GetClockType();
    v.MTCOn = seq.transport.GetMtcOn();
    v.MTCFrame = seq.transport.GetMtcFrameType();
    v.MTCOffset = seq.transport.GetMtcOffset();
    // The center-C octave has no control on these pages; its current value is written back
    // unchanged.
    v.CenterC = GetCenterCOctave();
    for (int n = 0; n < kInputFilterCount; ++n) v.InputFilter[static_cast<size_t>(n)] = seq.recorder.GetInputFilter(n);
    v.PlayMetro = seq.transport.GetPlayMetro();
    v.RecMetro = seq.transport.GetRecMetro();
    v.CountMetro = seq.transport.GetCountMetro();
    v.MixerFlash = GetMixerFlash();
    for (int n = 0; n < kAssignedControllerCount; ++n) v.CC[static_cast<size_t>(n)] = GetAssignedController(n);
    v.RecMode = seq.recorder.GetRecMode();
    v.RecCountOff = seq.transport.GetCountInBars();
    v.RecHead = seq.recorder.GetRecHead();
    v.LoadSMFError = GetLoadSMFError();
    v.LoadSMFText = GetLoadSMFText();
    v.LoadSMFDevice = GetLoadSMFDevice();
    v.HiResMix = engine.GetHiResMix();
    v.HiResEFX = engine.GetHiResEfx();
    v.UseASIO = engine.GetUseAsio();
    v.AntiClip = engine.GetAntiClip();
    v.FileBufSize = engine.Takes().FileBufSize();
    // Written once, after every owner has been set.
    WriteEnvironmentSettings(*IniFile, v);

    // 10. The instrument map.
    if (AppStatus->DefinitionMap) {
      for (int n = 0; n < kPortChannelCount; ++n) {
        AppStatus->DefinitionMap->DefIndex[static_cast<size_t>(n)] = MapCopy->DefIndex[static_cast<size_t>(n)];
      }
      WriteImdMap(*IniFile, *AppStatus);
    }

    // 11. The windows redraw their patch names.
    for (int track = kFirstMusicTrack; track < kTrackSlots; ++track) {
      if (seq.song.TrackExists(track)) seq.song.MarkTrackChanged(track);
    }
    // Published once after all tracks are marked.
    seq.song.PublishTrackChanges();

    // 12. The definitions in use.
    AppStatus->LoadUsedDefinitions();
  }
  // OK's button has no modal result of its own, so the handler closes the dialog here.
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
