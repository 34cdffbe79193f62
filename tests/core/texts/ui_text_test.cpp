#include "core/texts/ui_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tw {
namespace {

// The groups of the text table with their index ranges ("a..b" or "a",
// hexadecimal), as the window groups use them.
const struct {
  int32_t group;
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

std::vector<int32_t> GroupIds(int32_t group, const char* indexes) {
  std::vector<int32_t> ids;
  std::stringstream in(indexes);
  std::string part;
  while (std::getline(in, part, ',')) {
    size_t dots = part.find("..");
    int32_t a = std::stoi(part.substr(0, dots), nullptr, 16);
    int32_t b = dots == std::string::npos ? a : std::stoi(part.substr(dots + 2), nullptr, 16);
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
  EXPECT_EQ(total, 1037);
  EXPECT_EQ(UITextCount(), 1037) << "no id outside the group table";
}

TEST(UIText, TextsAcrossTheGroups) {
  SetAppTitle("");
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {
      {0x00000101, "元に戻す*(&U)"},
      {0x00000110, "切り取り*(&T)"},
      {0x00000132, "-イベント"},
      {0x00000603, "Osmerkのサイト(&F)"},
      {0x40000F02, "読み込み中･･･"},
      {0x40000F03, "データは変更されています。保存しますか？"},
      {0x40000F16, "指定した名前のスクリーンは既に存在します\r上書きしてもよろしいですか？"},
      {0x40000F22, "保存"},
      {0x40050003, "このデバイスは既に割り当てられています"},
      {0x40070000, "Audio Recording"},
      {0x40090004, "トラックの新規作成(&N)"},
      {0x40150F00, "イベントリスト "},
      {0x40170001, "*を初期化中"},
      {0x40180F32, "\"*\" already exists. overwrite?"},
      {0x40180F4B, "Surround effect"},
      {0x40220F00, "ピアノロール "},
      {0x4022080D, "Move event"},
      {0x402A0001, "今後もこのメッセージを表示する"},
      {0x402D0F00, "ZXCVBNM,./\\"},
      {0x402D0F01, "AS FG JKL :]"},
      {0x40350F14, "オーディオエディット "},
      {0x403A0000, "Assign effector"},  {0x403A0005, "Click to select"},
      {0x7F000000, "キャンセル"},
      {0x7F000014, "アフタータッチ"},
      {0x7F000023, "Wave File"},
      {0x7F000027, "保存に失敗しました。"},
      {0x7F000100, "致命的不正エラー"},
      // Held without a known text.
      {0x400D0000, ""},
      // Outside the table.
      {0x40000700, "レディ"},
      {0x40240000, "レディ"},
      {0x7FFFFFFF, "レディ"},
      {0x7F000101, "レディ"},
      {0x40001000, "レディ"},
      {0x40020017, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetUIText(c.id), c.text) << std::hex << c.id;
}

TEST(UIText, ComposedTextsCarryTheTitle) {
  SetAppTitle("Tonwerk");
  EXPECT_EQ(GetUIText(0x40000040), "Tonwerk を終了します");
  EXPECT_EQ(GetUIText(0x40000F06), "設定を有効にするにはTonwerkを再起動してください");
  EXPECT_EQ(GetUIText(0x40170000), "Tonwerkを起動しています");
  EXPECT_EQ(GetUIText(0x7F000025),
            "このファイルは壊れているか、\rTonwerkでは\r読み取れない形式のファイルです");
  EXPECT_EQ(GetUIText(0x40340F07),
            "サポートされていないサンプリングビットです。\rTonwerkでサポートされている\r"
            "サンプリングビットは、8bit、16bit、24bitです。");
  SetAppTitle("Other");
  EXPECT_EQ(GetUIText(0x40170000), "Otherを起動しています") << "joined at each lookup";
  SetAppTitle("");
}

TEST(UIText, ArgumentReplacesTheFirstStarOnly) {
  EXPECT_EQ(GetUITextArg(0x101, "-削除-トラック"), "元に戻す-削除-トラック(&U)");
  EXPECT_EQ(GetUITextArg(0x101, ""), "元に戻す(&U)");
  EXPECT_EQ(GetUITextArg(0x40000F0C, "6"), "6トラックが選択されています。本当に作成しますか?");
  EXPECT_EQ(GetUITextArg(0x40180F32, "*x*"), "\"*x*\" already exists. overwrite?")
      << "stars in the argument stay, and only the first star of the text is replaced";
  EXPECT_EQ(GetUITextArg(0x40000F02, "song.twf"), "読み込み中･･･") << "no star: argument dropped";
}

TEST(UIText, Hints) {
  EXPECT_EQ(ResolveHint("$40000F02"), "読み込み中･･･");
  EXPECT_EQ(ResolveHint("$40000f02"), "読み込み中･･･");
  EXPECT_EQ(ResolveHint("$4000XYZ1"), "レディ");
  EXPECT_EQ(ResolveHint("$"), "レディ");
  EXPECT_EQ(ResolveHint("$-1"), "レディ");
  EXPECT_EQ(ResolveHint("plain hint"), "plain hint");
  EXPECT_EQ(ResolveHint(""), "");
}

TEST(UIText, UndoCaptionsAndControllerNames) {
  EXPECT_EQ(UndoMenuCaption(1, false), "元に戻す-レコーディング(&U)");
  EXPECT_EQ(UndoMenuCaption(19, true), "再度行う-削除-トラック(&R)");
  EXPECT_EQ(UndoMenuCaption(8192, false), "元に戻す-イベントエディット(&U)");
  for (int code : {27, 43, 59, 0, 17}) EXPECT_EQ(UndoMenuCaption(code, false), "元に戻す(&U)") << code;

  EXPECT_EQ(AudioUndoCaption(1), "-オーディオレコーディング");
  EXPECT_EQ(AudioUndoCaption(204), "-時間挿入-オーディオタイム");
  EXPECT_EQ(AudioUndoCaption(1000), "-クリエイトオーディオコントロール");
  EXPECT_EQ(AudioUndoCaption(9999), "-元に戻す");
  EXPECT_EQ(AudioUndoCaption(7), "-");

  EXPECT_EQ(ControllerName(7), "ボリューム(7)");
  EXPECT_EQ(ControllerName(64), "ホールド(64)");
  EXPECT_EQ(ControllerName(3), "(3)");
  EXPECT_EQ(ControllerName(115), "AT BUS4 センド(115)");
  EXPECT_EQ(ControllerName(127), "ポリフォニック(127)");
  EXPECT_EQ(ControllerName(128), "(128)");
}

TEST(UIText, Fonts) {
  const FontChoice dialog = DialogFontChoice();
  EXPECT_EQ(dialog.Height, -13);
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
