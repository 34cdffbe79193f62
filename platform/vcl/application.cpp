// The application: the Qt application object with the layer's event routing
// (mouse and key events reach the controls in the order of the original
// platform), the window-message queue (posting from any thread, delivery on
// the user-interface thread in posting order), the application and screen
// objects.

#include <sys/eventfd.h>
#include <unistd.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleFactory>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/rt/mpsc_queue.h"
#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {
namespace detail {
namespace {

// ------------------------------------------------------- widget registry

std::unordered_map<const QWidget*, TControl*>& EventWidgets() {
  // Maps each widget registered by AddEventWidget to its control; ControlImpl's destructor removes
  // the entries. It is made with new and never deleted, so it is not destroyed at program exit.
  static auto* map = new std::unordered_map<const QWidget*, TControl*>;
  return *map;
}

// --------------------------------------------------------- idle handlers

struct IdleHandlers {
  // Pairs of id and handler, in the order they were added. Ids come from nextId and are never
  // reused, so removing one handler cannot make another handler's id point elsewhere.
  std::vector<std::pair<int, std::function<void()>>> list;
  int nextId = 1;
  // Set while RunIdleHandlers runs, so a nested call from a handler that spins the event loop
  // returns at once.
  bool running = false;
};

IdleHandlers& Idle() {
  static auto* idle = new IdleHandlers;
  return *idle;
}

// ------------------------------------------------------------ messages

struct Posted {
  // Looked up again at delivery, so a message whose window was unregistered after posting is
  // dropped. Its reply still gets a value.
  std::uintptr_t handle;
  TMessage message;
  std::shared_ptr<std::promise<LRESULT>> reply;  // SendMessage from another thread
};

// Maps handles to controls under a mutex. Posted messages travel through a bounded multi-producer
// queue to the user-interface thread, which is woken through an eventfd that the Qt loop watches
// once Start has run.
class MessageQueue {
 public:
  // Handles are registered on the user-interface thread and read by posters.
  std::uintptr_t Register(TWinControl* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Handles start at 0x10000 and rise by 4. next_ never goes back, so a handle is never given
    // out twice, and a stale handle finds nothing.
    const std::uintptr_t h = next_;
    next_ += 4;
    handles_[h] = c;
    return h;
  }
  void Unregister(std::uintptr_t h) {
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.erase(h);
  }
  TWinControl* Find(std::uintptr_t h) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(h);
    return it == handles_.end() ? nullptr : it->second;
  }
  // Any thread; never waits for the delivery. False for a window that is gone
  // and when the queue is full (the delivery has fallen far behind).
  bool Post(std::uintptr_t h, const TMessage& m, std::shared_ptr<std::promise<LRESULT>> reply = nullptr) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // This check only avoids queueing for a handle that is already gone. The window can still be
      // unregistered before delivery; Drain covers that by looking the handle up again.
      if (!handles_.count(h)) return false;
    }
    // A full queue refuses the message instead of blocking the poster. A cross-thread SendMessage
    // then returns 0.
    if (!queue_.Push(Posted{h, m, std::move(reply)})) return false;
    Wake();
    return true;
  }
  void Wake() {
    const std::uint64_t one = 1;
    if (fd_ >= 0) {
      // Adds 1 to the eventfd counter. Before Start, fd_ is -1, so posts are only queued and
      // Start's own wake delivers them.
      ssize_t ignored = write(fd_, &one, sizeof one);
      (void)ignored;
    }
  }
  // Delivers every queued message in order (user-interface thread).
  void Drain() {
    if (fd_ >= 0) {
      std::uint64_t count = 0;
      // Reading resets the eventfd counter to zero, so several wakes before one Drain cost a
      // single notification. The descriptor is non-blocking, so a Drain with no pending wake, as
      // from ProcessMessages, does not stall.
      ssize_t ignored = read(fd_, &count, sizeof count);
      (void)ignored;
    }
    // A post still being written is delivered after its poster's wake-up.
    Posted p;
    while (queue_.Pop(p)) {
      TWinControl* target = Find(p.handle);
      if (target) Dispatch::WndProc(target, p.message);
      // The reply is set even when the window is gone. A waiting SendMessage caller is released
      // with the message's Result as it stands.
      if (p.reply) p.reply->set_value(p.message.Result);
    }
  }
  void Start() {
    // The descriptor is non-blocking and closed on exec. If eventfd fails, fd_ stays negative,
    // Wake does nothing, and messages arrive only through explicit DrainMessages calls such as
    // ProcessMessages.
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Drain(); });
    Wake();  // messages posted before the start
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, TWinControl*> handles_;
  // Windows keeps 10000 posted messages a queue; this holds a few more.
  MpscQueue<Posted> queue_{16384};
  std::uintptr_t next_ = 0x10000;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

MessageQueue& Queue() {
  // Created on first use and never deleted, like the other registries in this file.
  static auto* q = new MessageQueue;
  return *q;
}

// Set by EnsureQtApplication to the thread that created the QApplication. Until then it holds the
// default id, which equals no running thread, so IsUserInterfaceThread is false everywhere.
std::atomic<std::thread::id> g_uiThread{};

// ------------------------------------------------------- event routing

// The control pressed with the left button (for its click on release).
QPointer<QWidget> g_pressWidget;
// Works with g_pressWidget: a left-button release counts as a click only on the same control and
// widget that took the press. It is cleared by a double click, by a release, and by ControlImpl's
// destructor.
TControl* g_pressControl = nullptr;
// A counter rather than a flag, so a press delivered while another is still being handled keeps it
// above zero until both return.
int g_mousePressing = 0;
// True while DeliverRawKey sends a key, so Key passes that key straight to the widget instead of
// routing it through the control events a second time.
bool g_rawKey = false;

// Any other button, side buttons included, maps to mbLeft.
TMouseButton ButtonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return mbRight;
  if (b == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}

// Returns the text after the first '|', or the whole hint when there is none: "Save|Saves the
// file" gives "Saves the file".
std::string LongHint(const std::string& hint) {
  const auto bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// Walks up the parents to the first control with a non-empty hint; "" when none has one.
std::string HintOf(TControl* c) {
  for (; c; c = c->Parent()) {
    if (!c->Hint().empty()) return LongHint(c->Hint());
  }
  return "";
}

// Both checks are needed. A handler can free the control while its widget is only deleted later,
// so the widget must still exist and must still be registered to the same control.
bool IsAlive(const QPointer<QWidget>& w, TControl* c) { return w && ControlOfEventWidget(w) == c; }

// Finds the nearest control, from c upward, that has a popup menu. owner receives that control,
// and is left untouched when none is found.
TPopupMenu* PopupFor(TControl* c, TControl** owner) {
  for (; c; c = c->Parent()) {
    if (c->PopupMenu()) {
      *owner = c;
      return c->PopupMenu();
    }
  }
  return nullptr;
}

class VclApplication : public QApplication {
 public:
  VclApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  // Turns mouse, wheel, key, hover and focus events into control events. Every other event, and
  // events for widgets that have no control, go to Qt unchanged.
  bool notify(QObject* receiver, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        if (receiver->isWidgetType()) {
          auto* w = static_cast<QWidget*>(receiver);
          // Only a widget registered by AddEventWidget itself gets control mouse events. Mouse
          // events of other widgets go to Qt as they are.
          if (TControl* c = ControlOfEventWidget(w)) return Mouse(c, w, static_cast<QMouseEvent*>(e));
        }
        break;
      case QEvent::Wheel:
        if (receiver->isWidgetType()) {
          // A handled wheel event is consumed. An unhandled one continues to Qt, so the widget can
          // still scroll.
          if (Wheel(static_cast<QWidget*>(receiver), static_cast<QWheelEvent*>(e))) return true;
        }
        break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Key always returns its own result, so widget key events never reach the default notify
        // below.
        if (receiver->isWidgetType()) return Key(static_cast<QWidget*>(receiver), static_cast<QKeyEvent*>(e));
        break;
      case QEvent::Enter:
      case QEvent::Leave:
        if (receiver->isWidgetType()) {
          if (TControl* c = ControlOfEventWidget(static_cast<QWidget*>(receiver))) Hover(c, e->type() == QEvent::Enter);
        }
        break;
      case QEvent::FocusIn:
        if (receiver->isWidgetType()) {
          // Qt's focus handling runs first, so the widget already has focus when Focus updates the
          // form's active control and dispatches exit and enter.
          const bool r = QApplication::notify(receiver, e);
          Focus(static_cast<QWidget*>(receiver));
          return r;
        }
        break;
      default:
        break;
    }
    return QApplication::notify(receiver, e);
  }

 private:
  // Lets Qt handle the event first. Then, if the widget was enabled and both it and the control
  // still exist, dispatches the press, double click, release (with click and context menu) or move
  // to the control. Returns true in that case, or Qt's result when the control events are skipped.
  bool Mouse(TControl* c, QWidget* w, QMouseEvent* me) {
    QPointer<QWidget> guard(w);
    const QEvent::Type type = me->type();
    const TMouseButton button = ButtonOf(me->button());
    const int x = static_cast<int>(me->position().x());
    const int y = static_cast<int>(me->position().y());
    const QPoint global = me->globalPosition().toPoint();
    TShiftState shift = ShiftOf(me->modifiers(), me->buttons());
    // Sampled before Qt's handling, so the enabled state is the one the widget had when the event
    // arrived.
    const bool enabled = w->isEnabled();
    // The widget's own handling comes first, as the original platform's
    // default window procedure runs before the control's events.
    const bool pressing = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // Raised only around Qt's own handling of presses and double clicks, which is what
    // InMousePress reports.
    if (pressing) ++g_mousePressing;
    const bool result = QApplication::notify(w, me);
    if (pressing) --g_mousePressing;
    if (!enabled || !IsAlive(guard, c)) return result;
    switch (type) {
      case QEvent::MouseButtonPress:
        if (button == mbLeft) {
          g_pressWidget = w;
          g_pressControl = c;
        }
        Dispatch::MouseDown(c, button, shift, x, y);
        break;
      case QEvent::MouseButtonDblClick:
        // Clearing the pending press stops the following release from clicking again. The control
        // gets DblClick, then a MouseDown with ssDouble if it survived.
        g_pressControl = nullptr;
        Dispatch::DblClick(c);
        if (IsAlive(guard, c)) Dispatch::MouseDown(c, button, shift | ssDouble, x, y);
        break;
      case QEvent::MouseButtonRelease: {
        // Clicks only when the left button comes up over the control and widget that took the
        // press, ClickOnRelease agrees, and the point lies inside the widget. A release at x = -1
        // or at x = width() does not click.
        if (button == mbLeft && g_pressControl == c && g_pressWidget == w) {
          g_pressControl = nullptr;
          if (Dispatch::ClickOnRelease(c) && x >= 0 && y >= 0 && x < w->width() && y < w->height()) {
            Dispatch::Click(c);
          }
        }
        if (IsAlive(guard, c)) Dispatch::MouseUp(c, button, shift, x, y);
        // The context menu opens on a right release inside the widget, after MouseUp, and only if
        // the control survived MouseUp.
        if (button == mbRight && IsAlive(guard, c) && x >= 0 && y >= 0 && x < w->width() && y < w->height()) {
          TControl* owner = nullptr;
          TPopupMenu* menu = PopupFor(c, &owner);
          // An edit without a menu of its own shows its standard one.
          QWidget* main = c->Impl() ? c->Impl()->widget.data() : nullptr;
          // A menu inherited from a parent gives way to the standard menu of a line edit, plain
          // text edit or combo box. A menu set on the control itself still wins.
          if (owner != c && main && HasOwnContextMenu(main)) menu = nullptr;
          // Menus with AutoPopup off are left for the control's own code to show.
          if (menu && menu->AutoPopup()) {
            menu->SetPopupComponent(owner);
            menu->Popup(global.x(), global.y());
          }
        }
        break;
      }
      case QEvent::MouseMove:
        Dispatch::MouseMove(c, shift, x, y);
        break;
      default:
        break;
    }
    return true;
  }

  // Uses the vertical delta, or the horizontal one when there is no vertical movement: (0, 120)
  // and (120, 0) both give 120. Offers it to the control of the widget, then to each parent, until
  // one handles it. A zero delta, or no control in this window, leaves the event to Qt.
  bool Wheel(QWidget* w, QWheelEvent* we) {
    TControl* c = ControlOfWidgetTree(w);
    if (!c) return false;
    const QPoint d = we->angleDelta();
    const int delta = d.y() != 0 ? d.y() : d.x();
    if (delta == 0) return false;
    const TShiftState shift = ShiftOf(we->modifiers(), we->buttons());
    const QPoint g = we->globalPosition().toPoint();
    for (; c; c = c->Parent()) {
      if (Dispatch::Wheel(c, shift, delta, Point(g.x(), g.y()))) return true;
    }
    return false;
  }

  // Entering sets the application hint from the control or its nearest parent with a hint; leaving
  // clears it. SetHint fires OnHint only when the text actually changes.
  void Hover(TControl* c, bool enter) {
    if (enter) {
      Application->SetHint(HintOf(c));
      if (c->OnMouseEnter) c->OnMouseEnter(c);
    } else {
      Application->SetHint("");
      if (c->OnMouseLeave) c->OnMouseLeave(c);
    }
  }

  // Sets the form's active control to the control that owns the focused widget, without the
  // setter's own notification. Then dispatches exit to the previous control and enter to the new
  // one. Nothing happens for a form itself, for a control outside any form, or for the control
  // that is already active.
  void Focus(QWidget* w) {
    auto* c = dynamic_cast<TWinControl*>(ControlOfWidgetTree(w));
    if (!c) return;
    TForm* form = GetParentForm(c);
    if (!form || form == c || form->ActiveControl() == c) return;
    TWinControl* old = form->ActiveControl();
    Dispatch::SetActiveControlQuiet(form, c);
    if (old) Dispatch::DoExit(old);
    Dispatch::DoEnter(c);
  }

  // A press becomes the control's key-down and key-press events, and a release its key-up, each
  // previewed by the form first. Whatever remains, possibly changed, then goes to the widget.
  bool Key(QWidget* w, QKeyEvent* ke) {
    // Keys of pop-up lists and menus, and keys sent by the layer itself, go
    // straight to their widget.
    if (g_rawKey || (w->window() && w->window()->windowType() == Qt::Popup)) return QApplication::notify(w, ke);
    auto* target = dynamic_cast<TWinControl*>(ControlOfWidgetTree(w));
    if (!target) return QApplication::notify(w, ke);
    // A key of 0 skips the key-down and key-up events; a press still goes on to the character
    // step.
    WORD key = VirtualKeyOf(ke->key(), ke->modifiers(), ke->nativeScanCode(), ke->text());
    const TShiftState shift = ShiftOf(ke->modifiers(), QGuiApplication::mouseButtons());
    // A handler may free the control (a dialog that closes on a key) while
    // its widget is only deleted later: the control is looked up by its
    // handle, which is never given out twice, before each further step.
    QPointer<QWidget> guard(w);
    const HWND handle = target->Handle();
    // Checked again after each handler: the widget still exists, and the handle still resolves to
    // the same control.
    auto alive = [&] { return guard && FindControl(handle) == target; };
    if (ke->type() == QEvent::KeyRelease) {
      // Auto-repeated releases get no KeyUp, so a held key produces one KeyUp, at its final
      // release.
      if (ke->isAutoRepeat() || key == 0) return QApplication::notify(w, ke);
      TForm* form = GetParentForm(target);
      // When a handler sets key to 0, the release is swallowed and Qt never sees it.
      if (form && form != target && form->KeyPreview()) Dispatch::KeyUp(form, key, shift);
      if (key != 0 && alive()) Dispatch::KeyUp(target, key, shift);
      if (key == 0 || !alive()) return true;
      return QApplication::notify(w, ke);
    }
    // Tab without Ctrl or Alt, Shift+Tab included, goes to Qt's focus chain unless the control
    // asks for Tab.
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt)) && !Dispatch::WantsKey(target, VK_TAB)) {
      return QApplication::notify(w, ke);  // moves the focus
    }
    // True when a menu shortcut, a dialog button or a key-down handler consumed the key.
    if (key != 0 && RouteKeyDown(target, key, shift)) return true;
    if (!alive()) return true;
    const QString text = ke->text();
    // Only a single character from 1 to 127 reaches KeyPress. Other text, such as accented letters
    // or multi-character text, goes to the widget untouched.
    if (text.size() == 1 && text[0].unicode() >= 1 && text[0].unicode() < 128) {
      char ch = static_cast<char>(text[0].unicode());
      const char typed = ch;
      TForm* form = GetParentForm(target);
      if (form && form != target && form->KeyPreview()) Dispatch::KeyPress(form, ch);
      if (ch != 0 && alive()) Dispatch::KeyPress(target, ch);
      if (ch == 0 || !alive()) return true;
      // When a handler changed ch, the widget receives a copy of the event carrying the new
      // character: 'a' changed to 'A' delivers 'A'.
      if (ch != typed) {
        QKeyEvent changed(ke->type(), ke->key(), ke->modifiers(), ke->nativeScanCode(), ke->nativeVirtualKey(),
                          ke->nativeModifiers(), QString(QChar(ch)), ke->isAutoRepeat(),
                          static_cast<quint16>(ke->count()));
        return QApplication::notify(w, &changed);
      }
    }
    return QApplication::notify(w, ke);
  }
};

// Searches depth-first, in control order, through showing containers only. Returns the first
// showing, enabled button whose Default flag (or Cancel flag) is set, so buttons on a hidden panel
// are never chosen.
TButton* FindButton(TWinControl* parent, bool wantDefault) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (auto* b = dynamic_cast<TButton*>(c)) {
      if ((wantDefault ? b->Default() : b->Cancel()) && b->Showing() && b->Enabled()) return b;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      if (w->Showing()) {
        if (TButton* b = FindButton(w, wantDefault)) return b;
      }
    }
  }
  return nullptr;
}

// Any registered form with Modal() set keeps the main form's menu shortcuts out of RouteKeyDown
// for non-MDI forms.
bool AnyModalForm() {
  const TScreen* s = Screen;
  for (int i = 0; i < s->FormCount(); ++i) {
    if (s->Forms(i)->Modal()) return true;
  }
  return false;
}

}  // namespace

// True while Qt is handling a mouse press or double click inside Mouse.
bool InMousePress() { return g_mousePressing > 0; }

// Widget kinds that bring their own context menu. Mouse lets that menu take precedence over one
// inherited from a parent.
bool HasOwnContextMenu(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QComboBox*>(w);
}

// ------------------------------------------------------------ key pipeline

bool RouteKeyDown(TWinControl* target, WORD& key, TShiftState shift) {
  // Offers a key-down first to menus, then to dialog buttons, then to key-down handlers. Returns
  // true when one of them consumed the key, and the widget must then not get it. key is both input
  // and output, because a handler may change it or clear it.
  TForm* form = GetParentForm(target);
  // 1. Menu shortcuts: pop-up menus of the control and its parents, the
  // form's menu, the MDI frame's menu, the main form's menu.
  for (TControl* c = target; c; c = c->Parent()) {
    if (c->PopupMenu() && c->PopupMenu()->IsShortCut(key, shift)) return true;
  }
  if (form) {
    if (form->Menu() && form->Menu()->IsShortCut(key, shift)) return true;
    TForm* main = Application->MainForm();
    // The main form's menu is consulted from another form only when that form is an MDI child or
    // when no form is modal.
    if (main && main != form && main->Menu() && (form->FormStyle() == fsMDIChild || !AnyModalForm()) &&
        main->Menu()->IsShortCut(key, shift)) {
      return true;
    }
  }
  // 2. Dialog keys: Enter presses the focused or the default button, Escape
  // the cancel button.
  if (form && shift == 0 && (key == VK_RETURN || key == VK_ESCAPE) && !Dispatch::WantsKey(target, key)) {
    TButton* button = nullptr;
    // Enter on a focused button clicks that button rather than the default one. This applies only
    // with no modifier keys held, and only when the control does not want Enter or Escape itself.
    if (key == VK_RETURN) {
      button = dynamic_cast<TButton*>(target);
      if (!button) button = FindButton(form, true);
    } else {
      button = FindButton(form, false);
    }
    if (button) {
      button->Click();
      return true;
    }
  }
  // 3. The form previews the key, then the control gets it.
  QPointer<QWidget> guard(target->Impl() ? target->Impl()->widget : nullptr);
  // The guard tracks the control's main widget. A control without a widget starts with a null
  // guard.
  if (form && form != target && form->KeyPreview()) {
    Dispatch::KeyDown(form, key, shift);
    // The form's preview cleared the key, so the control never sees it.
    if (key == 0) return true;
  }
  // A control without a widget, or whose widget was destroyed during the form's preview, gets no
  // KeyDown, and the key counts as consumed.
  if (!guard) return true;
  Dispatch::KeyDown(target, key, shift);
  // The key counts as consumed when the handler cleared it or its widget went away. Otherwise this
  // returns false, and the caller passes the key on, possibly changed.
  return key == 0 || !guard;
}

// -------------------------------------------------------------- helpers

bool EnvironmentSet(const char* name) {
  // An empty value counts as unset.
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

QWidget* DialogParent() {
  QWidget* w = QApplication::activeWindow();
  return w && w->isVisible() ? w : nullptr;
}

void EnsureQtApplication() {
  // Returns at once once a QApplication exists, so every entry point can call it first.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // An explicit QT_QPA_PLATFORM is kept. Otherwise: X11 when DISPLAY is set, Qt's own default when
  // only WAYLAND_DISPLAY is set, and offscreen when neither is, so the code runs with no display
  // at all.
  if (!EnvironmentSet("QT_QPA_PLATFORM")) {
    if (EnvironmentSet("DISPLAY")) {
      // X11, also on a Wayland desktop: a VST's editor is an X11 window and
      // embeds only in an X11 window.
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else if (!EnvironmentSet("WAYLAND_DISPLAY")) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
  }
  // Drawings are laid out in pixels at 96 per inch.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 0);
  // The last argument 0 keeps any value the environment already has.
  setenv("QT_FONT_DPI", "96", 0);
  // QApplication keeps references to argc and argv, so both must outlive it; hence they are
  // statics.
  static int argc = 1;
  static char name[] = "tonwerk";
  static char* argv[] = {name, nullptr};
  // Never deleted; reached afterwards through qApp.
  new VclApplication(argc, argv);
  g_uiThread = std::this_thread::get_id();
  // The loop keeps running with every window closed; only Terminate ends Run.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(SystemPalette());
  TFont standard;
  QApplication::setFont(ToQFont(standard));
  // The idle handlers run whenever the loop is about to wait.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, qApp, [] { RunIdleHandlers(); });
  }
  // Activation changes fire the application's OnActivate or OnDeactivate. Inactive, suspended and
  // hidden states all count as deactivation.
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && Application->OnActivate) Application->OnActivate(Application);
    if (state != Qt::ApplicationActive && Application->OnDeactivate) Application->OnDeactivate(Application);
  });
  // Starts the wake-up for posted messages now that the application object exists.
  Queue().Start();
}

// UTF-8 in both directions. The length is passed explicitly, so embedded NUL bytes survive.
QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string FromQ(const QString& s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// System colours are resolved to plain RGB by ColorToRGB first.
QColor ToQColor(TColor c) {
  const TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Wraps the surface's pixels without copying, 4 bytes each, with rows width * 4 bytes apart. The
// image is valid only while the surface keeps that buffer.
QImage SurfaceImage(const Surface& s) {
  return QImage(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height, s.width * 4,
                QImage::Format_RGB32);
}

QPalette SystemPalette() {
  QPalette p;
  auto set = [&p](QPalette::ColorRole role, TColor c) { p.setColor(role, ToQColor(c)); };
  set(QPalette::Window, clBtnFace);
  set(QPalette::WindowText, clWindowText);
  set(QPalette::Base, clWindow);
  set(QPalette::AlternateBase, clBtnFace);
  set(QPalette::Text, clWindowText);
  set(QPalette::Button, clBtnFace);
  set(QPalette::ButtonText, clBtnText);
  set(QPalette::BrightText, clWhite);
  set(QPalette::Light, clBtnHighlight);
  set(QPalette::Midlight, cl3DLight);
  set(QPalette::Mid, clBtnShadow);
  set(QPalette::Dark, clBtnShadow);
  set(QPalette::Shadow, cl3DDkShadow);
  set(QPalette::Highlight, clHighlight);
  set(QPalette::HighlightedText, clHighlightText);
  set(QPalette::ToolTipBase, clInfoBk);
  set(QPalette::ToolTipText, clInfoText);
  set(QPalette::PlaceholderText, clGrayText);
  set(QPalette::Link, clHotLight);
  // The colours set above apply to every colour group. Only these disabled text roles are
  // overridden, with the grey text colour.
  p.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(clGrayText));
  p.setColor(QPalette::Disabled, QPalette::Text, ToQColor(clGrayText));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(clGrayText));
  return p;
}

Qt::CursorShape ToQtCursor(TCursor c) {
  switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    // Any cursor without a mapping, crDefault included, becomes the arrow.
    default: return Qt::ArrowCursor;
  }
}

// --------------------------------------------------------- ControlImpl

ControlImpl::ControlImpl(TControl* c) : control(c), guard(new QObject) {}

// Cuts connections first, so no signal reaches the dying control. Then unregisters its event
// widgets, drops a pending click on it, and hides and detaches its widget, which Qt deletes later
// from the event loop. A widget still on the call stack therefore outlives its control, which is
// why Mouse and Key check the registry and not just the widget.
ControlImpl::~ControlImpl() {
  guard.reset();  // cuts every connection to the control
  for (const QPointer<QWidget>& w : eventWidgets) {
    if (w) EventWidgets().erase(w.data());
  }
  if (g_pressControl == control) g_pressControl = nullptr;
  if (widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
  }
}

// Registers w so its mouse events go to control. Mouse tracking delivers moves without a pressed
// button, and WA_NoMousePropagation keeps unhandled mouse events from reaching the parent widgets.
void ControlImpl::AddEventWidget(QWidget* w) {
  EventWidgets()[w] = control;
  eventWidgets.emplace_back(w);
  w->setMouseTracking(true);
  w->setAttribute(Qt::WA_NoMousePropagation, true);
}

TControl* ControlOfEventWidget(const QWidget* w) {
  auto& map = EventWidgets();
  auto it = map.find(w);
  return it == map.end() ? nullptr : it->second;
}

// Walks up to the nearest registered widget but stops at a window boundary, so a separate window
// never borrows a control from the window beneath it.
TControl* ControlOfWidgetTree(const QWidget* w) {
  for (; w; w = w->parentWidget()) {
    if (TControl* c = ControlOfEventWidget(w)) return c;
    if (w->isWindow()) return nullptr;  // another window (a message box over a form)
  }
  return nullptr;
}

// Saves and restores the flag, so nested raw deliveries keep it set until the outermost one
// returns.
bool DeliverRawKey(QWidget* w, QEvent* e) {
  const bool saved = g_rawKey;
  g_rawKey = true;
  const bool r = QCoreApplication::sendEvent(w, e);
  g_rawKey = saved;
  return r;
}

// Turns a WM_KEYDOWN, WM_KEYUP or WM_CHAR message into the same control events a real key would
// cause. Then sends the resulting Qt key event straight to the widget, or to its focus proxy.
// Other messages, and controls without a widget, are ignored.
void KeyMessage(TWinControl* target, TMessage& m) {
  if (!target->Impl() || !target->Impl()->widget) return;
  QWidget* w = target->Impl()->widget;
  if (w->focusProxy()) w = w->focusProxy();
  const TShiftState shift = ShiftOf(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons());
  if (m.Msg == WM_KEYDOWN) {
    // WParam carries the virtual key. A key consumed by RouteKeyDown is not sent on to the widget.
    WORD key = static_cast<WORD>(m.WParam);
    if (RouteKeyDown(target, key, shift)) return;
    const KeyChord k = QtKeyOf(key, shift);
    QKeyEvent ke(QEvent::KeyPress, k.qtKey, k.mods, k.scanCode, 0, 0, QString());
    DeliverRawKey(w, &ke);
  } else if (m.Msg == WM_KEYUP) {
    WORD key = static_cast<WORD>(m.WParam);
    TForm* form = GetParentForm(target);
    if (form && form != target && form->KeyPreview()) Dispatch::KeyUp(form, key, shift);
    if (key != 0) Dispatch::KeyUp(target, key, shift);
    if (key == 0) return;
    const KeyChord k = QtKeyOf(key, shift);
    QKeyEvent ke(QEvent::KeyRelease, k.qtKey, k.mods, k.scanCode, 0, 0, QString());
    DeliverRawKey(w, &ke);
  } else if (m.Msg == WM_CHAR) {
    char ch = static_cast<char>(m.WParam);
    TForm* form = GetParentForm(target);
    if (form && form != target && form->KeyPreview()) Dispatch::KeyPress(form, ch);
    if (ch != 0) Dispatch::KeyPress(target, ch);
    if (ch == 0) return;
    // A char message becomes a key press with no key code and the character as its text.
    QKeyEvent ke(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(ch)));
    DeliverRawKey(w, &ke);
  }
}

// ------------------------------------------------------- SurfaceWidget

SurfaceWidget::SurfaceWidget(QWidget* parent) : QWidget(parent) {
  surface.opaque = true;
  // A change the surface reports schedules a repaint of just that rectangle. It is ignored while
  // Render runs the paint callback, because the widget is painted right after that.
  surface.changed = [this](const TRect& r) {
    if (!painting_) update(QRect(r.Left, r.Top, r.Width(), r.Height()));
  };
  // Every pixel is drawn, so Qt does not clear the background before a paint event.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// Clears the callback, which captures this, so the surface cannot call update on a destroyed
// widget.
SurfaceWidget::~SurfaceWidget() { surface.changed = nullptr; }

// Matches the surface to the widget's size and fills it with the background colour packed with
// full alpha. For example, RGB (255, 128, 0) gives 0xFFFF8000. Only a real size change marks the
// surface dirty.
void SurfaceWidget::SyncSize() {
  if (surface.width == width() && surface.height == height()) return;
  const TColor bg = background ? background() : clBtnFace;
  const TColor rgb = ColorToRGB(bg);
  const std::uint32_t fill = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(rgb)) << 16) |
                             (static_cast<std::uint32_t>(GetGValue(rgb)) << 8) | GetBValue(rgb);
  surface.Resize(width(), height(), fill);
  dirty_ = true;
  update();
}

// Schedules an erase and a full repaint for the next paint event; several calls before that event
// paint once.
void SurfaceWidget::Invalidate() {
  dirty_ = true;
  erase_ = true;
  update();
}

// Redraws the surface and paints the widget synchronously, before returning.
void SurfaceWidget::RepaintNow() {
  dirty_ = true;
  erase_ = true;
  Render();
  repaint();
}

// Runs the paint callback only when dirty, so a paint event after an unrelated update just shows
// the last pixels again. painting_ keeps the callback's own drawing from queueing further updates.
void SurfaceWidget::Render() {
  SyncSize();
  if (!dirty_) return;
  dirty_ = false;
  painting_ = true;
  if (erase_) {
    const TColor rgb = ColorToRGB(background ? background() : clBtnFace);
    const std::uint32_t fill = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(rgb)) << 16) |
                               (static_cast<std::uint32_t>(GetGValue(rgb)) << 8) | GetBValue(rgb);
    std::fill(surface.pixels.begin(), surface.pixels.end(), fill);
  }
  erase_ = false;
  if (paint) paint();
  painting_ = false;
}

void SurfaceWidget::paintEvent(QPaintEvent* e) {
  Render();
  QPainter p(this);
  p.setClipRegion(e->region());
  // The whole image is drawn, clipped to the region being repainted.
  p.drawImage(0, 0, SurfaceImage(surface));
}

void SurfaceWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  SyncSize();
}

void PaintedWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (paint) paint(p);
}

QRect GroupFrame::TitleRect() const {
  if (title().isEmpty()) return {};
  const QFontMetrics fm(font());
  // A very wide rectangle keeps the title on one line. TextShowMnemonic measures it without the &
  // markers.
  const QRect text = fm.boundingRect(QRect(0, 0, 100000, fm.height()), Qt::TextShowMnemonic, title());
  // The title box starts 8 pixels in and is 4 pixels wider than the text.
  return QRect(8, 0, text.width() + 4, fm.height());
}

void GroupFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect title = TitleRect();
  // The frame's top line runs through the middle of the title's height.
  const int top = title.isEmpty() ? 0 : title.height() / 2;
  // Etched: the shadow, and the highlight one pixel to the right and below.
  const QRect frame(0, top, width() - 2, height() - top - 2);
  p.setPen(ToQColor(clBtnShadow));
  p.drawRect(frame);
  p.setPen(ToQColor(clBtnHighlight));
  p.drawRect(frame.translated(1, 1));
  if (title.isEmpty()) return;
  // The title box is filled with the background, so the frame line does not run through the text.
  p.fillRect(title, palette().color(backgroundRole()));
  p.setFont(font());
  p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ToQColor(clGrayText));
  p.drawText(title.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, this->title());
}

}  // namespace detail

// ----------------------------------------------------------- messages

bool IsUserInterfaceThread() { return detail::g_uiThread.load() == std::this_thread::get_id(); }

// The HWND carries a registered handle number, not a pointer. Returns false when the window is
// gone or the queue is full.
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  return detail::Queue().Post(reinterpret_cast<std::uintptr_t>(window), m);
}

// On the user-interface thread, the window procedure runs at once. From any other thread, the
// message is queued with a promise and the caller blocks until Drain delivers it. The result is 0
// when the window is gone or the queue is full.
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  if (IsUserInterfaceThread()) {
    TWinControl* c = detail::Queue().Find(reinterpret_cast<std::uintptr_t>(window));
    if (!c) return 0;
    detail::Dispatch::WndProc(c, m);
    return m.Result;
  }
  auto reply = std::make_shared<std::promise<LRESULT>>();
  std::future<LRESULT> result = reply->get_future();
  if (!detail::Queue().Post(reinterpret_cast<std::uintptr_t>(window), m, reply)) return 0;
  return result.get();
}

void Beep() {
  detail::EnsureQtApplication();
  QApplication::beep();
}

short GetKeyState(int virtualKey) {
  detail::EnsureQtApplication();
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT: down = mods & Qt::ShiftModifier; break;
    case VK_CONTROL: down = mods & Qt::ControlModifier; break;
    case VK_MENU: down = mods & Qt::AltModifier; break;
    case VK_LBUTTON: down = buttons & Qt::LeftButton; break;
    case VK_RBUTTON: down = buttons & Qt::RightButton; break;
    case VK_MBUTTON: down = buttons & Qt::MiddleButton; break;
    default: break;
  }
  // Only the sign bit reports the state: -32768 when held, 0 otherwise. Keys other than Shift,
  // Ctrl, Alt and the three mouse buttons always read as up.
  return down ? static_cast<short>(-32768) : 0;
}

bool IsWindow(HWND window) { return detail::Queue().Find(reinterpret_cast<std::uintptr_t>(window)) != nullptr; }

TWinControl* FindControl(HWND window) { return detail::Queue().Find(reinterpret_cast<std::uintptr_t>(window)); }

// The same name always gets the same id. New names get ids from 0xC000 upward, in order of first
// registration.
UINT RegisterWindowMessage(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, UINT> names;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  const UINT id = 0xC000 + static_cast<UINT>(names.size());
  names[name] = id;
  return id;
}

namespace detail {
std::uintptr_t RegisterHandle(TWinControl* c) { return Queue().Register(c); }
void UnregisterHandle(std::uintptr_t h) { Queue().Unregister(h); }
void DrainMessages() { Queue().Drain(); }

void RunIdleHandlers() {
  IdleHandlers& idle = Idle();
  if (idle.running) return;  // a handler that runs the loop itself
  idle.running = true;
  // A handler may add or remove handlers: each runs by its id, if still there.
  std::vector<int> ids;
  // Handlers added during this pass are not in the snapshot; they first run on the next pass.
  for (const auto& entry : idle.list) ids.push_back(entry.first);
  for (int id : ids) {
    auto it = std::find_if(idle.list.begin(), idle.list.end(), [id](const auto& e) { return e.first == id; });
    if (it == idle.list.end()) continue;
    // Copied before the call, so a handler that removes itself does not destroy the function it is
    // running in.
    std::function<void()> handler = it->second;
    handler();
  }
  idle.running = false;
}
}  // namespace detail

// -------------------------------------------------------- TApplication

TApplication::TApplication() : TComponent(nullptr) {}
TApplication::~TApplication() = default;

void TApplication::Initialize() { detail::EnsureQtApplication(); }

void TApplication::RegisterCreatedForm(TForm* form) {
  // The first form registered becomes the main form.
  if (!mainForm_) mainForm_ = form;
}

// Shows the main form and runs the Qt loop, entering exec again whenever the loop ends while
// terminated_ is still false. Afterwards it destroys the owned components and forgets the main
// form.
void TApplication::Run() {
  Initialize();
  terminated_ = false;
  if (mainForm_) mainForm_->Show();
  while (!terminated_) {
    QApplication::exec();
  }
  DestroyComponents();
  mainForm_ = nullptr;
}

void TApplication::Terminate() {
  terminated_ = true;
  if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

std::string TApplication::WindowSystem() const {
  detail::EnsureQtApplication();
  return detail::FromQ(QGuiApplication::platformName());
}

// Ids start at 1 and never repeat. The handler runs every time the loop is about to wait.
int TApplication::AddIdleHandler(std::function<void()> handler) {
  auto& idle = detail::Idle();
  const int id = idle.nextId++;
  idle.list.emplace_back(id, std::move(handler));
  return id;
}

// Unknown ids are ignored. Removing a handler during RunIdleHandlers stops it from running later
// in that pass.
void TApplication::RemoveIdleHandler(int id) {
  auto& list = detail::Idle().list;
  std::erase_if(list, [id](const auto& entry) { return entry.first == id; });
}

void TApplication::ProcessMessages() {
  detail::EnsureQtApplication();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Posted messages are drained after Qt's events even without a wake-up, so a caller sees them
  // without returning to the loop.
  detail::DrainMessages();
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  if (QCoreApplication::instance()) QCoreApplication::setApplicationName(detail::ToQ(title));
}

void TApplication::SetHint(const std::string& hint) {
  // OnHint fires only when the hint actually changes.
  if (hint == hint_) return;
  hint_ = hint;
  if (OnHint) OnHint(this);
}

bool TApplication::Active() const { return QApplication::activeWindow() != nullptr; }

void TApplication::BringToFront() {
  if (mainForm_) mainForm_->BringToFront();
}

void TApplication::Minimize() {
  if (mainForm_) mainForm_->SetWindowState(wsMinimized);
}

void TApplication::Restore() {
  if (mainForm_ && mainForm_->WindowState() == wsMinimized) mainForm_->SetWindowState(wsNormal);
}

std::string TApplication::ExeName() const {
  char buf[4096];
  // readlink adds no terminating NUL, so the length n builds the string; a failed read gives an
  // empty name.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Picks the icon from the bits in 0xF0 and the button set from the bits in 0x0F. The default
// button is an index into the choices, taken from bits 8 and 9.
int TApplication::MessageBox(const std::string& text, const std::string& caption, int flags) {
  detail::EnsureQtApplication();
  QMessageBox box(detail::DialogParent());
  box.setWindowTitle(detail::ToQ(caption));
  box.setText(detail::ToQ(text));
  switch (flags & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    int id;
    QMessageBox::StandardButton button;
  };
  std::vector<Choice> choices;
  switch (flags & 0x0F) {
    case MB_OKCANCEL: choices = {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
      break;
    case MB_YESNOCANCEL:
      choices = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
      break;
    case MB_YESNO: choices = {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}}; break;
    case MB_RETRYCANCEL: choices = {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}}; break;
    default: choices = {{IDOK, QMessageBox::Ok}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // For example, a Yes/No box with (flags >> 8) & 3 equal to 1 makes No the default. An index past
  // the choices leaves Qt's own default.
  const size_t def = static_cast<size_t>((flags >> 8) & 0x3);
  if (def < choices.size()) box.setDefaultButton(choices[def].button);
  detail::PrepareMessageBox(&box, text, caption, flags);
  const TCursor saved = Screen->Cursor();
  // The cursor override is lifted while the box is open, so the box shows the normal pointer; it
  // is put back afterwards.
  if (saved != crDefault) Screen->SetCursor(crDefault);
  box.exec();
  if (saved != crDefault) Screen->SetCursor(saved);
  // With a single button, any way of closing counts as that button. Otherwise, closing without a
  // button counts as Cancel, or as No for a Yes/No box, which has no Cancel.
  int result = choices.size() == 1 ? choices[0].id : IDCANCEL;
  if (QAbstractButton* clicked = box.clickedButton()) {
    const QMessageBox::StandardButton b = box.standardButton(clicked);
    for (const Choice& c : choices) {
      if (c.button == b) result = c.id;
    }
  } else if (!buttons.testFlag(QMessageBox::Cancel) && (flags & 0x0F) == MB_YESNO) {
    result = IDNO;
  }
  detail::RecordMessageBoxResult(result);
  return result;
}

// Created at static initialisation and never deleted. The Qt application itself is made later, by
// Initialize or by the first call that needs it.
TApplication* const Application = new TApplication;

// ------------------------------------------------------------- TScreen

namespace {
std::vector<TForm*>& AllForms() {
  static auto* forms = new std::vector<TForm*>;
  return *forms;
}
}  // namespace

namespace detail {
// Forms are kept in registration order. ActiveForm returns the first active form in that order
// that is not an MDI child.
void AddForm(TForm* f) { AllForms().push_back(f); }
void RemoveForm(TForm* f) {
  auto& v = AllForms();
  v.erase(std::remove(v.begin(), v.end(), f), v.end());
}
}  // namespace detail

void TScreen::SetCursor(TCursor cursor) {
  detail::EnsureQtApplication();
  if (cursor == cursor_) return;
  // The loop below pops every stacked override cursor, including any set elsewhere, before setting
  // one; crDefault leaves none in place.
  cursor_ = cursor;
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  if (cursor != crDefault) QApplication::setOverrideCursor(QCursor(detail::ToQtCursor(cursor)));
}

int TScreen::Width() const {
  detail::EnsureQtApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  // Without a primary screen, 1024 by 768 is reported.
  return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const {
  detail::EnsureQtApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 768;
}

int TScreen::FormCount() const { return static_cast<int>(AllForms().size()); }
TForm* TScreen::Forms(int index) const { return AllForms()[static_cast<size_t>(index)]; }

TForm* TScreen::ActiveForm() const {
  for (TForm* f : AllForms()) {
    // MDI children are skipped; the first other active form in registration order is returned.
    if (f->Active() && f->FormStyle() != fsMDIChild) return f;
  }
  return nullptr;
}

TScreen* const Screen = new TScreen;

}  // namespace tw::vcl
