#pragma once
// What the audio editor windows share.
//
// User-interface thread only.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "audio/engine/live_engine.h"
#include "platform/vcl/vcl.h"
#include "shell/main/window_registry.h"

namespace tw {

// The wheel on a window reaches step with its delta: the wheel event (which
// then counts as handled), the wheel message (delta in the high word of
// WParam) and the registered "MSWHEEL_ROLLMSG" (delta in the low word); both
// messages answer 0.
void RouteWheelTo(vcl::TControl& window, std::function<void(int)> step);

// A file read in part: at most count items of T from byte offset on; fewer
// where the file ends, none when it cannot be read.
template <class T>
std::vector<T> ReadFileItems(const std::string& path, int64_t offset, int64_t count) {
  std::vector<T> items;
  if (count <= 0 || offset < 0) return items;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return items;
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
    items.resize(static_cast<size_t>(count));
    items.resize(std::fread(items.data(), sizeof(T), items.size(), f));
  }
  std::fclose(f);
  return items;
}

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
