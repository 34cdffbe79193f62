#pragma once
// What the audio editor windows share.
//
// User-interface thread only.

#include <functional>

#include "audio/engine/live_engine.h"
#include "platform/vcl/vcl.h"
#include "shell/main/window_registry.h"

namespace tw {

// The wheel on a window reaches step with its delta: the wheel event (which
// then counts as handled), the wheel message (delta in the high word of
// WParam) and the registered "MSWHEEL_ROLLMSG" (delta in the low word); both
// messages answer 0.
void RouteWheelTo(vcl::TControl& window, std::function<void(int)> step);

// The window kind opens a new FormT, owned by the request's owner (or the
// application when there is none), on the live audio engine and the
// registry, and shows it.
template <class FormT>
void RegisterShownAudioWindow(WindowRegistry& windows, WindowKind kind) {
  WindowRegistry* registry = &windows;
  windows.Register(kind, [registry](const WindowRequest& r) -> vcl::TForm* {
    auto* form = vcl::CreateForm<FormT>(r.owner != nullptr ? r.owner : vcl::Application, LiveAudioEngine(), registry);
    form->Show();
    return form;
  });
}

}  // namespace tw
