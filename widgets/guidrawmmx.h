#pragma once
// Sprites of the mixer strips and meters: knobs, faders, strip buttons,
// selectors, level meters, signal lamps, soft switches and the main window's
// level-meter panel. Each constructor draws one face of one control, once;
// a window makes one sprite per visual state and copies them.
//
// Metal widgets take their colour Face from the window layer's button-face
// colour: its brightness scaled by 0.8, in the kit's 0xAARRGGBB order.
// Face x k below means ScaleBrightness(Face, k).

#include <cstdint>

#include "widgets/guidib.h"

namespace tw {

// The face colour of the metal widgets.
TPixel WidgetFaceColor();

// Knob cell, 20 x 18 (lighter when highlighted).
class TRotaryE : public TGUIDIB {
 public:
  explicit TRotaryE(bool Highlighted);
};

// Horizontal fader lane with its scale on metal, 145 x 18.
class TFader : public TGUIDIB {
 public:
  explicit TFader(bool Highlighted);
};

// Fader lane on the plain face colour (transparent around it), 145 x 18.
class TFaderTP : public TGUIDIB {
 public:
  TFaderTP();
};

// Fader thumb, 13 x 12.
class TFaderT : public TGUIDIB {
 public:
  TFaderT();
};

// Strip button, 18 x 18: a lamp cap with the letter Kind + 1 of "PRMSOLRW<>"
// on metal, pressed and glowing when down.
class TPRMSButton : public TGUIDIB {
 public:
  TPRMSButton(int Kind, bool Down);
};

// Strip button on a plain face colour, 18 x 18: the letter Kind + 1 of "PRMSOL<>X".
class TPRMSButtonTP : public TGUIDIB {
 public:
  TPRMSButtonTP(int Kind, bool Down, TPixel FaceColor);
};

// Horizontal audio level meter, 207 x 18, with a 200-pixel bar.
class TLevelM : public TGUIDIB {
 public:
  explicit TLevelM(bool Lit);
};

// Horizontal MIDI level meter, 107 x 18, with a 100-pixel bar.
class TLevelMMIDI : public TGUIDIB {
 public:
  explicit TLevelMMIDI(bool Lit);
};

// Vertical meter column, 18 x Height: red over the top 3 dB of RangeDB,
// yellow to 6 dB, green below.
class TLevelMVTPFS : public TGUIDIB {
 public:
  TLevelMVTPFS(bool Lit, int Height, int RangeDB);
};

// Signal lamp cell, 18 x 18.
class TSig : public TGUIDIB {
 public:
  explicit TSig(bool Lit);
};

// Soft switch, 18 x 18, glowing when State > 0.
class TSoftSW : public TGUIDIB {
 public:
  TSoftSW(int State, TPixel FaceColor);
};

// Selector button, 20 x 18, labelled "Vol", "Pan", "B-1" .. "B-8" (Index 0..9) in bold.
class TSelectBtn : public TGUIDIB {
 public:
  TSelectBtn(int Index, bool Down);
};

// Controller selector button, 20 x 18, with a centred label (Index 0..16:
// VOL PAN EXP REV CHO EFX MOD BRS FOT " F " RES HLD HL2 STN SFT PRT TIM).
class TSelectBtnM : public TGUIDIB {
 public:
  TSelectBtnM(int Index, bool Down);
};

// The main window's level-meter panel, (Channels * 12 + 20) x Height: a clip
// lamp and a vertical meter per channel, a name plate under every pair, a
// decibel scale over RangeDB decibels and a close button.
class TLevelBox : public TGUIDIB {
 public:
  TLevelBox(int Height, int Channels, int RangeDB, bool Lit);
  // The row where the decibel scale begins (31) and its length in pixels.
  std::int32_t ScaleTop = 0;
  std::int32_t ScaleHeight = 0;
};

}  // namespace tw
