#include "core/texts/ui_text.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/os/ini_file.h"

namespace tw {

const char kReadyText[] = "レディ";

namespace {

struct TextEntry {
  int32_t id;
  const char* text;
};

// The title's place in a composed text.
#define TW_APP_TITLE "\x01"
constexpr TextEntry kTexts[] = {
#include "core/texts/ui_text_data.inc"
};
#undef TW_APP_TITLE
constexpr char kTitleMark = '\x01';

constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kTexts); ++i) {
    if (kTexts[i - 1].id >= kTexts[i].id) return false;
  }
  return true;
}
static_assert(SortedById(), "the text table is sorted by id, each id once");

constexpr int32_t kGroups[] = {
    0x0000, 0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x4009,
    0x400A, 0x400B, 0x400C, 0x400D, 0x400E, 0x400F, 0x4010, 0x4011, 0x4012, 0x4013, 0x4014,
    0x4015, 0x4016, 0x4017, 0x4018, 0x4019, 0x401A, 0x401B, 0x401C, 0x401D, 0x401E, 0x401F,
    0x4020, 0x4021, 0x4022, 0x4023, 0x4025, 0x4026, 0x4027, 0x4028, 0x4029, 0x402A, 0x402B,
    0x402C, 0x402D, 0x402E, 0x402F, 0x4030, 0x4031, 0x4032, 0x4033, 0x4034, 0x4035, 0x4036,
    0x4037, 0x4038, 0x4039, 0x403A, 0x403B, 0x7F00,
};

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

constexpr Label kUndoLabels[] = {
    {1, "-レコーディング"},       {2, "-ステップレコーディング"},
    {3, "-チャンネルチェンジ"},   {4, "-クリエイトコントロール"},
    {5, "-トラック名を楽器名に変更"}, {6, "-デバイスの変更"},
    {16, "-切り取り-トラック"},   {18, "-貼り付け-トラック"},
    {19, "-削除-トラック"},       {20, "-マージ-トラック"},
    {25, "-クオンタイズ-トラック"}, {26, "-イベントチェンジ-トラック"},
    {32, "-切り取り-小節"},       {34, "-貼り付け-小節"},
    {35, "-削除-小節"},           {36, "-マージ-小節"},
    {37, "-インサート-小節"},     {38, "-時間削除-小節"},
    {39, "-時間挿入-小節"},       {41, "-クオンタイズ-小節"},
    {42, "-イベントチェンジ-小節"}, {48, "-切り取り-イベント"},
    {50, "-貼り付け-イベント"},   {51, "-削除-イベント"},
    {52, "-マージ-イベント"},     {57, "-クオンタイズ-イベント"},
    {58, "-イベントチェンジ-イベント"}, {253, "-インポート"},
    {254, "-新規作成"},           {255, "-開く"},
    {8192, "-イベントエディット"},
};

constexpr Label kAudioUndoLabels[] = {
    {1, "オーディオレコーディング"},
    {100, "削除-オーディオトラック"},
    {101, "切り取り-オーディオトラック"},
    {102, "貼り付け-オーディオトラック"},
    {200, "削除-オーディオタイム"},
    {201, "切り取り-オーディオタイム"},
    {202, "貼り付け-オーディオタイム"},
    {203, "挿入-オーディオタイム"},
    {204, "時間挿入-オーディオタイム"},
    {205, "時間削除-オーディオタイム"},
    {1000, "クリエイトオーディオコントロール"},
    {1001, "削除-オーディオコントロール"},
    {9000, "削除-オーディオエントリー"},
    {9999, "元に戻す"},
};

constexpr Label kControllerNames[] = {
    {0, "バンクセレクト MSB"},   {1, "モジュレーション"},       {2, "ブレスコントロール"},
    {4, "フットタイプ"},         {5, "ポルタメントタイム"},     {6, "データエントリー MSB"},
    {7, "ボリューム"},           {10, "パンポット"},            {11, "エクスプレッション"},
    {32, "バンクセレクト LSB"},  {38, "データエントリー LSB"},  {64, "ホールド"},
    {65, "ポルタメント"},        {66, "ソステヌート"},          {67, "ソフトペダル"},
    {69, "ホールド2"},           {71, "レゾナンス"},            {72, "リリース"},
    {73, "アタック"},            {74, "カットオフ"},            {84, "ポルタメントコントロール"},
    {91, "エフェクトデプス"},    {93, "コーラスデプス"},        {94, "セレステデプス"},
    {98, "NRPN LSB"},            {99, "NRPN MSB"},              {100, "RPN LSB"},
    {101, "RPN MSB"},            {102, "AT ボリューム"},        {103, "AT パンポット"},
    {104, "AT サラウンドパンRad"}, {105, "AT サラウンドパンR"},  {112, "AT BUS1 センド"},
    {113, "AT BUS2 センド"},     {114, "AT BUS3 センド"},       {115, "AT BUS4 センド"},
    {116, "AT BUS5 センド"},     {117, "AT BUS6 センド"},       {118, "AT BUS7 センド"},
    {119, "AT BUS8 センド"},     {120, "オールサウンドオフ"},   {121, "リセットオールコントローラ"},
    {123, "オールノートオフ"},   {124, "OMNI OFF"},             {125, "OMNI ON"},
    {126, "モノフォニック"},     {127, "ポリフォニック"},
};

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
  if (const TextEntry* e = FindText(id)) return Compose(e->text);
  if (!InGroups(id) || ReadyRange(id)) return kReadyText;
  return std::string();
}

std::string GetUITextArg(int32_t id, std::string_view arg) {
  std::string text = GetUIText(id);
  size_t star = text.find('*');
  if (star != std::string::npos) text.replace(star, 1, arg);
  return text;
}

bool UITextHeld(int32_t id) { return FindText(id) != nullptr; }

int UITextCount() { return static_cast<int>(std::size(kTexts)); }

std::string ResolveHint(std::string_view hint) {
  if (hint.empty() || hint.front() != '$') return std::string(hint);
  int32_t id = 0;
  // Only "$" and hexadecimal digits name a text.
  bool ok = hint.size() > 1 && hint[1] != '-' && hint[1] != '+' && ParseIniInteger(hint, id);
  return GetUIText(ok ? id : 0x7FFFFFFF);
}

std::string UndoMenuCaption(int code, bool redo) {
  return std::string(redo ? "再度行う" : "元に戻す") + FindLabel(kUndoLabels, code) +
         (redo ? "(&R)" : "(&U)");
}

std::string AudioUndoCaption(int code) { return std::string("-") + FindLabel(kAudioUndoLabels, code); }

std::string ControllerName(int number) {
  const char* name = (number >= 0 && number <= 127) ? FindLabel(kControllerNames, number) : "";
  return std::string(name) + "(" + std::to_string(number) + ")";
}

FontChoice DialogFontChoice() {
  return FontChoice{-13, "ＭＳ Ｐゴシック", 96, 128, true, false, false, false, false};
}

FontChoice FixedFontChoice() {
  return FontChoice{-13, "ＭＳ ゴシック", 0, 1, false, false, false, false, false};
}

}  // namespace tw
