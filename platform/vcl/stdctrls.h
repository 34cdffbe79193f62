#pragma once
// Standard controls: buttons, check boxes, radio buttons, edits, memos, combo
// and list boxes, labels, group boxes and scroll bars.
//
// As on the original platform: setting Checked (or a radio group's ItemIndex)
// in code fires OnClick when the state changes; setting an edit's Text fires
// OnChange; setting a scroll bar's Position fires OnChange; setting a list's or
// combo's ItemIndex fires nothing.

#include <string>

#include "platform/vcl/controls.h"

namespace tw::vcl {

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  // Enter anywhere on the form presses the default button; Escape the cancel button.
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // A non-zero ModalResult is handed to the form before OnClick runs.
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  void Click() override;

 protected:
  void TextChanged() override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = mrNone;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool v) { SetState(v ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool v);

 protected:
  void TextChanged() override;

 private:
  friend struct detail::Dispatch;
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
};

// Radio buttons with one parent exclude each other.
class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* AOwner);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);

 protected:
  void TextChanged() override;

 private:
  friend struct detail::Dispatch;
  bool checked_ = false;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string GetText() const override;
  void SetText(const std::string& s) override;
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  // The most code page 932 bytes the user can put in (0: no limit); text
  // typed or pasted beyond it is cut, never inside a character.
  int MaxLength() const;
  void SetMaxLength(int v);
  void SetPasswordChar(char c);
  int SelStart() const;
  void SetSelStart(int v);
  int SelLength() const;
  void SetSelLength(int v);
  std::string SelText() const;
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;
};

class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;
  TStrings* Lines();
  std::string GetText() const override;
  void SetText(const std::string& s) override;
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  bool WordWrap() const;
  void SetWordWrap(bool v);
  void SetScrollBars(TScrollStyle s);
  bool WantReturns() const { return wantReturns_; }
  void SetWantReturns(bool v) { wantReturns_ = v; }
  bool WantTabs() const { return wantTabs_; }
  void SetWantTabs(bool v);
  void SelectAll();
  void Clear() { SetText(""); }

  TNotifyEvent OnChange;

 protected:
  bool WantsKey(WORD key) const override;

 private:
  TStrings* lines_;
  bool wantReturns_ = true;
  bool wantTabs_ = false;
};

// Style csDropDownList: a list to choose from; csDropDown: an edit with a list.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  TStrings* Items();
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::string GetText() const override;
  void SetText(const std::string& s) override;
  bool DroppedDown() const;
  void SetDroppedDown(bool v);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int n);
  void Clear();

  // A choice in the list fires OnClick, then OnSelect (or OnChange when
  // OnSelect is not set); typing into the edit fires OnChange.
  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

 private:
  friend struct detail::Dispatch;
  TStrings* items_;
  TComboBoxStyle style_ = csDropDown;
  int dropDownCount_ = 8;
};

// A list; the user's choice fires OnClick (before OnMouseDown, as the list
// selects on the press).
class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* AOwner);
  ~TListBox() override;
  TStrings* Items();
  int Count() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool ExtendedSelect() const { return extendedSelect_; }
  void SetExtendedSelect(bool v);
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  int SelCount() const;
  void ClearSelection();
  int TopIndex() const;
  void SetTopIndex(int index);
  int ItemHeight() const;
  void SetItemHeight(int h);
  // The item at a client point (-1 when none).
  int ItemAtPos(TPoint p, bool existing = true) const;
  TRect ItemRect(int index) const;
  void Clear();
  // Columns above 0: the items run down the first column, then down the
  // next, each column a share of the width, and the list scrolls sideways.
  int Columns() const { return columns_; }
  void SetColumns(int n);

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void ApplyGeometry() override;

 private:
  friend struct detail::Dispatch;
  void ApplySelectionMode();
  void ApplyColumns();
  TStrings* items_;
  bool multiSelect_ = false;
  bool extendedSelect_ = true;
  int columns_ = 0;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout l);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  // A transparent label shows its parent behind the text.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  // "&x" underlines x; "&&" shows "&".
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool v);

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void ColorChanged() override;

 private:
  void AdjustSize();
  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool wordWrap_ = false;
  bool transparent_ = false;
  bool showAccelChar_ = true;
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner);

 protected:
  void TextChanged() override;
};

// Max counts the last position a full page can show: the thumb ranges over
// Min .. Max - PageSize + 1. The user's scrolling fires OnScroll(code, pos)
// (the handler may change pos), then OnChange when the position moved; the
// end of a mouse action fires OnScroll(scEndScroll).
using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TComponent* AOwner);
  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind kind);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int PageSize() const { return pageSize_; }
  int SmallChange() const { return smallChange_; }
  int LargeChange() const { return largeChange_; }
  void SetMin(int v) { SetParams(position_, v, max_); }
  void SetMax(int v) { SetParams(position_, min_, v); }
  void SetPosition(int v) { SetParams(v, min_, max_); }
  void SetParams(int position, int min, int max);
  void SetPageSize(int v);
  void SetSmallChange(int v);
  void SetLargeChange(int v);

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

 private:
  friend struct detail::Dispatch;
  void Apply();
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int pageSize_ = 0;
  int smallChange_ = 1;
  int largeChange_ = 1;
  bool applying_ = false;
};

}  // namespace tw::vcl
