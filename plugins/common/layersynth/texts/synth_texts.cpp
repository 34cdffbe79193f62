/*
 * Gives the synth libraries their UI texts. GetUIText looks an id up in a fixed table,
 * GetUITextArg fills the one placeholder a text may carry, and DialogFontChoice returns the
 * editor's font. No state is kept between calls.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "core/texts/ui_text.h"

// The synth libraries' own text unit: the texts their windows show (the
// system-effect editor of their output), in English, and the editor's font.
namespace tw {

namespace {

struct SynthText {
  int32_t Id;
  const char* Text;
};

// Ids are matched exactly, with no ranges, and an id that is missing here yields an empty text.
constexpr SynthText kSynthTexts[] = {
    {0x40180000, "Recall:"},
    {0x40180001, "No effect"},
    {0x40180002, "Active"},
    {0x40180003, "Preview"},
    {0x40180F00, "Insertion effect"},
    {0x40180F01, "Volume"},
    {0x40180F02, "Threshold"},
    {0x40180F03, "Attack"},
    {0x40180F04, "Decay"},
    {0x40180F05, "Release"},
    {0x40180F06, "Input"},
    {0x40180F07, "Ratio"},
    {0x40180F08, "Output"},
    {0x40180F09, "Target"},
    {0x40180F0A, "Frequency"},
    {0x40180F0B, "Curve"},
    {0x40180F0C, "Speed"},
    {0x40180F0D, "Chase coef."},
    {0x40180F0E, "Decay coef."},
    {0x40180F0F, "Level"},
    {0x40180F10, "Gain"},
    {0x40180F11, "Drive level"},
    {0x40180F12, "Depth"},
    {0x40180F13, "Aspect"},
    {0x40180F14, "Predelay"},
    {0x40180F15, "Time"},
    {0x40180F16, "Size"},
    {0x40180F17, "Fineness"},
    {0x40180F18, "High"},
    {0x40180F19, "E.R.delay"},
    {0x40180F1A, "E.R.level"},
    {0x40180F1B, "Time1"},
    {0x40180F1C, "Time2"},
    {0x40180F1D, "Time3"},
    {0x40180F1E, "Level1"},
    {0x40180F1F, "Level2"},
    {0x40180F20, "Level3"},
    {0x40180F21, "Drylevel"},
    {0x40180F22, "Resonance"},
    {0x40180F23, "Centerfreq"},
    {0x40180F24, "Key"},
    {0x40180F25, "Fine"},
    {0x40180F26, "Type"},
    {0x40180F27, "Gain1"},
    {0x40180F28, "Gain2"},
    {0x40180F29, "Gain3"},
    {0x40180F2A, "Hi balance"},
    {0x40180F2B, "HPF freq."},
    {0x40180F2C, "LPF freq."},
    {0x40180F2D, "Deg"},
    {0x40180F2E, "Color"},
    {0x40180F2F, "Lo-Fi"},
    {0x40180F30, "Invalid bits"},
    {0x40180F31, "Input effect name"},
    {0x40180F32, "\"*\" already exists. overwrite?"},
    {0x40180F33, "Max level"},
    {0x40180F34, "Dynamics"},
    {0x40180F35, "Feedback"},
    {0x40180F36, "Gain4"},
    {0x40180F37, "Delay"},
    {0x40180F38, "Stereo link"},
    {0x40180F39, "Aspect L"},
    {0x40180F3A, "Aspect R"},
    {0x40180F3B, "Size L"},
    {0x40180F3C, "Size R"},
    {0x40180F3D, "Cross FB."},
    {0x40180F3E, "Cross Level"},
    {0x40180F3F, "Time L"},
    {0x40180F40, "Time R"},
    {0x40180F41, "Time C"},
    {0x40180F42, "Level L"},
    {0x40180F43, "Level R"},
    {0x40180F44, "Level C"},
    {0x40180F45, "Stereo"},
    {0x40180F46, "Stereo effect"},
    {0x40180F47, "Pitch shift/Time stretch"},
    {0x40180F48, "Pitch"},
    {0x40180F49, "Process Smpl."},
    {0x40180F4A, "Fade. curve"},
    {0x40180F4B, "Surround effect"},
    {0x7F000000, "Cancel"},
    {0x7F000004, "Type:"},
};

}  // namespace

std::string GetUIText(int32_t id) {
  // Searches the table in order, and the first entry with a matching id wins.
  for (const SynthText& t : kSynthTexts)
    if (t.Id == id) return t.Text;
  return std::string();
}

std::string GetUITextArg(int32_t id, std::string_view arg) {
  std::string text = GetUIText(id);
  // Only the first '*' is replaced, and arg goes in as given, so a '*' inside arg is left alone.
  // Example: the overwrite question with arg Pad reads "Pad" already exists. overwrite?
  const size_t star = text.find('*');
  // A text without '*', including the empty text of an unknown id, comes back unchanged and arg is
  // ignored.
  if (star != std::string::npos) text.replace(star, 1, arg);
  return text;
}

// The same fixed values are built anew on each call.
FontChoice DialogFontChoice() { return FontChoice{-11, "MS Sans Serif", 96, 0, true, false, false, false, false}; }

}  // namespace tw
