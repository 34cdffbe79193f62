#pragma once
// Plexhost's window: a tool window that stays on top, with a bar of switches
// (On, Wet), the program's number and name, and GUI, which chooses between
// the VST's own editor, embedded in Panel1, and the generic panel PaintBox1,
// one slider row per parameter (at most kGenericPanelRows shown at once,
// scrolled with Sc_Params and the mouse wheel). It installs itself as its
// TPlexhost's window when made and uninstalls itself when it goes (Destroy
// releases it).
//
// The VST's editor is an X11 window: it is embedded only where the window
// layer runs on X11. Elsewhere (offscreen, a Wayland-only desktop) the
// generic panel shows and GUI is disabled; the editor is still counted as
// open, so the panel paints, but none of the editor calls (effEditOpen,
// effEditTop, effEditIdle, effEditSleep, effEditClose) is sent. A VST has an
// editor when its flags say so or it answers effEditGetRect before the editor
// opens; its size is asked again once the editor is open (many VSTs give it
// only then), and an editor without a size even then is not shown: the
// generic panel shows instead and GUI is disabled.
//
// Everything here runs on the user-interface thread. A program chosen here is
// only requested: the audio side sets it with its next block.

#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "plugins/vsthost/plexhost.h"

namespace tw::plexhost {

// The generic panel's row picture and slider thumb.
constexpr int kRowWidth = 323;
constexpr int kRowHeight = 18;
constexpr int kThumbSize = 11;
// A press between these x starts a drag; a move to x sets (x - 70) / 128.
constexpr int kSliderLeft = 65;
constexpr int kSliderRight = 205;
constexpr int kSliderZero = 70;
constexpr int kSliderTravel = 128;
// More parameters than this: a VST with an editor always shows it.
constexpr int kGenericPanelMaxParams = 32;
// The generic panel shows this many rows at most; a scroll bar at its right
// reaches the others.
constexpr int kGenericPanelRows = 32;
constexpr int kPanelScrollWidth = 17;
constexpr unsigned kTimerMs = 30;

class TForm1 : public vcl::TForm {
 public:
  explicit TForm1(TPlexhost& host);
  ~TForm1() override;

  vcl::TPanel* Panel2;  // the bar
  vcl::TSpeedButton* Bu_ON;
  vcl::TSpeedButton* Bu_Wet;
  vcl::TScrollBar* Sc_Program;
  vcl::TComboBox* Co_Program;
  vcl::TSpeedButton* Bu_GUI;
  vcl::TButton* Button1;      // "Load", hidden
  vcl::TButton* FreeButton;   // "Free", hidden (named so beside TComponent::Free)
  vcl::TCheckBox* Ch_ON;      // hidden
  vcl::TPanel* Panel1;        // holds the VST's editor
  vcl::TPaintBox* PaintBox1;  // the generic panel
  vcl::TScrollBar* Sc_Params;  // its rows, when they do not all fit
  vcl::TImage* Im_VST;        // one row of the generic panel
  vcl::TImage* Im_SliderT;    // its slider thumb
  vcl::TOpenDialog* OpenDialog1;
  vcl::TTimer* Timer1;

  // (Loaded ? the VST's name : "Plexhost"), two blanks, the host's text.
  void UpdateCaption();

  bool Dragging() const { return dragging_; }
  int DragParam() const { return dragParam_; }
  // The parameter in the generic panel's top row.
  int FirstRow() const;

  // The handlers, as the controls' events run them.
  void FormShow(vcl::TObject* Sender);
  void FormHide(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormDestroy(vcl::TObject* Sender);
  void Bu_ONClick(vcl::TObject* Sender);
  void Bu_WetClick(vcl::TObject* Sender);
  void Bu_GUIClick(vcl::TObject* Sender);
  void Sc_ProgramChange(vcl::TObject* Sender);
  void Co_ProgramClick(vcl::TObject* Sender);
  void Co_ProgramChange(vcl::TObject* Sender);
  void PaintBox1Paint(vcl::TObject* Sender);
  void PaintBox1MouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void PaintBox1MouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y);
  void PaintBox1MouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void Timer1Timer(vcl::TObject* Sender);
  void Button1Click(vcl::TObject* Sender);
  void FreeClick(vcl::TObject* Sender);

 private:
  // What the host asks of its window.
  class Link : public TPlexhostWindow {
   public:
    explicit Link(TForm1& form) : form_(form) {}
    void Show() override;
    void Hide() override;
    void UpdateCaption() override;
    void ProgramsLoaded() override;
    void ProcessMessages() override;
    void Release() override;

   private:
    TForm1& form_;
  };

  void MakeControls();
  void DrawPictures();
  void ProgramsLoaded();
  // Shows a program number without asking for a program change.
  void ShowProgram(int program);

  TPlexhost& host_;
  Link link_{*this};
  int idleHandler_ = 0;
  bool dragging_ = false;
  int dragParam_ = 0;
  bool showingProgram_ = false;  // Sc_Program moved by the window itself
  bool installed_ = false;
};

}  // namespace tw::plexhost
