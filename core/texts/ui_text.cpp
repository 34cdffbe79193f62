/*
 * Looks up interface texts by id in a built-in table sorted by id, with fallbacks for ids the
 * table lacks. The table is checked as strictly increasing at compile time, which the binary
 * search in FindText relies on. Texts may hold a title mark; Compose replaces each mark with the
 * current title, read under a mutex. Smaller linear tables give the MIDI and audio undo labels and
 * controller names behind the caption helpers.
 */
#include "core/texts/ui_text.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/os/ini_file.h"

namespace tw {

const char kReadyText[] = "Ready";

namespace {

struct TextEntry {
  int32_t id;
  const char* text;
};

// The title's place in a composed text.
#define TW_APP_TITLE "\x01"
// The data file gets TW_APP_TITLE as the mark character, so it can splice the title's place into
// its literals; the macro is removed right after.
constexpr TextEntry kTexts[] = {
#include "core/texts/ui_text_data.inc"
};
#undef TW_APP_TITLE
// Must stay equal to the character TW_APP_TITLE expands to, or composed texts would show the raw
// mark.
constexpr char kTitleMark = '\x01';

constexpr UnshownUIText kUnshown[] = {
#include "core/texts/ui_text_unshown.inc"
};

// Strict increase proves the table both sorted and free of repeats, as std::lower_bound in
// FindText needs.
constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kTexts); ++i) {
    if (kTexts[i - 1].id >= kTexts[i].id) return false;
  }
  return true;
}
static_assert(SortedById(), "the text table is sorted by id, each id once");

// The groups that exist; an id of any other group gives "Ready". 0x4024 is not listed.
constexpr int32_t kGroups[] = {
    0x0000, 0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x4009,
    0x400A, 0x400B, 0x400C, 0x400D, 0x400E, 0x400F, 0x4010, 0x4011, 0x4012, 0x4013, 0x4014,
    0x4015, 0x4016, 0x4017, 0x4018, 0x4019, 0x401A, 0x401B, 0x401C, 0x401D, 0x401E, 0x401F,
    0x4020, 0x4021, 0x4022, 0x4023, 0x4025, 0x4026, 0x4027, 0x4028, 0x4029, 0x402A, 0x402B,
    0x402C, 0x402D, 0x402E, 0x402F, 0x4030, 0x4031, 0x4032, 0x4033, 0x4034, 0x4035, 0x4036,
    0x4037, 0x4038, 0x4039, 0x403A, 0x403B, 0x7F00,
};

// Guards TitleStore, since the title can be set and read from different threads.
std::mutex gTitleMutex;
std::string& TitleStore() {
  static std::string title;
  return title;
}

const TextEntry* FindText(int32_t id) {
  auto it = std::lower_bound(std::begin(kTexts), std::end(kTexts), id,
                             [](const TextEntry& e, int32_t v) { return e.id < v; });
  return (it != std::end(kTexts) && it->id == id) ? it : nullptr;
}

bool InGroups(int32_t id) {
  // The shift works on the unsigned value, so a negative id gives a group such as 0xFFFF, which is
  // not listed. For example, 0x40010800 is group 0x4001, index 0x800.
  const int32_t group = static_cast<int32_t>(static_cast<uint32_t>(id) >> 16);
  const int32_t index = id & 0xFFFF;
  if (index >= 0x1000) return false;
  return std::find(std::begin(kGroups), std::end(kGroups), group) != std::end(kGroups);
}

// Unused ranges inside the groups that give the idle text.
bool ReadyRange(int32_t id) {
  const int32_t group = static_cast<int32_t>(static_cast<uint32_t>(id) >> 16);
  const int32_t index = id & 0xFFFF;
  switch (group) {
    case 0x0000: return index >= 0x700;
    case 0x4000: return (index >= 0x700 && index <= 0x7FF) || (index >= 0x900 && index <= 0xEFF);
    case 0x7F00: return index >= 0x101;
    default: return false;
  }
}

// The title is fetched again for every mark, so a changed title shows in the next lookup.
std::string Compose(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == kTitleMark) {
      out += AppTitle();
    } else {
      out += *p;
    }
  }
  return out;
}

struct Label {
  int code;
  const char* text;
};

// Codes are target plus operation, for example 16 + 2 = 18, "Paste - Track". The anchor code 9999
// has no label here.
constexpr Label kUndoLabels[] = {
    {1, " - Recording"},
    {2, " - Step Recording"},
    {3, " - Channel Change"},
    {4, " - Create Control"},
    {5, " - Track Names from Instruments"},
    {6, " - Device Change"},
    {16, " - Cut - Track"},
    {18, " - Paste - Track"},
    {19, " - Delete - Track"},
    {20, " - Merge - Track"},
    {25, " - Quantize - Track"},
    {26, " - Event Change - Track"},
    {32, " - Cut - Measure"},
    {34, " - Paste - Measure"},
    {35, " - Delete - Measure"},
    {36, " - Merge - Measure"},
    {37, " - Insert - Measure"},
    {38, " - Time Delete - Measure"},
    {39, " - Time Insert - Measure"},
    {41, " - Quantize - Measure"},
    {42, " - Event Change - Measure"},
    {48, " - Cut - Event"},
    {50, " - Paste - Event"},
    {51, " - Delete - Event"},
    {52, " - Merge - Event"},
    {57, " - Quantize - Event"},
    {58, " - Event Change - Event"},
    {253, " - Import"},
    {254, " - New"},
    {255, " - Open"},
    {8192, " - Event Edit"},
};

constexpr Label kAudioUndoLabels[] = {
    {1, "Audio Recording"},
    {100, "Delete - Audio Track"},
    {101, "Cut - Audio Track"},
    {102, "Paste - Audio Track"},
    {200, "Delete - Audio Time"},
    {201, "Cut - Audio Time"},
    {202, "Paste - Audio Time"},
    {203, "Insert - Audio Time"},
    {204, "Time Insert - Audio Time"},
    {205, "Time Delete - Audio Time"},
    {1000, "Create Audio Control"},
    {1001, "Delete - Audio Control"},
    {9000, "Delete - Audio Entry"},
    {9999, "Undo"},
};

constexpr Label kControllerNames[] = {
    {0, "Bank Select MSB"},      {1, "Modulation"},           {2, "Breath Control"},
    {4, "Foot Control"},         {5, "Portamento Time"},      {6, "Data Entry MSB"},
    {7, "Volume"},               {10, "Pan"},                 {11, "Expression"},
    {32, "Bank Select LSB"},     {38, "Data Entry LSB"},      {64, "Hold"},
    {65, "Portamento"},          {66, "Sostenuto"},           {67, "Soft Pedal"},
    {69, "Hold 2"},              {71, "Resonance"},           {72, "Release"},
    {73, "Attack"},              {74, "Cutoff"},              {84, "Portamento Control"},
    {91, "Effect Depth"},        {93, "Chorus Depth"},        {94, "Celeste Depth"},
    {98, "NRPN LSB"},            {99, "NRPN MSB"},            {100, "RPN LSB"},
    {101, "RPN MSB"},            {102, "AT Volume"},          {103, "AT Pan"},
    {104, "AT Surround Pan Rad"}, {105, "AT Surround Pan R"}, {112, "AT BUS1 Send"},
    {113, "AT BUS2 Send"},       {114, "AT BUS3 Send"},       {115, "AT BUS4 Send"},
    {116, "AT BUS5 Send"},       {117, "AT BUS6 Send"},       {118, "AT BUS7 Send"},
    {119, "AT BUS8 Send"},       {120, "All Sound Off"},      {121, "Reset All Controllers"},
    {123, "All Notes Off"},      {124, "OMNI OFF"},           {125, "OMNI ON"},
    {126, "Monophonic"},         {127, "Polyphonic"},
};

// Linear search; unknown codes give "", so callers can append the result without a check.
template <size_t N>
const char* FindLabel(const Label (&labels)[N], int code) {
  for (const Label& l : labels) {
    if (l.code == code) return l.text;
  }
  return "";
}

}  // namespace

void SetAppTitle(std::string_view title) {
  std::lock_guard lock(gTitleMutex);
  TitleStore() = std::string(title);
}

std::string AppTitle() {
  std::lock_guard lock(gTitleMutex);
  return TitleStore();
}

std::string GetUIText(int32_t id) {
  // Held ids always win, even when their text is empty; the range checks apply only to ids the
  // table lacks.
  if (const TextEntry* e = FindText(id)) return Compose(e->text);
  if (!InGroups(id) || ReadyRange(id)) return kReadyText;
  return std::string();
}

std::string GetUITextArg(int32_t id, std::string_view arg) {
  std::string text = GetUIText(id);
  size_t star = text.find('*');
  // Only the first "*" is replaced; the argument is inserted as it is, even when it holds "*"
  // itself.
  if (star != std::string::npos) text.replace(star, 1, arg);
  return text;
}

bool UITextHeld(int32_t id) { return FindText(id) != nullptr; }

int UITextCount() { return static_cast<int>(std::size(kTexts)); }

std::span<const UnshownUIText> UnshownUITexts() { return kUnshown; }

std::string ResolveHint(std::string_view hint) {
  if (hint.empty() || hint.front() != '$') return std::string(hint);
  int32_t id = 0;
  // Only "$" and hexadecimal digits name a text.
  bool ok = hint.size() > 1 && hint[1] != '-' && hint[1] != '+' && ParseIniInteger(hint, id);
  // 0x7FFFFFFF is group 0x7FFF, which kGroups does not hold, so GetUIText answers "Ready".
  return GetUIText(ok ? id : 0x7FFFFFFF);
}

std::string UndoMenuCaption(int code, bool redo) {
  return std::string(redo ? "&Redo" : "&Undo") + FindLabel(kUndoLabels, code);
}

std::string AudioUndoCaption(int code) {
  const std::string label = FindLabel(kAudioUndoLabels, code);
  // The " - " prefix is added only when a label exists, so an unknown code leaves the caption
  // bare.
  return label.empty() ? label : " - " + label;
}

std::string ControllerName(int number) {
  // The range check comes before the lookup. A number without a name still gets its number, for
  // example 3 gives "(3)".
  const char* name = (number >= 0 && number <= 127) ? FindLabel(kControllerNames, number) : "";
  return std::string(name) + "(" + std::to_string(number) + ")";
}

FontChoice DialogFontChoice() {
  // Fields in order: height, face, pixels per inch, character set, fixed pitch, then four style
  // flags.
  return FontChoice{-13, "ＭＳ Ｐゴシック", 96, 128, true, false, false, false, false};
}

FontChoice FixedFontChoice() {
  return FontChoice{-13, "ＭＳ ゴシック", 0, 1, false, false, false, false, false};
}

}  // namespace tw
