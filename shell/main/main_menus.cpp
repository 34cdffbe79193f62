// The main window's menus: one row per item with its parent, its own caption,
// its key, its text id and whether its hint names that id.

#include "shell/main/main_window.h"
#include "shell/main/main_menus.h"
#include "core/texts/ui_text.h"
#include "shell/main/ui_captions.h"

namespace tw {

namespace {

using vcl::TMenuItem;
using vcl::TShortCut;

// Each helper ORs the modifier flags into the key code, so Ctrl('O') is scCtrl | 'O' and
// CtrlShift('Z') is scCtrl | scShift | 'Z'. The result is cast back to TShortCut because the OR
// widens the type.
constexpr TShortCut Ctrl(vcl::WORD key) { return static_cast<TShortCut>(vcl::scCtrl | key); }
constexpr TShortCut Shift(vcl::WORD key) { return static_cast<TShortCut>(vcl::scShift | key); }
constexpr TShortCut Alt(vcl::WORD key) { return static_cast<TShortCut>(vcl::scAlt | key); }
constexpr TShortCut CtrlShift(vcl::WORD key) { return static_cast<TShortCut>(vcl::scCtrl | vcl::scShift | key); }
// A bare key with no modifier, used for the function keys of Help and of the hidden shortcut menu.
constexpr TShortCut Key(vcl::WORD key) { return key; }

// The caption id of rows that have no text: every separator, System Timing, and the hidden
// shortcut menu with its items. MainMenuCaptionId also returns it for any item it does not find.
constexpr int32_t kNoId = -1;
// How an item's caption id is known: by its hint "$4000" + id, or fixed (the
// menus themselves and a few items whose hint names another text or none).
enum IdKind { kHinted, kFixed, kNone };

// One row per menu item. The item and parent fields are pointers to TMain members, so a single
// static table serves any TMain object. Rows must list a parent before its children, because
// BuildMenus reads the parent member at the moment it adds the child.
struct MenuRow {
  // BuildMenus stores the new item through this member pointer, and the lookup functions compare
  // against the value read back through it.
  TMenuItem* TMain::*item;
  // A null parent is resolved to MainMenu1->Items(), which makes the row a top-level menu.
  TMenuItem* TMain::*parent;  // nullptr: the main menu
  // Given to the item as its component name.
  const char* name;
  // The caption set at build time; "-" gives a separator.
  const char* caption;
  TShortCut key;
  // The text id of the caption. Several rows share one id; for example 0x404 is the Event List
  // under New, Individual and All Tracks.
  int32_t captionId;
  // Decides whether BuildMenus gives the item a hint, and what MainMenuCaptionId and
  // MainMenuIdIsFixed report for it.
  IdKind idKind;
  // The initial visibility. It is false for Select With Filter, the last Window separator and the
  // shortcut menu itself; the shortcut menu's children stay marked visible.
  bool visible;
};

// A null member pointer, which the table uses as the parent of top-level menus.
constexpr TMenuItem* TMain::*kTop = nullptr;

// clang-format off
const MenuRow kMenuRows[] = {
    {&TMain::M_File, kTop, "M_File", "&File", 0, 0x000, kFixed, true},
    {&TMain::MF_NewTWF, &TMain::M_File, "MF_NewTWF", "&New", 0, 0x001, kHinted, true},
    {&TMain::MF_OpenTWF, &TMain::M_File, "MF_OpenTWF", "&Open...", Ctrl('O'), 0x002, kHinted, true},
    {&TMain::MF_SaveTWF, &TMain::M_File, "MF_SaveTWF", "&Save", Ctrl('S'), 0x003, kHinted, true},
    {&TMain::MF_SaveAsTWF, &TMain::M_File, "MF_SaveAsTWF", "Save &As...", 0, 0x004, kHinted, true},
    {&TMain::MF_ReLoadTWF, &TMain::M_File, "MF_ReLoadTWF", "Re&load", 0, 0x005, kHinted, true},
    {&TMain::MF_OpenMIDI, &TMain::M_File, "MF_OpenMIDI", "Open &MIDI Data...", 0, 0x006, kHinted, true},
    {&TMain::MF_Sep1, &TMain::M_File, "MF_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MF_ReOpen, &TMain::M_File, "MF_ReOpen", "Recent &Files", 0, 0x007, kFixed, true},
    {&TMain::MF_ReOpenD, &TMain::M_File, "MF_ReOpenD", "Recent Fol&ders", 0, 0x008, kFixed, true},
    {&TMain::MF_Sep2, &TMain::M_File, "MF_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::MF_ImportSMF, &TMain::M_File, "MF_ImportSMF", "&Import SMF...", 0, 0x010, kHinted, true},
    {&TMain::MF_ExportSMF, &TMain::M_File, "MF_ExportSMF", "&Export SMF...", 0, 0x011, kHinted, true},
    {&TMain::MF_Sep3, &TMain::M_File, "MF_Sep3", "-", 0, kNoId, kNone, true},
    {&TMain::MF_ImportWave, &TMain::M_File, "MF_ImportWave", "Import &Wave...", 0, 0x020, kHinted, true},
    {&TMain::MF_ExportWave, &TMain::M_File, "MF_ExportWave", "Export Wa&ve...", 0, 0x021, kHinted, true},
    {&TMain::MF_Sep4, &TMain::M_File, "MF_Sep4", "-", 0, kNoId, kNone, true},
    {&TMain::MF_NewPlaylist, &TMain::M_File, "MF_NewPlaylist", "New &Play List", 0, 0x030, kHinted, true},
    {&TMain::MF_OpenPlayList, &TMain::M_File, "MF_OpenPlayList", "Open Play Lis&t...", 0, 0x031, kHinted, true},
    {&TMain::MF_SavePlayList, &TMain::M_File, "MF_SavePlayList", "Save Play List", 0, 0x032, kHinted, true},
    {&TMain::MF_SaveAsPlayList, &TMain::M_File, "MF_SaveAsPlayList", "Save Play List As...", 0, 0x033, kHinted, true},
    {&TMain::MF_Sep5, &TMain::M_File, "MF_Sep5", "-", 0, kNoId, kNone, true},
    {&TMain::MF_Exit, &TMain::M_File, "MF_Exit", "E&xit", Alt(vcl::VK_F4), 0x040, kHinted, true},

    {&TMain::M_Edit, kTop, "M_Edit", "&Edit", 0, 0x100, kFixed, true},
    {&TMain::ME_Undo, &TMain::M_Edit, "ME_Undo", "&Undo", Ctrl('Z'), 0x101, kHinted, true},
    {&TMain::ME_Redo, &TMain::M_Edit, "ME_Redo", "&Redo", CtrlShift('Z'), 0x102, kHinted, true},
    {&TMain::ME_Sep1, &TMain::M_Edit, "ME_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::ME_Cut, &TMain::M_Edit, "ME_Cut", "Cu&t", Ctrl('X'), 0x110, kHinted, true},
    {&TMain::ME_Copy, &TMain::M_Edit, "ME_Copy", "&Copy", Ctrl('C'), 0x111, kHinted, true},
    {&TMain::ME_Paste, &TMain::M_Edit, "ME_Paste", "&Paste", Ctrl('V'), 0x112, kHinted, true},
    {&TMain::ME_Del, &TMain::M_Edit, "ME_Del", "&Delete", Ctrl(vcl::VK_DELETE), 0x113, kHinted, true},
    {&TMain::ME_Merge, &TMain::M_Edit, "ME_Merge", "&Merge", CtrlShift('V'), 0x114, kHinted, true},
    {&TMain::ME_Insert, &TMain::M_Edit, "ME_Insert", "&Insert", Ctrl(vcl::VK_INSERT), 0x115, kHinted, true},
    {&TMain::Me_TimeDel, &TMain::M_Edit, "Me_TimeDel", "Tim&e Delete", Ctrl('D'), 0x116, kHinted, true},
    {&TMain::Me_TimeIns, &TMain::M_Edit, "Me_TimeIns", "Time I&nsert", Ctrl('I'), 0x117, kHinted, true},
    {&TMain::ME_Sep2, &TMain::M_Edit, "ME_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::ME_SelAll, &TMain::M_Edit, "ME_SelAll", "Select &All", Ctrl('A'), 0x120, kHinted, true},
    {&TMain::ME_ClearSel, &TMain::M_Edit, "ME_ClearSel", "Clear &Select", CtrlShift('A'), 0x121, kHinted, true},
    {&TMain::ME_SelCha, &TMain::M_Edit, "ME_SelCha", "C&hange Select", Ctrl('B'), 0x122, kHinted, true},
    {&TMain::ME_SelFil, &TMain::M_Edit, "ME_SelFil", "Select With &Filter...", Ctrl('F'), 0x123, kHinted, false},

    {&TMain::M_View, kTop, "M_View", "&View", 0, 0x200, kFixed, true},
    {&TMain::MV_TB, &TMain::M_View, "MV_TB", "&Tool Bar", 0, 0x201, kFixed, true},
    {&TMain::MVT_File, &TMain::MV_TB, "MVT_File", "&File", 0, 0x202, kHinted, true},
    {&TMain::MVT_Edit, &TMain::MV_TB, "MVT_Edit", "&Edit", 0, 0x203, kHinted, true},
    {&TMain::MV_CB, &TMain::M_View, "MV_CB", "&Control Bar", 0, 0x210, kHinted, true},
    {&TMain::MVC_Loc, &TMain::MV_CB, "MVC_Loc", "&Transport", 0, 0x211, kHinted, true},
    {&TMain::MVC_Location, &TMain::MV_CB, "MVC_Location", "&Locators", 0, 0x212, kHinted, true},
    {&TMain::MVC_TMK, &TMain::MV_CB, "MVC_TMK", "Tempo, &Meter, Key", 0, 0x213, kFixed, true},
    {&TMain::MVC_Mode, &TMain::MV_CB, "MVC_Mode", "&Play Mode", 0, 0x214, kHinted, true},
    {&TMain::MVC_Metro, &TMain::MV_CB, "MVC_Metro", "M&etronome", 0, 0x21C, kFixed, true},
    {&TMain::MVC_Loop, &TMain::MV_CB, "MVC_Loop", "L&oop", 0, 0x215, kHinted, true},
    {&TMain::MVC_WButton, &TMain::MV_CB, "MVC_WButton", "&Windows", 0, 0x216, kHinted, true},
    {&TMain::MVC_NoteNum, &TMain::MV_CB, "MVC_NoteNum", "&Note Count", 0, 0x217, kHinted, true},
    {&TMain::MVC_Spectrum, &TMain::MV_CB, "MVC_Spectrum", "&Spectrum", 0, 0x218, kHinted, true},
    {&TMain::MVC_Sig, &TMain::MV_CB, "MVC_Sig", "S&ignals", 0, 0x219, kHinted, true},
    {&TMain::MVC_CPU, &TMain::MV_CB, "MVC_CPU", "&CPU", 0, 0x21A, kFixed, true},
    {&TMain::MVC_Screen, &TMain::MV_CB, "MVC_Screen", "Sc&reen", 0, 0x21B, kHinted, true},
    {&TMain::MV_SB, &TMain::M_View, "MV_SB", "&Status Bar", 0, 0x220, kFixed, true},
    {&TMain::MV_Level, &TMain::M_View, "MV_Level", "&Level Meter", 0, 0x243, kFixed, true},
    {&TMain::MV_Sep1, &TMain::M_View, "MV_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MV_Song, &TMain::M_View, "MV_Song", "S&ong...", Shift(vcl::VK_F1), 0x230, kHinted, true},
    {&TMain::MV_Proj, &TMain::M_View, "MV_Proj", "&Project...", Shift(vcl::VK_F2), 0x231, kHinted, true},
    {&TMain::MV_Special, &TMain::M_View, "MV_Special", "Special &Events...", 0, 0x232, kHinted, true},
    {&TMain::MV_Sep2, &TMain::M_View, "MV_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::MV_SoftKey, &TMain::M_View, "MV_SoftKey", "&Keyboard", Ctrl(vcl::VK_F7), 0x240, kHinted, true},
    {&TMain::MV_Property, &TMain::M_View, "MV_Property", "P&roperty", Ctrl(vcl::VK_F10), 0x241, kHinted, true},
    {&TMain::MV_ASpe, &TMain::M_View, "MV_ASpe", "&Audio Spectrum", Ctrl(vcl::VK_F11), 0x242, kHinted, true},

    {&TMain::M_Do, kTop, "M_Do", "&Do", 0, 0x300, kFixed, true},
    {&TMain::MD_Quantize, &TMain::M_Do, "MD_Quantize", "&Quantize...", Ctrl('Q'), 0x301, kHinted, true},
    {&TMain::MD_NoteC, &TMain::M_Do, "MD_NoteC", "E&vent Change...", Ctrl('N'), 0x302, kHinted, true},
    {&TMain::MD_CreateC, &TMain::M_Do, "MD_CreateC", "Create Contro&l...", Ctrl('L'), 0x303, kHinted, true},
    {&TMain::MD_Sep1, &TMain::M_Do, "MD_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MD_DevChang, &TMain::M_Do, "MD_DevChang", "Change &Device...", Ctrl('E'), 0x304, kHinted, true},
    {&TMain::MD_InsIniA, &TMain::M_Do, "MD_InsIniA", "&Insert Set-up Events...", CtrlShift(vcl::VK_INSERT), 0x305,
     kHinted, true},
    {&TMain::MD_TNChange, &TMain::M_Do, "MD_TNChange", "&Track Names from Instruments", Ctrl('T'), 0x306, kHinted,
     true},
    {&TMain::MD_Sep2, &TMain::M_Do, "MD_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::MD_MakeATrackForMIDI, &TMain::M_Do, "MD_MakeATrackForMIDI", "&Audio Tracks for MIDI Instruments", 0,
     0x308, kHinted, true},
    {&TMain::MD_AssignEFX, &TMain::M_Do, "MD_AssignEFX", "Assign &Effect...", 0, 0x309, kHinted, true},

    {&TMain::M_Window, kTop, "M_Window", "&Window", 0, 0x400, kFixed, true},
    {&TMain::MW_New, &TMain::M_Window, "MW_New", "&New", 0, 0x401, kHinted, true},
    {&TMain::MWN_EventList, &TMain::MW_New, "MWN_EventList", "&Event List", Ctrl(vcl::VK_F1), 0x404, kHinted, true},
    {&TMain::MWN_PianoRoll, &TMain::MW_New, "MWN_PianoRoll", "P&iano Roll", Ctrl(vcl::VK_F2), 0x405, kHinted, true},
    {&TMain::MWN_ScoreRoll, &TMain::MW_New, "MWN_ScoreRoll", "Sc&ore Roll", Ctrl(vcl::VK_F3), 0x406, kHinted, true},
    {&TMain::MWN_AControl, &TMain::MW_New, "MWN_AControl", "Audio Contro&l", Ctrl(vcl::VK_F5), 0x407, kHinted, true},
    {&TMain::MW_Individual, &TMain::M_Window, "MW_Individual", "&Individual", 0, 0x402, kHinted, true},
    {&TMain::MWD_EventList, &TMain::MW_Individual, "MWD_EventList", "&Event List", 0, 0x404, kHinted, true},
    {&TMain::MWD_PianoRoll, &TMain::MW_Individual, "MWD_PianoRoll", "P&iano Roll", 0, 0x405, kHinted, true},
    {&TMain::MWD_ScoreRoll, &TMain::MW_Individual, "MWD_ScoreRoll", "Sc&ore Roll", 0, 0x406, kHinted, true},
    {&TMain::MWD_AControl, &TMain::MW_Individual, "MWD_AControl", "Audio Contro&l", 0, 0x407, kHinted, true},
    {&TMain::MW_AllTracks, &TMain::M_Window, "MW_AllTracks", "All Trac&ks", 0, 0x403, kHinted, true},
    {&TMain::MWA_EventList, &TMain::MW_AllTracks, "MWA_EventList", "&Event List", 0, 0x404, kHinted, true},
    {&TMain::MWA_PianoRoll, &TMain::MW_AllTracks, "MWA_PianoRoll", "P&iano Roll", 0, 0x405, kHinted, true},
    {&TMain::MWA_ScoreRoll, &TMain::MW_AllTracks, "MWA_ScoreRoll", "Sc&ore Roll", 0, 0x406, kHinted, true},
    {&TMain::MWA_AControl, &TMain::MW_AllTracks, "MWA_AControl", "Audio Contro&l", 0, 0x407, kHinted, true},
    {&TMain::MW_CloseAll, &TMain::M_Window, "MW_CloseAll", "C&lose All", CtrlShift(vcl::VK_F4), 0x408, kHinted, true},
    {&TMain::MW_Sep1, &TMain::M_Window, "MW_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MW_TileV, &TMain::M_Window, "MW_TileV", "Tile &Vertically", Shift(vcl::VK_RETURN), 0x410, kHinted, true},
    {&TMain::MW_TileH, &TMain::M_Window, "MW_TileH", "Tile &Horizontally", Ctrl(vcl::VK_RETURN), 0x411, kHinted,
     true},
    {&TMain::MW_Cascade, &TMain::M_Window, "MW_Cascade", "&Cascade", Alt(vcl::VK_RETURN), 0x412, kHinted, true},
    {&TMain::MW_ArrangeIcons, &TMain::M_Window, "MW_ArrangeIcons", "Arrange Ic&ons", CtrlShift(vcl::VK_RETURN),
     0x413, kHinted, true},
    {&TMain::MW_Sep3, &TMain::M_Window, "MW_Sep3", "-", 0, kNoId, kNone, true},
    {&TMain::MW_Track, &TMain::M_Window, "MW_Track", "&Track", Shift(vcl::VK_F3), 0x420, kHinted, true},
    {&TMain::MW_ATrack, &TMain::M_Window, "MW_ATrack", "&Audio Track", Shift(vcl::VK_F4), 0x421, kHinted, true},
    {&TMain::MW_Mixer, &TMain::M_Window, "MW_Mixer", "MIDI &Mixer", Shift(vcl::VK_F5), 0x422, kHinted, true},
    {&TMain::MW_AMixer, &TMain::M_Window, "MW_AMixer", "Au&dio Mixer", Shift(vcl::VK_F6), 0x423, kHinted, true},
    {&TMain::MW_XYMixerMIDI, &TMain::M_Window, "MW_XYMixerMIDI", "&XY Mixer (MIDI)", Shift(vcl::VK_F7), 0x414, kHinted,
     true},
    {&TMain::MW_XYMixerAudio, &TMain::M_Window, "MW_XYMixerAudio", "XY Mixer (A&udio)", Shift(vcl::VK_F8), 0x415,
     kHinted, true},
    {&TMain::MW_CPlay, &TMain::M_Window, "MW_CPlay", "Chain &Player", Shift(vcl::VK_F9), 0x424, kHinted, true},
    {&TMain::MW_Wave, &TMain::M_Window, "MW_Wave", "Audio &Entries", Shift(vcl::VK_F10), 0x425, kHinted, true},
    {&TMain::MW_SCMix, &TMain::M_Window, "MW_SCMix", "&Sound Card Mixer", Shift(vcl::VK_F12), 0x426, kHinted, true},
    {&TMain::MW_Sep2, &TMain::M_Window, "MW_Sep2", "-", 0, kNoId, kNone, false},

    {&TMain::M_Setup, kTop, "M_Setup", "&Setup", 0, 0x500, kFixed, true},
    {&TMain::MS_Config2, &TMain::M_Setup, "MS_Config2", "&Environment...", 0, 0x501, kHinted, true},
    {&TMain::MS_Quantize, &TMain::M_Setup, "MS_Quantize", "Input &Quantize...", 0, 0x502, kHinted, true},
    {&TMain::MS_Sep1, &TMain::M_Setup, "MS_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MS_Device, &TMain::M_Setup, "MS_Device", "&MIDI Devices...", 0, 0x510, kHinted, true},
    {&TMain::MS_ADevice, &TMain::M_Setup, "MS_ADevice", "&Audio Devices...", 0, 0x511, kHinted, true},
    {&TMain::MS_ASIO, &TMain::M_Setup, "MS_ASIO", "AS&IO...", 0, 0x532, kFixed, true},
    {&TMain::MS_Connection, &TMain::M_Setup, "MS_Connection", "MIDI to Audio &Connection...", 0, 0x512, kHinted,
     true},
    {&TMain::MS_Sep2, &TMain::M_Setup, "MS_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::MS_SetMRec, &TMain::M_Setup, "MS_SetMRec", "MIDI &Recording...", Ctrl('R'), 0x520, kHinted, true},
    {&TMain::MS_SetARec, &TMain::M_Setup, "MS_SetARec", "A&udio Recording...", CtrlShift('R'), 0x521, kHinted, true},

    {&TMain::M_Help, kTop, "M_Help", "&Help", 0, 0x600, kFixed, true},
    {&TMain::MH_Contents, &TMain::M_Help, "MH_Contents", "&Contents", Key(vcl::VK_F1), 0x601, kHinted, true},
    {&TMain::MH_HP, &TMain::M_Help, "MH_HP", "Osmerk &Site", 0, 0x603, kFixed, true},
    {&TMain::MH_Sep1, &TMain::M_Help, "MH_Sep1", "-", 0, kNoId, kNone, true},
    {&TMain::MH_AllNoteOff, &TMain::M_Help, "MH_AllNoteOff", "&All Notes Off", 0, 0x610, kHinted, true},
    {&TMain::MH_Sep2, &TMain::M_Help, "MH_Sep2", "-", 0, kNoId, kNone, true},
    {&TMain::MH_SysInfo, &TMain::M_Help, "MH_SysInfo", "&Device Information...", 0, 0x620, kHinted, true},
    {&TMain::MH_SysConf, &TMain::M_Help, "MH_SysConf", "System &Timing...", 0, kNoId, kNone, true},
    {&TMain::MH_About, &TMain::M_Help, "MH_About", "A&bout...", 0, 0x621, kHinted, true},

    // Hidden: the transport's keys, and at start-up the ten locator keys.
    {&TMain::M_ShortCut, kTop, "M_ShortCut", "ShortCut", 0, kNoId, kNone, false},
    {&TMain::MD_BackStep, &TMain::M_ShortCut, "MD_BackStep", "Back Step", Key(vcl::VK_F2), kNoId, kNone, true},
    {&TMain::MD_Rew, &TMain::M_ShortCut, "MD_Rew", "Rewind", Key(vcl::VK_F3), kNoId, kNone, true},
    {&TMain::MD_Stop, &TMain::M_ShortCut, "MD_Stop", "Stop", Key(vcl::VK_F4), kNoId, kNone, true},
    {&TMain::MD_Play0, &TMain::M_ShortCut, "MD_Play0", "Play from Start", Key(vcl::VK_F5), kNoId, kNone, true},
    {&TMain::MD_Play, &TMain::M_ShortCut, "MD_Play", "Play", Key(vcl::VK_F6), kNoId, kNone, true},
    {&TMain::MD_FF, &TMain::M_ShortCut, "MD_FF", "Fast Forward", Key(vcl::VK_F7), kNoId, kNone, true},
    {&TMain::MD_NextStep, &TMain::M_ShortCut, "MD_NextStep", "Next Step", Key(vcl::VK_F8), kNoId, kNone, true},
    {&TMain::MD_Rec, &TMain::M_ShortCut, "MD_Rec", "Record", Key(vcl::VK_F9), kNoId, kNone, true},
    {&TMain::MD_Locate, &TMain::M_ShortCut, "MD_Locate", "Locate...", Key(vcl::VK_F10), kNoId, kNone, true},
};
// clang-format on

}  // namespace

// Creates the main menu and one item per table row, in table order, each owned by this window. It
// then attaches the menu and builds the play-mode popup, storing every item in its TMain member as
// it goes.
void TMain::BuildMenus() {
  MainMenu1 = new vcl::TMainMenu(this);
  MainMenu1->SetName("MainMenu1");
  for (const MenuRow& row : kMenuRows) {
    auto* item = new TMenuItem(this);
    item->SetName(row.name);
    item->SetCaption(row.caption);
    item->SetShortCut(row.key);
    item->SetVisible(row.visible);
    // A fixed item's hint is the text of its caption's index too, where the
    // table has one.
    const int32_t hintId = 0x40000000 | row.captionId;
    // A hinted row always gets a hint. A fixed row gets one only when UITextHeld reports its id;
    // for example, Recent Files (0x007) gets a hint only if 0x40000007 is held. A kNone row never
    // gets a hint, so its kNoId id (-1) is never used as a hint.
    if (row.idKind == kHinted || (row.idKind == kFixed && UITextHeld(hintId))) item->SetHint(HintOfId(hintId));
    // The member is set before the item is added, so later rows that name this row as their parent
    // find it already filled.
    this->*row.item = item;
    // For a child row, this reads the parent member that an earlier row of the table has already
    // set.
    TMenuItem* parent = row.parent == nullptr ? MainMenu1->Items() : this->*row.parent;
    parent->Add(item);
  }
  // The menu is attached only after all rows have been built and placed in their parents.
  SetMenu(MainMenu1);

  // The play-mode popup is separate from the table, so MainMenuCaptionId, MainMenuIdIsFixed and
  // MainMenuItems never see its three items.
  PM_PlayMode = new vcl::TPopupMenu(this);
  PM_PlayMode->SetName("PM_PlayMode");
  const char* modes[3] = {"MIDI", "MIDI+Audio", "Audio"};
  // These are the addresses of the three members, so the loop can store each new item into
  // PM_MIDI, PM_MIDIAudio and PM_Audio in that order.
  TMenuItem** modeItems[3] = {&PM_MIDI, &PM_MIDIAudio, &PM_Audio};
  const char* modeNames[3] = {"PM_MIDI", "PM_MIDIAudio", "PM_Audio"};
  for (int i = 0; i < 3; ++i) {
    auto* item = new TMenuItem(this);
    item->SetName(modeNames[i]);
    item->SetCaption(modes[i]);
    // The tag holds the index into modes: 0 for MIDI, 1 for MIDI+Audio and 2 for Audio.
    item->SetTag(i);
    PM_PlayMode->Items()->Add(item);
    *modeItems[i] = item;
  }
}

// Finds the item's row with a linear search by pointer identity over the table. A kNone row gives
// kNoId; a hinted or fixed row gives its captionId, even when other rows share that id. An item
// missing from the table, such as a play-mode popup item, also gives kNoId.
int32_t MainMenuCaptionId(const TMain& main, const vcl::TMenuItem* item) {
  for (const MenuRow& row : kMenuRows) {
    // The first matching row decides the result.
    if (main.*row.item == item) return row.idKind == kNone ? kNoId : row.captionId;
  }
  return kNoId;
}

// Searches the same way as MainMenuCaptionId. It is true only for a kFixed row; a hinted row, a
// kNone row or an item not found gives false.
bool MainMenuIdIsFixed(const TMain& main, const vcl::TMenuItem* item) {
  for (const MenuRow& row : kMenuRows) {
    if (main.*row.item == item) return row.idKind == kFixed;
  }
  return false;
}

// Returns one pointer per table row, in table order, including separators, hidden items and the
// shortcut menu. The pointers are whatever the members hold when it is called.
std::vector<vcl::TMenuItem*> MainMenuItems(const TMain& main) {
  std::vector<vcl::TMenuItem*> items;
  for (const MenuRow& row : kMenuRows) items.push_back(main.*row.item);
  return items;
}

}  // namespace tw
