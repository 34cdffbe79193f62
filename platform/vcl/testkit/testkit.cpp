// The test kit: events fed through the application's event dispatch as the
// window system feeds them, scripted answers for dialogs, and grabs.

#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QEnterEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/vcl/impl/qt_common.h"
#include "platform/vcl/scripted_dialogs.h"
#include "platform/vcl/testkit/testkit.h"

// Qt lets this class mark hand-made events as coming from the window system
// (its name is a friend of QEvent), so that focus follows a click as it does
// for a real one.
QT_BEGIN_NAMESPACE
class QSpontaneKeyEvent {
 public:
  static void setSpontaneous(QEvent* e) { e->setSpontaneous(); }
};
QT_END_NAMESPACE

namespace tw::vcl {
namespace {

// The mouse as the kit's hand holds it. The scripted answers of the dialogs
// live in the window layer (scripted_dialogs.h).
struct Kit {
  // Called on every mouse, key and wheel event the kit builds; the enter, leave, input method and
  // drop events are sent without it.
  Qt::MouseButtons held;
  // Being a QPointer, it reads as null if the grabbed widget is destroyed between press and
  // release, and SendMouse then picks a target afresh.
  QPointer<QWidget> grabbed;  // the widget a press went to, until the release
  // Each mouse event adds 10 before it is sent, so the first carries 1010 and the next 1020; wheel
  // events carry no timestamp from here.
  ulong timestamp = 1000;
};

// Built on first use and never deleted, so every call in the process shares one held-button state
// and one grab.
Kit& K() {
  static auto* kit = new Kit;
  return *kit;
}

// The widget whose coordinates are the control's client coordinates and
// which receives its mouse events.
QWidget* MouseWidget(TControl* c) {
  detail::ControlImpl* impl = c->Impl();
  // The last live entry of eventWidgets wins; entries whose widget is gone read as null and are
  // skipped, and with none left the control's own widget is used.
  for (auto it = impl->eventWidgets.rbegin(); it != impl->eventWidgets.rend(); ++it) {
    if (*it) return *it;
  }
  return impl->widget;
}

Qt::MouseButton QtButton(TMouseButton b) {
  // mbLeft and any value other than right or middle map to the left button.
  return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

Qt::KeyboardModifiers QtMods(TShiftState s) {
  // Only shift, ctrl and alt carry over; other bits of the shift state are dropped.
  Qt::KeyboardModifiers m;
  if (s & ssShift) m |= Qt::ShiftModifier;
  if (s & ssCtrl) m |= Qt::ControlModifier;
  if (s & ssAlt) m |= Qt::AltModifier;
  return m;
}

// Delivers a mouse event as the window system does: a press goes to the
// deepest widget under the pointer, which then gets every event until the
// release.
void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, TShiftState shift) {
  // With no widget nothing is sent and the grab is left as it was.
  if (!w) return;
  // Taken before the target changes, so whichever widget receives the event gets the same screen
  // point in its own coordinates.
  const QPoint global = w->mapToGlobal(pos);
  Kit& k = K();
  QWidget* target = w;
  // A release, or a move with a button held, goes to the widget that took the press; anything else
  // goes to the deepest child under the point, or to w when there is none.
  if (k.grabbed && (type == QEvent::MouseButtonRelease || (type == QEvent::MouseMove && k.held != Qt::NoButton))) {
    target = k.grabbed;
  } else if (QWidget* child = w->childAt(pos)) {
    target = child;
  }
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) k.grabbed = target;
  // MouseUp clears its button from held before calling here, so the grab ends only with the last
  // button. With left and right both down, releasing right keeps the grab.
  if (type == QEvent::MouseButtonRelease && k.held == Qt::NoButton) k.grabbed = nullptr;
  w = target;
  pos = w->mapFromGlobal(global);
  // The buttons state is the kit's held set, which includes the button on a press and excludes it
  // on its release, as MouseDown and MouseUp update it first.
  QMouseEvent me(type, QPointF(pos), QPointF(global), button, K().held, QtMods(shift));
  me.setTimestamp(K().timestamp += 10);
  QSpontaneKeyEvent::setSpontaneous(&me);
  // notify delivers at once, through the application's event filters, before this returns.
  QApplication::instance()->notify(w, &me);
}

QWidget* KeyWidget(TWinControl* target) {
  QWidget* w = target->Impl()->widget;
  QWidget* f = QApplication::focusWidget();
  // For a form, keys go to the focused widget when it sits in the form's window, else to the
  // form's widget.
  if (dynamic_cast<TForm*>(target)) return f && f->window() == w->window() ? f : w;
  if (f && (f == w || w->isAncestorOf(f))) return f;  // an in-place editor of the control
  // Keys go to the focus proxy when the focused widget is neither the control nor inside it.
  if (QWidget* proxy = w->focusProxy()) return proxy;
  return w;
}

void SendKey(TWinControl* target, WORD key, TShiftState shift, bool press) {
  // KeyChord supplies the Qt key, modifiers, scan code and the text the key types.
  const detail::KeyChord k = detail::QtKeyOf(key, shift);
  QKeyEvent ke(press ? QEvent::KeyPress : QEvent::KeyRelease, k.qtKey, k.mods, k.scanCode, 0, 0,
               press ? k.text : QString());
  QSpontaneKeyEvent::setSpontaneous(&ke);
  QApplication::instance()->notify(KeyWidget(target), &ke);
}

}  // namespace


namespace testkit {

void EnsureApplication() {
  detail::EnsureQtApplication();
  // Marks the scripted-dialog state active; RunLater, RunUntil, ProcessEvents and ShownWindows
  // call this too, so any of them is enough to start the kit.
  detail::Scripted().active = true;
}

void MouseDown(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
  // Added before sending so the press event already lists its own button as held.
  K().held |= QtButton(button);
  SendMouse(MouseWidget(control), QEvent::MouseButtonPress, QPoint(x, y), QtButton(button), shift);
}

void MouseMove(TControl* control, int x, int y, TShiftState shift) {
  SendMouse(MouseWidget(control), QEvent::MouseMove, QPoint(x, y), Qt::NoButton, shift);
}

void MouseUp(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
  // Removed before sending so a release of the last held button ends the grab in SendMouse.
  K().held &= ~QtButton(button);
  SendMouse(MouseWidget(control), QEvent::MouseButtonRelease, QPoint(x, y), QtButton(button), shift);
}

void Click(TControl* control, int x, int y, TMouseButton button, TShiftState shift) {
  MouseDown(control, x, y, button, shift);
  MouseUp(control, x, y, button, shift);
}

void Click(TControl* control) {
  QWidget* w = MouseWidget(control);
  // Aims at the middle of the mouse widget; a 75 by 23 widget is clicked at (37, 11).
  Click(control, w->width() / 2, w->height() / 2);
}

void DoubleClick(TControl* control, int x, int y, TShiftState shift) {
  // The window system reports a double click as press, release, double
  // click (in place of the second press), release.
  QWidget* w = MouseWidget(control);
  // The held set is toggled around each event so the two presses list the left button and the two
  // releases do not.
  K().held |= Qt::LeftButton;
  SendMouse(w, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, shift);
  K().held &= ~Qt::LeftButton;
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, shift);
  K().held |= Qt::LeftButton;
  SendMouse(w, QEvent::MouseButtonDblClick, QPoint(x, y), Qt::LeftButton, shift);
  K().held &= ~Qt::LeftButton;
  SendMouse(w, QEvent::MouseButtonRelease, QPoint(x, y), Qt::LeftButton, shift);
}

void Drag(TControl* control, TPoint from, TPoint to, TShiftState shift, int steps, TMouseButton button) {
  MouseDown(control, from.X, from.Y, button, shift);
  // At least one step, which keeps the division below from being by zero.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // Integer steps that land exactly on `to` at the last one: from (0,0) to (10,5) in 2 steps
    // moves to (5,2), then (10,5).
    MouseMove(control, from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps, shift);
  }
  MouseUp(control, to.X, to.Y, button, shift);
}

void Wheel(TControl* control, int x, int y, int delta, TShiftState shift) {
  QWidget* w = MouseWidget(control);
  // The wheel goes straight to the mouse widget, not to a child under the point nor to a grabbed
  // widget; the delta is a vertical angle delta with no pixel delta.
  QWheelEvent we(QPointF(x, y), QPointF(w->mapToGlobal(QPoint(x, y))), QPoint(), QPoint(0, delta), K().held,
                 QtMods(shift), Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&we);
  QApplication::instance()->notify(w, &we);
}

void Hover(TControl* control) {
  QWidget* w = MouseWidget(control);
  // Enters at local point (1,1); the event is not marked spontaneous.
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))));
  QApplication::instance()->notify(w, &e);
}

void Unhover(TControl* control) {
  QEvent e(QEvent::Leave);
  QApplication::instance()->notify(MouseWidget(control), &e);
}

void KeyDown(TWinControl* target, WORD key, TShiftState shift) { SendKey(target, key, shift, true); }
void KeyUp(TWinControl* target, WORD key, TShiftState shift) { SendKey(target, key, shift, false); }

void PressKey(TWinControl* target, WORD key, TShiftState shift) {
  // A key that closes and frees its window (a dialog's Enter or Escape)
  // leaves no control to release it on: the release goes only to a target
  // that is still there. Handles are never given out twice.
  const HWND handle = target->Handle();
  KeyDown(target, key, shift);
  // The handle was read before the press, so a target freed by it is told apart by FindControl no
  // longer giving it back.
  if (FindControl(handle) == target) KeyUp(target, key, shift);
}

void TypeText(TWinControl* target, const std::string& text) {
  const HWND handle = target->Handle();
  for (char c : text) {
    // Stops at the first character after the target was freed; the handle was taken once, before
    // the loop.
    if (FindControl(handle) != target) return;  // freed by an earlier key
    WORD vk = 0;
    TShiftState shift = 0;
    // A character with no virtual key is skipped without a press.
    if (detail::VirtualKeyOfChar(c, vk, shift)) PressKey(target, vk, shift);
  }
}

void CommitText(TWinControl* target, const std::string& text) {
  // Hands the text in as an input method commit, with no key events, to the widget KeyWidget
  // picks; characters TypeText skips can enter this way.
  QInputMethodEvent ime;
  ime.setCommitString(detail::ToQ(text));
  QApplication::instance()->notify(KeyWidget(target), &ime);
}

void ChooseMenuItem(TMenuItem* item) { detail::ChooseItem(item); }
// Queued in order, one answer per pop-up that is later shown.
void ChooseInNextPopup(TMenuItem* item) { detail::Scripted().popupAnswers.push_back(item); }
TPoint LastPopupPoint() { return detail::Scripted().lastPopup; }

void ChooseComboItem(TComboBox* combo, int index) {
  auto* c = static_cast<QComboBox*>(combo->Impl()->widget.data());
  // Setting the index first lets handlers reached through activated read the new item; activated
  // is the signal QComboBox gives for a choice by the user.
  c->setCurrentIndex(index);
  emit c->activated(index);
}

void ClickTab(TPageControl* pages, int index) {
  auto* tabs = static_cast<QTabWidget*>(pages->Impl()->widget.data());
  auto* bar = static_cast<QTabBar*>(detail::TabHeader(pages));
  // Where the tab shows (one scrolled out of sight: where it would be).
  const QRect shown = detail::ShownTabRect(pages, index);
  // An empty shown rect means the tab is scrolled out of sight, so the bar's own rect for the tab
  // gives the point; otherwise the shown rect is mapped from the tab widget into the bar.
  const QPoint p = shown.isEmpty() ? bar->tabRect(index).center() : bar->mapFrom(tabs, shown.center());
  K().held |= Qt::LeftButton;
  // Press and release go through SendMouse at one point, so a child of the bar under it receives
  // them in place of the bar.
  SendMouse(bar, QEvent::MouseButtonPress, p, Qt::LeftButton, 0);
  K().held &= ~Qt::LeftButton;
  SendMouse(bar, QEvent::MouseButtonRelease, p, Qt::LeftButton, 0);
}

void DropFiles(TForm* form, const std::vector<std::string>& files, TPoint at) {
  QWidget* frame = form->Impl()->widget;
  QWidget* client = form->Impl()->ClientWidget();
  // Both events are delivered synchronously below, so the data is deleted only after the drop has
  // been handled.
  auto* mime = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& f : files) urls << QUrl::fromLocalFile(detail::ToQ(f));
  mime->setUrls(urls);
  // The point is given in client coordinates and moved into the frame's, as both events go to the
  // frame.
  const QPoint p = client->mapTo(frame, QPoint(at.X, at.Y));
  QDragEnterEvent enter(p, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::instance()->notify(frame, &enter);
  // Dropped only when the frame accepted the drag enter; otherwise nothing more is sent.
  if (enter.isAccepted()) {
    QDropEvent drop(QPointF(p), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::instance()->notify(frame, &drop);
  }
  delete mime;
}

void AnswerNextMessageBox(int result) { detail::Scripted().messageAnswers.push_back(result); }

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::vector<MessageBoxRecord> out;
  // The swap empties the stored list, so each call returns only the boxes shown since the previous
  // call.
  out.swap(detail::Scripted().boxes);
  return out;
}

void AnswerNextFileDialog(const std::vector<std::string>& files, int filterIndex) {
  // The first field is true exactly when the file list is empty.
  detail::Scripted().fileAnswers.push_back(detail::FileAnswer{files.empty(), files, filterIndex});
}

FileDialogRecord LastFileDialog() { return detail::Scripted().lastFile; }
void AnswerNextColorDialog(TColor color) { detail::Scripted().colorAnswers.push_back(color); }
void AnswerNextSelectDirectory(const std::string& folder) { detail::Scripted().folderAnswers.push_back(folder); }
void WhenModal(std::function<void(TForm*)> action) { detail::Scripted().modalActions.push_back(std::move(action)); }
// Unlike WhenModal, which queues actions, this keeps a single action and each call replaces it.
void WhenUnscriptedModal(std::function<void(TForm*)> action) { detail::Scripted().unscriptedModal = std::move(action); }

std::vector<ShownWindow> ShownWindows() {
  EnsureApplication();
  std::vector<ShownWindow> shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Hidden and minimized top-level widgets are left out.
    if (!w->isVisible() || w->isMinimized()) continue;
    // Pop-up menus, tool tips and the like are no windows of their own.
    if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Desktop) continue;
    ShownWindow s;
    s.caption = detail::FromQ(w->windowTitle());
    // A message box lies over a form's window: its form only when the
    // form's widget is this window.
    auto* form = dynamic_cast<TForm*>(detail::ControlOfWidgetTree(w));
    // Set only when the form's own widget lies in this window, so a message box whose widget tree
    // leads to a form gets no form.
    if (form != nullptr && form->Impl()->widget && form->Impl()->widget->window() == w) s.form = form;
    s.modal = w->isModal();
    const QRect g = w->frameGeometry();
    // Right and bottom are left plus width and top plus height: a frame at (10,20) of 300 by 200
    // gives (10,20,310,220).
    s.bounds = Rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    shown.push_back(s);
  }
  return shown;
}

namespace {

// The text as drawn: "&x" shows as "x", "&&" as "&".
QString WithoutMarks(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A mark takes the next character as it stands: "&&a" gives "&a" and "&Save" gives "Save"; a
    // trailing "&" has nothing after it and is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// Gathers, for each visible caption in a window, the pixels its text needs against the room the
// widget gives it.
class CaptionWalk {
 public:
  explicit CaptionWalk(QWidget* top) : top_(top) {}

  // Depth first over child widgets, skipping separate windows and widgets hidden within the top
  // window; the widget passed in is not visited itself.
  void Walk(QWidget* w) {
    for (QObject* o : w->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (!child || child->isWindow() || !child->isVisibleTo(top_)) continue;
      Visit(child);
      Walk(child);
    }
  }

  std::vector<ShownCaption> captions;

 private:
  // The pixels of the widget cut off by its parent's right edge.
  static int CutByParent(const QWidget* w) {
    const QWidget* p = w->parentWidget();
    // A child 30 wide at x 90 in a 100-wide parent is cut by 20; a widget with no parent is cut by
    // 0.
    return p ? std::max(0, w->x() + w->width() - p->width()) : 0;
  }

  void Add(TControl* control, const std::string& part, const QString& text, int needed, int room) {
    // Empty text adds nothing, so controls without a caption never show up in the list.
    if (text.isEmpty()) return;
    captions.push_back(ShownCaption{control, part, detail::FromQ(text), needed, room});
  }

  // The vcl control shown by exactly this widget, else nullptr.
  static TControl* OwnControl(QWidget* w) {
    TControl* c = detail::ControlOfWidgetTree(w);
    // ControlOfWidgetTree can name the control of an ancestor; the widget check keeps the inner
    // widgets of a control from being counted as that control.
    return c && c->Impl() && c->Impl()->widget.data() == w ? c : nullptr;
  }

  void Visit(QWidget* w) {
    // Buttons, group boxes and tab widgets are judged by their Qt type, with or without a control
    // of their own; any other widget needs one.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return Button(b);
    if (auto* g = qobject_cast<QGroupBox*>(w)) return Group(g);
    if (auto* t = qobject_cast<QTabWidget*>(w)) return Tabs(t);
    TControl* c = OwnControl(w);
    if (!c) return;
    const QFontMetrics fm(w->font());
    if (auto* label = dynamic_cast<TLabel*>(c)) {
      // Marks are stripped only when the label shows accelerator characters; otherwise the caption
      // is measured as written.
      const QString text = label->ShowAccelChar() ? WithoutMarks(detail::ToQ(label->Caption())) : detail::ToQ(label->Caption());
      if (label->WordWrap()) {
        // Wraps into the label's width (at least 1) with a very tall box, so the height gives the
        // wrapped lines, compared with the label's height.
        const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, w->width()), 100000), Qt::TextWordWrap, text);
        Add(c, "lines", text, r.height(), w->height());
      } else {
        Add(c, "caption", text, fm.horizontalAdvance(text), w->width() - CutByParent(w));
      }
    } else if (auto* panel = dynamic_cast<TPanel*>(c)) {
      // Each side loses the border plus one bevel width for each bevel that is drawn: border 2
      // with both bevels of width 1 leaves a 100-wide panel 92 pixels.
      int inset = panel->BorderWidth();
      if (panel->BevelOuter() != bvNone) inset += panel->BevelWidth();
      if (panel->BevelInner() != bvNone) inset += panel->BevelWidth();
      const QString text = WithoutMarks(detail::ToQ(panel->Caption()));
      Add(c, "caption", text, fm.horizontalAdvance(text), w->width() - 2 * inset - CutByParent(w));
    } else if (auto* speed = dynamic_cast<TSpeedButton*>(c)) {
      const QString text = WithoutMarks(detail::ToQ(speed->Caption()));
      if (text.isEmpty()) return;
      // Measured with a 1 by 1 bitmap whose canvas takes the button's font.
      TBitmap measure;
      measure.SetSize(1, 1);
      measure.Canvas()->Font()->Assign(*speed->Font());
      int room = w->width() - 2 - CutByParent(w);
      TBitmap* glyph = speed->Glyph();
      const bool beside = speed->Layout() == blGlyphLeft || speed->Layout() == blGlyphRight;
      // A glyph beside the text takes one frame's width plus 4: a 64-wide glyph holding 4 frames
      // takes 20. NumGlyphs is held to at least 1 against division by zero.
      if (!glyph->Empty() && beside) room -= glyph->Width() / std::max(1, speed->NumGlyphs()) + 4;
      Add(c, "caption", text, measure.Canvas()->TextWidth(detail::FromQ(text)), room);
    }
  }

  void Button(QAbstractButton* b) {
    // Tool buttons are never reported.
    if (qobject_cast<QToolButton*>(b)) return;  // the arrows of up-downs and tab bars
    const QString text = WithoutMarks(b->text());
    // The style's contents rect for a check box, a radio button or else a push button gives the
    // room.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b)) element = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(b)) element = QStyle::SE_RadioButtonContents;
    QStyleOptionButton opt;
    opt.initFrom(b);
    // The style gets the text with its marks, while the width needed is measured without them.
    opt.text = b->text();
    const QRect contents = b->style()->subElementRect(element, &opt, b);
    const int room = contents.width() - CutByParent(b);
    const int needed = QFontMetrics(b->font()).horizontalAdvance(text);
    if (TControl* own = OwnControl(b)) return Add(own, "caption", text, needed, room);
    // An item of a radio group.
    TControl* group = detail::ControlOfWidgetTree(b);
    // The index counts the radio buttons before this one among its parent's children, so the third
    // one is reported as "item 2" of the group.
    int index = 0;
    for (QObject* o : b->parentWidget()->children()) {
      if (o == b) break;
      if (qobject_cast<QRadioButton*>(o)) ++index;
    }
    Add(group, "item " + std::to_string(index), text, needed, room);
  }

  // The top of the ink of what a child of a group shows first: its text's
  // (one line, centred in a button and at the top of a label), else its own
  // top edge (an edit, a list).
  static int InkTop(QWidget* child) {
    QString text;
    bool top = false;
    if (auto* b = qobject_cast<QAbstractButton*>(child)) {
      text = WithoutMarks(b->text());
    } else if (auto* label = dynamic_cast<TLabel*>(OwnControl(child))) {
      text = WithoutMarks(detail::ToQ(label->Caption()));
      top = true;
    }
    if (text.isEmpty()) return child->y();
    const QFontMetrics fm(child->font());
    // A button's line is centred and a label's is at its top: a button at y 40, 25 high, with a
    // 15-pixel font line starts at 45.
    const int lineTop = child->y() + (top ? 0 : std::max(0, (child->height() - fm.height()) / 2));
    // The ascent finds the baseline and the tight bounding rect's top, above the baseline and so
    // negative, moves up to the first ink.
    return lineTop + fm.ascent() + fm.tightBoundingRect(text).top();
  }

  void Group(QGroupBox* g) {
    const QString title = WithoutMarks(g->title());
    if (title.isEmpty()) return;
    TControl* c = detail::ControlOfWidgetTree(g);
    auto* frame = dynamic_cast<detail::GroupFrame*>(g);
    QRect label;
    if (frame) {
      // A GroupFrame gives its own title rect; any other group box asks the style for its label
      // rect.
      label = frame->TitleRect();
    } else {
      QStyleOptionGroupBox opt;
      opt.initFrom(g);
      opt.text = g->title();
      opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    }
    const QFontMetrics fm(g->font());
    // Room is the width less the label's left inset on both sides (never below 0) and less what
    // the parent cuts.
    Add(c, "title", title, fm.horizontalAdvance(title), g->width() - 2 * std::max(0, label.left()) - CutByParent(g));
    // The ink of the title above the ink of the group's highest control, a
    // pixel apart.
    int firstRow = INT_MAX;
    for (QObject* o : g->children()) {
      auto* child = qobject_cast<QWidget*>(o);
      if (!child || child->isWindow() || !child->isVisibleTo(top_)) continue;
      // The group's first row is the highest ink top among its visible children.
      firstRow = std::min(firstRow, InkTop(child));
    }
    // The baseline plus the tight rect's bottom is the lowest ink of the title; the check is added
    // only when the group has a visible child.
    const int titleInk = label.top() + fm.ascent() + fm.tightBoundingRect(title).bottom();
    if (firstRow != INT_MAX) Add(c, "title above its first row", title, titleInk + 1, firstRow);
  }

  void Tabs(QTabWidget* tabs) {
    auto* pages = dynamic_cast<TPageControl*>(OwnControl(tabs));
    if (!pages) return;
    QWidget* header = detail::TabHeader(pages);
    for (int i = 0; i < tabs->count(); ++i) {
      // Hidden tabs are left out, while their indices still count.
      if (!tabs->isTabVisible(i)) continue;
      // The text with the space the style keeps around it in a tab, and what
      // of the tab shows.
      const QString text = WithoutMarks(tabs->tabText(i));
      const int needed = QFontMetrics(header->font()).horizontalAdvance(text) +
                         header->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, header);
      Add(pages, "tab " + std::to_string(i), text, needed, detail::ShownTabRect(pages, i).width());
    }
  }

  QWidget* top_;
};

}  // namespace

std::vector<ShownCaption> ShownCaptions(TWinControl* window) {
  // A null window, or one without an implementation or widget, gives an empty list.
  QWidget* w = window && window->Impl() ? window->Impl()->widget.data() : nullptr;
  if (!w) return {};
  // Pending events are handled first, so the sizes measured are the ones shown.
  ProcessEvents();
  // Visibility is judged against the widget's top window, so a control hidden by a hidden ancestor
  // within it is skipped.
  CaptionWalk walk(w->window());
  walk.Walk(w);
  return walk.captions;
}

std::string ToolTip(TControl* control) {
  QWidget* w = control->Impl() ? control->Impl()->widget.data() : nullptr;
  // A control without a widget gives an empty string.
  return w ? detail::FromQ(w->toolTip()) : std::string();
}

void RunLater(std::function<void()> action) {
  EnsureApplication();
  // A zero-time single shot runs on a later pass of whatever event loop is running then, such as a
  // modal loop entered after this call.
  QTimer::singleShot(0, [action = std::move(action)] { action(); });
}

bool RunUntil(const std::function<bool()>& condition, int boundMs) {
  EnsureApplication();
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    // Each pass handles events for up to 5 ms, drains messages and runs idle handlers before
    // testing the condition.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    detail::DrainMessages();
    detail::RunIdleHandlers();
    if (condition()) return true;
    // Once the bound has passed, the condition is tested once more and returned; a bound of 0
    // gives one pass.
    if (clock.elapsed() >= boundMs) return condition();
    QThread::msleep(1);
  }
}

void ProcessEvents() {
  EnsureApplication();
  // Three rounds, so work posted by handlers in one round is taken up in the next.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    detail::DrainMessages();
  }
}

namespace {

// A grabbed picture into a bitmap; false when there is none.
bool CopyImage(const QImage& grabbed, TBitmap& picture) {
  // RGB32 gives 4 bytes a pixel, which the row copy below relies on; a null image gives false and
  // leaves the bitmap as it was.
  const QImage image = grabbed.convertToFormat(QImage::Format_RGB32);
  if (image.isNull()) return false;
  picture.SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    std::memcpy(picture.ScanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
  }
  return true;
}

}  // namespace

bool Grab(TControl* control, TBitmap& picture) {
  // Pending events are handled before the widget is rendered.
  ProcessEvents();
  QWidget* w = control->Impl() ? control->Impl()->widget.data() : nullptr;
  if (!w) return false;
  return CopyImage(w->grab().toImage(), picture);
}

bool GrabMenu(TMenuItem* item, TBitmap& picture) {
  auto* menu = qobject_cast<QMenu*>(detail::SubmenuWidget(item));
  if (!menu) return false;
  // Its items as it shows them when it opens.
  emit menu->aboutToShow();
  menu->ensurePolished();
  menu->adjustSize();
  return CopyImage(menu->grab().toImage(), picture);
}

TRect MenuItemBounds(TMenuItem* item) {
  // The bounds are in the coordinates of the parent's menu; an item without a parent, or whose
  // parent has no menu widget, gives an empty rect.
  auto* menu = item->Parent() ? qobject_cast<QMenu*>(detail::SubmenuWidget(item->Parent())) : nullptr;
  if (!menu) return TRect{};
  const QRect r = menu->actionGeometry(detail::ActionOf(item));
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

bool GrabToPng(TControl* control, const std::string& path) {
  TBitmap picture;
  // No file is written when the grab fails.
  return Grab(control, picture) && picture.SaveToFile(path);
}

namespace {

xcb_connection_t* X11Connection() {
  // No application, or a platform other than X11, gives no connection.
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool GrabScreen(TControl* control, TBitmap& picture) {
  // On any platform other than xcb this renders the widget instead of reading the screen.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return Grab(control, picture);
  ProcessEvents();
  QWidget* w = control->Impl() ? control->Impl()->widget.data() : nullptr;
  if (!w || !w->window()->windowHandle()) return false;
  // A round trip to the server, whose reply is only freed, so that requests sent earlier have been
  // handled before the grab.
  if (xcb_connection_t* c = X11Connection()) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  QWidget* top = w->window();
  // The widget's offset in its top window; the grab reads the top window at that offset, at the
  // widget's size.
  const QPoint at = w->mapTo(top, QPoint(0, 0));
  // The form's window as the server has it, inferior windows included.
  return CopyImage(
      top->windowHandle()->screen()->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height()).toImage(),
      picture);
}

bool GrabScreenToPng(TControl* control, const std::string& path) {
  TBitmap picture;
  return GrabScreen(control, picture) && picture.SaveToFile(path);
}

std::vector<X11Child> X11Children(TWinControl* control) {
  std::vector<X11Child> children;
  xcb_connection_t* c = X11Connection();
  QWidget* w = control->Impl() ? control->Impl()->widget.data() : nullptr;
  // Empty without an X11 connection, a widget, or the xcb platform.
  if (!c || !w || QGuiApplication::platformName() != QLatin1String("xcb")) return children;
  const auto window = static_cast<xcb_window_t>(w->internalWinId());
  // A widget without a native window has id 0 and gives no children.
  if (window == 0) return children;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  if (!tree) return children;
  const xcb_window_t* ids = xcb_query_tree_children(tree);
  // The server lists the children in stacking order, the lowest first.
  for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
    X11Child child;
    child.window = ids[i];
    // A child whose geometry reply fails keeps its default position and size.
    if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, ids[i]), nullptr)) {
      child.x = g->x;
      child.y = g->y;
      child.width = g->width;
      child.height = g->height;
      free(g);
    }
    if (auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, ids[i]), nullptr)) {
      // Mapped covers viewable and unviewable, where the child is mapped but an ancestor is not;
      // only unmapped gives false.
      child.mapped = a->map_state == XCB_MAP_STATE_VIEWABLE || a->map_state == XCB_MAP_STATE_UNVIEWABLE;
      free(a);
    }
    children.push_back(child);
  }
  // Each xcb reply is freed here once read.
  free(tree);
  return children;
}

}  // namespace testkit
}  // namespace tw::vcl
