#pragma once
// Sprites of lamps, display plates and slider grooves. Each constructor draws
// the whole face; afterwards the sprite is only copied (DrawTo, or the window
// layer's own bitmap drawing). A window makes one sprite per visual state.

#include "widgets/guidib.h"

namespace tw {

// Jewel lamp, Size x Size: a rounded rim shaded from RimColor1 to RimColor2
// and, inset by Border, a body shaded from GlowColor to BodyColor.
class TJuel : public TGUIDIB {
 public:
  TJuel(int Size, int Border, TPixel RimColor1, TPixel RimColor2, TPixel GlowColor, TPixel BodyColor);
};

// Round lamp of the given diameter on a Size x Size sprite whose hot spot is
// its centre; lit it glows in Color with a white highlight, unlit its body is
// Color at half brightness.
class TLED : public TGUIDIB {
 public:
  TLED(int Diameter, int Size, TPixel Color, bool Lit);
};

// Opaque display plate, W x H: radial shade from CentreColor at (W/3, H/3) to
// EdgeColor, in a bevel of LightColor and ShadowColor.
class TDisplay : public TGUIDIB {
 public:
  TDisplay(int W, int H, TPixel CentreColor, TPixel EdgeColor, TPixel LightColor, TPixel ShadowColor);
};

// Black opaque slider groove, W x H, in a bevel.
class TSliderLane : public TGUIDIB {
 public:
  TSliderLane(int W, int H, TPixel LightColor, TPixel ShadowColor);
};

}  // namespace tw
