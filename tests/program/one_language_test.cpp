// The program speaks one language wherever a user looks: every window and
// dialog kind, each page of each, the menus and pop-up menus the windows
// own, and the editors of the build's plug-ins, swept over the running
// program. No caption, label, button, title, tab, item, hint or status text
// shown holds a Japanese character; no window is without a title; no button,
// check box or radio button shown has neither caption nor tool tip; a hint
// that names a text id has a text; the "&" accelerators within one window
// (the shown page) and within one menu differ. The swept song's names are
// plain English, so the fields that show the user's data need no exception
// here; the message boxes the sweep brings up are held to the same.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_project.h"
#include "core/texts/ui_text.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "shell/main/main_window.h"
#include "tests/program/program_kit.h"
#include "tests/program/window_sweep.h"
#include "tests/support/cjk.h"
#include "tests/support/menu_texts.h"

namespace tw {
namespace {

// Shown to the user now: the control and every parent up to the form
// visible, and every page on the way the active one of its page control.
bool Shown(const vcl::TControl* control, const vcl::TForm* form) {
  for (const vcl::TControl* c = control; c != nullptr && c != form; c = c->Parent()) {
    if (!c->Visible()) return false;
    if (const auto* page = dynamic_cast<const vcl::TTabSheet*>(c)) {
      if (page->PageControl() != nullptr && page->PageControl()->ActivePage() != page) return false;
    }
  }
  return true;
}

// Inside its parent's client area: a control placed outside it (the hidden
// default button a window answers Enter with) is not seen.
bool Seen(const vcl::TControl* c) {
  const vcl::TWinControl* parent = c->Parent();
  if (c->Width() <= 0 || c->Height() <= 0 || parent == nullptr) return false;
  return c->Left() < parent->ClientWidth() && c->Left() + c->Width() > 0 && c->Top() < parent->ClientHeight() &&
         c->Top() + c->Height() > 0;
}

// Controls whose blank caption is the user's state, by their name, and why.
bool BlankByDesign(const vcl::TControl& c) {
  static const char* const kBlank[][2] = {
      {"LocatorButton", "a locator not set yet: its button shows its number once a position is stored in it"},
  };
  for (const auto& [prefix, reason] : kBlank) {
    if (c.Name().starts_with(prefix)) return true;
  }
  return false;
}

// The caption as written (with its "&" marks) behind a shown caption.
std::string WrittenCaption(const vcl::testkit::ShownCaption& c) {
  if (c.part.starts_with("item ")) {
    if (auto* group = dynamic_cast<vcl::TRadioGroup*>(c.control)) {
      return group->Items()->Strings(std::stoi(c.part.substr(5)));
    }
  }
  if (c.part.starts_with("tab ")) {
    if (auto* pages = dynamic_cast<vcl::TPageControl*>(c.control)) {
      return pages->Pages(std::stoi(c.part.substr(4)))->Caption();
    }
  }
  // A label shows its "&" as written unless it shows accelerators.
  if (auto* label = dynamic_cast<vcl::TLabel*>(c.control); label != nullptr && !label->ShowAccelChar()) return "";
  return c.control->Caption();
}

// Appends a line for each fault of what the swept window shows.
void CheckShownTexts(const test::SweptWindow& w, std::vector<std::string>& problems) {
  vcl::TForm& form = *w.form;
  const std::string where = w.Where();
  auto problem = [&](const std::string& what) { problems.push_back(where + ": " + what); };

  const vcl::HWND handle = form.Handle();
  const std::vector<vcl::testkit::ShownCaption> captions = vcl::testkit::ShownCaptions(&form);
  if (vcl::FindControl(handle) != &form) {
    problem("the window closed itself while it was looked at");
    return;
  }
  if (form.Caption().empty()) problem("the window has no title");
  if (HoldsCjk(form.Caption())) problem("Japanese title \"" + form.Caption() + "\"");

  // Captions, titles, tabs and items, and the accelerators among them.
  std::map<char, std::string> keys;
  std::set<std::pair<const vcl::TControl*, std::string>> seen;  // a caption met twice (a control walked twice) is one
  for (const vcl::testkit::ShownCaption& c : captions) {
    const std::string name = (c.control->Name().empty() ? std::string("a control") : c.control->Name()) + " " + c.part;
    if (HoldsCjk(c.text)) problem(name + ": Japanese text \"" + c.text + "\"");
    if (!seen.insert({c.control, c.part}).second) continue;
    const std::string accel = test::Accelerators(WrittenCaption(c));
    if (accel.size() > 1) problem(name + ": more than one accelerator in \"" + WrittenCaption(c) + "\"");
    if (accel.empty()) continue;
    auto [at, fresh] = keys.emplace(accel[0], name + " \"" + WrittenCaption(c) + "\"");
    if (!fresh) {
      problem(name + ": accelerator '" + std::string(1, accel[0]) + "' of \"" + WrittenCaption(c) +
              "\" is taken by " + at->second);
    }
  }

  for (vcl::TControl* c : test::ControlsOf<vcl::TControl>(form)) {
    if (!Shown(c, &form)) continue;
    const std::string name = c->Name().empty() ? std::string("a control") : c->Name();
    // A button, check box or radio button says what it does.
    const bool captioned = dynamic_cast<vcl::TButton*>(c) != nullptr || dynamic_cast<vcl::TCheckBox*>(c) != nullptr ||
                           dynamic_cast<vcl::TRadioButton*>(c) != nullptr;
    // its tool tip says it where the caption is blank by design (a small
    // square button, a check box beside its label).
    if (captioned && c->Caption().empty() && Seen(c) && c->Hint().empty() && !BlankByDesign(*c)) {
      problem(name + ": blank caption and no tool tip");
    }
    if (auto* group = dynamic_cast<vcl::TRadioGroup*>(c)) {
      for (int i = 0; i < group->Items()->Count(); ++i) {
        if (group->Items()->Strings(i).empty()) problem(name + ": blank item " + std::to_string(i));
      }
    }
    // Its tool tip.
    const std::string hint = c->Hint().starts_with("$") ? ResolveHint(c->Hint()) : c->Hint();
    if (c->Hint().starts_with("$") && hint.empty()) problem(name + ": hint " + c->Hint() + " has no text");
    if (HoldsCjk(hint)) problem(name + ": Japanese hint \"" + hint + "\"");
    // The status bar's texts.
    if (auto* bar = dynamic_cast<vcl::TStatusBar*>(c)) {
      std::vector<std::string> texts{bar->SimpleText()};
      for (int i = 0; i < bar->PanelCount(); ++i) texts.push_back(bar->Panels(i)->Text());
      for (const std::string& text : texts) {
        if (HoldsCjk(text)) problem(name + ": Japanese status text \"" + text + "\"");
      }
    }
    // The choices of a list.
    vcl::TStrings* items = nullptr;
    if (auto* combo = dynamic_cast<vcl::TComboBox*>(c)) items = combo->Items();
    if (auto* list = dynamic_cast<vcl::TListBox*>(c)) items = list->Items();
    for (int i = 0; items != nullptr && i < items->Count(); ++i) {
      if (HoldsCjk(items->Strings(i))) problem(name + ": Japanese item \"" + items->Strings(i) + "\"");
    }
  }
}

// The items of the window's menu bar and of every pop-up menu it owns.
void CheckOwnMenus(const test::SweptWindow& w, std::vector<std::string>& problems) {
  // The main window's recent files and folders are the user's names.
  auto* main = dynamic_cast<TMain*>(w.form);
  const auto userData = [main](const vcl::TMenuItem& item) {
    return main != nullptr && (item.Parent() == main->MF_ReOpen || item.Parent() == main->MF_ReOpenD);
  };
  if (w.form->Menu() != nullptr) test::CheckMenuTexts(*w.form->Menu()->Items(), w.kind + " menu", problems, userData);
  for (vcl::TPopupMenu* popup : test::PopupMenusOf(*w.form)) {
    test::CheckMenuTexts(*popup->Items(), w.kind + " " + popup->Name(), problems, userData);
  }
}

void CheckMessageBoxes(test::ProgramKit& kit, const std::string& where, std::vector<std::string>& problems) {
  for (const vcl::MessageBoxRecord& box : kit.TakeMessageBoxes()) {
    if (HoldsCjk(box.caption) || HoldsCjk(box.text)) {
      problems.push_back(where + ": message box \"" + box.caption + "\": \"" + box.text + "\"");
    }
    if (box.caption.empty()) problems.push_back(where + ": message box without a title: \"" + box.text + "\"");
  }
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(ProgramOneLanguage, EveryWindowDialogAndMenuShowsEnglishWithoutBlanksAndDistinctAccelerators) {
  test::ProgramKit kit(test::ProgramKitOptions{test::ProgramKit::AllPlugins()});
  kit.Start();
  std::vector<std::string> problems;
  std::set<std::string> swept;
  const auto check = [&](const test::SweptWindow& w) {
    swept.insert(w.kind);
    const vcl::HWND handle = w.form->Handle();
    CheckShownTexts(w, problems);
    if (vcl::FindControl(handle) == w.form) CheckOwnMenus(w, problems);
    CheckMessageBoxes(kit, w.Where(), problems);
  };
  EXPECT_EQ(test::SweepWindows(kit, check), std::vector<std::string>{}) << "kinds that opened no window";
  const size_t windowKinds = swept.size();
  EXPECT_GT(windowKinds, 30u) << "the sweep saw the windows";
  EXPECT_EQ(test::SweepPlugInEditors(kit, check), std::vector<std::string>{}) << "plug-ins that showed no editor";
  EXPECT_EQ(swept.size() - windowKinds, test::ProgramKit::AllPlugins().size()) << "every plug-in's editor was seen";
  CheckMessageBoxes(kit, "the sweep", problems);
  EXPECT_EQ(Lines(problems), "");
  EXPECT_EQ(kit.TakeUnexpectedDialogs(), std::vector<std::string>{});
  // The checks see each kind of fault, on a window made for them.
  std::vector<std::string> probed;
  auto* probe = new vcl::TForm(vcl::Application);
  probe->SetBounds(10, 10, 300, 200);
  const auto add = [probe](auto* control, const std::string& caption, int top) {
    control->SetParent(probe);
    control->SetBounds(10, top, 200, 24);
    control->SetCaption(caption);
  };
  add(new vcl::TButton(probe), "キャンセル", 10);
  add(new vcl::TButton(probe), "", 40);
  add(new vcl::TCheckBox(probe), "&Alpha", 70);
  add(new vcl::TCheckBox(probe), "&Another", 100);
  probe->Show();
  kit.Settle();
  CheckShownTexts(test::SweptWindow{"probe", probe, ""}, probed);
  EXPECT_EQ(probed.size(), 4u) << "the untitled window, the Japanese and the blank button, the same accelerator:\n"
                               << Lines(probed);
  delete probe;
  kit.Settle();

  // The bulk edit dialogs keep their trial when closed without Cancel.
  kit.AnswerNextMessageBox(vcl::IDNO);
  EXPECT_TRUE(kit.Exit());
}

}  // namespace
}  // namespace tw
