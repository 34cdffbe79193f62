/*
 * Sends every wheel input a window can get to one step callback, so the wheel event, the standard
 * wheel message and the registered roll message all scroll the same way.
 */
#include "audioedit/audio_window_common.h"

#include <cstdint>
#include <utility>

namespace tw {

void RouteWheelTo(vcl::TControl& window, std::function<void(int)> step) {
  window.OnMouseWheel = [step](vcl::TObject*, vcl::TShiftState, int delta, vcl::TPoint, bool& handled) {
    step(delta);
    handled = true;
  };
  window.SetMessageHandler(vcl::WM_MOUSEWHEEL, [step](vcl::TMessage& m) {
    // The high word is cast to a signed 16-bit value, so 0xFF88 becomes -120.
    step(static_cast<int16_t>((m.WParam >> 16) & 0xFFFF));
    m.Result = 0;
  });
  window.SetMessageHandler(vcl::RegisterWindowMessage("MSWHEEL_ROLLMSG"), [step = std::move(step)](vcl::TMessage& m) {
    step(static_cast<int16_t>(m.WParam & 0xFFFF));
    m.Result = 0;
  });
}

}  // namespace tw
