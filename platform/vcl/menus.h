#pragma once
// Main menus, pop-up menus and their items.
//
// A caption "-" is a separator; "&x" makes x the item's access key. A
// shortcut works whenever the menu belongs to the focused window (the form's
// main menu, the pop-up menus of the focused control and its parents, and for
// an MDI child also the main form's menu), even when the item or its menu is
// hidden; a disabled item's shortcut does nothing. Opening a submenu fires its
// item's OnClick first, as the original platform does.

#include <string>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/vcl_types.h"

namespace tw::vcl {

class TMenu;
namespace detail {
struct MenuItemImpl;
struct Dispatch;
}  // namespace detail

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool IsLine() const { return caption_ == "-"; }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut s);
  bool Checked() const { return checked_; }
  // Checking a radio item unchecks the other radio items of its group index
  // under the same parent.
  void SetChecked(bool v);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool v);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int g) { groupIndex_ = g; }
  // An auto-check item toggles Checked when chosen, before OnClick.
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& h) { hint_ = h; }

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_[index]; }
  TMenuItem* Parent() const { return parent_; }
  int MenuIndex() const;
  int IndexOf(const TMenuItem* item) const;
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Delete and Remove take an item out of the menu without freeing it; Clear
  // frees every subitem.
  void Delete(int index);
  void Remove(TMenuItem* item);
  void Clear();
  // Runs the item as if the user chose it.
  void Click();

  TNotifyEvent OnClick;

 private:
  friend class TMenu;
  friend struct detail::MenuItemImpl;
  friend struct detail::Dispatch;
  void ApplyAction();
  bool EnabledPath() const;
  TMenuItem* FindShortCut(TShortCut s);

  detail::MenuItemImpl* impl_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on a menu's root item
  std::vector<TMenuItem*> items_;
  std::string caption_;
  std::string hint_;
  TShortCut shortCut_ = scNone;
  bool checked_ = false;
  bool radioItem_ = false;
  bool autoCheck_ = false;
  bool enabled_ = true;
  bool visible_ = true;
  int groupIndex_ = 0;
};

class TMenu : public TComponent {
 public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  // The root item; the menu's items are its subitems.
  TMenuItem* Items() const { return root_; }
  // Runs the enabled item with this shortcut; true when one ran.
  bool IsShortCut(WORD key, TShiftState shift);

 protected:
  friend class TMenuItem;
  TMenuItem* root_;
};

class TMainMenu : public TMenu {
 public:
  explicit TMainMenu(TComponent* AOwner);
};

class TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TComponent* AOwner);
  // Opens the menu at a screen point and returns once it is closed (the chosen
  // item's OnClick has run by then).
  void Popup(int x, int y);
  // A right click on a control that names this menu opens it.
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  // The control the menu was last opened for.
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* c) { popupComponent_ = c; }

  TNotifyEvent OnPopup;

 private:
  bool autoPopup_ = true;
  TComponent* popupComponent_ = nullptr;
};

// Makes a new item (owned by AOwner) in one call.
TMenuItem* NewItem(TComponent* AOwner, const std::string& caption, TShortCut shortCut, bool checked,
                   bool enabled, TNotifyEvent onClick, int tag = 0);

}  // namespace tw::vcl
