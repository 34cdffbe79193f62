#pragma once
// Pictures of widget sprites for the tests of the widget kit and its plug-in
// additions: pixel helpers, and sheets that draw every state of a widget (each
// after the same seed) side by side and compare them with a PNG kept in
// tests/data/, exactly and alpha included, except inside the text boxes, whose
// pixels follow the font files.
//
// TW_WRITE_WIDGET_PNGS=1 makes MatchesPicture write the picture anew first.
//
// Header only: the suites that include it link the widget kit themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "widgets/guidib.h"
#include "tests/support/temp_home.h"

namespace tw::test {

inline TPixel At(const vcl::TBitmap& b, int x, int y) { return b.ScanLine(y)[x]; }
inline int AlphaAt(const vcl::TBitmap& b, int x, int y) { return static_cast<int>(At(b, x, y) >> 24); }
inline int Red(TPixel p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(TPixel p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(TPixel p) { return static_cast<int>(p & 0xFF); }
inline int Bright(TPixel p) { return std::max({Red(p), Green(p), Blue(p)}); }
inline void Fill(vcl::TBitmap& b, TPixel p) {
  for (int y = 0; y < b.Height(); ++y) std::fill(b.ScanLine(y), b.ScanLine(y) + b.Width(), p);
}

using SpriteMaker = std::function<std::unique_ptr<TGUIDIB>()>;

// One state of a widget: how to draw it, and where text lies in it.
struct SpriteState {
  std::string name;
  SpriteMaker make;
  std::vector<vcl::TRect> text;
};

// A PNG of several states, laid out in rows of `columns` cells as large as
// the largest state.
struct SpriteSheet {
  std::string file;
  int columns;
  std::vector<SpriteState> states;
};

template <class T, class... A>
SpriteMaker MakeSprite(A... args) {
  return [=] { return std::unique_ptr<TGUIDIB>(new T(args...)); };
}

struct DrawnSheet {
  std::unique_ptr<TGUIDIB> sheet;
  std::vector<vcl::TRect> text;  // in sheet coordinates
  std::vector<std::pair<std::string, vcl::TRect>> cells;
};

// Every state drawn after KitRandSeed(seed) and copied into its cell.
inline DrawnSheet DrawSheet(const SpriteSheet& s, std::uint32_t seed) {
  std::vector<std::unique_ptr<TGUIDIB>> sprites;
  int cw = 0, ch = 0;
  for (const SpriteState& st : s.states) {
    KitRandSeed(seed);
    sprites.push_back(st.make());
    cw = std::max(cw, sprites.back()->Width());
    ch = std::max(ch, sprites.back()->Height());
  }
  const int rows = (static_cast<int>(s.states.size()) + s.columns - 1) / s.columns;
  DrawnSheet d;
  d.sheet = std::make_unique<TGUIDIB>(cw * s.columns, ch * rows);
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    const int x0 = static_cast<int>(i) % s.columns * cw;
    const int y0 = static_cast<int>(i) / s.columns * ch;
    const TGUIDIB& sp = *sprites[i];
    for (int y = 0; y < sp.Height(); ++y) {
      std::memcpy(d.sheet->ScanLine(y0 + y) + x0, sp.ScanLine(y), static_cast<std::size_t>(sp.Width()) * 4);
    }
    d.cells.emplace_back(s.states[i].name, vcl::Rect(x0, y0, x0 + sp.Width(), y0 + sp.Height()));
    for (const vcl::TRect& r : s.states[i].text) {
      d.text.push_back(vcl::Rect(x0 + r.Left, y0 + r.Top, x0 + r.Right, y0 + r.Bottom));
    }
  }
  return d;
}

// The sheet drawn matches tests/data/<folder>/<file> outside the text boxes;
// the first differences are named by state and place.
inline ::testing::AssertionResult MatchesPicture(const SpriteSheet& sheet, const std::string& folder,
                                                 std::uint32_t seed) {
  const DrawnSheet drawn = DrawSheet(sheet, seed);
  const std::string path = DataDir() + folder + "/" + sheet.file;
  if (std::getenv("TW_WRITE_WIDGET_PNGS")) {
    std::filesystem::create_directories(DataDir() + folder);
    if (!drawn.sheet->SaveToFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
    std::printf("wrote %s\n", path.c_str());
  }
  vcl::TBitmap want;
  if (!want.LoadFromFile(path)) {
    return ::testing::AssertionFailure() << path << " is missing; TW_WRITE_WIDGET_PNGS=1 writes it";
  }
  if (want.Width() != drawn.sheet->Width() || want.Height() != drawn.sheet->Height()) {
    return ::testing::AssertionFailure() << path << " is " << want.Width() << " x " << want.Height() << ", drawn "
                                         << drawn.sheet->Width() << " x " << drawn.sheet->Height();
  }
  int differences = 0;
  std::string first;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      if (At(want, x, y) == At(*drawn.sheet, x, y)) continue;
      const bool inText =
          std::any_of(drawn.text.begin(), drawn.text.end(), [x, y](const vcl::TRect& r) { return r.Contains(x, y); });
      if (inText || differences++ >= 5) continue;
      for (const auto& [name, cell] : drawn.cells) {
        if (!cell.Contains(x, y)) continue;
        char buf[160];
        std::snprintf(buf, sizeof buf, "\n  %s at %d,%d: %08X, picture %08X", name.c_str(), x - cell.Left,
                      y - cell.Top, At(*drawn.sheet, x, y), At(want, x, y));
        first += buf;
      }
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ in " << sheet.file << first;
}

// "strip_button.png" -> "StripButton", a name for a parameterised test.
inline std::string SheetTestName(const ::testing::TestParamInfo<SpriteSheet>& info) {
  std::string n;
  bool upper = true;
  for (char c : info.param.file.substr(0, info.param.file.size() - 4)) {
    if (c == '_') {
      upper = true;
      continue;
    }
    n += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return n;
}

}  // namespace tw::test
