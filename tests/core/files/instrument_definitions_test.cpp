/*
 * Tests the reader for instrument definition (.imd) files and the application status code that
 * finds, maps, loads and writes back those definitions. The parser tests pass fixture files or
 * inline bytes to ParseDefinitionBanks, and they also drive the line reader, the INI section
 * finder, name cutting and patch key matching directly. The Definitions fixture builds a temporary
 * program folder with an imd folder inside it. The status tests call FindDefinitions first, then
 * LoadUsedDefinitions, FindTrackPatch and WriteImdMap against the same settings file, which is the
 * order those calls rely on.
 */
#include "core/files/instrument_definitions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/settings/app_status.h"
#include "core/settings/settings_file.h"
#include "core/texts/ui_text.h"
#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Reads a named file from the imd folder of the test data.
std::string Fixture(const std::string& name) { return test::ReadFile(test::DataDir() + "imd/" + name); }

// Each call fills a fresh definition, so no banks carry over between parses.
TImdDefinition Parse(const std::string& bytes) {
  TImdDefinition def;
  ParseDefinitionBanks(bytes, def);
  return def;
}

TEST(ImdParser, BanksPatchesAndKits) {
  const TImdDefinition def = Parse(Fixture("gm.imd"));
  ASSERT_EQ(def.BankCount(), 2);
  const TImdBank& tones = *def.Banks[0];
  EXPECT_EQ(tones.SectionName, "GM Bank");
  EXPECT_EQ(tones.Title, "Capital Tones");
  ASSERT_EQ(tones.PatchCount(), 6);
  struct Row {
    int32_t key;
    const char* name;
  } rows[] = {{0x00FFFF, "Piano 1"},      {0x05FFFF, "Any Bank 5"},       {0x050000, "E.Piano 2"},
              {0x04FF08, "Detuned EP 1"}, {0x030201, "Name, with comma"}, {0x07FFFF, "Bad numbers"}};
  // The expected keys and names follow the patch lines in file order. The "Bad numbers" line still
  // yields a patch.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(tones.Patches[i]->IsDrum, 0);
    EXPECT_EQ(tones.Patches[i]->Key, rows[i].key) << i;
    EXPECT_EQ(tones.Patches[i]->Name, rows[i].name) << i;
  }

  const TImdBank& drums = *def.Banks[1];
  EXPECT_EQ(drums.Title, "Drum Sets") << "section names match in any case";
  ASSERT_EQ(drums.PatchCount(), 2);
  const TImdPatch& standard = *drums.Patches[0];
  EXPECT_EQ(standard.IsDrum, 1);
  EXPECT_EQ(standard.Key, 0x00FFFF);
  EXPECT_EQ(standard.Name, "Standard Set");
  // ASSERT stops the test here, so a missing map is never dereferenced below.
  ASSERT_TRUE(standard.DrumMap);
  EXPECT_EQ(standard.DrumMap->SectionKey, "STANDARD");
  EXPECT_EQ(DrumNoteName(standard, 36), "Kick 1");
  EXPECT_EQ(DrumNoteName(standard, 38), "Snare 1") << "a tab ends a line";
  EXPECT_EQ(DrumNoteName(standard, 42), "Closed HH");
  // Note 127 has no entry, and 128 is past the note range; both give an empty name.
  EXPECT_EQ(DrumNoteName(standard, 127), "");
  EXPECT_EQ(DrumNoteName(standard, 128), "") << "note 128 ignored";
  EXPECT_EQ(drums.Patches[1]->Name, "Room Set");
  EXPECT_EQ(DrumNoteName(*drums.Patches[1], 36), "Room Kick");
  // A tone patch has no drum map, and the lookup still returns an empty name rather than failing.
  EXPECT_EQ(DrumNoteName(*tones.Patches[0], 36), "");
}

TEST(ImdParser, NumberingGapsAndMissingSections) {
  const TImdDefinition def = Parse(Fixture("broken.imd"));
  ASSERT_EQ(def.BankCount(), 4);
  // Bank lines are taken by position: the index is not parsed, only its
  // length in digits (plus "=") is dropped.
  EXPECT_EQ(def.Banks[0]->SectionName, "Bank A");
  EXPECT_EQ(def.Banks[1]->SectionName, "Bank B");
  EXPECT_EQ(def.Banks[2]->SectionName, "=Bank C");
  EXPECT_EQ(def.Banks[3]->SectionName, "Missing");
  // Missing sections: empty title, no patches.
  EXPECT_EQ(def.Banks[2]->Title, "");
  EXPECT_EQ(def.Banks[2]->PatchCount(), 0);
  EXPECT_EQ(def.Banks[3]->Title, "");
  EXPECT_EQ(def.Banks[3]->PatchCount(), 0);
  EXPECT_EQ(def.Banks[1]->Title, "B");
  EXPECT_EQ(def.Banks[1]->PatchCount(), 0);

  const TImdBank& a = *def.Banks[0];
  // Bank A's short line produced no patch, so the kit below sits at index 2.
  ASSERT_EQ(a.PatchCount(), 3) << "the short line is skipped and the next takes its index";
  EXPECT_EQ(a.Patches[0]->Name, "First");
  EXPECT_EQ(a.Patches[1]->Name, "Second");
  EXPECT_EQ(a.Patches[1]->Key, 0x020000);
  EXPECT_EQ(a.Patches[2]->IsDrum, 1) << "any letter but N is a kit";
  EXPECT_EQ(a.Patches[2]->Name, "") << "a kit whose section is missing has no name";
  EXPECT_EQ(DrumNoteName(*a.Patches[2], 36), "");
}

TEST(ImdParser, ShiftJisNamesAndDegenerateFiles) {
  const TImdDefinition sc = Parse(Fixture("sc.IMD"));
  ASSERT_EQ(sc.BankCount(), 1);
  EXPECT_EQ(sc.Banks[0]->Title, "メイン");
  EXPECT_EQ(sc.Banks[0]->Patches[0]->Name, "グランドピアノ");

  // Inputs that have no bank lines, no sections, or only a header all parse to zero banks.
  for (const char* bytes : {"", "\0\0\0", "[IMD]", "[IMD]\nName=x", "[imd]\r\n\r\n[", "no sections at all"}) {
    EXPECT_EQ(Parse(bytes).BankCount(), 0) << bytes;
  }
  // At most 128 banks and 4096 patches; further lines are ignored.
  std::string banks = "[IMD]\nName=x\n";
  // Two bank lines past the limit; a separate case puts four patch lines past the patch limit.
  for (int i = 0; i < 130; ++i) banks += std::to_string(i) + "=B" + std::to_string(i) + "\n";
  EXPECT_EQ(Parse(banks).BankCount(), kMaxImdBanks);
  std::string patches = "[IMD]\nName=x\n0=B\n[B]\nName=b\n";
  for (int j = 0; j < 4100; ++j) patches += std::to_string(j) + "=N,0,0,1,p\n";
  const TImdDefinition big = Parse(patches);
  ASSERT_EQ(big.BankCount(), 1);
  EXPECT_EQ(big.Banks[0]->PatchCount(), kMaxImdPatches);
}

TEST(ImdParser, NamesAreCutToThirtyTwoCharacters) {
  // The cut counts characters, not bytes: 40 kana that take three UTF-8 bytes each come back as 32
  // kana.
  EXPECT_EQ(ImdDisplayName(std::string(40, 'a')), std::string(32, 'a'));
  std::string kana;
  for (int i = 0; i < 40; ++i) kana += "ア";
  std::string cut;
  for (int i = 0; i < 32; ++i) cut += "ア";
  EXPECT_EQ(ImdDisplayName(kana), cut);
  EXPECT_EQ(ImdDisplayName("\x83\x41"), "ア") << "code page 932 is converted";
}

TEST(ImdParser, LineAndSectionReaders) {
  // The buffer mixes CRLF and LF endings, includes a blank line and tab separators, and its last
  // line has no line ending.
  const std::string buf = "[A]\r\n\r\nx=1\t\t[B]\n[C]";
  size_t pos = 0;
  EXPECT_EQ(ReadTextLine(buf, pos), "[A]");
  // The blank line after "[A]" is skipped rather than returned as an empty line. The two tabs end
  // "x=1" and are both consumed.
  EXPECT_EQ(ReadTextLine(buf, pos), "x=1");
  EXPECT_EQ(ReadTextLine(buf, pos), "[B]");
  EXPECT_EQ(ReadTextLine(buf, pos), "[C]");
  EXPECT_EQ(pos, buf.size());
  // At the end of the buffer the reader returns an empty line and pos stays put.
  EXPECT_EQ(ReadTextLine(buf, pos), "");

  pos = 10;  // inside "x=1": the search wraps to the start once
  // Section names match regardless of case. On success pos is just past the header line, so the
  // next read gets the section's first line.
  EXPECT_TRUE(FindIniSection(buf, "a", pos));
  EXPECT_EQ(ReadTextLine(buf, pos), "x=1");
  // "[C]" is the last line and has no line ending, so pos ends exactly at the buffer size.
  EXPECT_TRUE(FindIniSection(buf, "c", pos));
  EXPECT_EQ(pos, buf.size());
  pos = 5;
  EXPECT_FALSE(FindIniSection(buf, "D", pos));
  pos = 0;
  EXPECT_FALSE(FindIniSection("", "A", pos));
  pos = 0;
  EXPECT_FALSE(FindIniSection(" [A]", "A", pos)) << "nothing else on the header line";
}

TEST(ImdParser, PatchKeyMatchesTruthTable) {
  struct Case {
    int32_t definition;
    int32_t track;
    bool match;
  } cases[] = {
      {0x050000, 0x050000, true},   // equal
      {0x05FFFF, 0x050000, true},   // not given in the definition matches track 0
      {0x05FFFF, 0x05FFFF, true},   // track bank not set
      {0x050000, 0x05FFFF, true},   // not set on the track matches definition 0
      {0x05FFFF, 0x050001, false},  // 255 matches only 0
      {0x050101, 0x05FFFF, false},
      {0xFFFFFF, 0xFFFFFF, true},   // nothing set matches only all-unset
      {0x000000, 0xFFFFFF, false},
      {0xFFFFFF, 0x000000, true},   // not symmetric
      {0x060000, 0x050000, false},
      {0x05FF00, 0x0500FF, true},
  };
  // The hex operands are streamed into the failure message, so a failing case names both keys.
  for (const Case& c : cases) {
    EXPECT_EQ(PatchKeyMatches(c.definition, c.track), c.match)
        << std::hex << c.definition << " / " << c.track;
  }
}

// A program folder with an "imd" folder and the settings file.
struct DefinitionsFixture : ::testing::Test {
  // Members initialise in declaration order. The temporary home must exist before imd and the
  // settings file name are derived from it.
  test::TempHome home;
  std::string imd = home.File("imd");
  TIniFileB ini{SettingsFileName()};

  void SetUp() override {
    ASSERT_EQ(mkdir(imd.c_str(), 0755), 0);
    // Only the three fixture files count as definitions. readme.txt is skipped, and so is the
    // directory named sub.imd, whose inner file is never found.
    for (const char* name : {"gm.imd", "broken.imd", "sc.IMD"}) {
      ASSERT_TRUE(test::WriteFile(imd + "/" + name, Fixture(name)));
    }
    ASSERT_TRUE(test::WriteFile(imd + "/readme.txt", "not a definition"));
    ASSERT_EQ(mkdir((imd + "/sub.imd").c_str(), 0755), 0);
    ASSERT_TRUE(test::WriteFile(imd + "/sub.imd/inner.imd", Fixture("gm.imd")));
  }
};

using Definitions = DefinitionsFixture;

TEST_F(Definitions, FoundSortedAndAssigned) {
  // Each DC entry maps an index to a definition name. Lowercase "sc" resolves to SC, while an
  // unknown or empty name falls back to GM, as the map checks below show.
  ini.WriteString(kImdSection, "DC5", "sc");
  ini.WriteString(kImdSection, "DC6", "unknown");
  ini.WriteString(kImdSection, "DC7", "");
  ini.WriteString(kImdSection, "DC1023", "BROKEN");
  TAppStatus status;
  // File names are uppercased without their extension and sorted, giving BROKEN, GM, SC. FoundName
  // keeps the name as it appears on disk.
  EXPECT_EQ(status.FindDefinitions(ini), 3);
  EXPECT_EQ(status.ImdFolder, imd);
  ASSERT_EQ(status.Definitions.size(), 3u);
  EXPECT_EQ(status.Definitions[0]->FileName, "BROKEN");
  EXPECT_EQ(status.Definitions[1]->FileName, "GM");
  EXPECT_EQ(status.Definitions[1]->FoundName, "gm.imd");
  EXPECT_EQ(status.Definitions[2]->FileName, "SC");
  EXPECT_EQ(status.Definitions[1]->Title, "General MIDI");
  EXPECT_EQ(status.Definitions[2]->Title, "ピアノ音源");
  // Finding reads only the titles; no banks are loaded yet.
  for (auto& def : status.Definitions) EXPECT_FALSE(def->Loaded);

  const auto& map = status.DefinitionMap->DefIndex;
  EXPECT_EQ(map[0], 1) << "no key: GM";
  EXPECT_EQ(map[5], 2);
  EXPECT_EQ(map[6], 1) << "unknown name: GM";
  EXPECT_EQ(map[7], 1) << "empty name: GM";
  EXPECT_EQ(map[1023], 0);
  for (const std::string& name : status.DefinitionMap->Names) EXPECT_TRUE(name.empty());

  // Only the definitions in use are read; the hint names each.
  std::vector<std::string> hints;
  status.OnLoadingDefinition = [&](const std::string& text) { hints.push_back(text); };
  status.LoadUsedDefinitions();
  EXPECT_TRUE(status.DefinitionsLoaded);
  // One hint per definition in use, in definition order, each using its title.
  EXPECT_EQ(hints, (std::vector<std::string>{"Loading... Broken", "Loading... General MIDI",
                                             "Loading... ピアノ音源"}));
  EXPECT_EQ(status.Definitions[1]->BankCount(), 2);

  // Both 0x05FFFF "Any Bank 5" and 0x050000 "E.Piano 2" match track key 0x050000. The first one in
  // patch order wins.
  const TImdPatch* patch = status.FindTrackPatch(0, 0, 0x050000);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->Name, "Any Bank 5") << "the first match in bank and patch order";
  EXPECT_EQ(status.FindTrackPatch(0, 5, 0x000000)->Name, "グランドピアノ");
  EXPECT_EQ(status.FindTrackPatch(0, 0, 0x0A0000), nullptr);
  EXPECT_EQ(status.FindTrackPatch(64, 0, 0x050000), nullptr) << "soft-synth ports have none";

  // Everything switched to SC: the others are freed, SC stays loaded.
  status.DefinitionMap->DefIndex.fill(2);
  hints.clear();
  status.LoadUsedDefinitions();
  EXPECT_TRUE(hints.empty());
  EXPECT_FALSE(status.Definitions[0]->Loaded);
  EXPECT_FALSE(status.Definitions[1]->Loaded);
  EXPECT_EQ(status.Definitions[1]->BankCount(), 0);
  EXPECT_TRUE(status.Definitions[2]->Loaded);

  // The map written back holds only the entries that are not GM.
  status.DefinitionMap->DefIndex.fill(1);
  status.DefinitionMap->DefIndex[3] = 2;
  status.DefinitionMap->DefIndex[40] = 0;
  // A stale DC900 entry is removed when the map is written back. Only DC3 (SC) and DC40 (BROKEN)
  // remain, because the GM entries are not written.
  ini.WriteString(kImdSection, "DC900", "SC");
  WriteImdMap(ini, status);
  EXPECT_EQ(ini.ReadSection(kImdSection), (std::vector<std::string>{"DC3", "DC40"}));
  EXPECT_EQ(ini.ReadString(kImdSection, "DC40", ""), "BROKEN");
}

TEST_F(Definitions, FileGoneBeforeLoadingHasNoBanks) {
  TAppStatus status;
  ASSERT_EQ(status.FindDefinitions(ini), 3);
  // The file vanishes between finding and loading. The definition is still marked loaded but has
  // no banks, so lookups return null.
  ASSERT_EQ(unlink((imd + "/gm.imd").c_str()), 0);
  status.LoadUsedDefinitions();
  EXPECT_TRUE(status.Definitions[1]->Loaded);
  EXPECT_EQ(status.Definitions[1]->BankCount(), 0);
  EXPECT_EQ(status.FindTrackPatch(0, 0, 0x050000), nullptr);
}

TEST_F(Definitions, WithoutGmTheFirstDefinitionIsTheFallback) {
  ASSERT_EQ(unlink((imd + "/gm.imd").c_str()), 0);
  TAppStatus status;
  ASSERT_EQ(status.FindDefinitions(ini), 2);
  // Without GM, index 0 (BROKEN, the first in sorted order) is what every map entry falls back to.
  EXPECT_EQ(status.DefinitionMap->DefIndex[0], 0);
  EXPECT_EQ(status.DefinitionMap->DefIndex[1023], 0);
}

TEST_F(Definitions, AtMost512AreTaken) {
  // 520 empty files named z1000 to z1519 sort after the three fixtures. The 512 taken are those
  // three plus z1000 to z1508, so the last is Z1508.
  for (int i = 0; i < 520; ++i) {
    ASSERT_TRUE(test::WriteFile(imd + "/z" + std::to_string(1000 + i) + ".imd", ""));
  }
  TAppStatus status;
  EXPECT_EQ(status.FindDefinitions(ini), 512);
  EXPECT_EQ(status.Definitions.back()->FileName, "Z1508");
}

TEST(DefinitionsWithoutFolder, ProgramFolderIsSearched) {
  test::TempHome home;
  TIniFileB ini(SettingsFileName());
  TAppStatus status;
  EXPECT_EQ(status.FindDefinitions(ini), 0);
  // With no imd folder, the program folder itself is searched; ImdFolder has no trailing slash.
  EXPECT_EQ(status.ImdFolder + "/", ProgramFolder());
  for (int32_t index : status.DefinitionMap->DefIndex) ASSERT_EQ(index, 0);
  status.LoadUsedDefinitions();
  EXPECT_FALSE(status.DefinitionsLoaded) << "nothing to load";
  EXPECT_EQ(status.FindTrackPatch(0, 0, 0), nullptr);

  // The extension matches regardless of case, so GM.Imd is found. FindDefinitions can be called
  // again on the same status.
  ASSERT_TRUE(test::WriteFile(home.File("GM.Imd"), Fixture("gm.imd")));
  EXPECT_EQ(status.FindDefinitions(ini), 1);
  status.LoadUsedDefinitions();
  EXPECT_EQ(status.FindTrackPatch(0, 0, 0x00FFFF)->Name, "Piano 1");
}

TEST(AppStatus, Construction) {
  TAppStatus status;
  EXPECT_EQ(status.EditorTrackSet, -1);
  EXPECT_FALSE(status.TrackWindowOpen || status.MixerOpen || status.SpectrumOpen);
  EXPECT_EQ(status.DefinitionCount, 0);
  EXPECT_FALSE(status.DefinitionsLoaded);
  // Each effect code takes four characters, so the strings hold 44 and 54 entries.
  EXPECT_EQ(status.InsertEffectCodes.size(), 44u * 4);
  EXPECT_EQ(status.SysEffectCodes.size(), 54u * 4);
  EXPECT_EQ(status.SysEffectCodes.substr(status.SysEffectCodes.size() - 4), "7000");
  status.SetFocusStrip(7);
  EXPECT_EQ(status.GetFocusStrip(), 7);
  // With no definitions found, both the negative index and index 0 return null.
  EXPECT_EQ(status.DefinitionFor(-1), nullptr);
  EXPECT_EQ(status.DefinitionFor(0), nullptr);
}

}  // namespace
}  // namespace tw
