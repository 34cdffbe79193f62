/*
 * Keeps at most one wait window at a time, in a file-level pointer and a flag. Show creates the
 * form when none is up, sets its text and bar, and pumps messages once. The form's creation
 * handler raises the flag. Its destruction handler lowers the flag and clears the pointer, and
 * closing frees the form. SetProgress, IsUp and Form all check the flag, so once the window is
 * freed they do nothing or report none.
 */
#include "shell/wait_window.h"

#include "shell/fonts.h"

namespace tw {

namespace {

constexpr int kClientWidth = 489;
constexpr int kClientHeight = 57;
constexpr size_t kMaxTextChars = 255;

TFo_WaitMsg* gForm = nullptr;  // Fo_WaitMsg
bool gWaitWindowUp = false;    // from the creation handler to the destruction handler

// The text cut to 255 characters, never inside one.
std::string CutText(const std::string& text) {
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx) and cuts at the lead byte of
  // the 256th. For example, 300 two-byte characters keep 510 bytes, and no character is split.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kMaxTextChars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace

TFo_WaitMsg::TFo_WaitMsg(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::bsNone);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poMainFormCenter);
  SetClientSize(kClientWidth, kClientHeight);

  Shape1 = new vcl::TShape(this);
  Shape1->SetParent(this);
  Shape1->SetAlign(vcl::alClient);
  Shape1->Pen()->SetWidth(3);
  Shape1->Pen()->SetColor(vcl::clBtnShadow);
  Shape1->Brush()->SetStyle(vcl::bsClear);

  Pa_MSG = new vcl::TPanel(this);
  Pa_MSG->SetParent(this);
  Pa_MSG->SetBounds(8, 8, 473, 17);
  Pa_MSG->SetBevelOuter(vcl::bvLowered);

  Pr_Progress = new vcl::TProgressBar(this);
  Pr_Progress->SetParent(this);
  Pr_Progress->SetBounds(8, 32, 473, 16);
  Pr_Progress->SetMin(0);
  Pr_Progress->SetMax(100);

  OnCreate = [this](vcl::TObject*) {
    SetDialogFont(*Font());
    gWaitWindowUp = true;
  };
  OnShow = [](vcl::TObject*) { vcl::Screen->SetCursor(vcl::crHourGlass); };
  OnClose = [](vcl::TObject*, vcl::TCloseAction& action) {
    vcl::Screen->SetCursor(vcl::crDefault);
    action = vcl::caFree;
  };
  OnDestroy = [this](vcl::TObject*) {
    gWaitWindowUp = false;
    if (gForm == this) gForm = nullptr;
  };
}

void ShellWaitWindow::Show(const std::string& text, bool withProgress) {
  if (!gWaitWindowUp) {
    gForm = new TFo_WaitMsg(vcl::Application);
    // Called directly so the OnCreate handler runs now: it sets the font and raises gWaitWindowUp.
    gForm->DoCreate();
  }
  TFo_WaitMsg* form = gForm;
  if (withProgress) {
    form->Pr_Progress->SetPosition(0);
  } else {
    form->Pr_Progress->Hide();
    // The height shrinks to the message panel with equal margins above and below: 2 * 8 + 17 = 33.
    form->SetClientSize(form->ClientWidth(), 2 * form->Pa_MSG->Top() + form->Pa_MSG->Height());
  }
  form->Pa_MSG->SetCaption(CutText(text));
  if (!form->Visible()) form->Show();
  vcl::Application->ProcessMessages();
}

void ShellWaitWindow::SetProgress(int percent) {
  if (gWaitWindowUp && gForm != nullptr) gForm->Pr_Progress->SetPosition(percent);
}

void ShellWaitWindow::Close() {
  // Closing posts the window's release; one pass of the message loop frees it.
  for (int pass = 0; pass < 1000 && gWaitWindowUp && gForm != nullptr; ++pass) {
    // The close is repeated until the destruction handler has lowered the flag, with a limit of
    // 1000 passes.
    gForm->Close();
    vcl::Application->ProcessMessages();
  }
}

bool ShellWaitWindow::IsUp() const { return gWaitWindowUp; }

TFo_WaitMsg* ShellWaitWindow::Form() const { return gWaitWindowUp ? gForm : nullptr; }

}  // namespace tw
