// Each kind of control driven through the test kit: the events that arrive,
// in order, with their arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/os/cp932.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace tw::vcl::test {
namespace {

using Strings = std::vector<std::string>;

class VclControls : public VclTest {
 protected:
  // Puts the grid at (left,left) with a 300×200 size. The combo test depends on that left offset.
  TStringGrid* NewGrid(TForm* f, int left, int cols, int rows) {
    auto* g = new TStringGrid(f);
    g->SetBounds(left, left, 300, 200);
    g->SetColCount(cols);
    g->SetRowCount(rows);
    return g;
  }
};

TEST_F(VclControls, ToolTipsShowTheResolvedShortHintAndNothingForAnEmptyOne) {
  TForm* f = NewForm();
  struct Case {
    const char* hint;
    bool resolver;
    const char* tip;
  };
  // The text after '|' is the long hint and never shows. An id that resolves to nothing shows no
  // tip, and without a resolver the raw id shows.
  const Case cases[] = {
      {"$40000801", true, "New song"},
      {"$40000801|Makes a new song", true, "New song"},
      {"$40000802", true, ""},  // an id without a text
      {"Stop|Stops playback", true, "Stop"},
      {"", true, ""},
      {"$40000801", false, "$40000801"},
  };
  const std::map<std::string, std::string> texts = {{"$40000801", "New song"},
                                                    {"$40000801|Makes a new song", "New song|Makes a new song"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    if (c.resolver) {
      // Hints that do not start with '$' pass through unchanged, and unknown ids resolve to an
      // empty string.
      SetHintResolver([&texts](const std::string& hint) {
        if (hint.empty() || hint[0] != '$') return hint;
        auto it = texts.find(hint);
        return it == texts.end() ? std::string() : it->second;
      });
    }
    auto* b = new TButton(f);
    b->SetParent(f);
    b->SetHint(c.hint);
    EXPECT_EQ(testkit::ToolTip(b), "") << "without ShowHint";
    b->SetShowHint(true);
    EXPECT_EQ(testkit::ToolTip(b), c.tip);
    // Cleared in each round so the last case runs without a resolver and none is left for later
    // tests.
    SetHintResolver(nullptr);
  }
}

TEST_F(VclControls, ButtonsClickByMouseAndKeyAndHandTheirResultToTheForm) {
  TForm* f = NewForm();
  auto* b = new TButton(f);
  b->SetCaption("&Play");
  LogMouse(b);
  testkit::Click(b);
  // With no point given, the click lands at 37,12 and reports down, click and up in that order.
  EXPECT_EQ(log, (Strings{"down L 37,12 L", "click", "up L 37,12 -"}));
  log.clear();
  b->SetFocus();
  testkit::ProcessEvents();
  // Space on the focused button fires click alone, with no mouse events.
  testkit::PressKey(b, VK_SPACE);
  EXPECT_EQ(log, (Strings{"click"}));
  b->SetModalResult(mrOk);
  TModalResult seen = mrNone;
  b->OnClick = [&](TObject*) { seen = f->ModalResult(); };
  testkit::Click(b);
  EXPECT_EQ(seen, mrOk) << "the form has the result before OnClick runs";
}

TEST_F(VclControls, CheckBoxClickFiresOnEveryChangeOfState) {
  TForm* f = NewForm();
  auto* c = new TCheckBox(f);
  int clicks = 0;
  c->OnClick = [&](TObject*) { ++clicks; };
  testkit::Click(c, 5, 8);
  EXPECT_TRUE(c->Checked());
  EXPECT_EQ(clicks, 1);
  c->SetChecked(false);  // in code too, as the original platform does
  EXPECT_EQ(clicks, 2);
  // Setting the state it already has fires nothing.
  c->SetChecked(false);
  EXPECT_EQ(clicks, 2);
}

TEST_F(VclControls, RadioButtonsOfOneParentExcludeEachOther) {
  TForm* f = NewForm();
  auto* a = new TRadioButton(f);
  auto* b = new TRadioButton(f);
  a->SetBounds(0, 0, 100, 17);
  b->SetBounds(0, 20, 100, 17);
  Strings clicks;
  a->OnClick = [&](TObject*) { clicks.push_back("a"); };
  b->OnClick = [&](TObject*) { clicks.push_back("b"); };
  a->SetChecked(true);
  testkit::Click(b, 5, 8);
  EXPECT_FALSE(a->Checked());
  EXPECT_TRUE(b->Checked());
  b->SetChecked(false);
  EXPECT_FALSE(b->Checked());
  // Only becoming checked fires OnClick: a when set in code, and b when clicked. Losing the check,
  // by exclusion or in code, fires nothing.
  EXPECT_EQ(clicks, (Strings{"a", "b"}));
}

TEST_F(VclControls, ALabelTakesClicksAndAGroupBoxKeepsItsRadioButtonsApart) {
  TForm* f = NewForm();
  auto* label = new TLabel(f);
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 80, 17);
  label->SetCaption("&Tempo");
  LogMouse(label);
  testkit::Click(label, 5, 6);
  // A label reports down, click and up like a button, at the clicked point.
  EXPECT_EQ(log, (Strings{"down L 5,6 L", "click", "up L 5,6 -"}));

  // Radio buttons exclude only the others of their own parent.
  auto* outside = new TRadioButton(f);
  outside->SetBounds(10, 40, 100, 17);
  outside->SetChecked(true);
  auto* box = new TGroupBox(f);
  box->SetBounds(10, 70, 200, 80);
  box->SetCaption("MTC");
  auto* a = new TRadioButton(box);
  auto* b = new TRadioButton(box);
  a->SetBounds(10, 20, 100, 17);
  b->SetBounds(10, 45, 100, 17);
  a->SetChecked(true);
  testkit::Click(b, 5, 8);
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(a->Checked());
  // outside has a different parent, so checking b leaves it checked.
  EXPECT_TRUE(outside->Checked());
  EXPECT_EQ(box->Caption(), "MTC");
}

TEST_F(VclControls, RadioGroupReportsItsChoice) {
  TForm* f = NewForm();
  auto* g = new TRadioGroup(f);
  g->SetBounds(0, 0, 200, 100);
  for (const char* s : {"Name", "File Name", "NO.", "none"}) g->Items()->Add(s);
  Strings clicks;
  g->OnClick = [&](TObject*) { clicks.push_back(std::to_string(g->ItemIndex())); };
  g->SetItemIndex(2);
  g->SetItemIndex(2);
  g->SetItemIndex(-1);
  // Only the first change to 2 fires OnClick; setting 2 again or −1 does not.
  EXPECT_EQ(clicks, (Strings{"2"}));
  EXPECT_EQ(g->ItemIndex(), -1);
}

TEST_F(VclControls, ComboBoxTellsTheUsersChoiceNotTheProgramsOne) {
  TForm* f = NewForm();
  auto* c = new TComboBox(f);
  c->SetStyle(csDropDownList);
  for (const char* s : {"1", "2", "4", "8"}) c->Items()->Add(s);
  EXPECT_EQ(c->ItemIndex(), -1) << "adding items chooses none";
  Strings events;
  c->OnClick = [&](TObject*) { events.push_back("click " + c->Text()); };
  c->OnChange = [&](TObject*) { events.push_back("change " + std::to_string(c->ItemIndex())); };
  c->SetItemIndex(1);
  // A choice made in code fires neither event.
  EXPECT_TRUE(events.empty());
  testkit::ChooseComboItem(c, 3);
  // The user's choice fires click before change, and Text is already the new item "8" when click
  // runs.
  EXPECT_EQ(events, (Strings{"click 8", "change 3"}));
  c->Items()->Insert(0, "0.5");
  // Inserting at 0 moves the chosen "8" from index 3 to 4.
  EXPECT_EQ(c->ItemIndex(), 4) << "the chosen item keeps its place";
  c->SetText("2");
  // After the insert, "2" sits at index 2, and setting the text chooses it.
  EXPECT_EQ(c->ItemIndex(), 2);
}

TEST_F(VclControls, ListBoxClicksBeforeItsMouseDownAndSelectsMany) {
  TForm* f = NewForm();
  auto* l = new TListBox(f);
  l->SetBounds(0, 0, 120, 200);
  l->SetItemHeight(16);
  for (int i = 0; i < 10; ++i) l->Items()->Add("row " + std::to_string(i));
  Strings events;
  l->OnClick = [&](TObject*) { events.push_back("click " + std::to_string(l->ItemIndex())); };
  l->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("down"); };
  const TRect r = l->ItemRect(3);
  testkit::Click(l, r.Left + 5, r.Top + 5);
  // OnClick comes before OnMouseDown, with ItemIndex already 3.
  EXPECT_EQ(events, (Strings{"click 3", "down"}));
  EXPECT_EQ(l->ItemAtPos(Point(r.Left + 5, r.Top + 5)), 3);
  l->SetMultiSelect(true);
  l->SetSelected(5, true);
  l->SetSelected(7, true);
  // Rows 3, 5 and 7 are selected, so the count is three.
  EXPECT_EQ(l->SelCount(), 3);
  EXPECT_TRUE(l->Selected(7));
  events.clear();
  l->SetItemIndex(2);
  EXPECT_TRUE(events.empty());
}

TEST_F(VclControls, EditAndMemoTellEveryChange) {
  TForm* f = NewForm();
  auto* e = new TEdit(f);
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetText("120");
  EXPECT_EQ(changes, 1);
  e->SetFocus();
  testkit::ProcessEvents();
  e->SelectAll();
  testkit::TypeText(e, "96");
  EXPECT_EQ(e->Text(), "96");
  // SetText counts one change, and each typed character adds one more.
  EXPECT_EQ(changes, 3);
  auto* m = new TMemo(f);
  m->Lines()->Add("first");
  m->Lines()->Add("第二");
  m->Lines()->Insert(1, "middle");
  EXPECT_EQ(m->Lines()->Count(), 3);
  EXPECT_EQ(m->Lines()->Get(2), "第二");
  // Text joins the lines with \n and has no trailing one, while Lines()->Text ends every line with
  // \n.
  EXPECT_EQ(m->Text(), "first\nmiddle\n第二");
  m->Lines()->Delete(0);
  EXPECT_EQ(m->Lines()->Text(), "middle\n第二\n");
}

// MaxLength counts the code page 932 bytes of the text, as the fields behind
// the edits store it: what is typed beyond the limit is cut, never inside a
// character, so that what is typed is what is stored.
TEST_F(VclControls, EditLengthLimitCountsCodePage932Bytes) {
  TForm* f = NewForm();
  auto* e = new TEdit(f);
  e->SetFocus();
  testkit::ProcessEvents();
  const std::string a = "\xE3\x81\x82";   // "あ": two bytes
  const std::string ka = "\xE3\x82\xAB";  // "カ": two bytes
  std::string eighteen;
  for (int i = 0; i < 18; ++i) eighteen += a;
  struct Row {
    const char* what;
    int limit;
    std::string before;              // ASCII set by the program, caret at the end
    std::vector<std::string> typed;  // committed one after another
    std::string after;
  };
  // Eighteen "あ" take 54 UTF-8 bytes but 36 code page 932 bytes. A limit of 18 keeps 9 characters,
  // which is 27 UTF-8 bytes. "a"+あ+カ is 1+2+2 = 5 bytes, so b is cut at a limit of 5 and fits at
  // 6.
  const Row rows[] = {
      {"18 Japanese characters typed one by one keep 9", 18, "",
       std::vector<std::string>(18, a), eighteen.substr(0, 27)},
      {"all at once keep 9 too", 18, "", {eighteen}, eighteen.substr(0, 27)},
      {"one byte left: a two-byte character does not fit", 5, "abcd", {a, "e"}, "abcde"},
      {"an ASCII field of 18", 18, "", {std::string(20, 'x')}, std::string(18, 'x')},
      {"mixed text cut at the character", 5, "a", {a + ka + "b"}, "a" + a + ka},
      {"mixed text that fits", 6, "a", {a + ka + "b"}, "a" + a + ka + "b"},
      {"no limit", 0, "", {eighteen}, eighteen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clearing the limit before setting the starting text, then setting it again, starts each row
    // from the same state.
    e->SetMaxLength(0);
    e->SetText(row.before);
    e->SetMaxLength(row.limit);
    EXPECT_EQ(e->MaxLength(), row.limit);
    e->SetSelStart(static_cast<int>(row.before.size()));
    for (const std::string& t : row.typed) testkit::CommitText(e, t);
    EXPECT_EQ(e->Text(), row.after);
    // Checks the stored size in code page 932 bytes; 1000 is only a loose bound for the row with
    // no limit.
    EXPECT_LE(Utf8ToCp932(e->Text()).size(), static_cast<size_t>(row.limit == 0 ? 1000 : row.limit));
  }
  // Typing in the middle cuts what is typed, not the text after the caret.
  e->SetMaxLength(0);
  e->SetText("ab");
  e->SetMaxLength(5);
  e->SetSelStart(1);
  // "ab" is 2 bytes, so a limit of 5 leaves 3. カカ needs 4, so only one カ goes in, between a and b.
  testkit::CommitText(e, ka + ka);
  EXPECT_EQ(e->Text(), "a" + ka + "b");
  // The caret stands after the inserted カ, counted in characters.
  EXPECT_EQ(e->SelStart(), 2);
  // The program may set a longer text; the user can still shorten it.
  e->SetText(eighteen);
  EXPECT_EQ(e->Text(), eighteen);
  e->SelectAll();
  testkit::TypeText(e, "ok");
  EXPECT_EQ(e->Text(), "ok");
}

TEST_F(VclControls, ScrollBarReportsScrollCodesThenTheChange) {
  TForm* f = NewForm();
  auto* s = new TScrollBar(f);
  s->SetBounds(0, 0, 200, 17);
  s->SetParams(0, -80, 80);
  s->SetLargeChange(10);
  Strings events;
  s->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    events.push_back("scroll " + std::to_string(code) + " " + std::to_string(pos));
  };
  s->OnChange = [&](TObject*) { events.push_back("change " + std::to_string(s->Position())); };
  testkit::Click(s, 195, 8);  // the right arrow
  // Code 1 (scLineDown) moves the position to 1, change follows, then code 8 (scEndScroll) closes
  // the step.
  EXPECT_EQ(events, (Strings{"scroll 1 1", "change 1", "scroll 8 1"}));  // scLineDown, scEndScroll
  events.clear();
  testkit::Click(s, 150, 8);  // the track right of the thumb: a page
  // A page adds the large change of 10, moving 1 to 11.
  EXPECT_EQ(events, (Strings{"scroll 3 11", "change 11", "scroll 8 11"}));  // scPageDown
  events.clear();
  s->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    events.push_back("scroll " + std::to_string(code) + " " + std::to_string(pos));
    pos = 40;  // the handler may move the position elsewhere
  };
  testkit::Click(s, 5, 8);  // the left arrow
  EXPECT_EQ(s->Position(), 40);
  events.clear();
  s->SetPosition(-5);
  EXPECT_EQ(events, (Strings{"change -5"}));
  s->SetPageSize(20);
  s->SetPosition(80);
  // With a page of 20 and a Max of 80, the highest position is 80 − 20 + 1 = 61.
  EXPECT_EQ(s->Position(), 61) << "a full page fits before Max";
}

TEST_F(VclControls, UpDownStepsFromTheNumberInItsEdit) {
  TForm* f = NewForm();
  auto* e = new TEdit(f);
  e->SetBounds(10, 10, 60, 21);
  auto* u = new TUpDown(f);
  u->SetMin(1);
  u->SetMax(16);
  u->SetAssociate(e);
  u->SetPosition(15);
  EXPECT_EQ(e->Text(), "15");
  // The up-down moves to sit right after its edit.
  EXPECT_EQ(u->Left(), e->Left() + e->Width());
  Strings clicks;
  u->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b == btNext ? "next" : "prev"); };
  u->Step(btNext);
  u->Step(btNext);
  // 15 steps to 16, and the second step is held at 16; both steps still fire OnClick.
  EXPECT_EQ(u->Position(), 16) << "held at Max";
  e->SetText("3");
  u->Step(btPrev);
  // The step starts from the edit's "3", not the stored 16, and writes 2 back to the edit.
  EXPECT_EQ(u->Position(), 2);
  EXPECT_EQ(e->Text(), "2");
  u->OnChanging = [](TObject*, bool& allow) { allow = false; };
  u->Step(btNext);
  // OnChanging refuses the move, so the position stays at 2, yet OnClick still fired for the step.
  EXPECT_EQ(u->Position(), 2);
  EXPECT_EQ(clicks, (Strings{"next", "next", "prev", "next"}));
}

TEST_F(VclControls, SpeedButtonsOfAGroupStayDownOneAtATime) {
  TForm* f = NewForm();
  auto* a = new TSpeedButton(f);
  auto* b = new TSpeedButton(f);
  a->SetBounds(0, 0, 23, 22);
  b->SetBounds(30, 0, 23, 22);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  LogMouse(a, "a");
  testkit::Click(a, 5, 5);
  // A speed button reports its release before its click.
  EXPECT_EQ(log, (Strings{"a down L 5,5 L", "a up L 5,5 -", "a click"}));
  EXPECT_TRUE(a->Down());
  b->SetDown(true);
  EXPECT_FALSE(a->Down());
  b->SetDown(false);
  EXPECT_TRUE(b->Down()) << "without AllowAllUp the group keeps one down";
  b->SetAllowAllUp(true);
  testkit::Click(b, 5, 5);
  // With AllowAllUp set, clicking the down button releases it.
  EXPECT_FALSE(b->Down());
  auto* plain = new TSpeedButton(f);
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down()) << "without a group a button springs back";
}

TEST_F(VclControls, PageControlAsksBeforeTheUsersChange) {
  TForm* f = NewForm(400, 300);
  auto* pc = new TPageControl(f);
  pc->SetBounds(0, 0, 300, 200);
  for (const char* cap : {"one", "two", "three"}) {
    auto* s = new TTabSheet(f);
    s->SetPageControl(pc);
    s->SetCaption(cap);
  }
  Strings events;
  bool allow = true;
  pc->OnChanging = [&](TObject*, bool& a) {
    events.push_back("changing");
    a = allow;
  };
  pc->OnChange = [&](TObject*) { events.push_back("change " + std::to_string(pc->ActivePageIndex())); };
  pc->SetActivePageIndex(1);
  // Setting the page in code fires neither event.
  EXPECT_TRUE(events.empty());
  testkit::ClickTab(pc, 2);
  EXPECT_EQ(events, (Strings{"changing", "change 2"}));
  allow = false;
  testkit::ClickTab(pc, 0);
  // OnChanging refused the change, so page 2 stays active.
  EXPECT_EQ(pc->ActivePageIndex(), 2);
  EXPECT_GT(pc->Pages(0)->Width(), 0);
  auto* onPage = new TButton(pc->Pages(2));
  // A control placed on the active page shows.
  EXPECT_TRUE(onPage->Showing());
}

// Every tab shows whole, whichever page is chosen: one row that has the room
// never scrolls (even when the font grows after the tabs are made), and a
// multi-line control lays its tabs out in rows above the pages.
TEST_F(VclControls, PageControlTabsShowWholeInOneRowOrInSeveral) {
  struct Case {
    const char* name;
    bool multiLine;
    int width;
    std::vector<const char*> tabs;
  };
  const Case cases[] = {
      {"one row with room", false, 300, {"Normal", "Groove", "Note", "Chord"}},
      {"rows", true, 200, {"Operation", "View", "MIDI", "Input filter", "Metronome", "Mixer", "File", "Audio"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made while the window is hidden, the captions set again and the font
    // grown before it shows, as a dialog does.
    TForm* f = NewForm(400, 300, false);
    auto* pc = new TPageControl(f);
    pc->SetBounds(0, 0, c.width, 200);
    pc->SetMultiLine(c.multiLine);
    for (const char* cap : c.tabs) {
      auto* s = new TTabSheet(f);
      s->SetPageControl(pc);
      s->SetCaption(cap);
    }
    // The font grows by one after the tabs exist, and the captions are set again.
    f->Font()->SetSize(f->Font()->Size() + 1);
    for (int i = 0; i < pc->PageCount(); ++i) pc->Pages(i)->SetCaption(c.tabs[static_cast<size_t>(i)]);
    f->Show();
    testkit::ProcessEvents();
    for (int i = 0; i < static_cast<int>(c.tabs.size()); ++i) {
      testkit::ClickTab(pc, i);
      testkit::ProcessEvents();
      ASSERT_EQ(pc->ActivePageIndex(), i);
      int tabs = 0;
      for (const testkit::ShownCaption& shown : testkit::ShownCaptions(f)) {
        // Only captions whose part name starts with "tab " are tabs.
        if (shown.part.rfind("tab ", 0) != 0) continue;
        ++tabs;
        EXPECT_TRUE(shown.Fits()) << "with page " << i << ": \"" << shown.text << "\" needs " << shown.needed
                                  << ", has " << shown.room;
      }
      EXPECT_EQ(tabs, static_cast<int>(c.tabs.size()));
      // The pages lie below the rows of tabs (two at least here) and take
      // the rest of the control.
      const TRect page = pc->DisplayRect();
      // Multi-line tabs need at least two rows, which puts the page top below 40; a single row
      // puts it below 15.
      EXPECT_GT(page.Top, c.multiLine ? 40 : 15);
      EXPECT_EQ(pc->Pages(i)->Height(), page.Bottom - page.Top);
      EXPECT_GT(pc->Pages(i)->Height(), 100);
    }
  }
}

TEST_F(VclControls, StringGridSelectsCellsAndTakesTypedText) {
  TForm* f = NewForm(400, 300);
  TStringGrid* g = NewGrid(f, 0, 4, 30);
  g->SetColWidths(0, 25);
  g->SetDefaultRowHeight(18);
  Strings events;
  g->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    events.push_back("select " + std::to_string(c) + "," + std::to_string(r));
    // Row 5 can never be selected.
    can = r != 5;
  };
  g->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    int c = 0;
    int r = 0;
    g->MouseToCell(x, y, c, r);
    events.push_back("down " + std::to_string(c) + "," + std::to_string(r));
  };
  TRect cell = g->CellRect(2, 3);
  testkit::Click(g, cell.Left + 3, cell.Top + 3);
  // OnSelectCell runs before OnMouseDown, and both see cell 2,3.
  EXPECT_EQ(events, (Strings{"select 2,3", "down 2,3"}));
  EXPECT_EQ(g->Col(), 2);
  EXPECT_EQ(g->Row(), 3);
  cell = g->CellRect(2, 5);
  testkit::Click(g, cell.Left + 3, cell.Top + 3);
  EXPECT_EQ(g->Row(), 3) << "refused by OnSelectCell";
  // Keys move the current cell and scroll it into view.
  testkit::PressKey(g, VK_NEXT);
  testkit::PressKey(g, VK_NEXT);
  // Two page-downs scroll past the first screen, and the current cell stays in view.
  EXPECT_GT(g->TopRow(), 1);
  EXPECT_FALSE(g->CellRect(g->Col(), g->Row()).IsEmpty());
  // Typing into an editing grid edits the current cell.
  g->SetOptions(g->Options() | goEditing);
  std::string edited;
  g->OnSetEditText = [&](TObject*, int, int, const std::string& v) { edited = v; };
  g->SetFocus();
  testkit::ProcessEvents();
  testkit::TypeText(g, "Yes");
  testkit::PressKey(g, VK_RETURN);
  EXPECT_EQ(g->Cells(g->Col(), g->Row()), "Yes");
  EXPECT_EQ(edited, "Yes");
  // Enter commits the text to the cell and leaves editor mode.
  EXPECT_FALSE(g->EditorMode());
}

TEST_F(VclControls, TimerTicksOnTheMessageLoop) {
  TForm* f = NewForm();
  auto* t = new TTimer(f);
  int ticks = 0;
  t->OnTimer = [&](TObject*) {
    ++ticks;
    // The timer disables itself at the third tick.
    if (ticks == 3) t->SetEnabled(false);
  };
  t->SetInterval(5);
  EXPECT_TRUE(testkit::RunUntil([&] { return ticks >= 3; }));
  // Runs the loop a while longer, with a condition that never holds, so any extra tick would show.
  testkit::RunUntil([] { return false; }, 30);
  EXPECT_EQ(ticks, 3) << "a disabled timer stays quiet";
}

TEST_F(VclControls, AlignedPanelsShareTheClientAreaAndAnchorsFollowIt) {
  TForm* f = NewForm(400, 300);
  auto* top = new TPanel(f);
  top->SetHeight(31);
  top->SetAlign(alTop);
  auto* status = new TStatusBar(f);
  auto* client = new TPanel(f);
  client->SetAlign(alClient);
  auto* anchored = new TButton(f);
  anchored->SetBounds(300, 200, 80, 25);
  anchored->SetAnchors(akRight | akBottom);
  // The top panel takes the full width; the status bar takes the bottom and the client panel the
  // rest.
  EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 31));
  EXPECT_EQ(status->BoundsRect(), Rect(0, 300 - status->Height(), 400, 300));
  EXPECT_EQ(client->BoundsRect(), Rect(0, 31, 400, 300 - status->Height()));
  f->SetClientSize(500, 350);
  EXPECT_EQ(client->BoundsRect(), Rect(0, 31, 500, 350 - status->Height()));
  // Anchored right and bottom, the button moves with the 100×50 growth: 300 + 100 and 200 + 50.
  EXPECT_EQ(anchored->Left(), 400);
  EXPECT_EQ(anchored->Top(), 250);
  top->Hide();
  // The hidden top panel gives up its space to the client panel.
  EXPECT_EQ(client->Top(), 0);
}

TEST_F(VclControls, TheFontFollowsTheParentUntilSetItself) {
  TForm* f = NewForm();
  auto* panel = new TPanel(f);
  auto* label = new TLabel(panel);
  f->Font()->SetHeight(-13);
  f->Font()->SetName("ＭＳ ゴシック");
  EXPECT_EQ(label->Font()->Height(), -13);
  EXPECT_EQ(label->Font()->Name(), "ＭＳ ゴシック");
  label->Font()->SetStyle(fsBold);
  // Changing the label's own font stops it following its parent.
  EXPECT_FALSE(label->ParentFont());
  f->Font()->SetHeight(-20);
  EXPECT_EQ(label->Font()->Height(), -13);
  // The panel never set its own font, so it still follows the form.
  EXPECT_EQ(panel->Font()->Height(), -20);
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

TEST_F(VclControls, UpDownArrowsStepUnderTheMouse) {
  TForm* f = NewForm();
  auto* u = new TUpDown(f);
  u->SetBounds(10, 10, 16, 24);
  std::vector<std::string> clicks;
  u->OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b == btNext ? "next" : "prev"); };
  // Its upper half steps next and its lower half prev: 0 goes to 1, then 0, then is held at 0.
  testkit::Click(u, 8, 4);
  testkit::Click(u, 8, 20);
  testkit::Click(u, 8, 20);
  EXPECT_EQ(clicks, (std::vector<std::string>{"next", "prev", "prev"}));
  EXPECT_EQ(u->Position(), 0) << "held at Min";
}

}  // namespace
}  // namespace tw::vcl::test

namespace tw::vcl::test {
namespace {

TEST_F(VclControls, FocusMovesFireExitThenEnter) {
  TForm* f = NewForm();
  auto* a = new TEdit(f);
  auto* b = new TEdit(f);
  b->SetTop(30);
  std::vector<std::string> events;
  for (auto* e : {a, b}) {
    const std::string n = e == a ? "a" : "b";
    e->OnEnter = [&events, n](TObject*) { events.push_back("enter " + n); };
    e->OnExit = [&events, n](TObject*) { events.push_back("exit " + n); };
  }
  a->SetFocus();
  testkit::ProcessEvents();
  testkit::Click(b, 5, 5);  // focus follows the click
  testkit::ProcessEvents();
  // Clicking b moves the focus: exit a fires before enter b.
  EXPECT_EQ(events, (std::vector<std::string>{"enter a", "exit a", "enter b"}));
  EXPECT_EQ(f->ActiveControl(), b);
  EXPECT_TRUE(b->Focused());
}

// A control freed while it has the focus is no longer its form's active
// control: the focus Qt hands on must not report an exit from it, whose
// parts are already gone, and the next control's enter still comes.
TEST_F(VclControls, FreeingTheFocusedControlReportsNoExitFromIt) {
  TForm* f = NewForm();
  auto* panel = new TPanel(f);
  panel->SetBounds(0, 0, 200, 60);
  auto* a = new TEdit(panel);
  auto* b = new TEdit(f);
  b->SetTop(80);
  std::vector<std::string> events;
  a->OnExit = [&events](TObject*) { events.push_back("exit a"); };
  b->OnEnter = [&events](TObject*) { events.push_back("enter b"); };
  for (bool freePanel : {false, true}) {
    SCOPED_TRACE(freePanel ? "its panel freed" : "the control freed");
    if (freePanel) {
      // The second round makes a new edit, because the first was freed.
      a = new TEdit(panel);
      a->OnExit = [&events](TObject*) { events.push_back("exit a"); };
    }
    events.clear();
    a->SetFocus();
    testkit::ProcessEvents();
    ASSERT_EQ(f->ActiveControl(), a);
    (freePanel ? static_cast<TControl*>(panel) : a)->Free();
    testkit::ProcessEvents();
    EXPECT_NE(f->ActiveControl(), a);
    EXPECT_EQ(std::count(events.begin(), events.end(), "exit a"), 0);
  }
}

TEST_F(VclControls, BarsAndPicturesShowWhatTheyAreGiven) {
  TForm* f = NewForm(400, 300);
  auto* progress = new TProgressBar(f);
  progress->SetMax(200);
  progress->SetPosition(250);
  // The position is clamped to Max, so 250 becomes 200.
  EXPECT_EQ(progress->Position(), 200) << "held within the range";
  auto* track = new TTrackBar(f);
  int changes = 0;
  track->OnChange = [&](TObject*) { ++changes; };
  track->SetPosition(7);
  EXPECT_EQ(track->Position(), 7);
  EXPECT_EQ(changes, 1);
  // A tool bar lines its buttons up; a cool bar keeps the places given.
  auto* tools = new TToolBar(f);
  auto* sep = new TToolButton(tools);
  auto* check = new TToolButton(tools);
  auto* combo = new TComboBox(tools);
  sep->SetStyle(tbsSeparator);
  check->SetStyle(tbsCheck);
  EXPECT_EQ(tools->Top(), 0);
  // The separator before it leaves the check button at 8.
  EXPECT_EQ(check->Left(), 8);
  EXPECT_EQ(combo->Left(), 8 + tools->ButtonWidth());
  testkit::Click(check, 5, 5);
  EXPECT_TRUE(check->Down());
  testkit::Click(check, 5, 5);
  EXPECT_FALSE(check->Down());
  auto* cool = new TCoolBar(f);
  auto* onCool = new TEdit(cool);
  onCool->SetBounds(120, 4, 40, 21);
  // The cool bar stacks below the tool bar.
  EXPECT_EQ(cool->Top(), tools->Height());
  EXPECT_EQ(onCool->Left(), 120);
  // The picture of an image; drawing on its canvas draws on the picture.
  auto* image = new TImage(f);
  image->SetBounds(200, 100, 30, 20);
  image->Canvas()->Brush()->SetColor(clRed);
  image->Canvas()->FillRect(Rect(0, 0, 10, 10));
  // The picture takes the image's size of 30 wide.
  EXPECT_EQ(image->Picture()->Width(), 30);
  TBitmap grab;
  ASSERT_TRUE(testkit::Grab(image, grab));
  EXPECT_EQ(grab.Canvas()->Pixels(5, 5), clRed);
  // The part not filled red stays white.
  EXPECT_EQ(grab.Canvas()->Pixels(15, 5), clWhite);
  // A status bar shows its panels; a shape repaints when its brush changes.
  auto* status = new TStatusBar(f);
  status->AddPanel()->SetWidth(100);
  status->AddPanel()->SetText("Rec");
  EXPECT_EQ(status->PanelCount(), 2);
  auto* shape = new TShape(f);
  shape->SetBounds(300, 100, 20, 20);
  shape->Brush()->SetColor(clBlue);
  ASSERT_TRUE(testkit::Grab(shape, grab));
  EXPECT_EQ(grab.Canvas()->Pixels(10, 10), clBlue);
  // The corner shows the shape's black pen outline.
  EXPECT_EQ(grab.Canvas()->Pixels(0, 0), clBlack);
}

TEST_F(VclControls, AComboPlacedOverAGridCellTakesTheChoice) {
  TForm* f = NewForm(400, 300);
  TStringGrid* grid = NewGrid(f, 10, 3, 10);
  auto* combo = new TComboBox(f);
  combo->SetStyle(csDropDownList);
  combo->Hide();
  for (const char* s : {"(none)", "Synth A", "Synth B"}) combo->Items()->Add(s);
  int row = -1;
  grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    int c = 0;
    grid->MouseToCell(x, y, c, row);
    const TRect r = grid->CellRect(c, row);
    // Puts the combo over the cell in form coordinates, one pixel higher and two wider than the
    // cell.
    combo->SetBounds(grid->Left() + r.Left, grid->Top() + r.Top - 1, r.Width() + 2, combo->Height());
    combo->SetItemIndex(0);
    combo->Show();
    // Releases the grid's capture so the combo can take the next input.
    grid->SetMouseCapture(false);
  };
  combo->OnClick = [&](TObject*) {
    grid->SetCells(1, row, combo->Text());
    combo->Hide();
  };
  const TRect cell = grid->CellRect(1, 4);
  testkit::Click(grid, cell.Left + 2, cell.Top + 2);
  EXPECT_TRUE(combo->Visible());
  // The grid sits at left 10, so the combo lands at 10 + cell.Left.
  EXPECT_EQ(combo->Left(), 10 + cell.Left);
  testkit::ChooseComboItem(combo, 2);
  // Choosing index 2, "Synth B", writes it to column 1 of row 4 and hides the combo.
  EXPECT_EQ(grid->Cells(1, 4), "Synth B");
  EXPECT_FALSE(combo->Visible());
}

}  // namespace
}  // namespace tw::vcl::test
