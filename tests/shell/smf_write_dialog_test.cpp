// The SMF export options dialog, driven through its controls: every format
// with every resolution, the conductor layout and the offset switch it
// stores, a merge target that does not exist, Cancel and Escape.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/smf_write_dialog.h"
#include "shell/main/smf_write_choice.h"
#include "shell/main/window_registry.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// The merge and offset settings are global, so they are reset in SetUp and in TearDown and no test
// sees another's stored values. Two music tracks give merge targets 1 and 2.
class SmfWriteDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    tk::EnsureApplication();
    tk::TakeMessageBoxes();
    SetSmfExportMerge(0);
    SetSmfExportApplyTrack(false);
    song.CreateTrack(3);  // music track 1
    song.CreateTrack(4);  // music track 2
  }
  void TearDown() override {
    // dlg is null when a test has already freed its dialog and reset the pointer.
    if (dlg != nullptr) dlg->Free();
    SetSmfExportMerge(0);
    SetSmfExportApplyTrack(false);
  }
  // Shows a new dialog, runs the steps while it is up, then presses OK (or
  // Escape); the modal result.
  vcl::TModalResult Run(const std::function<void(TFo_SMFWrite*)>& steps, bool ok = true) {
    // Each call makes a new dialog, so callers free the previous one and set dlg to null before
    // running again.
    dlg = vcl::CreateForm<TFo_SMFWrite>(vcl::Application, song);
    tk::WhenModal([steps, ok](vcl::TForm* f) {
      auto* d = static_cast<TFo_SMFWrite*>(f);
      // Waits up to 2000 ms for the dialog to become active, so the clicks and keys that follow
      // reach it.
      tk::RunUntil([d] { return d->Active(); }, 2000);
      steps(d);
      if (ok) {
        tk::Click(d->Bu_OK);
      } else {
        tk::PressKey(d->Ed_Track, vcl::VK_ESCAPE);
      }
    });
    return dlg->ShowModal();
  }
  static void TypeTrack(TFo_SMFWrite* d, const std::string& text) {
    d->Ed_Track->SetFocus();
    // Selecting all makes the typed text replace what the field holds.
    d->Ed_Track->SelectAll();
    tk::TypeText(d->Ed_Track, text);
  }

  Song song;
  TFo_SMFWrite* dlg = nullptr;
};

TEST_F(SmfWriteDialog, ItStartsAsFormatOneAt960MergedIntoTrackOneWithTheOffsets) {
  ASSERT_EQ(Run([](TFo_SMFWrite* d) {
              EXPECT_EQ(d->Caption(), "Save as SMF");
              EXPECT_TRUE(d->Ra_Format1->Checked());
              EXPECT_FALSE(d->Ra_Format0->Checked());
              EXPECT_TRUE(d->Ra_Merge->Checked());
              EXPECT_EQ(d->Ed_Track->Text(), "1");
              EXPECT_TRUE(d->Ch_SMFMath->Checked());
              EXPECT_EQ(d->Ra_Rez->ItemIndex(), 0);
              EXPECT_EQ(d->Ra_Rez->Items()->ToVector(),
                        (std::vector<std::string>{"960", "480", "320", "240", "192", "160", "120", "96", "80",
                                                  "60", "48"}));
            }),
            vcl::mrOk);
  EXPECT_FALSE(dlg->Cancelled);
  // The results are read through the dialog's SmfWriteChoice base, as the registry's callers read
  // them.
  const SmfWriteChoice& choice = *dlg;
  EXPECT_EQ(choice.SmfFormat(), 1);
  EXPECT_EQ(choice.SmfDivisor(), 1);
  // The stored merge value for "into track n" is n + 2, so track 1 gives 3 and track 2 gives 4,
  // while separate tracks give 0 and one track gives 1.
  EXPECT_EQ(GetSmfExportMerge(), 3);
  EXPECT_TRUE(GetSmfExportApplyTrack());
}

TEST_F(SmfWriteDialog, EachFormatWithEachResolutionGivesItsDivisor) {
  const struct {
    int index;
    const char* ticks;
    int divisor;
  } cases[] = {{0, "960", 1}, {1, "480", 2}, {2, "320", 3},  {3, "240", 4},  {4, "192", 5},  {5, "160", 6},
               {6, "120", 8}, {7, "96", 10}, {8, "80", 12}, {9, "60", 16}, {10, "48", 20}};
  // Both formats with all 11 resolutions make 22 dialogs, each freed in the loop so TearDown does
  // not free it again.
  for (const int format : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string("format ") + std::to_string(format) + " at " + c.ticks);
      ASSERT_EQ(Run([&](TFo_SMFWrite* d) {
                  tk::Click(format == 0 ? d->Ra_Format0 : d->Ra_Format1);
                  ASSERT_EQ(d->Ra_Rez->Items()->Strings(c.index), c.ticks);
                  // The index is set directly, and the label check above shows the index matches
                  // the ticks.
                  d->Ra_Rez->SetItemIndex(c.index);
                }),
                vcl::mrOk);
      EXPECT_FALSE(dlg->Cancelled);
      EXPECT_EQ(dlg->SmfFormat(), format);
      EXPECT_EQ(dlg->SmfDivisor(), c.divisor);
      EXPECT_EQ(960 / c.divisor, std::stoi(c.ticks));
      dlg->Free();
      dlg = nullptr;
    }
  }
}

TEST_F(SmfWriteDialog, TheConductorLayoutAndTheOffsetSwitchAreStoredOnOk) {
  const struct {
    const char* name;
    std::function<void(TFo_SMFWrite*)> choose;
    int merge;
    bool offsets;
  } cases[] = {
      {"separately", [](TFo_SMFWrite* d) { tk::Click(d->Ra_Direct); }, 0, true},
      {"one track", [](TFo_SMFWrite* d) { tk::Click(d->Ra_One); }, 1, true},
      {"into track 2",
       [](TFo_SMFWrite* d) {
         tk::Click(d->Ra_Merge);
         TypeTrack(d, "2");
       },
       4, true},
      {"without offsets",
       [](TFo_SMFWrite* d) {
         tk::Click(d->Ra_Direct);
         // The offsets box starts ticked, so one click unticks it.
         tk::Click(d->Ch_SMFMath);
       },
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are preset to a merge value that no case stores and to the opposite offset
    // switch, so each expected value has to be written by OK.
    SetSmfExportMerge(2 + 256);
    SetSmfExportApplyTrack(!c.offsets);
    ASSERT_EQ(Run(c.choose), vcl::mrOk);
    EXPECT_EQ(GetSmfExportMerge(), c.merge);
    EXPECT_EQ(GetSmfExportApplyTrack(), c.offsets);
    dlg->Free();
    dlg = nullptr;
  }
  EXPECT_TRUE(tk::TakeMessageBoxes().empty());
}

TEST_F(SmfWriteDialog, AMergeTargetThatDoesNotExistIsRefusedAndTheDialogStaysOpen) {
  SetSmfExportMerge(1);
  SetSmfExportApplyTrack(false);
  const struct {
    const char* typed;
  } refused[] = {{"5"}, {"0"}, {"257"}, {"x"}, {""}};
  ASSERT_EQ(Run([&](TFo_SMFWrite* d) {
              for (const auto& r : refused) {
                SCOPED_TRACE(std::string("track \"") + r.typed + "\"");
                TypeTrack(d, r.typed);
                // The error box is answered before OK is clicked, so the click returns once the
                // box is closed.
                tk::AnswerNextMessageBox(vcl::IDOK);
                tk::Click(d->Bu_OK);
                const auto boxes = tk::TakeMessageBoxes();
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].text, "Track to merge doesn't exist.");
                EXPECT_EQ(boxes[0].caption, "Save as SMF");
                EXPECT_TRUE(d->Visible());
                // Cancelled stays set while OK is refused and clears only on an accepted OK.
                EXPECT_TRUE(d->Cancelled);
                // Nothing was stored by the refused OK.
                EXPECT_EQ(GetSmfExportMerge(), 1);
                EXPECT_FALSE(GetSmfExportApplyTrack());
              }
              // Once "1" is typed, Run's own OK is accepted and stores merge 3 with the offsets
              // on.
              TypeTrack(d, "1");
            }),
            vcl::mrOk);
  EXPECT_FALSE(dlg->Cancelled);
  EXPECT_EQ(GetSmfExportMerge(), 3);
  EXPECT_TRUE(GetSmfExportApplyTrack());
}

TEST_F(SmfWriteDialog, CancelAndEscapeLeaveItCancelledAndStoreNothing) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Cancel");
    SetSmfExportMerge(1);
    SetSmfExportApplyTrack(false);
    dlg = vcl::CreateForm<TFo_SMFWrite>(vcl::Application, song);
    tk::WhenModal([escape](vcl::TForm* f) {
      auto* d = static_cast<TFo_SMFWrite*>(f);
      tk::RunUntil([d] { return d->Active(); }, 2000);
      // Changes are made before closing, so the check shows that neither way of closing stores
      // them.
      tk::Click(d->Ra_Format0);
      tk::Click(d->Ra_Direct);
      if (escape) {
        tk::PressKey(d->Ed_Track, vcl::VK_ESCAPE);
      } else {
        tk::Click(d->Bu_Cancel);
      }
    });
    EXPECT_EQ(dlg->ShowModal(), vcl::mrCancel);
    EXPECT_TRUE(dlg->Cancelled);
    EXPECT_EQ(GetSmfExportMerge(), 1);
    EXPECT_FALSE(GetSmfExportApplyTrack());
    dlg->Free();
    dlg = nullptr;
  }
}

// The registry makes and shows the dialog itself, so the callback is the only way the test reaches
// the dialog's choice.
TEST_F(SmfWriteDialog, TheRegistryMakesItForTheSmfWriteKind) {
  WindowRegistry windows;
  RegisterSmfWriteDialog(windows);
  ASSERT_TRUE(windows.Registered(WindowKind::SmfWriteDialog));
  int format = -1;
  int divisor = -1;
  tk::WhenModal([](vcl::TForm* f) {
    auto* d = dynamic_cast<TFo_SMFWrite*>(f);
    ASSERT_NE(d, nullptr);
    tk::RunUntil([d] { return d->Active(); }, 2000);
    tk::Click(d->Ra_Format0);
    tk::Click(d->Ra_One);
    // Index 10 is "48" ticks, which gives divisor 20.
    d->Ra_Rez->SetItemIndex(10);
    tk::Click(d->Bu_OK);
  });
  const vcl::TModalResult result =
      windows.ShowModal(WindowKind::SmfWriteDialog, {}, [&](vcl::TForm& form) {
        const auto* choice = dynamic_cast<const SmfWriteChoice*>(&form);
        ASSERT_NE(choice, nullptr);
        format = choice->SmfFormat();
        divisor = choice->SmfDivisor();
      });
  EXPECT_EQ(result, vcl::mrOk);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(divisor, 20);
}

}  // namespace
}  // namespace tw
