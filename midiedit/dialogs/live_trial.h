#pragma once
// What the bulk edit dialogs (quantize, event change, controller data) share:
// fields of an edit with its up-down, and the live trial. Every change of a
// setting takes the previous trial back through the undo ring and applies
// the settings again as one undo step, so the song always shows the result;
// OK keeps it, Cancel takes it back, Escape closes and keeps it. The Preview
// button plays the song from where it stood when the dialog opened.
//
// A trial is taken back only while its own undo step (known by the identity
// it had when stored) is the newest and the song has not changed since; and while the dialog is open the
// recording merge is held, so that a loop recording or a recording the
// Preview button ends lands in the song after the dialog, not between a
// trial and its take-back.
//
// User-interface thread only.

#include <cstdint>
#include <string>

#include "core/sequencer.h"
#include "platform/vcl/vcl.h"

namespace tw {

// An edit with the up-down that holds its value.
struct ValueField {
  vcl::TEdit* Ed = nullptr;
  vcl::TUpDown* Sc = nullptr;
  // The number typed (held to the range), as a signed 16-bit number.
  int Value() const;
  void Set(int value) const;
};

// An edit of width (the up-down added beside it) on parent at (left, top).
ValueField AddValueField(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int width, int min,
                         int max, int position);

// A field's label (64 px wide, 3 px below the field's top) whose Tag holds
// its text id; own is the caption until CaptionsFromTags runs.
vcl::TLabel* AddFieldLabel(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int32_t id,
                           const char* own);

// The frame of a bulk edit dialog: a stay-on-top dialog centred on its owner,
// with its caption, client size and the dialog font; Escape closes it and
// keeps the trial.
void SetUpEditDialogFrame(vcl::TForm& form, const std::string& caption, int clientWidth, int clientHeight);

// A track field's text: "Tem" 0, "Met" 1, "Key" 2, a number n slot n + 2;
// fallback for any other text.
int TrackSlotOfText(const std::string& text, int fallback);
// The text one step up (next) or down from text, within "Tem" .. "256"; an
// unreadable text counts as "Key".
std::string StepTrackText(const std::string& text, vcl::TUDBtnType button);

// Every label, check box, radio button and group box of the form whose Tag holds a text id
// (above 0xFF) takes that text as its caption.
void CaptionsFromTags(vcl::TComponent& form);

class LiveTrial {
 public:
  // Makes the Preview button (on parent, at the bounds given) and the check
  // timer (50 ms) that keeps it down exactly while the song plays.
  // Holds the recording merge until destroyed.
  LiveTrial(vcl::TForm* form, Sequencer& seq, vcl::TWinControl* parent, vcl::TRect previewBounds);
  ~LiveTrial();
  LiveTrial(const LiveTrial&) = delete;
  LiveTrial& operator=(const LiveTrial&) = delete;

  Sequencer& Seq() const { return seq_; }
  Song& LiveSongOf() const { return seq_.song; }

  // A trial (with its undo step) stands and is not yet kept or taken back.
  bool Applied = false;
  // Settings are being loaded: changes do not apply.
  bool Loading = true;
  // The song position when the dialog was made; the preview plays from there.
  int PreviewTick = 0;

  vcl::TSpeedButton* Bu_Preview;
  vcl::TTimer* Ti_Check;

  // Takes a standing trial back (one undo step), only while its own step is
  // the newest and nothing has changed the song since; otherwise it stays in
  // the song and a message says so.
  void TakeBack();
  // Starts a new trial: takes the standing one back and notes the newest
  // undo step. The dialog then applies its settings and calls EndTrial.
  void StartTrial();
  // The trial stands when it stored an undo step since StartTrial; it keeps
  // that step's identity.
  void EndTrial();
  // Plays from PreviewTick, or stops; ends a count-in or a recording.
  void TogglePreview();
  void ShowPlaying();

 private:
  vcl::TForm* form_;
  Sequencer& seq_;
  uint64_t before_ = 0;  // the newest undo step when the trial started
  uint64_t own_ = 0;     // the standing trial's undo step
  int editsAfter_ = 0;   // the song's edit count when the trial stood
};

}  // namespace tw
