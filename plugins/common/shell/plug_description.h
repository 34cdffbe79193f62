#pragma once
// What a plug-in library says about itself: the values in which the
// libraries differ (name, version, kind, the entry points it exports, the
// channel counts each entry takes, its state block, power byte and preset
// section, its hold at load and first sample rate), and the table of the
// nineteen libraries of the program.
//
// A library takes its description from the table, so that the values are
// written once:
//   static constexpr tw::plug::TPlugDescription kDescription =
//       tw::plug::LibraryDescription("Amberhall");

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace tw::plug {

// The channel counts an entry point accepts; other counts leave the buffers
// unchanged.
struct TChannels {
  uint32_t Mask = 0;  // bit n: n channels (1 .. 31)
  bool Any = false;   // every count from 1

  constexpr bool Accepts(int n) const {
    return n >= 1 && (Any || (n < 32 && ((Mask >> n) & 1u) != 0));
  }
  // The largest count accepted (for Any: 0, no bound).
  constexpr int Largest() const {
    if (Any) return 0;
    for (int n = 31; n >= 1; --n)
      if (Accepts(n)) return n;
    return 0;
  }
  constexpr bool None() const { return !Any && Mask == 0; }
};

constexpr TChannels ChannelCounts(std::initializer_list<int> counts) {
  TChannels c;
  for (int n : counts)
    if (n >= 1 && n < 32) c.Mask |= 1u << n;
  return c;
}
constexpr TChannels ChannelRange(int first, int last) {
  TChannels c;
  for (int n = first; n <= last; ++n)
    if (n >= 1 && n < 32) c.Mask |= 1u << n;
  return c;
}
inline constexpr TChannels kAnyChannels{0, true};
inline constexpr TChannels kNoChannels{};

// Export sets: 19 = every entry point; 18 = all but SetPlugPath; 15 = all but
// SetPlugPath, GetIsSSynth, PostMIDIMessage and SetCBPostMIDIMessage; 14 = as
// 15 without PostWave.
struct TPlugDescription {
  const char* Name = "";          // the library's name; the caption prefix is Name + two blanks
  const char* PlugName = "";      // GetPlugName: short name, "|", long name
  int32_t Version = 100;          // GetPlugVersion
  int32_t IsSSynth = 0;           // GetIsSSynth: 0 effect, 1 or 2 synth
  int Exports = 15;               // 19, 18, 15 or 14
  TChannels PostWaveChannels;     // counts PostWave processes
  TChannels PostWaveDataChannels; // counts PostWaveData processes
  const char* BlockType = "";     // the state block's record type
  int32_t BlockSize = 0;          // its bytes; 0: a block of variable size
  int32_t PowerByte = -1;         // offset of the power byte; -1: none (always on)
  const char* RegistrySection = "";  // the preset Library's section; "": none
  bool HoldAtLoad = true;         // the hold is set until the first sample rate
  int32_t StartRate = 0;          // PlugRate after loading
  const char* Kind = "";          // what it is, for people
  const char* Folder = "plugin/Effects/";  // where it is installed in the program folder
};

inline constexpr const char* kSynthFolder = "plugin/";
inline constexpr const char* kEffectFolder = "plugin/Effects/";

// The nineteen libraries, in the program's order: five synths, then the effects.
inline constexpr TPlugDescription kPlugLibraries[] = {
    {"Kalvex", "Kalvex|Kalvex", 200, 2, 19, kAnyChannels, ChannelCounts({1, 2}), "TLayerSynthPatch",
     2532, -1, "", true, 0, "layered wavetable synth", kSynthFolder},
    {"Dorine", "Dorine|Dorine", 200, 2, 19, kAnyChannels, ChannelCounts({1, 2}), "TStringSynthPatch",
     2600, -1, "", true, 0, "string-model synth", kSynthFolder},
    {"Pelmor", "Pelmor|Pelmor", 200, 1, 18, kAnyChannels, ChannelCounts({1, 2}), "TAnalogSynthPatch",
     404, -1, "Pelmor", true, 0, "polyphonic analog-style synth", kSynthFolder},
    {"Quillet", "Quillet|Quillet", 200, 1, 18, kAnyChannels, ChannelCounts({1, 2}),
     "TAnalogSynthPatch", 404, -1, "Quillet", true, 0, "monophonic analog-style synth", kSynthFolder},
    {"Noramb", "Noramb|Noramb", 200, 2, 19, ChannelCounts({1, 2}), ChannelCounts({1, 2}),
     "TSamplePlayerState", 0, -1, "", true, 0, "one-shot sample player", kSynthFolder},
    {"Amberhall", "Amberhal|Amberhall", 101, 0, 15, ChannelCounts({1, 2}), ChannelCounts({1, 2}),
     "TReverbParams", 92, 88, "Amberhall", true, 0, "stereo reverb", kEffectFolder},
    {"Ambermote", "Ambermot|Ambermote", 101, 0, 15, ChannelCounts({1, 2}), ChannelCounts({1, 2}),
     "TReverbParams", 92, 88, "Ambermote", true, 0, "light stereo reverb", kEffectFolder},
    {"Vastroom", "Vastroom|Vastroom", 101, 0, 15, ChannelCounts({6}), ChannelCounts({1, 2}),
     "TReverbParams", 92, 88, "Vastroom", true, 0, "5.1 surround reverb", kEffectFolder},
    {"Vastnook", "Vastnook|Vastnook", 101, 0, 15, ChannelCounts({6, 7}), ChannelCounts({1, 2}),
     "TReverbParams", 92, 88, "Vastnook", true, 0, "light 5.1 surround reverb", kEffectFolder},
    {"Vastbase", "Vastbase|Vastbase", 101, 0, 15, ChannelCounts({6}), ChannelCounts({1, 2}),
     "TReverbParams", 92, 88, "Vastbase", true, 0, "5.1 surround reverb", kEffectFolder},
    {"Bandwell", "Bandwell|Bandwell", 101, 0, 15, ChannelRange(1, 7), ChannelCounts({1, 2}),
     "TEqualizerParams", 176, 174, "Bandwell", false, 44100, "equaliser/filter bank", kEffectFolder},
    {"Wobbet", "Wobbet|Wobbet", 101, 0, 15, ChannelRange(1, 7), ChannelCounts({1, 2}),
     "TTremoloVibratoParams", 32, 28, "Wobbet", false, 0, "vibrato/tremolo", kEffectFolder},
    {"Panwise", "Panwise |Panwise", 100, 0, 14, kNoChannels, ChannelCounts({1, 2}),
     "TStereoImageParams", 28, 24, "Panwise", true, 0, "stereo controller", kEffectFolder},
    {"Keyslide", "Keyslide|Keyslide", 100, 0, 14, kNoChannels, ChannelCounts({1, 2}),
     "TPitchShiftParams", 20, 16, "Keyslide", false, 0, "pitch shifter", kEffectFolder},
    {"Levelward", "Levelwrd|Levelward", 100, 0, 15, ChannelCounts({1, 2, 6, 7}),
     ChannelCounts({1, 2}), "TDynamicsParams", 72, 71, "Levelward", true, 48000,
     "dynamics processor", kEffectFolder},
    {"Triclamp", "Triclamp|Triclamp", 100, 0, 14, kNoChannels, ChannelCounts({1, 2}),
     "TMultibandCompParams", 72, 68, "Triclamp", true, 0, "three-band compressor", kEffectFolder},
    {"Specsieve", "Specsiev|Specsieve", 100, 0, 14, kNoChannels, ChannelCounts({1, 2}),
     "TSpectrumFilterParams", 4112, -1, "Specsieve", false, 0, "FFT filter", kEffectFolder},
    {"Echoloom", "Echoloom |Echoloom", 100, 0, 14, kNoChannels, ChannelRange(1, 16),
     "TTapDelayParams", 288, 284, "Echoloom", true, 0, "multi-tap delay", kEffectFolder},
    {"Crestgrit", "Crestgrt|Crestgrit", 100, 0, 14, kNoChannels, ChannelRange(1, 16),
     "TPeakLimiterParams", 72, 68, "Crestgrit", true, 0, "peak driver", kEffectFolder},
};

inline constexpr int kPlugLibraryCount = sizeof kPlugLibraries / sizeof kPlugLibraries[0];

// The table's entry of a library (by name, exact case); a library name that
// is not in the table gives the empty description, which a library's static
// check catches (BlockSize 0 and Exports 15).
constexpr TPlugDescription LibraryDescription(std::string_view name) {
  for (const TPlugDescription& d : kPlugLibraries)
    if (std::string_view(d.Name) == name) return d;
  return TPlugDescription{};
}

// The table's entry by file name without extension, or null.
inline const TPlugDescription* FindPlugLibrary(std::string_view name) {
  for (const TPlugDescription& d : kPlugLibraries)
    if (std::string_view(d.Name) == name) return &d;
  return nullptr;
}

// The nineteen entry points a library may export (GetPlugChanged included,
// which the host does not bind).
inline constexpr const char* kLibraryEntryNames[19] = {
    "Show",          "Hide",           "Start",           "Stop",          "Clear",
    "Destroy",       "SetData",        "GetData",         "SetText",       "SetPlugPath",
    "PostWave",      "PostWaveData",   "GetPlugName",     "GetPlugVersion", "GetActivePlug",
    "GetPlugChanged", "GetIsSSynth",   "PostMIDIMessage", "SetCBPostMIDIMessage"};

// Whether a library of the export set exports the entry point.
constexpr bool ExportsEntry(int exportSet, std::string_view entry) {
  bool known = false;
  for (const char* e : kLibraryEntryNames) known = known || entry == e;
  if (!known || (exportSet != 19 && exportSet != 18 && exportSet != 15 && exportSet != 14))
    return false;
  if (exportSet <= 18 && entry == "SetPlugPath") return false;
  if (exportSet <= 15 && (entry == "GetIsSSynth" || entry == "PostMIDIMessage" ||
                          entry == "SetCBPostMIDIMessage"))
    return false;
  if (exportSet == 14 && entry == "PostWave") return false;
  return true;
}

}  // namespace tw::plug
