#pragma once
// Instrument definitions: the patches of a MIDI instrument grouped in banks,
// and the note names of its drum kits, read from ".Imd" text files.
//
// File format: lines split at every character below code 32 (runs of them
// vanish, so blank lines do too). Section "IMD" starts with "Name=<title>",
// then bank lines "<i>=<bank section>" numbered 0, 1, 2, ... Each bank section
// starts with "Name=<bank title>", then patch lines "<j>=K,msb,lsb,program,name"
// (K "N" a normal patch, any other letter a drum kit whose name field names
// the kit's section; msb, lsb, program 0..255 or "-"). A kit section starts
// with "Name=<kit name>", then note lines "<note>=<name>". The number before
// "=" of bank and patch lines is not parsed: as many characters as the running
// index has digits, plus one, are dropped. Section headers match without
// regard to case; each lookup searches on from the current position and wraps
// to the start once.
//
// Names (titles, patch and note names) are UTF-8 in memory: text that is not
// valid UTF-8 is taken as code page 932 (the files of the original platform)
// and converted. Each is cut to 32 characters. Section names stay the bytes
// of the file, since they are matched against its headers.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

constexpr int kImdNameLength = 32;
constexpr int kMaxImdBanks = 128;
constexpr int kMaxImdPatches = 4096;
constexpr int kImdNoteCount = 128;

struct TImdDrumMap {
  std::array<std::string, kImdNoteCount> NoteName;
  std::string SectionKey;  // the file's section that holds the kit
};

struct TImdPatch {
  uint8_t IsDrum = 0;
  // bank MSB | bank LSB << 8 | program << 16, each byte 255 when not given.
  int32_t Key = 0xFFFFFF;
  std::string Name;
  std::unique_ptr<TImdDrumMap> DrumMap;  // drum kits only
};

struct TImdBank {
  std::vector<std::unique_ptr<TImdPatch>> Patches;
  int32_t PatchCount() const { return static_cast<int32_t>(Patches.size()); }
  std::string Title;
  std::string SectionName;
};

struct TImdDefinition {
  std::vector<std::unique_ptr<TImdBank>> Banks;
  int32_t BankCount() const { return static_cast<int32_t>(Banks.size()); }
  std::string Title;     // key "Name" of section "IMD"
  std::string FileName;  // upper-case file name without its extension ("GM")
  // The name the file was found under in the folder listing; the file is
  // opened by it ("gm.imd"), while FileName is the key the settings use.
  std::string FoundName;
  bool Wanted = false;
  bool Loaded = false;

  void FreeBanks();
};

// Reads the characters from pos while they are above code 31; when it
// stopped before the end, moves pos past the stopping character and every
// further character below code 32.
std::string ReadTextLine(std::string_view buffer, size_t& pos);

// Finds the line "[" + name + "]" (case-insensitive), searching on from pos
// and wrapping to the start once; on success pos is after that line.
bool FindIniSection(std::string_view buffer, std::string_view name, size_t& pos);

// Parses a whole definition file into def's banks (replacing any). A missing
// bank section gives a bank with an empty title and no patches, a missing kit
// section a kit with an empty name and no note names; malformed lines are
// skipped. Never fails: an empty buffer gives no banks.
void ParseDefinitionBanks(std::string_view buffer, TImdDefinition& def);

// Compares a patch key of a definition (a) with the bank/program key of a
// track (b): a byte 255 on one side matches 0 on the other; a track key of
// 0xFFFFFF (nothing set) matches only 0xFFFFFF.
bool PatchKeyMatches(int32_t definitionKey, int32_t trackKey);

// The first patch of the definition, banks in order and patches in order,
// whose key matches the track key; nullptr when none (or not loaded).
const TImdPatch* FindPatch(const TImdDefinition& def, int32_t trackKey);
// The name of a kit's note, empty for a normal patch or a note outside 0..127.
std::string DrumNoteName(const TImdPatch& patch, int note);

// Display text from the bytes of a definition file: valid UTF-8 as it is,
// anything else converted from code page 932; cut to 32 characters.
std::string ImdDisplayName(std::string_view bytes);

}  // namespace tw
