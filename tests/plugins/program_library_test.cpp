// The file preset Library: banks as folders, programs as files that hold the
// state block, recall by a click, store, delete, Cancel, and the refusal of
// unsafe names and of program files the synth cannot take.

#include "plugins/common/preset/pluglib2.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/plugins/in_process_null.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/file_size_limit.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using ProgramDialog = plug::files::TFo_PlugLib;
using vcl::testkit::Click;
using vcl::testkit::PressKey;
using vcl::testkit::TypeText;
using vcl::testkit::WhenModal;

// A synth of variable block size with the two-phase GetData: asked with no
// block it gives the size; asked with a buffer it fills it. Its check takes
// blocks whose first byte is 'P'.
struct VariableSynth {
  // The synth's whole program, shared by the static SetData and GetData and reset by SetUp before
  // each test.
  static inline std::vector<uint8_t> state;
  // Counts SetData calls, so a test can show that a refused program never reached the synth.
  static inline int setCalls = 0;
  // The state becomes exactly size bytes, so its length is whatever the caller passes; the file
  // tests rely on this to load a whole file.
  static void TW_STDCALL SetData(void* block, int32_t size) {
    ++setCalls;
    const auto* b = static_cast<const uint8_t*>(block);
    state.assign(b, b + size);
  }
  // It copies only when a buffer is given and is large enough, and it always reports the state's
  // size. With state "Pstart", a call with a null block gets size 6, and a second call with a
  // 6-byte buffer gets the bytes.
  static void TW_STDCALL GetData(void** block, int32_t* size) {
    if (*block != nullptr && *size >= static_cast<int32_t>(state.size()))
      std::copy(state.begin(), state.end(), static_cast<uint8_t*>(*block));
    *size = static_cast<int32_t>(state.size());
  }
  // Only nonempty blocks that begin with 'P' pass, which is why every valid test program starts
  // with 'P' and why an empty file fails.
  static bool Check(const void* block, int32_t size) {
    return size > 0 && *static_cast<const uint8_t*>(block) == 'P';
  }
};

// The string's characters without a terminator, so "Ps" gives 2 bytes.
std::vector<uint8_t> ProgramBytes(const std::string& s) { return {s.begin(), s.end()}; }

// The file is read whole in binary, so the comparison sees exactly the stored bytes; a file that
// cannot be opened reads as an empty string.
std::string ProgramText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The bank folder is created first, so a test can write into a bank that does not yet exist;
// binary mode keeps the bytes unchanged.
void WriteProgram(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class ProgramLibrary : public PluginFixture {
 protected:
  // The library root under the fixture's home; it ends in a slash, so bank and file names can be
  // appended directly.
  std::string Folder() const { return home.Path() + "plugin/testprograms/"; }
  // Opens the Library of the variable-size synth (or the null effect when
  // null is given) and runs steps in it.
  void Run(const std::function<void(ProgramDialog*)>& steps, InProcessNull* null = nullptr) {
    // ran proves the modal hook fired; without it, steps that never ran would pass.
    bool ran = false;
    WhenModal([&](vcl::TForm* form) {
      ran = true;
      auto* dialog = dynamic_cast<ProgramDialog*>(form);
      ASSERT_NE(dialog, nullptr);
      steps(dialog);
      // Steps that left the dialog open are ended with OK, so the modal loop returns.
      if (dialog->ModalResult() == vcl::mrNone) dialog->SetModalResult(vcl::mrOk);
    });
    // Only the variable synth passes a check function; the null effect's Library is opened without
    // one.
    if (null != nullptr) {
      plug::files::ShowPlugLibrary2(Folder(), ".tst", &InProcessNull::SetDataEntry, &InProcessNull::GetDataEntry,
                                    10, 20);
    } else {
      plug::files::ShowPlugLibrary2(Folder(), ".tst", &VariableSynth::SetData, &VariableSynth::GetData, 10, 20,
                                    &VariableSynth::Check);
    }
    EXPECT_TRUE(ran);
  }
  // The click goes 4 pixels in from the left edge at the row's vertical middle, so it lands inside
  // that row.
  static void ClickItem(vcl::TListBox* list, int index) {
    const vcl::TRect r = list->ItemRect(index);
    Click(list, r.Left + 4, (r.Top + r.Bottom) / 2);
  }
  static std::vector<std::string> Items(vcl::TListBox* l) { return l->Items()->ToVector(); }
  // The name is set directly and Store is clicked, which skips the focus and Enter handling tested
  // elsewhere.
  static void Store(ProgramDialog* d, const std::string& name) {
    d->Ed_Store->SetText(name);
    Click(d->Bu_Store);
  }
  // The synth's fields are static and outlive each test, so every test starts from "Pstart" with
  // no SetData calls.
  void SetUp() override {
    VariableSynth::state = ProgramBytes("Pstart");
    VariableSynth::setCalls = 0;
  }
};

TEST_F(ProgramLibrary, BanksAreFoldersWithoutADotAndProgramsShowWithoutTheirExtension) {
  WriteProgram(Folder() + "user/b.tst", "Pb");
  WriteProgram(Folder() + "user/A.TST", "Pa");
  WriteProgram(Folder() + "user/.tst", "Pe");        // only the extension: an empty entry
  WriteProgram(Folder() + "user/notes.txt", "x");    // other extensions are not programs
  WriteProgram(Folder() + "Drums/kick.tst", "Pk");
  WriteProgram(Folder() + "v1.old/x.tst", "Px");     // a dot in the name: not a bank
  Run([&](ProgramDialog* d) {
    // Banks are sorted without regard to case, and "v1.old" is left out for its dot.
    EXPECT_EQ(Items(d->Li_Bank), (std::vector<std::string>{"Drums", "user"}));
    // Bank() returns the current bank's path with a trailing slash.
    EXPECT_EQ(d->Bank(), Folder() + "Drums/");  // the first bank becomes current
    EXPECT_EQ(d->Li_Bank->ItemIndex(), 0);
    EXPECT_EQ(Items(d->Li_Recall), std::vector<std::string>{"kick"});
    EXPECT_FALSE(d->Bu_Delete->Enabled());
    ClickItem(d->Li_Bank, 1);
    EXPECT_EQ(d->Bank(), Folder() + "user/");
    // "" comes from ".tst", and "A" from "A.TST" because the extension matches in any case;
    // notes.txt does not appear.
    EXPECT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"", "A", "b"}));
  });
}

TEST_F(ProgramLibrary, WithoutBanksNothingCanBeRecalledOrStored) {
  for (bool folderExists : {false, true}) {
    if (folderExists) fs::create_directories(Folder());
    Run([&](ProgramDialog* d) {
      // "*" is what Bank() returns when there is no bank at all.
      EXPECT_EQ(d->Bank(), "*");
      EXPECT_TRUE(Items(d->Li_Bank).empty());
      EXPECT_TRUE(Items(d->Li_Recall).empty());
      Store(d, "new");
      EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
    });
    // Neither the root nor a name built from the "*" marker received the program.
    EXPECT_FALSE(fs::exists(Folder() + "new.tst"));
    EXPECT_FALSE(fs::exists(Folder() + "*new.tst"));
  }
}

TEST_F(ProgramLibrary, AClickRecallsTheWholeFileAndCancelOrEscapePutsTheSnapshotBack) {
  // A 5001-byte program, longer than the 6-byte current state, shows the synth is given the whole
  // file rather than a block of its present size.
  WriteProgram(Folder() + "user/long.tst", "P" + std::string(5000, 'x'));
  WriteProgram(Folder() + "user/short.tst", "Ps");
  // Of the four ways to close the dialog, only Cancel and Escape put the snapshot back.
  for (const char* how : {"Cancel", "Escape", "OK", "double click"}) {
    SCOPED_TRACE(how);
    VariableSynth::state = ProgramBytes("Pstart");
    Run([&](ProgramDialog* d) {
      // Snapshot holds the state fetched when the dialog opened; Cancel and Escape restore it.
      EXPECT_EQ(d->Snapshot(), ProgramBytes("Pstart"));
      ClickItem(d->Li_Recall, 0);
      EXPECT_EQ(VariableSynth::state.size(), 5001u);  // the file's whole length
      EXPECT_TRUE(d->Bu_Delete->Enabled());
      // The programs sort as "long" then "short", so index 1 is the 2-byte "Ps".
      ClickItem(d->Li_Recall, 1);
      EXPECT_EQ(VariableSynth::state, ProgramBytes("Ps"));
      const std::string h = how;
      if (h == "Cancel") Click(d->Bu_Cancel);
      if (h == "Escape") PressKey(d->Li_Recall, vcl::VK_ESCAPE);
      if (h == "OK") Click(d->Bu_OK);
      if (h == "double click") {
        const vcl::TRect r = d->Li_Recall->ItemRect(1);
        vcl::testkit::DoubleClick(d->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
        EXPECT_EQ(d->ModalResult(), vcl::mrOk);
      }
    });
    const bool back = std::string(how) == "Cancel" || std::string(how) == "Escape";
    EXPECT_EQ(VariableSynth::state, back ? ProgramBytes("Pstart") : ProgramBytes("Ps"));
  }
}

TEST_F(ProgramLibrary, StoreWritesTheBlockAloneAndReplacesAnExistingProgram) {
  WriteProgram(Folder() + "user/old.tst", "Pold");
  Run([&](ProgramDialog* d) {
    EXPECT_FALSE(d->Bu_Store->Enabled());
    Click(d->Ed_Store);
    vcl::testkit::ProcessEvents();
    TypeText(d->Ed_Store, "Warm Pad");
    EXPECT_TRUE(d->Bu_Store->Enabled());
    EXPECT_TRUE(d->Bu_Store->Default());
    PressKey(d->Ed_Store, vcl::VK_RETURN);
    // The list is sorted without regard to case: "old" comes before "Warm Pad" because o sorts
    // before w.
    EXPECT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"old", "Warm Pad"}));
    VariableSynth::state = ProgramBytes("Pnewer");
    Store(d, "old");  // no question asked
    EXPECT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"old", "Warm Pad"}));
  });
  // The file holds the state block alone, exactly the 6 bytes "Pstart", with nothing added.
  EXPECT_EQ(ProgramText(Folder() + "user/Warm Pad.tst"), "Pstart");
  EXPECT_EQ(ProgramText(Folder() + "user/old.tst"), "Pnewer");
}

TEST_F(ProgramLibrary, AFailedStoreSaysSoAndLeavesTheOldProgram) {
  WriteProgram(Folder() + "user/old.tst", "Pold");
  // A 4001-byte state is larger than the 1000-byte limit below, so the write has to fail partway
  // through.
  VariableSynth::state = ProgramBytes("P" + std::string(4000, 'n'));
  Run([&](ProgramDialog* d) {
    // Message boxes left over from opening are cleared, so only the store's box is counted.
    vcl::testkit::TakeMessageBoxes();
    {
      const FileSizeLimit limit(1000);  // the disk is full after 1000 bytes
      // The limit is scoped to this block, so it is lifted before the checks and before the dialog
      // closes.
      Store(d, "old");
    }
    const auto boxes = vcl::testkit::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // An rfind at position 0 that returns 0 is a starts-with test on the message text.
    EXPECT_EQ(boxes[0].text.rfind("Can't write old.tst", 0), 0u) << boxes[0].text;
    EXPECT_EQ(Items(d->Li_Recall), std::vector<std::string>{"old"});
  });
  EXPECT_EQ(ProgramText(Folder() + "user/old.tst"), "Pold");
  // The bank still holds exactly one entry, so the failed write left no partial or extra file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder() + "user"), fs::directory_iterator()), 1);
}

TEST_F(ProgramLibrary, DeleteRemovesTheSelectedProgram) {
  WriteProgram(Folder() + "user/a.tst", "Pa");
  WriteProgram(Folder() + "user/b.tst", "Pb");
  Run([&](ProgramDialog* d) {
    // "a" sorts first, so this click recalls a.tst and makes it the program that Delete removes.
    ClickItem(d->Li_Recall, 0);
    Click(d->Bu_Delete);
    EXPECT_EQ(Items(d->Li_Recall), std::vector<std::string>{"b"});
    EXPECT_FALSE(d->Bu_Delete->Enabled());
  });
  EXPECT_FALSE(fs::exists(Folder() + "user/a.tst"));
  EXPECT_TRUE(fs::exists(Folder() + "user/b.tst"));
}

TEST_F(ProgramLibrary, AProgramWhoseExtensionStandsInAnotherCaseIsRecalledAndDeletedByItsOwnName) {
  WriteProgram(Folder() + "user/Loud.TST", "Ploud");
  WriteProgram(Folder() + "user/mid.Tst", "Pmid");
  WriteProgram(Folder() + "user/soft.tst", "Psoft");
  Run([&](ProgramDialog* d) {
    vcl::testkit::TakeMessageBoxes();
    // The list shows names without their extensions, whatever the case of the extension.
    ASSERT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"Loud", "mid", "soft"}));
    const char* expected[] = {"Ploud", "Pmid", "Psoft"};
    for (int i = 0; i < 3; ++i) {
      ClickItem(d->Li_Recall, i);
      EXPECT_EQ(VariableSynth::state, ProgramBytes(expected[i])) << i;
    }
    EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
    // Delete removes Loud.TST under its own extension, not a name rebuilt with ".tst".
    ClickItem(d->Li_Recall, 0);
    Click(d->Bu_Delete);
    EXPECT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"mid", "soft"}));
    // Storing under a listed name replaces that program's file; another
    // name is stored with the synth's extension.
    VariableSynth::state = ProgramBytes("Pnew");
    // "mid" matches the listed mid.Tst, so that file is overwritten with its own extension; "Mid"
    // is a different name and gets a new file with the synth's extension.
    Store(d, "mid");
    Store(d, "Mid");
    EXPECT_EQ(Items(d->Li_Recall), (std::vector<std::string>{"Mid", "mid", "soft"}));
  });
  EXPECT_EQ(ProgramText(Folder() + "user/mid.Tst"), "Pnew");
  EXPECT_EQ(ProgramText(Folder() + "user/Mid.tst"), "Pnew");
  // No mid.tst exists, so the store under "mid" wrote into mid.Tst rather than creating a second
  // file.
  EXPECT_FALSE(fs::exists(Folder() + "user/mid.tst"));
  EXPECT_FALSE(fs::exists(Folder() + "user/Loud.TST"));
  EXPECT_TRUE(fs::exists(Folder() + "user/soft.tst"));
}

TEST_F(ProgramLibrary, NamesThatWouldLeaveTheBankOrPassTheByteLimitAreRefused) {
  fs::create_directories(Folder() + "user");
  // 251 bytes + ".tst" is the longest name; a kanji counts two bytes.
  const std::string longest(251, 'a');
  struct Case {
    std::string name;
    bool valid;
  };
  // Here longest + "a" is 252 bytes and is over the limit; "..x" is an ordinary name, not a step
  // out of the folder.
  const Case cases[] = {
      {"../escape", false}, {"a/b", false},  {"a\\b", false}, {"..", false}, {".", false},
      {"tab\tname", false}, {longest + "a", false}, {longest, true}, {"..x", true},
      {std::string(125, 'a') + "\xE9\x9F\xB3", true},  // 125 + 2 code page 932 bytes
  };
  // Names are checked on their own first, then through the dialog below.
  for (const Case& c : cases) EXPECT_EQ(plug::files::ValidProgramName(c.name, ".tst"), c.valid) << c.name;
  Run([&](ProgramDialog* d) {
    vcl::testkit::TakeMessageBoxes();
    // Each refused name must give exactly one error box and write nothing.
    for (const char* name : {"../escape", "..", "a/b", "a\\b"}) {
      Store(d, name);
      const auto boxes = vcl::testkit::TakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u) << name;
      EXPECT_EQ(boxes[0].caption, "Error");
    }
    EXPECT_TRUE(Items(d->Li_Recall).empty());
  });
  EXPECT_FALSE(fs::exists(Folder() + "escape.tst"));
  // The root still holds only "user", so no refused name wrote a file outside the bank.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(Folder() + "user"));
}

TEST_F(ProgramLibrary, AProgramTheSynthCannotTakeIsRefusedAndTheStateKept) {
  WriteProgram(Folder() + "user/damaged.tst", "Xjunk");  // fails the synth's check
  WriteProgram(Folder() + "user/empty.tst", "");
  Run([&](ProgramDialog* d) {
    vcl::testkit::TakeMessageBoxes();
    // "damaged" sorts before "empty", so index 0 fails the check and index 1 is the empty file;
    // each gives one "Can't open" box.
    for (int i = 0; i < 2; ++i) {
      ClickItem(d->Li_Recall, i);
      const auto boxes = vcl::testkit::TakeMessageBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text.rfind("Can't open ", 0), 0u) << boxes[0].text;
    }
  });
  // No SetData calls at all show that both programs were refused before they reached the synth.
  EXPECT_EQ(VariableSynth::setCalls, 0);
  EXPECT_EQ(VariableSynth::state, ProgramBytes("Pstart"));
}

// A synth of fixed size takes its block from a program's start, as its
// window's Load does: a file of the block's size whole, a longer one as far
// as the block goes, a shorter one as far as it goes over the block the synth
// holds (here the gain alone, the linger kept). An empty file is refused.
TEST_F(ProgramLibrary, AFixedSizeSynthTakesTheBlockFromAProgramsStart) {
  InProcessNull null;
  const twtest::TNullState quiet{0.25f, 0, 1, {0, 0, 0}};
  const twtest::TNullState loud{2.0f, 1500, 1, {0, 0, 0}};
  // The quiet state's raw sizeof quiet bytes form the exact-size program; the short and long files
  // are cut from it or extended from it.
  const std::string quietBytes(reinterpret_cast<const char*>(&quiet), sizeof quiet);
  WriteProgram(Folder() + "user/a quiet.tst", quietBytes);
  WriteProgram(Folder() + "user/b short.tst", quietBytes.substr(0, 4));
  WriteProgram(Folder() + "user/c long.tst", quietBytes + "xyz");
  WriteProgram(Folder() + "user/d empty.tst", "");
  null.Set(loud);
  Run(
      [&](ProgramDialog* d) {
        vcl::testkit::TakeMessageBoxes();
        struct Case {
          int item;
          float gain;
          int32_t linger;
        };
        for (const Case c : {Case{0, 0.25f, 0}, Case{1, 0.25f, 1500}, Case{2, 0.25f, 0}}) {
          SCOPED_TRACE(c.item);
          // Each case starts from the loud state again, which is what lets the short file show the
          // linger of 1500 that it did not overwrite.
          null.Set(loud);
          ClickItem(d->Li_Recall, c.item);
          EXPECT_TRUE(vcl::testkit::TakeMessageBoxes().empty());
          EXPECT_EQ(null.module.State.Gain, c.gain);
          EXPECT_EQ(null.module.State.LingerMicros, c.linger);
        }
        null.Set(loud);
        ClickItem(d->Li_Recall, 3);
        EXPECT_EQ(vcl::testkit::TakeMessageBoxes().size(), 1u) << "an empty file";
        EXPECT_EQ(null.module.State.Gain, 2.0f);
        // The refused empty file left the state loud, so loud is what gets stored; Cancel then
        // restores the snapshot, also loud, and does not undo the stored file.
        Store(d, "stored");
        Click(d->Bu_Cancel);
      },
      &null);
  EXPECT_EQ(ProgramText(Folder() + "user/stored.tst"),
            std::string(reinterpret_cast<const char*>(&loud), sizeof loud));
  EXPECT_EQ(null.module.State.Gain, 2.0f);
}

}  // namespace
}  // namespace tw::test
