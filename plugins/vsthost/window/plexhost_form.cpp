/*
 * Builds Plexhost's window entirely in code and ties it to one TPlexhost: the constructor makes
 * the controls, draws the generic panel's row and thumb pictures once, hooks the form's events and
 * registers an idle handler and the Link through which the host shows, hides, captions and
 * releases the window. FormShow does the real setup each time the window appears with a VST
 * loaded, choosing the embedded editor or the generic panel and sizing the window to it; FormHide
 * closes the editor again. While shown, Timer1 polls the host every kTimerMs to mirror its
 * switches, idle the VST and follow program changes. Program choices made here are only requests,
 * and showingProgram_ keeps the window's own moves of Sc_Program from becoming requests.
 * FormDestroy undoes the installation once, guarded by installed_.
 */
#include "plugins/vsthost/window/plexhost_form.h"

#include <algorithm>
#include <cmath>

namespace tw::plexhost {

using namespace vcl;

namespace {

// The bar and the design-time client area.
constexpr int kBarHeight = 33;
constexpr int kDesignWidth = 521;
constexpr int kDesignHeight = 380;

const TColor kPanelBack = RGB(208, 208, 208);
const TColor kRowText = RGB(192, 224, 255);
const TColor kRowBack = RGB(44, 52, 68);
const TColor kRowLight = RGB(76, 88, 110);
const TColor kRowDark = RGB(22, 26, 34);
const TColor kGroove = RGB(16, 20, 28);
const TColor kLabelBack = RGB(200, 200, 200);
const TColor kThumbEdge = RGB(60, 92, 150);

// The text without its last character (UTF-8).
void DropLastCharacter(std::string& text) {
  // Walks back past UTF-8 continuation bytes (10xxxxxx) to the byte that starts the last character
  // and cuts there; "é" (two bytes) becomes empty, and an empty string stays empty.
  size_t end = text.size();
  while (end > 0) {
    --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) break;
  }
  text.resize(end);
}

// Where the thumb of a parameter value lies: 65 .. 193 for 0 .. 1.
int ThumbLeft(float value) {
  // Values outside 0 .. 1 are clamped and a non-finite value draws at 0. With kSliderLeft 65 the
  // 11-pixel thumb centres on the groove that starts at kSliderZero 70: 0.5 gives 64 + 65 = 129,
  // centre 134, which is where a drag to x 134 sets 0.5.
  const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
  return static_cast<int>(v * kSliderTravel) + kSliderLeft;
}

}  // namespace

// --- The host's side ----------------------------------------------------------------

void TForm1::Link::Show() { form_.Show(); }
void TForm1::Link::Hide() { form_.Hide(); }
void TForm1::Link::UpdateCaption() { form_.UpdateCaption(); }
void TForm1::Link::ProgramsLoaded() { form_.ProgramsLoaded(); }
void TForm1::Link::ProcessMessages() { Application->ProcessMessages(); }
// The window goes through the VCL Free rather than delete; the destructor covers a plain delete
// through installed_.
void TForm1::Link::Release() { form_.vcl::TComponent::Free(); }

// --- Making ---------------------------------------------------------------------------

TForm1::TForm1(TPlexhost& host) : TForm(nullptr), host_(host) {
  SetName("Form1");
  SetFormStyle(fsStayOnTop);
  SetBorderStyle(bsToolWindow);
  SetPosition(poDefaultPosOnly);
  SetVisible(false);
  // The design size holds only until FormShow sizes the window to the editor or the generic panel.
  SetClientSize(kDesignWidth, kDesignHeight);
  MakeControls();
  DrawPictures();
  OnShow = [this](TObject* s) { FormShow(s); };
  OnHide = [this](TObject* s) { FormHide(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  // FormCreate: the caption, the idle handler, the window installed.
  idleHandler_ = Application->AddIdleHandler([this] { host_.IdleIfNeeded(); });
  // Installed only once every control exists, since the host may call back through the Link at
  // once; installed_ lets FormDestroy run its clean-up exactly once.
  host_.SetWindow(&link_);
  installed_ = true;
  // Caption and program list are filled from whatever the host already holds, so a VST loaded
  // before the window was made still shows.
  UpdateCaption();
  ProgramsLoaded();
}

TForm1::~TForm1() {
  // Deleted without Free: the clean-up all the same.
  if (installed_) FormDestroy(this);
}

void TForm1::MakeControls() {
  Panel2 = new TPanel(this);
  Panel2->SetName("Panel2");
  Panel2->SetHeight(kBarHeight);
  Panel2->SetAlign(alTop);

  // Each switch is a speed button alone in its own group with AllowAllUp, so it toggles down and
  // up on its own.
  auto toggle = [this](const char* name, const char* caption, int left, int width, int group) {
    auto* b = new TSpeedButton(this);
    b->SetParent(Panel2);
    b->SetName(name);
    b->SetCaption(caption);
    b->SetBounds(left, 4, width, 25);
    b->SetGroupIndex(group);
    b->SetAllowAllUp(true);
    return b;
  };
  Bu_ON = toggle("Bu_ON", "ON", 4, 25, 1);
  Bu_Wet = toggle("Bu_Wet", "Wet", 32, 30, 2);
  Bu_GUI = toggle("Bu_GUI", "GUI", 252, 25, 3);
  Bu_ON->OnClick = [this](TObject* s) { Bu_ONClick(s); };
  Bu_Wet->OnClick = [this](TObject* s) { Bu_WetClick(s); };
  Bu_GUI->OnClick = [this](TObject* s) { Bu_GUIClick(s); };

  Sc_Program = new TScrollBar(this);
  Sc_Program->SetParent(Panel2);
  Sc_Program->SetName("Sc_Program");
  Sc_Program->SetBounds(65, 9, 32, 16);
  // An empty range until ProgramsLoaded sets it from the VST's program count.
  Sc_Program->SetParams(0, 0, 0);
  Sc_Program->OnChange = [this](TObject* s) { Sc_ProgramChange(s); };

  Co_Program = new TComboBox(this);
  Co_Program->SetParent(Panel2);
  Co_Program->SetName("Co_Program");
  Co_Program->SetStyle(csDropDown);
  Co_Program->SetBounds(100, 7, 145, 21);
  Co_Program->OnClick = [this](TObject* s) { Co_ProgramClick(s); };
  Co_Program->OnChange = [this](TObject* s) { Co_ProgramChange(s); };

  // Not reachable by the user.
  Button1 = new TButton(this);
  Button1->SetParent(Panel2);
  Button1->SetName("Button1");
  Button1->SetCaption("Load");
  Button1->SetBounds(300, 4, 50, 25);
  Button1->SetVisible(false);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  FreeButton = new TButton(this);
  FreeButton->SetParent(Panel2);
  FreeButton->SetName("Free");
  FreeButton->SetCaption("Free");
  FreeButton->SetBounds(356, 4, 50, 25);
  FreeButton->SetVisible(false);
  FreeButton->OnClick = [this](TObject* s) { FreeClick(s); };
  Ch_ON = new TCheckBox(this);
  Ch_ON->SetParent(Panel2);
  Ch_ON->SetName("Ch_ON");
  Ch_ON->SetCaption("ON");
  Ch_ON->SetBounds(412, 8, 40, 17);
  Ch_ON->SetVisible(false);

  Panel1 = new TPanel(this);
  Panel1->SetName("Panel1");
  Panel1->SetBevelOuter(bvNone);
  // Panel1 takes the area under the bar; FormShow resizes it to the editor's rectangle before it
  // shows.
  Panel1->SetBounds(0, kBarHeight, kDesignWidth, kDesignHeight - kBarHeight);
  Panel1->SetVisible(false);

  PaintBox1 = new TPaintBox(this);
  PaintBox1->SetName("PaintBox1");
  PaintBox1->SetBounds(0, kBarHeight, kRowWidth, kRowHeight);
  PaintBox1->SetVisible(false);
  PaintBox1->OnPaint = [this](TObject* s) { PaintBox1Paint(s); };
  PaintBox1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    PaintBox1MouseDown(s, b, sh, x, y);
  };
  PaintBox1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PaintBox1MouseMove(s, sh, x, y); };
  PaintBox1->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    PaintBox1MouseUp(s, b, sh, x, y);
  };

  Sc_Params = new TScrollBar(this);
  Sc_Params->SetName("Sc_Params");
  Sc_Params->SetKind(sbVertical);
  Sc_Params->SetVisible(false);
  // Scrolling only changes FirstRow, so a repaint is all it needs.
  Sc_Params->OnChange = [this](TObject*) { PaintBox1->Invalidate(); };
  // A notch of the wheel over the panel moves it three rows.
  PaintBox1->OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    if (!Sc_Params->Visible()) return;
    // A wheel delta of 120 (one notch) moves the position by 3 rows, towards the top for positive
    // deltas; the event is left unhandled when the scroll bar is hidden.
    Sc_Params->SetPosition(Sc_Params->Position() - delta * 3 / 120);
    handled = true;
  };

  Im_VST = new TImage(this);
  Im_VST->SetName("Im_VST");
  Im_VST->SetBounds(0, 0, kRowWidth, kRowHeight);
  Im_VST->SetVisible(false);
  Im_SliderT = new TImage(this);
  Im_SliderT->SetName("Im_SliderT");
  Im_SliderT->SetBounds(0, 0, kThumbSize, kThumbSize);
  Im_SliderT->SetVisible(false);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->SetFilter("*.so|*.so");
  OpenDialog1->SetDefaultExt("so");

  Timer1 = new TTimer(this);
  Timer1->SetEnabled(false);
  Timer1->SetInterval(kTimerMs);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
}

void TForm1::DrawPictures() {
  // One row: the name on the dark left, the slider's groove, the value, and
  // the unit on a light field at the right.
  TBitmap* row = Im_VST->Picture()->Bitmap();
  // The row picture is drawn once here and copied for every parameter row in PaintBox1Paint.
  row->SetSize(kRowWidth, kRowHeight);
  TCanvas* c = row->Canvas();
  c->Brush()->SetColor(kRowBack);
  c->FillRect(Rect(0, 0, kRowWidth, kRowHeight));
  c->Brush()->SetColor(kRowLight);
  c->FillRect(Rect(0, 0, kRowWidth, 1));
  c->Brush()->SetColor(kRowDark);
  c->FillRect(Rect(0, kRowHeight - 1, kRowWidth, kRowHeight));
  // Dark separators at x 62 and 207 close off the name field and the value field.
  c->FillRect(Rect(62, 1, 63, kRowHeight - 1));
  c->FillRect(Rect(207, 1, 208, kRowHeight - 1));
  c->Brush()->SetColor(kGroove);
  // The groove spans x 70 .. 198, kSliderTravel + 1 pixels, so every value 0 .. 1 lands on it.
  c->FillRect(Rect(kSliderZero, 8, kSliderZero + kSliderTravel + 1, 10));
  c->Brush()->SetColor(kRowLight);
  c->FillRect(Rect(kSliderZero, 10, kSliderZero + kSliderTravel + 1, 11));
  c->Brush()->SetColor(kLabelBack);
  // The light field from x 268 holds the unit, drawn in black in PaintBox1Paint.
  c->FillRect(Rect(268, 1, kRowWidth, kRowHeight - 1));

  TBitmap* thumb = Im_SliderT->Picture()->Bitmap();
  thumb->SetSize(kThumbSize, kThumbSize);
  TCanvas* t = thumb->Canvas();
  t->Brush()->SetColor(kThumbEdge);
  t->FillRect(Rect(0, 0, kThumbSize, kThumbSize));
  t->Brush()->SetColor(kRowText);
  // The thumb keeps a one-pixel edge, with a white line along its top as a highlight.
  t->FillRect(Rect(1, 1, kThumbSize - 1, kThumbSize - 1));
  t->Brush()->SetColor(clWhite);
  t->FillRect(Rect(1, 1, kThumbSize - 1, 2));
}

// Safe to run twice: the first run clears installed_, and the destructor calls it only while
// installed_ is still set.
void TForm1::FormDestroy(TObject*) {
  // The window is closed (and the editor with it), the VST unloaded, and the
  // host left without a window.
  if (!installed_) return;
  Hide();
  // Closes the editor while the VST is still loaded, should hiding not have run FormHide;
  // unloading follows only after that.
  if (host_.EditorOpen()) FormHide(this);
  FreeClick(this);
  Timer1->SetEnabled(false);
  // Unhooked before the host loses its window so no idle call or timer tick reaches a host without
  // one.
  Application->RemoveIdleHandler(idleHandler_);
  host_.SetWindow(nullptr);
  installed_ = false;
}

// --- Showing and hiding ------------------------------------------------------------------

void TForm1::FormShow(TObject*) {
  // Setup runs only when a VST is loaded and its editor is not yet counted as open; otherwise
  // showing just refreshes the caption and switches and starts the timer.
  if (host_.Loaded() && !host_.EditorOpen()) {
    TPlexEditorRect rect;
    host_.EditGetRect(rect);
    const bool answered = host_.EditGetRect(rect);
    // The editor can be embedded only in a window of X11.
    const std::uint32_t parent = Panel1->X11Window();
    Panel1->Hide();
    PaintBox1->Hide();
    Sc_Params->Hide();
    // The third header byte holds the program number, read as a signed byte.
    ShowProgram(static_cast<int8_t>(host_.Header()[2]));
    host_.ClearProgramPending();
    bool canEmbed = false;
    // A zero X11 window means no X11 layer: no editor call is sent and canEmbed stays false.
    if (parent != 0) {
      host_.EditOpen(parent);
      host_.EditTop();
      // Many VSTs give their editor's size only once it is open (answering 0,
      // or a rectangle of 0 x 0, before): it is asked again now. The VST's
      // flags say whether there is an editor at all; one that has no size
      // even now is not shown.
      if (answered || host_.HasEditorFlag()) {
        TPlexEditorRect opened;
        if (host_.EditGetRect(opened) && opened.Width > 0 && opened.Height > 0) rect = opened;
        canEmbed = rect.Width > 0 && rect.Height > 0;
      }
    }
    Bu_GUI->SetEnabled(canEmbed);
    // Tag 0 marks the first show: GUI starts down exactly when the editor can be embedded, and the
    // user's later choice is kept from then on.
    if (Bu_GUI->Tag() == 0) {
      Bu_GUI->SetDown(canEmbed);
      Bu_GUI->SetTag(1);
    }
    // Too many parameters for the generic panel: such a VST always shows its
    // own editor, whatever was chosen for an earlier one.
    if (canEmbed && host_.ParamCount() > kGenericPanelMaxParams) {
      Bu_GUI->SetDown(true);
      Bu_GUI->SetEnabled(false);
    }
    TControl* shown = nullptr;
    int width = 0;
    if (canEmbed && Bu_GUI->Down()) {
      Panel1->SetBounds(0, kBarHeight, rect.Width, rect.Height);
      Panel1->Show();
      shown = Panel1;
      width = rect.Width;
    } else {
      // One row a parameter, as many as fit; a scroll bar reaches the others.
      const int count = host_.ParamCount();
      // With 40 parameters: 32 rows of 18 pixels (576 high), a scroll bar ranging 0 .. 39 with a
      // page of 32, and a width of 323 + 17 = 340.
      const int rows = std::min(count, kGenericPanelRows);
      PaintBox1->SetBounds(0, kBarHeight, Im_VST->Width(), rows * Im_VST->Height());
      PaintBox1->Show();
      shown = PaintBox1;
      width = PaintBox1->Width();
      if (count > rows) {
        Sc_Params->SetParams(0, 0, count - 1);
        Sc_Params->SetPageSize(rows);
        Sc_Params->SetLargeChange(rows);
        Sc_Params->SetBounds(width, kBarHeight, kPanelScrollWidth, PaintBox1->Height());
        Sc_Params->Show();
        width += kPanelScrollWidth;
      }
    }
    // The window fits exactly the bar plus whichever view is shown.
    SetClientSize(width, Panel2->Height() + shown->Height());
    host_.SetEditKnobMode();
    // Counted as open for the generic panel too, which is what lets PaintBox1Paint draw and
    // FormHide send effEditClose.
    host_.SetEditorOpen(true);
  }
  UpdateCaption();
  Bu_ON->SetDown(host_.Header()[0] != 0);
  Bu_Wet->SetDown(host_.Header()[1] != 0);
  Timer1->SetEnabled(true);
}

void TForm1::FormHide(TObject*) {
  // The timer stops first so no EditIdle follows the editor's close; a drag in progress is
  // dropped.
  Timer1->SetEnabled(false);
  dragging_ = false;
  if (host_.Loaded() && host_.EditorOpen()) host_.EditClose();
}

// Closing only hides the window; it goes away through the Link's Release or a delete.
void TForm1::FormClose(TObject*, TCloseAction& Action) { Action = caHide; }

void TForm1::UpdateCaption() { SetCaption(host_.Caption()); }

// --- The bar ------------------------------------------------------------------------------

void TForm1::Bu_ONClick(TObject*) { host_.SwitchOn(Bu_ON->Down()); }

void TForm1::Bu_WetClick(TObject*) { host_.SetWet(Bu_Wet->Down()); }

void TForm1::Bu_GUIClick(TObject*) {
  // Hiding closes the editor, so the following show takes the setup branch again and honours the
  // new GUI state.
  FormHide(this);
  FormShow(this);
}

void TForm1::ProgramsLoaded() {
  // At most 128 programs reach the scroll bar and the list; zero programs still leave a range of 0
  // .. 0.
  const int programs = std::min(host_.NumPrograms(), 128);
  // The range change may move the position and fire OnChange; the flag keeps that from requesting
  // a program.
  showingProgram_ = true;
  Sc_Program->SetParams(0, 0, std::max(programs - 1, 0));
  showingProgram_ = false;
  Co_Program->Clear();
  const auto& names = host_.ProgramNames();
  for (size_t i = 0; i < names.size() && i < 128; ++i) Co_Program->Items()->Add(names[i]);
}

void TForm1::ShowProgram(int program) {
  showingProgram_ = true;
  Sc_Program->SetPosition(program);
  showingProgram_ = false;
}

void TForm1::Sc_ProgramChange(TObject*) {
  if (showingProgram_ || !host_.Loaded()) return;
  // Only a user's move reaches here: the host queues the program and the audio side sets it with
  // its next block.
  host_.RequestProgram(Sc_Program->Position());
}

void TForm1::Co_ProgramClick(TObject*) {
  // Choosing from the list moves the scroll bar, whose OnChange then requests the program.
  if (Co_Program->ItemIndex() >= 0) Sc_Program->SetPosition(Co_Program->ItemIndex());
}

void TForm1::Co_ProgramChange(TObject*) {
  // Text typed into the box renames the current program, except while a requested program is still
  // waiting.
  if (host_.Loaded() && !host_.ProgramPending()) host_.SetProgramName(Co_Program->Text());
}

// --- Following the VST ------------------------------------------------------------------------

void TForm1::Timer1Timer(TObject*) {
  // The switches follow the header even with nothing loaded.
  Bu_ON->SetDown(host_.Header()[0] != 0);
  Bu_Wet->SetDown(host_.Header()[1] != 0);
  if (!host_.Loaded()) return;
  host_.IdleIfNeeded();
  if (host_.EditorOpen()) host_.EditIdle();
  const std::string name = host_.CurrentProgramName();
  if (Co_Program->Text() != name) Co_Program->SetText(name);
  const int program = host_.CurrentProgram();
  // A program set by the audio side (or by loading) shows once no request
  // of the user's waits: a waiting one keeps its place.
  if (!host_.ProgramPending() && host_.TakeProgramChanged()) {
    host_.SetHeaderProgram(program);
    ShowProgram(program);
    PaintBox1->Invalidate();
  }
}

// --- The generic panel -----------------------------------------------------------------------

int TForm1::FirstRow() const { return Sc_Params->Visible() ? Sc_Params->Position() : 0; }

// Draws into an off-screen bitmap and copies it in one go, so the panel never shows half drawn.
void TForm1::PaintBox1Paint(TObject*) {
  if (!host_.Loaded() || !host_.EditorOpen() || !PaintBox1->Visible()) return;
  TBitmap picture(PaintBox1->Width(), PaintBox1->Height());
  TCanvas* c = picture.Canvas();
  c->Font()->SetName("Arial");
  c->Font()->SetHeight(-10);
  c->Font()->SetCharset(ANSI_CHARSET);
  c->Brush()->SetColor(kPanelBack);
  c->FillRect(Rect(0, 0, picture.Width(), picture.Height()));
  const int first = FirstRow();
  // One row more than fits whole, for a partly visible last row: 576 pixels give 33, and with 40
  // parameters and a first row of 8 the count limits it to 32.
  const int rows = std::min(host_.ParamCount() - first, picture.Height() / kRowHeight + 1);
  for (int row = 0; row < rows; ++row) {
    const int i = first + row;
    const int top = row * kRowHeight;
    c->Draw(0, top, Im_VST->Picture()->Bitmap());
    c->Brush()->SetStyle(bsClear);
    std::string name = host_.ParamName(i);
    while (!name.empty() && c->TextWidth(name) > 56) DropLastCharacter(name);
    c->Font()->SetColor(kRowText);
    c->TextOut(4, top + 2, name);
    c->Draw(ThumbLeft(host_.GetParameter(i)), top + 3, Im_SliderT->Picture()->Bitmap());
    c->Brush()->SetStyle(bsClear);
    c->TextOut(211, top + 2, host_.ParamDisplay(i));
    c->Font()->SetColor(clBlack);
    c->TextOut(271, top + 2, host_.ParamLabel(i));
  }
  PaintBox1->Canvas()->Draw(0, 0, &picture);
}

void TForm1::PaintBox1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
  // Only a left press inside x 65 .. 205 on a row counts; the press alone changes nothing, the
  // value follows the first move.
  if (!host_.Loaded() || Button != mbLeft || X < kSliderLeft || X > kSliderRight || Y < 0) return;
  // With the top row at parameter 8, a press at y 40 lands on parameter 8 + 40 / 18 = 10.
  const int param = Y / kRowHeight + FirstRow();
  if (param >= host_.ParamCount()) return;
  dragging_ = true;
  dragParam_ = param;
}

void TForm1::PaintBox1MouseMove(TObject*, TShiftState, int X, int) {
  if (!dragging_ || !host_.Loaded()) return;
  // The value follows x from the groove's start: x 134 sets (134 - 70) / 128 = 0.5.
  host_.SetParameter(dragParam_, static_cast<float>(X - kSliderZero) / kSliderTravel);
  PaintBox1->Invalidate();
}

void TForm1::PaintBox1MouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
  // Only the left button ends a drag, matching the one that started it.
  if (Button == mbLeft) dragging_ = false;
}

// --- The hidden buttons --------------------------------------------------------------------------

void TForm1::Button1Click(TObject*) {
  if (OpenDialog1->Execute()) host_.LoadPlugin(OpenDialog1->FileName());
}

void TForm1::FreeClick(TObject*) { host_.UnloadPlugin(); }

}  // namespace tw::plexhost
