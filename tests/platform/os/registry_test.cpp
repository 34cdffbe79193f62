// The registry stand-in: keys as ini-style files under $XDG_CONFIG_HOME/Osmerk.

#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_home.h"

namespace tw {
namespace {

// Each test gets a fresh temporary home with a config folder under it, and config.Osmerk() is the
// folder RegistryFolder() must return. Home is declared first, so it is built before config(home)
// uses it.
class Registry : public ::testing::Test {
 protected:
  Registry() : config(home) {}
  test::TempHome home;
  test::TempConfig config;
};

TEST_F(Registry, AKeyIsAFileOfTheRegistryFolderAndItsSubKeysAreSections) {
  EXPECT_EQ(RegistryFolder(), config.Osmerk());
  // The part after "Software\\Osmerk\\" names the file Amberhall.ini, and the sub-keys are
  // sections in that file.
  TRegIniFile reg("Software\\Osmerk\\Amberhall");
  ASSERT_TRUE(reg.Valid());
  EXPECT_EQ(reg.FileName(), config.Osmerk() + "Amberhall.ini");
  EXPECT_FALSE(std::filesystem::exists(reg.FileName()));  // reading creates nothing
  EXPECT_EQ(reg.ReadString("Amberhall", "Hall", "none"), "none");
  EXPECT_FALSE(reg.ReadBool("Preset", "Exists", false));

  ASSERT_TRUE(reg.WriteString("Amberhall", "Hall", "00FF10"));
  ASSERT_TRUE(reg.WriteBool("Preset", "Exists", true));
  EXPECT_EQ(test::ReadFile(reg.FileName()), "[Amberhall]\r\nHall=00FF10\r\n\r\n[Preset]\r\nExists=1\r\n");
  // The key prefix matches without regard to case.
  TRegIniFile again("software\\osmerk\\Amberhall");  // the prefix in any case
  EXPECT_EQ(again.ReadString("AMBERHALL", "hall", ""), "00FF10");  // names in any case
  EXPECT_TRUE(again.ReadBool("Preset", "Exists", false));
  EXPECT_TRUE(again.ValueExists("Amberhall", "HALL"));

  // Writing under "HALL" updates the existing key in place and keeps its first spelling "Hall", so
  // the section still lists a single key.
  ASSERT_TRUE(again.WriteString("Amberhall", "HALL", "11"));  // the same value
  EXPECT_EQ(reg.ReadSection("Amberhall"), (std::vector<std::string>{"Hall"}));
  EXPECT_EQ(reg.ReadString("Amberhall", "Hall", ""), "11");
  ASSERT_TRUE(reg.DeleteKey("Amberhall", "hall"));
  EXPECT_TRUE(reg.ReadSection("Amberhall").empty());
}

TEST_F(Registry, NothingIsWrittenOutsideTheRegistryFolder) {
  // The refused keys are an empty or dot last part, a nested or path-like last part, a different
  // prefix and the empty key.
  const char* refused[] = {"Software\\Osmerk\\",          "Software\\Osmerk\\..",
                           "Software\\Osmerk\\.",         "Software\\Osmerk\\a\\b",
                           "Software\\Osmerk\\../escape", "Software\\Other\\x",
                           "Osmerk\\x",                   "",
                           "Software\\Osmerk\\/etc/passwd"};
  for (const char* key : refused) {
    SCOPED_TRACE(key);
    TRegIniFile reg(key);
    EXPECT_FALSE(reg.Valid());
    EXPECT_FALSE(reg.WriteString("s", "n", "v"));
    EXPECT_EQ(reg.ReadString("s", "n", "d"), "d");
    EXPECT_TRUE(reg.ReadSection("s").empty());
  }
  // A refused key creates nothing, not even the config folder, and the home stays empty.
  EXPECT_FALSE(std::filesystem::exists(config.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(home.Path()));
}

TEST_F(Registry, AwkwardNamesAndValuesReadBackAsTyped) {
  // Each name serves as section, key and, with a trailing blank, value. The names include ini
  // marks, outer blanks, line breaks, percent signs and the empty name.
  const std::string awkward[] = {"a=b",  "[Section]", ";comment", " lead",  "trail ", "\ttab\t",
                                 "cr\rlf\n", "100%",  "%3D",       "%",       "x]y",    "=",
                                 "\x82\xA0\x82\xA2 kana", "",      "  "};
  TRegIniFile reg("Software\\Osmerk\\Odd");
  for (const std::string& name : awkward) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(reg.WriteString(name, name, name + " value "));
  }
  TRegIniFile again("Software\\Osmerk\\Odd");
  for (const std::string& name : awkward) {
    SCOPED_TRACE(name);
    EXPECT_EQ(again.ReadString(name, name, "?"), name + " value ");
    EXPECT_EQ(again.ReadSection(name), std::vector<std::string>{name});
  }
  // A header and a value line per sub-key, blank lines between: nothing a
  // name holds breaks the file's lines.
  const std::string text = test::ReadFile(again.FileName());
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  // Fifteen sections each give a header line and a value line, with 14 blank lines between them,
  // so 3*15-1 = 44 line ends.
  EXPECT_EQ(lines, 3 * std::size(awkward) - 1);
}

TEST_F(Registry, NamesEncodeAndDecode) {
  struct Case {
    const char* name;
    const char* stored;
  };
  // The percent escapes cover the characters an ini reader would change. The empty name is stored
  // as a lone "%", and "%" itself becomes "%25".
  const Case cases[] = {{"Plain Name", "Plain Name"}, {"a=b", "a%3Db"},   {" x ", "%20x%20"},
                        {"50%", "50%25"},             {"", "%"},          {"[s]", "%5Bs%5D"},
                        {"a;b", "a%3Bb"},             {"l\nf", "l%0Af"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeRegistryName(c.name), c.stored);
    EXPECT_EQ(DecodeRegistryName(c.stored), c.name);
  }
  // A "%" that starts no escape, from a file edited by hand, stays as it is.
  EXPECT_EQ(DecodeRegistryName("100%"), "100%");
  EXPECT_EQ(DecodeRegistryName("%zz%4"), "%zz%4");
  // Escapes decode with lower-case hex as well.
  EXPECT_EQ(DecodeRegistryName("%3d"), "=");
  // Only the outer blanks of a value are escaped, because "=", ";" and "[" inside a value read
  // back unchanged.
  EXPECT_EQ(EncodeRegistryValue("a=b;[c]"), "a=b;[c]");
  EXPECT_EQ(EncodeRegistryValue(" v "), "%20v%20");
}

TEST_F(Registry, AWriteThatCannotBeSavedFailsAndKeepsTheFile) {
  TRegIniFile reg("Software\\Osmerk\\Locked");
  ASSERT_TRUE(reg.WriteString("S", "kept", "1"));
  const std::string before = test::ReadFile(reg.FileName());
  // A plain file where the folder of the temporary save would be made fails
  // every save, for root too: replace the folder by a file.
  std::filesystem::rename(config.Osmerk(), home.File("moved"));
  // A regular file where the folder stood makes the save fail. Once the folder is put back, its
  // file still holds the earlier bytes.
  ASSERT_TRUE(test::WriteFile(config.Path() + "/Osmerk", "not a folder"));
  EXPECT_FALSE(reg.WriteString("S", "lost", "2"));
  std::filesystem::remove(config.Path() + "/Osmerk");
  std::filesystem::rename(home.File("moved"), config.Osmerk());
  EXPECT_EQ(test::ReadFile(reg.FileName()), before);
}

}  // namespace
}  // namespace tw
