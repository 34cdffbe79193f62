// The analog synths' window as the program meets it: the built library loaded
// through its plug-in host, the window shown through Show and driven through
// the window layer, its effects read back through GetData and the registry.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/registry.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/in_process_null.h"

namespace tw::analog {
namespace {

// The live block as bytes, field by field.
std::string LiveBytes(TSynthHarness& h) {
  void* block = nullptr;
  int32_t size = 0;
  h.Rec().GetData(&block, &size);
  EXPECT_EQ(size, kPatchSize);
  uint8_t bytes[kPatchSize] = {};
  if (block != nullptr && size == kPatchSize) WritePatch(*static_cast<const TAnalogSynthPatch*>(block), bytes);
  return std::string(reinterpret_cast<const char*>(bytes), kPatchSize);
}

void ClickButton(vcl::TForm* form, int left) { vcl::testkit::Click(form, left + 32, 16); }

TEST(AnalogWindowHost, TheLoadedLibrarysWindow) {
  for (const TAnalogKind kind : {TAnalogKind::Pelmor, TAnalogKind::Quillet}) {
    const std::string name = SectionName(kind);
    SCOPED_TRACE(name);
    vcl::testkit::EnsureApplication();
    TSynthHarness h(name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    h.SetRate(48000);
    h.Rec().SetText("Track 1-1");
    h.Rec().Show();
    vcl::testkit::ProcessEvents();
    vcl::TForm* form = tw::test::FindForm(name + "  Track 1-1");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(form->ClientWidth(), 826);
    EXPECT_EQ(form->ClientHeight(), 480);

    // Clear: the Clear patch (master level 1, bend range 1/6).
    ClickButton(form, 754);
    TAnalogSynthPatch p{};
    const std::string cleared = LiveBytes(h);
    ReadPatch(cleared.data(), kPatchSize, p);
    EXPECT_EQ(p.Values[kMasterLevel], 1.0f);
    EXPECT_FLOAT_EQ(p.Values[kBendRange], 1.0f / 6.0f);

    // The Library lists the factory presets and stores the patch as it is.
    bool ran = false;
    vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
      ran = true;
      auto* lib = tw::test::FindControlOf<vcl::TListBox>(dialog);
      ASSERT_NE(lib, nullptr);
      EXPECT_EQ(lib->Items()->Count(), FactoryPresetCount(kind));
      auto* edit = tw::test::FindControlOf<vcl::TEdit>(dialog);
      ASSERT_NE(edit, nullptr);
      vcl::testkit::Click(edit);
      vcl::testkit::TypeText(edit, "Mine");
      vcl::testkit::Click(tw::test::FindControlOf<vcl::TButton>(dialog, "Store"));
      vcl::testkit::Click(tw::test::FindControlOf<vcl::TButton>(dialog, "OK"));
    });
    ClickButton(form, 538);
    EXPECT_TRUE(ran);
    TRegIniFile registry(plug::PresetKey(name));
    EXPECT_EQ(registry.ReadString(name, "Mine", ""),
              HexText(reinterpret_cast<const uint8_t*>(cleared.data()), cleared.size()));

    // Escape hides the window.
    vcl::testkit::PressKey(form, vcl::VK_ESCAPE);
    EXPECT_FALSE(form->Visible());
  }
}

}  // namespace
}  // namespace tw::analog
