// The splash (its picture against a PNG kept in tests/data, the hint it
// mirrors, its delayed close), the about box and the device information.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ports/midi_ports.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/dialogs/info_dialogs.h"
#include "shell/dialogs/splash_window.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/sprite_sheet.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

namespace tk = vcl::testkit;

// The splash of "Tonwerk" 1.0 with its text boxes (the kit's box of each
// text, grown by the blur): their pixels follow the font files.
test::SpriteSheet SplashSheet() {
  const std::string copyright = std::string(kCopyrightNotice) + "  " + kWebAddress;
  const int title = 26 * 7;
  return {"splash.png",
          1,
          {{"splash",
            [] {
              // The picture starts at 1 x 1. BuildSplashPicture draws into it, with KitRandom as
              // its source of noise.
              auto p = std::make_unique<TGUIDIB>(1, 1);
              BuildSplashPicture(*p, "Tonwerk", "1.0", KitRandom());
              return p;
            },
            {vcl::Rect(16, 42, 24 + title + 10, 51 + 52 + 10), vcl::Rect(20, 16, 23 + 20 * 6 + 6, 20 + 40 + 6),
             vcl::Rect(20, 125, 23 + 10 * 29 + 6, 129 + 20 + 6),
             vcl::Rect(20, 140, std::min(kSplashWidth, 23 + 10 * static_cast<int>(copyright.size()) + 6),
                       144 + 20 + 6)}}}};
}

TEST(SplashPicture, DrawnWithAFixedSeedMatchesTheKeptPicture) {
  // The third argument is the noise seed; 27 is the seed the kept picture was drawn with.
  EXPECT_TRUE(test::MatchesPicture(SplashSheet(), "common_windows", 27));
  // Another seed gives other noise in the brushed background.
  const test::DrawnSheet a = test::DrawSheet(SplashSheet(), 27);
  const test::DrawnSheet b = test::DrawSheet(SplashSheet(), 28);
  int differ = 0;
  // Rows start at 170, where the lowest text box ends (144 + 20 + 6), and the one-pixel border is
  // skipped, so only brushed background is compared.
  for (int y = 170; y < kSplashHeight - 1; ++y) {
    for (int x = 1; x < kSplashWidth - 1; ++x) differ += test::At(*a.sheet, x, y) != test::At(*b.sheet, x, y);
  }
  // More than 100 differing pixels shows that the seed reaches the background noise.
  EXPECT_GT(differ, 100);
}

class InfoWindows : public ::testing::Test {
 protected:
  // Each test starts with the application set up and the main harness window shown.
  void SetUp() override {
    tk::EnsureApplication();
    harness.Show();
  }
  // home is declared before harness, so it is built before the harness and destroyed after it.
  test::TempHome home;
  test::MainHarness harness;
};

TEST_F(InfoWindows, TheSplashMirrorsTheHintAndClosesASecondAfterItIsAsked) {
  auto* splash = new TFo_First(vcl::Application, "Tonwerk", "1.0");
  // Constructing the splash sets the global SplashExists. The test later watches that flag to
  // learn when the splash has freed itself.
  EXPECT_TRUE(SplashExists);
  splash->Show();
  EXPECT_EQ(splash->La_First->Caption(), "Starting Tonwerk...");
  EXPECT_EQ(splash->ClientWidth(), kSplashWidth);
  EXPECT_EQ(splash->Im_Pict->Picture()->Width(), kSplashWidth);
  // The label follows the application's hint at once, with no timer needed.
  vcl::Application->SetHint("Loading definitions");
  EXPECT_EQ(splash->La_First->Caption(), "Loading definitions");

  // Stay-on-top follows whether the program is the active one.
  splash->Ti_CheckTimer(splash->Ti_Check);
  EXPECT_EQ(splash->FormStyle(), vcl::Application->Active() ? vcl::fsStayOnTop : vcl::fsNormal);

  splash->CloseLater();
  // CloseLater arms Ti_Free for 1000 ms, and the test waits up to 3000 ms for SplashExists to
  // clear.
  EXPECT_EQ(splash->Ti_Free->Interval(), 1000u);
  EXPECT_TRUE(tk::RunUntil([] { return !SplashExists; }, 3000));
  // The hint handler outlives the splash and does nothing then.
  vcl::Application->SetHint("after");
  // OnHint is cleared so later tests no longer call the handler the splash left behind.
  vcl::Application->OnHint = nullptr;
}

TEST_F(InfoWindows, TheAboutBoxShowsTheTitleVersionAndCreditsAndEscapeClosesIt) {
  auto* box = vcl::CreateForm<TFo_About>(vcl::Application, "Tonwerk", "1.2.3");
  // WhenModal runs these checks from inside ShowModal, once the box has gone modal.
  tk::WhenModal([box](vcl::TForm*) {
    EXPECT_EQ(box->Caption(), "About");
    EXPECT_EQ(box->La_AppTitle->Caption(), "Tonwerk 1.2.3");
    EXPECT_EQ(box->La_AppCopyright->Caption(), kCopyrightNotice);
    EXPECT_EQ(box->La_AppURL->Caption(), kWebAddress);
    EXPECT_EQ(box->La_VST->Caption(), "VST Plug-In Technology by Steinberg.");
    EXPECT_EQ(box->La_ASIO->Caption(), "ASIO Technology by Steinberg.");
    EXPECT_EQ(box->Im_Icon->Picture()->Width(), 32);
    // Escape on the OK button ends ShowModal and leaves the box hidden.
    tk::PressKey(box->Bu_OK, vcl::VK_ESCAPE);
  });
  box->ShowModal();
  EXPECT_FALSE(box->Visible());
  box->Free();
}

TEST_F(InfoWindows, DeviceInformationListsTheDevicesAndCountsThoseInUse) {
  // The two virtual outputs, the first one open through port 0.
  CloseMidiPorts(true);
  for (int p = 0; p < MidiPortCount(); ++p) {
    SetOutDevice(p, -1);
    SetInDevice(p, -1);
  }
  SetOutDevice(0, 0);
  OpenMidiPorts(0);
  ASSERT_TRUE(IsMidiOutDeviceOpen(0));
  ASSERT_FALSE(IsMidiOutDeviceOpen(1));

  auto* info = vcl::CreateForm<TFo_SysInfo>(vcl::Application);
  tk::WhenModal([info](vcl::TForm*) {
    EXPECT_EQ(info->Caption(), "Device Information");
    vcl::TStringGrid* out = info->Gr_MidiOut;
    ASSERT_EQ(out->RowCount(), kMidiDeviceRows);
    EXPECT_EQ(out->ColWidths(0), 17);
    // Row numbers are right-aligned in two characters: " 1" here and "64" in row 63.
    EXPECT_EQ(out->Cells(0, 0), " 1");
    EXPECT_EQ(out->Cells(1, 0), "Virtual MIDI Out 1");
    EXPECT_EQ(out->Cells(2, 0), "In use");
    EXPECT_EQ(out->Cells(1, 1), "Virtual MIDI Out 2");
    EXPECT_EQ(out->Cells(2, 1), "Not in use");
    // Rows past the two virtual outputs have no device, so they show "----" and "Not in use".
    for (int r = 2; r < kMidiDeviceRows; ++r) {
      EXPECT_EQ(out->Cells(1, r), "----") << r;
      EXPECT_EQ(out->Cells(2, r), "Not in use") << r;
    }
    EXPECT_EQ(out->Cells(0, 63), "64");
    // The counts cover open devices only: one output and no inputs.
    EXPECT_EQ(info->La_MidiOut->Caption(), "Outputs in use: 1");
    EXPECT_EQ(info->La_MidiIn->Caption(), "Inputs in use: 0");
    EXPECT_EQ(info->Gr_WaveIn->RowCount(), kWaveDeviceRows);
    EXPECT_EQ(info->Gr_WaveOut->Cells(1, kWaveDeviceRows - 1), "----");
    tk::Click(info->Bu_OK);
  });
  EXPECT_EQ(info->ShowModal(), vcl::mrOk);
  info->Free();
}

}  // namespace
}  // namespace tw
