// Plexhost's window, offscreen through the test kit: the generic panel, its
// drags and its scrolling, the bar (On, Wet, programs), the timer that
// follows the VST, the caption, and the editor calls that are left out
// without X11.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/vsthost/window/plexhost_form.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw::plexhost {
namespace {

namespace kit = vcl::testkit;
using test::Block;
using test::VstBlock;
using Strings = std::vector<std::string>;

const Strings kEditorCalls = {"effEditOpen", "effEditTop", "effEditIdle", "effEditSleep", "effEditClose"};

class PlexhostWindow : public test::PlexhostFixture {
 protected:
  void SetUp() override {
    PlexhostFixture::SetUp();
    kit::EnsureApplication();
    form = new TForm1(host);
  }
  void TearDown() override {
    host.Destroy();  // releases the window
    PlexhostFixture::TearDown();
  }
  void Show() {
    host.Show();
    kit::ProcessEvents();
  }
  // Lets the window's timer run a few times.
  void RunTimer(int ticks = 4) {
    int n = 0;
    kit::RunUntil([&] { return ++n > ticks * 10; }, ticks * 60);
  }
  // The calls one fake logged that start with one of these words.
  Strings CallsOf(const std::string& fake, const Strings& kinds) const {
    Strings found;
    for (const std::string& call : Calls(fake)) {
      for (const std::string& kind : kinds) {
        if (call == kind || call.rfind(kind + " ", 0) == 0) found.push_back(call);
      }
    }
    return found;
  }
  int Count(const std::string& fake, const std::string& call) const {
    const Strings calls = Calls(fake);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // One block on the audio side.
  void AudioBlock() {
    std::thread([this] {
      Block block(2, 256);
      host.PostWave(block.Channels(), 44100, 2, 256);
    }).join();
  }

  TPlexhost host;
  TForm1* form = nullptr;
};

TEST_F(PlexhostWindow, AVstWithoutEditorGetsTheGenericPanelOfOneRowAParameter) {
  LoadByBlock(host, "FakeParams");
  Show();
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(host.EditorOpen());
  EXPECT_FALSE(form->Panel1->Visible());
  ASSERT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->PaintBox1->Width(), 323);
  EXPECT_EQ(form->PaintBox1->Height(), 10 * 18);
  EXPECT_EQ(form->ClientWidth(), 323);
  EXPECT_EQ(form->ClientHeight(), 33 + 10 * 18);
  EXPECT_FALSE(form->Bu_GUI->Enabled());
  EXPECT_FALSE(form->Bu_GUI->Down());
  EXPECT_FALSE(form->Sc_Params->Visible()) << "every row fits";
  EXPECT_EQ(Count("FakeParams", "effSetEditKnobMode 0"), 1);
  EXPECT_TRUE(CallsOf("FakeParams", kEditorCalls).empty());

  // Every row shows its thumb where its value puts it, and nothing below the last.
  vcl::TBitmap picture;
  ASSERT_TRUE(kit::Grab(form->PaintBox1, picture));
  ASSERT_EQ(picture.Height(), 180);
  const std::uint32_t thumb = 0xC0E0FF;  // the thumb's face, RGB (192, 224, 255)
  for (int i = 0; i < 10; ++i) {
    const int left = static_cast<int>(static_cast<float>(i + 1) / 64.0f * 128) + 65;
    EXPECT_EQ(picture.ScanLine(i * 18 + 8)[left + 5] & 0xFFFFFF, thumb) << "row " << i;
    EXPECT_NE(picture.ScanLine(i * 18 + 8)[left + 20] & 0xFFFFFF, thumb) << "row " << i;
  }
}

TEST_F(PlexhostWindow, DraggingASliderSetsItsParameterHeldToZeroAndOne) {
  LoadByBlock(host, "FakeParams");
  Show();
  vcl::TPaintBox* panel = form->PaintBox1;
  const int row = 3 * 18 + 9;
  const struct {
    int to;
    float value;
  } cases[] = {{198, 1.0f}, {70, 0.0f}, {134, 0.5f}, {300, 1.0f}, {10, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    kit::Drag(panel, vcl::Point(100, row), vcl::Point(c.to, row));
    EXPECT_FLOAT_EQ(host.GetParameter(3), c.value);
    EXPECT_FALSE(form->Dragging());
  }
  EXPECT_FLOAT_EQ(host.GetParameter(2), 3 / 64.0f) << "the row above stays";

  // A press outside the sliders' reach starts nothing.
  ForgetCalls();
  for (int x : {64, 206, 250}) {
    kit::Drag(panel, vcl::Point(x, row), vcl::Point(150, row));
    EXPECT_FALSE(form->Dragging());
  }
  EXPECT_TRUE(CallsOf("FakeParams", {"setParameter"}).empty());
  // The right button drags nothing either.
  kit::Drag(panel, vcl::Point(100, row), vcl::Point(150, row), 0, 4, vcl::mbRight);
  EXPECT_TRUE(CallsOf("FakeParams", {"setParameter"}).empty());
}

TEST_F(PlexhostWindow, AVstWithAnEditorGetsNoEditorCallWithoutX11) {
  LoadByBlock(host, "FakeEditor");
  ForgetCalls();
  Show();
  RunTimer();
  // effEditGetRect twice; it has an editor, but there is no X11 window to put it in.
  EXPECT_EQ(CallsOf("FakeEditor", {"effEditGetRect"}), (Strings{"effEditGetRect", "effEditGetRect"}));
  EXPECT_TRUE(CallsOf("FakeEditor", kEditorCalls).empty());
  EXPECT_FALSE(form->Bu_GUI->Enabled());
  EXPECT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->PaintBox1->Height(), 32 * 18) << "32 of its 40 rows, the others scrolled to";
  EXPECT_TRUE(form->Sc_Params->Visible());
  EXPECT_TRUE(host.EditorOpen()) << "the generic panel counts as the open editor";
  host.Hide();
  EXPECT_FALSE(host.EditorOpen());
  EXPECT_TRUE(CallsOf("FakeEditor", kEditorCalls).empty());
}

// 157 parameters would make a panel 2,826 pixels tall: it shows 32 rows and a
// scroll bar at its right, moved by the bar and the wheel (three rows a
// notch); the rows drawn and the slider dragged follow the scrolling.
TEST_F(PlexhostWindow, AGenericPanelOfManyParametersScrolls) {
  LoadByBlock(host, "FakeManyParams");
  Show();
  ASSERT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->PaintBox1->Height(), 32 * 18);
  ASSERT_TRUE(form->Sc_Params->Visible());
  EXPECT_EQ(form->Sc_Params->Left(), 323);
  EXPECT_EQ(form->Sc_Params->Height(), 32 * 18);
  EXPECT_EQ(form->ClientWidth(), 323 + form->Sc_Params->Width());
  EXPECT_EQ(form->ClientHeight(), 33 + 32 * 18);
  EXPECT_EQ(form->FirstRow(), 0);

  // The thumb of the top row stands where that row's parameter puts it.
  const auto topThumb = [&](int param) {
    vcl::TBitmap picture;
    if (!kit::Grab(form->PaintBox1, picture)) return false;
    const int left = static_cast<int>(host.GetParameter(param) * 128) + 65;
    return (picture.ScanLine(8)[left + 5] & 0xFFFFFF) == 0xC0E0FFu;
  };
  host.SetParameter(3, 0.9f);
  kit::Wheel(form->PaintBox1, 100, 100, -120);
  EXPECT_EQ(form->FirstRow(), 3);
  EXPECT_TRUE(kit::RunUntil([&] { return topThumb(3); }));
  kit::Drag(form->PaintBox1, vcl::Point(100, 9), vcl::Point(134, 9));
  EXPECT_FLOAT_EQ(host.GetParameter(3), 0.5f) << "the top row is parameter 3";
  EXPECT_FLOAT_EQ(host.GetParameter(0), 1 / 64.0f);

  form->Sc_Params->SetPosition(1000);
  EXPECT_EQ(form->FirstRow(), 157 - 32) << "the last row at the bottom";
  host.SetParameter(156, 1.0f);
  kit::Drag(form->PaintBox1, vcl::Point(100, 31 * 18 + 9), vcl::Point(70, 31 * 18 + 9));
  EXPECT_FLOAT_EQ(host.GetParameter(156), 0.0f);
  kit::Wheel(form->PaintBox1, 100, 100, 120);
  EXPECT_EQ(form->FirstRow(), 157 - 32 - 3);
}

TEST_F(PlexhostWindow, TheProgramControlAsksTheAudioSideForTheProgram) {
  LoadByBlock(host, "FakeParams");
  Show();
  EXPECT_EQ(form->Sc_Program->Max(), 2);
  ASSERT_EQ(form->Co_Program->Items()->Count(), 3);
  EXPECT_EQ(form->Co_Program->Items()->Get(2), "Dark");

  ForgetCalls();
  form->Sc_Program->SetPosition(1);  // as a click on its arrow moves it
  EXPECT_TRUE(host.ProgramPending());
  EXPECT_TRUE(CallsOf("FakeParams", {"effSetProgram"}).empty()) << "not on the user-interface thread";
  AudioBlock();
  const Strings calls = CallsOf("FakeParams", {"effMainsChanged", "effSetProgram"});
  EXPECT_EQ(calls, (Strings{"effMainsChanged 0", "effSetProgram 1", "effMainsChanged 1"}));
  ASSERT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Bright"; }));
  EXPECT_EQ(host.Header()[2], 1);

  // Choosing a name moves the program control, which asks for the program.
  ForgetCalls();
  kit::ChooseComboItem(form->Co_Program, 2);
  EXPECT_EQ(form->Sc_Program->Position(), 2);
  EXPECT_TRUE(host.ProgramPending());
  EXPECT_TRUE(CallsOf("FakeParams", {"effSetProgramName"}).empty()) << "no renaming while a change waits";
  AudioBlock();
  EXPECT_EQ(CallsOf("FakeParams", {"effSetProgram"}), Strings{"effSetProgram 2"});
}

TEST_F(PlexhostWindow, ARequestThatWaitsKeepsItsPlaceWhileTheTimerRuns) {
  LoadByBlock(host, "FakeParams");
  host.RequestProgram(1);
  Show();  // shows the header's program; a request not yet applied is dropped
  EXPECT_FALSE(host.ProgramPending());
  ASSERT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Init"; }));

  // One program set by the audio side, the next asked for before the timer
  // has shown the first: the timer leaves the waiting one in place.
  form->Sc_Program->SetPosition(1);
  AudioBlock();
  form->Sc_Program->SetPosition(2);
  ASSERT_TRUE(host.ProgramPending());
  RunTimer();
  EXPECT_EQ(form->Sc_Program->Position(), 2) << "the timer does not put it back";
  EXPECT_TRUE(host.ProgramPending());
  AudioBlock();
  ASSERT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Dark"; }));
  EXPECT_TRUE(kit::RunUntil([&] { return host.Header()[2] == 2; }));
  EXPECT_EQ(form->Sc_Program->Position(), 2);
}

TEST_F(PlexhostWindow, TypingANameRenamesTheProgram) {
  LoadByBlock(host, "FakeParams");
  Show();
  ASSERT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Init"; }));
  ForgetCalls();
  form->Co_Program->SetFocus();
  kit::TypeText(form->Co_Program, "X");
  const Strings renames = CallsOf("FakeParams", {"effSetProgramName"});
  ASSERT_FALSE(renames.empty());
  EXPECT_EQ(renames.back(), "effSetProgramName " + form->Co_Program->Text());
  RunTimer();
  EXPECT_EQ(host.CurrentProgramName(), form->Co_Program->Text());
}

TEST_F(PlexhostWindow, TheTimerFollowsAProgramTheVstChanged) {
  LoadByBlock(host, "FakeParams");
  Show();
  ASSERT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Init"; }));
  vst2::AEffect* e = host.Effect();
  e->dispatcher(e, vst2::effSetProgram, 0, 2, nullptr, 0.0f);  // its own editor chose one
  EXPECT_TRUE(kit::RunUntil([&] { return form->Co_Program->Text() == "Dark"; }));
  EXPECT_EQ(host.CurrentProgram(), 2);
}

TEST_F(PlexhostWindow, ProgramsPastTheHeadersByteAreNotOffered) {
  LoadByBlock(host, "FakeManyPrograms");
  Show();
  EXPECT_EQ(form->Sc_Program->Max(), 127);
  EXPECT_EQ(form->Co_Program->Items()->Count(), 128);
  form->Sc_Program->SetPosition(127);
  EXPECT_TRUE(host.ProgramPending());
  AudioBlock();
  EXPECT_EQ(CallsOf("FakeManyPrograms", {"effSetProgram"}).back(), "effSetProgram 127");
}

TEST_F(PlexhostWindow, TheCaptionNamesTheVstOnceLoaded) {
  host.SetText("Track 1-1");
  EXPECT_EQ(form->Caption(), "Plexhost  Track 1-1");
  LoadByBlock(host, "FakeParams");
  EXPECT_EQ(form->Caption(), "FakeParams  Track 1-1");
  host.SetText("\x83\x67\x83\x89\x83\x62\x83\x4e 2-1");  // code page 932
  EXPECT_EQ(form->Caption(), "FakeParams  トラック 2-1");
  host.SetData(nullptr, 0);
  EXPECT_EQ(form->Caption(), "Plexhost  トラック 2-1");
}

TEST_F(PlexhostWindow, OnAndWetFollowTheHeaderAndOnResumesTheVst) {
  LoadByBlock(host, "FakeParams", 0);
  Show();
  EXPECT_TRUE(form->Bu_ON->Down());
  EXPECT_FALSE(form->Bu_Wet->Down());
  ForgetCalls();
  kit::Click(form->Bu_ON);
  EXPECT_FALSE(form->Bu_ON->Down());
  EXPECT_FALSE(host.GetActivePlug());
  EXPECT_EQ(CallsOf("FakeParams", {"effMainsChanged"}), (Strings{"effMainsChanged 0", "effMainsChanged 1"}));
  kit::Click(form->Bu_Wet);
  EXPECT_EQ(host.Header()[1], 1);

  // Changed elsewhere (a block from a song), the buttons follow with the timer.
  host.SetOn(true);
  host.SetWet(false);
  ASSERT_TRUE(kit::RunUntil([&] { return form->Bu_ON->Down() && !form->Bu_Wet->Down(); }));
}

TEST_F(PlexhostWindow, IdleTimeTheVstAsksForComesWhenTheLoopRunsDry) {
  LoadByBlock(host, "FakeParams");
  ForgetCalls();
  vst2::AEffect* e = host.Effect();
  TPlexhost::AudioMaster(e, vst2::audioMasterNeedIdle, 0, 0, nullptr, 0.0f);
  ASSERT_TRUE(kit::RunUntil([&] { return Count("FakeParams", "effIdle") > 0; }));
  kit::RunUntil([] { return false; }, 50);
  EXPECT_EQ(Count("FakeParams", "effIdle"), 1) << "once for each time it asks";
}

TEST_F(PlexhostWindow, ASetDataWhileShownLeavesTheEditorClosedUntilShownAgain) {
  LoadByBlock(host, "FakeParams");
  Show();
  ASSERT_TRUE(host.EditorOpen());
  LoadByBlock(host, "FakeParamsNoChunk");
  EXPECT_FALSE(host.EditorOpen());
  EXPECT_EQ(form->Caption(), "FakeParamsNoChunk  ");
  host.Show();  // already shown: nothing happens
  EXPECT_FALSE(host.EditorOpen());
  host.Hide();
  Show();
  EXPECT_TRUE(host.EditorOpen());
  EXPECT_EQ(form->PaintBox1->Height(), 10 * 18);
}

TEST_F(PlexhostWindow, ClosingTheWindowOnlyHidesItAndTheHiddenButtonsLoadAndFree) {
  LoadByBlock(host, "FakeParams");
  Show();
  form->Close();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(host.EditorOpen());
  EXPECT_TRUE(host.Loaded());
  EXPECT_FALSE(form->Button1->Visible());
  EXPECT_FALSE(form->FreeButton->Visible());
  EXPECT_FALSE(form->Ch_ON->Visible());

  form->FreeClick(form->FreeButton);
  EXPECT_FALSE(host.Loaded());
  kit::AnswerNextFileDialog({test::FakeVst("FakeEditor20")});
  form->Button1Click(form->Button1);
  EXPECT_EQ(kit::LastFileDialog().filter, "*.so|*.so");
  EXPECT_EQ(kit::LastFileDialog().defaultExt, "so");
  ASSERT_TRUE(host.Loaded());
  EXPECT_EQ(host.Name(), "FakeEditor20");
  EXPECT_EQ(form->Co_Program->Items()->Count(), 0);
  EXPECT_EQ(form->Sc_Program->Max(), 0);
}

TEST_F(PlexhostWindow, DestroyReleasesTheWindowAndUnloads) {
  LoadByBlock(host, "FakeParams");
  Show();
  ForgetCalls();
  host.Destroy();
  form = nullptr;  // released
  EXPECT_FALSE(host.Loaded());
  EXPECT_EQ(Calls("FakeParams"), (Strings{"effClose", "freed"}));
  host.SetText("after");  // no window to tell: nothing happens
  host.Show();
}

}  // namespace
}  // namespace tw::plexhost
