// Forms: the life-cycle events, closing with its actions, modal dialogs,
// MDI children, messages, dropped files and the common dialogs.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/vcl/vcl_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::vcl::test {
namespace {

using Strings = std::vector<std::string>;

class VclForms : public VclTest {};

// A form as the windows of the program are written: controls and handlers
// made in the constructor, OnCreate run by CreateForm.
class TFo_Dialog : public TForm {
 public:
  // Builds the dialog's controls and sets each event to append its name to the shared log, so a
  // test checks the order of the life-cycle events by comparing the log. The close query answers
  // with allowClose and the close with action, both read when the event runs, so a test can change
  // them between Close calls.
  explicit TFo_Dialog(TComponent* owner, Strings* log) : TForm(owner), log_(log) {
    SetBorderStyle(bsDialog);
    SetClientSize(240, 120);
    SetKeyPreview(true);
    Bu_OK = new TButton(this);
    Bu_OK->SetBounds(40, 80, 75, 25);
    Bu_OK->SetCaption("OK");
    // The default button is the one Enter presses and the cancel button the one Escape presses;
    // their modal results end ShowModal with mrOk and mrCancel.
    Bu_OK->SetDefault(true);
    Bu_OK->SetModalResult(mrOk);
    Bu_Cancel = new TButton(this);
    Bu_Cancel->SetBounds(120, 80, 75, 25);
    Bu_Cancel->SetCaption("Cancel");
    Bu_Cancel->SetCancel(true);
    Bu_Cancel->SetModalResult(mrCancel);
    Ed_Value = new TEdit(this);
    Ed_Value->SetBounds(10, 10, 100, 21);
    OnCreate = [this](TObject*) { log_->push_back("create"); };
    OnShow = [this](TObject*) {
      log_->push_back("show");
      Ed_Value->SetFocus();
    };
    OnCloseQuery = [this](TObject*, bool& can) {
      log_->push_back("closequery");
      can = allowClose;
    };
    OnClose = [this](TObject*, TCloseAction& a) {
      log_->push_back("close");
      a = action;
    };
    OnDestroy = [this](TObject*) { log_->push_back("destroy"); };
  }
  TButton* Bu_OK;
  TButton* Bu_Cancel;
  TEdit* Ed_Value;
  // Read by OnCloseQuery: false keeps the form open and OnClose does not run.
  bool allowClose = true;
  // Read by OnClose: caHide only hides the form, caFree frees it once the pending messages have
  // run.
  TCloseAction action = caHide;

 private:
  Strings* log_;
};

// The log holds no close for the refused query, because OnClose runs only after OnCloseQuery
// allows the close; the two closequery entries in a row come from the refused and the accepted
// first Close.
TEST_F(VclForms, CloseRunsTheQueryAndTheAction) {
  auto* f = CreateForm<TFo_Dialog>(nullptr, &log);
  const HWND h = f->Handle();
  EXPECT_FALSE(f->Visible());
  f->Show();
  f->allowClose = false;
  f->Close();
  EXPECT_TRUE(f->Visible());
  f->allowClose = true;
  f->Close();
  EXPECT_FALSE(f->Visible()) << "caHide hides";
  f->action = caFree;
  f->Show();
  f->Close();
  EXPECT_TRUE(IsWindow(h)) << "caFree frees once the pending messages have run";
  // Running the queued messages carries out the deferred free; only then is the handle gone and
  // destroy logged.
  testkit::ProcessEvents();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(log, (Strings{"create", "show", "closequery", "closequery", "close", "show", "closequery", "close",
                          "destroy"}));
}

TEST_F(VclForms, ModalDialogEndsWithTheResultOfItsButtonsAndKeys) {
  auto* f = CreateForm<TFo_Dialog>(nullptr, &log);
  // WhenModal's callback runs once the dialog is modal; the click sets the form's modal result
  // from the button, which ends ShowModal and hides the form.
  testkit::WhenModal([](TForm* form) { testkit::Click(static_cast<TFo_Dialog*>(form)->Bu_OK); });
  EXPECT_EQ(f->ShowModal(), mrOk);
  EXPECT_FALSE(f->Visible());
  // Enter in the edit presses the default button, Escape the cancel button.
  testkit::WhenModal([](TForm* form) { testkit::PressKey(static_cast<TFo_Dialog*>(form)->Ed_Value, VK_RETURN); });
  EXPECT_EQ(f->ShowModal(), mrOk);
  testkit::WhenModal([](TForm* form) { testkit::PressKey(static_cast<TFo_Dialog*>(form)->Ed_Value, VK_ESCAPE); });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  // A close query that refuses keeps the dialog up; then the window's close.
  testkit::WhenModal([](TForm* form) {
    auto* d = static_cast<TFo_Dialog*>(form);
    d->allowClose = false;
    testkit::Click(d->Bu_OK);
    testkit::RunLater([d] {
      EXPECT_TRUE(d->Visible());
      d->allowClose = true;
      d->Close();
    });
  });
  EXPECT_EQ(f->ShowModal(), mrCancel);
  // The same form served all four ShowModal calls; only Free destroys it, so destroy is the last
  // entry.
  f->Free();
  EXPECT_EQ(log.back(), "destroy");
}

// The form has no cancel button, so Escape ends the dialog only through the handler: key preview
// gives the form's OnKeyDown the key pressed in the edit, and Close of the modal form returns
// mrCancel.
TEST_F(VclForms, EscapeInAKeyPreviewHandlerClosesADialogWithoutCancelButton) {
  TForm* f = NewForm(200, 100, false);
  f->SetKeyPreview(true);
  f->OnKeyDown = [f](TObject*, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) f->Close();
  };
  auto* e = new TEdit(f);
  testkit::WhenModal([e](TForm*) { testkit::PressKey(e, VK_ESCAPE); });
  EXPECT_EQ(f->ShowModal(), mrCancel);
}

TEST_F(VclForms, MdiChildrenTileCascadeAndCloseFree) {
  auto* main = new TForm(Application);
  main->SetFormStyle(fsMDIForm);
  // The bar aligned at the top takes 30 of the 400 client pixels, leaving 600 x 370 for the
  // children.
  main->SetClientSize(600, 400);
  auto* bar = new TPanel(main);
  bar->SetHeight(30);
  bar->SetAlign(alTop);
  Application->SetMainForm(main);
  main->Show();
  Strings events;
  std::vector<TForm*> children;
  for (int i = 0; i < 3; ++i) {
    auto* c = new TForm(Application);
    c->SetFormStyle(fsMDIChild);
    c->SetCaption("Piano Roll " + std::to_string(i));
    c->SetTag(i);
    c->OnActivate = [&events, c](TObject*) { events.push_back("activate " + std::to_string(c->Tag())); };
    c->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    c->DoCreate();
    children.push_back(c);
  }
  testkit::ProcessEvents();
  EXPECT_EQ(main->MDIChildCount(), 3);
  // The child created last is the active one.
  EXPECT_EQ(main->ActiveMDIChild(), children[2]);
  main->SetTileMode(tbVertical);
  main->Tile();
  for (int i = 0; i < 3; ++i) {
    // Vertical tiling splits the 600 pixel width into three columns: i = 1 gives 600 * 1 / 3 =
    // 200, i = 2 gives 400, each the full 370 high.
    EXPECT_EQ(children[static_cast<size_t>(i)]->Left(), 600 * i / 3);
    EXPECT_EQ(children[static_cast<size_t>(i)]->Top(), 0);
    EXPECT_EQ(children[static_cast<size_t>(i)]->Height(), 370);
  }
  main->Cascade();
  // Cascading moves each later child further down.
  EXPECT_LT(children[0]->Top(), children[2]->Top());
  children[0]->BringToFront();
  EXPECT_EQ(main->ActiveMDIChild(), children[0]);
  EXPECT_EQ(events.back(), "activate 0");
  const HWND h = children[1]->Handle();
  // Its OnClose answers caFree, so the child is freed once the events run and the count drops to
  // 2.
  children[1]->Close();
  testkit::ProcessEvents();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(main->MDIChildCount(), 2);
  // The frame asks every child before it closes.
  children[0]->OnCloseQuery = [](TObject*, bool& can) { can = false; };
  // One refusing child is enough for the frame's CloseQuery to answer false.
  EXPECT_FALSE(main->CloseQuery());
  main->Free();
  // The children are owned by Application, not by the frame, so each is freed on its own; freeing
  // the frame leaves Application without a main form.
  children[0]->Free();
  children[2]->Free();
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(VclForms, FormsResizeAndPaintOnTheirCanvas) {
  TForm* f = NewForm(200, 100);
  int resizes = 0;
  int paints = 0;
  f->OnResize = [&](TObject*) { ++resizes; };
  f->OnPaint = [&](TObject*) {
    ++paints;
    f->Canvas()->Brush()->SetColor(clNavy);
    f->Canvas()->FillRect(Rect(0, 0, 10, 10));
  };
  // SetClientSize fires OnResize once and sets exactly the asked size; the grab makes the form
  // paint, and its navy square covers pixel 5,5.
  f->SetClientSize(300, 150);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(f->ClientWidth(), 300);
  EXPECT_EQ(f->ClientHeight(), 150);
  TBitmap grab;
  ASSERT_TRUE(testkit::Grab(f, grab));
  EXPECT_GE(paints, 1);
  EXPECT_EQ(grab.Canvas()->Pixels(5, 5), clNavy);
  // A main menu takes room above the client area.
  auto* menu = new TMainMenu(f);
  menu->Items()->Add(NewItem(f, "&File", scNone, false, true, nullptr));
  const int height = f->Height();
  // Setting the menu keeps the outer height, so the client area shrinks by the height of the menu
  // bar.
  f->SetMenu(menu);
  EXPECT_EQ(f->Height(), height);
  EXPECT_LT(f->ClientHeight(), 150);
}

// Invalidate and Repaint of a form take the whole client area: it is cleared
// to the form's colour and OnPaint draws it again, as after any other change
// of what the window shows.
TEST_F(VclForms, InvalidateAndRepaintDrawTheClientAreaAgain) {
  TForm* f = NewForm(200, 100);
  f->SetColor(clWhite);
  TColor colour = clNavy;
  int left = 0;
  int paints = 0;
  f->OnPaint = [&](TObject*) {
    ++paints;
    f->Canvas()->Brush()->SetColor(colour);
    f->Canvas()->FillRect(Rect(left, 0, left + 10, 10));
  };
  TBitmap grab;
  ASSERT_TRUE(testkit::Grab(f, grab));
  ASSERT_EQ(grab.Canvas()->Pixels(5, 5), clNavy);

  colour = clMaroon;
  left = 50;
  // before counts the paints up to the first grab; the grab after Invalidate must add one, with
  // the square moved to left 50.
  const int before = paints;
  f->Invalidate();
  ASSERT_TRUE(testkit::Grab(f, grab));
  EXPECT_GT(paints, before);
  EXPECT_EQ(grab.Canvas()->Pixels(55, 5), clMaroon);
  EXPECT_EQ(grab.Canvas()->Pixels(5, 5), clWhite) << "the old picture is cleared";

  colour = clGreen;
  left = 100;
  f->Repaint();
  // before + 2 is one paint for the grab after Invalidate and one from Repaint itself, counted
  // before the next grab could paint.
  EXPECT_EQ(paints, before + 2) << "Repaint draws at once";
  ASSERT_TRUE(testkit::Grab(f, grab));
  EXPECT_EQ(grab.Canvas()->Pixels(105, 5), clGreen);
  EXPECT_EQ(grab.Canvas()->Pixels(55, 5), clWhite);
}

TEST_F(VclForms, PostedMessagesReachTheirWindowInOrderAndDeadWindowsAreSkipped) {
  TForm* f = NewForm();
  Strings got;
  f->SetMessageHandler(963, [&](TMessage& m) {
    got.push_back(std::to_string(m.WParam) + ":" + std::to_string(m.LParam));
    // SendMessage hands this Result back to its caller.
    m.Result = 5;
  });
  EXPECT_TRUE(PostMessage(f->Handle(), 963, 1, 0x90));
  EXPECT_TRUE(PostMessage(f->Handle(), 963, 2, 0x80));
  EXPECT_TRUE(got.empty()) << "posting does not deliver at once";
  // SendMessage delivers at once and returns the handler's Result, so 3:0 is logged before the two
  // posted messages, which arrive in posting order with 0x90 and 0x80 shown as 144 and 128.
  EXPECT_EQ(SendMessage(f->Handle(), 963, 3, 0), 5);
  testkit::ProcessEvents();
  EXPECT_EQ(got, (Strings{"3:0", "1:144", "2:128"}));
  auto* other = new TForm(nullptr);
  const HWND dead = other->Handle();
  other->Free();
  // The handle of a freed form is no longer a window, so posting to it fails instead of queuing.
  EXPECT_FALSE(PostMessage(dead, 963, 0, 0));
  // Registering a name twice gives the same id, and registered ids lie in the range from 0xC000
  // up.
  EXPECT_EQ(RegisterWindowMessage("MSWHEEL_ROLLMSG"), RegisterWindowMessage("MSWHEEL_ROLLMSG"));
  EXPECT_GE(RegisterWindowMessage("MSWHEEL_ROLLMSG"), 0xC000u);
}

TEST_F(VclForms, DroppedFilesArriveWhenTheFormAcceptsThem) {
  TForm* f = NewForm();
  std::vector<std::string> dropped;
  f->OnDropFiles = [&](TObject*, const std::vector<std::string>& files, TPoint) { dropped = files; };
  // A drop on a form that has not accepted files does not reach OnDropFiles.
  testkit::DropFiles(f, {"/tmp/a.mid"}, Point(10, 10));
  EXPECT_TRUE(dropped.empty());
  f->SetAcceptFiles(true);
  testkit::DropFiles(f, {"/tmp/a.mid", "/tmp/b.WAV"}, Point(10, 10));
  // All dropped paths arrive in their order, letter case kept.
  EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a.mid", "/tmp/b.WAV"}));
}

class VclDialogs : public VclTest {};

TEST_F(VclDialogs, MessageBoxesAnswerWithTheOriginalButtonResults) {
  // Each queued answer serves the next message box only.
  testkit::AnswerNextMessageBox(IDNO);
  EXPECT_EQ(Application->MessageBox("The song has been changed. Save it?", "Save Changes",
                                    MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  testkit::AnswerNextMessageBox(IDCANCEL);
  EXPECT_EQ(Application->MessageBox("text", "caption", MB_YESNOCANCEL), IDCANCEL);
  testkit::AnswerNextMessageBox(IDRETRY);
  EXPECT_EQ(Application->MessageBox("text", "caption", MB_RETRYCANCEL), IDRETRY);
  // Without an answer the box is dismissed as by Escape.
  EXPECT_EQ(Application->MessageBox("text", "caption", MB_OKCANCEL), IDCANCEL);
  // Every box shown is recorded, the unanswered one included, with its caption, result and flags
  // as passed.
  const auto boxes = testkit::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].caption, "Save Changes");
  EXPECT_EQ(boxes[0].result, IDNO);
  EXPECT_EQ(boxes[0].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
}

TEST_F(VclDialogs, FileDialogsAddTheDefaultExtensionAndKeepTheFilter) {
  tw::test::TempHome home;
  TSaveDialog save(nullptr);
  save.SetFilter("Tonwerk File(*twf)|*.twf|Standard MIDI File(*.mid)|*.mid");
  // The default extension is appended as given, upper case kept, to a name without one: song
  // becomes song.TWF.
  save.SetDefaultExt("TWF");
  save.SetInitialDir(home.Path());
  // The answer picks the file and filter index 2, which FilterIndex reports afterwards.
  testkit::AnswerNextFileDialog({home.File("song")}, 2);
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), home.File("song.TWF"));
  EXPECT_EQ(save.FilterIndex(), 2);
  EXPECT_EQ(testkit::LastFileDialog().initialDir, home.Path());
  // An empty answer is a cancelled dialog, so Execute returns false.
  testkit::AnswerNextFileDialog({});
  EXPECT_FALSE(save.Execute());

  TOpenDialog open(nullptr);
  open.SetOptions(ofAllowMultiSelect | ofFileMustExist);
  ASSERT_TRUE(tw::test::WriteFile(home.File("a.mid"), "x"));
  ASSERT_TRUE(tw::test::WriteFile(home.File("b.MID"), "x"));
  // Both existing files of the multiple selection are reported through Files.
  testkit::AnswerNextFileDialog({home.File("a.mid"), home.File("b.MID")});
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.Files()->Count(), 2);
  testkit::AnswerNextFileDialog({home.File("missing.mid")});
  EXPECT_FALSE(open.Execute()) << "a file that must exist and does not is no choice";
}

TEST_F(VclDialogs, MasksMatchInAnyLetterCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // The cases show the rules: letters compare without case, a semicolon separates masks of which
  // any may match, ? stands for exactly one character so take10 fails, a star may cover the dot,
  // and the whole name must match so song.midi fails *.mid.
  const Case cases[] = {
      {"song.MID", "*.mid", true},     {"song.mid", "*.twf;*.mid", true}, {"Song.Twf~", "*.twf~", true},
      {"song.midi", "*.mid", false},   {"a.wav", "*.*", true},            {"take1.waf", "take?.WAF", true},
      {"take10.waf", "take?.waf", false}, {"x.rwf", "*rwf", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST_F(VclDialogs, ColourAndFolderChoices) {
  TColorDialog colour(nullptr);
  // A colour answer ends Execute with true and sets Color; clNone as the answer acts as a cancel.
  testkit::AnswerNextColorDialog(RGB(10, 20, 30));
  ASSERT_TRUE(colour.Execute());
  EXPECT_EQ(colour.Color(), RGB(10, 20, 30));
  testkit::AnswerNextColorDialog(clNone);
  EXPECT_FALSE(colour.Execute());
  std::string folder = "/old";
  testkit::AnswerNextSelectDirectory("/tmp/takes/");
  // The chosen folder is stored without its trailing slash; an empty answer returns false and
  // leaves folder as it was.
  ASSERT_TRUE(SelectDirectory("Folder", "", folder));
  EXPECT_EQ(folder, "/tmp/takes");
  testkit::AnswerNextSelectDirectory("");
  EXPECT_FALSE(SelectDirectory("Folder", "", folder));
  EXPECT_EQ(folder, "/tmp/takes");
}

TEST_F(VclDialogs, MenuItemsChangeAtRunTimeAndOpeningASubmenuClicksItsItem) {
  TForm* f = NewForm();
  auto* menu = new TMainMenu(f);
  f->SetMenu(menu);
  Strings events;
  auto* window = NewItem(f, "&Window", scNone, false, true, [&](TObject*) { events.push_back("window"); });
  menu->Items()->Add(window);
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 3; ++i) {
    auto* item = NewItem(
        f, "&" + std::to_string(i), scNone, false, true, [&events, i](TObject*) { events.push_back(std::to_string(i)); },
        i);
    item->SetRadioItem(true);
    window->Add(item);
    items.push_back(item);
  }
  // Choosing an item runs its parent's OnClick first, then its own.
  testkit::ChooseMenuItem(items[1]);
  EXPECT_EQ(events, (Strings{"window", "1"}));
  items[0]->SetChecked(true);
  items[2]->SetChecked(true);
  EXPECT_FALSE(items[0]->Checked()) << "radio items of a group exclude each other";
  // Deleting index 0 takes items[0] out of the menu and moves the later items up: items[2] goes
  // from index 2 to 1.
  window->Delete(0);
  EXPECT_EQ(window->Count(), 2);
  EXPECT_EQ(items[2]->MenuIndex(), 1);
  window->Insert(0, items[0]);
  EXPECT_EQ(items[0]->MenuIndex(), 0);
  items[1]->SetEnabled(false);
  events.clear();
  // A disabled item runs no handler of its own; its parent's handler still runs as the submenu
  // opens.
  testkit::ChooseMenuItem(items[1]);
  EXPECT_EQ(events, (Strings{"window"})) << "a disabled item does nothing";
  window->Clear();
  EXPECT_EQ(window->Count(), 0);
}

// The columns of a row of a picture that differ from its middle column,
// its margins of 6 pixels left out (a rule drawn across it differs in none).
int ColumnsUnlikeTheMiddle(TBitmap& picture, const TRect& row) {
  // Counts the columns x from Left + 6 to Right - 7 in which any pixel of the row's height differs
  // from the middle column's pixel on the same line; the break counts each column once. For a row
  // from 0 to 100 the middle is 50 and columns 6 to 93 are checked. Scan lines are read as 32-bit
  // pixels.
  const int middle = (row.Left + row.Right) / 2;
  int unlike = 0;
  for (int x = row.Left + 6; x < row.Right - 6; ++x) {
    for (int y = row.Top; y < row.Bottom; ++y) {
      const auto* line = static_cast<const uint32_t*>(picture.ScanLine(y));
      if (line[x] != line[middle]) {
        ++unlike;
        break;
      }
    }
  }
  return unlike;
}

TEST_F(VclDialogs, ASeparatorShowsItsRuleAndNoText) {
  TForm* f = NewForm();
  auto* menu = new TMainMenu(f);
  f->SetMenu(menu);
  auto* file = NewItem(f, "&File", scNone, false, true, nullptr);
  menu->Items()->Add(file);
  auto* first = NewItem(f, "&Open", static_cast<TShortCut>(scCtrl | 'O'), false, true, nullptr);
  auto* line = NewItem(f, "-", scNone, false, true, nullptr);
  auto* save = NewItem(f, "&Save", scNone, false, true, nullptr);
  // A separator keyed with a shortcut checks that no shortcut text is drawn for it either.
  auto* keyed = NewItem(f, "-", static_cast<TShortCut>(scCtrl | 'Q'), false, true, nullptr);
  auto* last = NewItem(f, "E&xit", scNone, false, true, nullptr);
  for (TMenuItem* item : {first, line, save, keyed, last}) file->Add(item);
  TBitmap picture;
  ASSERT_TRUE(testkit::GrabMenu(file, picture));
  for (TMenuItem* separator : {line, keyed}) {
    const TRect row = testkit::MenuItemBounds(separator);
    // A row of 20 pixels or less would leave almost no columns once the 6 pixel margins are cut.
    ASSERT_GT(row.Width(), 20);
    ASSERT_LE(row.Bottom, picture.Height());
    EXPECT_EQ(ColumnsUnlikeTheMiddle(picture, row), 0) << "a separator shows its rule only";
  }
  // More than 5 differing columns means text was drawn.
  EXPECT_GT(ColumnsUnlikeTheMiddle(picture, testkit::MenuItemBounds(last)), 5) << "an item shows its caption";
  // With a caption the separator becomes an ordinary item, drawn with its text.
  line->SetCaption("Save &as");
  ASSERT_TRUE(testkit::GrabMenu(file, picture));
  EXPECT_GT(ColumnsUnlikeTheMiddle(picture, testkit::MenuItemBounds(line)), 5) << "and a separator made an item";
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

TEST_F(VclForms, WindowsActivateAndToolWindowsStayOnTop) {
  TForm* a = NewForm();
  std::vector<std::string> events;
  a->OnActivate = [&](TObject*) { events.push_back("a on"); };
  a->OnDeactivate = [&](TObject*) { events.push_back("a off"); };
  a->BringToFront();
  testkit::RunUntil([&] { return a->Active(); });
  TForm* tool = NewForm(100, 100, false);
  tool->SetFormStyle(fsStayOnTop);
  tool->SetBorderStyle(bsToolWindow);
  tool->Show();
  // Showing the stay-on-top tool window activates it and deactivates a, so a's last event is a
  // off; RunUntil returns whether its condition became true.
  EXPECT_TRUE(testkit::RunUntil([&] { return tool->Active(); }));
  EXPECT_FALSE(a->Active());
  EXPECT_EQ(events.back(), "a off");
  EXPECT_EQ(tool->ClientWidth(), 100) << "the border style keeps the client size";
}

TEST_F(VclForms, ADialogShownAgainIsActiveAgainAndTakesTheFocusOfItsClicks) {
  TForm* f = NewForm(200, 100, false);
  f->SetBorderStyle(bsDialog);
  auto* a = new TEdit(f);
  auto* b = new TEdit(f);
  b->SetTop(40);
  std::vector<std::string> entered;
  a->OnEnter = [&](TObject*) { entered.push_back("a"); };
  b->OnEnter = [&](TObject*) { entered.push_back("b"); };
  // The dialog is shown modally three times, clicking b, a and b in turn and ending each time with
  // mrOk.
  for (TEdit* target : {b, a, b}) {
    testkit::WhenModal([target](TForm* m) {
      EXPECT_TRUE(testkit::RunUntil([m] { return m->Active(); }, 2000));
      testkit::Click(target);
      testkit::ProcessEvents();
      EXPECT_TRUE(target->Focused());
      m->SetModalResult(mrOk);
    });
    // Showing the dialog again adds no OnEnter of its own: the list holds the first show's focus
    // of a and the three clicks only.
    f->ShowModal();
  }
  // The first show focuses the first edit.
  EXPECT_EQ(entered, (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(VclForms, TheHourglassGivesWayToAModalDialogAndComesBack) {
  TForm* f = NewForm(100, 60, false);
  // The hourglass set before ShowModal gives way to the default cursor while the dialog is modal
  // and is restored when it ends.
  Screen->SetCursor(crHourGlass);
  TCursor during = crNone;
  testkit::WhenModal([&during](TForm* form) {
    during = Screen->Cursor();
    form->SetModalResult(mrOk);
  });
  EXPECT_EQ(f->ShowModal(), mrOk);
  EXPECT_EQ(during, crDefault);
  EXPECT_EQ(Screen->Cursor(), crHourGlass);
  // Resets the screen cursor so it does not carry over to later tests.
  Screen->SetCursor(crDefault);
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

class TFo_Main : public TForm {
 public:
  // Records show and close in events; destroy only sets the static flag, which outlives the form
  // and so can be read after Run has freed it.
  explicit TFo_Main(TComponent* owner) : TForm(owner) {
    OnShow = [this](TObject*) { events.push_back("show"); };
    OnClose = [this](TObject*, TCloseAction&) { events.push_back("close"); };
    OnDestroy = [](TObject*) { destroyed = true; };
  }
  std::vector<std::string> events;
  static inline bool destroyed = false;
};

TEST_F(VclForms, RunShowsTheMainFormAndFreesTheFormsWhenItCloses) {
  TFo_Main* main = nullptr;
  // CreateForm fills main with the new form, and the first form created becomes the main form.
  Application->CreateForm(main);
  ASSERT_EQ(Application->MainForm(), main);
  int posted = 0;
  main->SetMessageHandler(WM_USER, [&](TMessage&) { ++posted; });
  // The body runs inside Run's loop: ProcessMessages delivers the posted WM_USER there, and
  // closing the main form ends Run.
  testkit::RunLater([main, &posted] {
    PostMessage(main->Handle(), WM_USER, 0, 0);
    Application->ProcessMessages();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(main->events, (std::vector<std::string>{"show"}));
    main->Close();
  });
  Application->Run();
  // Run frees the forms once the main form closes, so OnDestroy has run and MainForm is reset.
  EXPECT_TRUE(TFo_Main::destroyed);
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

// The client area of an MDI frame: its wallpaper repeats from the top-left
// corner over the whole area, and minimised children line up along its bottom.
TEST_F(VclForms, TheMdiClientTilesItsWallpaperAndArrangesMinimisedChildren) {
  auto* main = new TForm(Application);
  main->SetFormStyle(fsMDIForm);
  main->SetClientSize(500, 200);
  // The 30 pixel bar leaves a client area of 500 x 170 whose top is at y = 30 of the grab.
  auto* bar = new TPanel(main);
  bar->SetHeight(30);
  bar->SetAlign(alTop);
  Application->SetMainForm(main);
  main->Show();
  testkit::ProcessEvents();

  TBitmap wall;
  wall.SetSize(40, 30);
  wall.Canvas()->Brush()->SetColor(clRed);
  // The 40 x 30 tile is red in columns 0 to 19 and blue in 20 to 39.
  wall.Canvas()->FillRect(Rect(0, 0, 20, 30));
  wall.Canvas()->Brush()->SetColor(clBlue);
  wall.Canvas()->FillRect(Rect(20, 0, 40, 30));
  main->SetClientWallpaper(&wall);
  TBitmap grab;
  ASSERT_TRUE(testkit::Grab(main, grab));
  struct Case {
    int x, y;
    TColor colour;
  };
  // Client points below the bar: a tile is 40 x 30, red on its left half.
  const Case tiles[] = {{5, 5, clRed},    {25, 5, clBlue}, {45, 5, clRed},
                        {65, 35, clBlue}, {5, 65, clRed},  {285, 155, clRed}};
  // Each point is moved down 30 for the bar. The tile repeats from the corner: 285,155 falls at
  // 285 mod 40 = 5 and 155 mod 30 = 5, the red half; 65,35 falls at 25,5, the blue half.
  for (const Case& c : tiles) EXPECT_EQ(grab.Canvas()->Pixels(c.x, 30 + c.y), c.colour) << c.x << "," << c.y;
  main->SetClientWallpaper(nullptr);
  ASSERT_TRUE(testkit::Grab(main, grab));
  // Without wallpaper the area is filled with the application workspace colour.
  EXPECT_EQ(grab.Canvas()->Pixels(5, 35), ColorToRGB(clAppWorkSpace));

  std::vector<TForm*> children;
  for (int i = 0; i < 3; ++i) {
    auto* c = new TForm(Application);
    c->SetFormStyle(fsMDIChild);
    c->SetCaption("Track " + std::to_string(i));
    c->SetBounds(40 * i, 20 * i, 150, 100);
    c->DoCreate();
    children.push_back(c);
  }
  testkit::ProcessEvents();
  children[0]->SetWindowState(wsMinimized);
  children[2]->SetWindowState(wsMinimized);
  testkit::ProcessEvents();
  // ArrangeIcons moves only the minimised children, lining them up from the left along the bottom
  // of the client area.
  main->ArrangeIcons();
  testkit::ProcessEvents();
  // The 200 pixel client height minus the 30 pixel bar.
  const int clientBottom = 200 - 30;
  EXPECT_EQ(children[0]->Left(), 0);
  EXPECT_EQ(children[0]->Top() + children[0]->Height(), clientBottom);
  EXPECT_EQ(children[2]->Left(), children[0]->Width());
  EXPECT_EQ(children[2]->Top(), children[0]->Top()) << "two fit side by side in 500 pixels";
  EXPECT_EQ(children[1]->Left(), 40) << "a child that is not minimised stays where it is";
  EXPECT_EQ(children[1]->Top(), 20);
  // Application owns the children, so they are freed one by one after the frame.
  main->Free();
  for (TForm* c : children) c->Free();
  EXPECT_EQ(Application->MainForm(), nullptr);
}

}  // namespace
}  // namespace tw::vcl::test
