// The gallery form draws every control, and a label holding Japanese data.

#include <gtest/gtest.h>

#include "platform/vcl/gallery/gallery.h"
#include "tests/platform/vcl/vcl_fixture.h"

namespace tw::vcl::test {
namespace {

class VclGallery : public VclTest {};

TEST_F(VclGallery, TheJapaneseCaptionDraws) {
  TForm* gallery = CreateGalleryForm(nullptr, "Gallery");
  gallery->Show();
  TControl* label = nullptr;
  for (int i = 0; i < gallery->ControlCount(); ++i) {
    if (gallery->Controls(i)->Name() == "La_Japanese") label = gallery->Controls(i);
  }
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(FontHasGlyphs(*label->Font(), label->Caption()));
  TBitmap picture;
  ASSERT_TRUE(testkit::Grab(gallery, picture));
  const TRect r = label->BoundsRect();
  const TPoint origin = gallery->ScreenToClient(label->ClientToScreen(Point(0, 0)));
  ASSERT_EQ(origin, Point(r.Left, r.Top));
  // The grab holds the menu bar above the client area.
  const int menuHeight = gallery->Height() - gallery->ClientHeight();
  const std::uint32_t background = 0xFFu << 24 | 212u << 16 | 208u << 8 | 200u;
  int ink = 0;
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      if ((picture.ScanLine(y + menuHeight)[x] | 0xFF000000u) != background) ++ink;
    }
  }
  EXPECT_GT(ink, 100) << "the label's text drew";
  gallery->Free();
}

}  // namespace
}  // namespace tw::vcl::test
