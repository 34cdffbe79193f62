#include "core/texts/effect_names.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tw {

namespace {

struct EffectRow {
  int code;
  const char* insertLabel;  // nullptr: no insertion effect of this code
  const char* insertName;
  int insertIndex;  // position in the insertion menu list, -1 not offered
  const char* systemLabel;  // nullptr: no system effect of this code
  const char* systemName;
  int systemIndex;
};

constexpr EffectRow kRows[] = {
    {0x0000, "AMP", "アンプ", 0, "AMP", "アンプ", 0},
    {0x0100, "Gate", "ゲート", 1, "Gate", "ゲート", 1},
    {0x0180, "Expander", "エキスパンダー", 2, "Expander", "エキスパンダー", 2},
    {0x0190, nullptr, nullptr, -1, "ExpandLR", "エキスパンダー LR", 3},
    {0x01A0, "Expand2", "エキスパンダー2", 3, "Expand2", "エキスパンダー2", 4},
    {0x01B0, nullptr, nullptr, -1, "Expnd2LR", "エキスパンダー2 LR", 5},
    {0x0200, "Limiter", "リミッター", 4, "Limit", "リミッター", 6},
    {0x0210, nullptr, nullptr, -1, "Limit LR", "リミッター LR", 7},
    {0x0280, "LevelMax", "レベルマキシマイザー", 5, "LevelMax", "レベルマキシマイザー", 8},
    {0x0300, "Compress", "コンプレッサー", 6, "Compress", "コンプレッサー", 9},
    {0x0310, nullptr, nullptr, -1, "Comp LR", "コンプレッサー LR", 10},
    {0x0320, "Comp2", "コンプレッサー2", 7, "Comp2", "コンプレッサー2", 11},
    {0x0330, nullptr, nullptr, -1, "Comp2 LR", "コンプレッサー2 LR", 12},
    {0x0340, "Triclamp", "コンプレッサー3", 8, "Triclamp", "コンプレッサー3", 13},
    {0x0350, nullptr, nullptr, -1, "Triclamp LR", "コンプレッサー3 LR", 14},
    {0x0380, "De-esser", "ディエッサー", 9, nullptr, nullptr, -1},
    {0x0400, "Dynamics", "ダイナミクス・チェンジ", 10, "Dynamics", "ダイナミクス・チェンジ", 15},
    {0x0410, "Dynamcs2", "ダイナミクス・チェンジ2", 11, "Dynamcs2", "ダイナミクス・チェンジ2", 16},
    {0x0600, "Quality", "クオリティー・チェンジ", 12, "Quality", "クオリティー・チェンジ", 17},
    {0x0800, "D.Dist", "デジタルディストーション", 13, "D.Dist", "デジタルディストーション", 18},
    {0x0900, "Fuzz", "ファズ", -1, nullptr, nullptr, -1},
    {0x0C00, "Tremolo", "トレモロ", 14, "Tremolo", "トレモロ", 19},
    {0x1000, "Reverb", "リバーブ", 15, "Reverb", "リバーブ", 20},
    {0x1010, "Reverb2", "リバーブ2", -1, nullptr, nullptr, -1},
    {0x1500, "E.Echos", "アーリーエコー", 16, "E.Echos", "アーリーエコー", 21},
    {0x1510, nullptr, nullptr, -1, "C.E.Echo", "クロスアーリーエコー", 22},
    {0x1800, "Delay", "ディレイ", 17, "Delay", "ディレイ", 23},
    {0x1810, nullptr, nullptr, -1, "C.Delay", "クロスディレイ", 24},
    {0x1B00, "3T.Delay", "3TAP ディレイ", 18, "DelayLCR", "ディレイ LCR", 25},
    {0x1D00, "Ch.Delay", "チャンネルディレイ", 19, "Ch.Delay", "チャンネルディレイ", 26},
    {0x2000, "Chorus", "コーラス", 20, "Chorus", "コーラス", 27},
    {0x2010, nullptr, nullptr, -1, "C.Chorus", "クロスコーラス", 28},
    {0x2040, "Chorus2", "コーラス2", 21, "Chorus2", "コーラス2", 29},
    {0x2200, "Flanger", "フランジャー", 22, "Flanger", "フランジャー", 30},
    {0x2210, nullptr, nullptr, -1, "C.Flange", "クロスフランジャー", 31},
    {0x2240, "Flanger2", "フランジャー2", 23, "Flanger2", "フランジャー2", 32},
    {0x2400, "Phaser", "フェイザー", 24, "Phaser", "フェイザー", 33},
    {0x2440, "Phaser2", "フェイザー2", 25, "Phaser2", "フェイザー2", 34},
    {0x2800, "P.Shift", "ピッチシフター", -1, "P.Shift", "ピッチシフター", -1},
    {0x2E00, "RingMod", "リングモジュレーション", 26, "RingMod", "リングモジュレーション", 35},
    {0x2E10, "RingMod2", "リングモジュレーション2", -1, nullptr, nullptr, -1},
    {0x2E80, "FreqMod", "フリーケンシーモジュレーション", 27, "FreqMod", "フリーケンシーモジュレーション", 36},
    {0x3000, "3BandGEQ", "3Bandグラフィックイコライザー", 28, "3BandGEQ", "3Bandグラフィックイコライザー", 37},
    {0x3010, "8BandGEQ", "8Bandグラフィックイコライザー", 29, "8BandGEQ", "8Bandグラフィックイコライザー", 38},
    {0x3100, "3BandAEQ", "3Bandオートイコライザー", -1, "3BandAEQ", "3Bandオートイコライザー", -1},
    {0x3110, "8BandAEQ", "8Bandオートイコライザー", -1, "8BandAEQ", "8Bandオートイコライザー", -1},
    {0x3200, "3BandPEQ", "3Bandパラメトリックイコライザー", 30, "3BandPEQ", "3Bandパラメトリックイコライザー", 39},
    {0x3400, "3GIsolat", "3Bandグラフィックアイソレーター", 31, "3GIsolat", "3Bandグラフィックアイソレーター", 40},
    {0x3480, "3PIsolat", "3Bandパラメトリックアイソレーター", 32, "3PIsolat", "3Bandパラメトリックアイソレーター", 41},
    {0x3500, "Spliter", "スプリッター", 33, "Spliter", "スプリッター", 42},
    {0x3510, "SplitHi", "スプリッターHi", 34, "SplitHi", "スプリッターHi", 43},
    {0x3520, "SplitMid", "スプリッターMid", 35, "SplitMid", "スプリッターMid", 44},
    {0x3530, "SplitLo", "スプリッターLo", 36, "SplitLo", "スプリッターLo", 45},
    {0x3800, "Filter", "フィルター", 37, "Filter", "フィルター", 46},
    {0x3900, "Res.Filt", "レゾナンスフィルター", -1, "Res.Filt", "レゾナンスフィルター", -1},
    {0x3A00, "C.Filter", "カスタムフィルター", 38, "C.Filter", "カスタムフィルター", 47},
    {0x3C00, "Wah", "ワウ", 39, "Wah", "ワウ", 48},
    {0x3E00, "Enhanser", "エンハンサー", -1, "Enhanser", "エンハンサー", -1},
    {0x4000, nullptr, nullptr, -1, "Surround", "サラウンド", 49},
    {0x4010, nullptr, nullptr, -1, "Suround2", "サラウンド2", 50},
    {0x4100, nullptr, nullptr, -1, "St.Ctrl", "ステレオコントローラー", 51},
    {0x5000, "N.Reduct", "ノイズリダクション", -1, "N.Reduct", "ノイズリダクション", -1},
    {0x5800, nullptr, nullptr, -1, "N.Shaper", "ノイズシェイパー", -1},
    {0x6000, "P.U.Sim", "ピックアップシミュレーター", 40, nullptr, nullptr, -1},
    {0x6010, "P.U.Sim2", "ピックアップシミュレーター2", 41, nullptr, nullptr, -1},
    {0x6100, "Analog", "アナログシミュレーター", 42, "Analog", "アナログシミュレーター", 52},
    {0x7000, "S.Lo-Fi", "シンプル・ローファイ", 43, "S.Lo-Fi", "シンプル・ローファイ", 53},
};

const EffectRow* FindEffectRow(int code) {
  for (const EffectRow& r : kRows) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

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

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Reads four characters of a list as a hexadecimal number, -1 when they are
// not one.
int CodeAt(const std::string& list, size_t pos) {
  if (pos + 4 > list.size()) return -1;
  int v = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    char c = list[i];
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
          : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

int CodeToIndex(const std::string& list, int code) {
  if (code == -1) return -1;
  for (size_t i = 0; i + 4 <= list.size(); i += 4) {
    if (CodeAt(list, i) == code) return static_cast<int>(i / 4);
  }
  return -1;
}

int IndexToCode(const std::string& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size() / 4) return -1;
  return CodeAt(list, static_cast<size_t>(index) * 4);
}

}  // namespace

const std::string& InsertEffectCodesText() {
  static const std::string list = BuildList(&EffectRow::insertIndex);
  return list;
}

const std::string& SysEffectCodesText() {
  static const std::string list = BuildList(&EffectRow::systemIndex);
  return list;
}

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

std::string SystemEffectName(int code) {
  const EffectRow* r = FindEffectRow(code);
  return r ? Text(r->systemLabel) : std::string();
}

int InsertEffectCodeToIndex(int code) { return CodeToIndex(InsertEffectCodesText(), code); }
int SysEffectCodeToIndex(int code) { return CodeToIndex(SysEffectCodesText(), code); }
int InsertEffectIndexToCode(int index) { return IndexToCode(InsertEffectCodesText(), index); }
int SysEffectIndexToCode(int index) { return IndexToCode(SysEffectCodesText(), index); }
int InsertEffectTypeCount() { return static_cast<int>(InsertEffectCodesText().size() / 4); }
int SysEffectTypeCount() { return static_cast<int>(SysEffectCodesText().size() / 4); }

}  // namespace tw
