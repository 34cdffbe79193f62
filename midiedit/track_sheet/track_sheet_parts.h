#pragma once
// Small drawing helpers and constants that the track sheet's units share.

#include <algorithm>

#include "core/song/song_types.h"
#include "platform/vcl/vcl.h"
#include "widgets/fdib.h"

namespace tw::sheet {

constexpr int kLastTrack = kTrackSlots - 1;

// A platform colour (system and palette colours resolved) as plain RGB.
inline vcl::TColor Rgb(vcl::TColor c) { return vcl::ColorToRGB(c) & 0xFFFFFF; }
// The widget kit's blend of two platform colours.
inline vcl::TColor Mix(vcl::TColor a, vcl::TColor b, float t) { return BlendColor(Rgb(a), Rgb(b), t) & 0xFFFFFF; }

inline void Line(vcl::TCanvas& c, int x1, int y1, int x2, int y2) {
  c.MoveTo(x1, y1);
  c.LineTo(x2, y2);
}

inline bool IsMusicTrack(int t) { return t >= kFirstMusicTrack && t <= kLastTrack; }

}  // namespace tw::sheet
