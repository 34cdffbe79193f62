/*
 * Tests how the program settings file is read, clamped and written back. SettingsValues is the
 * plain record that ReadSettings fills from the file. The Write* functions store groups of its
 * fields, and TAppSetting and the sequencer core receive copies of it. The fixture builds a fresh
 * program folder for each test and opens a TIniFileB on the settings file in it. Put lets a test
 * plant raw file text to exercise parsing of damaged or older files. The rules covered are the
 * boolean and colour parsing, per-key ranges, first-run adjustments, keys left out at their
 * default, and the effect-preset seeding.
 */
#include "core/settings/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/settings/app_setting.h"
#include "core/texts/log.h"
#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"
#include "platform/os/program_folder.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

// A settings file in a fresh program folder.
struct SettingsFixture : ::testing::Test {
  test::TempHome home;
  // Declared after home, so SettingsFileName already points into the temporary folder when the
  // file object is built.
  TIniFileB ini{SettingsFileName()};

  void Put(const std::string& text) { ASSERT_TRUE(test::WriteFile(SettingsFileName(), text)); }
  std::string FileText() const { return test::ReadFile(SettingsFileName()); }
};

using SettingsFile = SettingsFixture;

// Only a case-insensitive "true" (a trailing space allowed) or exactly "1" reads as true. "01",
// "2" and "yes" read as false. An empty value counts as missing and gives the default. Keys match
// without regard to case, since "K" is written and "k" is read.
TEST_F(SettingsFile, BooleanRule) {
  struct Case {
    const char* text;  // nullptr: key missing
    bool withDefaultFalse;
    bool withDefaultTrue;
  } cases[] = {
      {"TRUE", true, true}, {"true", true, true},   {"tRuE", true, true},   {"1", true, true},
      {"01", false, false}, {"0", false, false},    {"2", false, false},    {"yes", false, false},
      {"", false, true},    {nullptr, false, true}, {"TRUE ", true, true},  {"FALSE", false, false},
  };
  for (const Case& c : cases) {
    ini.EraseSection("T");
    if (c.text != nullptr) ini.WriteString("T", "K", c.text);
    EXPECT_EQ(ini.ReadBool("T", "K", false), c.withDefaultFalse) << (c.text ? c.text : "missing");
    EXPECT_EQ(ini.ReadBool("T", "k", true), c.withDefaultTrue) << (c.text ? c.text : "missing");
  }
  ini.WriteBool("T", "W", true);
  // WriteBool stores true as "1", which the rule above reads back as true.
  EXPECT_EQ(ini.ReadString("T", "W", ""), "1");
}

// The colour is up to eight hex digits with no prefix or sign. Anything else, or a missing key,
// gives 8404992, the value of hex 804000 as the cases show. Writing always produces eight
// upper-case digits, so 0x00A0B0C becomes "000A0B0C".
TEST_F(SettingsFile, ColourKey) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"FF", 255},           {"804000", 8404992}, {"00804000", 8404992}, {"ff00ff", 0xFF00FF},
      {"zz", 8404992},       {"0xFF", 8404992},   {"-1", 8404992},       {"123456789", 8404992},
      {nullptr, 8404992},
  };
  for (const Case& c : cases) {
    ini.DeleteKey(kMainSection, "WaveColor");
    if (c.text != nullptr) ini.WriteString(kMainSection, "WaveColor", c.text);
    EXPECT_EQ(ReadSettings(ini).WaveColor, c.expected) << (c.text ? c.text : "missing");
  }
  SettingsValues v;
  v.WaveColor = 0x00A0B0C;
  WriteEnvironmentSettings(ini, v);
  EXPECT_EQ(ini.ReadString(kMainSection, "WaveColor", ""), "000A0B0C");
  EXPECT_EQ(ReadSettings(ini).WaveColor, 0x00A0B0C);
}

TEST_F(SettingsFile, MissingFileGivesTheFirstRunState) {
  const SettingsValues v = ReadSettings(ini);
  // Reading a missing file must not create it, or the next start would no longer be a first run.
  EXPECT_EQ(access(SettingsFileName().c_str(), F_OK), -1) << "reading creates no file";
  EXPECT_TRUE(v.FirstRun());
  EXPECT_FALSE(v.LoadSuccessful);
  EXPECT_EQ(v.Version, 240);
  EXPECT_EQ(v.WallPaper, ProgramFolder() + "wall.bmp");
  EXPECT_EQ(v.ProjPath, ProgramFolder());
  EXPECT_TRUE(v.Smooth && v.PeakHold && v.TTWall && v.AutoBackup && v.LoadTrack && v.PropertyExist);
  EXPECT_FALSE(v.KeyboardColor || v.QuickARec || v.LoadWave || v.UseASIO || v.CloseMIDIOnDeactivate);
  EXPECT_EQ(v.WaveColor, 8404992);
  EXPECT_EQ(v.OpenWindowOnDblClick, 1);
  EXPECT_EQ(v.InDevice[0], 0);
  EXPECT_EQ(v.OutDevice[0], 0);
  EXPECT_EQ(v.InDevice[1], -1);
  EXPECT_EQ(v.OutDevice[63], -1);
  EXPECT_EQ(v.ClockInDev, -1);
  EXPECT_EQ(v.MTCFrame, 3);
  EXPECT_EQ(v.RecMode, 1);
  EXPECT_EQ(v.RecCountOff, 2);
  EXPECT_TRUE(v.PlayOnShattle);
  // The metronome data packs note plus velocity times 256, so 32549 is note 37 at velocity 127 and
  // 20517 is note 37 at velocity 80. Message packs status 0x90, note and velocity, without the
  // channel.
  EXPECT_EQ(v.MetroNote[0].Data(), 32549);
  EXPECT_EQ(v.MetroNote[1].Data(), 20517);
  EXPECT_EQ(v.MetroNote[0].Message(), 0x7F2590u);
  EXPECT_EQ(v.MetroNote[0].Channel, 9);
  // CC entries default to 128, one past the highest controller number.
  EXPECT_EQ(v.CC[0], 128);
  EXPECT_EQ(v.CC[16], 128);
  EXPECT_EQ(v.CenterC, 4);
  EXPECT_EQ(v.WInDevice[0], 0);
  EXPECT_EQ(v.WInDevice[31], -1);
  EXPECT_TRUE(v.ActiveCard[0]);
  EXPECT_FALSE(v.ActiveCard[7]);
  EXPECT_EQ(v.PlayBufSize, 8192);
  EXPECT_EQ(v.FileBufSize, 524288);
  EXPECT_EQ(v.PlayMode, 1);
  EXPECT_EQ(v.LevelResolution, 96);
  EXPECT_TRUE(v.Panels[static_cast<size_t>(PanelSwitch::MVCStatus)]);
  EXPECT_FALSE(v.Panels[static_cast<size_t>(PanelSwitch::MVCMetro)]);
  EXPECT_TRUE(v.InputFilter[108]);
  EXPECT_FALSE(v.InputFilter[109]);
  EXPECT_FALSE(v.Logging);
  EXPECT_EQ(v.TimeOutDelay, 1);
  EXPECT_EQ(v.RedrawDelay, 20);
  EXPECT_EQ(v.ATimeOutDelay, 5);
  EXPECT_EQ(v.RedrawPriority, 5);
  EXPECT_EQ(v.ATimeOutPriority, 1);
}

// Each case writes one key, reads it, then deletes it, so no case sees another's key. Some keys
// clamp into their range (DefaultDevice 500 becomes 319, MTCFrame -1 becomes 0). Others fall back
// to a fixed value (ClockInDev 64 becomes -1, FileBufSize -1 becomes 65536, an unreadable Version
// becomes 240).
TEST_F(SettingsFile, RangesAppliedOnReading) {
  struct Case {
    const char* key;
    const char* text;
    int32_t SettingsValues::*field;
    int32_t expected;
  } cases[] = {
      {"DefaultDevice", "500", &SettingsValues::DefaultDevice, 319},
      {"DefaultDevice", "-4", &SettingsValues::DefaultDevice, 0},
      {"DefaultDevice", "70", &SettingsValues::DefaultDevice, 70},
      {"ClockInDev", "64", &SettingsValues::ClockInDev, -1},
      {"ClockInDev", "12", &SettingsValues::ClockInDev, 12},
      {"MTCFrame", "4", &SettingsValues::MTCFrame, 3},
      {"MTCFrame", "-1", &SettingsValues::MTCFrame, 0},
      {"RecMode", "9", &SettingsValues::RecMode, 4},
      {"RecCountOff", "-3", &SettingsValues::RecCountOff, 0},
      {"ClockType", "7", &SettingsValues::ClockType, 1},
      {"ScrollType", "2", &SettingsValues::ScrollType, 1},
      {"OpenWindowOnDblClick", "3", &SettingsValues::OpenWindowOnDblClick, 2},
      {"StepWindowType", "1", &SettingsValues::StepWindowType, 1},
      {"ALabelType", "9", &SettingsValues::ALabelType, 3},
      {"PlayMode", "3", &SettingsValues::PlayMode, 2},
      {"ASyncRefDevice", "8", &SettingsValues::ASyncRefDevice, 7},
      {"ASyncMode", "-1", &SettingsValues::ASyncMode, 0},
      {"Priority", "-1", &SettingsValues::Priority, 6},
      {"ATimeOutPriority", "99", &SettingsValues::ATimeOutPriority, 6},
      {"ATimeOutPriority", "0", &SettingsValues::ATimeOutPriority, 0},
      {"RedrawDelay", "0", &SettingsValues::RedrawDelay, 1},
      {"ATimeOutDelay", "5000", &SettingsValues::ATimeOutDelay, 999},
      {"PlayBufSize", "100", &SettingsValues::PlayBufSize, 100},
      {"PlayBufSize", "0", &SettingsValues::PlayBufSize, 16},
      {"PlayBufNum", "100", &SettingsValues::PlayBufNum, 8},
      {"FileBufSize", "65536", &SettingsValues::FileBufSize, 65536},
      {"FileBufSize", "-1", &SettingsValues::FileBufSize, 65536},
      {"LevelResolution", "0", &SettingsValues::LevelResolution, 24},
      {"TimerType", "5", &SettingsValues::TimerType, 5},  // other values: no clock
      {"Version", "abc", &SettingsValues::Version, 240},
  };
  for (const Case& c : cases) {
    ini.WriteString(kMainSection, c.key, c.text);
    EXPECT_EQ(ReadSettings(ini).*c.field, c.expected) << c.key << "=" << c.text;
    ini.DeleteKey(kMainSection, c.key);
  }

  // Array keys follow their own rules. An out-of-range port (64, -2, WIn 32) becomes -1, and a bit
  // depth other than 16 or 24 becomes 16. Metronome channel and device clamp to 0..15 and ..63,
  // and data 65535 clamps each byte to 127. CC keeps 0..128 and turns 129, -1 or text into 128.
  // MTA input clamps to 63 and mode to 1.
  Put("[Tonwerk]\nInDevice3=64\nOutDevice4=-2\nOutDevice5=63\nWInDevice2=32\nWOutDevice1=5\n"
      "WInBit0=24\nWInBit1=8\nWOutBit0=0\n"
      "Metro1NoteCh=16\nMetro2NoteCh=-1\nMetro1NoteDevice=64\nMetro1NoteData=65535\n"
      "CC0=7\nCC1=127\nCC2=128\nCC3=129\nCC4=-1\nCC5=0\nCC6=x\n"
      "[MTA]\nDC0=70\nDCC0=2\nDC1=5\nDCC1=1\n");
  const SettingsValues v = ReadSettings(ini);
  EXPECT_EQ(v.InDevice[3], -1);
  EXPECT_EQ(v.OutDevice[4], -1);
  EXPECT_EQ(v.OutDevice[5], 63);
  EXPECT_EQ(v.WInDevice[2], -1);
  EXPECT_EQ(v.WOutDevice[1], 5);
  EXPECT_EQ(v.WInBit[0], 24);
  EXPECT_EQ(v.WInBit[1], 16);
  EXPECT_EQ(v.WOutBit[0], 16);
  EXPECT_EQ(v.MetroNote[0].Channel, 15);
  EXPECT_EQ(v.MetroNote[1].Channel, 0);
  EXPECT_EQ(v.MetroNote[0].Device, 63);
  EXPECT_EQ(v.MetroNote[0].Note, 127);
  EXPECT_EQ(v.MetroNote[0].Velocity, 127);
  EXPECT_EQ(v.MetroNote[0].Message(), 0x7F7F90u);
  EXPECT_EQ((std::vector<int32_t>(v.CC.begin(), v.CC.begin() + 7)),
            (std::vector<int32_t>{7, 127, 128, 128, 128, 0, 128}));
  EXPECT_EQ(v.MtaInput[0], 63);
  EXPECT_EQ(v.MtaMode[0], 1);
  EXPECT_EQ(v.MtaInput[1], 5);
}

// CenterC and StepWindowType are written and read back through a second file object, as a restart
// would do.
TEST_F(SettingsFile, CenterCSurvivesARestart) {
  EXPECT_EQ(ReadSettings(ini).CenterC, 4);
  SettingsValues v = ReadSettings(ini);
  v.CenterC = 3;
  v.StepWindowType = 1;
  WriteEnvironmentSettings(ini, v);
  TIniFileB again(SettingsFileName());
  const SettingsValues w = ReadSettings(again);
  EXPECT_EQ(w.CenterC, 3);
  EXPECT_EQ(w.StepWindowType, 1);

  // Start-up hands it to the core, with the other options the core holds.
  ApplySequencerOptions(w);
  EXPECT_EQ(GetCenterCOctave(), 3);
  EXPECT_EQ(GetDefaultMidiPort(), w.DefaultDevice);
  EXPECT_EQ(GetScrollType(), w.ScrollType);
  // A default SettingsValues puts the core options back to 4 and the other defaults, so later
  // tests are not affected.
  ApplySequencerOptions(SettingsValues());
  EXPECT_EQ(GetCenterCOctave(), 4);
}

TEST_F(SettingsFile, EnvironmentKeysRoundTrip) {
  SettingsValues v;
  v.PlayOnShattle = false;
  // Gives 37230004, a value large enough to show the offset keeps every digit through the file.
  v.MTCOffset = 36000000 + 600000 * 2 + 10000 * 3 + 4;
  v.MetroNote[1] = MetroNoteSetting{5, 2, 60, 100, 480};
  v.CC[4] = 20;
  v.LoadWave = true;
  v.ProjPath = "/music/projects/";
  v.InputFilter[0] = false;
  v.InputFilter[120] = true;
  WriteEnvironmentSettings(ini, v);
  // The key keeps its historical spelling.
  EXPECT_EQ(ini.ReadString(kMainSection, "PlayOnShattle", ""), "0");
  // Stored as note plus velocity times 256: 60 + 100 × 256 = 25660.
  EXPECT_EQ(ini.ReadInteger(kMainSection, "Metro2NoteData", 0), 60 + 100 * 256);
  const SettingsValues w = ReadSettings(ini);
  EXPECT_FALSE(w.PlayOnShattle);
  EXPECT_EQ(w.MTCOffset, v.MTCOffset);
  EXPECT_EQ(w.MetroNote[1].Device, 5);
  EXPECT_EQ(w.MetroNote[1].Channel, 2);
  EXPECT_EQ(w.MetroNote[1].Note, 60);
  EXPECT_EQ(w.MetroNote[1].Velocity, 100);
  EXPECT_EQ(w.MetroNote[1].Duration, 480);
  EXPECT_EQ(w.CC[4], 20);
  EXPECT_TRUE(w.LoadWave);
  EXPECT_EQ(w.ProjPath, "/music/projects/");
  // Only switches that differ from their default are written: IF0, which defaults to on, and
  // IF120, which defaults to off.
  EXPECT_EQ(ini.ReadSection(kInputFilterSection), (std::vector<std::string>{"IF0", "IF120"}));
  EXPECT_FALSE(w.InputFilter[0]);
  EXPECT_TRUE(w.InputFilter[120]);
}

// A key that holds its default is deleted rather than written, so stale keys planted by Put
// disappear as well.
TEST_F(SettingsFile, DefaultValuedKeysAreLeftOut) {
  // Input filter: every switch at its default leaves the section without keys.
  Put("[InputFilter]\nIF3=0\nIF110=1\n");
  std::array<bool, kInputFilterCount> flags{};
  for (int n = 0; n < kInputFilterCount; ++n) flags[static_cast<size_t>(n)] = InputFilterDefault(n);
  // IF3 and IF110 were planted by Put and vanish because every flag now equals its default.
  WriteInputFilter(ini, flags);
  EXPECT_TRUE(ini.ReadSection(kInputFilterSection).empty());

  // MIDI devices: port 0 always written, unassigned ports and clock-off
  // ports deleted.
  Put("[Tonwerk]\nInDevice5=2\nOutDevice5=2\nClockOutDev5=1\n");
  SettingsValues v;
  v.InDevice[0] = -1;
  v.OutDevice[1] = 3;
  v.ClockOutDev[2] = true;
  WriteMidiDeviceSettings(ini, v);
  // Port 0 is written even at -1, while other ports at -1 are removed. Clock-out keys exist only
  // for ports with the clock on.
  EXPECT_EQ(ini.ReadString(kMainSection, "InDevice0", ""), "-1");
  EXPECT_EQ(ini.ReadString(kMainSection, "OutDevice0", ""), "0");
  EXPECT_EQ(ini.ReadString(kMainSection, "OutDevice1", ""), "3");
  EXPECT_FALSE(ini.ValueExists(kMainSection, "InDevice1"));
  EXPECT_FALSE(ini.ValueExists(kMainSection, "InDevice5"));
  EXPECT_FALSE(ini.ValueExists(kMainSection, "OutDevice5"));
  EXPECT_FALSE(ini.ValueExists(kMainSection, "ClockOutDev5"));
  EXPECT_EQ(ini.ReadString(kMainSection, "ClockOutDev2", ""), "1");
  EXPECT_EQ(ReadSettings(ini).InDevice[0], -1);

  // MTA: erased and rewritten with the non-zero entries only.
  TAppSetting setting;
  setting.SetMtaInput(17, 4);
  setting.SetMtaMode(18, 1);
  ini.WriteInteger(kMtaSection, "DC900", 9);
  // The MTA section is erased before writing, so the stray DC900 goes. "DC" keys hold inputs,
  // "DCC" keys hold modes, and only non-zero entries are kept.
  WriteMtaMap(ini, setting);
  EXPECT_EQ(ini.ReadSection(kMtaSection), (std::vector<std::string>{"DC17", "DCC18"}));
  TAppSetting back;
  ApplyToAppSetting(ReadSettings(ini), back);
  EXPECT_EQ(back.GetMtaInput(17), 4);
  EXPECT_EQ(back.GetMtaMode(18), 1);
  EXPECT_EQ(back.GetMtaInput(900), 0);
}

// For the versions 299 and 100 below, the delays and the timer are reset. A playback buffer of
// 8192 × 8 = 65536 is cut to 4096 × 4, while 4096 × 8 = 32768 is kept. At kSettingsVersion nothing
// changes.
TEST_F(SettingsFile, FirstRunRules) {
  SettingsValues v;
  v.Version = 299;
  v.TimeOutDelay = 3;
  v.RedrawDelay = 50;
  v.TimerType = 1;
  v.PlayBufSize = 8192;
  v.PlayBufNum = 8;
  ApplyFirstRunRules(v);
  EXPECT_EQ(v.TimeOutDelay, 20);
  EXPECT_EQ(v.RedrawDelay, 20);
  EXPECT_EQ(v.TimerType, 0);
  EXPECT_EQ(v.PlayBufSize, 4096);
  EXPECT_EQ(v.PlayBufNum, 4);

  SettingsValues small;
  small.Version = 100;
  small.PlayBufSize = 4096;
  small.PlayBufNum = 8;  // 32768 in all: kept
  ApplyFirstRunRules(small);
  EXPECT_EQ(small.PlayBufSize, 4096);
  EXPECT_EQ(small.PlayBufNum, 8);

  SettingsValues current;
  current.Version = kSettingsVersion;
  current.RedrawDelay = 50;
  ApplyFirstRunRules(current);
  EXPECT_EQ(current.RedrawDelay, 50);
}

TEST_F(SettingsFile, StartGuardAndVersion) {
  EXPECT_FALSE(ReadSettings(ini).LoadSuccessful);
  // FirstRun turns false once the version is written, even though LoadSuccessful stays false, so
  // the two flags are independent.
  WriteLoadSuccessful(ini, false);
  WriteVersion(ini);
  EXPECT_FALSE(ReadSettings(ini).FirstRun());
  WriteLoadSuccessful(ini, true);
  EXPECT_TRUE(ReadSettings(ini).LoadSuccessful);
}

// The servers of the news page and of the library are settings of their own,
// empty unless the file names them; InfoSize is written and read alone.
TEST_F(SettingsFile, ServerHostsAndNewsPageSize) {
  EXPECT_EQ(ReadNewsHost(ini), "");
  EXPECT_EQ(ReadLibraryHost(ini), "");
  EXPECT_EQ(ReadSettings(ini).NewsHost, "");
  EXPECT_EQ(ReadInfoSize(ini), 0);
  Put("[Tonwerk]\nNewsHost=news.example.org\nLibraryHost=127.0.0.1:8080\nInfoSize=17\n");
  EXPECT_EQ(ReadNewsHost(ini), "news.example.org");
  EXPECT_EQ(ReadLibraryHost(ini), "127.0.0.1:8080");
  const SettingsValues v = ReadSettings(ini);
  EXPECT_EQ(v.NewsHost, "news.example.org");
  EXPECT_EQ(v.LibraryHost, "127.0.0.1:8080");
  EXPECT_EQ(ReadInfoSize(ini), 17);
  WriteInfoSize(ini, 4096);
  EXPECT_EQ(ReadInfoSize(ini), 4096);
  EXPECT_EQ(ReadNewsHost(ini), "news.example.org") << "writing the size leaves the hosts";
}

// History4 to History7 are read into HistoryF[0..3]. History keeps its own slots, with 4 empty.
// WriteCloseSettings writes every entry back, empty ones as empty keys, so a later read finds the
// same lists.
TEST_F(SettingsFile, RecentListsOfAnOlderRelease) {
  Put("[Tonwerk]\nHistory0=/a/0.twf\nHistory4=/f4\nHistory5=/f5\nHistory6=/f6\nHistory7=/f7\n"
      "History8=/a/8.twf\n");
  const SettingsValues v = ReadSettings(ini);
  EXPECT_EQ(v.HistoryF[0], "/f4");
  EXPECT_EQ(v.HistoryF[3], "/f7");
  EXPECT_EQ(v.History[0], "/a/0.twf");
  EXPECT_EQ(v.History[4], "");
  EXPECT_EQ(v.History[8], "/a/8.twf");

  SettingsValues close = v;
  close.PlayMode = 2;
  close.Panels[static_cast<size_t>(PanelSwitch::MVCCPU)] = true;
  WriteCloseSettings(ini, close);
  const SettingsValues w = ReadSettings(ini);
  EXPECT_EQ(w.HistoryF, v.HistoryF);
  EXPECT_EQ(w.History, v.History);
  EXPECT_EQ(w.PlayMode, 2);
  EXPECT_TRUE(w.Panels[static_cast<size_t>(PanelSwitch::MVCCPU)]);
  EXPECT_EQ(ini.ReadString(kMainSection, "History4", "<missing>"), "") << "empty entries written";
}

// A wallpaper path naming no existing file falls back to wall.bmp in the program folder. An empty
// value stays empty, meaning no wallpaper.
TEST_F(SettingsFile, WallPaperThatNamesNoFile) {
  ini.WriteString(kMainSection, "WallPaper", home.File("gone.bmp"));
  EXPECT_EQ(ReadSettings(ini).WallPaper, ProgramFolder() + "wall.bmp");
  ASSERT_TRUE(test::WriteFile(home.File("mine.bmp"), "BM"));
  ini.WriteString(kMainSection, "WallPaper", home.File("mine.bmp"));
  EXPECT_EQ(ReadSettings(ini).WallPaper, home.File("mine.bmp"));
  ini.WriteString(kMainSection, "WallPaper", "");
  EXPECT_EQ(ReadSettings(ini).WallPaper, "") << "no wallpaper chosen";
}

// ApplyToAppSetting and TakeFromAppSetting copy the values both ways, so the fields set here come
// back unchanged.
TEST_F(SettingsFile, AppSettingCarriesTheValues) {
  SettingsValues v;
  v.StopMode = false;
  v.RedrawDelay = 33;
  v.ATimeOutPriority = 4;
  v.VSTFolder = "/vst";
  v.TimerType = 1;
  TAppSetting s;
  ApplyToAppSetting(v, s);
  EXPECT_FALSE(s.GetStopMode());
  EXPECT_EQ(s.GetRedrawDelay(), 33);
  EXPECT_EQ(s.GetATimeOutPriority(), 4);
  EXPECT_EQ(s.VSTFolder, "/vst");
  EXPECT_EQ(s.TimerType, 1);
  SettingsValues back;
  TakeFromAppSetting(s, back);
  EXPECT_FALSE(back.StopMode);
  EXPECT_EQ(back.RedrawDelay, 33);
  EXPECT_EQ(back.VSTFolder, "/vst");
}

// The switch is read from kGlobalSection and uses the boolean rule, so "True" turns logging on. It
// is switched off again at the end because the switch is process-wide.
TEST_F(SettingsFile, LoggingSwitch) {
  SetLoggingEnabled(false);
  ApplyLoggingSwitch(ini);
  EXPECT_FALSE(LoggingEnabled());
  ini.WriteString(kGlobalSection, "Logging", "True");
  ApplyLoggingSwitch(ini);
  EXPECT_TRUE(LoggingEnabled());
  EXPECT_TRUE(ReadSettings(ini).Logging);
  SetLoggingEnabled(false);
}

TEST_F(SettingsFile, WindowKeysShowInfoAndPresets) {
  EXPECT_TRUE(ReadWindowBool(ini, WindowKey::Mixer_WAVView, true));
  WriteWindowBool(ini, WindowKey::Mixer_WAVView, false);
  EXPECT_FALSE(ReadWindowBool(ini, WindowKey::Mixer_WAVView, true));
  EXPECT_EQ(ini.ReadString(kMainSection, "Mixer_WAVView", ""), "0");
  // With no key, StepNote reads kDefaultStepNote, which is 4.
  EXPECT_EQ(ReadWindowInt(ini, WindowKey::StepNote, kDefaultStepNote), 4);
  WriteWindowInt(ini, WindowKey::StepNote, 6);
  EXPECT_EQ(ReadWindowInt(ini, WindowKey::StepNote, kDefaultStepNote), 6);
  WriteWindowString(ini, WindowKey::LibraryUser, "me");
  EXPECT_EQ(ReadWindowString(ini, WindowKey::LibraryUser, ""), "me");

  EXPECT_TRUE(ReadShowInfo(ini, "SoftSynth"));
  WriteShowInfo(ini, "SoftSynth", false);
  // ShowInfo names match without regard to case, since "SoftSynth" is written and "softsynth" is
  // read.
  EXPECT_FALSE(ReadShowInfo(ini, "softsynth"));

  StorePreset(ini, kQuantizePresetSection, "Swing", "1,2,3");
  StorePreset(ini, kQuantizePresetSection, "Straight", "4");
  // Presets list in the order they were stored, and deleting one leaves the rest in that order.
  EXPECT_EQ(ListPresets(ini, kQuantizePresetSection), (std::vector<std::string>{"Swing", "Straight"}));
  EXPECT_EQ(ReadPreset(ini, kQuantizePresetSection, "Swing"), "1,2,3");
  DeletePreset(ini, kQuantizePresetSection, "Swing");
  EXPECT_EQ(ListPresets(ini, kQuantizePresetSection), std::vector<std::string>{"Straight"});
}

// Seeding appends the factory file's [EFX] keys, "EFX" included, after the user's own keys and
// ignores the file's other sections. The returned value is true whenever the section had no "EFX"
// key, even if there was nothing to copy.
TEST_F(SettingsFile, FactoryEffectPresetsSeedAnEmptySection) {
  ASSERT_TRUE(test::WriteFile(ProgramFolder() + kFactoryEffectFileName,
                              "[EFX]\r\nEFX=1\r\nHall=0100,20\r\nRoom=0200,30\r\n[Other]\r\nX=1\r\n"));
  ini.WriteString(kEffectPresetSection, "Mine", "9");
  EXPECT_TRUE(SeedEffectPresets(ini));
  EXPECT_EQ(ini.ReadSection(kEffectPresetSection),
            (std::vector<std::string>{"Mine", "EFX", "Hall", "Room"}));
  EXPECT_EQ(ini.ReadString(kEffectPresetSection, "Room", ""), "0200,30");
  EXPECT_FALSE(ini.SectionExists("Other"));
  // Seeded once: the key "EFX" is there now.
  ini.DeleteKey(kEffectPresetSection, "Hall");
  // The "EFX" key marks the section as seeded, so the deleted Hall preset is not restored.
  EXPECT_FALSE(SeedEffectPresets(ini));
  EXPECT_FALSE(ini.ValueExists(kEffectPresetSection, "Hall"));

  // Without a factory file nothing is copied and nothing breaks.
  ASSERT_EQ(unlink((ProgramFolder() + kFactoryEffectFileName).c_str()), 0);
  TIniFileB other(home.File("other.ini"));
  EXPECT_TRUE(SeedEffectPresets(other));
  EXPECT_TRUE(other.ReadSection(kEffectPresetSection).empty());
}

// Without erasing, the copy overwrites x, adds y and keeps old. With erasing, only the source keys
// remain. The result is written with CRLF line ends either way.
TEST(CopyIniSection, ErasesFirstWhenAsked) {
  test::TempHome home;
  ASSERT_TRUE(test::WriteFile(home.File("a.ini"), "[S]\nx=1\ny=2\n"));
  ASSERT_TRUE(test::WriteFile(home.File("b.ini"), "[D]\nold=0\nx=9\n"));
  CopyIniSection(home.File("a.ini"), "S", home.File("b.ini"), "D", false);
  EXPECT_EQ(test::ReadFile(home.File("b.ini")), "[D]\r\nold=0\r\nx=1\r\ny=2\r\n");
  CopyIniSection(home.File("a.ini"), "S", home.File("b.ini"), "D", true);
  EXPECT_EQ(test::ReadFile(home.File("b.ini")), "[D]\r\nx=1\r\ny=2\r\n");
}

TEST(AppSetting, Construction) {
  TAppSetting s;
  EXPECT_EQ(s.MixerSlotMap,
            (std::array<int32_t, 17>{12, 16, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19}));
  EXPECT_TRUE(s.AutoBackup);
  EXPECT_TRUE(s.VSTFolder.empty());
  // The MTA map covers indices 0 to 1023. Reads and writes outside that range are ignored and read
  // as 0.
  EXPECT_EQ(s.GetMtaInput(1023), 0);
  EXPECT_FALSE(s.GetStopMode());
  // Out-of-range entries are ignored rather than written past the map.
  s.SetMtaInput(1024, 5);
  s.SetMtaMode(-1, 1);
  EXPECT_EQ(s.GetMtaInput(1024), 0);

  const ThreadPriority expected[] = {ThreadPriority::TimeCritical, ThreadPriority::Highest,
                                      ThreadPriority::Higher,       ThreadPriority::Normal,
                                      ThreadPriority::Lower,        ThreadPriority::Lowest,
                                      ThreadPriority::Idle};
  // Levels 0 to 6 run from TimeCritical down to Idle, and any other level also gives Idle.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(TAppSetting::ThreadPriorityOf(i), expected[i]) << i;
  EXPECT_EQ(TAppSetting::ThreadPriorityOf(-1), ThreadPriority::Idle);
  EXPECT_EQ(TAppSetting::ThreadPriorityOf(42), ThreadPriority::Idle);
}

}  // namespace
}  // namespace tw
