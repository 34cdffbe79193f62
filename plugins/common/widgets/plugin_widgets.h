#pragma once
// The widgets of the plug-in editors and synth panels. Each constructor draws
// the whole face, from temporary bitmaps composited with DrawTo, and the
// sprite never changes afterwards; an editor copies it onto its own face with
// DrawTo (or shows it in an image) and frees it. Colours are 0xRRGGBB with a
// zero top byte, so that fills and gradients leave the alpha the shapes built.
//
// TDIVLine, TDial3 and TDial2 set their hot spot to their centre, so DrawTo
// places them by it.

#include <string>

#include "widgets/guidib.h"

namespace tw {

// Flat button, W x H, opaque: raised in a bevel of the face colour scaled by
// 1.5 and 0.5, down in 0.5 and the face colour itself. The caption, in text
// size 6, starts at (W div 2 + DX, H div 2 - 5 + DY), one pixel further right
// and down when Down; the caller centres it through DX.
class TGUIButton : public TGUIDIB {
 public:
  TGUIButton(int W, int H, TPixel FaceColor, TPixel TextColor, bool Down, const std::string& Caption, int DX, int DY);
};

// Round button, W x H: a grey rim lit from the top left, a black ring and a
// shaded face, lit from the top left when raised and from the middle when
// down. The caption (TextSize) starts at (W div 2 + DX, H div 2 - 5 + DY) and
// does not move when Down.
class TGUIButtonC : public TGUIDIB {
 public:
  TGUIButtonC(int W, int H, TPixel FaceColor, TPixel TextColor, bool Down, const std::string& Caption, int TextSize,
              int DX, int DY);
};

// Slider lane with a scale, W x H, transparent but for its marks: eleven
// ticks in TickColor at x = i * (W - 1) div 10, 3 wide at the ends, 2 in the
// middle, 1 elsewhere, under a black bevelled lane W x 3 at (0, (H - 3) div 2).
class TSliderLane2 : public TGUIDIB {
 public:
  TSliderLane2(int W, int H, TPixel LightColor, TPixel ShadowColor, TPixel TickColor);
};

// Slider knob, 11 x 11, opaque: a raised square in Color with a sunken disc.
class TSliderT : public TGUIDIB {
 public:
  explicit TSliderT(TPixel Color);
};

// Capsule-shaped lane or knob, W x H, along its longer side: a light-to-dark
// rim across the short side, a reversed inner rim, and a core of Color (of
// half its brightness when not Lit). The pixels outside the capsule keep
// BackColor with alpha 0.
class TSlider : public TGUIDIB {
 public:
  TSlider(int W, int H, bool Lit, TPixel Color, TPixel BackColor);
};

// Wave selector, 18 x 18: a 10 x 10 key at (4, 4) with the glyph of Wave
// (0 sine, 1 rising saw, 2 falling saw, 3 triangle, 4 square, 5 steps; any
// other value an empty key), lit with an orange glow when State > 0.
// PanelColor is not used.
class TOSCSelectSW : public TGUIDIB {
 public:
  TOSCSelectSW(int Wave, int State, TPixel PanelColor, TPixel FaceColor);
};

// List box, W x H, half transparent: white, with a vertical scroll bar
// ButtonSize wide at the right (track, an up and a down button), in a bevel.
class TGUIListBox : public TGUIDIB {
 public:
  TGUIListBox(int W, int H, int ButtonSize, TPixel LightColor, TPixel ShadowColor);
};

// Text box, W x H: half transparent white in a bevel.
class TGUITextBox : public TGUIDIB {
 public:
  TGUITextBox(int W, int H, TPixel LightColor, TPixel ShadowColor);
};

// Horizontal scroll bar, W x H, half transparent, no frame: a track, a left
// button at (0, 0) and a right one at (W - H, 0), whose arrow stands one
// pixel left of it.
class TGUIHScroll : public TGUIDIB {
 public:
  TGUIHScroll(int W, int H);
};

// Dial scale, S x S with S = 2 * Round(Radius + MajorLength + MajorWidth),
// hot spot at (S div 2, S div 2): Count marks evenly from AngleFrom to AngleTo
// (radians, y growing downward), every MajorEvery-th from the first a major
// one, each running outward from Radius; tapered marks narrow to a point.
// Fewer than two marks draw nothing; with MajorEvery 0 only the first mark is
// major.
class TDIVLine : public TGUIDIB {
 public:
  TDIVLine(int Count, float AngleFrom, float AngleTo, int MajorEvery, float Radius, float MinorLength,
           float MajorLength, float MinorWidth, float MajorWidth, TPixel Color, bool Tapered);
};

// Knob with a sheen, (2 Radius + ShadowOffset) square, hot spot (Radius,
// Radius): a soft shadow, a rim, a knob of KnobRadius and a conical sheen.
class TDial3 : public TGUIDIB {
 public:
  TDial3(int Radius, int KnobRadius, TPixel FaceColor, TPixel SheenColor, float Contrast, int ShadowOffset,
         float ShadowAlpha);
};

// Knob with a recessed ring and a cap, (2 Radius + ShadowOffset) square, hot
// spot (Radius, Radius): a soft shadow, a rim, a ring of InnerRadius shaded
// the other way, and a cap of CapRadius in CapColor.
class TDial2 : public TGUIDIB {
 public:
  TDial2(int Radius, int InnerRadius, int CapRadius, TPixel FaceColor, TPixel CapColor, float Contrast,
         int ShadowOffset, float ShadowAlpha);
};

}  // namespace tw
