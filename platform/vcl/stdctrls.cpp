// Standard controls over their Qt widgets.

#include <QtCore/QSignalBlocker>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "platform/os/cp932.h"
#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::FromQ;
using detail::ToQ;
using detail::WidgetOf;

namespace {

}  // namespace

// ----------------------------------------------------------------- TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new detail::ControlImpl(this);
  auto* b = new QPushButton;
  // Stops Qt from making the button its dialog's default just because it has focus.
  b->setAutoDefault(false);
  b->setFocusPolicy(Qt::StrongFocus);
  impl->widget = b;
  // Clicks come from the QPushButton's clicked signal.
  QObject::connect(b, &QPushButton::clicked, impl->Guard(), [this] { Click(); });
  InitControl(impl, 75, 25);
}

void TButton::Click() {
  // A non-zero modal result is set on the parent form before the base Click runs. A button with no
  // parent form only clicks.
  if (modalResult_ != mrNone) {
    if (TForm* f = GetParentForm(this)) f->SetModalResult(modalResult_);
  }
  TControl::Click();
}

void TButton::TextChanged() { WidgetOf<QPushButton>(impl_)->setText(ToQ(text_)); }

// --------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new detail::ControlImpl(this);
  auto* b = new QCheckBox;
  impl->widget = b;
  // stateChanged fires for program changes as well as user ones, so SetState also leads to Click.
  // state_ is updated only here.
  QObject::connect(b, &QCheckBox::stateChanged, impl->Guard(), [this](int s) {
    state_ = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
    Click();
  });
  InitControl(impl, 97, 17);
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  auto* b = WidgetOf<QCheckBox>(impl_);
  // Tristate is switched on for grayed; choosing checked or unchecked does not switch it off
  // again.
  if (state == cbGrayed) b->setTristate(true);
  b->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

void TCheckBox::SetAllowGrayed(bool v) {
  allowGrayed_ = v;
  WidgetOf<QCheckBox>(impl_)->setTristate(v);
}

void TCheckBox::TextChanged() { WidgetOf<QCheckBox>(impl_)->setText(ToQ(text_)); }

// ------------------------------------------------------------ TRadioButton

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new detail::ControlImpl(this);
  auto* b = new QRadioButton;
  impl->widget = b;
  // toggled fires both for the button that turns off and for the one that turns on in a group.
  // Only the one turning on clicks.
  QObject::connect(b, &QRadioButton::toggled, impl->Guard(), [this](bool on) {
    checked_ = on;
    if (on) Click();
  });
  InitControl(impl, 113, 17);
}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  auto* b = WidgetOf<QRadioButton>(impl_);
  if (v) {
    b->setChecked(true);
  } else {
    // A checked button of an exclusive set does not uncheck by itself.
    b->setAutoExclusive(false);
    b->setChecked(false);
    // Restored so that later choices stay exclusive within the group.
    b->setAutoExclusive(true);
  }
}

void TRadioButton::TextChanged() { WidgetOf<QRadioButton>(impl_)->setText(ToQ(text_)); }

// ------------------------------------------------------------------- TEdit

namespace {

// The code page 932 bytes of text, a character the code page lacks counting
// as the one "?" it is stored as.
size_t Cp932Bytes(const QString& text) { return Utf8ToCp932(FromQ(text)).size(); }

// An edit's length limit in code page 932 bytes, as the fields behind the
// edits store their text: what the user types or pastes is cut to what fits,
// never inside a character, and the rest of the text stays; text the program
// sets is taken whole.
class Cp932Limit : public QValidator {
 public:
  explicit Cp932Limit(QObject* parent) : QValidator(parent) {}

  int limit = 0;     // bytes; 0: none
  QString accepted;  // the edit's text before the change

  // Always returns Acceptable; text that is too long is cut in place instead of being refused.
  // Example: limit 5, accepted "abc", input "axyzbc". start is 1, end is 2, so head is "a", tail
  // is "bc" and inserted is "xyz". kept is 3, so room is 2 and fits is 2. The input becomes
  // "axybc" with pos 3.
  State validate(QString& input, int& pos) const override {
    // No limit, or text equal to the last accepted text, passes as it is.
    if (limit <= 0 || input == accepted) return Acceptable;
    // What changed lies between the text both share at the start and at the end.
    const qsizetype shorter = std::min(input.size(), accepted.size());
    qsizetype start = 0;
    while (start < shorter && input[start] == accepted[start]) ++start;
    // The end scan is bounded by shorter - start, so the head and the tail never overlap.
    qsizetype end = 0;
    while (end < shorter - start && input[input.size() - 1 - end] == accepted[accepted.size() - 1 - end]) ++end;
    // Never split a surrogate pair at either edge.
    if (start > 0 && input[start - 1].isHighSurrogate()) --start;
    // A tail that would start with a low surrogate gives that character back to inserted, just as
    // the head does with a trailing high surrogate.
    if (end > 0 && input[input.size() - end].isLowSurrogate()) --end;
    const QString head = input.left(start);
    const QString tail = input.right(end);
    const QString inserted = input.mid(start, input.size() - start - end);
    const size_t kept = Cp932Bytes(head) + Cp932Bytes(tail);
    // When kept already exceeds the limit (text set by the program, or a limit lowered later),
    // room is 0 and nothing inserted fits. A pure deletion still passes, because its inserted part
    // is empty.
    size_t room = static_cast<size_t>(limit) > kept ? static_cast<size_t>(limit) - kept : 0;
    qsizetype fits = 0;
    while (fits < inserted.size()) {
      // A surrogate pair is measured as one character. A high surrogate in the last place is
      // measured alone.
      const qsizetype next = fits + (inserted[fits].isHighSurrogate() && fits + 1 < inserted.size() ? 2 : 1);
      const size_t bytes = Cp932Bytes(inserted.mid(fits, next - fits));
      if (bytes > room) break;
      room -= bytes;
      fits = next;
    }
    // Everything fits, so the input is left untouched.
    if (fits == inserted.size()) return Acceptable;
    input = head + inserted.left(fits) + tail;
    // Puts the cursor just after the part of the insertion that was kept.
    pos = static_cast<int>(start + fits);
    return Acceptable;
  }
};

Cp932Limit* LimitOf(const detail::ControlImpl* impl) {
  // Depends on the constructor having installed a Cp932Limit as the edit's validator.
  return static_cast<Cp932Limit*>(const_cast<QValidator*>(WidgetOf<QLineEdit>(impl)->validator()));
}

}  // namespace

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* e = new QLineEdit;
  impl->widget = e;
  auto* limit = new Cp932Limit(e);
  e->setValidator(limit);
  QObject::connect(e, &QLineEdit::textChanged, impl->Guard(), [this, limit](const QString& text) {
    // Every change, including one from SetText, becomes the base that the next validate compares
    // against.
    limit->accepted = text;
    if (OnChange) OnChange(this);
  });
  InitControl(impl, 121, 21);
  TControl::SetColor(clWindow);
}

std::string TEdit::GetText() const { return FromQ(WidgetOf<QLineEdit>(impl_)->text()); }
void TEdit::SetText(const std::string& s) {
  // Setting the same text again does nothing and fires no OnChange.
  if (s == GetText()) return;
  // The length limit is the user's, not the program's.
  Cp932Limit* limit = LimitOf(impl_);
  const int bytes = limit->limit;
  limit->limit = 0;
  WidgetOf<QLineEdit>(impl_)->setText(ToQ(s));
  // By now the textChanged handler has recorded the new text as accepted. So after a long program
  // text, typing only fits what the limit still allows and deletions still pass.
  limit->limit = bytes;
}
bool TEdit::ReadOnly() const { return WidgetOf<QLineEdit>(impl_)->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { WidgetOf<QLineEdit>(impl_)->setReadOnly(v); }
int TEdit::MaxLength() const { return LimitOf(impl_)->limit; }
// A negative value becomes 0, which means no limit.
void TEdit::SetMaxLength(int v) { LimitOf(impl_)->limit = std::max(v, 0); }
void TEdit::SetPasswordChar(char c) {
  // Any non-zero character masks the text. The character itself is not used.
  WidgetOf<QLineEdit>(impl_)->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}
int TEdit::SelStart() const {
  auto* e = WidgetOf<QLineEdit>(impl_);
  // With a selection this is its start; otherwise it is the cursor position.
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TEdit::SetSelStart(int v) { WidgetOf<QLineEdit>(impl_)->setCursorPosition(v); }
int TEdit::SelLength() const { return static_cast<int>(WidgetOf<QLineEdit>(impl_)->selectedText().size()); }
void TEdit::SetSelLength(int v) {
  auto* e = WidgetOf<QLineEdit>(impl_);
  // Selects v characters from the current SelStart. A negative length selects backwards.
  e->setSelection(SelStart(), v);
}
std::string TEdit::SelText() const { return FromQ(WidgetOf<QLineEdit>(impl_)->selectedText()); }
void TEdit::SelectAll() { WidgetOf<QLineEdit>(impl_)->selectAll(); }

// ------------------------------------------------------------------- TMemo

namespace {

// The memo's lines, read from and written to its text.
class MemoLines : public TStrings {
 public:
  // Each call reads the whole text, and each change writes the whole text back through
  // setPlainText, which replaces the entire document.
  explicit MemoLines(QPlainTextEdit* e) : e_(e) {}
  int Count() const override { return static_cast<int>(Lines().size()); }
  std::string Get(int i) const override {
    const auto l = Lines();
    return i >= 0 && i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)] : "";
  }
  void Put(int i, const std::string& s) override {
    auto l = Lines();
    if (i < 0 || i >= static_cast<int>(l.size())) return;
    l[static_cast<size_t>(i)] = s;
    SetLines(l);
  }
  void Insert(int i, const std::string& s) override {
    auto l = Lines();
    i = std::clamp(i, 0, static_cast<int>(l.size()));
    l.insert(l.begin() + i, s);
    SetLines(l);
  }
  void Delete(int i) override {
    auto l = Lines();
    if (i < 0 || i >= static_cast<int>(l.size())) return;
    l.erase(l.begin() + i);
    SetLines(l);
  }
  void Clear() override { e_->setPlainText(QString()); }

 private:
  std::vector<std::string> Lines() const {
    std::vector<std::string> l;
    const QString text = e_->toPlainText();
    // Empty text has zero lines, not one empty line.
    if (text.isEmpty()) return l;
    for (const QString& s : text.split('\n')) l.push_back(FromQ(s));
    // A final newline does not add an empty line. Example: "a\nb\n" gives the two lines a and b.
    if (!l.empty() && l.back().empty()) l.pop_back();
    return l;
  }
  void SetLines(const std::vector<std::string>& l) {
    QStringList q;
    for (const std::string& s : l) q << ToQ(s);
    // Lines are written without a trailing newline.
    e_->setPlainText(q.join('\n'));
  }
  QPlainTextEdit* e_;
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* e = new QPlainTextEdit;
  // Tab moves focus until SetWantTabs(true) lets the memo take it.
  e->setTabChangesFocus(true);
  impl->widget = e;
  QObject::connect(e, &QPlainTextEdit::textChanged, impl->Guard(), [this] {
    if (OnChange) OnChange(this);
  });
  lines_ = new MemoLines(e);
  InitControl(impl, 185, 89);
  impl->AddEventWidget(e->viewport());
  TControl::SetColor(clWindow);
}

TMemo::~TMemo() { delete lines_; }
TStrings* TMemo::Lines() { return lines_; }
std::string TMemo::GetText() const { return FromQ(WidgetOf<QPlainTextEdit>(impl_)->toPlainText()); }
void TMemo::SetText(const std::string& s) { WidgetOf<QPlainTextEdit>(impl_)->setPlainText(ToQ(s)); }
bool TMemo::ReadOnly() const { return WidgetOf<QPlainTextEdit>(impl_)->isReadOnly(); }
void TMemo::SetReadOnly(bool v) { WidgetOf<QPlainTextEdit>(impl_)->setReadOnly(v); }
bool TMemo::WordWrap() const {
  return WidgetOf<QPlainTextEdit>(impl_)->lineWrapMode() != QPlainTextEdit::NoWrap;
}
void TMemo::SetWordWrap(bool v) {
  WidgetOf<QPlainTextEdit>(impl_)->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TMemo::SetScrollBars(TScrollStyle s) {
  auto* e = WidgetOf<QPlainTextEdit>(impl_);
  e->setHorizontalScrollBarPolicy(s == ssHorizontal || s == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(s == ssVertical || s == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}
void TMemo::SetWantTabs(bool v) {
  wantTabs_ = v;
  WidgetOf<QPlainTextEdit>(impl_)->setTabChangesFocus(!v);
}
void TMemo::SelectAll() { WidgetOf<QPlainTextEdit>(impl_)->selectAll(); }
bool TMemo::WantsKey(WORD key) const {
  // Only Return and Tab can be wanted; every other key reports false.
  if (key == VK_RETURN) return wantReturns_;
  if (key == VK_TAB) return wantTabs_;
  return false;
}

// --------------------------------------------------------------- TComboBox

namespace {

class ComboWidget : public QComboBox {
 public:
  std::function<void()> droppedDown;
  std::function<void()> closedUp;
  // droppedDown runs before the list shows, so a handler can still fill the items. closedUp runs
  // after the list has gone.
  void showPopup() override {
    if (droppedDown) droppedDown();
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    if (closedUp) closedUp();
  }
};

// The items of a combo box; changes keep the chosen index where the
// original platform keeps it (no item chosen stays no item chosen).
class ComboItems : public TStrings {
 public:
  explicit ComboItems(QComboBox* c) : c_(c) {}
  int Count() const override { return c_->count(); }
  std::string Get(int i) const override { return i >= 0 && i < c_->count() ? FromQ(c_->itemText(i)) : ""; }
  void Put(int i, const std::string& s) override {
    if (i >= 0 && i < c_->count()) c_->setItemText(i, ToQ(s));
  }
  void Insert(int i, const std::string& s) override {
    // Signals are blocked so item edits by the program fire no events. The current index moves
    // along when an item goes in at or before it. Example: with cur at 2, inserting at 1 gives 3,
    // while inserting at 3 keeps 2.
    QSignalBlocker block(c_);
    const int cur = c_->currentIndex();
    const QString text = c_->isEditable() ? c_->currentText() : QString();
    i = std::clamp(i, 0, c_->count());
    c_->insertItem(i, ToQ(s));
    c_->setCurrentIndex(cur >= 0 && i <= cur ? cur + 1 : cur);
    // An editable box with no choice gets its typed text back in case the index changes reset it.
    if (c_->isEditable() && cur < 0) c_->setEditText(text);
  }
  void Delete(int i) override {
    if (i < 0 || i >= c_->count()) return;
    QSignalBlocker block(c_);
    const int cur = c_->currentIndex();
    c_->removeItem(i);
    // Deleting the chosen item leaves no item chosen. Deleting an earlier item shifts the choice
    // down by one.
    c_->setCurrentIndex(cur == i ? -1 : (cur > i ? cur - 1 : cur));
  }
  void Clear() override {
    QSignalBlocker block(c_);
    c_->clear();
  }

 private:
  QComboBox* c_;
};

}  // namespace

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* c = new ComboWidget;
  c->setEditable(true);
  // Enter in the edit never adds the typed text as an item.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(dropDownCount_);
  impl->widget = c;
  c->droppedDown = [this] {
    if (OnDropDown) OnDropDown(this);
  };
  c->closedUp = [this] {
    if (OnCloseUp) OnCloseUp(this);
  };
  // activated comes from the user's choice. OnSelect is preferred, and OnChange stands in only
  // when there is no OnSelect.
  QObject::connect(c, qOverload<int>(&QComboBox::activated), impl->Guard(), [this](int) {
    Click();
    if (OnSelect) {
      OnSelect(this);
    } else if (OnChange) {
      OnChange(this);
    }
  });
  items_ = new ComboItems(c);
  InitControl(impl, 145, 21);
  // Applies the default style, which also connects the line edit's typing to OnChange.
  SetStyle(csDropDown);
  TControl::SetColor(clWindow);
}

TComboBox::~TComboBox() {
  // The widget goes with the control after this destructor; a popup that
  // closes then must no longer reach the combo box's events.
  if (auto* c = WidgetOf<ComboWidget>(impl_)) {
    c->droppedDown = nullptr;
    c->closedUp = nullptr;
  }
  delete items_;
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  style_ = style;
  auto* c = WidgetOf<QComboBox>(impl_);
  // Switching editability can move the current index or the text. So the index is restored with
  // signals blocked, and no event fires.
  QSignalBlocker block(c);
  const int cur = c->currentIndex();
  c->setEditable(style != csDropDownList);
  c->setCurrentIndex(cur);
  // A line edit is connected only once; the property marks it, so later SetStyle calls skip it.
  // textEdited comes only from user typing, so program text changes fire no OnChange here.
  if (QLineEdit* e = c->lineEdit(); e && !e->property("twConnected").toBool()) {
    e->setProperty("twConnected", true);
    QObject::connect(e, &QLineEdit::textEdited, impl_->Guard(), [this] {
      if (OnChange) OnChange(this);
    });
  }
}

TStrings* TComboBox::Items() { return items_; }
int TComboBox::ItemIndex() const { return WidgetOf<QComboBox>(impl_)->currentIndex(); }
void TComboBox::SetItemIndex(int index) {
  auto* c = WidgetOf<QComboBox>(impl_);
  QSignalBlocker block(c);
  // An out-of-range index chooses no item. For an editable box, a negative index also clears the
  // typed text.
  c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
  if (index < 0 && c->isEditable()) c->setEditText(QString());
}
std::string TComboBox::GetText() const { return FromQ(WidgetOf<QComboBox>(impl_)->currentText()); }
void TComboBox::SetText(const std::string& s) {
  auto* c = WidgetOf<QComboBox>(impl_);
  if (c->isEditable()) {
    c->setEditText(ToQ(s));
  } else {
    // A non-editable box can only show an item, so it chooses the item with that text. With no
    // such item, findText gives -1 and nothing is chosen.
    SetItemIndex(c->findText(ToQ(s)));
  }
}
// True only while the popup list is visible.
bool TComboBox::DroppedDown() const { return WidgetOf<QComboBox>(impl_)->view()->isVisible(); }
void TComboBox::SetDroppedDown(bool v) {
  auto* c = WidgetOf<QComboBox>(impl_);
  if (v) {
    c->showPopup();
  } else {
    c->hidePopup();
  }
}
void TComboBox::SetDropDownCount(int n) {
  dropDownCount_ = n;
  WidgetOf<QComboBox>(impl_)->setMaxVisibleItems(n);
}
void TComboBox::Clear() {
  items_->Clear();
  SetItemIndex(-1);
}

// ---------------------------------------------------------------- TListBox

namespace {

class ListItems : public TStrings {
 public:
  // Reads the height through a pointer into the list box's impl, so a later SetItemHeight also
  // applies to items added afterwards.
  ListItems(QListWidget* l, int* itemHeight) : l_(l), itemHeight_(itemHeight) {}
  int Count() const override { return l_->count(); }
  std::string Get(int i) const override { return i >= 0 && i < l_->count() ? FromQ(l_->item(i)->text()) : ""; }
  void Put(int i, const std::string& s) override {
    if (i >= 0 && i < l_->count()) l_->item(i)->setText(ToQ(s));
  }
  void Insert(int i, const std::string& s) override {
    QSignalBlocker block(l_);
    i = std::clamp(i, 0, l_->count());
    auto* item = new QListWidgetItem(ToQ(s));
    // A width of -1 leaves the width to Qt.
    if (*itemHeight_ > 0) item->setSizeHint(QSize(-1, *itemHeight_));
    l_->insertItem(i, item);
  }
  void Delete(int i) override {
    if (i < 0 || i >= l_->count()) return;
    QSignalBlocker block(l_);
    // takeItem hands the item over to the caller, so it is deleted here.
    delete l_->takeItem(i);
  }
  void Clear() override {
    QSignalBlocker block(l_);
    l_->clear();
  }

 private:
  QListWidget* l_;
  int* itemHeight_;
};

struct ListBoxImpl : detail::ControlImpl {
  using ControlImpl::ControlImpl;
  int itemHeight = 0;
};

}  // namespace

TListBox::TListBox(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new ListBoxImpl(this);
  auto* l = new QListWidget;
  // Every row takes the same size.
  l->setUniformItemSizes(true);
  impl->widget = l;
  // The keyboard's choice clicks at once; the mouse's when its press is done.
  QObject::connect(l, &QListWidget::currentRowChanged, impl->Guard(), [this](int) {
    if (!detail::InMousePress()) Click();
  });
  items_ = new ListItems(l, &impl->itemHeight);
  InitControl(impl, 121, 97);
  impl->AddEventWidget(l->viewport());
  TControl::SetColor(clWindow);
  ApplySelectionMode();
}

TListBox::~TListBox() { delete items_; }

TStrings* TListBox::Items() { return items_; }
int TListBox::Count() const { return WidgetOf<QListWidget>(impl_)->count(); }
int TListBox::ItemIndex() const { return WidgetOf<QListWidget>(impl_)->currentRow(); }
void TListBox::SetItemIndex(int index) {
  auto* l = WidgetOf<QListWidget>(impl_);
  QSignalBlocker block(l);
  if (index < 0 || index >= l->count()) {
    // An out-of-range index leaves no current row. A single-select list also loses its selection;
    // a multi-select list keeps it.
    l->setCurrentRow(-1);
    if (!multiSelect_) l->clearSelection();
    return;
  }
  // In a multi-select list only the current row moves and the selection stays. A single-select
  // list selects just that row.
  l->setCurrentRow(index, multiSelect_ ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
  l->scrollToItem(l->item(index));
}
void TListBox::SetMultiSelect(bool v) {
  multiSelect_ = v;
  ApplySelectionMode();
}
void TListBox::SetExtendedSelect(bool v) {
  extendedSelect_ = v;
  ApplySelectionMode();
}
void TListBox::ApplySelectionMode() {
  auto* l = WidgetOf<QListWidget>(impl_);
  l->setSelectionMode(!multiSelect_ ? QAbstractItemView::SingleSelection
                      : extendedSelect_ ? QAbstractItemView::ExtendedSelection
                                        : QAbstractItemView::MultiSelection);
}
bool TListBox::Selected(int index) const {
  auto* l = WidgetOf<QListWidget>(impl_);
  return index >= 0 && index < l->count() && l->item(index)->isSelected();
}
void TListBox::SetSelected(int index, bool selected) {
  auto* l = WidgetOf<QListWidget>(impl_);
  if (index < 0 || index >= l->count()) return;
  QSignalBlocker block(l);
  // In a single-select list, selecting a row also makes it the current row.
  if (!multiSelect_ && selected) {
    l->setCurrentRow(index);
  }
  l->item(index)->setSelected(selected);
}
int TListBox::SelCount() const {
  // Gives -1 when the list is not multi-select.
  return multiSelect_ ? static_cast<int>(WidgetOf<QListWidget>(impl_)->selectedItems().size()) : -1;
}
void TListBox::ClearSelection() {
  auto* l = WidgetOf<QListWidget>(impl_);
  QSignalBlocker block(l);
  l->clearSelection();
}
int TListBox::TopIndex() const {
  auto* l = WidgetOf<QListWidget>(impl_);
  // The row under the viewport's top-left point. An empty list gives 0.
  QListWidgetItem* item = l->itemAt(QPoint(1, 1));
  return item ? l->row(item) : 0;
}
void TListBox::SetTopIndex(int index) {
  auto* l = WidgetOf<QListWidget>(impl_);
  if (index >= 0 && index < l->count()) l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
}
int TListBox::ItemHeight() const {
  auto* impl = static_cast<ListBoxImpl*>(impl_);
  // Uses the set height first, then the first row's size hint, and for an empty list the font's
  // line height.
  if (impl->itemHeight > 0) return impl->itemHeight;
  auto* l = WidgetOf<QListWidget>(impl_);
  return l->count() > 0 ? l->sizeHintForRow(0) : QFontMetrics(l->font()).height();
}
void TListBox::SetItemHeight(int h) {
  auto* impl = static_cast<ListBoxImpl*>(impl_);
  impl->itemHeight = h;
  auto* l = WidgetOf<QListWidget>(impl_);
  for (int i = 0; i < l->count(); ++i) l->item(i)->setSizeHint(QSize(-1, h));
}
int TListBox::ItemAtPos(TPoint p, bool existing) const {
  auto* l = WidgetOf<QListWidget>(impl_);
  QListWidgetItem* item = l->itemAt(QPoint(p.X, p.Y));
  if (item) return l->row(item);
  // With existing false, a point below the items gives Count, one past the last index.
  return existing ? -1 : l->count();
}
TRect TListBox::ItemRect(int index) const {
  auto* l = WidgetOf<QListWidget>(impl_);
  if (index < 0 || index >= l->count()) return TRect{};
  const QRect r = l->visualItemRect(l->item(index));
  // QRect's right and bottom edges are inclusive, so 1 is added to get exclusive edges. Example: a
  // row spanning y 0 to 9 gives Bottom 10.
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}
void TListBox::Clear() { items_->Clear(); }

void TListBox::SetColumns(int n) {
  // A negative count becomes 0, which means a single column with no wrapping.
  columns_ = std::max(0, n);
  ApplyColumns();
}

void TListBox::ApplyGeometry() {
  TWinControl::ApplyGeometry();
  // Column width depends on the widget's width, so it is worked out again after each resize.
  if (columns_ > 0) ApplyColumns();
}

void TListBox::ApplyColumns() {
  auto* l = WidgetOf<QListWidget>(impl_);
  if (columns_ <= 0) {
    l->setWrapping(false);
    l->setFlow(QListView::TopToBottom);
    l->setGridSize(QSize());
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return;
  }
  // Items fill one column from top to bottom and then wrap into the next column on the right.
  // Scrolling is horizontal only.
  l->setFlow(QListView::TopToBottom);
  l->setWrapping(true);
  l->setResizeMode(QListView::Adjust);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Each column gets an equal share of the inner width, at least 1 pixel. Example: width 250 with
  // a 1-pixel frame and 2 columns gives (250 - 2) / 2 = 124.
  const int width = std::max(1, (l->width() - 2 * l->frameWidth()) / columns_);
  l->setGridSize(QSize(width, ItemHeight()));
}

void TListBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The list selected on the press (before this); the original platform
  // reports that choice as a click before the mouse-down event.
  if (button == mbLeft && !(shift & ssDouble) && ItemAtPos(Point(x, y)) >= 0) Click();
  TWinControl::MouseDown(button, shift, x, y);
}

// ------------------------------------------------------------------ TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new detail::PaintedWidget;
  impl->widget = w;
  w->paint = [this, w](QPainter& p) {
    // A transparent label paints only its text. A disabled label draws in clGrayText.
    if (!transparent_) p.fillRect(w->rect(), detail::ToQColor(Color()));
    int flags = alignment_ == taCenter ? Qt::AlignHCenter : alignment_ == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    flags |= layout_ == tlCenter ? Qt::AlignVCenter : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    if (wordWrap_) flags |= Qt::TextWordWrap;
    // With accelerator characters shown, "&x" draws x underlined and hides the ampersand.
    flags |= showAccelChar_ ? Qt::TextShowMnemonic : 0;
    p.setFont(w->font());
    p.setPen(Enabled() ? detail::ToQColor(Font()->Color()) : detail::ToQColor(clGrayText));
    p.drawText(w->rect(), flags, ToQ(text_));
  };
  SetParentColor(true);
  InitControl(impl, 65, 17);
}

void TLabel::AdjustSize() {
  // Does nothing unless AutoSize is on and the widget exists. Left and top always stay where they
  // are.
  if (!autoSize_ || !impl_ || !impl_->widget) return;
  const QFontMetrics fm(impl_->widget->font());
  const int flags = showAccelChar_ ? Qt::TextShowMnemonic : 0;
  if (wordWrap_) {
    // Word-wrapped text keeps the label's width and measures inside a 100000-pixel-tall box, so
    // height is not limited; the height grows to fit the wrapped lines.
    const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, width_), 100000), flags | Qt::TextWordWrap, ToQ(text_));
    SetBounds(left_, top_, width_, std::max(fm.height(), r.height()));
  } else {
    const QSize s = fm.size(flags, ToQ(text_));
    // Unwrapped text sets both width and height to fit, with at least 1 pixel of width and one
    // font line of height.
    SetBounds(left_, top_, std::max(1, s.width()), std::max(fm.height(), s.height()));
  }
}

void TLabel::SetAutoSize(bool v) {
  autoSize_ = v;
  AdjustSize();
}
void TLabel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}
void TLabel::SetLayout(TTextLayout l) {
  layout_ = l;
  Invalidate();
}
void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  AdjustSize();
  Invalidate();
}
void TLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
void TLabel::SetShowAccelChar(bool v) {
  showAccelChar_ = v;
  AdjustSize();
  Invalidate();
}
void TLabel::TextChanged() {
  AdjustSize();
  Invalidate();
}
void TLabel::FontChanged() {
  TControl::FontChanged();
  AdjustSize();
}
void TLabel::ColorChanged() { Invalidate(); }

// --------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* g = new detail::GroupFrame;
  impl->widget = g;
  // The frame is also the client widget.
  impl->client = g;
  InitControl(impl, 185, 105);
}

void TGroupBox::TextChanged() { WidgetOf<QGroupBox>(impl_)->setTitle(ToQ(text_)); }

// -------------------------------------------------------------- TScrollBar

namespace {

class ScrollWidget : public QScrollBar {
 public:
  // Runs after a mouse release, and after a key release that is not an auto-repeat, and reports
  // scEndScroll.
  std::function<void()> ended;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QScrollBar::mouseReleaseEvent(e);
    if (ended) ended();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    QScrollBar::keyReleaseEvent(e);
    if (ended && !e->isAutoRepeat()) ended();
  }
};

}  // namespace

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new detail::ControlImpl(this);
  auto* s = new ScrollWidget;
  s->setOrientation(Qt::Horizontal);
  s->setFocusPolicy(Qt::StrongFocus);
  impl->widget = s;
  // When actionTriggered fires, sliderPosition already holds the position the action leads to.
  // Page steps are worked out here from position_ and largeChange_ instead. Example: range 0–100
  // with no page, position 95 and largeChange 10 give scPageDown to 100. After OnScroll, the
  // slider is put at pos, clamped to the range.
  QObject::connect(s, &QScrollBar::actionTriggered, impl->Guard(), [this, s](int action) {
    TScrollCode code;
    int pos = s->sliderPosition();
    const int top = s->maximum();
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
      case QAbstractSlider::SliderPageStepAdd:
        code = scPageDown;
        pos = std::min(top, position_ + largeChange_);
        break;
      case QAbstractSlider::SliderPageStepSub:
        code = scPageUp;
        pos = std::max(min_, position_ - largeChange_);
        break;
      case QAbstractSlider::SliderToMinimum: code = scTop; break;
      case QAbstractSlider::SliderToMaximum: code = scBottom; break;
      case QAbstractSlider::SliderMove: code = scTrack; break;
      // Any other action is ignored and OnScroll is not called.
      default: return;
    }
    if (OnScroll) OnScroll(this, code, pos);
    s->setSliderPosition(std::clamp(pos, min_, std::max(min_, top)));
  });
  QObject::connect(s, &QScrollBar::valueChanged, impl->Guard(), [this](int v) {
    // Ignored while Apply pushes values into the widget, and when the value has not moved.
    if (applying_ || v == position_) return;
    position_ = v;
    if (OnChange) OnChange(this);
  });
  QObject::connect(s, &QScrollBar::sliderReleased, impl->Guard(), [this] {
    // scPosition reports the final position when the user lets go of the thumb.
    int pos = position_;
    if (OnScroll) OnScroll(this, scPosition, pos);
  });
  s->ended = [this] {
    int pos = position_;
    if (OnScroll) OnScroll(this, scEndScroll, pos);
  };
  InitControl(impl, 121, 17);
  Apply();
}

void TScrollBar::SetKind(TScrollBarKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  WidgetOf<QScrollBar>(impl_)->setOrientation(kind == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
  // Swaps width and height, so the bar turns without changing its size.
  SetBounds(left_, top_, height_, width_);
}

void TScrollBar::SetParams(int position, int min, int max) {
  min_ = min;
  // A max below min is raised to min. With a page size, the highest position is max - page + 1.
  // Example: min 0, max 100 and page 10 give 91, so a position of 95 becomes 91.
  max_ = std::max(min, max);
  const int top = std::max(min_, pageSize_ > 0 ? max_ - pageSize_ + 1 : max_);
  position = std::clamp(position, min_, top);
  const bool moved = position != position_;
  position_ = position;
  Apply();
  // OnChange fires only when the position moved, and only after the widget has been updated.
  if (moved && OnChange) OnChange(this);
}

void TScrollBar::SetPageSize(int v) {
  // A negative page size becomes 0, and the position is clamped again against the new top.
  pageSize_ = std::max(0, v);
  SetParams(position_, min_, max_);
}

void TScrollBar::SetSmallChange(int v) {
  smallChange_ = v;
  Apply();
}

void TScrollBar::SetLargeChange(int v) {
  largeChange_ = v;
  Apply();
}

void TScrollBar::Apply() {
  auto* s = WidgetOf<QScrollBar>(impl_);
  // Returns while there is no widget yet.
  if (!s) return;
  applying_ = true;
  const int top = std::max(min_, pageSize_ > 0 ? max_ - pageSize_ + 1 : max_);
  s->setRange(min_, top);
  s->setSingleStep(std::max(1, smallChange_));
  // The page step is the page size when one is set and largeChange otherwise. Both steps are at
  // least 1.
  s->setPageStep(std::max(1, pageSize_ > 0 ? pageSize_ : largeChange_));
  s->setValue(position_);
  applying_ = false;
}

}  // namespace tw::vcl
