#include "midiedit/midiedit_windows.h"
#include "midiedit/piano_roll/piano_roll.h"

namespace tw {

// Piano rolls: any number, each made with the track set the opener left in
// AppStatus->EditorTrackSet.
void RegisterPianoRollWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::PianoRoll, [](const WindowRequest& r) -> vcl::TForm* {
    TFo_PRoll* roll = TFo_PRoll::NewPianoRoll(r.owner);
    roll->Show();
    return roll;
  });
}

}  // namespace tw
