/*
 * Draws the pieces of a bitmap face with the widget kit. Each boxed piece (box, lamp, label, meter
 * strip) is built in a temporary bitmap of its own size and then drawn onto the target at the
 * piece's corner, so nothing outside its rectangle is touched; FacePanel instead works on the
 * whole target. LabelBox and CanvasTextBox give the rectangles that such text may cover.
 */
#include "plugins/common/bitmapface/face_art.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/widgets/plugin_draw.h"
#include "plugins/common/widgets/plugin_widgets.h"
#include "widgets/pixel_math.h"

namespace tw::plug {

vcl::TRect LabelBox(const TFaceLabel& label) {
  const int n = static_cast<int>(std::strlen(label.Text));
  // One pixel of margin at the top left and two at the bottom right; e.g. "GAIN" at (10, 20) in
  // Size 6 gives Rect(9, 19, 36, 34).
  return vcl::Rect(label.X - 1, label.Y - 1, label.X + label.Size * n + 2, label.Y + 2 * label.Size + 2);
}

vcl::TRect CanvasTextBox(int x, int y, int characters) {
  return vcl::Rect(x - 1, y - 1, x + 8 * characters + 2, y + 16);
}

void FacePanel(TGUIDIB& on, TPixel light, TPixel dark) {
  on.MakeOpaque();
  on.MetalGradient(0, 0, on.Width(), on.Height(), light, dark, 0x080808u, 0x080808u);
}

void FaceBox(TGUIDIB& on, const vcl::TRect& r, TPixel fill, TPixel light, TPixel dark, bool sunken) {
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  // An empty or inverted rectangle draws nothing rather than making a zero-size bitmap.
  if (w <= 0 || h <= 0) return;
  TGUIDIB box(w, h);
  box.MakeOpaque();
  box.FillColor(fill);
  // Sunken only swaps the two bevel colours.
  if (sunken) {
    box.BevelFrame(dark, light);
  } else {
    box.BevelFrame(light, dark);
  }
  box.DrawTo(&on, r.Left, r.Top);
}

void FaceText(TGUIDIB& on, const TFaceLabel& label) {
  const int n = static_cast<int>(std::strlen(label.Text));
  // Two pixels of margin on every side; drawing the bitmap at (X - 2, Y - 2) puts the text,
  // written at (2, 2), at the label's (X, Y).
  TGUIDIB t(label.Size * n + 4, 2 * label.Size + 4);
  t.AlphaText(2, 2, label.Text, label.Size, 4, 1);
  t.FillColor(label.Color);
  t.DrawTo(&on, label.X - 2, label.Y - 2);
}

void FaceKnob(TGUIDIB& on, int cx, int cy, int r, TPixel color) {
  const TDial2 dial(r, r - 1, r - 3, color, ScaleColor(color, 0.6f), 1.6f, 2, 0.5f);
  dial.DrawTo(&on, cx, cy);
}

void FaceLamp(TGUIDIB& on, const vcl::TRect& r, TPixel color, bool lit) {
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  if (w <= 0 || h <= 0) return;
  TGUIDIB lamp(w, h);
  lamp.MakeOpaque();
  lamp.LinearGradient(0, 0, 0, h, lit ? ScaleColor(color, 1.4f) : ScaleColor(color, 0.35f),
                      lit ? color : ScaleColor(color, 0.2f));
  lamp.BevelFrame(0x202020u, 0xA0A0A0u);
  lamp.DrawTo(&on, r.Left, r.Top);
}

void FaceSegments(TGUIDIB& on, int x, int y, int w, int h, int step, TPixel c1, TPixel c2) {
  if (w <= 0 || h <= 0) return;
  TGUIDIB strip(w, h);
  strip.LinearGradient(0, 0, w, 0, c1, c2);
  // A step below 2 counts as 2, so each segment keeps a pixel and a gap. The segment at sx covers
  // sx .. sx + step - 2, and the last one is cut at w; e.g. w = 10, step 4 gives columns 0-2, 4-6
  // and 8-9.
  for (int sx = 0; sx < w; sx += std::max(step, 2)) strip.OpaqueRect(vcl::Rect(sx, 0, std::min(w, sx + std::max(step, 2) - 1), h));
  strip.DrawTo(&on, x, y);
}

}  // namespace tw::plug
