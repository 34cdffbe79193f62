// Panels, paint boxes, images, shapes, timers, radio groups and speed buttons.

#include <QtCore/QTimer>
#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QRadioButton>

#include <algorithm>

#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::SurfaceWidget;
using detail::ToQ;
using detail::ToQColor;

namespace {

// The raised or lowered edge of a panel, inset by `inset`.
void DrawBevel(QPainter& p, QRect r, TBevelCut cut, int width) {
  // bvNone and bvSpace draw nothing. Each of the `width` passes draws a one-pixel ring and then
  // shrinks the rectangle, so width 2 gives two nested rings. Raised puts light top-left and
  // shadow bottom-right; lowered swaps them.
  if (cut == bvNone || cut == bvSpace) return;
  const QColor light = ToQColor(clBtnHighlight);
  const QColor shadow = ToQColor(clBtnShadow);
  const QColor tl = cut == bvRaised ? light : shadow;
  const QColor br = cut == bvRaised ? shadow : light;
  for (int i = 0; i < width; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), tl);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), tl);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), br);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), br);
    r.adjust(1, 1, -1, -1);
  }
}

// The static_cast holds only for controls that installed a SurfaceWidget, which are TPaintBox,
// TImage and TSpeedButton.
SurfaceWidget* SurfaceOf(detail::ControlImpl* impl) { return static_cast<SurfaceWidget*>(impl->widget.data()); }

}  // namespace

// ------------------------------------------------------------------ TPanel

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new detail::PaintedWidget;
  impl->widget = w;
  impl->client = w;
  // Painting order: fill with Color, draw the outer bevel, step inside it and the border, then
  // draw the inner bevel. The caption is centred vertically in the rectangle left inside the
  // border.
  w->paint = [this, w](QPainter& p) {
    QRect r = w->rect();
    p.fillRect(r, ToQColor(Color()));
    DrawBevel(p, r, bevelOuter_, bevelWidth_);
    // Only bvNone skips the inset, so a bvSpace outer bevel draws nothing yet still takes up
    // bevelWidth_ pixels, matching AlignRect.
    if (bevelOuter_ != bvNone) r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    DrawBevel(p, r, bevelInner_, bevelWidth_);
    if (text_.empty()) return;
    // TextShowMnemonic hides each '&' and underlines the character after it.
    const int h = alignment_ == taLeftJustify ? Qt::AlignLeft : alignment_ == taRightJustify ? Qt::AlignRight
                                                                                            : Qt::AlignHCenter;
    p.setFont(w->font());
    p.setPen(ToQColor(Enabled() ? Font()->Color() : clGrayText));
    p.drawText(r, h | Qt::AlignVCenter | Qt::TextShowMnemonic, ToQ(text_));
  };
  InitControl(impl, 185, 41);
}

// Sums the border and one bevel width for each bevel that is not bvNone. With border 0, both
// bevels present and width 1, a 185x41 panel gives Rect(2, 2, 183, 39). std::max keeps right and
// bottom from passing left and top on tiny panels.
TRect TPanel::AlignRect() const {
  int inset = borderWidth_;
  if (bevelOuter_ != bvNone) inset += bevelWidth_;
  if (bevelInner_ != bvNone) inset += bevelWidth_;
  return Rect(inset, inset, std::max(inset, width_ - inset), std::max(inset, height_ - inset));
}

void TPanel::SetBevelOuter(TBevelCut b) {
  bevelOuter_ = b;
  // Realign lets aligned children follow the new AlignRect. SetAlignment below changes no inset,
  // so it only repaints.
  Invalidate();
  Realign();
}
void TPanel::SetBevelInner(TBevelCut b) {
  bevelInner_ = b;
  Invalidate();
  Realign();
}
void TPanel::SetBevelWidth(int w) {
  // The bevel width is held at 1 or more, and the border width below at 0 or more.
  bevelWidth_ = std::max(1, w);
  Invalidate();
  Realign();
}
void TPanel::SetBorderWidth(int w) {
  borderWidth_ = std::max(0, w);
  Invalidate();
  Realign();
}
void TPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}
void TPanel::TextChanged() { Invalidate(); }

// --------------------------------------------------------------- TPaintBox

TPaintBox::TPaintBox(TComponent* AOwner) : TControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SurfaceWidget;
  impl->widget = w;
  w->background = [this] { return Color(); };
  // The canvas font and brush are reset on every paint, so OnPaint always starts from the
  // control's Font and Color.
  w->paint = [this] {
    TCanvas* c = Canvas();
    c->Font()->Assign(*Font());
    c->Brush()->SetColor(Color());
    if (OnPaint) OnPaint(this);
  };
  SetParentColor(true);
  InitControl(impl, 105, 105);
}

TPaintBox::~TPaintBox() {
  // The widget callbacks capture this, so they are cleared before the control goes away.
  SurfaceOf(impl_)->paint = nullptr;
  SurfaceOf(impl_)->background = nullptr;
  delete canvas_;
}

TCanvas* TPaintBox::Canvas() {
  // The canvas is created on first use and owned here. SyncSize runs first so the surface matches
  // the control's current size.
  if (!canvas_) {
    SurfaceOf(impl_)->SyncSize();
    canvas_ = new TCanvas(&SurfaceOf(impl_)->surface);
    canvas_->Font()->Assign(*Font());
  }
  return canvas_;
}

// ------------------------------------------------------------------ TImage

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SurfaceWidget;
  impl->widget = w;
  w->background = [this] { return Color(); };
  w->paint = [this, w] {
    TBitmap* b = picture_.Bitmap();
    if (b->Empty()) return;
    TCanvas c(&w->surface);
    // The image's Transparent is merged into the bitmap's own flag only while drawing, and the
    // bitmap's setting is restored afterwards.
    const bool keep = b->Transparent();
    b->SetTransparent(keep || transparent_);
    // Stretch takes precedence over Center. Centering a larger bitmap gives negative offsets and
    // crops both sides equally: a 125-wide bitmap in a 105-wide image starts at x -10.
    if (stretch_) {
      c.StretchDraw(Rect(0, 0, width_, height_), b);
    } else if (center_) {
      c.Draw((width_ - b->Width()) / 2, (height_ - b->Height()) / 2, b);
    } else {
      c.Draw(0, 0, b);
    }
    b->SetTransparent(keep);
  };
  // PictureChanged is installed as the bitmap's ownerHook_. The destructor clears it because it
  // captures this.
  picture_.Bitmap()->ownerHook_ = [this] { PictureChanged(); };
  SetParentColor(true);
  InitControl(impl, 105, 105);
}

TImage::~TImage() {
  picture_.Bitmap()->ownerHook_ = nullptr;
  SurfaceOf(impl_)->paint = nullptr;
  SurfaceOf(impl_)->background = nullptr;
}

TCanvas* TImage::Canvas() {
  TBitmap* b = picture_.Bitmap();
  // An empty bitmap is first sized to the control, at least 1x1, so that callers get a surface to
  // draw on.
  if (b->Empty()) b->SetSize(std::max(1, width_), std::max(1, height_));
  return b->Canvas();
}

void TImage::PictureChanged() {
  TBitmap* b = picture_.Bitmap();
  // AutoSize resizes the control to a non-empty bitmap and keeps Left and Top. The resize happens
  // only when the size differs.
  if (autoSize_ && !b->Empty() && (b->Width() != width_ || b->Height() != height_)) {
    SetBounds(left_, top_, b->Width(), b->Height());
  }
  Invalidate();
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}
void TImage::SetCenter(bool v) {
  center_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
void TImage::SetAutoSize(bool v) {
  autoSize_ = v;
  PictureChanged();
}

// ------------------------------------------------------------------ TShape

TShape::TShape(TComponent* AOwner) : TControl(AOwner) {
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SurfaceWidget;
  impl->widget = w;
  w->background = [this] { return Color(); };
  w->paint = [this, w] {
    TCanvas c(&w->surface);
    PaintShape(&c);
  };
  SetParentColor(true);
  InitControl(impl, 65, 65);
}

void TShape::SetShape(TShapeType s) {
  shape_ = s;
  Invalidate();
}

// Each access repaints, because the caller may change the returned pen or brush.
TPen* TShape::Pen() {
  Invalidate();
  return &pen_;
}

TBrush* TShape::Brush() {
  Invalidate();
  return &brush_;
}

void TShape::PaintShape(TCanvas* c) {
  c->Pen()->Assign(pen_);
  c->Brush()->Assign(brush_);
  // Inset by half the pen width so a thick outline stays inside the control. A 65x65 shape with
  // pen width 3 gives x=1 and w=63, so it draws from 1 to 64.
  int x = pen_.Width() / 2;
  int y = x;
  int w = width_ - pen_.Width() + 1;
  int h = height_ - pen_.Width() + 1;
  const int s = std::min(w, h);
  // Square kinds centre the largest square. A 100x60 shape with pen width 1 gives s=60 and x=20.
  // Both rounded kinds use s/4 as the corner size.
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = s;
    h = s;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stRoundRect:
    case stRoundSquare: c->RoundRect(x, y, x + w, y + h, s / 4, s / 4); break;
    case stEllipse:
    case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

// ------------------------------------------------------------------ TTimer

struct TTimer::Impl {
  QTimer timer;
};

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  detail::EnsureQtApplication();
  impl_ = new Impl;
  // The constructor calls Update, so a timer created with a non-zero interval while enabled starts
  // at once. The setters do nothing for an unchanged value; otherwise Update restarts the count.
  impl_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
    if (OnTimer) OnTimer(this);
  });
  Update();
}

TTimer::~TTimer() { delete impl_; }

void TTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::Update() {
  if (enabled_ && interval_ > 0) {
    // QTimer takes an int, so the interval is clamped to the largest int. An interval of 0 stops
    // the timer instead of firing continuously.
    impl_->timer.start(static_cast<int>(std::min<unsigned>(interval_, 0x7FFFFFFF)));
  } else {
    impl_->timer.stop();
  }
}

// ------------------------------------------------------------- TRadioGroup

namespace {
struct RadioGroupImpl : detail::ControlImpl {
  using ControlImpl::ControlImpl;
  std::vector<QRadioButton*> buttons;
  // While set, toggles raised by rebuilding are ignored so they do not fire Click.
  bool updating = false;
};
}  // namespace

TRadioGroup::TRadioGroup(TComponent* AOwner) : TWinControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new RadioGroupImpl(this);
  auto* g = new detail::GroupFrame;
  impl->widget = g;
  impl->client = g;
  items_ = new TStringList;
  // Any change to Items rebuilds every button.
  items_->OnChange = [this](TObject*) { Rebuild(); };
  InitControl(impl, 185, 105);
}

TRadioGroup::~TRadioGroup() {
  items_->OnChange = nullptr;
  delete items_;
}

void TRadioGroup::Rebuild() {
  auto* impl = static_cast<RadioGroupImpl*>(impl_);
  impl->updating = true;
  for (QRadioButton* b : impl->buttons) delete b;
  impl->buttons.clear();
  for (int i = 0; i < items_->Count(); ++i) {
    auto* b = new QRadioButton(ToQ(items_->Get(i)), impl->widget);
    b->setFont(impl->widget->font());
    b->show();
    QObject::connect(b, &QRadioButton::toggled, impl->Guard(), [this, impl, i](bool on) {
      // Only the button turning on reacts, so moving the check from A to B fires Click once, for
      // B.
      if (!on || impl->updating) return;
      itemIndex_ = i;
      Click();
    });
    impl->buttons.push_back(b);
  }
  // An ItemIndex beyond the new item count resets to -1, and a kept index is re-checked quietly.
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
  if (itemIndex_ >= 0) impl->buttons[static_cast<size_t>(itemIndex_)]->setChecked(true);
  impl->updating = false;
  Arrange();
}

void TRadioGroup::Arrange() {
  auto* impl = static_cast<RadioGroupImpl*>(impl_);
  const int n = static_cast<int>(impl->buttons.size());
  if (n == 0) return;
  const int cols = std::max(1, columns_);
  // Buttons fill column by column. For 5 items in 2 columns on 185x105 with a text height of 13:
  // perCol 3, buttonW 87, room 87, buttonH 29 and top 14, so item 3 sits at x 95, y 14.
  const int perCol = (n + cols - 1) / cols;
  const int textH = QFontMetrics(impl->widget->font()).height();
  const int buttonW = (width_ - 10) / cols;
  const int room = height_ - textH - 5;
  const int buttonH = std::max(1, room / perCol);
  const int top = textH + 1 + (room % perCol) / 2;
  for (int i = 0; i < n; ++i) {
    impl->buttons[static_cast<size_t>(i)]->setGeometry((i / perCol) * buttonW + 8, (i % perCol) * buttonH + top,
                                                       buttonW, buttonH);
  }
}

void TRadioGroup::SetItemIndex(int index) {
  auto* impl = static_cast<RadioGroupImpl*>(impl_);
  // Out-of-range values become -1. A valid index is applied only through the toggled handler,
  // which sets itemIndex_ and calls Click.
  if (index < -1 || index >= static_cast<int>(impl->buttons.size())) index = -1;
  if (index == itemIndex_) return;
  if (index < 0) {
    QRadioButton* b = impl->buttons[static_cast<size_t>(itemIndex_)];
    itemIndex_ = -1;
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is switched off
    // around the uncheck.
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
    return;
  }
  impl->buttons[static_cast<size_t>(index)]->setChecked(true);  // fires OnClick
}

void TRadioGroup::SetColumns(int n) {
  columns_ = std::max(1, n);
  Arrange();
}

void TRadioGroup::TextChanged() { static_cast<QGroupBox*>(impl_->widget.data())->setTitle(ToQ(text_)); }

void TRadioGroup::FontChanged() {
  TWinControl::FontChanged();
  auto* impl = static_cast<RadioGroupImpl*>(impl_);
  // Returns early while impl_ is still null.
  if (!impl) return;
  for (QRadioButton* b : impl->buttons) b->setFont(impl->widget->font());
  Arrange();
}

void TRadioGroup::ApplyGeometry() {
  TWinControl::ApplyGeometry();
  Arrange();
}

// ------------------------------------------------------------ TSpeedButton

TSpeedButton::TSpeedButton(TComponent* AOwner) : TControl(AOwner) {
  clickOnRelease_ = false;
  auto* impl = new detail::ControlImpl(this);
  auto* w = new SurfaceWidget;
  impl->widget = w;
  // The background is always the button face colour, not Color.
  w->background = [] { return clBtnFace; };
  w->paint = [this, w] {
    TCanvas c(&w->surface);
    c.Font()->Assign(*Font());
    PaintButton(&c);
  };
  InitControl(impl, 23, 22);
}

TSpeedButton::~TSpeedButton() {
  SurfaceOf(impl_)->paint = nullptr;
  delete glyph_;
}

TBitmap* TSpeedButton::Glyph() {
  if (!glyph_) {
    glyph_ = new TBitmap;
    // The glyph is created on first access, and its changes repaint the button.
    glyph_->ownerHook_ = [this] { Redraw(); };
  }
  return glyph_;
}

void TSpeedButton::Redraw() { Invalidate(); }

void TSpeedButton::SetDown(bool v) {
  // A button with group index 0 can never stay down. A down button is released only when
  // AllowAllUp is set.
  if (groupIndex_ == 0) v = false;
  if (v == down_) return;
  if (down_ && !allowAllUp_) return;
  down_ = v;
  if (v) UpdateExclusive();
  Redraw();
}

// Among siblings with the same parent and group, other down buttons are released and AllowAllUp is
// copied to them, so the whole group shares one setting.
void TSpeedButton::UpdateExclusive() {
  if (groupIndex_ == 0 || !parent_) return;
  for (int i = 0; i < parent_->ControlCount(); ++i) {
    auto* b = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
    if (!b || b == this || b->groupIndex_ != groupIndex_) continue;
    if (down_ && b->down_) {
      b->down_ = false;
      b->Redraw();
    }
    b->allowAllUp_ = allowAllUp_;
  }
}

void TSpeedButton::SetGroupIndex(int g) {
  groupIndex_ = g;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool v) {
  allowAllUp_ = v;
  UpdateExclusive();
}

void TSpeedButton::SetFlat(bool v) {
  flat_ = v;
  Redraw();
}

void TSpeedButton::SetNumGlyphs(int n) {
  numGlyphs_ = std::clamp(n, 1, 4);
  Redraw();
}

void TSpeedButton::SetLayout(TButtonLayout l) {
  layout_ = l;
  Redraw();
}

void TSpeedButton::TextChanged() { Redraw(); }
void TSpeedButton::EnabledChanged() {
  TControl::EnabledChanged();
  Redraw();
}

void TSpeedButton::Click() { TControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    // pressed_ shows the sunk face while the mouse is held inside, and only for a button that is
    // not already down.
    if (!down_) pressed_ = true;
    dragging_ = true;
    Redraw();
  }
  TControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseMove(TShiftState shift, int x, int y) {
  TControl::MouseMove(shift, x, y);
  if (!dragging_) return;
  const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
  const bool pressed = inside && !down_;
  if (pressed != pressed_) {
    pressed_ = pressed;
    Redraw();
  }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TControl::MouseUp(button, shift, x, y);
  if (!dragging_ || button != mbLeft) return;
  dragging_ = false;
  pressed_ = false;
  const bool inside = x >= 0 && y >= 0 && x < width_ && y <= height_;
  // A group button toggles on release inside it. A down button with AllowAllUp off stays down, but
  // Click still fires.
  if (groupIndex_ != 0 && inside) SetDown(!down_);
  Redraw();
  if (inside) Click();
}

void TSpeedButton::PaintButton(TCanvas* c) {
  const int w = width_;
  const int h = height_;
  const bool sunk = down_ || pressed_;
  detail::Surface* s = c->Surface();
  // A button held down by its group is drawn as a checkerboard of face and highlight. The pixels
  // are written straight into the surface as opaque ARGB, skipping the 1-pixel edge and clipped to
  // the surface.
  if (down_ && !pressed_) {
    // A button held down by its group shows a dithered face.
    const TColor face = ColorToRGB(clBtnFace);
    const TColor light = ColorToRGB(clBtnHighlight);
    for (int yy = 1; yy < h - 1 && yy < s->height; ++yy) {
      for (int xx = 1; xx < w - 1 && xx < s->width; ++xx) {
        const TColor col = ((xx + yy) & 1) ? light : face;
        s->Row(yy)[xx] = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(col)) << 16) |
                         (static_cast<std::uint32_t>(GetGValue(col)) << 8) | GetBValue(col);
      }
    }
  }
  auto line = [c](int x1, int y1, int x2, int y2, TColor col) {
    c->Pen()->SetColor(col);
    c->MoveTo(x1, y1);
    c->LineTo(x2, y2);
  };
  // Flat buttons draw edges only while sunk. Raised edges are highlight top-left, then dark shadow
  // outside and shadow inside at bottom-right.
  if (!flat_ || sunk) {
    if (sunk) {
      line(0, h - 1, 0, 0, clBtnShadow);
      line(0, 0, w, 0, clBtnShadow);
      line(1, h - 1, w - 1, h - 1, clBtnHighlight);
      line(w - 1, h - 1, w - 1, 0, clBtnHighlight);
    } else {
      line(0, h - 1, 0, 0, clBtnHighlight);
      line(0, 0, w - 1, 0, clBtnHighlight);
      line(0, h - 1, w, h - 1, cl3DDkShadow);
      line(w - 1, 0, w - 1, h - 1, cl3DDkShadow);
      line(1, h - 2, w - 1, h - 2, clBtnShadow);
      line(w - 2, 1, w - 2, h - 2, clBtnShadow);
    }
  }
  // Sunk content moves 1 pixel right and down.
  const int shift = sunk ? 1 : 0;
  // The caption without its access-key marks.
  std::string caption;
  for (size_t i = 0; i < text_.size(); ++i) {
    // "&&" yields one '&' and "&File" yields "File". A trailing '&' is kept.
    if (text_[i] == '&' && i + 1 < text_.size()) ++i;
    caption += text_[i];
  }
  int gw = 0;
  int gh = 0;
  if (glyph_ && !glyph_->Empty()) {
    // The glyph is a strip of numGlyphs_ faces side by side: up, disabled, pressed and down. A
    // face is used only if the strip holds it.
    gw = glyph_->Width() / numGlyphs_;
    gh = glyph_->Height();
  }
  const TSize ts = caption.empty() ? TSize{} : c->TextExtent(caption);
  const int spacing = (gw > 0 && !caption.empty()) ? 4 : 0;
  const bool vertical = layout_ == blGlyphTop || layout_ == blGlyphBottom;
  const int totalW = vertical ? std::max(gw, ts.cx) : gw + spacing + ts.cx;
  const int totalH = vertical ? gh + spacing + ts.cy : std::max(gh, ts.cy);
  // For a 23x22 button with a 16x16 glyph and no caption, totalW is 16, so the glyph is drawn at
  // (3, 3), or (4, 4) when sunk.
  const int x0 = (w - totalW) / 2 + shift;
  const int y0 = (h - totalH) / 2 + shift;
  int gx = x0;
  int gy = (h - gh) / 2 + shift;
  int tx = x0 + gw + spacing;
  int ty = (h - ts.cy) / 2 + shift;
  if (layout_ == blGlyphRight) {
    tx = x0;
    gx = x0 + ts.cx + spacing;
  } else if (vertical) {
    gx = (w - gw) / 2 + shift;
    tx = (w - ts.cx) / 2 + shift;
    gy = layout_ == blGlyphTop ? y0 : y0 + ts.cy + spacing;
    ty = layout_ == blGlyphTop ? y0 + gh + spacing : y0;
  }
  if (gw > 0) {
    int face = 0;
    if (!Enabled() && numGlyphs_ > 1) {
      face = 1;
    } else if (pressed_ && numGlyphs_ > 2) {
      face = 2;
    } else if (down_ && numGlyphs_ > 3) {
      face = 3;
    }
    TBitmap part(gw, gh);
    part.Canvas()->CopyRect(Rect(0, 0, gw, gh), glyph_->Canvas(), Bounds(face * gw, 0, gw, gh));
    // The transparent colour is the bottom-left pixel of the whole strip.
    part.SetTransparentColor(glyph_->Canvas()->Pixels(0, gh - 1));
    part.SetTransparent(true);
    c->Draw(gx, gy, &part);
  }
  if (!caption.empty()) {
    // A clear brush keeps the dithered face behind the text.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->TextOut(tx, ty, caption);
  }
}

}  // namespace tw::vcl
