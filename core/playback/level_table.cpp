/*
 * Builds the 257-step volume table once, on first use, and maps steps or old signed levels to it.
 * Each step's gain and text come from the same two-decimal dB value, so the three arrays always
 * agree.
 */
#include "core/playback/level_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tw {

namespace {

// "0.00" formatting, read back: the level every step is known by.
double RoundTwoDecimals(double db, std::string& text) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", db);
  text = buf;
  // A tiny negative level prints as -0.00; it is shown as 0.00.
  if (text == "-0.00") text = "0.00";
  return std::strtod(text.c_str(), nullptr);
}

VolumeSteps BuildLevelTable() {
  VolumeSteps t;
  auto setStep = [&t](int step, double db) {
    std::string text;
    double rounded = RoundTwoDecimals(db, text);
    t.db[step] = rounded;
    // For example, -6.00 dB gives a gain of 0.5.
    t.gain[step] = static_cast<float>(std::pow(2.0, rounded / 6.0));
    t.text[step] = text + "db";
  };
  // k = 64 lands on step 256 at 10.00 dB.
  for (int k = 1; k <= 64; ++k) setStep(kUnityLevelStep + k, 0.15625 * k);
  double level = 0.0;
  double step = 0.15626;
  for (int j = 0; j <= 191; ++j) {
    // j = 0 writes 0 dB at step 192 and j = 191 reaches step 1; the j^12 growth widens the steps
    // mostly near the bottom.
    setStep(kUnityLevelStep - j, level);
    level -= step;
    step += std::pow(static_cast<double>(j), 12.0) / 7e27;
  }
  // The loop never writes step 0, so silence is set here.
  t.gain[0] = 0.0f;
  t.db[0] = -std::numeric_limits<double>::infinity();
  t.text[0] = "-oodb";
  return t;
}

int ClampStep(int step) { return step < 0 ? 0 : (step >= kLevelSteps ? kLevelSteps - 1 : step); }

}  // namespace

const VolumeSteps& LevelTable() {
  static const VolumeSteps table = BuildLevelTable();
  return table;
}

float GetLevelTableValue(int step) { return LevelTable().gain[ClampStep(step)]; }

const std::string& GetLevelTableText(int step) { return LevelTable().text[ClampStep(step)]; }

int LevelToTableIndex(int level) {
  const double wanted = std::abs(static_cast<double>(level)) / 256.0;
  const auto& t = LevelTable();
  // Level 256 asks for gain 1.0 and finds step 192. Step 256 is never returned.
  for (int i = 0; i <= 255; ++i) {
    if (t.gain[i] >= wanted) return i;
  }
  return 0;
}

}  // namespace tw
