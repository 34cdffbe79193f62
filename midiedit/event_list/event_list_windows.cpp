// The event list joins the program's window registry, and its creation
// entry points.

#include "midiedit/event_list/event_list_window.h"
#include "midiedit/midiedit_windows.h"
#include "shell/main/main_window.h"

namespace tw {

// Goes through the main window's OpenWindow when there is one, which runs the factory registered
// below; otherwise it creates the form under the application. Either way it returns what Fo_Event
// holds afterwards.
TFo_Event* TFo_Event::NewEventList() {
  if (Main != nullptr) {
    Main->OpenWindow(WindowKind::EventList);
  } else {
    Fo_Event = vcl::CreateForm<TFo_Event>(vcl::Application);
  }
  return Fo_Event;
}

void TFo_Event::NewPianoRoll() {
  if (Main != nullptr) Main->OpenWindow(WindowKind::PianoRoll);
}

void TFo_Event::NewScoreRoll() {
  if (Main != nullptr) Main->OpenWindow(WindowKind::ScoreRoll);
}

void RegisterEventListWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::EventList, [](const WindowRequest& r) -> vcl::TForm* {
    // A null owner falls back to the application, and the new form is also kept in Fo_Event.
    Fo_Event = vcl::CreateForm<TFo_Event>(r.owner != nullptr ? r.owner : vcl::Application);
    return Fo_Event;
  });
}

}  // namespace tw
