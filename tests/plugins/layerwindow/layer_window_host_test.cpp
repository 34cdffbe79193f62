// The layered synths' window as the program meets it: the built library
// loaded through its plug-in host, the window shown through Show and driven
// through the window layer, the block read back through GetData.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/layersynth/layer_patch.h"
#include "plugins/common/layersynth/library/layer_panel.h"
#include "plugins/common/layersynth/string_patch.h"
#include "plugins/common/synthground/harness/synth_harness.h"
#include "tests/plugins/in_process_null.h"
#include "tests/plugins/synth_host_support.h"
#include "tests/support/temp_home.h"

namespace tw::layer {
namespace {

struct Library {
  const char* Name;
  int32_t Size;
  int Height;
  int Effect2Y;  // the row of "EFX2"; "Mix Mode" follows (Kalvex) or is the next but one (Dorine)
  int MixModeY;
  size_t Effect1, Effect2, MixMode;
};

constexpr Library kLibraries[] = {
    {"Kalvex", kLayerPatchSize, 480, 300, 317, offsetof(TLayerSynthPatch, Effect1),
     offsetof(TLayerSynthPatch, Effect2), offsetof(TLayerSynthPatch, MixMode)},
    {"Dorine", kStringPatchSize, 441, 391, 408, offsetof(TStringSynthPatch, Effect1),
     offsetof(TStringSynthPatch, Effect2), offsetof(TStringSynthPatch, MixMode)},
};

int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The shown form of this caption (a hidden one of an earlier module may
// carry the same caption).
vcl::TForm* ShownForm(const std::string& caption) {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    vcl::TForm* f = vcl::Screen->Forms(i);
    if (f->Caption() == caption && f->Visible()) return f;
  }
  return nullptr;
}

// The combo box of the effect types: the one that lists 55 entries.
vcl::TComboBox* TypeBox(vcl::TWinControl* parent) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* c = parent->Controls(i);
    if (auto* box = dynamic_cast<vcl::TComboBox*>(c); box != nullptr && box->Items()->Count() == 55) return box;
    if (auto* w = dynamic_cast<vcl::TWinControl*>(c))
      if (vcl::TComboBox* found = TypeBox(w)) return found;
  }
  return nullptr;
}

TEST(LayerWindowHost, EffectsAndMixModeOfTheLoadedLibraries) {
  for (const Library& lib : kLibraries) {
    SCOPED_TRACE(lib.Name);
    tw::test::TempHome home;
    vcl::testkit::EnsureApplication();
    TSynthHarness h(lib.Name);
    ASSERT_TRUE(h.Loaded()) << h.Failure();
    h.SetRate(48000);
    h.Rec().SetText("Track 1-1");
    h.Rec().Show();
    vcl::testkit::ProcessEvents();
    vcl::TForm* form = ShownForm(std::string(lib.Name) + "  Track 1-1");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ClientWidth(), 849);
    EXPECT_EQ(form->ClientHeight(), lib.Height);

    // EFX2: the system-effect editor in English, placed at the window's right
    // edge a third of the way down; the chosen type lands in record 2 only.
    bool ran = false;
    vcl::testkit::WhenModal([&](vcl::TForm* dialog) {
      ran = true;
      EXPECT_EQ(dialog->Caption(), "Surround effect");
      EXPECT_EQ(dialog->Left() + dialog->Width(), form->Left() + form->Width());
      EXPECT_EQ(dialog->Top(), form->Top() + form->Height() / 3);
      // The type box: "No effect" and the 54 types, in English.
      vcl::TComboBox* types = TypeBox(dialog);
      ASSERT_NE(types, nullptr);
      EXPECT_EQ(types->Items()->Strings(0), "No effect");
      EXPECT_EQ(types->Items()->Strings(1), "Amp");
      int reverb = -1;
      for (int i = 0; i < types->Items()->Count(); ++i)
        if (types->Items()->Strings(i) == "Reverb") reverb = i;
      ASSERT_GE(reverb, 0);
      vcl::testkit::ChooseComboItem(types, reverb);
      vcl::testkit::Click(tw::test::FindControlOf<vcl::TButton>(dialog, "OK"));
    });
    vcl::testkit::Click(form, 688 + 48 + 40, lib.Effect2Y + 3);
    EXPECT_TRUE(ran);
    std::vector<uint8_t> block = tw::test::BlockBytes(h, lib.Size);
    EXPECT_EQ(Int32At(block, lib.Effect2 + 4), 0x1000);
    EXPECT_EQ(Int32At(block, lib.Effect1 + 4), -1);

    // The Mix Mode pop-up: "Quad".
    vcl::TPopupMenu* menu = nullptr;
    for (int i = 0; i < form->ComponentCount() && menu == nullptr; ++i)
      menu = dynamic_cast<vcl::TPopupMenu*>(form->Components(i));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->Count(), 6);
    EXPECT_EQ(menu->Items()->Items(3)->Caption(), "Quad");
    vcl::testkit::ChooseInNextPopup(menu->Items()->Items(3));
    vcl::testkit::Click(form, 688 + 60, lib.MixModeY + 3);
    block = tw::test::BlockBytes(h, lib.Size);
    EXPECT_EQ(Int32At(block, lib.MixMode), 3);
    // The new effect states are made for the audio side: it plays on.
    h.Midi(0x90, 60, 100);
    h.Render(4800);

    vcl::testkit::PressKey(form, vcl::VK_ESCAPE);
    EXPECT_FALSE(form->Visible());
  }
}

}  // namespace
}  // namespace tw::layer
