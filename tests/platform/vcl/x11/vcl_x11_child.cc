// The window layer on a real X server: run by x11_test.cpp in a process of
// its own with DISPLAY naming an Xvfb the test started and
// QT_QPA_PLATFORM=xcb. A window of another client is made here with a
// connection of its own, as a VST's editor makes its window.
// (".cc": the test executables' glob of "*.cpp" leaves it out.)

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"

namespace tw::vcl {
namespace {

namespace kit = testkit;

// Another client's window: a child of parent, of one colour.
class ForeignWindow {
 public:
  ForeignWindow(std::uint32_t parent, int x, int y, int width, int height, std::uint32_t rgb)
      : c_(xcb_connect(nullptr, nullptr)) {
    window_ = xcb_generate_id(c_);
    const uint32_t values[] = {rgb};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, parent, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c_, window_);
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // the server has done it
  }
  ~ForeignWindow() {
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
    xcb_disconnect(c_);
  }
  std::uint32_t Window() const { return window_; }

 private:
  xcb_connection_t* c_;
  xcb_window_t window_ = 0;
};

int Count(const TBitmap& picture, int x0, int y0, int x1, int y1, std::uint32_t rgb) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += (picture.ScanLine(y)[x] & 0xFFFFFF) == rgb;
  }
  return n;
}

TEST(VclOnX11, APanelBecomesANativeWindowThatHoldsAnotherClientsWindow) {
  kit::EnsureApplication();
  ASSERT_EQ(Application->WindowSystem(), "xcb");
  TForm* form = new TForm(nullptr);
  form->SetClientSize(300, 200);
  auto* bar = new TPanel(form);
  bar->SetBounds(0, 0, 300, 40);
  auto* host = new TPanel(form);
  host->SetBevelOuter(bvNone);
  host->SetBounds(20, 50, 200, 120);
  const std::uint32_t window = host->X11Window();
  ASSERT_NE(window, 0u);
  EXPECT_EQ(host->X11Window(), window) << "the same window every time";
  form->Show();
  kit::ProcessEvents();
  EXPECT_TRUE(kit::X11Children(bar).empty()) << "the bar stays a widget of the form's window";

  {
    ForeignWindow editor(window, 10, 5, 150, 100, 0x20C040);
    ASSERT_TRUE(kit::RunUntil([&] { return !kit::X11Children(host).empty(); }));
    const auto children = kit::X11Children(host);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].window, editor.Window());
    EXPECT_EQ(children[0].width, 150);
    EXPECT_EQ(children[0].height, 100);
    EXPECT_TRUE(children[0].mapped);

    // The server's picture holds the other client's pixels; the layer's own
    // picture cannot.
    TBitmap screen, own;
    ASSERT_TRUE(kit::RunUntil([&] {
      return kit::GrabScreen(form, screen) &&
             Count(screen, 0, 0, screen.Width(), screen.Height(), 0x20C040) == 150 * 100;
    }));
    EXPECT_EQ(screen.Width(), form->Width());
    ASSERT_TRUE(kit::Grab(form, own));
    EXPECT_EQ(Count(own, 0, 0, own.Width(), own.Height(), 0x20C040), 0);
    TBitmap panel;
    ASSERT_TRUE(kit::GrabScreen(host, panel));
    EXPECT_EQ(panel.Width(), 200);
    EXPECT_EQ(Count(panel, 10, 5, 160, 105, 0x20C040), 150 * 100);
    EXPECT_EQ(Count(panel, 0, 0, 200, 5, 0x20C040), 0);
  }
  ASSERT_TRUE(kit::RunUntil([&] { return kit::X11Children(host).empty(); }));
  form->Free();
}

}  // namespace
}  // namespace tw::vcl
