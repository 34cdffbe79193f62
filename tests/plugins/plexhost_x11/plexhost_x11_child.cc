// Plexhost's window on a real X server, with VST editors embedded: run by
// plexhost_editor_test.cpp in a process of its own with DISPLAY naming an
// Xvfb the test started and QT_QPA_PLATFORM=xcb. The fakes log every call;
// Debian's VSTs (dpf-plugins-vst) show their editors as X11 windows of their
// own inside the window's editor panel.
// (".cc": the test executables' glob of "*.cpp" leaves it out.)

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/dynlib.h"
#include "platform/vcl/testkit/testkit.h"
#include "plugins/vsthost/window/plexhost_form.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

namespace kit = vcl::testkit;
using plexhost::TForm1;
using test::VstBlock;
using Strings = std::vector<std::string>;

// The size is asked twice before the editor opens and once more after.
const Strings kOpening = {"effEditGetRect", "effEditGetRect", "effEditOpen window", "effEditTop",
                          "effEditGetRect",  "effSetEditKnobMode 0"};
const Strings kClosing = {"effEditSleep", "effEditClose"};

class PlexhostEditor : public test::PlexhostFixture {
 protected:
  void SetUp() override {
    PlexhostFixture::SetUp();
    kit::EnsureApplication();
    ASSERT_EQ(vcl::Application->WindowSystem(), "xcb");
    form = new TForm1(host);
  }
  void TearDown() override {
    host.Destroy();
    PlexhostFixture::TearDown();
  }
  void Show() {
    host.Show();
    kit::ProcessEvents();
  }
  void LoadDebian(const std::string& name) {
    SetVstFolder("/usr/lib/vst");
    const std::vector<uint8_t> block = VstBlock(name);
    host.SetData(block.data(), kPlexHeaderSize);
    ASSERT_TRUE(host.Loaded()) << name << ".so not found below /usr/lib/vst";
  }
  // The editor calls the fake logged, in order.
  Strings EditorCalls(const std::string& fake) const {
    Strings found;
    for (const std::string& call : Calls(fake)) {
      if (call.rfind("effEdit", 0) == 0 || call.rfind("effSetEditKnobMode", 0) == 0 || call == "effClose") {
        if (call != "effEditIdle") found.push_back(call);
      }
    }
    return found;
  }
  int Count(const std::string& fake, const std::string& call) const {
    int n = 0;
    for (const std::string& c : Calls(fake)) n += c == call;
    return n;
  }
  // The mapped windows other clients put into the editor panel.
  int EditorWindows() const {
    int n = 0;
    for (const auto& child : kit::X11Children(form->Panel1)) n += child.mapped;
    return n;
  }
  void RunTimer(int ms = 200) { kit::RunUntil([] { return false; }, ms); }

  TPlexhost host;
  TForm1* form = nullptr;
};

TEST_F(PlexhostEditor, AnEditorWithTooManyParametersAlwaysShowsAndIdlesOnTheUserInterfaceThread) {
  LoadByBlock(host, "FakeEditor");
  ForgetCalls();
  Show();
  EXPECT_EQ(EditorCalls("FakeEditor"), kOpening);
  EXPECT_TRUE(form->Bu_GUI->Down());
  EXPECT_FALSE(form->Bu_GUI->Enabled()) << "40 parameters: no generic panel";
  ASSERT_TRUE(form->Panel1->Visible());
  EXPECT_FALSE(form->PaintBox1->Visible());
  EXPECT_EQ(form->Panel1->Width(), 240);
  EXPECT_EQ(form->Panel1->Height(), 120);
  EXPECT_EQ(form->ClientWidth(), 240);
  EXPECT_EQ(form->ClientHeight(), 33 + 120);
  EXPECT_NE(form->Panel1->X11Window(), 0u);

  // The timer gives it idle time, on the user-interface thread; blocks on the
  // audio side give none.
  std::thread audio([this] {
    test::Block block(2, 256);
    for (int i = 0; i < 20; ++i) host.PostWave(block.Channels(), 44100, 2, 256);
  });
  RunTimer();
  audio.join();
  EXPECT_GT(Count("FakeEditor", "effEditIdle"), 2);
  EXPECT_EQ(Count("FakeEditor", "effEditIdle elsewhere"), 0);

  ForgetCalls();
  host.Hide();
  EXPECT_EQ(EditorCalls("FakeEditor"), kClosing);
  EXPECT_FALSE(host.EditorOpen());
  ForgetCalls();
  Show();  // shown again: still its own editor, still no choice
  EXPECT_EQ(EditorCalls("FakeEditor"), kOpening);
  EXPECT_TRUE(form->Bu_GUI->Down());
  EXPECT_FALSE(form->Bu_GUI->Enabled());
}

TEST_F(PlexhostEditor, AnEditorWithFewParametersCanBeSwitchedToTheGenericPanel) {
  LoadByBlock(host, "FakeEditor20");
  Show();
  ASSERT_TRUE(form->Bu_GUI->Enabled());
  ASSERT_TRUE(form->Bu_GUI->Down());
  EXPECT_TRUE(form->Panel1->Visible());

  ForgetCalls();
  kit::Click(form->Bu_GUI);
  EXPECT_FALSE(form->Bu_GUI->Down());
  Strings expected = kClosing;
  expected.insert(expected.end(), kOpening.begin(), kOpening.end());
  EXPECT_EQ(EditorCalls("FakeEditor20"), expected) << "the editor opens in the hidden panel all the same";
  EXPECT_FALSE(form->Panel1->Visible());
  ASSERT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->PaintBox1->Height(), 20 * 18);
  EXPECT_EQ(form->ClientHeight(), 33 + 20 * 18);

  kit::Click(form->Bu_GUI);
  EXPECT_TRUE(form->Bu_GUI->Down());
  EXPECT_TRUE(form->Panel1->Visible());
  EXPECT_EQ(form->ClientHeight(), 33 + 120);
}

TEST_F(PlexhostEditor, ANilRectangleMeansNoEditor) {
  LoadByBlock(host, "FakeNilRect");
  ForgetCalls();
  Show();
  EXPECT_EQ(EditorCalls("FakeNilRect"), kOpening) << "its flags name an editor: asked again once open";
  EXPECT_FALSE(form->Bu_GUI->Enabled());
  EXPECT_FALSE(form->Bu_GUI->Down());
  EXPECT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->PaintBox1->Height(), 5 * 18);
}

// Many VSTs give their editor's size only once it is open: before, one
// answers 0 (no rectangle), another 1 and a rectangle of 0 x 0. Their flags
// say they have an editor; it is embedded at the size it gives when open.
class PlexhostLateEditor : public PlexhostEditor, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlexhostLateEditor, IsEmbeddedAtTheSizeItGivesOnceOpen) {
  const char* fake = GetParam();
  LoadByBlock(host, fake);
  ForgetCalls();
  Show();
  EXPECT_EQ(EditorCalls(fake), kOpening);
  EXPECT_TRUE(form->Bu_GUI->Enabled()) << "5 parameters: the generic panel may be chosen";
  EXPECT_TRUE(form->Bu_GUI->Down());
  ASSERT_TRUE(form->Panel1->Visible());
  EXPECT_FALSE(form->PaintBox1->Visible());
  EXPECT_EQ(form->Panel1->Width(), 972);
  EXPECT_EQ(form->Panel1->Height(), 525);
  EXPECT_EQ(form->ClientWidth(), 972);
  EXPECT_EQ(form->ClientHeight(), 33 + 525);

  // The generic panel and back: the size is asked again at every opening.
  kit::Click(form->Bu_GUI);
  EXPECT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->ClientHeight(), 33 + 5 * 18);
  kit::Click(form->Bu_GUI);
  ASSERT_TRUE(form->Panel1->Visible());
  EXPECT_EQ(form->ClientWidth(), 972);
  EXPECT_EQ(form->ClientHeight(), 33 + 525);
}

INSTANTIATE_TEST_SUITE_P(AnsweringBefore, PlexhostLateEditor, ::testing::Values("FakeLateRect", "FakeZeroRect"));

// An editor whose rectangle stays 0 x 0 once open has nothing to show: the
// generic panel shows, and GUI stays up and disabled.
TEST_F(PlexhostEditor, AnEditorWithoutASizeWhenOpenGivesTheGenericPanel) {
  LoadByBlock(host, "FakeEmptyRect");
  ForgetCalls();
  Show();
  EXPECT_EQ(EditorCalls("FakeEmptyRect"), kOpening) << "opened all the same, as for the generic panel";
  EXPECT_FALSE(form->Bu_GUI->Enabled());
  EXPECT_FALSE(form->Bu_GUI->Down());
  EXPECT_FALSE(form->Panel1->Visible());
  ASSERT_TRUE(form->PaintBox1->Visible());
  EXPECT_EQ(form->ClientHeight(), 33 + 5 * 18);
}

TEST_F(PlexhostEditor, ASetDataNamingAnotherVstClosesTheEditorBeforeTheVstCloses) {
  LoadByBlock(host, "FakeEditor");
  Show();
  ForgetCalls();
  LoadByBlock(host, "FakeEditor20");
  EXPECT_EQ(EditorCalls("FakeEditor"), (Strings{"effEditSleep", "effEditClose", "effClose"}));
  EXPECT_FALSE(host.EditorOpen());
  EXPECT_TRUE(EditorCalls("FakeEditor20").empty()) << "not reopened until shown again";
  host.Hide();
  EXPECT_TRUE(EditorCalls("FakeEditor20").empty());
  Show();
  EXPECT_EQ(EditorCalls("FakeEditor20"), kOpening);

  // Destroy with the editor open: closed, then the VST.
  ForgetCalls();
  host.Destroy();
  EXPECT_EQ(EditorCalls("FakeEditor20"), (Strings{"effEditSleep", "effEditClose", "effClose"}));
}

TEST_F(PlexhostEditor, DebiansEditorsOpenAsChildWindowsOfTheEditorPanel) {
  for (const char* name : {"3BandEQ-vst", "MVerb-vst", "Nekobi-vst"}) {
    SCOPED_TRACE(name);
    LoadDebian(name);
    TPlexEditorRect rect;
    ASSERT_TRUE(host.EditGetRect(rect));
    Show();
    ASSERT_TRUE(form->Panel1->Visible());
    EXPECT_EQ(form->ClientWidth(), rect.Width);
    EXPECT_EQ(form->ClientHeight(), 33 + rect.Height);
    ASSERT_TRUE(kit::RunUntil([&] { return EditorWindows() == 1; }));
    const auto child = kit::X11Children(form->Panel1).front();
    EXPECT_EQ(child.width, rect.Width);
    EXPECT_EQ(child.height, rect.Height);
    host.Hide();
    EXPECT_TRUE(kit::RunUntil([&] { return kit::X11Children(form->Panel1).empty(); }))
        << "effEditClose took the editor's window away";
  }
}

TEST_F(PlexhostEditor, AGrabOfTheWindowHoldsTheEditorsPixels) {
  LoadDebian("3BandEQ-vst");
  Show();
  ASSERT_TRUE(kit::RunUntil([&] { return EditorWindows() == 1; }));
  const std::string png = home.File("3BandEQ.png");
  // The editor draws when it gets idle time: many colours where the panel alone has one.
  auto colours = [](const vcl::TBitmap& picture, int top) {
    std::set<std::uint32_t> seen;
    for (int y = top; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) seen.insert(picture.ScanLine(y)[x] & 0xFFFFFF);
    }
    return seen.size();
  };
  const int top = form->Height() - form->ClientHeight() + 33;
  ASSERT_TRUE(kit::RunUntil([&] {
    vcl::TBitmap grabbed;
    return kit::GrabScreenToPng(form, png) && grabbed.LoadFromFile(png) && colours(grabbed, top) > 50;
  }));
  vcl::TBitmap own;
  ASSERT_TRUE(kit::Grab(form->Panel1, own));
  EXPECT_LE(colours(own, 0), 2u) << "the window layer's own picture has only the empty panel";
}

TEST_F(PlexhostEditor, AnInstrumentWithoutEditorShowsTheGenericPanel) {
  LoadDebian("Kars-vst");
  Show();
  EXPECT_FALSE(form->Bu_GUI->Enabled());
  EXPECT_FALSE(form->Panel1->Visible());
  ASSERT_TRUE(form->PaintBox1->Visible());
  EXPECT_GT(host.ParamCount(), 0);
  EXPECT_EQ(form->PaintBox1->Height(), host.ParamCount() * 18);
  EXPECT_EQ(EditorWindows(), 0);
}

TEST_F(PlexhostEditor, AnotherVstNamedWhileAnEditorIsOpenLeavesNothingBehind) {
  LoadDebian("3BandEQ-vst");
  Show();
  ASSERT_TRUE(kit::RunUntil([&] { return EditorWindows() == 1; }));
  LoadDebian("MVerb-vst");
  EXPECT_FALSE(host.EditorOpen());
  EXPECT_TRUE(kit::RunUntil([&] { return kit::X11Children(form->Panel1).empty(); }));
  RunTimer(100);  // the timer runs on without an editor
  host.Hide();
  Show();
  EXPECT_TRUE(kit::RunUntil([&] { return EditorWindows() == 1; }));
}

}  // namespace
}  // namespace tw
