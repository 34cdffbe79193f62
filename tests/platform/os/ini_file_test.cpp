#include "platform/os/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

TEST(IniFile, ReadsByTheFileRules) {
  test::TempHome home;
  const std::string path = home.File("t.ini");
  // LF-only lines, blanks everywhere, a duplicate key, a duplicate section,
  // a comment, a line without "=", text before the first section.
  ASSERT_TRUE(test::WriteFile(path,
                              "stray=1\n"
                              "[Tonwerk]\n"
                              "  StopMode =  TRUE  \n"
                              "\tRedrawDelay\t=\t20\t\n"
                              "Dup=first\n"
                              "dup=second\n"
                              "; Comment=x\n"
                              "just text\n"
                              "Eq=a=b\n"
                              "Empty=\n"
                              "[ Other ]\n"
                              "K=v\n"
                              "[tonwerk]\n"
                              "Later=ignored\n"));
  TIniFile ini(path);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Tonwerk", "StopMode", "TRUE"},   {"TONWERK", "stopmode", "TRUE"},
      {"Tonwerk", "RedrawDelay", "20"},  {"Tonwerk", "DUP", "first"},
      {"Tonwerk", "Eq", "a=b"},          {"Tonwerk", "Empty", ""},
      {"Tonwerk", "; Comment", "<def>"}, {"Tonwerk", "just text", "<def>"},
      {"Other", "k", "v"},               {"Tonwerk", "Later", "<def>"},
      {"", "stray", "<def>"},            {"Missing", "K", "<def>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ini.ReadSection("tonwerk"),
            (std::vector<std::string>{"StopMode", "RedrawDelay", "Dup", "dup", "Eq", "Empty"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Tonwerk", "Other"}));
  EXPECT_TRUE(ini.ValueExists("TONWERK", "eq"));
  EXPECT_FALSE(ini.ValueExists("Tonwerk", "Nope"));
}

// Every name is written as a key and as a section name into a real file and
// read back by a second reader. A name the check takes always comes back as
// itself with its value; the ones the reader would change (at "=", "]", a
// leading "[" or ";", an outer blank, a line break) never do. Other control
// characters would come back but are refused too: they cannot be typed or
// shown.
TEST(IniFile, TypedNamesTheCheckTakesReadBackAsThemselves) {
  test::TempHome home;
  using K = IniNameKind;
  using F = IniNameFault;
  struct Case {
    std::string name;
    F asKey;
    F asSection;
    bool keyBack;      // the reader gives it back as a key
    bool sectionBack;  // ... as a section
  };
  const Case cases[] = {
      {"Warm hall", F::None, F::None, true, true},
      {"a=b", F::Equals, F::None, false, true},
      {"=", F::Equals, F::None, false, true},
      {"a]b", F::None, F::CloseBracket, true, false},
      {"[Screen]", F::LeadingMark, F::CloseBracket, false, false},
      {"[x", F::LeadingMark, F::None, false, true},
      {";x", F::LeadingMark, F::None, false, true},
      {"x;[y", F::None, F::None, true, true},
      {" lead", F::OuterBlank, F::OuterBlank, false, false},
      {"trail ", F::OuterBlank, F::OuterBlank, false, false},
      {"in side", F::None, F::None, true, true},
      {"two\nlines", F::Control, F::Control, false, false},
      {"cr\rx", F::Control, F::Control, false, false},
      {"\ttab", F::Control, F::Control, false, false},
      {"tab\tin", F::Control, F::Control, true, true},
      {std::string("nul\0x", 5), F::Control, F::Control, true, true},
      {"del\x7F", F::Control, F::Control, true, true},
      {"\x8A\x83\x83\x93", F::None, F::None, true, true},  // code page 932 bytes
      {"\xE6\x98\xA5", F::None, F::None, true, true},       // UTF-8
      {"", F::Empty, F::Empty, false, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(CheckIniName(c.name, K::Key), c.asKey) << i;
    EXPECT_EQ(CheckIniName(c.name, K::Section), c.asSection) << i;
    EXPECT_EQ(IniNameFaultText(c.asKey).empty(), c.asKey == F::None) << i;
    EXPECT_TRUE(c.asKey != F::None || c.keyBack) << i;
    EXPECT_TRUE(c.asSection != F::None || c.sectionBack) << i;

    const std::string path = home.File("names" + std::to_string(i) + ".ini");
    {
      TIniFile writer(path);
      writer.WriteString("Presets", c.name, "value");
      writer.WriteString(c.name, "Key", "value");
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes)) << i;
    const IniDocument reader(std::string(bytes.begin(), bytes.end()));
    const bool keyBack = reader.Keys("Presets") == std::vector<std::string>{c.name} &&
                         reader.Get("Presets", c.name) == std::optional<std::string>("value");
    const bool sectionBack = reader.Sections() == std::vector<std::string>{"Presets", c.name} &&
                             reader.Get(c.name, "Key") == std::optional<std::string>("value");
    EXPECT_EQ(keyBack, c.keyBack) << i << " as a key";
    EXPECT_EQ(sectionBack, c.sectionBack) << i << " as a section";
  }
}

TEST(IniFile, IntegerRule) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},           {"42", true, 42},        {"-7", true, -7},
      {"+7", true, 7},          {"01", true, 1},         {"0x1F", true, 31},
      {"0XfF", true, 255},      {"$10", true, 16},       {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},                  {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0}, {"0x", false, 0},        {"$", false, 0},
      {"", false, 0},           {"12a", false, 0},       {"1 2", false, 0},
      {"yes", false, 0},        {"0x123456789", false, 0}, {"-", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseIniInteger(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  test::TempHome home;
  TIniFile ini(home.File("n.ini"));
  ini.WriteString("S", "Bad", "twelve");
  ini.WriteInteger("S", "Neg", -12);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "Neg", 5), -12);
  EXPECT_EQ(ini.ReadString("S", "Neg", ""), "-12");
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 9), 9);
  // The base boolean is "integer not zero".
  ini.WriteString("S", "B", "2");
  EXPECT_TRUE(ini.ReadBool("S", "B", false));
  ini.WriteBool("S", "B", false);
  EXPECT_EQ(ini.ReadString("S", "B", ""), "0");
}

TEST(IniFile, WritesInPlaceAppendAndNewSection) {
  test::TempHome home;
  const std::string path = home.File("w.ini");
  ASSERT_TRUE(test::WriteFile(path, "[A]\nx = 1\ny=2\n\n[B]\nz=3\n"));
  TIniFile ini(path);
  ini.WriteString("a", "X", "10");   // in place, key keeps its spelling
  ini.WriteString("A", "new", "n");  // appended after the last key of A
  ini.WriteString("C", "c", "4");    // new section at the end
  EXPECT_EQ(test::ReadFile(path),
            "[A]\r\nx=10\r\ny=2\r\nnew=n\r\n\r\n[B]\r\nz=3\r\n\r\n[C]\r\nc=4\r\n");

  EXPECT_TRUE(ini.DeleteKey("A", "Y"));
  EXPECT_TRUE(ini.EraseSection("b"));
  EXPECT_EQ(test::ReadFile(path), "[A]\r\nx=10\r\nnew=n\r\n\r\n[C]\r\nc=4\r\n");
  // Deleting what is not there changes nothing.
  EXPECT_TRUE(ini.DeleteKey("A", "nothing"));
  EXPECT_TRUE(ini.EraseSection("nothing"));
  EXPECT_EQ(ini.ReadSection("B"), std::vector<std::string>{});
}

TEST(IniFile, ValuesAreStoredAsTheBytesGiven) {
  test::TempHome home;
  const std::string path = home.File("b.ini");
  TIniFile ini(path);
  const std::string utf8 = "\xE3\x83\x94\xE3\x82\xA2\xE3\x83\x8E";     // UTF-8 text
  const std::string cp932 = "\x83\x73\x83\x41\x83\x6D";                 // the same, Shift-JIS
  ini.WriteString("EFX", utf8, cp932);
  EXPECT_EQ(ini.ReadString("EFX", utf8, ""), cp932);
  EXPECT_EQ(test::ReadFile(path), "[EFX]\r\n" + utf8 + "=" + cp932 + "\r\n");
}

TEST(IniFile, AWriteNeverAddsLines) {
  test::TempHome home;
  const std::string path = home.File("l.ini");
  TIniFile ini(path);
  ini.WriteString("Screen", "name\r\n[Tonwerk]", "v\nVersion=1");
  EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"Screen"});
  EXPECT_EQ(ini.ReadString("Screen", "name  [Tonwerk]", ""), "v Version=1");
  EXPECT_EQ(test::ReadFile(path), "[Screen]\r\nname  [Tonwerk]=v Version=1\r\n");
}

TEST(IniFile, EraseSectionRemovesEveryCopyOfIt) {
  test::TempHome home;
  const std::string path = home.File("e.ini");
  ASSERT_TRUE(test::WriteFile(path, "[M]\na=1\n[N]\nb=2\n[m]\nc=3\n"));
  TIniFile ini(path);
  ini.EraseSection("M");
  EXPECT_FALSE(ini.SectionExists("M"));
  EXPECT_EQ(ini.ReadString("M", "c", "<def>"), "<def>");
  EXPECT_EQ(test::ReadFile(path), "[N]\r\nb=2\r\n");
}

TEST(IniFile, InstancesOnOneFileSeeEachOthersWrites) {
  test::TempHome home;
  const std::string path = home.File("s.ini");
  TIniFile first(path);
  EXPECT_EQ(first.ReadString("S", "k", "none"), "none");
  {
    // Reached by another spelling of the same path.
    TIniFile second(home.Path() + "./s.ini");
    for (int i = 0; i < 20; ++i) second.WriteInteger("S", "k", i);
  }
  EXPECT_EQ(first.ReadInteger("S", "k", -1), 19);

  // A change by another program is noticed too.
  ASSERT_TRUE(test::WriteFile(path, "[S]\nk=outside\n"));
  EXPECT_EQ(first.ReadString("S", "k", ""), "outside");
}

TEST(IniFile, BatchSavesOnceAtTheEnd) {
  test::TempHome home;
  const std::string path = home.File("batch.ini");
  TIniFile ini(path);
  ini.WriteString("Keep", "k", "v");
  {
    IniBatch batch(ini);
    ini.EraseSection("MTA");
    for (int n = 0; n < 1024; ++n) ini.WriteInteger("MTA", "DC" + std::to_string(n), n);
    EXPECT_EQ(ini.ReadInteger("MTA", "DC1023", -1), 1023) << "reads see the batch";
    EXPECT_EQ(test::ReadFile(path), "[Keep]\r\nk=v\r\n") << "nothing saved yet";
  }
  TIniFile other(path);
  EXPECT_EQ(other.ReadSection("MTA").size(), 1024u);
  EXPECT_EQ(other.ReadInteger("MTA", "DC512", -1), 512);
}

// A snapshot's reads come from the copy it began with: another program's
// change shows only after it, while writes in this process show at once; a
// snapshot over a file not read before takes it as it is then.
// Keys and sections added one after another (at the end, into an earlier
// section, with names that read oddly: a "]", an "=", blanks, a mark) are
// found as a document parsed from the same text finds them, whether the
// lookups are kept up to date or built again.
TEST(IniFile, AddedKeysAreFoundAsInTheSameTextReadAgain) {
  const std::vector<std::string> sections = {"Main", "MAIN", " Tail ", "x]y", "Mid", "x", "G"};
  const std::vector<std::string> keys = {"A", "a", "B=C", " D ", "[E", ";F", "[G]", "H", "B"};
  std::mt19937 rng(57);
  for (int round = 0; round < 40; ++round) {
    IniDocument doc(round % 2 == 0 ? "[Mid]\r\nK=1\r\n\r\n[Main]\r\nA=0\r\n\r\n" : "");
    for (int step = 0; step < 30; ++step) {
      const std::string& section = sections[rng() % sections.size()];
      const std::string& key = keys[rng() % keys.size()];
      doc.Set(section, key, std::to_string(step));
      // Looked up at once (the index as kept) and in the same text read again.
      const IniDocument again(doc.Serialize());
      for (const std::string& s : sections) {
        for (const std::string& k : keys) {
          ASSERT_EQ(doc.Get(s, k), again.Get(s, k)) << "round " << round << " step " << step << " [" << s << "] " << k;
        }
      }
    }
  }
}

TEST(IniFile, ASnapshotReadsOneStateOfTheFile) {
  test::TempHome home;
  const std::string path = home.File("snap.ini");
  ASSERT_TRUE(test::WriteFile(path, "[S]\nk=before\n"));
  TIniFile ini(path);
  {
    const IniSnapshot snapshot(ini);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "before");
    ASSERT_TRUE(test::WriteFile(path, "[S]\nk=outside, and longer\n"));
    EXPECT_EQ(ini.ReadString("S", "k", ""), "before");
    TIniFile other(path);
    EXPECT_EQ(other.ReadString("S", "k", ""), "before") << "every instance on the file";
    {
      const IniSnapshot inner(other);
      ini.WriteString("S", "mine", "1");
    }
    EXPECT_EQ(other.ReadString("S", "mine", ""), "1") << "a write of this process";
    EXPECT_EQ(ini.ReadString("S", "k", ""), "before") << "the outer snapshot still holds";
  }
  // The write saved the copy over the other program's change, as any write
  // of an older copy does; a change after the snapshot is seen again.
  EXPECT_EQ(ini.ReadString("S", "mine", ""), "1");
  ASSERT_TRUE(test::WriteFile(path, "[S]\nk=after\n"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "after");
  TIniFile fresh(home.File("new.ini"));
  ASSERT_TRUE(test::WriteFile(home.File("new.ini"), "[S]\nk=there\n"));
  const IniSnapshot snapshot(fresh);
  EXPECT_EQ(fresh.ReadString("S", "k", ""), "there");
}

// A save that fails, for root as well: the folder refuses the temporary file
// (a read-only file system), or the file may not grow (a full disk).
TEST(IniFile, FailedWriteKeepsTheOldFileAndReadsShowIt) {
  test::TempHome home;
  const std::string path = home.File("x.ini");
  ASSERT_TRUE(test::WriteFile(path, "[S]\nk=old\n"));
  TIniFile ini(path);
  {
    SafeFileFault readOnly(SafeFileStep::kCreate, EROFS);
    EXPECT_FALSE(ini.WriteString("S", "k", "new"));
  }
  EXPECT_EQ(ini.ReadString("S", "k", ""), "old");
  EXPECT_EQ(test::ReadFile(path), "[S]\nk=old\n");
  {
    test::FileSizeLimit full(4);
    EXPECT_FALSE(ini.WriteString("S", "k", "new"));
  }
  EXPECT_EQ(ini.ReadString("S", "k", ""), "old");
  EXPECT_EQ(test::ReadFile(path), "[S]\nk=old\n");
}

// A settings file that is no regular file, or far too large for one, is never
// read (a pipe would block the program, a huge file fill its memory) and
// never saved over: reads give the defaults, writes fail, the file stays.
TEST(IniFile, AFileThatCannotBeReadIsNeverSavedOver) {
  test::TempHome home;
  const std::string pipe = home.File("pipe.ini");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::string huge = home.File("huge.ini");
  ASSERT_TRUE(test::WriteSparseFile(huge, 65ll << 20));
  for (const std::string& path : {pipe, huge}) {
    SCOPED_TRACE(path);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const auto start = std::chrono::steady_clock::now();
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "k", "<def>"), "<def>");
    EXPECT_FALSE(ini.WriteString("S", "k", "new"));
    EXPECT_EQ(ini.ReadString("S", "k", "<def>"), "<def>");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

TEST(IniFile, FailedWriteIsReportedAndNotReadBack) {
  test::TempHome home;
  const std::string folder = home.File("gone");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/x.ini";
  ASSERT_TRUE(test::WriteFile(path, "[S]\nk=old\n"));
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "old");
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  EXPECT_FALSE(ini.WriteString("S", "k", "new"));
  EXPECT_EQ(ini.ReadString("S", "k", "<def>"), "<def>");
}

TEST(IniFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
  test::TempHome home;
  const std::string path = home.File("none.ini");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_EQ(access(path.c_str(), F_OK), -1) << "reading creates nothing";
  EXPECT_TRUE(ini.WriteBool("S", "k", true));
  EXPECT_EQ(test::ReadFile(path), "[S]\r\nk=1\r\n");
}

TEST(IniFileThreads, WritersOnTwoThreadsLoseNothing) {
  test::TempHome home;
  const std::string path = home.File("t.ini");
  auto writer = [&](const char* section) {
    TIniFile ini(path);
    for (int i = 0; i < 50; ++i) ini.WriteInteger(section, "K" + std::to_string(i), i);
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadSection("A").size(), 50u);
  EXPECT_EQ(ini.ReadSection("B").size(), 50u);
}

}  // namespace
}  // namespace tw
