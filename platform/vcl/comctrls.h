#pragma once
// Common controls: page controls, up-downs, progress and track bars, status
// bars, cool bars and tool bars.

#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/extctrls.h"

namespace tw::vcl {

class TPageControl;

// A page of a page control; its controls lie on it.
class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pc);
  int PageIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);

 protected:
  void SetParent(TWinControl* parent) override;
  void TextChanged() override;
  void VisibleChanged() override;
  void ApplyGeometry() override;

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
};

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Pages with tabs. The user's change of page fires OnChanging (which may
// refuse) and OnChange; setting ActivePage in code fires neither.
class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_[index]; }
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // With MultiLine the tabs stand in as many rows as the width needs (the
  // pages below take what is left); without, one row that scrolls.
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool v);
  // The area the pages take, in the page control's client coordinates.
  TRect DisplayRect() const;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 private:
  friend class TTabSheet;
  friend struct detail::Dispatch;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void UpdateTab(TTabSheet* page);
  std::vector<TTabSheet*> pages_;
  bool multiLine_ = false;
  bool changingByCode_ = false;
  int lastIndex_ = -1;
};

using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// Two arrow buttons that step Position by Increment within Min..Max. A click
// first takes the number shown in the associated edit, steps (OnChanging may
// refuse), writes the new position into the edit and fires OnClick with the
// button (btNext up or right, btPrev down or left). Holding a button repeats.
class TUpDown : public TWinControl {
 public:
  explicit TUpDown(TComponent* AOwner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v) { increment_ = v; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v) { wrap_ = v; }
  TWinControl* Associate() const { return associate_; }
  // The edit shows the position; the up-down moves to the edit's right edge.
  void SetAssociate(TWinControl* edit);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation o);
  // Steps as a click on one button does.
  void Step(TUDBtnType button);

  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

 private:
  void UpdateAssociate();
  void ApplyArrows();
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int increment_ = 1;
  bool wrap_ = false;
  TWinControl* associate_ = nullptr;
  TUDOrientation orientation_ = udVertical;
};

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* AOwner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v) { step_ = v; }
  void StepIt() { SetPosition(position_ + step_); }
  void StepBy(int delta) { SetPosition(position_ + delta); }
  void SetOrientation(TProgressBarOrientation o);

 private:
  void Apply();
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  int step_ = 10;
};

enum TTickStyle { tsNone, tsAuto, tsManual };

// A slider; every change of Position (the user's or the program's) fires OnChange.
class TTrackBar : public TWinControl {
 public:
  explicit TTrackBar(TComponent* AOwner);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position() const { return position_; }
  void SetPosition(int v);
  void SetFrequency(int f);
  void SetPageSize(int v);
  void SetLineSize(int v);
  void SetOrientation(TTrackBarOrientation o);
  void SetTickStyle(TTickStyle s);

  TNotifyEvent OnChange;

 private:
  friend struct detail::Dispatch;
  void Apply();
  int min_ = 0;
  int max_ = 10;
  int position_ = 0;
};

class TStatusBar;

class TStatusPanel {
 public:
  const std::string& Text() const { return text_; }
  void SetText(const std::string& t);
  int Width() const { return width_; }
  void SetWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

 private:
  friend class TStatusBar;
  explicit TStatusPanel(TStatusBar* bar) : bar_(bar) {}
  TStatusBar* bar_;
  std::string text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
};

// A bar of text panels along the bottom of a form.
class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  TStatusPanel* Panels(int index) const { return panels_[index]; }
  TStatusPanel* AddPanel();
  void ClearPanels();
  // With SimplePanel the bar shows SimpleText alone.
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool v);
  const std::string& SimpleText() const { return simpleText_; }
  void SetSimpleText(const std::string& t);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);

 private:
  friend class TStatusPanel;
  friend struct detail::Dispatch;
  void Changed();
  void PaintBar(TCanvas* canvas);
  std::vector<TStatusPanel*> panels_;
  bool simplePanel_ = false;
  std::string simpleText_;
  bool sizeGrip_ = true;
};

// A bar along the top of a form holding controls at the positions they are given.
class TCoolBar : public TWinControl {
 public:
  explicit TCoolBar(TComponent* AOwner);
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public TSpeedButton {
 public:
  explicit TToolButton(TComponent* AOwner);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle s);

 private:
  TToolButtonStyle style_ = tbsButton;
};

// A bar along the top of a form that lines its controls up from the left in
// the order they were added; tool buttons take ButtonWidth x ButtonHeight.
class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TComponent* AOwner);
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int w);
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int h);

 protected:
  void AlignControls() override;

 private:
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
};

}  // namespace tw::vcl
