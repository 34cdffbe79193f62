#pragma once
// What the audio editor windows share.
//
// User-interface thread only.

#include <functional>

#include "platform/vcl/vcl.h"

namespace tw {

// The wheel on a window reaches step with its delta: the wheel event (which
// then counts as handled), the wheel message (delta in the high word of
// WParam) and the registered "MSWHEEL_ROLLMSG" (delta in the low word); both
// messages answer 0.
void RouteWheelTo(vcl::TControl& window, std::function<void(int)> step);

}  // namespace tw
