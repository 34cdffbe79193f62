#include "widgets/guidraw.h"

namespace tw {

TJuel::TJuel(int Size, int Border, TPixel RimColor1, TPixel RimColor2, TPixel GlowColor, TPixel BodyColor)
    : TGUIDIB(Size, Size) {
  const float size = static_cast<float>(Size);
  // The rim: a disc larger than the square, so a square with rounded corners.
  TGUIDIB temp(Size, Size);
  temp.AlphaCircle(size / 2.0f - 0.5f, size / 2.0f - 0.5f, 0.66f * size, 1.0f);
  temp.LinearGradient(0, 0, Size, Size, RimColor1, RimColor2);
  temp.DrawTo(this, 0, 0);
  // The body, lit from the upper left.
  const int s = Size - 2 * Border;
  const float inner = static_cast<float>(s);
  temp.NewSize(s, s);
  temp.AlphaCircle(inner / 2.0f - 0.5f, inner / 2.0f - 0.5f, 0.66f * inner, 1.0f);
  temp.RadialGradient(GlowColor, BodyColor, size / 4.0f, size / 4.0f, size / 1.8f);
  temp.DrawTo(this, Border, Border);
}

TLED::TLED(int Diameter, int Size, TPixel Color, bool Lit) : TGUIDIB(Size, Size) {
  OriginX = Size / 2;
  OriginY = Size / 2;
  const TPixel highlight = Lit ? 0xFFFFFFu : Color;
  const TPixel body = Lit ? Color : ScaleBrightness(Color, 0.5f);
  const float diameter = static_cast<float>(Diameter);
  TGUIDIB temp(Size, Size);
  if (Lit) {
    // The halo: a soft disc as wide as the sprite, dimmest in the middle,
    // where the lamp covers it.
    FillColor(Color);
    temp.AlphaCircleFit(diameter);
    temp.DrawTo(this, 0, 0);
  }
  const int at = (Size - Diameter) / 2;
  temp.NewSize(Diameter, Diameter);
  temp.AlphaCircleFit(1.0f);
  temp.DrawTo(this, at, at);
  temp.NewSize(Diameter - 2, Diameter - 2);
  temp.AlphaCircleFit(1.0f);
  temp.RadialGradient(highlight, body, diameter / 4.0f, diameter / 4.0f, diameter / 1.8f);
  temp.DrawTo(this, at + 1, at + 1);
}

TDisplay::TDisplay(int W, int H, TPixel CentreColor, TPixel EdgeColor, TPixel LightColor, TPixel ShadowColor)
    : TGUIDIB(W, H) {
  MakeOpaque();
  RadialGradient(CentreColor, EdgeColor, static_cast<float>(W) / 3.0f, static_cast<float>(H) / 3.0f,
                 static_cast<float>((W + H) / 2));
  BevelFrame(LightColor, ShadowColor);
}

TSliderLane::TSliderLane(int W, int H, TPixel LightColor, TPixel ShadowColor) : TGUIDIB(W, H) {
  FillColor(0x000000u);
  MakeOpaque();
  BevelFrame(LightColor, ShadowColor);
}

}  // namespace tw
