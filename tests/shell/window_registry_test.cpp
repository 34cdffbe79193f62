// The window registry: windows of the layers above the shell opened by kind,
// one at a time where the kind asks it, and the effect-editor list.

#include "shell/main/window_registry.h"

#include <gtest/gtest.h>

#include "platform/vcl/testkit/testkit.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw {
namespace {

class WindowRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::testkit::EnsureApplication(); }

  // A factory that makes a shown form and counts what it made.
  WindowFactory Counting(int& made) {
    // Captures made by reference, so the counter must outlive every Open call. The request's track
    // goes into the tag so the test can tell which request built a form.
    return [&made](const WindowRequest& r) -> vcl::TForm* {
      ++made;
      // Falls back to the application as owner when the request names none.
      auto* form = new vcl::TForm(r.owner != nullptr ? r.owner : vcl::Application);
      form->SetTag(r.track);
      form->Show();
      return form;
    };
  }
};

TEST_F(WindowRegistryTest, AKindNotRegisteredOpensNothing) {
  WindowRegistry windows;
  for (int k = 0; k < kWindowKindCount; ++k) {
    const auto kind = static_cast<WindowKind>(k);
    EXPECT_FALSE(windows.Registered(kind));
    // Covers every kind from 0 to kWindowKindCount - 1: an unregistered kind returns null from
    // Open and leaves nothing open.
    EXPECT_EQ(windows.Open(kind, {}), nullptr);
    EXPECT_FALSE(windows.IsOpen(kind));
  }
  windows.Register(WindowKind::PianoRoll, [](const WindowRequest&) { return nullptr; });
  EXPECT_TRUE(windows.Registered(WindowKind::PianoRoll));
  EXPECT_EQ(windows.Open(WindowKind::PianoRoll, {}), nullptr);  // the factory made nothing
  // A null from the factory is not recorded as an open window.
  EXPECT_TRUE(windows.OpenWindows(WindowKind::PianoRoll).empty());
}

TEST_F(WindowRegistryTest, ADialogKindIsShownModallyWithItsRequestAndFreedWhenItCloses) {
  WindowRegistry windows;
  // ShowModal on an unregistered kind yields mrNone and makes no window.
  EXPECT_EQ(windows.ShowModal(WindowKind::TimingDialog, {}), vcl::mrNone);  // not registered
  EXPECT_TRUE(WindowRegistry::IsModalDialog(WindowKind::SettingsDialog));
  EXPECT_TRUE(WindowRegistry::IsModalDialog(WindowKind::ConnectionDialog));
  // IsModalDialog depends on the kind alone and is asked here without any registration.
  EXPECT_FALSE(WindowRegistry::IsModalDialog(WindowKind::ProjectDialog));
  int made = 0;
  int page = -1;
  vcl::HWND handle = nullptr;
  windows.Register(WindowKind::SettingsDialog, [&](const WindowRequest& r) -> vcl::TForm* {
    ++made;
    page = r.page;
    auto* form = new vcl::TForm(vcl::Application);
    // The handle is kept so the test can ask LiveForm afterwards whether the form still exists
    // once ShowModal returns.
    handle = form->Handle();
    return form;
  });
  bool openMeanwhile = false;
  // WhenModal runs this callback while the modal form is up. Setting mrOk ends the loop and
  // becomes ShowModal's result.
  vcl::testkit::WhenModal([&](vcl::TForm* form) {
    // A second ask while it is up shows nothing.
    openMeanwhile = windows.IsOpen(WindowKind::SettingsDialog);
    EXPECT_EQ(windows.ShowModal(WindowKind::SettingsDialog, {}), vcl::mrNone);
    form->SetModalResult(vcl::mrOk);
  });
  EXPECT_EQ(windows.ShowModal(WindowKind::SettingsDialog, {.page = 2}), vcl::mrOk);
  EXPECT_TRUE(openMeanwhile);
  EXPECT_EQ(made, 1);
  // The page of the request given to ShowModal reaches the factory unchanged: 2.
  EXPECT_EQ(page, 2);
  // Once the modal loop ends the registry frees the form, so its handle no longer maps to a live
  // form.
  EXPECT_EQ(LiveForm(handle), nullptr) << "freed";
  EXPECT_FALSE(windows.IsOpen(WindowKind::SettingsDialog));
}

TEST_F(WindowRegistryTest, OneWindowAtATimeWhereTheKindAsksItAnyNumberElsewhere) {
  struct Case {
    WindowKind kind;
    bool single;
  };
  const Case cases[] = {
      {WindowKind::TrackSheet, true},    {WindowKind::SoundCardMixer, true}, {WindowKind::SoftKeyboard, true},
      {WindowKind::SongDialog, true},    {WindowKind::PianoRoll, false},     {WindowKind::WaveEditor, false},
      {WindowKind::SystemEffectEditor, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(WindowRegistry::IsSingle(c.kind), c.single);
    WindowRegistry windows;
    int made = 0;
    windows.Register(c.kind, Counting(made));
    vcl::TForm* first = windows.Open(c.kind, {.track = 3});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Tag(), 3);
    // Minimizing the single window shows that a second Open brings it back instead of leaving it
    // minimized.
    if (c.single) first->SetWindowState(vcl::wsMinimized);
    vcl::TForm* second = windows.Open(c.kind, {.track = 4});
    ASSERT_NE(second, nullptr);
    // Worked through: TrackSheet makes one form and returns it again for track 4, so its tag stays
    // 3. PianoRoll makes two forms, tagged 3 and 4.
    EXPECT_EQ(made, c.single ? 1 : 2);
    EXPECT_EQ(second == first, c.single);
    if (c.single) {
      EXPECT_NE(first->WindowState(), vcl::wsMinimized);  // restored
    }
    EXPECT_EQ(windows.OpenWindows(c.kind).size(), c.single ? 1u : 2u);
    // Find returns the newer window of the kind. For a single kind that is the one form; for the
    // others it is the second form.
    EXPECT_EQ(windows.Find(c.kind), second);

    // A window that went is forgotten; the next open makes a new one.
    for (vcl::TForm* f : windows.OpenWindows(c.kind)) f->Free();
    EXPECT_FALSE(windows.IsOpen(c.kind));
    EXPECT_NE(windows.Open(c.kind, {}), nullptr);
    // Single kinds reach 2 (one earlier, one now); the others reach 3.
    EXPECT_EQ(made, c.single ? 2 : 3);
    for (vcl::TForm* f : windows.OpenWindows(c.kind)) f->Free();
  }
}

TEST_F(WindowRegistryTest, TheMainWindowEntersEffectEditorsInItsListAndClosesThemNewestFirst) {
  test::TempHome home;
  test::MainHarness h;
  std::vector<int> closed;
  for (WindowKind kind : {WindowKind::InsertEffectEditor, WindowKind::SystemEffectEditor}) {
    // Both effect-editor kinds share one factory. The tag packs track and slot as track * 10 +
    // slot, so (1,2) gives 12, (3,4) gives 34 and (5,0) gives 50.
    h.windows.Register(kind, [&closed](const WindowRequest& r) -> vcl::TForm* {
      auto* form = new vcl::TForm(r.owner);
      form->SetTag(r.track * 10 + r.slot);
      // On close the tag is recorded and caFree has the form freed, which is what takes it out of
      // the main window's list.
      form->OnClose = [&closed, form](vcl::TObject*, vcl::TCloseAction& a) {
        closed.push_back(form->Tag());
        a = vcl::caFree;
      };
      form->Show();
      return form;
    });
  }
  TMain* m = h.main();
  EXPECT_EQ(m->OpenEffectEditor(WindowKind::TrackSheet, 1, 2), nullptr);  // not an effect editor
  vcl::TForm* a = m->OpenEffectEditor(WindowKind::InsertEffectEditor, 1, 2);
  vcl::TForm* b = m->OpenEffectEditor(WindowKind::SystemEffectEditor, 3, 4);
  vcl::TForm* c = m->OpenEffectEditor(WindowKind::InsertEffectEditor, 5, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->Owner(), m);
  // Editors are listed in the order they were opened.
  EXPECT_EQ(m->EffectEditors()->Editors(), (std::vector<vcl::TForm*>{a, b, c}));
  // One closes itself: it drops out of the list.
  b->Close();
  // The freeing requested by caFree happens only once pending events run, so the list is checked
  // after ProcessEvents.
  vcl::testkit::ProcessEvents();
  EXPECT_EQ(m->EffectEditors()->Editors(), (std::vector<vcl::TForm*>{a, c}));
  EXPECT_EQ(m->EffectEditors()->Count(), 2);
  m->EffectEditors()->CloseAll();
  vcl::testkit::ProcessEvents();
  // 34 comes from b, closed by hand above. CloseAll then closes c (50) before a (12): newest
  // first.
  EXPECT_EQ(closed, (std::vector<int>{34, 50, 12}));
  EXPECT_EQ(m->EffectEditors()->Count(), 0);
}

}  // namespace
}  // namespace tw
