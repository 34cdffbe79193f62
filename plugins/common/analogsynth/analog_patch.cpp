/*
 * Holds the data behind both synths' patches: the default and Clear settings, the factory presets,
 * and the byte form of a patch. The Pelmor tables are written out, and Quillet's are derived from
 * them at compile time by changing a few entries. Each preset is a list of changes over the
 * default settings. The presets are built into whole patches on the first call to Presets and kept
 * for the life of the program. ReadPatch and WritePatch convert between the struct and its 404
 * little-endian bytes whatever the host's byte order, and CheckPatch bounds the settings of a
 * block read from outside.
 */
#include "plugins/common/analogsynth/analog_patch.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/synthground/relaxed.h"

namespace tw::analog {

namespace {

// Marks a setting the default or Clear routine leaves as it is. Only Pelmor's glide (76) uses it,
// because Quillet's tables overwrite that entry.
constexpr float kKeep = -1.0f;

// Pelmor's default and Clear columns.
constexpr std::array<float, kSettingCount> kPelmorDefault = {
    0, 0.8f, 0.5f, 0.5f, 0.2f, 0.75f, 0.8f, 0, 0.3f, 0.7f, 0, 0.14f, 0.5f,           // osc 1
    1, 0.8f, 0.5f, 0.55f, 0.5f, 0.5f, 0.7f, 0.6f, 0, 0.3f, 0.65f, 0, 0.16f, 0.45f,  // osc 2
    0, 0, 0.6f, 0.5f, 0.5f, 0.5f, 0.6f, 0.55f, 0, 0.3f, 0.8f,                       // AM
    0, 0, 1, 0.75f, 0,                                                              // FM
    0.6f, 1, 0.5f, 0.7f,                                                            // amplifier
    0.18f, 0.4f, 0.3f, 0.4f, 0.4f, 0.4f,                                            // EG
    1, 0.8f, 0.5f, 0.6f, 0.6f, 0.5f, 0.6f, 0.3f, 0.6f, 0.5f, 0.7f, 0.5f, 0.5f, 0.5f, 0.5f,  // filter
    0, 0.2f, 0.3f, 0, 0, 0.3f,                                                      // filter LFOs
    1, 0.2f, kKeep, 1, 0.5f};                                                       // master
// Has the same 79 positions as the default, osc 1 at 0, osc 2 at 13, AM at 27, FM at 38, amplifier
// at 43, EG at 47, filter at 53, its LFOs at 68 and master at 74. The switches at 13, 27 and 38
// are 0 and those at 53 and 74 are 1, so Clear turns osc 2, AM and FM off and leaves the filter
// and master on.
constexpr std::array<float, kSettingCount> kPelmorClear = {
    0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0.65f, 0, 0, 0.65f,
    0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0.65f, 0, 0, 0.65f,
    0, 0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0.65f,
    0, 0, 0, 0.5f, 0,
    0.5f, 0.5f, 0.5f, 0.5f,
    0, 0.5f, 0, 0.5f, 0, 0.5f,
    1, 1, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0, 0, 0.3f, 0, 0, 0.3f,
    1, 1, kKeep, 1.0f / 6.0f, 0.5f};

// Copies Pelmor's default and changes eight settings. Being constexpr, it runs at compile time
// into kQuilletDefault, and every other entry follows Pelmor's table. Setting 76 leaves Quillet's
// default with no kept entry.
constexpr std::array<float, kSettingCount> QuilletDefault() {
  std::array<float, kSettingCount> v = kPelmorDefault;
  v[9] = 0.65f;
  v[12] = 0.8f;
  v[23] = 0.8f;
  v[26] = 0.7f;
  v[45] = 0.4f;
  v[47] = 0.1f;
  v[75] = 0.5f;
  v[76] = 0.2f;
  return v;
}
// Differs from Pelmor's Clear only at 76: Quillet's portamento time is cleared to 0 instead of
// kept.
constexpr std::array<float, kSettingCount> QuilletClear() {
  std::array<float, kSettingCount> v = kPelmorClear;
  v[76] = 0;
  return v;
}
constexpr std::array<float, kSettingCount> kQuilletDefault = QuilletDefault();
constexpr std::array<float, kSettingCount> kQuilletClear = QuilletClear();

// One setting of a preset: the value number and the value stored there.
struct Change {
  int index;
  float value;
};
// BuildPresets applies the changes in list order, so if an index repeats, the last entry wins.
struct PresetRecipe {
  const char* name;
  std::vector<Change> changes;  // against the default patch
};

// Selector values: Pelmor's five [0, 1) waves are index / 4, the six
// any-phase waves index / 5.
constexpr float kSaw5 = 0.25f, kTri5 = 0.75f, kSquare5 = 1.0f;
// Read through the window's choice rounding, round((n − 1)·v): the five-wave values 0.25, 0.75 and
// 1.0 are choices 1, 3 and 4, and the six-wave values 0.2, 0.6, 0.8 and 1.0 are choices 1, 3, 4
// and 5.
constexpr float kSaw6 = 0.2f, kTri6 = 0.6f, kSquare6 = 0.8f, kNoise6 = 1.0f;
// A transpose of n semitones.
constexpr float Semis(int n) { return 0.5f + static_cast<float>(n) / 24.0f; }

// Built once, on the first call, as a function-local static. The first recipe has no changes and
// so is the default patch itself. Indices are value numbers. For example, {17, Semis(-12)} sets
// oscillator 2's transpose (14 + 3) to 0.5 − 12/24 = 0, the slider's lowest step, and Semis(12)
// gives 1.0, its highest.
const std::vector<PresetRecipe>& PelmorRecipes() {
  static const std::vector<PresetRecipe> recipes = {
      {"Pelmor", {}},
      {"AM Key", {{27, 1}, {28, 0}, {29, 0.5f}, {31, Semis(12)}, {47, 0.05f}, {49, 0.5f}, {45, 0.2f}, {51, 0.35f}}},
      {"AM Key 2", {{27, 1}, {28, kTri6}, {29, 0.7f}, {31, Semis(7)}, {47, 0.03f}, {49, 0.45f}, {45, 0.3f}, {51, 0.3f}}},
      {"Bass Bass", {{0, kSaw5}, {14, kSquare5}, {17, Semis(-12)}, {54, 0.45f}, {55, 0.6f}, {47, 0.03f}, {49, 0.4f}, {45, 0.6f}, {51, 0.15f}}},
      {"Bass Syn Oct.", {{0, kSaw5}, {14, kSaw5}, {17, Semis(-12)}, {54, 0.55f}, {55, 0.7f}, {56, 0.8f}, {58, 0.4f}, {47, 0.02f}, {45, 0.5f}, {51, 0.15f}}},
      {"Bell", {{38, 1}, {39, 0}, {40, 0.8f}, {41, 0.9f}, {14, 0}, {16, 0.53f}, {17, Semis(12)}, {47, 0.01f}, {49, 0.8f}, {45, 0}, {51, 0.8f}, {54, 1}}},
      {"Bright Key", {{0, kSaw5}, {14, kSaw5}, {16, 0.53f}, {54, 0.95f}, {55, 0.3f}, {47, 0.02f}, {49, 0.55f}, {45, 0.35f}, {51, 0.3f}}},
      {"Clav", {{0, kSquare5}, {4, 0.1f}, {13, 0}, {54, 0.7f}, {55, 0.6f}, {56, 0.9f}, {58, 0.4f}, {47, 0.01f}, {49, 0.35f}, {45, 0.1f}, {51, 0.12f}}},
      {"EP", {{0, 0}, {14, kTri5}, {15, 0.25f}, {17, Semis(12)}, {27, 1}, {29, 0.3f}, {31, Semis(12)}, {47, 0.02f}, {49, 0.6f}, {45, 0.25f}, {51, 0.35f}, {54, 0.9f}}},
      {"Explosion", {{0, kSaw5}, {3, Semis(-12)}, {27, 1}, {28, kNoise6}, {29, 1}, {31, Semis(12)}, {47, 0.01f}, {49, 0.9f}, {45, 0}, {51, 0.9f}, {54, 0.6f}, {55, 0.8f}, {56, 0.9f}, {58, 0.3f}, {60, 0.1f}}},
      {"FM Bass", {{38, 1}, {40, 0.7f}, {41, 0.6f}, {14, 0}, {17, Semis(-12)}, {47, 0.01f}, {49, 0.45f}, {45, 0.3f}, {51, 0.15f}, {54, 0.6f}}},
      {"Lead", {{0, kSaw5}, {14, kSquare5}, {16, 0.52f}, {54, 0.75f}, {55, 0.55f}, {47, 0.05f}, {45, 0.8f}, {51, 0.3f}, {8, 0.4f}}},
      {"Lead Rez", {{0, 0.2f}, {1, 0.28f}, {4, 0.2467f}, {5, 0.62f}, {6, 0.7267f}, {9, 0.65f}, {12, 0.6533f}, {13, 0}, {14, 1}, {15, 0.54f}, {23, 0.8f}, {26, 0.7f}, {39, 0.4f}, {45, 0.4667f}, {47, 0.09333f}, {49, 0.54f}, {51, 0.2667f}, {54, 0.4653f}, {55, 1}, {56, 0.92f}, {58, 0.6067f}, {60, 0}, {62, 0.84f}, {75, 0.5f}, {76, 0.1733f}}},
      {"LFO Pad", {{0, kSaw5}, {14, kSaw5}, {16, 0.56f}, {69, 0.35f}, {70, 0.45f}, {47, 0.5f}, {49, 0.6f}, {45, 0.8f}, {51, 0.6f}, {54, 0.5f}, {55, 0.7f}}},
      {"Organ Pad", {{0, 0}, {14, 0}, {15, 0.4f}, {17, Semis(12)}, {47, 0.35f}, {45, 0.9f}, {51, 0.5f}, {54, 1}, {55, 0}}},
      {"Pad", {{0, kSaw5}, {14, kSaw5}, {16, 0.57f}, {47, 0.6f}, {49, 0.5f}, {45, 0.8f}, {51, 0.7f}, {54, 0.6f}, {55, 0.4f}}},
      {"Pick Bass", {{0, kTri5}, {14, kSaw5}, {17, Semis(-12)}, {47, 0.01f}, {49, 0.5f}, {45, 0.2f}, {51, 0.12f}, {54, 0.5f}, {56, 0.9f}, {58, 0.3f}}},
      {"PWM", {{0, kSquare5}, {14, kSquare5}, {4, 0.35f}, {18, 0.65f}, {11, 0.4f}, {25, 0.4f}, {12, 0.45f}, {26, 0.5f}, {47, 0.15f}, {45, 0.7f}, {51, 0.45f}}},
      {"Recorder", {{0, 0}, {13, 0}, {8, 0.3f}, {9, 0.7f}, {47, 0.12f}, {45, 0.7f}, {51, 0.2f}, {54, 0.7f}, {55, 0.1f}}},
      {"Rez Saw", {{0, kSaw5}, {14, kSaw5}, {16, 0.52f}, {55, 0.9f}, {54, 0.5f}, {56, 0.9f}, {58, 0.45f}}},
      {"Soft Trumpet", {{0, kSaw5}, {13, 0}, {47, 0.2f}, {49, 0.4f}, {45, 0.6f}, {54, 0.55f}, {56, 0.8f}, {58, 0.55f}, {55, 0.3f}, {8, 0.25f}}},
      {"Syn Bass", {{0, kSaw5}, {14, kSquare5}, {17, Semis(-12)}, {47, 0.01f}, {49, 0.35f}, {45, 0.4f}, {51, 0.1f}, {54, 0.4f}, {55, 0.75f}, {56, 0.85f}, {58, 0.4f}}},
      {"Syn Bass 2", {{0, kSquare5}, {4, 0.3f}, {14, kSaw5}, {17, Semis(-12)}, {47, 0.01f}, {49, 0.3f}, {45, 0.5f}, {51, 0.1f}, {54, 0.35f}, {55, 0.8f}, {56, 0.9f}, {58, 0.35f}}},
      {"Syn Brass", {{0, kSaw5}, {14, kSaw5}, {16, 0.54f}, {47, 0.2f}, {49, 0.4f}, {45, 0.7f}, {51, 0.3f}, {54, 0.5f}, {56, 0.85f}, {58, 0.6f}, {55, 0.35f}}},
      {"Warp", {{27, 1}, {28, kSaw6}, {29, 0.8f}, {31, Semis(5)}, {32, 0.2f}, {33, 0.7f}, {34, 0.7f}}},
  };
  return recipes;
}

// Quillet's list is built the same way. Many of its presets set 76, the portamento time, often to
// 0.
const std::vector<PresetRecipe>& QuilletRecipes() {
  static const std::vector<PresetRecipe> recipes = {
      {"Quillet", {}},
      {"5th Saw", {{0, kSaw6}, {14, kSaw6}, {17, Semis(7)}, {54, 0.7f}}},
      {"Orvo Lead", {{0, kSquare6}, {14, kSaw6}, {16, 0.53f}, {55, 0.6f}, {76, 0.25f}, {8, 0.35f}}},
      {"Bass", {{0, 0.8f}, {1, 0.3067f}, {3, 0}, {4, 0.5f}, {5, 0.5f}, {6, 0.5f}, {14, 0.2f}, {15, 0.46f}, {17, 0}, {19, 0.5f}, {20, 0.5f}, {43, 0.68f}, {44, 0.8467f}, {45, 0.5467f}, {46, 0.5f}, {47, 0.02f}, {49, 0.34f}, {54, 0.5067f}, {55, 0}, {56, 0.5933f}, {57, 0.5933f}, {59, 0.5f}, {60, 0}, {62, 0.8067f}, {63, 0.5f}, {69, 0}, {76, 0}}},
      {"Bass 2", {{0, kSaw6}, {14, kSquare6}, {17, Semis(-12)}, {47, 0.01f}, {49, 0.35f}, {45, 0.4f}, {54, 0.45f}, {55, 0.6f}, {76, 0}}},
      {"Brass", {{0, kSaw6}, {14, kSaw6}, {16, 0.54f}, {47, 0.18f}, {54, 0.5f}, {56, 0.85f}, {58, 0.6f}}},
      {"HN Bass", {{0, kSquare6}, {3, Semis(-12)}, {14, kSaw6}, {17, Semis(-12)}, {55, 0.85f}, {54, 0.3f}, {56, 1}, {58, 0.35f}, {47, 0.01f}, {76, 0}}},
      {"Rez", {{0, kSaw6}, {55, 0.95f}, {54, 0.4f}, {69, 0.3f}, {70, 0.4f}}},
      {"Rez Bass", {{0, kSaw6}, {3, Semis(-12)}, {55, 0.85f}, {54, 0.35f}, {56, 0.9f}, {58, 0.4f}, {47, 0.01f}, {49, 0.3f}, {76, 0}}},
      {"Rez Bass 2", {{0, kSquare6}, {3, Semis(-12)}, {14, kSaw6}, {17, Semis(-12)}, {55, 0.9f}, {54, 0.3f}, {56, 0.95f}, {58, 0.3f}, {76, 0.1f}}},
      {"Sequence", {{0, kSaw6}, {47, 0.01f}, {49, 0.2f}, {45, 0}, {51, 0.1f}, {55, 0.7f}, {54, 0.45f}, {56, 0.9f}, {58, 0.4f}, {76, 0}}},
      {"Sequence 2", {{0, kSquare6}, {14, kSaw6}, {17, Semis(12)}, {47, 0.01f}, {49, 0.25f}, {45, 0.1f}, {51, 0.12f}, {55, 0.8f}, {76, 0}}},
      {"Sin Bass", {{0, 0}, {3, Semis(-12)}, {13, 0}, {47, 0.01f}, {45, 0.8f}, {54, 1}, {55, 0}, {76, 0}}},
  };
  return recipes;
}

// Each preset starts from the kind's default settings with negative (kept) entries taken as 0, so
// Pelmor's presets carry glide 0 unless a recipe sets it. Values 79..99 stay zero from the
// value-initialised patch. The recipe's changes come next. Last, the master switch (74) and Active
// are forced to 1 whatever the recipe says.
std::vector<TFactoryPreset> BuildPresets(TAnalogKind kind) {
  const std::vector<PresetRecipe>& recipes = kind == TAnalogKind::Pelmor ? PelmorRecipes() : QuilletRecipes();
  const float* defaults = DefaultSettings(kind);
  std::vector<TFactoryPreset> presets;
  for (const PresetRecipe& r : recipes) {
    TFactoryPreset p{r.name, {}};
    for (int i = 0; i < kSettingCount; ++i) p.Patch.Values[i] = defaults[i] < 0 ? 0.0f : defaults[i];
    for (const Change& c : r.changes) p.Patch.Values[c.index] = c.value;
    p.Patch.Values[kMasterOn] = 1;
    p.Patch.Active = 1;
    presets.push_back(p);
  }
  return presets;
}

// Both lists are built on the first call, whichever kind is asked for, because every call passes
// both static declarations. The references returned stay valid for the life of the program.
const std::vector<TFactoryPreset>& Presets(TAnalogKind kind) {
  static const std::vector<TFactoryPreset> pelmor = BuildPresets(TAnalogKind::Pelmor);
  static const std::vector<TFactoryPreset> quillet = BuildPresets(TAnalogKind::Quillet);
  return kind == TAnalogKind::Pelmor ? pelmor : quillet;
}

}  // namespace

// On a null pointer or any size other than 404 it returns false before writing to out. Word i is
// bytes 4i..4i+3, lowest byte first, and its bits go into the float unchanged. For example, bytes
// 00 00 80 3F give 0x3F800000, which is 1.0f. NaN or out-of-range values pass through for
// CheckPatch to handle. Word 100 becomes Active.
bool ReadPatch(const void* data, size_t size, TAnalogSynthPatch& out) {
  if (data == nullptr || size != kPatchSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto word = [bytes](int i) {
    const uint8_t* b = bytes + 4 * i;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
  };
  for (int i = 0; i < kValueCount; ++i) {
    const uint32_t w = word(i);
    std::memcpy(&out.Values[i], &w, 4);
  }
  out.Active = static_cast<int32_t>(word(kValueCount));
  return true;
}

// The inverse of ReadPatch. Each value is loaded with a relaxed atomic read and its bits are
// written lowest byte first, so a block written and read back gives the same bits on any host. out
// must hold kPatchSize bytes.
void WritePatch(const TAnalogSynthPatch& patch, uint8_t out[kPatchSize]) {
  const auto put = [out](int i, uint32_t w) {
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(w >> (8 * k));
  };
  for (int i = 0; i < kValueCount; ++i) {
    const float v = LoadRelaxed(patch.Values[i]);
    uint32_t w;
    std::memcpy(&w, &v, 4);
    put(i, w);
  }
  put(kValueCount, static_cast<uint32_t>(LoadRelaxed(patch.Active)));
}

// Only values 0..78 are touched. NaN and both infinities become 0 and are not clamped, so +inf
// gives 0, not 1. Otherwise −0.5 gives 0 and 1.2 gives 1.
void CheckPatch(TAnalogSynthPatch& patch) {
  for (int i = 0; i < kSettingCount; ++i) {
    float& v = patch.Values[i];
    if (!std::isfinite(v)) {
      v = 0;
    } else if (v < 0) {
      v = 0;
    } else if (v > 1) {
      v = 1;
    }
  }
}

// The pointer covers kSettingCount entries only, and a caller must take a negative entry as
// "keep".
const float* DefaultSettings(TAnalogKind kind) {
  return kind == TAnalogKind::Pelmor ? kPelmorDefault.data() : kQuilletDefault.data();
}

const float* ClearSettings(TAnalogKind kind) {
  return kind == TAnalogKind::Pelmor ? kPelmorClear.data() : kQuilletClear.data();
}

// The count includes the first preset, which is the unchanged default.
int FactoryPresetCount(TAnalogKind kind) { return static_cast<int>(Presets(kind).size()); }

// index must lie in 0..FactoryPresetCount(kind) − 1. The reference stays valid for the life of the
// program.
const TFactoryPreset& FactoryPreset(TAnalogKind kind, int index) {
  return Presets(kind)[static_cast<size_t>(index)];
}

const char* SectionName(TAnalogKind kind) { return kind == TAnalogKind::Pelmor ? "Pelmor" : "Quillet"; }

// Writes the high nibble first, so byte 0x3F gives "3F", and size 0 gives an empty string. The
// string is sized to 2 × size at the start and every character is overwritten.
std::string HexText(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(2 * size, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  return text;
}

}  // namespace tw::analog
