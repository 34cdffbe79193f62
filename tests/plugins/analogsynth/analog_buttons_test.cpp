// The analog synth window's header buttons, offscreen through the window
// layer: Save and Load of program files through the file dialogs, the
// registry preset Library, and Clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "tests/plugins/analogsynth/analog_live.h"

namespace tw::analog {
namespace {

using test::LiveAnalog;
using vcl::testkit::AnswerNextFileDialog;
using vcl::testkit::Click;

// Clicks 32 pixels right of the button's left edge and 16 down, inside the header. button indexes
// kHeaderLeft.
void ClickHeader(TFo_VeskDisp& w, int button) { Click(&w, TFo_VeskDisp::kHeaderLeft[button] + 32, 16); }

// Serializes the module's whole state through WritePatch into kPatchSize bytes. Tests can then
// compare patches byte for byte.
std::string PatchBytes(const LiveAnalog& live) {
  uint8_t bytes[kPatchSize];
  WritePatch(live.module->State, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kPatchSize);
}

// Every control shows its value.
void ExpectFaceFollows(const LiveAnalog& live) {
  const TFo_VeskDisp& w = live.Window();
  for (int i = 0; i < w.ControlCount(); ++i) {
    const float v = live.Value(i);
    // Compares bit patterns with memcmp, not ==, so a NaN that was drawn matches its own value,
    // where == would always fail.
    EXPECT_EQ(std::memcmp(&w.Control(i).LastDrawn, &v, 4), 0) << "control " << i;
  }
}

TEST(AnalogButtons, SaveThenLoadRoundTripsThePatch) {
  LiveAnalog live(TAnalogKind::Pelmor);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  w.EditValue(0, 0.25f);
  w.EditValue(kMasterLevel, 0.6f);
  const std::string saved = PatchBytes(live);

  AnswerNextFileDialog({live.home.File("mine")});
  ClickHeader(w, TFo_VeskDisp::kSave);
  const vcl::testkit::FileDialogRecord asked = vcl::testkit::LastFileDialog();
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.defaultExt, "ov0");
  EXPECT_EQ(asked.fileName, "*.ov0");
  EXPECT_EQ(asked.filter, "*.ov0|*.ov0");
  EXPECT_NE(w.SD_Save->Options() & vcl::ofOverwritePrompt, 0u);
  EXPECT_EQ(w.FormStyle(), vcl::fsStayOnTop);
  EXPECT_EQ(tw::test::ReadFile(live.home.File("mine.ov0")), saved);

  // Clear makes the patch differ from saved, so the Load that follows has something to restore.
  // The ASSERT keeps the round trip from passing vacuously.
  ClickHeader(w, TFo_VeskDisp::kClear);
  ASSERT_NE(PatchBytes(live), saved);
  AnswerNextFileDialog({live.home.File("mine.ov0")});
  ClickHeader(w, TFo_VeskDisp::kLoad);
  EXPECT_FALSE(vcl::testkit::LastFileDialog().save);
  EXPECT_EQ(vcl::testkit::LastFileDialog().defaultExt, "ov0");
  EXPECT_EQ(PatchBytes(live), saved);
  EXPECT_EQ(w.FormStyle(), vcl::fsStayOnTop);
  ExpectFaceFollows(live);

  // Saving over a file replaces it.
  w.EditValue(1, 0.125f);
  AnswerNextFileDialog({live.home.File("mine.ov0")});
  ClickHeader(w, TFo_VeskDisp::kSave);
  EXPECT_EQ(tw::test::ReadFile(live.home.File("mine.ov0")), PatchBytes(live));
}

// What a Load does with files that are short, damaged, missing or no files.
TEST(AnalogButtons, LoadTakesWhatTheFileHasAndChecksIt) {
  LiveAnalog live(TAnalogKind::Quillet);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  const std::string folder = live.home.File("folder.ov0");
  std::filesystem::create_directories(folder);

  // Ten bytes hold two whole floats, 0.25 and 0.75, plus the first two bytes of a third value.
  std::string ten(10, '\0');
  const float quarter = 0.25f, three = 0.75f;
  std::memcpy(ten.data(), &quarter, 4);
  std::memcpy(ten.data() + 4, &three, 4);
  ten[8] = 0x12;
  ten[9] = 0x34;
  // Every four-byte slot of a full-size patch gets the same NaN bit pattern.
  std::string nans(kPatchSize, '\0');
  for (int i = 0; i < kPatchSize; i += 4) {
    const uint32_t nan = 0x7FC0FFFFu;
    std::memcpy(nans.data() + i, &nan, 4);
  }

  struct Case {
    const char* what;
    std::string content;  // written to the file first (none when the case has no file)
    bool write;
    std::vector<std::string> answer;  // the dialog's answer (empty: cancelled)
    bool changes;
  };
  const std::string file = live.home.File("in.ov0");
  const Case cases[] = {
      {"a 10-byte file", ten, true, {file}, true},
      {"a file of NaN values", nans, true, {file}, true},
      {"an empty file", "", true, {file}, false},
      {"a cancelled dialog", "", false, {}, false},
      {"a file that is not there", "", false, {live.home.File("missing.ov0")}, false},
      {"a folder", "", false, {folder}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the default patch, painted, so before and LastDrawn reflect a known
    // state.
    w.SetDefaultPatch();
    w.FormPaint();
    if (c.write) {
      ASSERT_TRUE(tw::test::WriteFile(file, c.content));
    }
    const std::string before = PatchBytes(live);
    // The change counter is compared only for the cases that write no file. For the empty file,
    // only the patch bytes are checked.
    const int32_t changed = live.module->PlugChanged();
    AnswerNextFileDialog(c.answer);
    ClickHeader(w, TFo_VeskDisp::kLoad);
    const std::string after = PatchBytes(live);
    if (!c.changes) {
      EXPECT_EQ(after, before);
      if (!c.write) {
        EXPECT_EQ(live.module->PlugChanged(), changed);
      }
      continue;
    }
    EXPECT_GT(live.module->PlugChanged(), changed);
    ExpectFaceFollows(live);
    // The ten-byte file replaces exactly its first ten bytes and leaves the rest as before.
    if (c.content.size() == 10) {
      // Values 0 and 1, and the two low-order bytes of value 2.
      EXPECT_EQ(after.substr(0, 10), ten);
      EXPECT_EQ(after.substr(10), before.substr(10));
    } else {
      // For the NaN file, every setting reads 0. Since the master switch is then 0 too, the engine
      // stops rendering.
      for (int i = 0; i < kSettingCount; ++i) {
        EXPECT_EQ(live.Value(i), 0.0f) << i;
      }
      EXPECT_FALSE(live.module->Engine().Renders());  // the master switch is 0
    }
  }
}

TEST(AnalogButtons, ASaveThatFailsSaysSo) {
  LiveAnalog live(TAnalogKind::Pelmor);
  live.Show();
  // The folder does not exist, so the write fails. The message box is answered in advance with
  // IDOK. The check requires exactly one box, naming the path.
  const std::string target = live.home.File("no/such/folder/x.ov0");
  AnswerNextFileDialog({target});
  vcl::testkit::AnswerNextMessageBox(vcl::IDOK);
  ClickHeader(live.Window(), TFo_VeskDisp::kSave);
  const std::vector<vcl::testkit::MessageBoxRecord> boxes = vcl::testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(target), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(AnalogButtons, ClearLoadsTheClearPatchAndRepaints) {
  for (const TAnalogKind kind : {TAnalogKind::Pelmor, TAnalogKind::Quillet}) {
    LiveAnalog live(kind);
    live.Show();
    TFo_VeskDisp& w = live.Window();
    // Negative entries in ClearSettings mark settings that Clear leaves as they are. The test
    // expects 0.7 there, the value just given to kGlide.
    w.EditValue(kGlide, 0.7f);
    const int32_t changed = live.module->PlugChanged();
    ClickHeader(w, TFo_VeskDisp::kClear);
    const float* clear = ClearSettings(kind);
    for (int i = 0; i < kSettingCount; ++i) {
      EXPECT_EQ(live.Value(i), clear[i] < 0 ? 0.7f : clear[i]) << i;
    }
    // One Clear gives exactly one change notification.
    EXPECT_EQ(live.module->PlugChanged(), changed + 1);
    ExpectFaceFollows(live);
  }
}

// The Library lists the factory presets; a click recalls one and the face
// follows; Cancel returns to the patch the window had; the window does not
// stay on top of the dialog meanwhile.
TEST(AnalogButtons, TheLibraryRecallsAndCancels) {
  LiveAnalog live(TAnalogKind::Pelmor);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  // Puts the window at a known place, so the Library's Left and Top can be checked against it.
  w.SetBounds(120, 90, w.Width(), w.Height());
  w.EditValue(0, 0.5f);
  const std::string had = PatchBytes(live);
  bool ran = false;
  // WhenModal runs the callback once the Library is shown modally. ran proves the checks inside it
  // actually ran.
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    ran = true;
    auto* lib = dynamic_cast<plug::TFo_PlugLib*>(form);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->Section(), "Pelmor");
    EXPECT_EQ(lib->Left(), w.Left());
    EXPECT_EQ(lib->Top(), w.Top());
    EXPECT_EQ(w.FormStyle(), vcl::fsNormal);
    std::vector<std::string> names;
    for (int i = 0; i < FactoryPresetCount(TAnalogKind::Pelmor); ++i) names.push_back(FactoryPreset(TAnalogKind::Pelmor, i).Name);
    const std::vector<std::string> items = lib->Li_Recall->Items()->ToVector();
    std::vector<std::string> listed = items;
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    const auto at = std::find(items.begin(), items.end(), "Lead Rez");
    ASSERT_NE(at, items.end());
    const vcl::TRect r = lib->Li_Recall->ItemRect(static_cast<int>(at - items.begin()));
    // Clicks 4 pixels in, at the item's vertical centre. For example, Top 20 and Bottom 36 give y
    // = 28.
    Click(lib->Li_Recall, r.Left + 4, (r.Top + r.Bottom) / 2);
    EXPECT_EQ(live.Value(0), 0.2f);
    EXPECT_EQ(live.Value(kGlide), 0.1733f);
    ExpectFaceFollows(live);
    Click(lib->Bu_Cancel);
  });
  ClickHeader(w, TFo_VeskDisp::kLibrary);
  EXPECT_TRUE(ran);
  EXPECT_EQ(PatchBytes(live), had);
  ExpectFaceFollows(live);
  EXPECT_EQ(w.FormStyle(), vcl::fsStayOnTop);
}

// Store keeps the patch as the window's copy of it, field by field.
TEST(AnalogButtons, TheLibraryStoresThePatch) {
  LiveAnalog live(TAnalogKind::Quillet);
  live.Show();
  TFo_VeskDisp& w = live.Window();
  w.EditValue(kCutoff, 0.375f);
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    auto* lib = dynamic_cast<plug::TFo_PlugLib*>(form);
    ASSERT_NE(lib, nullptr);
    // Clicks the edit first so the typed text goes into it.
    Click(lib->Ed_Store);
    vcl::testkit::TypeText(lib->Ed_Store, "Mine");
    Click(lib->Bu_Store);
    Click(lib->Bu_OK);
  });
  ClickHeader(w, TFo_VeskDisp::kLibrary);
  // The preset is read back from section "Quillet", name "Mine", as hex text of the patch bytes. A
  // missing entry yields "" and fails the comparison.
  TRegIniFile registry(plug::PresetKey("Quillet"));
  const std::string bytes = PatchBytes(live);
  EXPECT_EQ(registry.ReadString("Quillet", "Mine", ""),
            HexText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace
}  // namespace tw::analog
