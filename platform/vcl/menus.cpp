// Menus: items as QActions in a menu bar or in QMenus. Shortcuts are not Qt
// shortcuts: the layer's key routing runs them (TMenu::IsShortCut), so they
// work as the original platform's do (hidden menus included); a menu shows
// the shortcut's text beside the caption.

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {
namespace detail {

// Ties a TMenuItem to its Qt objects. Each item owns one QAction, and a root item also owns the
// bar or pop-up QMenu that its subitems appear in. The guard QObject is the context of every
// connection made here, so Qt drops those connections once the guard is deleted.
struct MenuItemImpl {
  explicit MenuItemImpl(TMenuItem* i) : item(i), guard(new QObject) {
    EnsureQtApplication();
    action = new QAction;
    // A checkable QAction may already have flipped its own check when triggered. ApplyAction puts
    // checked_ back on it first, and then Click decides the new state (an auto-check item toggles
    // through SetChecked).
    QObject::connect(action, &QAction::triggered, guard.get(), [this] {
      item->ApplyAction();  // the item's state is the program's, not Qt's toggle
      item->Click();
    });
  }
  // The guard goes first, so no connected lambda can run against an item that is half destroyed.
  // bar is a QPointer, so a bar that something else has already deleted is skipped rather than
  // deleted twice.
  ~MenuItemImpl() {
    guard.reset();
    delete submenu;
    delete action;
    if (bar) delete bar.data();
    delete popup;
  }

  // Where the subitems' actions go.
  QWidget* Container() {
    // A root hands out its bar or its pop-up. Any other item makes its own QMenu the first time it
    // is needed and attaches it to its action, so that action opens a submenu. The submenu fires
    // the item's OnClick as it is about to show.
    if (bar) return bar;
    if (popup) return popup;
    if (!submenu) {
      submenu = new QMenu;
      action->setMenu(submenu);
      QObject::connect(submenu, &QMenu::aboutToShow, guard.get(), [this] {
        if (item->OnClick) item->OnClick(item);
      });
    }
    return submenu;
  }

  static MenuItemImpl* Of(const TMenuItem* i) { return i->impl_; }

  TMenuItem* item;
  std::unique_ptr<QObject> guard;
  QAction* action = nullptr;
  QMenu* submenu = nullptr;
  QPointer<QMenuBar> bar;  // the root of a main menu
  QMenu* popup = nullptr;  // the root of a pop-up menu
};

QWidget* MenuBarWidget(TMainMenu* menu) { return MenuItemImpl::Of(menu->Items())->bar; }

// Runs an item the way a scripted pop-up answer does. It collects the ancestors from the parent up
// to, but not including, the root, and reverses them so the outermost comes first. Each ancestor
// then gets its submenu's aboutToShow, or its OnClick directly when it has no submenu, and finally
// the item's action is triggered. Example: root > File > Recent > a.txt fires File, then Recent,
// then runs a.txt through ApplyAction and Click.
void ChooseItem(TMenuItem* item) {
  std::vector<TMenuItem*> chain;
  for (TMenuItem* p = item->Parent(); p && p->Parent(); p = p->Parent()) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());
  for (TMenuItem* p : chain) {
    if (MenuItemImpl* pi = MenuItemImpl::Of(p); pi->submenu) {
      emit pi->submenu->aboutToShow();
    } else if (p->OnClick) {
      p->OnClick(p);
    }
  }
  MenuItemImpl::Of(item)->action->trigger();
}

QWidget* SubmenuWidget(TMenuItem* item) { return MenuItemImpl::Of(item)->submenu; }
QAction* ActionOf(TMenuItem* item) { return MenuItemImpl::Of(item)->action; }

}  // namespace detail

// ------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), impl_(new detail::MenuItemImpl(this)) {}

// The parent's Remove takes this item's action out of the parent's container. Each child's parent_
// is cleared before Free, so the child's own destructor does not call back into this item's Remove
// while items_ is being emptied.
TMenuItem::~TMenuItem() {
  if (parent_) parent_->Remove(this);
  while (!items_.empty()) {
    TMenuItem* child = items_.back();
    items_.pop_back();
    child->parent_ = nullptr;
    child->Free();
  }
  delete impl_;
}

void TMenuItem::ApplyAction() {
  QAction* a = impl_->action;
  a->setSeparator(IsLine());
  // A separator's caption "-" only marks it as one: the style would draw it
  // as text at the line's left end.
  QString text = IsLine() ? QString() : detail::ToQ(caption_);
  // The text after the tab is shown in the menu's shortcut column. The shortcut itself is never
  // registered with Qt.
  if (!IsLine() && shortCut_ != scNone) text += "\t" + detail::ToQ(ShortCutToText(shortCut_));
  a->setText(text);
  a->setEnabled(enabled_);
  a->setVisible(visible_);
  // An item is checkable only while it is checked, a radio item or auto-check. So a plain
  // unchecked item shows no check mark, and an item that is unchecked and neither radio nor
  // auto-check stops being checkable.
  const bool checkable = checked_ || radioItem_ || autoCheck_;
  a->setCheckable(checkable);
  if (checkable) a->setChecked(checked_);
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  ApplyAction();
}

void TMenuItem::SetShortCut(TShortCut s) {
  shortCut_ = s;
  ApplyAction();
}

void TMenuItem::SetChecked(bool v) {
  checked_ = v;
  // Only checking clears siblings, and only radio siblings with the same group index under the
  // same parent. An item without a parent skips this step.
  if (v && radioItem_ && parent_) {
    for (TMenuItem* sibling : parent_->items_) {
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_ && sibling->checked_) {
        sibling->checked_ = false;
        sibling->ApplyAction();
      }
    }
  }
  ApplyAction();
}

void TMenuItem::SetRadioItem(bool v) {
  radioItem_ = v;
  ApplyAction();
}

void TMenuItem::SetEnabled(bool v) {
  enabled_ = v;
  ApplyAction();
}

void TMenuItem::SetVisible(bool v) {
  visible_ = v;
  ApplyAction();
}

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  // A null item or the item itself is ignored. An item that already has a parent is first taken
  // from it, so when it moves within the same parent, the index is clamped against the count after
  // removal.
  if (!item || item == this) return;
  if (item->parent_) item->parent_->Remove(item);
  index = std::clamp(index, 0, Count());
  QWidget* container = impl_->Container();
  // Qt inserts ahead of the action that is now at index; nullptr appends. Example: Count 3 and
  // Insert(7, x) clamps the index to 3, so before is null and x goes to the end.
  QAction* before = index < Count() ? items_[static_cast<size_t>(index)]->impl_->action : nullptr;
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  item->ApplyAction();
  container->insertAction(before, item->impl_->action);
}

void TMenuItem::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  Remove(items_[static_cast<size_t>(index)]);
}

// An item that is not a subitem is ignored. The item is only detached, never freed, and its own
// subitems stay attached to it.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
  impl_->Container()->removeAction(item->impl_->action);
}

// Items are taken from the back, one at a time. Each is removed from the container before it is
// freed.
void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* child = items_.back();
    Remove(child);
    child->Free();
  }
}

void TMenuItem::Click() {
  if (autoCheck_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

// Walks from the item up through the root, so any disabled ancestor disables the item. Visibility
// is never checked, which lets hidden items keep working shortcuts.
bool TMenuItem::EnabledPath() const {
  for (const TMenuItem* i = this; i; i = i->parent_) {
    if (!i->enabled_) return false;
  }
  return true;
}

// A depth-first search in item order that returns the first match whose path is enabled. A
// disabled match does not end the search; the search carries on into its subitems and its later
// siblings.
TMenuItem* TMenuItem::FindShortCut(TShortCut s) {
  for (TMenuItem* child : items_) {
    if (child->shortCut_ == s && child->EnabledPath()) return child;
    if (TMenuItem* found = child->FindShortCut(s)) return found;
  }
  return nullptr;
}

// Every setter re-applies the action. SetChecked runs while the item is still not a radio item and
// has no parent, so it never unchecks anything.
TMenuItem* NewItem(TComponent* AOwner, const std::string& caption, TShortCut shortCut, bool checked, bool enabled,
                   TNotifyEvent onClick, int tag) {
  auto* item = new TMenuItem(AOwner);
  item->SetCaption(caption);
  item->SetShortCut(shortCut);
  item->SetChecked(checked);
  item->SetEnabled(enabled);
  item->OnClick = std::move(onClick);
  item->SetTag(tag);
  return item;
}

// ----------------------------------------------------------------- menus

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), root_(new TMenuItem(nullptr)) { root_->menu_ = this; }

// Freeing the root frees every item under it through TMenuItem's destructor.
TMenu::~TMenu() { root_->Free(); }

bool TMenu::IsShortCut(WORD key, TShiftState shift) {
  // Only Shift, Ctrl and Alt are kept from the shift state, so any other flag in it cannot stop a
  // match.
  const TShortCut s = ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
  // A shortcut whose low byte is zero is never looked up.
  if ((s & 0xFF) == 0) return false;
  TMenuItem* item = root_->FindShortCut(s);
  if (!item) return false;
  item->Click();
  return true;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {
  auto* bar = new QMenuBar;
  // Keeps the bar an ordinary widget inside the window instead of handing it to the platform's
  // global menu bar. It is created hidden.
  bar->setNativeMenuBar(false);
  bar->hide();
  detail::MenuItemImpl::Of(root_)->bar = bar;
}

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) { detail::MenuItemImpl::Of(root_)->popup = new QMenu; }

void TPopupMenu::Popup(int x, int y) {
  detail::EnsureQtApplication();
  // OnPopup runs before anything else, so it can still change the items. The point is recorded
  // even when the answer is scripted.
  if (OnPopup) OnPopup(this);
  detail::RecordPopupPoint(Point(x, y));
  TMenuItem* scripted = nullptr;
  // When an answer is scripted, the menu is never shown. A chosen item runs through ChooseItem,
  // and a null answer means nothing was chosen. Otherwise exec blocks until the menu closes.
  if (detail::TakePopupAnswer(scripted)) {
    if (scripted) detail::ChooseItem(scripted);
    return;
  }
  detail::MenuItemImpl::Of(root_)->popup->exec(QPoint(x, y));
}

}  // namespace tw::vcl
