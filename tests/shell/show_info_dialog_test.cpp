// The one-time information box: shown until its show-again box is unticked,
// the choice kept per key in section "ShowInfo" of the settings file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/app_setting.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/show_info_dialog.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

class ShowInfo : public ::testing::Test {
 protected:
  void SetUp() override { tk::EnsureApplication(); }
  // ShowInfoOnce with an answer ready for its box: the text is recorded, the
  // show-again box set, then OK. A plain form shown after it takes the
  // answer when no box came, so that nothing waits for a box that is missing
  // or one that should not have come.
  void Ask(TIniFileB& settings, const std::string& text, const std::string& key, bool again) {
    tk::WhenModal([this, again](vcl::TForm* f) {
      auto* box = dynamic_cast<TFo_ShowInfo*>(f);
      if (box == nullptr) {
        f->SetModalResult(vcl::mrCancel);
        return;
      }
      tk::RunUntil([box] { return box->Active(); }, 2000);
      shown.push_back(box->Me_Info->Text());
      EXPECT_EQ(box->Caption(), "Information");
      EXPECT_EQ(box->Ch_Show->Caption(), "Show this message again");
      EXPECT_TRUE(box->Ch_Show->Checked());
      EXPECT_TRUE(box->Me_Info->ReadOnly());
      if (!again) tk::Click(box->Ch_Show);
      tk::Click(box->Bu_OK);
    });
    const size_t before = shown.size();
    ShowInfoOnce(settings, text, key);
    if (shown.size() == before) {
      auto* plain = vcl::CreateForm<vcl::TForm>(vcl::Application);
      plain->ShowModal();
      plain->Free();
    }
  }

  test::TempHome home;
  std::string path = home.File("tonwerk.ini");
  std::vector<std::string> shown;
};

TEST_F(ShowInfo, ShownUntilUntickedAndTheChoiceIsKeptPerKeyInTheSettingsFile) {
  {
    TIniFileB settings(path);
    Ask(settings, "first", "Kept", true);
    EXPECT_TRUE(TIniFileB(path).ReadBool("ShowInfo", "Kept", false));
    Ask(settings, "second", "Kept", false);
    Ask(settings, "other", "Other", false);
    Ask(settings, "not again", "Kept", true);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "other"}));
  EXPECT_FALSE(TIniFileB(path).ReadBool("ShowInfo", "Kept", true));
  EXPECT_FALSE(TIniFileB(path).ReadBool("ShowInfo", "Other", true));

  // A new settings object on the same file: neither shows again; a third key
  // still does, and left ticked it stays on.
  shown.clear();
  TIniFileB settings(path);
  Ask(settings, "second", "Kept", true);
  Ask(settings, "other", "Other", true);
  Ask(settings, "third", "Third", true);
  EXPECT_EQ(shown, (std::vector<std::string>{"third"}));
  EXPECT_TRUE(TIniFileB(path).ReadBool("ShowInfo", "Third", false));
}

TEST_F(ShowInfo, AKeyTheFileSetsFalseShowsNothingAndAnyTrueSpellingShows) {
  const struct {
    const char* value;
    bool shows;
  } cases[] = {{"0", false}, {"FALSE", false}, {"no", false}, {"1", true}, {"TRUE", true}, {"true", true},
               {"True", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(test::WriteFile(path, std::string("[ShowInfo]\nKey=") + c.value + "\n"));
    shown.clear();
    TIniFileB settings(path);
    Ask(settings, "asked", "Key", true);
    EXPECT_EQ(shown.size(), c.shows ? 1u : 0u);
  }
}

}  // namespace
}  // namespace tw
