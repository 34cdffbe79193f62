#pragma once
// Note-number fields of the edit dialogs: a read-only edit that shows the
// note by name while its up-down holds the number. A note is typed by its
// letter, raised or lowered a semitone with "+"/"#" and "-", moved to an
// octave by the digit its name shows; while the edit has the focus, the last
// note played on MIDI input (TAppStatus::LastNoteIn) is taken into it.
//
// User-interface thread only.

#include <functional>
#include <vector>

#include "core/song/song_model.h"  // NoteFieldKey, kNoteFieldKeys
#include "platform/vcl/vcl.h"

namespace tw {

// The note fields of one dialog and the timer (Ti_NoteIn, 50 ms) that takes
// played notes into the focused one.
class NoteFields {
 public:
  explicit NoteFields(vcl::TComponent* owner);
  NoteFields(const NoteFields&) = delete;
  NoteFields& operator=(const NoteFields&) = delete;

  // Makes edit read-only and the field's index its timer tag; changed runs
  // after every change of the note made in the field (typed, stepped or
  // played), not after Set.
  int Add(vcl::TEdit* edit, vcl::TUpDown* upDown, std::function<void()> changed = {});
  int Count() const { return static_cast<int>(fields_.size()); }
  int Note(int index) const;
  // Sets the number (held to 0..127) and shows its name.
  void Set(int index, int note);
  // Shows every field's name again (after the centre octave changed).
  void ShowAll();
  vcl::TTimer* Timer() const { return timer_; }

  // The handlers, public for the owner's keyboard handling.
  void KeyPress(int index, char& key);
  void Enter(int index);
  void Exit();
  void TimerTick();

 private:
  struct Field {
    vcl::TEdit* edit;
    vcl::TUpDown* upDown;
    std::function<void()> changed;
  };
  void Show(const Field& f);
  void Changed(const Field& f);

  std::vector<Field> fields_;
  vcl::TTimer* timer_;
  int active_ = -1;
};

}  // namespace tw
