#pragma once
// Volume steps: volumes and sends are steps 0..256 into LevelTable, 257 gains
// shared by faders and meters. Step 192 is 0 dB; steps 193..256 add 0.15625 dB
// each (up to +10 dB); steps 191..1 fall on a slowly widening taper; step 0 is
// silence. Each step's dB value is rounded to two decimals; its gain is
// 2^(dB/6) of that rounded value, its text the value + "db" ("-oodb" at 0).

#include <array>
#include <string>

namespace tw {

constexpr int kLevelSteps = 257;
constexpr int kUnityLevelStep = 192;

struct VolumeSteps {
  std::array<float, kLevelSteps> gain{};
  std::array<std::string, kLevelSteps> text{};
  std::array<double, kLevelSteps> db{};  // the two-decimal level; -inf at step 0
};

// The table, filled once on first use (sequencer start-up fills it too).
const VolumeSteps& LevelTable();

// Step -> gain / text; a step outside 0..256 is clamped into range.
float GetLevelTableValue(int step);
const std::string& GetLevelTableText(int step);

// The first step 0..255 whose gain is >= |level| / 256; 0 when there is none.
// Turns the signed levels of old files into volume steps.
int LevelToTableIndex(int level);

}  // namespace tw
