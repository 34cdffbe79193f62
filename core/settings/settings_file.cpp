/*
 * Maps section "Tonwerk" of the settings file to SettingsValues through one key table, kKeys. Each
 * Row names a key or a numbered family of keys, locates its field through an accessor, and gives
 * its default, its read rule and the writer groups that include it. The SettingsValues
 * constructor, ReadSettings and every group writer walk that table, so a new Row gets a default,
 * is read at start-up and is written by each group in its bits. Single-key readers and writers
 * work on a fresh SettingsValues and touch only the row of their own bit. The input filter, MTA
 * map, logging switch, show-info flags, presets and window keys are read and written directly by
 * the functions at the end.
 */
#include "core/settings/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/texts/log.h"
#include "core/settings/sequencer_options.h"
#include "platform/os/program_folder.h"

namespace tw {

namespace {

constexpr int kMaxPriorityIndex = 6;  // 6 and every other value mean idle

// For example Key("IF", 3) gives "IF3".
std::string Key(const char* name, int n) { return std::string(name) + std::to_string(n); }

// For example Clamp(200, 0, 127) gives 127 and Clamp(-5, 0, 127) gives 0.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

// A device number outside -1..last means no device.
int32_t DeviceOrNone(int32_t v, int32_t last) { return (v < -1 || v > last) ? -1 : v; }

// For example -1 and 7 both become 6.
int32_t PriorityIndex(int32_t v) { return (v < 0 || v > kMaxPriorityIndex) ? kMaxPriorityIndex : v; }

// Only a regular file counts. A directory or a path that stat cannot reach gives false.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// WaveColor: hexadecimal text of at most eight digits, anything else the default.
int32_t ParseColor(const std::string& text, int32_t def) {
  // Empty text, and text of nine or more characters, gives the default without parsing.
  if (text.empty() || text.size() > 8) return def;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return def;
    // Each digit shifts in four bits, so "1A" gives 1 * 16 + 10 = 26. Eight digits at most fill 32
    // bits without overflow.
    v = v * 16 + static_cast<uint32_t>(d);
  }
  // A value above 0x7FFFFFFF comes back negative; for example "FFFFFFFF" gives -1.
  return static_cast<int32_t>(v);
}

std::string FormatColor(int32_t color) {
  char buf[16];
  // Pads to eight uppercase digits, so 26 is written as "0000001A", which ParseColor reads back as
  // 26. A negative colour goes through uint32_t and keeps all eight digits.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<uint32_t>(color));
  return buf;
}

// ---------------------------------------------------------------- the key table

// Every key of section "Tonwerk": its name, where its value lives, its
// default, the range it is held to when read, and the writers that write it.
// Reading, writing and the defaults of SettingsValues are all served from
// this one table.

enum class Kind : uint8_t { Bool, Int, Text };

// Only ReadRow applies these rules. Clamp, DeviceOrNone, Priority, Bits and Controller go through
// HoldToRange. Color and NoteData are handled before it, and ExistingFile applies to Text rows
// only.
enum class Rule : uint8_t {
  Any,           // as stored
  Clamp,         // held to lo..hi
  DeviceOrNone,  // -1..hi, anything else -1 (no device)
  Priority,      // 0..6, anything else 6 (idle)
  Bits,          // 24 as stored, anything else 16
  Controller,    // 0..127 as stored, anything else 128 (keep the built-in controller)
  Color,         // stored as hexadecimal text (ParseColor, FormatColor)
  ExistingFile,  // a path naming no existing file reads as the default
  NoteData,      // a metronome note: note + velocity * 256, each at most 127
};

// When a writer leaves a key out (deleting what the file holds).
enum class Drop : uint8_t { Never, NoneAfterFirst, WhenFalse };

// The writers and single-key readers, as bits of Row::groups.
enum : uint32_t {
  // A row may carry several bits. FileBufSize has both kEnvironment and kAudioDevices, so both of
  // those writers write it. A row with no bits is read at start-up but no writer writes it.
  kMidiDevices = 1u << 0,
  kAudioDevices = 1u << 1,
  kTiming = 1u << 2,
  kEnvironment = 1u << 3,
  kClose = 1u << 4,
  kVersionKey = 1u << 5,
  kStartGuardKey = 1u << 6,
  kRecCountOffKey = 1u << 7,
  kPathKey = 1u << 8,
  kInfoSizeKey = 1u << 9,
  kDefaultAudioKeys = 1u << 10,
  kAsioNameKey = 1u << 11,
  kDefaultScrollKey = 1u << 12,
  kPanels = 1u << 13,
  kNewsHostKey = 1u << 14,
  kLibraryHostKey = 1u << 15,
};

using V = SettingsValues;

// The accessor's pointer is cast by kind: bool* for Bool, int32_t* for Int (MetroNoteSetting* when
// the rule is NoteData), std::string* for Text. The field an accessor returns must therefore match
// the row's kind and rule.
struct Row {
  const char* name;  // the key; for numbered keys a pattern with one %d
  Kind kind;
  Rule rule;
  int32_t lo, hi;    // Clamp: lo..hi; DeviceOrNone: -1..hi
  // Item n of a numbered row is written as the key with number n + first. For example,
  // "Metro%dType" with first 1 gives Metro1Type and Metro2Type for items 0 and 1.
  int count;         // 1, or how many numbered keys
  int first;         // the number of the first numbered key
  void* (*at)(V& v, int n);
  int32_t def;                // default of a Bool or Int key
  // When set, it replaces def for each number. For example FirstDeviceOnly gives InDevice0 the
  // default 0 and every later InDevice the default -1.
  int32_t (*defAt)(int n);    // per number, when set
  std::string (*textDef)();   // default of a Text key, when set
  uint32_t groups;
  Drop drop = Drop::Never;
};

// These lambdas capture nothing, so they convert to the plain function pointer Row::at. TW_ITEM
// indexes the member by the item number; TW_PANEL uses a fixed index into Panels.
#define TW_FIELD(member) [](V& v, int) -> void* { return &v.member; }
#define TW_ITEM(member) [](V& v, int n) -> void* { return &v.member[static_cast<size_t>(n)]; }
#define TW_PANEL(i) [](V& v, int) -> void* { return &v.Panels[i]; }

// The bool default is held in def as 0 or 1. Count 1 and first 0 make a single key.
constexpr Row BoolKey(const char* name, void* (*at)(V&, int), bool def, uint32_t groups) {
  return {name, Kind::Bool, Rule::Any, 0, 0, 1, 0, at, def, nullptr, nullptr, groups};
}
// Clamp uses lo and hi; DeviceOrNone uses only hi, with -1 as the fixed low end.
constexpr Row IntKey(const char* name, void* (*at)(V&, int), int32_t def, uint32_t groups, Rule rule = Rule::Any,
                     int32_t lo = 0, int32_t hi = 0) {
  return {name, Kind::Int, rule, lo, hi, 1, 0, at, def, nullptr, nullptr, groups};
}
constexpr Row TextKey(const char* name, void* (*at)(V&, int), std::string (*def)(), uint32_t groups,
                      Rule rule = Rule::Any) {
  // def stays 0 because a Text row takes its default from textDef.
  return {name, Kind::Text, rule, 0, 0, 1, 0, at, 0, nullptr, def, groups};
}
// Turns a single-key row into a family of count keys, with an optional default per number and a
// drop rule for the writer.
constexpr Row Numbered(Row row, int count, int first = 0, int32_t (*defAt)(int) = nullptr, Drop drop = Drop::Never) {
  row.count = count;
  row.first = first;
  row.defAt = defAt;
  row.drop = drop;
  return row;
}

std::string NoText() { return {}; }
std::string WallPaperDefault() { return ProgramFolder() + "wall.bmp"; }
std::string ProgramFolderText() { return ProgramFolder(); }
std::string PathDefault() { return ProgramFolder() + "tonwerk"; }
// Device slot 0 defaults to device 0; every other slot defaults to -1 (none).
int32_t FirstDeviceOnly(int n) { return n == 0 ? 0 : -1; }
// Only ActiveCard0 defaults to on.
int32_t FirstCardOnly(int n) { return n == 0 ? 1 : 0; }
// The note is 37. Velocity is 127 for the first metronome note and 80 for the second, giving 37 +
// 127 * 256 = 32549 and 37 + 80 * 256 = 20517.
int32_t MetroNoteDefault(int n) { return 37 + (n == 0 ? 127 : 80) * 256; }

// Rows are read and written in this order. PanelRow takes the rows carrying kPanels in order as
// PanelSwitch 0, 1 and so on, so MVTFile through MVCStatus must keep the PanelSwitch order.
const Row kKeys[] = {
    // Environment dialog, operation page.
    BoolKey("DefaultScroll", TW_FIELD(DefaultScroll), false, kEnvironment | kDefaultScrollKey),
    IntKey("ScrollType", TW_FIELD(ScrollType), 1, kEnvironment, Rule::Clamp, 0, 1),
    BoolKey("OpenOnDblClick", TW_FIELD(OpenOnDblClick), true, kEnvironment),
    IntKey("OpenWindowOnDblClick", TW_FIELD(OpenWindowOnDblClick), 1, kEnvironment, Rule::Clamp, 0, 2),
    BoolKey("AOpenOnDblClick", TW_FIELD(AOpenOnDblClick), false, kEnvironment),
    IntKey("AOpenWindowOnDblClick", TW_FIELD(AOpenWindowOnDblClick), 0, kEnvironment, Rule::Clamp, 0, 0),
    BoolKey("WOpenOnDblClick", TW_FIELD(WOpenOnDblClick), true, kEnvironment),
    IntKey("WOpenWindowOnDblClick", TW_FIELD(WOpenWindowOnDblClick), 0, kEnvironment, Rule::Clamp, 0, 1),
    BoolKey("LoadTrack", TW_FIELD(LoadTrack), true, kEnvironment),
    BoolKey("LoadATrack", TW_FIELD(LoadATrack), false, kEnvironment),
    BoolKey("LoadMixer", TW_FIELD(LoadMixer), false, kEnvironment),
    BoolKey("LoadCPlay", TW_FIELD(LoadCPlay), false, kEnvironment),
    BoolKey("LoadAMixer", TW_FIELD(LoadAMixer), false, kEnvironment),
    BoolKey("LoadWave", TW_FIELD(LoadWave), false, kEnvironment),
    BoolKey("StopMode", TW_FIELD(StopMode), true, kEnvironment),
    BoolKey("LoopSelect", TW_FIELD(LoopSelect), false, kEnvironment),
    BoolKey("UseShuttle", TW_FIELD(UseShuttle), false, kEnvironment),
    BoolKey("RecOne", TW_FIELD(RecOne), true, kEnvironment),
    BoolKey("RepeatPaste", TW_FIELD(RepeatPaste), true, kEnvironment),
    BoolKey("OnpuTOnpu", TW_FIELD(OnpuTOnpu), true, kEnvironment),
    BoolKey("CheckNew", TW_FIELD(CheckNew), true, kEnvironment),
    BoolKey("QuickARec", TW_FIELD(QuickARec), false, kEnvironment),
    // View page.
    TextKey("WallPaper", TW_FIELD(WallPaper), WallPaperDefault, kEnvironment, Rule::ExistingFile),
    BoolKey("TTWall", TW_FIELD(TTWall), true, kEnvironment),
    BoolKey("PrintLast", TW_FIELD(PrintLast), true, kEnvironment),
    IntKey("ALabelType", TW_FIELD(ALabelType), 1, kEnvironment, Rule::Clamp, 0, 3),
    IntKey("WaveColor", TW_FIELD(WaveColor), kDefaultWaveColor, kEnvironment, Rule::Color),
    BoolKey("NormalizeWave", TW_FIELD(NormalizeWave), false, kEnvironment),
    BoolKey("DrawSpace", TW_FIELD(DrawSpace), false, kEnvironment),
    BoolKey("PaintControl", TW_FIELD(PaintControl), true, kEnvironment),
    BoolKey("ColorEvent", TW_FIELD(ColorEvent), true, kEnvironment),
    // MIDI environment page.
    BoolKey("PlayOnShattle", TW_FIELD(PlayOnShattle), true, kEnvironment),
    BoolKey("SendOnMute", TW_FIELD(SendOnMute), false, kEnvironment),
    BoolKey("PlayOnCountOff", TW_FIELD(PlayOnCountOff), true, kEnvironment),
    BoolKey("MidiThru", TW_FIELD(MidiThru), true, kEnvironment),
    BoolKey("RecToTrackCh", TW_FIELD(RecToTrackCh), true, kEnvironment),
    BoolKey("SendAtLoad", TW_FIELD(SendAtLoad), true, kEnvironment),
    BoolKey("SendAtPlay0", TW_FIELD(SendAtPlay0), true, kEnvironment),
    IntKey("ClockType", TW_FIELD(ClockType), 0, kEnvironment, Rule::Clamp, 0, 1),
    BoolKey("MTCOn", TW_FIELD(MTCOn), false, kEnvironment),
    IntKey("MTCFrame", TW_FIELD(MTCFrame), 3, kEnvironment, Rule::Clamp, 0, 3),
    IntKey("MTCOffset", TW_FIELD(MTCOffset), 0, kEnvironment),
    IntKey("CenterC", TW_FIELD(CenterC), 4, kEnvironment, Rule::Clamp, -9, 9),
    // Metronome page.
    BoolKey("PlayMetro", TW_FIELD(PlayMetro), false, kEnvironment),
    BoolKey("RecMetro", TW_FIELD(RecMetro), true, kEnvironment),
    BoolKey("CountMetro", TW_FIELD(CountMetro), true, kEnvironment),
    Numbered(IntKey("Metro%dType", TW_ITEM(MetroType), 1, 0, Rule::Clamp, 0, 1), 2, 1),
    Numbered(IntKey("Metro%dNoteDevice", [](V& v, int n) -> void* { return &v.MetroNote[static_cast<size_t>(n)].Device; },
                    0, kEnvironment, Rule::Clamp, 0, kMidiPortCount - 1),
             2, 1),
    Numbered(IntKey("Metro%dNoteCh", [](V& v, int n) -> void* { return &v.MetroNote[static_cast<size_t>(n)].Channel; },
                    9, kEnvironment, Rule::Clamp, 0, 15),
             2, 1),
    Numbered(IntKey("Metro%dNoteData", TW_ITEM(MetroNote), 0, kEnvironment, Rule::NoteData), 2, 1, MetroNoteDefault),
    Numbered(IntKey("Metro%dNoteDuration",
                    [](V& v, int n) -> void* { return &v.MetroNote[static_cast<size_t>(n)].Duration; }, 10,
                    kEnvironment),
             2, 1),
    // Mixer page.
    BoolKey("MixerFlash", TW_FIELD(MixerFlash), true, kEnvironment),
    BoolKey("Smooth", TW_FIELD(Smooth), true, kEnvironment),
    BoolKey("KeyboardColor", TW_FIELD(KeyboardColor), false, kEnvironment),
    BoolKey("PeakHold", TW_FIELD(PeakHold), true, kEnvironment),
    Numbered(IntKey("CC%d", TW_ITEM(CC), kControllerKeep, kEnvironment, Rule::Controller), kAssignedControllerCount),
    // MIDI recording page.
    IntKey("RecMode", TW_FIELD(RecMode), 1, kEnvironment, Rule::Clamp, 0, 4),
    IntKey("RecCountOff", TW_FIELD(RecCountOff), 2, kEnvironment | kRecCountOffKey, Rule::Clamp, 0, 9),
    BoolKey("RecHead", TW_FIELD(RecHead), true, kEnvironment),
    BoolKey("StepPreview", TW_FIELD(StepPreview), true, kEnvironment),
    BoolKey("NewStepRec", TW_FIELD(NewStepRec), false, kEnvironment),
    IntKey("StepWindowType", TW_FIELD(StepWindowType), 0, kEnvironment, Rule::Clamp, 0, 1),
    // File page.
    BoolKey("AutoBackup", TW_FIELD(AutoBackup), true, kEnvironment),
    BoolKey("LoadSMFError", TW_FIELD(LoadSMFError), false, kEnvironment),
    BoolKey("LoadSMFText", TW_FIELD(LoadSMFText), true, kEnvironment),
    BoolKey("LoadSMFDevice", TW_FIELD(LoadSMFDevice), true, kEnvironment),
    // Audio page.
    BoolKey("HiResMix", TW_FIELD(HiResMix), true, kEnvironment),
    BoolKey("HiResEFX", TW_FIELD(HiResEFX), true, kEnvironment),
    BoolKey("UseASIO", TW_FIELD(UseASIO), false, kEnvironment),
    BoolKey("AntiClip", TW_FIELD(AntiClip), true, kEnvironment),
    IntKey("FileBufSize", TW_FIELD(FileBufSize), 524288, kEnvironment | kAudioDevices, Rule::Clamp, 65536, 4194304),
    TextKey("ProjPath", TW_FIELD(ProjPath), ProgramFolderText, kEnvironment),
    TextKey("VSTFolder", TW_FIELD(VSTFolder), NoText, kEnvironment),
    TextKey("WebPage", TW_FIELD(WebPage), NoText, 0),

    // MIDI device dialog.
    BoolKey("CloseMIDIOnDeactivate", TW_FIELD(CloseMIDIOnDeactivate), false, kMidiDevices),
    IntKey("DefaultDevice", TW_FIELD(DefaultDevice), 0, kMidiDevices, Rule::Clamp, 0, kOutputPortCount - 1),
    Numbered(IntKey("InDevice%d", TW_ITEM(InDevice), 0, kMidiDevices, Rule::DeviceOrNone, 0, kMidiPortCount - 1),
             kMidiPortCount, 0, FirstDeviceOnly, Drop::NoneAfterFirst),
    Numbered(IntKey("OutDevice%d", TW_ITEM(OutDevice), 0, kMidiDevices, Rule::DeviceOrNone, 0, kMidiPortCount - 1),
             kMidiPortCount, 0, FirstDeviceOnly, Drop::NoneAfterFirst),
    Numbered(BoolKey("ClockOutDev%d", TW_ITEM(ClockOutDev), false, kMidiDevices), kMidiPortCount, 0, nullptr,
             Drop::WhenFalse),
    IntKey("ClockInDev", TW_FIELD(ClockInDev), -1, kMidiDevices, Rule::DeviceOrNone, 0, kMidiPortCount - 1),

    // Audio device dialog.
    Numbered(IntKey("WInDevice%d", TW_ITEM(WInDevice), 0, kAudioDevices, Rule::DeviceOrNone, 0, kWaveInSlotCount - 1),
             kWaveInSlotCount, 0, FirstDeviceOnly),
    Numbered(IntKey("ARecDeviceDelay%d", TW_ITEM(ARecDeviceDelay), 0, kAudioDevices), kWaveInSlotCount),
    Numbered(IntKey("WInBit%d", TW_ITEM(WInBit), 16, kAudioDevices, Rule::Bits), kWaveInSlotCount),
    Numbered(IntKey("WOutDevice%d", TW_ITEM(WOutDevice), 0, kAudioDevices, Rule::DeviceOrNone, 0, kWaveInSlotCount - 1),
             kWaveOutSlotCount, 0, FirstDeviceOnly),
    Numbered(BoolKey("ActiveCard%d", TW_ITEM(ActiveCard), false, kAudioDevices), kWaveOutSlotCount, 0, FirstCardOnly),
    Numbered(IntKey("WOutBit%d", TW_ITEM(WOutBit), 16, kAudioDevices, Rule::Bits), kWaveOutSlotCount),
    BoolKey("UseAudioCardMixer", TW_FIELD(UseAudioCardMixer), false, kAudioDevices),
    BoolKey("NoiseShape", TW_FIELD(NoiseShape), false, kAudioDevices),
    IntKey("PlayBits", TW_FIELD(PlayBits), 16, kAudioDevices),
    IntKey("PlayBufSize", TW_FIELD(PlayBufSize), 8192, kAudioDevices, Rule::Clamp, 16, 16384),
    IntKey("PlayBufNum", TW_FIELD(PlayBufNum), 8, kAudioDevices, Rule::Clamp, 3, 8),
    IntKey("ASyncRefDevice", TW_FIELD(ASyncRefDevice), 0, kAudioDevices, Rule::Clamp, 0, kWaveOutSlotCount - 1),
    IntKey("ASyncMode", TW_FIELD(ASyncMode), 1, kAudioDevices, Rule::Clamp, 0, 2),
    IntKey("SyncCorrect", TW_FIELD(SyncCorrect), 0, kAudioDevices),
    // The engine itself ignores default pairs outside 0..7.
    IntKey("DefaultAPDevice", TW_FIELD(DefaultAPDevice), 0, kAudioDevices | kDefaultAudioKeys),
    IntKey("DefaultARDevice", TW_FIELD(DefaultARDevice), 0, kAudioDevices | kDefaultAudioKeys),
    TextKey("ASIODriverName", TW_FIELD(ASIODriverName), NoText, kAsioNameKey),

    // System timing dialog.
    IntKey("TimerType", TW_FIELD(TimerType), 0, kTiming),  // any value but 0 and 1 starts no clock
    IntKey("TimeOutDelay", TW_FIELD(TimeOutDelay), 1, kTiming, Rule::Clamp, 1, 999),
    IntKey("Priority", TW_FIELD(Priority), 0, kTiming, Rule::Priority),
    IntKey("RedrawDelay", TW_FIELD(RedrawDelay), 20, kTiming, Rule::Clamp, 1, 999),
    IntKey("RedrawPriority", TW_FIELD(RedrawPriority), 5, kTiming, Rule::Priority),
    IntKey("ATimeOutDelay", TW_FIELD(ATimeOutDelay), 5, kTiming, Rule::Clamp, 1, 999),
    IntKey("ATimeOutPriority", TW_FIELD(ATimeOutPriority), 1, kTiming, Rule::Priority),

    // The main window at close.
    IntKey("PlayMode", TW_FIELD(PlayMode), 1, kClose, Rule::Clamp, 0, 2),
    BoolKey("MVTFile", TW_PANEL(0), true, kClose | kPanels),
    BoolKey("MVTEdit", TW_PANEL(1), true, kClose | kPanels),
    BoolKey("MVCCtrl", TW_PANEL(2), true, kClose | kPanels),
    BoolKey("MVCLoc", TW_PANEL(3), true, kClose | kPanels),
    BoolKey("MVCTMK", TW_PANEL(4), true, kClose | kPanels),
    BoolKey("MVCMode", TW_PANEL(5), true, kClose | kPanels),
    BoolKey("MVCMetro", TW_PANEL(6), false, kClose | kPanels),
    BoolKey("MVCLoop", TW_PANEL(7), true, kClose | kPanels),
    BoolKey("MVCWButton", TW_PANEL(8), true, kClose | kPanels),
    BoolKey("MVCNoteNum", TW_PANEL(9), false, kClose | kPanels),
    BoolKey("MVCSpectrum", TW_PANEL(10), false, kClose | kPanels),
    BoolKey("MVCSig", TW_PANEL(11), false, kClose | kPanels),
    BoolKey("MVCCPU", TW_PANEL(12), false, kClose | kPanels),
    BoolKey("MVCScreen", TW_PANEL(13), false, kClose | kPanels),
    BoolKey("MVCLevel", TW_PANEL(14), true, kClose | kPanels),
    BoolKey("MVCStatus", TW_PANEL(15), true, kClose | kPanels),
    IntKey("LevelResolution", TW_FIELD(LevelResolution), 96, kClose, Rule::Clamp, 24, 96),
    BoolKey("PropertyExist", TW_FIELD(PropertyExist), true, kClose),
    Numbered(TextKey("History%d", TW_ITEM(History), NoText, kClose), kRecentCount),
    Numbered(TextKey("HistoryF%d", TW_ITEM(HistoryF), NoText, kClose), kRecentCount),

    // Read at start-up, written by their own routines (or never).
    IntKey("Version", TW_FIELD(Version), 240, kVersionKey),
    BoolKey("LoadSuccessful", TW_FIELD(LoadSuccessful), false, kStartGuardKey),
    TextKey("Path", TW_FIELD(Path), PathDefault, kPathKey),
    IntKey("InfoSize", TW_FIELD(InfoSize), 0, kInfoSizeKey),
    TextKey("NewsHost", TW_FIELD(NewsHost), NoText, kNewsHostKey),
    TextKey("LibraryHost", TW_FIELD(LibraryHost), NoText, kLibraryHostKey),
    BoolKey("FFRewPlay", TW_FIELD(FFRewPlay), false, 0),
    BoolKey("UsePunchOut", TW_FIELD(UsePunchOut), true, 0),
    BoolKey("PlayAtRec", TW_FIELD(PlayAtRec), true, 0),
    BoolKey("ErrorStop", TW_FIELD(ErrorStop), true, 0),
};

#undef TW_FIELD
#undef TW_ITEM
#undef TW_PANEL

// The key of number n of a row (its name when the row is one key).
std::string KeyOf(const Row& row, int n) {
  // A plain single key is used as it stands. A row with a count above 1, a first other than 0, or
  // a "%" in its name goes through snprintf; for example "CC%d" with n 5 gives "CC5".
  if (row.count == 1 && row.first == 0 && std::string_view(row.name).find('%') == std::string_view::npos) {
    return row.name;
  }
  char buf[64];
  // A formatted key longer than 63 characters is cut short by the buffer.
  std::snprintf(buf, sizeof buf, row.name, n + row.first);
  return buf;
}

int32_t DefaultOf(const Row& row, int n) { return row.defAt ? row.defAt(n) : row.def; }

// Used by the SettingsValues constructor for every item of every row, so each field starts at the
// same default that ReadRow falls back to.
void SetDefault(const Row& row, V& v, int n) {
  void* at = row.at(v, n);
  switch (row.kind) {
    case Kind::Bool:
      *static_cast<bool*>(at) = DefaultOf(row, n) != 0;
      break;
    case Kind::Int:
      // A NoteData default packs two values: the low byte is the note and the next byte the
      // velocity, so 32549 gives note 37 and velocity 127.
      if (row.rule == Rule::NoteData) {
        auto* note = static_cast<MetroNoteSetting*>(at);
        const int32_t data = DefaultOf(row, n);
        note->Note = data & 0xFF;
        note->Velocity = (data >> 8) & 0xFF;
      } else {
        *static_cast<int32_t*>(at) = DefaultOf(row, n);
      }
      break;
    case Kind::Text:
      *static_cast<std::string*>(at) = row.textDef ? row.textDef() : std::string();
      break;
  }
}

// def is unused. Any, Color, ExistingFile and NoteData return the value unchanged. For example,
// Bits turns 20 into 16, and Controller turns 200 into kControllerKeep.
int32_t HoldToRange(const Row& row, int32_t value, int32_t def) {
  switch (row.rule) {
    case Rule::Clamp:
      return Clamp(value, row.lo, row.hi);
    case Rule::DeviceOrNone:
      return DeviceOrNone(value, row.hi);
    case Rule::Priority:
      return PriorityIndex(value);
    case Rule::Bits:
      return value == 24 ? 24 : 16;
    case Rule::Controller:
      return (value >= 0 && value <= 127) ? value : kControllerKeep;
    default:
      (void)def;
      return value;
  }
}

// Each key is read with its own default, so a missing key leaves exactly what SetDefault would
// set.
void ReadRow(const TIniFileB& ini, const Row& row, V& v) {
  for (int n = 0; n < row.count; ++n) {
    const std::string key = KeyOf(row, n);
    void* at = row.at(v, n);
    const int32_t def = DefaultOf(row, n);
    switch (row.kind) {
      case Kind::Bool:
        *static_cast<bool*>(at) = ini.ReadBool(kMainSection, key, def != 0);
        break;
      case Kind::Int:
        // The default goes in as hexadecimal text, so a missing key parses back to def. Malformed
        // text also gives def.
        if (row.rule == Rule::Color) {
          *static_cast<int32_t*>(at) = ParseColor(ini.ReadString(kMainSection, key, FormatColor(def)), def);
        } else if (row.rule == Rule::NoteData) {
          auto* note = static_cast<MetroNoteSetting*>(at);
          // Bits above 15 are dropped, and the note and velocity are each capped at 127. For
          // example 33023 (0x80FF) gives note 127 (from 255) and velocity 127 (from 128).
          const int32_t data = ini.ReadInteger(kMainSection, key, def);
          note->Note = std::min(data & 0xFF, 127);
          note->Velocity = std::min((data >> 8) & 0xFF, 127);
        } else {
          *static_cast<int32_t*>(at) = HoldToRange(row, ini.ReadInteger(kMainSection, key, def), def);
        }
        break;
      case Kind::Text: {
        const std::string text = row.textDef ? row.textDef() : std::string();
        std::string value = ini.ReadString(kMainSection, key, text);
        // An empty value stays empty. A non-empty path that names no regular file falls back to
        // the default; for example a WallPaper whose bitmap is gone reads as program folder +
        // "wall.bmp".
        if (row.rule == Rule::ExistingFile && !value.empty() && !FileExists(value)) value = text;
        *static_cast<std::string*>(at) = std::move(value);
        break;
      }
    }
  }
}

void WriteRow(TIniFileB& ini, const Row& row, const V& values) {
  // The accessor takes a non-const V only to return an address; this function only reads through
  // it.
  V& v = const_cast<V&>(values);  // the accessors only locate the fields
  for (int n = 0; n < row.count; ++n) {
    const std::string key = KeyOf(row, n);
    const void* at = row.at(v, n);
    switch (row.kind) {
      case Kind::Bool: {
        const bool on = *static_cast<const bool*>(at);
        // A ClockOutDev key is present only while it is on. Deleting it on false still reads back
        // as false, since false is the row's default.
        if (row.drop == Drop::WhenFalse && !on) {
          ini.DeleteKey(kMainSection, key);
        } else {
          ini.WriteBool(kMainSection, key, on);
        }
        break;
      }
      case Kind::Int: {
        // Colours are stored as hexadecimal text, the form ParseColor reads.
        if (row.rule == Rule::Color) {
          ini.WriteString(kMainSection, key, FormatColor(*static_cast<const int32_t*>(at)));
          break;
        }
        // A NoteData field is written through MetroNoteSetting::Data(), the single number that
        // ReadRow splits into note and velocity.
        const int32_t value = row.rule == Rule::NoteData ? static_cast<const MetroNoteSetting*>(at)->Data()
                                                         : *static_cast<const int32_t*>(at);
        // This applies only to the InDevice and OutDevice rows. Slots above 0 that hold -1 are
        // deleted, and a missing key reads back as -1 through FirstDeviceOnly. Slot 0 is always
        // written, even when it holds -1.
        if (row.drop == Drop::NoneAfterFirst && n > 0 && value == -1) {
          ini.DeleteKey(kMainSection, key);
        } else {
          ini.WriteInteger(kMainSection, key, value);
        }
        break;
      }
      case Kind::Text:
        // Text is always written, including an empty string.
        ini.WriteString(kMainSection, key, *static_cast<const std::string*>(at));
        break;
    }
  }
}

// Every key of a group, in the table's order.
void ReadGroup(const TIniFileB& ini, uint32_t group, V& v) {
  // Serves the single-key readers. The fresh SettingsValues they pass in already holds every other
  // default.
  for (const Row& row : kKeys) {
    if (row.groups & group) ReadRow(ini, row, v);
  }
}

// Only rows carrying one of the group's bits are written. Keys of other groups in the file are
// left as they are.
void WriteGroup(TIniFileB& ini, uint32_t group, const V& v) {
  for (const Row& row : kKeys) {
    if (row.groups & group) WriteRow(ini, row, v);
  }
}

// The panel switches' rows, in PanelSwitch order.
const Row& PanelRow(PanelSwitch s) {
  // Built once, on the first call: the i-th row carrying kPanels becomes entry i.
  static const std::array<const Row*, kPanelSwitchCount> rows = [] {
    std::array<const Row*, kPanelSwitchCount> r{};
    size_t i = 0;
    for (const Row& row : kKeys) {
      if ((row.groups & kPanels) && i < r.size()) r[i++] = &row;
    }
    return r;
  }();
  return *rows[static_cast<size_t>(s)];
}

// Indexed by WindowKey, so this list must follow that enum's order. These keys are read and
// written one at a time, outside the key table.
constexpr const char* kWindowKeys[] = {
    "Mixer_Slider",     "PropertyLeft",    "PropertyTop",     "LibraryUser",     "StepNote",
    "ATrack_BusView",   "ATrack_HMS",      "ATrack_IEView",   "ATrack_InView",   "ATrack_MBT",
    "ATrack_OutView",   "AMixer_BusView",  "AMixer_IEView",   "AMixer_LevelView",
    "AMixer_NameView",  "AMixer_SigView",  "Mixer_EFFView",   "Mixer_ENVView",   "Mixer_KEYView",
    "Mixer_LevelView",  "Mixer_NameView",  "Mixer_PORTView",  "Mixer_PatchView", "Mixer_SigView",
    "Mixer_WAVView",    "Track_DCView",    "Track_EDView",    "Track_PlusView",
};
// Checks only the number of names against the last enumerator, not their order.
static_assert(sizeof kWindowKeys / sizeof kWindowKeys[0] ==
              static_cast<size_t>(WindowKey::Track_PlusView) + 1);

}  // namespace

std::string SettingsFileName() { return ProgramFolder() + kSettingsFileName; }

// A note-on for channel 0: status 0x90 in the low byte, the note in the second byte and the
// velocity in the third. For example note 37 with velocity 127 gives 0x7F2590.
uint32_t MetroNoteSetting::Message() const {
  return 0x90u | static_cast<uint32_t>(Note & 0xFF) << 8 | static_cast<uint32_t>(Velocity & 0xFF) << 16;
}

// The key name and default come from the panel's table row, so they cannot drift from what
// ReadSettings and the close writer use.
const char* PanelSwitchKey(PanelSwitch s) { return PanelRow(s).name; }
bool PanelSwitchDefault(PanelSwitch s) { return PanelRow(s).def != 0; }

// Input filter numbers 0..108 default to on; higher numbers default to off.
bool InputFilterDefault(int n) { return n <= 108; }

// MtaInput and MtaMode start with kPortChannelCount zeros. Every table row is then set to its
// default, and the input filter to its default.
SettingsValues::SettingsValues() : MtaInput(kPortChannelCount, 0), MtaMode(kPortChannelCount, 0) {
  for (const Row& row : kKeys) {
    for (int n = 0; n < row.count; ++n) SetDefault(row, *this, n);
  }
  for (int n = 0; n < kInputFilterCount; ++n) InputFilter[static_cast<size_t>(n)] = InputFilterDefault(n);
}

SettingsValues ReadSettings(const TIniFileB& ini) {
  // A few thousand keys: the file is looked at once, and they come from one
  // state of it.
  const IniSnapshot snapshot(ini);
  // Starts from the table defaults, so a key the file lacks keeps its default.
  SettingsValues v;
  for (const Row& row : kKeys) ReadRow(ini, row, v);
  // An older release kept the recent folders in file entries 4 to 7.
  if (v.HistoryF[0].empty() && !v.History[4].empty()) {
    // History4..7 move to HistoryF0..3 and are left empty. This runs only when HistoryF0 is empty
    // and History4 holds a name.
    for (size_t n = 0; n < 4; ++n) {
      v.HistoryF[n] = v.History[n + 4];
      v.History[n + 4].clear();
    }
  }

  // Other sections.
  v.Logging = ini.ReadBool(kGlobalSection, "Logging", false);
  // A missing IF key takes InputFilterDefault, the same rule WriteInputFilter uses to leave keys
  // out.
  for (int n = 0; n < kInputFilterCount; ++n) {
    v.InputFilter[static_cast<size_t>(n)] =
        ini.ReadBool(kInputFilterSection, Key("IF", n), InputFilterDefault(n));
  }
  for (int n = 0; n < kPortChannelCount; ++n) {
    // DC is held to 0..63 and DCC to 0..1; for example a stored 70 becomes 63 and -1 becomes 0. A
    // missing key gives 0.
    v.MtaInput[static_cast<size_t>(n)] = Clamp(ini.ReadInteger(kMtaSection, Key("DC", n), 0), 0, 63);
    v.MtaMode[static_cast<size_t>(n)] = Clamp(ini.ReadInteger(kMtaSection, Key("DCC", n), 0), 0, 1);
  }
  return v;
}

void ApplyFirstRunRules(SettingsValues& v) {
  // Does nothing unless FirstRun() returns true; then the timing values are reset whatever the
  // file held.
  if (!v.FirstRun()) return;
  v.TimeOutDelay = 20;
  v.TimerType = 0;
  v.Priority = 0;
  v.RedrawDelay = 20;
  v.ATimeOutDelay = 5;
  v.RedrawPriority = 5;
  v.ATimeOutPriority = 1;
  // The product is taken in 64 bits to avoid overflow. With the defaults, 8192 * 8 = 65536 is
  // above 65535, so a first run with default buffers ends with 4096 * 4.
  if (static_cast<int64_t>(v.PlayBufSize) * v.PlayBufNum > 65535) {
    v.PlayBufSize = 4096;
    v.PlayBufNum = 4;
  }
}

// Copies the read values into TAppSetting. TakeFromAppSetting reads the same fields back, except
// FFRewPlay, which no writer stores.
void ApplyToAppSetting(const SettingsValues& v, TAppSetting& s) {
  s.SetWallPaper(v.WallPaper);
  s.SetSmooth(v.Smooth);
  s.SetFFRewPlay(v.FFRewPlay);
  s.SetKeyboardColor(v.KeyboardColor);
  s.SetTTWall(v.TTWall);
  s.SetPeakHold(v.PeakHold);
  s.SetDrawSpace(v.DrawSpace);
  s.SetWaveColor(v.WaveColor);
  s.SetOpenOnDblClick(v.OpenOnDblClick);
  s.SetAOpenOnDblClick(v.AOpenOnDblClick);
  s.SetWOpenOnDblClick(v.WOpenOnDblClick);
  s.SetOpenWindowOnDblClick(v.OpenWindowOnDblClick);
  s.SetAOpenWindowOnDblClick(v.AOpenWindowOnDblClick);
  s.SetWOpenWindowOnDblClick(v.WOpenWindowOnDblClick);
  s.SetQuickARec(v.QuickARec);
  s.SetCloseMIDIOnDeactivate(v.CloseMIDIOnDeactivate);
  s.SetPaintControl(v.PaintControl);
  s.SetColorEvent(v.ColorEvent);
  s.SetUseShuttle(v.UseShuttle);
  s.SetLoopSelect(v.LoopSelect);
  s.SetStopMode(v.StopMode);
  s.SetOnpuTOnpu(v.OnpuTOnpu);
  s.SetStepPreview(v.StepPreview);
  s.SetNewStepRec(v.NewStepRec);
  s.SetStepWindowType(v.StepWindowType);
  s.SetNormalizeWave(v.NormalizeWave);
  s.SetCheckNew(v.CheckNew);
  // One entry per port/channel, kPortChannelCount in all.
  for (int n = 0; n < kPortChannelCount; ++n) {
    s.SetMtaInput(n, v.MtaInput[static_cast<size_t>(n)]);
    s.SetMtaMode(n, v.MtaMode[static_cast<size_t>(n)]);
  }
  s.VSTFolder = v.VSTFolder;
  s.AutoBackup = v.AutoBackup;
  s.ProjPath = v.ProjPath;
  s.TimerType = v.TimerType;
  s.Priority = v.Priority;
  s.SetRedrawPriority(v.RedrawPriority);
  s.SetATimeOutPriority(v.ATimeOutPriority);
  s.SetRedrawDelay(v.RedrawDelay);
  s.SetATimeOutDelay(v.ATimeOutDelay);
}

// Fields that TAppSetting does not hold keep their current values in v.
void TakeFromAppSetting(const TAppSetting& s, SettingsValues& v) {
  v.WallPaper = s.GetWallPaper();
  v.Smooth = s.GetSmooth();
  v.KeyboardColor = s.GetKeyboardColor();
  v.TTWall = s.GetTTWall();
  v.PeakHold = s.GetPeakHold();
  v.DrawSpace = s.GetDrawSpace();
  v.WaveColor = s.GetWaveColor();
  v.OpenOnDblClick = s.GetOpenOnDblClick();
  v.AOpenOnDblClick = s.GetAOpenOnDblClick();
  v.WOpenOnDblClick = s.GetWOpenOnDblClick();
  v.OpenWindowOnDblClick = s.GetOpenWindowOnDblClick();
  v.AOpenWindowOnDblClick = s.GetAOpenWindowOnDblClick();
  v.WOpenWindowOnDblClick = s.GetWOpenWindowOnDblClick();
  v.QuickARec = s.GetQuickARec();
  v.CloseMIDIOnDeactivate = s.GetCloseMIDIOnDeactivate();
  v.PaintControl = s.GetPaintControl();
  v.ColorEvent = s.GetColorEvent();
  v.UseShuttle = s.GetUseShuttle();
  v.LoopSelect = s.GetLoopSelect();
  v.StopMode = s.GetStopMode();
  v.OnpuTOnpu = s.GetOnpuTOnpu();
  v.StepPreview = s.GetStepPreview();
  v.NewStepRec = s.GetNewStepRec();
  v.StepWindowType = s.GetStepWindowType();
  v.NormalizeWave = s.GetNormalizeWave();
  v.CheckNew = s.GetCheckNew();
  for (int n = 0; n < kPortChannelCount; ++n) {
    v.MtaInput[static_cast<size_t>(n)] = s.GetMtaInput(n);
    v.MtaMode[static_cast<size_t>(n)] = s.GetMtaMode(n);
  }
  v.VSTFolder = s.VSTFolder;
  v.AutoBackup = s.AutoBackup;
  v.ProjPath = s.ProjPath;
  v.TimerType = s.TimerType;
  v.Priority = s.Priority;
  v.RedrawPriority = s.GetRedrawPriority();
  v.ATimeOutPriority = s.GetATimeOutPriority();
  v.RedrawDelay = s.GetRedrawDelay();
  v.ATimeOutDelay = s.GetATimeOutDelay();
}

// DefaultDevice arrives clamped to 0..kOutputPortCount-1. SetDefaultMidiPort keeps the old port
// for any value outside 0..319. The SMF export options are not set here.
void ApplySequencerOptions(const SettingsValues& v) {
  SetDefaultMidiPort(v.DefaultDevice);
  SetLoadSMFText(v.LoadSMFText);
  SetLoadSMFDevice(v.LoadSMFDevice);
  SetLoadSMFError(v.LoadSMFError);
  SetMixerFlash(v.MixerFlash);
  SetScrollType(v.ScrollType);
  SetDefaultScroll(v.DefaultScroll);
  SetCenterCOctave(v.CenterC);
}

// The fresh SettingsValues serves only to carry the one value. Only the row carrying
// kStartGuardKey is written, so no other key changes.
void WriteLoadSuccessful(TIniFileB& ini, bool ok) {
  SettingsValues v;
  v.LoadSuccessful = ok;
  WriteGroup(ini, kStartGuardKey, v);
}

// Same single-key pattern: only the Version row is written.
void WriteVersion(TIniFileB& ini, int32_t version) {
  SettingsValues v;
  v.Version = version;
  WriteGroup(ini, kVersionKey, v);
}

void WriteMidiDeviceSettings(TIniFileB& ini, const SettingsValues& v) {
  // The batch spans every key of the group and ends when the function returns.
  IniBatch batch(ini);
  WriteGroup(ini, kMidiDevices, v);
}

void WriteAudioDeviceSettings(TIniFileB& ini, const SettingsValues& v) {
  IniBatch batch(ini);
  // Working on a copy leaves the caller's PlayBits unchanged.
  SettingsValues written = v;
  written.PlayBits = 16;  // the only depth this dialog stores
  WriteGroup(ini, kAudioDevices, written);
}

void WriteAsioDriverName(TIniFileB& ini, const std::string& name) {
  SettingsValues v;
  v.ASIODriverName = name;
  WriteGroup(ini, kAsioNameKey, v);
}

// Only the DefaultAPDevice and DefaultARDevice rows carry kDefaultAudioKeys. Neither row has a
// range rule, so both values are stored as given.
void WriteDefaultAudioDevices(TIniFileB& ini, int32_t out, int32_t in) {
  IniBatch batch(ini);
  SettingsValues v;
  v.DefaultAPDevice = out;
  v.DefaultARDevice = in;
  WriteGroup(ini, kDefaultAudioKeys, v);
}

void WriteTimingSettings(TIniFileB& ini, const SettingsValues& v) {
  IniBatch batch(ini);
  WriteGroup(ini, kTiming, v);
}

void WriteEnvironmentSettings(TIniFileB& ini, const SettingsValues& v) {
  IniBatch batch(ini);
  WriteGroup(ini, kEnvironment, v);
  // This writes the IF keys into their own section; its batch nests inside the one opened here.
  WriteInputFilter(ini, v.InputFilter);
}

void WriteInputFilter(TIniFileB& ini, const std::array<bool, kInputFilterCount>& flags) {
  IniBatch batch(ini);
  for (int n = 0; n < kInputFilterCount; ++n) {
    const bool on = flags[static_cast<size_t>(n)];
    // Only values that differ from the default are stored. A key equal to its default is deleted,
    // and still reads back the same.
    if (on == InputFilterDefault(n)) {
      ini.DeleteKey(kInputFilterSection, Key("IF", n));
    } else {
      ini.WriteBool(kInputFilterSection, Key("IF", n), on);
    }
  }
}

void WriteMtaMap(TIniFileB& ini, const TAppSetting& s) {
  IniBatch batch(ini);
  // The section is cleared first. Then only non-zero entries are written, and zero is what
  // ReadSettings gives a missing key.
  ini.EraseSection(kMtaSection);
  for (int n = 0; n < kPortChannelCount; ++n) {
    if (s.GetMtaInput(n) > 0) ini.WriteInteger(kMtaSection, Key("DC", n), s.GetMtaInput(n));
    if (s.GetMtaMode(n) > 0) ini.WriteInteger(kMtaSection, Key("DCC", n), s.GetMtaMode(n));
  }
}

void WriteRecCountOff(TIniFileB& ini, int32_t bars) {
  SettingsValues v;
  v.RecCountOff = bars;
  WriteGroup(ini, kRecCountOffKey, v);
}

void WriteCloseSettings(TIniFileB& ini, const SettingsValues& v) {
  IniBatch batch(ini);
  WriteGroup(ini, kClose, v);
}

void WritePath(TIniFileB& ini, const std::string& path) {
  SettingsValues v;
  v.Path = path;
  WriteGroup(ini, kPathKey, v);
}

void WriteInfoSize(TIniFileB& ini, int32_t size) {
  SettingsValues v;
  v.InfoSize = size;
  WriteGroup(ini, kInfoSizeKey, v);
}

// A missing InfoSize reads as the row's default, 0.
int32_t ReadInfoSize(const TIniFileB& ini) {
  SettingsValues v;
  ReadGroup(ini, kInfoSizeKey, v);
  return v.InfoSize;
}

std::string ReadNewsHost(const TIniFileB& ini) {
  SettingsValues v;
  ReadGroup(ini, kNewsHostKey, v);
  return v.NewsHost;
}

std::string ReadLibraryHost(const TIniFileB& ini) {
  SettingsValues v;
  ReadGroup(ini, kLibraryHostKey, v);
  return v.LibraryHost;
}

// Indexes kWindowKeys by the enumerator's value.
const char* WindowKeyName(WindowKey key) { return kWindowKeys[static_cast<int>(key)]; }

bool ReadWindowBool(const TIniFileB& ini, WindowKey key, bool defaultValue) {
  return ini.ReadBool(kMainSection, WindowKeyName(key), defaultValue);
}

int32_t ReadWindowInt(const TIniFileB& ini, WindowKey key, int32_t defaultValue) {
  return ini.ReadInteger(kMainSection, WindowKeyName(key), defaultValue);
}

std::string ReadWindowString(const TIniFileB& ini, WindowKey key, const std::string& defaultValue) {
  return ini.ReadString(kMainSection, WindowKeyName(key), defaultValue);
}

void WriteWindowBool(TIniFileB& ini, WindowKey key, bool value) {
  ini.WriteBool(kMainSection, WindowKeyName(key), value);
}

void WriteWindowInt(TIniFileB& ini, WindowKey key, int32_t value) {
  ini.WriteInteger(kMainSection, WindowKeyName(key), value);
}

void WriteWindowString(TIniFileB& ini, WindowKey key, const std::string& value) {
  ini.WriteString(kMainSection, WindowKeyName(key), value);
}

bool ReadDefaultScroll(const TIniFileB& ini) {
  SettingsValues v;
  ReadGroup(ini, kDefaultScrollKey, v);
  return v.DefaultScroll;
}

// Reads the same key that ReadSettings stores in Logging and hands it to SetLoggingEnabled
// directly.
void ApplyLoggingSwitch(const TIniFileB& ini) {
  SetLoggingEnabled(ini.ReadBool(kGlobalSection, "Logging", false));
}

// A name without a key reads as true, so its information is shown.
bool ReadShowInfo(const TIniFileB& ini, std::string_view name) {
  return ini.ReadBool(kShowInfoSection, name, true);
}

void WriteShowInfo(TIniFileB& ini, std::string_view name, bool show) {
  ini.WriteBool(kShowInfoSection, name, show);
}

std::vector<std::string> ListPresets(const TIniFileB& ini, std::string_view section) {
  return ini.ReadSection(section);
}

std::string ReadPreset(const TIniFileB& ini, std::string_view section, std::string_view name) {
  return ini.ReadString(section, name, "");
}

void StorePreset(TIniFileB& ini, std::string_view section, std::string_view name,
                 std::string_view value) {
  ini.WriteString(section, name, value);
}

void DeletePreset(TIniFileB& ini, std::string_view section, std::string_view name) {
  ini.DeleteKey(section, name);
}

// When the preset section already holds a non-empty "EFX" key, nothing is copied and the result is
// false. Otherwise the factory file's section is copied into the settings file and the result is
// true.
bool SeedEffectPresets(TIniFileB& ini) {
  if (!ini.ReadString(kEffectPresetSection, "EFX", "").empty()) return false;
  CopyIniSection(ProgramFolder() + kFactoryEffectFileName, kEffectPresetSection, ini.FileName(),
                 kEffectPresetSection, false);
  return true;
}

}  // namespace tw
