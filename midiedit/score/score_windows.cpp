#include "midiedit/midiedit_windows.h"
#include "midiedit/score/score_roll.h"

namespace tw {

// Scores: any number, each made with the track set the opener left in
// AppStatus->EditorTrackSet.
void RegisterScoreWindows(WindowRegistry& windows) {
  windows.Register(WindowKind::ScoreRoll, [](const WindowRequest& r) -> vcl::TForm* {
    TFo_SRoll* score = TFo_SRoll::NewScoreRoll(r.owner);
    score->Show();
    return score;
  });
}

}  // namespace tw
