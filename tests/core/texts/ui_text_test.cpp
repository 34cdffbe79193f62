/*
 * Checks the UI text table. Every id in kGroupTable must be held and no other, and every shown
 * text must be non-empty, free of CJK and carry at most one accelerator. Composed texts take their
 * argument at a single '*', the app title is joined in at lookup, and hints, undo captions,
 * controller names and font choices must resolve to fixed results. kGroupTable lists ids compactly
 * as a group plus hexadecimal index ranges, which GroupIds expands into full ids and TableIds
 * flattens in table order. Tests that set a title put it back to empty so it does not carry into
 * other tests.
 */
#include "core/texts/ui_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/cjk.h"

namespace tw {
namespace {

// The groups of the text table with their index ranges ("a..b" or "a",
// hexadecimal), as the window groups use them.
const struct {
  // The group fills the upper 16 bits of each id.
  int32_t group;
  // The number of ids the ranges must expand to, which checks the ranges string itself.
  int count;
  const char* indexes;
} kGroupTable[] = {
    {0x0000, 121, "0..8,10..11,20..21,30..33,40,100..102,110..117,120..123,130..135,200..203,"
                  "210..21C,220,230..233,240..243,300..309,400..408,410..415,420..426,500..502,"
                  "510..515,520..521,530..533,540,550,600..601,603,610,620..622"},
    {0x4000, 176, "0..8,10..11,20..21,30..33,40,101..102,110..117,120..123,200..203,210..21C,220,"
                  "230..233,240..243,301..309,400..408,410..415,420..426,501..502,510..515,"
                  "520..521,530..533,540,550,601,610,620..621,800..808,810..812,820..825,830..832,"
                  "840..846,850..852,860..863,870..872,F00..F19,F20..F22"},
    {0x4001, 1, "0"},        {0x4002, 30, "0..16,20..26"}, {0x4003, 16, "0..5,800..805,F00..F03"},
    {0x4004, 3, "0..2"},     {0x4005, 5, "0..4"},          {0x4006, 6, "0,800..804"},
    {0x4007, 16, "0..C,F00..F02"}, {0x4008, 1, "0"},       {0x4009, 30, "0..11,800..80A,F00"},
    {0x400A, 2, "0..1"},     {0x400B, 3, "0..2"},          {0x400C, 22, "0..15"},
    {0x400D, 41, "0..28"},   {0x400E, 16, "0..4,801..80B"}, {0x400F, 17, "0..F,F00"},
    {0x4010, 3, "0..2"},     {0x4011, 2, "0..1"},          {0x4012, 3, "0..1,F00"},
    {0x4013, 15, "0..E"},    {0x4014, 1, "0"},             {0x4015, 20, "0..2,800..804,F00..F0B"},
    {0x4016, 2, "0..1"},     {0x4017, 2, "0..1"},          {0x4018, 80, "0..3,F00..F4B"},
    {0x4019, 2, "0..1"},     {0x401A, 26, "0..19"},        {0x401B, 2, "0..1"},
    {0x401C, 11, "0,800..809"}, {0x401D, 18, "0..10,F00"}, {0x401E, 7, "0..4,F00..F01"},
    {0x401F, 1, "0"},        {0x4020, 8, "0..6,F00"},      {0x4021, 4, "0..2,F00"},
    {0x4022, 22, "0..2,800..80E,F00..F03"}, {0x4023, 24, "0..13,F00..F03"},
    {0x4025, 22, "0..15"},   {0x4026, 4, "0..2,F00"},      {0x4027, 12, "0..B"},
    {0x4028, 5, "0..4"},     {0x4029, 17, "0..10"},        {0x402A, 2, "0..1"},
    {0x402B, 6, "0..5"},     {0x402C, 10, "0..9"},         {0x402D, 5, "0..2,F00..F01"},
    {0x402E, 4, "0..3"},     {0x402F, 8, "0..6,F00"},      {0x4030, 13, "0..7,800..804"},
    {0x4031, 8, "0..7"},     {0x4032, 5, "0,F00..F03"},    {0x4033, 11, "0..1,800..806,F00..F01"},
    {0x4034, 28, "0,800..806,E00..E03,F00..F0F"},         {0x4035, 62, "800..805,E00..E0A,F00..F2C"},
    {0x4036, 2, "0..1"},     {0x4037, 1, "0"},             {0x4038, 1, "0"},
    {0x4039, 1, "0"},        {0x403A, 6, "0..5"},          {0x403B, 9, "0..8"},
    {0x7F00, 36, "0..5,10..25,27,30..35,100"},
};

// Splits the ranges at commas; each part is one hex index or an inclusive a..b range. For group
// 0x4002, "0..16,20..26" gives 0x17 = 23 ids plus 7, the 30 its row states, from 0x40020000 to
// 0x40020026.
std::vector<int32_t> GroupIds(int32_t group, const char* indexes) {
  std::vector<int32_t> ids;
  std::stringstream in(indexes);
  std::string part;
  while (std::getline(in, part, ',')) {
    size_t dots = part.find("..");
    int32_t a = std::stoi(part.substr(0, dots), nullptr, 16);
    // With no "..", find gives npos and substr(0, npos) takes the whole part, so a single index
    // becomes a range of one.
    int32_t b = dots == std::string::npos ? a : std::stoi(part.substr(dots + 2), nullptr, 16);
    // Group 0x7F00 with index 0x100 gives 0x7F000100.
    for (int32_t i = a; i <= b; ++i) ids.push_back(group << 16 | i);
  }
  return ids;
}

TEST(UIText, HoldsEveryIdOfTheGroupTable) {
  int total = 0;
  for (const auto& g : kGroupTable) {
    const std::vector<int32_t> ids = GroupIds(g.group, g.indexes);
    EXPECT_EQ(static_cast<int>(ids.size()), g.count) << std::hex << g.group;
    for (int32_t id : ids) EXPECT_TRUE(UITextHeld(id)) << std::hex << id;
    total += static_cast<int>(ids.size());
  }
  // 1037 is the sum of every row's count; UITextCount matching it means the table holds no id
  // beyond these.
  EXPECT_EQ(total, 1037);
  EXPECT_EQ(UITextCount(), 1037) << "no id outside the group table";
}

// The texts the program composes with an argument (GetUITextArg), and what
// goes into their "*".
const struct {
  int32_t id;
  // Says what fills the '*', shown only in failure messages.
  const char* argument;
} kArgumentTexts[] = {
    {0x00000101, "the undo label"}, {0x00000102, "the redo label"},
    {0x00000110, "the edit target"}, {0x00000111, "the edit target"}, {0x00000112, "the edit target"},
    {0x00000113, "the edit target"}, {0x00000114, "the edit target"}, {0x00000115, "the edit target"},
    {0x00000116, "the edit target"}, {0x00000117, "the edit target"}, {0x00000120, "the edit target"},
    {0x00000121, "the edit target"}, {0x00000122, "the edit target"}, {0x00000123, "the edit target"},
    {0x00000301, "the edit target"}, {0x00000302, "the edit target"},
    {0x40000F0C, "the number of tracks"}, {0x40000F0E, "the number of windows"},
    {0x40030F03, "the track number"}, {0x40090F00, "the file name"}, {0x40150F05, "the track number"},
    {0x40170001, "the plug-in file"}, {0x40180F32, "the effect name"}, {0x401E0F01, "the text searched for"},
    {0x40320F02, "the number of inputs"}, {0x40320F03, "the number of outputs"},
    {0x40340F02, "the file name"}, {0x40340F0B, "the file name"},
};

// Every id of the table as it stands, in order.
std::vector<int32_t> TableIds() {
  std::vector<int32_t> ids;
  for (const auto& g : kGroupTable) {
    for (int32_t id : GroupIds(g.group, g.indexes)) ids.push_back(id);
  }
  return ids;
}

TEST(UIText, EveryShownIdHasAnEnglishText) {
  // A title is set since some texts are composed with it at lookup.
  SetAppTitle("Tonwerk");
  std::map<int32_t, std::string> unshown;
  int32_t previous = -1;
  for (const UnshownUIText& u : UnshownUITexts()) {
    // previous starts at -1, below every id, so the first entry passes and each later one must be
    // strictly greater, which rules out duplicates.
    EXPECT_GT(u.id, previous) << "the list is sorted, each id once";
    previous = u.id;
    EXPECT_TRUE(UITextHeld(u.id)) << std::hex << u.id;
    EXPECT_NE(std::string(u.reason), "") << std::hex << u.id;
    unshown[u.id] = u.reason;
  }
  for (int32_t id : TableIds()) {
    const std::string text = GetUIText(id);
    if (unshown.count(id) != 0) {
      // An id listed as never shown must give an empty text.
      EXPECT_EQ(text, "") << std::hex << id << " is listed as never shown: " << unshown[id];
      continue;
    }
    EXPECT_NE(text, "") << std::hex << id;
    EXPECT_FALSE(HoldsCjk(text)) << std::hex << id << ": " << text;
    // A menu caption has at most one accelerator.
    size_t marks = 0;
    // "&&" stands for a literal ampersand and is skipped as a pair; any other '&' marks an
    // accelerator, so "Cu&t*" has one mark and "A && B" none.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (i + 1 < text.size() && text[i + 1] == '&') {
        ++i;
      } else {
        ++marks;
      }
    }
    EXPECT_LE(marks, 1u) << std::hex << id << ": " << text;
  }
  SetAppTitle("");
}

TEST(UIText, ArgumentTextsKeepTheirPlaceAndNoOtherTextHasOne) {
  std::set<int32_t> composed;
  for (const auto& a : kArgumentTexts) {
    composed.insert(a.id);
    const std::string text = GetUIText(a.id);
    // A composed text needs exactly one '*' for GetUITextArg to fill.
    EXPECT_EQ(std::count(text.begin(), text.end(), '*'), 1) << std::hex << a.id << " takes " << a.argument;
    EXPECT_EQ(GetUITextArg(a.id, "ARG").find("ARG") != std::string::npos, true) << std::hex << a.id;
  }
  for (int32_t id : TableIds()) {
    if (composed.count(id) != 0) continue;
    // Any other text with a '*' would show it raw, since nothing replaces it.
    EXPECT_EQ(GetUIText(id).find('*'), std::string::npos) << std::hex << id << " would show its \"*\"";
  }
}

TEST(UIText, TextsAcrossTheGroups) {
  // No title here, so none of these texts gets one joined in.
  SetAppTitle("");
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {
      {0x00000101, "&Undo*"},
      {0x00000110, "Cu&t*"},
      {0x00000132, " - Event"},
      {0x00000603, "Osmerk &Site"},
      {0x40000F02, "Loading... "},
      {0x40000F03, "The song has been changed. Save it?"},
      {0x40000F16, "A screen of this name exists already.\rOverwrite it?"},
      {0x40000F22, "Save"},
      {0x40050003, "This device is assigned already"},
      {0x40070000, "Audio Recording"},
      {0x40090004, "&New Track"},
      {0x40150F00, "Event List "},
      {0x40170001, "Initializing *..."},
      {0x40180F32, "\"*\" already exists. overwrite?"},
      {0x40180F4B, "Surround effect"},
      {0x40220F00, "Piano Roll "},
      {0x4022080D, "Move event"},
      {0x402A0001, "Show this message again"},
      {0x402D0F00, "ZXCVBNM,./\\"},
      {0x402D0F01, "AS FG JKL :]"},
      {0x40350F14, "Audio Edit "},
      {0x403A0000, "Assign effector"},  {0x403A0005, "Click to select"},
      {0x7F000000, "Cancel"},
      {0x7F000014, "After touch"},
      {0x7F000023, "Wave File"},
      {0x7F000027, "Saving failed."},
      {0x7F000100, "Fatal error"},
      // Held, never shown.
      {0x40000F00, ""},
      // Outside the table.
      {0x40000700, "Ready"},
      {0x40240000, "Ready"},
      {0x7FFFFFFF, "Ready"},
      {0x7F000101, "Ready"},
      {0x40001000, "Ready"},
      {0x40020017, ""},
  };
  // Held but unshown ids give an empty text, and most ids outside the table fall back to "Ready";
  // 0x40020017, in a gap inside group 0x4002's ranges, gives an empty text instead.
  for (const Case& c : cases) EXPECT_EQ(GetUIText(c.id), c.text) << std::hex << c.id;
}

TEST(UIText, ComposedTextsCarryTheTitle) {
  SetAppTitle("Tonwerk");
  EXPECT_EQ(GetUIText(0x40000040), "Quit Tonwerk");
  EXPECT_EQ(GetUIText(0x40000F06), "Restart Tonwerk to apply the settings");
  EXPECT_EQ(GetUIText(0x40170000), "Starting Tonwerk...");
  EXPECT_EQ(GetUIText(0x7F000025), "This file is damaged, or\rTonwerk cannot\rread its format.");
  EXPECT_EQ(GetUIText(0x40340F07),
            "This sampling bit is not supported.\rThe sample widths Tonwerk supports\rare 8, 16 and 24 bits.");
  // For these two ids only the fragments around the title are checked.
  for (int32_t id : {0x40340F05, 0x40340F08}) {
    EXPECT_NE(GetUIText(id).find("\rThe "), std::string::npos) << std::hex << id;
    EXPECT_NE(GetUIText(id).find(" Tonwerk supports\r"), std::string::npos) << std::hex << id;
  }
  SetAppTitle("Other");
  // The new title shows at the next lookup, so no text keeps the old one.
  EXPECT_EQ(GetUIText(0x40170000), "Starting Other...") << "joined at each lookup";
  SetAppTitle("");
}

TEST(UIText, ArgumentReplacesTheFirstStarOnly) {
  EXPECT_EQ(GetUITextArg(0x101, " - Delete - Track"), "&Undo - Delete - Track");
  // An empty argument removes the star as well: "&Undo*" becomes "&Undo".
  EXPECT_EQ(GetUITextArg(0x101, ""), "&Undo");
  // The argument can itself be a looked-up text, here " - Event".
  EXPECT_EQ(GetUITextArg(0x123, GetUIText(0x132)), "Select With &Filter - Event...");
  EXPECT_EQ(GetUITextArg(0x40000F0C, "6"), "6 tracks are selected. Open a window for each of them?");
  EXPECT_EQ(GetUITextArg(0x40180F32, "*x*"), "\"*x*\" already exists. overwrite?")
      << "stars in the argument stay, and only the first star of the text is replaced";
  EXPECT_EQ(GetUITextArg(0x40000F02, "song.twf"), "Loading... ") << "no star: argument dropped";
}

TEST(UIText, Hints) {
  // A hint is '$' and a hex id, either case; bad hex, '$' alone or "$-1" give "Ready", text
  // without '$' passes through, and empty stays empty.
  EXPECT_EQ(ResolveHint("$40000F02"), "Loading... ");
  EXPECT_EQ(ResolveHint("$40000f02"), "Loading... ");
  EXPECT_EQ(ResolveHint("$40000800"), "Back step");
  EXPECT_EQ(ResolveHint("$4000XYZ1"), "Ready");
  EXPECT_EQ(ResolveHint("$"), "Ready");
  EXPECT_EQ(ResolveHint("$-1"), "Ready");
  EXPECT_EQ(ResolveHint("plain hint"), "plain hint");
  EXPECT_EQ(ResolveHint(""), "");
}

TEST(UIText, UndoCaptionsAndControllerNames) {
  EXPECT_EQ(UndoMenuCaption(1, false), "&Undo - Recording");
  EXPECT_EQ(UndoMenuCaption(19, true), "&Redo - Delete - Track");
  EXPECT_EQ(UndoMenuCaption(8192, false), "&Undo - Event Edit");
  // Codes with no label give the bare command.
  for (int code : {27, 43, 59, 0, 17}) EXPECT_EQ(UndoMenuCaption(code, false), "&Undo") << code;

  EXPECT_EQ(AudioUndoCaption(1), " - Audio Recording");
  EXPECT_EQ(AudioUndoCaption(204), " - Time Insert - Audio Time");
  EXPECT_EQ(AudioUndoCaption(1000), " - Create Audio Control");
  EXPECT_EQ(AudioUndoCaption(9999), " - Undo");
  // With no label the suffix is empty, so composing with 0x101 gives "&Undo" alone, as with an
  // empty argument.
  EXPECT_EQ(AudioUndoCaption(7), "") << "no label: the caption stays the bare command";
  // The suffix fills the star of 0x101 to make the whole menu caption.
  EXPECT_EQ(GetUITextArg(0x101, AudioUndoCaption(100)), "&Undo - Delete - Audio Track");

  EXPECT_EQ(ControllerName(7), "Volume(7)");
  EXPECT_EQ(ControllerName(64), "Hold(64)");
  // An unnamed controller shows only its number; 128, past 0..127, does too.
  EXPECT_EQ(ControllerName(3), "(3)");
  EXPECT_EQ(ControllerName(115), "AT BUS4 Send(115)");
  EXPECT_EQ(ControllerName(127), "Polyphonic(127)");
  EXPECT_EQ(ControllerName(128), "(128)");
  for (int n = 0; n <= 127; ++n) EXPECT_FALSE(HoldsCjk(ControllerName(n))) << n;
  // Both caption functions are checked over every code from 0 to 9999, not just the named ones.
  for (int code = 0; code <= 9999; ++code) {
    EXPECT_FALSE(HoldsCjk(UndoMenuCaption(code, false)) || HoldsCjk(AudioUndoCaption(code))) << code;
  }
}

TEST(UIText, Fonts) {
  const FontChoice dialog = DialogFontChoice();
  EXPECT_EQ(dialog.Height, -13);
  // EXPECT_STREQ compares the face names byte for byte, so these literals must be encoded as the
  // table stores them.
  EXPECT_STREQ(dialog.Face, "ＭＳ Ｐゴシック");
  EXPECT_EQ(dialog.PixelsPerInch, 96);
  EXPECT_EQ(dialog.Charset, 128);
  EXPECT_TRUE(dialog.FixedPitch);
  EXPECT_FALSE(dialog.Bold || dialog.Italic || dialog.Underline || dialog.StrikeOut);
  EXPECT_EQ(FixedFontChoice().Height, -13);
  EXPECT_STREQ(FixedFontChoice().Face, "ＭＳ ゴシック");
}

}  // namespace
}  // namespace tw
