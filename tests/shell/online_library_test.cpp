// The online program library against a library server on the loopback
// interface, with the test synth loaded into an audio track's slot: the
// remote list and its filters, names that would leave the bank kept out, the
// buttons' rules, programs moving between the synth, the bank and the server,
// and the request bodies byte for byte.

#include "shell/net/online_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/plugin_host.h"
#include "core/settings/settings_file.h"
#include "platform/net/http_client.h"
#include "platform/os/program_folder.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/net/library_protocol.h"
#include "tests/support/build_paths.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;

// Each byte is the previous plus 7, wrapping through the char cast. Bytes(41, 0xF0) gives F0, F7,
// FE, 05, … and ends at 0x08, so payloads are easy to tell apart.
std::string Bytes(size_t n, uint8_t first = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(first + i * 7);
  return s;
}

// ParseListLine splits at the first two commas only, so the name keeps its later commas. Names
// with "..", either slash, a tab, or nothing at all are not listed, while a single dot is.
// ParseListFile drops those names and lines without three fields, so four lines give one program.
TEST(LibraryProtocol, ListLinesAndTheNamesThatStayOut) {
  const RemoteProgram p = ParseListLine("Bass,ann,Deep, dark, low");
  EXPECT_EQ(p.category, "Bass");
  EXPECT_EQ(p.user, "ann");
  EXPECT_EQ(p.name, "Deep, dark, low");

  const struct {
    const char* name;
    bool listed;
  } cases[] = {{"Warm pad", true}, {"..x", false},  {"../x", false}, {"a/b", false}, {"a\\b", false},
               {"", false},        {"tab\there", false}, {"x.y", true}};
  for (const auto& c : cases) EXPECT_EQ(IsSafeProgramName(c.name), c.listed) << c.name;
  EXPECT_EQ(ParseListFile({"Bass,ann,../x", "Bass,ann,a/b", "Bass,ann,ok", "no fields"}).size(), 1u);
  // The server's code page 932 becomes UTF-8.
  EXPECT_EQ(ParseListFile({"Piano,\x83\x41,\x89\xB9"})[0].user, "ア");
}

// The file name is matched without regard to case, as DORINE.TFX shows. The three named synths get
// their own folders under plugin/ and their own extensions. Synth.tfx, not among them, falls to
// pluglib/Synth/ with ".prg".
TEST(LibraryProtocol, LocalFoldersByTheSynthsFile) {
  const struct {
    const char* file;
    const char* root;
    const char* ext;
  } cases[] = {{"Kalvex.tfx", "plugin/Kalvexprograms/", ".Kalvex"},
               {"DORINE.TFX", "plugin/Dorineprograms/", ".Dorine"},
               {"noramb.tfx", "plugin/Norambprograms/", ".nr0"},
               {"Synth.tfx", "pluglib/Synth/", ".prg"}};
  for (const auto& c : cases) {
    const LibraryLocation l = LibraryLocationOf(c.file);
    EXPECT_EQ(l.localRoot, c.root) << c.file;
    EXPECT_EQ(l.progExt, c.ext) << c.file;
  }
}

// 41 bytes become 82 upper-case hex digits. These are cut into lines of 40 digits (20 bytes): 40,
// 40 and 2, joined by two '\r' with none after the last.
TEST(LibraryProtocol, HexLinesSizeLineAndCheckLine) {
  const std::string block = Bytes(41, 0xF0);
  const std::string hex = EncodeHex(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  const std::vector<std::string> lines = SplitLines(reinterpret_cast<const uint8_t*>(hex.data()), hex.size());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 40u);
  EXPECT_EQ(lines[1].size(), 40u);
  EXPECT_EQ(lines[2], "08");  // 0xF0 + 40 * 7, in a byte
  EXPECT_EQ(lines[0].substr(0, 4), "F0F7");
  EXPECT_EQ(std::count(hex.begin(), hex.end(), '\r'), 2);

  // Progress after every 4096 lines, as lines x 100 div (size div 20).
  const std::string big(20 * 8192 + 3, 'x');
  std::vector<int> steps;
  EncodeHex(reinterpret_cast<const uint8_t*>(big.data()), big.size(), [&](int p) { steps.push_back(p); });
  EXPECT_EQ(steps, (std::vector<int>{50, 100}));

  // The rest opens with the block's size as eight hex digits and '\r': 41 is "00000029".
  const std::string rest = UploadBodyRest(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  EXPECT_EQ(rest.substr(0, 9), "00000029\r");
  // The 70-character user name is cut to 63, and an empty field follows it. After the head come
  // the CRC-32 of head plus rest as eight upper-case hex digits and '\r', then the rest.
  const std::string body = BuildRequestHead(std::string(70, 'u'), "Synth", "Bass", "Deep", rest);
  const std::string head = std::string(63, 'u') + "\r\rSynth\rBass\rDeep\r";
  ASSERT_EQ(body.substr(0, head.size()), head);
  char check[9];
  std::snprintf(check, sizeof check, "%08X", Crc32(head + rest));
  EXPECT_EQ(body.substr(head.size()), std::string(check) + "\r" + rest);
  // A delete request carries the category "NULL" and no rest.
  EXPECT_EQ(BuildRequestHead("ann", "Synth", "NULL", "Deep").substr(0, 20), "ann\r\rSynth\rNULL\rDeep");
}

// A block has byte 0 set to 1 and a library name from offset 4. A block of 260 bytes or more
// naming a path with either slash is refused. The 259-byte block with the same path is too short
// to be taken as a VST host block, so it passes.
TEST(LibraryProtocol, AVstHostBlockNamingItsLibraryByAPathIsRefused) {
  auto block = [](const std::string& name, size_t size) {
    std::string b(size, '\0');
    b[0] = 1;
    b.replace(4, name.size(), name);
    return b;
  };
  const struct {
    std::string bytes;
    bool refused;
  } cases[] = {{block("Reverb", 260), false},
               {block("/tmp/evil", 260), true},
               {block("..\\evil", 300), true},
               {block("/tmp/evil", 259).substr(0, 259), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsRefusedVstBlock(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.refused)
        << c.bytes.substr(4, 12);
  }
}

// The window on a project whose track 1 holds the test synth in slot 1.
class OnlineLibrary : public ::testing::Test {
 protected:
  // The loopback server becomes the library host, and the test synth goes, switched on, into track
  // 0's slot 0. Message boxes left from loading are taken here, so Boxes() later sees only the
  // test's own.
  void SetUp() override {
    vcl::testkit::EnsureApplication();
    ini.WriteString(kMainSection, "LibraryHost", server.HostAndPort());
    ASSERT_TRUE(host.LoadPlugin(synth, test::TestPluginDir() + "Synth.tfx", true));
    TEffectSlot slot;
    slot.On = 1;
    slot.EffectType = EFX_PLUGIN;
    slot.Plug = synth;
    project.SetATrackEffect(0, 0, slot);
    vcl::testkit::TakeMessageBoxes();
  }
  // lib may still be null here; deleting a null pointer does nothing.
  void TearDown() override {
    delete lib;
    host.UnloadPlugin(synth, true);
  }

  void ServeList(const std::string& lines) { server.Reply("/netlib/Synth.list", HttpReply::Ok(lines)); }
  // The window as its callers show it, without the modal loop.
  TFo_ULib& Open() {
    lib = new TFo_ULib(vcl::Application, project, ini);
    lib->SetSlot(0, 0);
    lib->Show();
    // The check timer is fired by hand so the buttons' states are set without waiting for it; the
    // tests do the same after each change.
    lib->Ti_CheckTimer(nullptr);
    return *lib;
  }
  std::vector<std::string> Items(vcl::TListBox* list) const { return list->Items()->ToVector(); }
  std::string Bank(const std::string& name = "user") const { return home.File("pluglib/Synth/" + name + "/"); }
  // State reads the synth's whole data block back as bytes; SetState hands it one.
  std::string State() const {
    std::vector<uint8_t> block;
    EXPECT_TRUE(GetPluginData(synth, block));
    return std::string(block.begin(), block.end());
  }
  void SetState(const std::string& s) { SetPluginData(synth, s.data(), s.size()); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : vcl::testkit::TakeMessageBoxes()) texts.push_back(box.text);
    return texts;
  }
  // The selection is cleared first, so exactly one item is both focused and selected, which the
  // Upload rule needs.
  static void SelectOnly(vcl::TListBox* list, int index) {
    list->ClearSelection();
    list->SetItemIndex(index);
    list->SetSelected(index, true);
  }

  // Members are built in declaration order. The ini reads SettingsFileName after config has
  // pointed it into home, and the project takes engine and host built before it.
  test::TempHome home;
  test::TempConfig config{home};
  TIniFileB ini{SettingsFileName()};
  test::LoopbackHttpServer server;
  OnlineOverride online{true};
  EngineShared engine;
  PluginHost host;
  AudioProject project{engine, nullptr, &host};
  TPlugRec synth;
  TFo_ULib* lib = nullptr;
};

// The two names with paths are dropped, and the unknown category "Noise" is not listed either.
// Users come once each, and at first every user and all 16 categories are selected.
TEST_F(OnlineLibrary, TheRemoteListAndItsFilters) {
  ServeList(
      "Bass,ann,Deep, dark, low\r\n"
      "Piano,bob,Grand\r\n"
      "Piano,ann,Grand\r\n"
      "Bass,bob,../x\r\n"
      "Bass,bob,a/b\r\n"
      "Noise,bob,Unknown category\r\n");
  TFo_ULib& w = Open();
  EXPECT_EQ(w.Caption(), "Network Library");
  EXPECT_EQ(w.LibName, "Synth");
  EXPECT_EQ(w.ProgExt, ".prg");
  EXPECT_TRUE(fs::is_directory(Bank()));
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/netlib/Synth.list"});
  EXPECT_EQ(Items(w.LB_User), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(w.LB_User->SelCount(), 2);
  EXPECT_EQ(w.LB_Category->SelCount(), 16);
  EXPECT_EQ(Items(w.LB_Prog), (std::vector<std::string>{"Deep, dark, low", "Grand", "Grand"}));

  // With ann deselected only bob's "Grand" is left; with bob deselected too the list is empty.
  w.LB_User->SetSelected(0, false);  // ann
  w.LB_UserClick(nullptr);
  EXPECT_EQ(Items(w.LB_Prog), std::vector<std::string>{"Grand"});
  EXPECT_EQ(w.ShownRemote()[0].user, "bob");
  w.LB_User->SetSelected(1, false);
  w.LB_UserClick(nullptr);
  EXPECT_TRUE(Items(w.LB_Prog).empty());

  // Both users again but not Bass, so only the two Piano entries pass. ann's "Grand" is the one
  // shown.
  w.LB_User->SetSelected(0, true);
  w.LB_Category->SetSelected(0, false);  // Bass
  w.LB_CategoryClick(nullptr);
  EXPECT_EQ(Items(w.LB_Prog), std::vector<std::string>{"Grand"});
}

// With no library host nothing is requested. A failed list later leaves the remote side empty
// without a message box.
TEST_F(OnlineLibrary, NoRequestWithoutALibraryServerAndAFailedListLeavesTheRemoteSideEmpty) {
  ini.WriteString(kMainSection, "LibraryHost", "");
  TFo_ULib& w = Open();
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(Items(w.LB_Prog).empty());
  ini.WriteString(kMainSection, "LibraryHost", server.HostAndPort());
  server.Reply("/netlib/Synth.list", HttpReply::Status(500, "Error"));
  w.Bu_RefreshClick(nullptr);
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_TRUE(Items(w.LB_Prog).empty());
  EXPECT_TRUE(Boxes().empty());
}

// Store is enabled from the start. Local delete needs a chosen local program, and download needs a
// remote selection. Upload needs a user name and one selected category that is also the focused
// item; remote delete needs a user name too.
TEST_F(OnlineLibrary, TheButtonsFollowTheSelections) {
  ServeList("Bass,ann,Deep\r\n");
  ASSERT_TRUE(fs::create_directories(Bank()) || fs::is_directory(Bank()));
  ASSERT_TRUE(test::WriteFile(Bank() + "Mine.prg", "abc"));
  TFo_ULib& w = Open();
  EXPECT_TRUE(w.Bu_Store->Enabled());
  EXPECT_FALSE(w.Bu_LDelete->Enabled());
  EXPECT_FALSE(w.Bu_Download->Enabled());
  EXPECT_FALSE(w.Bu_Upload->Enabled());

  w.Ed_UserName->SetText("ann");
  w.LB_LProg->SetItemIndex(0);
  SelectOnly(w.LB_Category, 0);
  w.LB_Category->SetSelected(1, true);
  w.Ti_CheckTimer(nullptr);
  EXPECT_TRUE(w.Bu_LDelete->Enabled());
  EXPECT_FALSE(w.Bu_Upload->Enabled()) << "two categories";
  SelectOnly(w.LB_Category, 0);
  w.LB_Category->SetItemIndex(3);
  w.Ti_CheckTimer(nullptr);
  EXPECT_FALSE(w.Bu_Upload->Enabled()) << "the one category is not the focused item";
  SelectOnly(w.LB_Category, 0);
  w.Ti_CheckTimer(nullptr);
  EXPECT_TRUE(w.Bu_Upload->Enabled());
  w.Ed_UserName->SetText("");
  w.Ti_CheckTimer(nullptr);
  EXPECT_FALSE(w.Bu_Upload->Enabled()) << "no user name";

  w.LB_Prog->SetSelected(0, true);
  w.Ti_CheckTimer(nullptr);
  EXPECT_TRUE(w.Bu_Download->Enabled());
  EXPECT_FALSE(w.Bu_Delete->Enabled()) << "no user name";
  w.Ed_UserName->SetText("ann");
  w.Ti_CheckTimer(nullptr);
  EXPECT_TRUE(w.Bu_Delete->Enabled());
}

// Banks are the folders under the synth's root, and the first is chosen. Clicking a local program
// hands its bytes to the synth.
TEST_F(OnlineLibrary, LocalProgramsReachTheSynthAndTheBank) {
  ASSERT_TRUE(fs::create_directories(Bank("a bank")));
  fs::create_directories(Bank());
  ASSERT_TRUE(test::WriteFile(Bank("a bank") + "Lead.prg", Bytes(300, 1)));
  TFo_ULib& w = Open();
  EXPECT_EQ(Items(w.LB_LBank), (std::vector<std::string>{"a bank", "user"}));
  EXPECT_EQ(w.BankPath, Bank("a bank"));
  EXPECT_EQ(Items(w.LB_LProg), std::vector<std::string>{"Lead"});

  w.LB_LProg->SetItemIndex(0);
  w.LB_LProgClick(nullptr);
  EXPECT_EQ(State(), Bytes(300, 1)) << "SetData read back with GetData";

  w.LB_LBank->SetItemIndex(1);
  w.LB_LBankClick(nullptr);
  EXPECT_EQ(w.BankPath, Bank());
  SetState("stored state");
  // Only "Kept" is stored. The names with a path go nowhere, and the check on Out.prg shows
  // nothing landed a folder higher.
  for (const char* name : {"Kept", "../Out", "a/b"}) {
    w.Ed_Store->SetText(name);
    w.Bu_StoreClick(nullptr);
  }
  EXPECT_EQ(Items(w.LB_LProg), std::vector<std::string>{"Kept"});
  EXPECT_EQ(test::ReadFile(Bank() + "Kept.prg"), "stored state");
  EXPECT_FALSE(fs::exists(home.File("pluglib/Synth/Out.prg")));

  // Local delete removes both the file and its list entry.
  w.LB_LProg->SetItemIndex(0);
  w.Bu_LDeleteClick(nullptr);
  EXPECT_FALSE(fs::exists(Bank() + "Kept.prg"));
  EXPECT_TRUE(Items(w.LB_LProg).empty());
}

// A remote program file is a 512-byte head followed by the program. Preview and download take only
// what follows the head. The name is URL-encoded in the path: a comma becomes %2C and a space %20.
TEST_F(OnlineLibrary, PreviewAndDownloadTakeWhatFollowsTheHead) {
  ServeList("Bass,ann,Deep, dark\r\nBass,ann,Empty\r\nBass,ann,Gone\r\n");
  server.Reply("/netlib/Synth/Deep%2C%20dark.prg", HttpReply::Ok(Bytes(512, 9) + "the program"));
  server.Reply("/netlib/Synth/Empty.prg", HttpReply::Ok(Bytes(512, 9)));
  // "Gone" declares 2000 bytes but sends 600, so the fetch is cut off.
  HttpReply cut = HttpReply::Ok(Bytes(600));
  cut.declaredLength = 2000;
  server.Reply("/netlib/Synth/Gone.prg", cut);
  TFo_ULib& w = Open();
  ASSERT_EQ(Items(w.LB_Prog), (std::vector<std::string>{"Deep, dark", "Empty", "Gone"}));

  SetState("before");
  SelectOnly(w.LB_Prog, 0);
  w.LBProgClick(nullptr);
  EXPECT_EQ(State(), "the program");
  EXPECT_TRUE(Boxes().empty());
  SelectOnly(w.LB_Prog, 2);
  w.LBProgClick(nullptr);
  EXPECT_EQ(State(), "the program") << "a cut-off program is not loaded";
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed."});

  // Of the three downloads only "Deep, dark" is stored: "Empty" has nothing after its head and
  // "Gone" is cut off. No lib.prg may be left in the home folder.
  for (int i = 0; i < 3; ++i) w.LB_Prog->SetSelected(i, true);
  w.Bu_DownloadClick(nullptr);
  EXPECT_EQ(Items(w.LB_LProg), std::vector<std::string>{"Deep, dark"}) << "512 bytes hold no program";
  EXPECT_EQ(test::ReadFile(Bank() + "Deep, dark.prg"), "the program");
  EXPECT_FALSE(fs::exists(home.File("lib.prg")));
}

// The slot holds the VST host (the test synth stands in for it in the program
// folder): a program whose 260-byte head names the hosted library by a path
// reaches neither the host nor the bank.
TEST_F(OnlineLibrary, AVstHostBlockNamingAPathIsRefusedOnEveryWayIn) {
  // The test synth's file is copied under the VST host's file name. Loading it with a VST path
  // makes the slot a VST host, and the library becomes Plexhost.
  host.UnloadPlugin(synth, true);
  ASSERT_NO_THROW(fs::copy_file(test::TestPluginDir() + "Synth.tfx", ProgramFolder() + kVstHostFileName));
  ASSERT_TRUE(host.LoadPlugin(synth, "/opt/vst/Room.so", true));
  ASSERT_EQ(synth.IsVST, 1);
  TEffectSlot slot;
  // The slot is read back, so only its plug changes.
  project.GetATrackEffect(0, 0, slot);
  slot.Plug = synth;
  project.SetATrackEffect(0, 0, slot);
  // Each block has a 260-byte head with byte 0 set to 1 and the library name at offset 4, followed
  // by "state".
  auto block = [](const std::string& name) {
    std::string b(260, '\0');
    b[0] = 1;
    b.replace(4, name.size(), name);
    return b + "state";
  };
  const std::string bank = home.File("pluglib/Plexhost/user/");
  const struct {
    const char* name;
    std::string block;
    bool refused;
  } cases[] = {{"Room", block("Room"), false}, {"Slash", block("/tmp/evil"), true}, {"Back", block("..\\evil"), true}};
  std::string list;
  for (const auto& c : cases) {
    list += std::string("Bass,ann,") + c.name + "\r\n";
    server.Reply(std::string("/netlib/Plexhost/") + c.name + ".prg", HttpReply::Ok(Bytes(512, 3) + c.block));
  }
  server.Reply("/netlib/Plexhost.list", HttpReply::Ok(list));
  TFo_ULib& w = Open();
  ASSERT_EQ(w.LibName, "Plexhost");
  ASSERT_EQ(Items(w.LB_Prog).size(), 3u);

  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    // Preview.
    SetState("before");
    // The remote list is sorted by name, so each case's index is looked up.
    const std::vector<std::string> remote = Items(w.LB_Prog);  // in name order
    const auto it = std::find(remote.begin(), remote.end(), cases[i].name);
    ASSERT_NE(it, remote.end());
    SelectOnly(w.LB_Prog, static_cast<int>(it - remote.begin()));
    w.LBProgClick(nullptr);
    EXPECT_EQ(State(), cases[i].refused ? "before" : cases[i].block);
    EXPECT_EQ(Boxes(), cases[i].refused ? std::vector<std::string>{"Failed."} : std::vector<std::string>{});
    // Download.
    w.Bu_DownloadClick(nullptr);
    EXPECT_EQ(fs::exists(bank + cases[i].name + ".prg"), !cases[i].refused);
    EXPECT_EQ(Boxes(), cases[i].refused ? std::vector<std::string>{"Failed."} : std::vector<std::string>{});
    // A local program file of the same block.
    ASSERT_TRUE(test::WriteFile(bank + "Local.prg", cases[i].block));
    w.RefreshLocal();
    const std::vector<std::string> local = Items(w.LB_LProg);
    const auto at = std::find(local.begin(), local.end(), std::string("Local"));
    ASSERT_NE(at, local.end());
    SetState("before");
    w.LB_LProg->SetItemIndex(static_cast<int>(at - local.begin()));
    w.LB_LProgClick(nullptr);
    EXPECT_EQ(State(), cases[i].refused ? "before" : cases[i].block);
    EXPECT_EQ(Boxes(), cases[i].refused ? std::vector<std::string>{"Failed."} : std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(home.File("lib.prg")));
}

// Upload posts a form body to netlib.lbq and refetches the list when the reply is OK. Any other
// reply, such as "Refused" or a 404, shows "Failed.".
TEST_F(OnlineLibrary, UploadAndDeleteSendTheirBodiesAndReportFailure) {
  ServeList("Brass,ann,Deep\r\n");
  server.Reply("/netlib/netlib.lbq", HttpReply::Ok("OK\r\n"));
  fs::create_directories(Bank());
  // The local program must be 41 bytes of the Bytes(41, 0xF0) pattern, since the body is rebuilt
  // from that pattern below.
  ASSERT_TRUE(test::WriteFile(Bank() + "Forty one.prg", Bytes(41, 0xF0)));
  TFo_ULib& w = Open();
  w.Ed_UserName->SetText("ann");
  w.LB_LProg->SetItemIndex(0);
  w.LB_LProgClick(nullptr);
  SelectOnly(w.LB_Category, 1);  // Brass
  server.ClearRequests();
  w.Bu_UploadClick(nullptr);

  std::vector<test::HttpRecord> sent = server.Requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/netlib/netlib.lbq");
  EXPECT_EQ(sent[0].Header("Content-type"), "application/x-www-form-urlencoded");
  const std::string block = Bytes(41, 0xF0);
  const std::string rest = UploadBodyRest(reinterpret_cast<const uint8_t*>(block.data()), block.size());
  EXPECT_EQ(sent[0].body, BuildRequestHead("ann", "Synth", "Brass", "Forty one", rest));
  EXPECT_EQ(sent[1].target, "/netlib/Synth.list") << "the list again";
  EXPECT_TRUE(Boxes().empty());

  // Both "OK\r\n" and a bare "OK" count as success.
  server.Reply("/netlib/netlib.lbq", HttpReply::Ok("Refused\r\n"));
  w.Bu_UploadClick(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed."});

  server.Reply("/netlib/netlib.lbq", HttpReply::Ok("OK"));
  server.ClearRequests();
  SelectOnly(w.LB_Prog, 0);
  w.Bu_DeleteClick(nullptr);
  sent = server.Requests();
  ASSERT_EQ(sent.size(), 2u);
  // The delete body uses the category "NULL" and no program bytes.
  EXPECT_EQ(sent[0].body, BuildRequestHead("ann", "Synth", "NULL", "Deep"));
  EXPECT_TRUE(Boxes().empty());
  server.Reply("/netlib/netlib.lbq", HttpReply::Status(404, "Not Found"));
  SelectOnly(w.LB_Prog, 0);
  w.Bu_DeleteClick(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Failed."});
}

// The synths that keep their programs as files: a program downloaded into
// the bank "user" shows in the synth's own Library, opened from its window
// with the Library button, as the program's build of the synth loaded from
// the "plugin" folder (which it takes as its plug-in folder) runs it.
TEST_F(OnlineLibrary, ADownloadedProgramShowsInTheSynthsOwnLibrary) {
  struct Synth {
    const char* name;
    int libraryX, libraryY;  // the Library button in its window
  };
  // Window coordinates of each synth's Library button.
  const Synth synths[] = {{"Kalvex", 591, 14}, {"Dorine", 591, 14}, {"Noramb", 250, 16}};
  for (const Synth& s : synths) {
    SCOPED_TRACE(s.name);
    const std::string file = std::string(s.name) + ".tfx";
    host.UnloadPlugin(synth, true);
    fs::create_directories(ProgramFolder() + "plugin");
    // overwrite_existing lets a file already in the program folder be replaced.
    fs::copy_file(test::BinDir() + "plugin/" + file, ProgramFolder() + "plugin/" + file,
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(host.LoadPlugin(synth, ProgramFolder() + "plugin/" + file, true));
    TEffectSlot slot;
    slot.On = 1;
    slot.EffectType = EFX_PLUGIN;
    slot.Plug = synth;
    project.SetATrackEffect(0, 0, slot);
    // The freshly loaded synth's own state serves as a block it is sure to take.
    const std::string program = State();  // a block the synth takes
    ASSERT_FALSE(program.empty());
    server.Reply("/netlib/" + std::string(s.name) + ".list", HttpReply::Ok("Piano,ann,Soft keys\r\n"));
    // The program file is a 512-byte head followed by that state.
    server.Reply("/netlib/" + std::string(s.name) + "/Soft%20keys.prg", HttpReply::Ok(Bytes(512) + program));

    TFo_ULib& w = Open();
    // Only the "user" bank exists, the one Open creates.
    ASSERT_EQ(Items(w.LB_LBank), std::vector<std::string>{"user"});
    SelectOnly(w.LB_Prog, 0);
    w.Bu_DownloadClick(nullptr);
    EXPECT_EQ(Items(w.LB_LProg), std::vector<std::string>{"Soft keys"});
    delete lib;
    lib = nullptr;

    // The synth's window caption is its name, two spaces, and this text; the loop below finds the
    // window by that caption.
    CallPlug(synth.SetText, "Track 1-1");
    CallPlug(synth.Show);
    vcl::testkit::ProcessEvents();
    vcl::TForm* window = nullptr;
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      vcl::TForm* f = vcl::Screen->Forms(i);
      if (f->Caption() == std::string(s.name) + "  Track 1-1" && f->Visible()) window = f;
    }
    ASSERT_NE(window, nullptr);
    std::vector<std::string> listed;
    bool ran = false;
    // The handler runs when the Library dialog opens modally. It collects the list box right of x
    // = 100, which holds the programs, and closes the dialog with OK.
    vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
      ran = true;
      EXPECT_EQ(dialog->Caption(), "Library");
      for (int i = 0; i < dialog->ControlCount(); ++i) {
        auto* list = dynamic_cast<vcl::TListBox*>(dialog->Controls(i));
        if (list != nullptr && list->Left() > 100) listed = list->Items()->ToVector();  // the programs, at the right
      }
      dialog->SetModalResult(vcl::mrOk);
    });
    vcl::testkit::Click(window, s.libraryX, s.libraryY);
    EXPECT_TRUE(ran);
    EXPECT_EQ(listed, std::vector<std::string>{"Soft keys"});
    CallPlug(synth.Hide);
    // The slot is emptied before the next synth is loaded.
    project.SetATrackEffect(0, 0, TEffectSlot{});
  }
}

// The user name is written to the window settings on Close and read back by the next window.
TEST_F(OnlineLibrary, TheUserNameIsKept) {
  ServeList("");
  Open().Ed_UserName->SetText("ann");
  lib->Close();
  EXPECT_EQ(ReadWindowString(ini, WindowKey::LibraryUser, "?"), "ann");
  delete lib;
  lib = nullptr;
  EXPECT_EQ(Open().Ed_UserName->Text(), "ann");
}

}  // namespace
}  // namespace tw
