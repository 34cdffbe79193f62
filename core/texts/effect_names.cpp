/*
 * Looks up the names of effect type codes in one constant table and builds the two menu lists from
 * it. Each row carries a code with its insertion and system label, long name and menu position; a
 * null label means the code has no effect of that kind. BuildList picks one position column
 * through a pointer to member. It turns the listed rows into a string of four-digit hexadecimal
 * codes in menu order. Index and code conversions then work on that string, so they agree with
 * what the status object holds.
 */
#include "core/texts/effect_names.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tw {

namespace {

// One row per type code, with an insertion half and a system half. An index of -1 keeps the row
// out of that menu, even when it has names; 0x0900 has an insertion name but no menu place.
struct EffectRow {
  int code;
  const char* insertLabel;  // nullptr: no insertion effect of this code
  const char* insertName;
  int insertIndex;  // position in the insertion menu list, -1 not offered
  const char* systemLabel;  // nullptr: no system effect of this code
  const char* systemName;
  int systemIndex;
};

// Codes appear once each; the lookup takes the first match, so a repeated code would hide its
// later row.
constexpr EffectRow kRows[] = {
    {0x0000, "AMP", "Amp", 0, "AMP", "Amp", 0},
    {0x0100, "Gate", "Gate", 1, "Gate", "Gate", 1},
    {0x0180, "Expander", "Expander", 2, "Expander", "Expander", 2},
    {0x0190, nullptr, nullptr, -1, "ExpandLR", "Expander LR", 3},
    {0x01A0, "Expand2", "Expander 2", 3, "Expand2", "Expander 2", 4},
    {0x01B0, nullptr, nullptr, -1, "Expnd2LR", "Expander 2 LR", 5},
    {0x0200, "Limiter", "Limiter", 4, "Limit", "Limiter", 6},
    {0x0210, nullptr, nullptr, -1, "Limit LR", "Limiter LR", 7},
    {0x0280, "LevelMax", "Level Maximizer", 5, "LevelMax", "Level Maximizer", 8},
    {0x0300, "Compress", "Compressor", 6, "Compress", "Compressor", 9},
    {0x0310, nullptr, nullptr, -1, "Comp LR", "Compressor LR", 10},
    {0x0320, "Comp2", "Compressor 2", 7, "Comp2", "Compressor 2", 11},
    {0x0330, nullptr, nullptr, -1, "Comp2 LR", "Compressor 2 LR", 12},
    {0x0340, "Triclamp", "Compressor 3", 8, "Triclamp", "Compressor 3", 13},
    {0x0350, nullptr, nullptr, -1, "Triclamp LR", "Compressor 3 LR", 14},
    {0x0380, "De-esser", "De-esser", 9, nullptr, nullptr, -1},
    {0x0400, "Dynamics", "Dynamics Change", 10, "Dynamics", "Dynamics Change", 15},
    {0x0410, "Dynamcs2", "Dynamics Change 2", 11, "Dynamcs2", "Dynamics Change 2", 16},
    {0x0600, "Quality", "Quality Change", 12, "Quality", "Quality Change", 17},
    {0x0800, "D.Dist", "Digital Distortion", 13, "D.Dist", "Digital Distortion", 18},
    {0x0900, "Fuzz", "Fuzz", -1, nullptr, nullptr, -1},
    {0x0C00, "Tremolo", "Tremolo", 14, "Tremolo", "Tremolo", 19},
    {0x1000, "Reverb", "Reverb", 15, "Reverb", "Reverb", 20},
    {0x1010, "Reverb2", "Reverb 2", -1, nullptr, nullptr, -1},
    {0x1500, "E.Echos", "Early Echo", 16, "E.Echos", "Early Echo", 21},
    {0x1510, nullptr, nullptr, -1, "C.E.Echo", "Cross Early Echo", 22},
    {0x1800, "Delay", "Delay", 17, "Delay", "Delay", 23},
    {0x1810, nullptr, nullptr, -1, "C.Delay", "Cross Delay", 24},
    {0x1B00, "3T.Delay", "3 Tap Delay", 18, "DelayLCR", "Delay LCR", 25},
    {0x1D00, "Ch.Delay", "Channel Delay", 19, "Ch.Delay", "Channel Delay", 26},
    {0x2000, "Chorus", "Chorus", 20, "Chorus", "Chorus", 27},
    {0x2010, nullptr, nullptr, -1, "C.Chorus", "Cross Chorus", 28},
    {0x2040, "Chorus2", "Chorus 2", 21, "Chorus2", "Chorus 2", 29},
    {0x2200, "Flanger", "Flanger", 22, "Flanger", "Flanger", 30},
    {0x2210, nullptr, nullptr, -1, "C.Flange", "Cross Flanger", 31},
    {0x2240, "Flanger2", "Flanger 2", 23, "Flanger2", "Flanger 2", 32},
    {0x2400, "Phaser", "Phaser", 24, "Phaser", "Phaser", 33},
    {0x2440, "Phaser2", "Phaser 2", 25, "Phaser2", "Phaser 2", 34},
    {0x2800, "P.Shift", "Pitch Shifter", -1, "P.Shift", "Pitch Shifter", -1},
    {0x2E00, "RingMod", "Ring Modulation", 26, "RingMod", "Ring Modulation", 35},
    {0x2E10, "RingMod2", "Ring Modulation 2", -1, nullptr, nullptr, -1},
    {0x2E80, "FreqMod", "Frequency Modulation", 27, "FreqMod", "Frequency Modulation", 36},
    {0x3000, "3BandGEQ", "3Band Graphic Equalizer", 28, "3BandGEQ", "3Band Graphic Equalizer", 37},
    {0x3010, "8BandGEQ", "8Band Graphic Equalizer", 29, "8BandGEQ", "8Band Graphic Equalizer", 38},
    {0x3100, "3BandAEQ", "3Band Auto Equalizer", -1, "3BandAEQ", "3Band Auto Equalizer", -1},
    {0x3110, "8BandAEQ", "8Band Auto Equalizer", -1, "8BandAEQ", "8Band Auto Equalizer", -1},
    {0x3200, "3BandPEQ", "3Band Parametric Equalizer", 30, "3BandPEQ", "3Band Parametric Equalizer", 39},
    {0x3400, "3GIsolat", "3Band Graphic Isolator", 31, "3GIsolat", "3Band Graphic Isolator", 40},
    {0x3480, "3PIsolat", "3Band Parametric Isolator", 32, "3PIsolat", "3Band Parametric Isolator", 41},
    {0x3500, "Spliter", "Splitter", 33, "Spliter", "Splitter", 42},
    {0x3510, "SplitHi", "Splitter Hi", 34, "SplitHi", "Splitter Hi", 43},
    {0x3520, "SplitMid", "Splitter Mid", 35, "SplitMid", "Splitter Mid", 44},
    {0x3530, "SplitLo", "Splitter Lo", 36, "SplitLo", "Splitter Lo", 45},
    {0x3800, "Filter", "Filter", 37, "Filter", "Filter", 46},
    {0x3900, "Res.Filt", "Resonance Filter", -1, "Res.Filt", "Resonance Filter", -1},
    {0x3A00, "C.Filter", "Custom Filter", 38, "C.Filter", "Custom Filter", 47},
    {0x3C00, "Wah", "Wah", 39, "Wah", "Wah", 48},
    {0x3E00, "Enhanser", "Enhancer", -1, "Enhanser", "Enhancer", -1},
    {0x4000, nullptr, nullptr, -1, "Surround", "Surround", 49},
    {0x4010, nullptr, nullptr, -1, "Suround2", "Surround 2", 50},
    {0x4100, nullptr, nullptr, -1, "St.Ctrl", "Stereo Controller", 51},
    {0x5000, "N.Reduct", "Noise Reduction", -1, "N.Reduct", "Noise Reduction", -1},
    {0x5800, nullptr, nullptr, -1, "N.Shaper", "Noise Shaper", -1},
    {0x6000, "P.U.Sim", "Pickup Simulator", 40, nullptr, nullptr, -1},
    {0x6010, "P.U.Sim2", "Pickup Simulator 2", 41, nullptr, nullptr, -1},
    {0x6100, "Analog", "Analog Simulator", 42, "Analog", "Analog Simulator", 52},
    {0x7000, "S.Lo-Fi", "Simple Lo-Fi", 43, "S.Lo-Fi", "Simple Lo-Fi", 53},
};

// Linear search; nullptr for a code no row has.
const EffectRow* FindEffectRow(int code) {
  for (const EffectRow& r : kRows) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

// Rows with a negative index are skipped. The rest are sorted by that index, so menu order follows
// the column, not the table order. For example, insertion indexes 0 and 1 give "0000" then "0100",
// joined as "00000100". Each code needs at most four digits, and the eight-byte buffer holds them
// with the terminator.
std::string BuildList(int EffectRow::*index) {
  std::vector<const EffectRow*> listed;
  for (const EffectRow& r : kRows) {
    if (r.*index >= 0) listed.push_back(&r);
  }
  std::sort(listed.begin(), listed.end(),
            [index](const EffectRow* a, const EffectRow* b) { return a->*index < b->*index; });
  std::string text;
  for (const EffectRow* r : listed) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(r->code));
    text += buf;
  }
  return text;
}

// A null name or label gives the empty string.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Reads four characters of a list as a hexadecimal number, -1 when they are
// not one.
int CodeAt(const std::string& list, size_t pos) {
  // A position without four characters left gives -1, like a bad digit.
  if (pos + 4 > list.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    char c = list[i];
    // Lower-case digits are also accepted. For example, "01A0" gives 1*256 + 10*16 + 0 = 416.
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
          : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The early return is needed because CodeAt also answers -1 for a malformed group: asking for -1
// would otherwise match such a group. The scan moves in steps of four characters, so the offset /
// 4 is the menu position; for example, a code at offset 8 is position 2.
int CodeToIndex(const std::string& list, int code) {
  if (code == -1) return -1;
  for (size_t i = 0; i + 4 <= list.size(); i += 4) {
    if (CodeAt(list, i) == code) return static_cast<int>(i / 4);
  }
  return -1;
}

int IndexToCode(const std::string& list, int index) {
  // Only whole four-character entries count; trailing characters short of four are ignored.
  if (index < 0 || static_cast<size_t>(index) >= list.size() / 4) return -1;
  return CodeAt(list, static_cast<size_t>(index) * 4);
}

}  // namespace

const std::string& InsertEffectCodesText() {
  // Built once, on the first call, as a function-local static; later calls return the same string.
  static const std::string list = BuildList(&EffectRow::insertIndex);
  return list;
}

const std::string& SysEffectCodesText() {
  static const std::string list = BuildList(&EffectRow::systemIndex);
  return list;
}

// An unknown code, or one whose insertion half is null, gives the empty string.
std::string GetIEffectName(int code) {
  const EffectRow* r = FindEffectRow(code);
  return r ? Text(r->insertName) : std::string();
}

std::string GetSEffectName(int code) {
  const EffectRow* r = FindEffectRow(code);
  return r ? Text(r->systemName) : std::string();
}

std::string InsertEffectName(int code) {
  const EffectRow* r = FindEffectRow(code);
  return r ? Text(r->insertLabel) : std::string();
}

// Same lookup as the others, reading the short system label; for example, 0x0380 has an insertion
// label but gives empty here.
std::string SystemEffectName(int code) {
  const EffectRow* r = FindEffectRow(code);
  return r ? Text(r->systemLabel) : std::string();
}

// Each conversion parses the hexadecimal text again instead of reading the table.
int InsertEffectCodeToIndex(int code) { return CodeToIndex(InsertEffectCodesText(), code); }
int SysEffectCodeToIndex(int code) { return CodeToIndex(SysEffectCodesText(), code); }
int InsertEffectIndexToCode(int index) { return IndexToCode(InsertEffectCodesText(), index); }
int SysEffectIndexToCode(int index) { return IndexToCode(SysEffectCodesText(), index); }
// The length of the text divided by four; any trailing characters short of an entry are dropped.
int InsertEffectTypeCount() { return static_cast<int>(InsertEffectCodesText().size() / 4); }
int SysEffectTypeCount() { return static_cast<int>(SysEffectCodesText().size() / 4); }

}  // namespace tw
