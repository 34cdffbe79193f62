#pragma once
// Forms, the application object, the screen and window messages.
//
// A form is a top-level window, an MDI child inside the MDI main form, a
// stay-on-top tool window or a modal dialog. Its life runs through these
// events: OnCreate (CreateForm), OnShow, OnActivate/OnDeactivate, OnResize,
// OnPaint, OnCloseQuery -> OnClose (with its action: caHide, caFree,
// caMinimize, caNone) -> OnDestroy (Free, Release, or its owner going).
//
// Messages: PostMessage may be called from any thread; the message reaches the
// window's handlers on the user-interface thread, in the order of posting.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/controls.h"

namespace tw::vcl {

class TMainMenu;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TDropFilesEvent = std::function<void(TObject* Sender, const std::vector<std::string>& Files, TPoint Pos)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Runs OnCreate; CreateForm calls it once the derived constructor is done,
  // and shows an MDI child.
  void DoCreate();

  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition p) { position_ = p; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool v) { keyPreview_ = v; }
  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);
  // Drawing on the form's client area, at any time.
  TCanvas* Canvas();
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  // The form is the active window (or the active MDI child).
  bool Active() const;
  // Files dropped on the form arrive in OnDropFiles.
  bool AcceptFiles() const { return acceptFiles_; }
  void SetAcceptFiles(bool accept);

  int ClientWidth() const override;
  int ClientHeight() const override;
  void SetClientSize(int w, int h) override;
  // The size is held to what the form answers to WM_GETMINMAXINFO; the
  // user's sizing of the window keeps to it too.
  void SetBounds(int left, int top, int width, int height) override;
  // The form's answer to WM_GETMINMAXINFO (no limits when it has no handler).
  TMinMaxInfo SizeLimits();
  void SetVisible(bool visible) override;
  void SetText(const std::string& s) override;

  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Shows the form modally and returns its modal result once it closes.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  // A non-zero result ends a modal form's ShowModal.
  void SetModalResult(TModalResult result);
  bool Modal() const { return modal_; }
  // Asks OnCloseQuery (and, for an MDI main form, every child) and closes as
  // OnClose's action says; a modal form ends its ShowModal with mrCancel.
  void Close();
  bool CloseQuery();
  // Frees the form once the pending messages have run (safe inside its handlers).
  void Release();
  void BringToFront();
  void SetFocus();

  // MDI main form.
  int MDIChildCount() const;
  TForm* MDIChildren(int index) const;
  TForm* ActiveMDIChild() const;
  void Tile();
  void Cascade();
  void ArrangeIcons();
  void Next();
  void Previous();
  TTileMode TileMode() const { return tileMode_; }
  void SetTileMode(TTileMode m) { tileMode_ = m; }
  // A picture tiled over the MDI client area behind the children (nullptr: plain).
  void SetClientWallpaper(const TBitmap* picture);

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  TDropFilesEvent OnDropFiles;

 protected:
  void BeforeDestruction() override;
  void DefaultHandler(TMessage& message) override;
  void ApplyGeometry() override;
  void ColorChanged() override;
  void TextChanged() override;
  void AfterAlign(const TRect& remaining) override;

 private:
  friend struct detail::Dispatch;
  struct Parts;
  Parts* d() const;
  void DoClose(TCloseAction& action);
  void ApplyWindowFlags();
  void PlaceOnFirstShow();
  void CloseModal();

  TFormStyle formStyle_ = fsNormal;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TPosition position_ = poDesigned;
  TWindowState windowState_ = wsNormal;
  TTileMode tileMode_ = tbHorizontal;
  bool keyPreview_ = false;
  bool acceptFiles_ = false;
  bool modal_ = false;
  bool shownOnce_ = false;
  bool created_ = false;
  bool releasing_ = false;
  TModalResult modalResult_ = mrNone;
  TMainMenu* menu_ = nullptr;
  TWinControl* activeControl_ = nullptr;
  TCanvas* canvas_ = nullptr;
};

// Creates a form, then runs its OnCreate (and shows an MDI child).
template <class T, class... Args>
T* CreateForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  form->DoCreate();
  return form;
}

// The form a control lies on (nullptr when none).
TForm* GetParentForm(const TControl* control);

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Starts the window system (idempotent). Everything else calls it on demand.
  // Unless QT_QPA_PLATFORM names one, the window system is X11 (xcb) whenever
  // DISPLAY is set, also on a Wayland desktop (through XWayland), so that the
  // editors of VST libraries, which are X11 windows, can be embedded; with
  // neither DISPLAY nor WAYLAND_DISPLAY it is the offscreen one.
  void Initialize();
  // The window system in use: "xcb" (X11), "wayland", "offscreen" ...
  std::string WindowSystem() const;
  // Creates a form owned by the application; the first becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    RegisterCreatedForm(form);
    form->DoCreate();
  }
  // Shows the main form and runs the message loop until the main form closes
  // or Terminate is called; then frees the application's forms.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every pending message and returns.
  void ProcessMessages();
  // Idle handlers: each runs once whenever the message loop has handled every
  // pending message and is about to wait for the next; one that wants more
  // idle time is run again at the next such moment. Any number may be added
  // (every plug-in copy adds its own); the id removes one again.
  int AddIdleHandler(std::function<void()> handler);
  void RemoveIdleHandler(int id);
  TForm* MainForm() const { return mainForm_; }
  void SetMainForm(TForm* form) { mainForm_ = form; }

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  // The long part of the hint of the control under the pointer; OnHint fires
  // on every change.
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool Active() const;
  void BringToFront();
  void Minimize();
  void Restore();
  // A modal message box with the original button sets (MB_OK, MB_YESNOCANCEL
  // ...); returns the button pressed (IDOK, IDYES ...).
  int MessageBox(const std::string& text, const std::string& caption, int flags);
  std::string ExeName() const;

  TNotifyEvent OnHint;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

 private:
  void RegisterCreatedForm(TForm* form);
  TForm* mainForm_ = nullptr;
  std::string title_;
  std::string hint_;
  bool terminated_ = false;
};

// The one application object of the process (shared by the program and every
// plug-in).
extern TApplication* const Application;

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  // Any cursor but crDefault overrides every window's cursor (the hourglass).
  void SetCursor(TCursor cursor);
  int Width() const;
  int Height() const;
  int PixelsPerInch() const { return 96; }
  int FormCount() const;
  TForm* Forms(int index) const;
  TForm* ActiveForm() const;

 private:
  TCursor cursor_ = crDefault;
};

extern TScreen* const Screen;

// Window messages. PostMessage is safe from any thread and returns false for
// a handle that names no window; SendMessage handles the message at once on
// the user-interface thread (from another thread it waits for it).
bool PostMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
bool IsWindow(HWND window);
// The control behind a handle (user-interface thread only).
TWinControl* FindControl(HWND window);
// A message number of its own for a name, the same for the same name
// (0xC000 and up).
UINT RegisterWindowMessage(const std::string& name);
// Whether the calling thread runs the windows.
bool IsUserInterfaceThread();
// The state of a modifier key or mouse button now (VK_SHIFT, VK_CONTROL,
// VK_MENU, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON): negative while it is held.
short GetKeyState(int virtualKey);
// The system's short warning sound (user-interface thread).
void Beep();

}  // namespace tw::vcl
