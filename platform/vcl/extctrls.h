#pragma once
// Panels, paint boxes, images, shapes, timers, radio groups and speed buttons.

#include <string>

#include "platform/vcl/controls.h"

namespace tw::vcl {

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut b);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut b);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int w);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int w);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);

 protected:
  void TextChanged() override;
  TRect AlignRect() const override;

 private:
  friend struct detail::Dispatch;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  TAlignment alignment_ = taCenter;
};

// A surface to draw on. OnPaint runs when the window needs the picture
// (first show, resize, Invalidate); the canvas can also be drawn on at any
// other time and the window shows it.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TComponent* AOwner);
  ~TPaintBox() override;
  TCanvas* Canvas();
  TNotifyEvent OnPaint;

 private:
  TCanvas* canvas_ = nullptr;
};

// A picture (Picture()->Bitmap()); its Canvas draws on that bitmap, created at
// the image's size when empty.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;
  TPicture* Picture() { return &picture_; }
  TCanvas* Canvas();
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  bool Center() const { return center_; }
  void SetCenter(bool v);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v);

 private:
  void PictureChanged();
  TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TControl {
 public:
  explicit TShape(TComponent* AOwner);
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType s);
  // Changing the pen or brush repaints the shape.
  TPen* Pen();
  TBrush* Brush();

 private:
  friend struct detail::Dispatch;
  void PaintShape(TCanvas* canvas);
  TShapeType shape_ = stRectangle;
  TPen pen_;
  TBrush brush_;
};

// A timer that fires OnTimer every Interval ms on the user-interface thread
// while Enabled; changing the interval restarts it.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned ms);

  TNotifyEvent OnTimer;

 private:
  struct Impl;
  void Update();
  Impl* impl_;
  bool enabled_ = true;
  unsigned interval_ = 1000;
};

// A group of radio buttons; choosing one (or setting ItemIndex) fires OnClick.
class TRadioGroup : public TWinControl {
 public:
  explicit TRadioGroup(TComponent* AOwner);
  ~TRadioGroup() override;
  TStrings* Items() { return items_; }
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int n);

 protected:
  void TextChanged() override;
  void FontChanged() override;
  void ApplyGeometry() override;

 private:
  friend struct detail::Dispatch;
  void Rebuild();
  void Arrange();
  TStringList* items_;
  int itemIndex_ = -1;
  int columns_ = 1;
};

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// A flat button drawn by the layer. With GroupIndex 0 it springs back; with a
// GroupIndex it stays down when clicked and releases the others of its group
// on the same parent (AllowAllUp lets a click release it again). A click
// fires OnMouseUp, then OnClick; Down set in code fires nothing.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;
  bool Down() const { return down_; }
  void SetDown(bool v);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int g);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v);
  bool Flat() const { return flat_; }
  void SetFlat(bool v);
  // A glyph drawn beside the caption; the colour of its bottom-left pixel is
  // transparent. NumGlyphs > 1: the bitmap holds that many faces side by side
  // (up, disabled, down).
  TBitmap* Glyph();
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int n);
  TButtonLayout Layout() const { return layout_; }
  void SetLayout(TButtonLayout l);
  void Click() override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void TextChanged() override;
  void EnabledChanged() override;

 private:
  void UpdateExclusive();
  void PaintButton(TCanvas* canvas);
  void Redraw();
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
  bool pressed_ = false;   // mouse held over the button
  bool dragging_ = false;  // mouse held since a press on the button
  int numGlyphs_ = 1;
  TButtonLayout layout_ = blGlyphLeft;
  TBitmap* glyph_ = nullptr;
};

}  // namespace tw::vcl
