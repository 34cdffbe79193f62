/*
 * Turns edit and up-down pairs into note pickers. The up-down holds the note number 0..127, the
 * read-only edit shows its name, and typed keys move it through NoteFieldKey. While a field has
 * focus, a 50 ms timer takes the last incoming note from AppStatus. Each change calls the field's
 * own callback.
 */
#include "midiedit/dialogs/note_field.h"

#include <algorithm>
#include <cstring>

#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"

namespace tw {

NoteFields::NoteFields(vcl::TComponent* owner) : timer_(new vcl::TTimer(owner)) {
  timer_->SetInterval(50);
  timer_->SetEnabled(false);
  timer_->OnTimer = [this](vcl::TObject*) { TimerTick(); };
}

int NoteFields::Add(vcl::TEdit* edit, vcl::TUpDown* upDown, std::function<void()> changed) {
  // The handlers capture the index and look the field up on each call, rather than holding a
  // reference into fields_, which later Adds grow.
  const int index = Count();
  edit->SetReadOnly(true);
  upDown->SetMin(0);
  upDown->SetMax(127);
  fields_.push_back({edit, upDown, std::move(changed)});
  edit->OnKeyPress = [this, index](vcl::TObject*, char& key) { KeyPress(index, key); };
  edit->OnEnter = [this, index](vcl::TObject*) { Enter(index); };
  edit->OnExit = [this](vcl::TObject*) { Exit(); };
  upDown->OnClick = [this, index](vcl::TObject*, vcl::TUDBtnType) {
    const Field& f = fields_[static_cast<size_t>(index)];
    Show(f);
    Changed(f);
  };
  Show(fields_.back());
  return index;
}

int NoteFields::Note(int index) const { return fields_[static_cast<size_t>(index)].upDown->Position(); }

void NoteFields::Set(int index, int note) {
  const Field& f = fields_[static_cast<size_t>(index)];
  f.upDown->SetPosition(std::clamp(note, 0, 127));
  Show(f);
}

void NoteFields::ShowAll() {
  for (const Field& f : fields_) Show(f);
}

void NoteFields::Show(const Field& f) { f.edit->SetText(NoteName(f.upDown->Position())); }

void NoteFields::Changed(const Field& f) {
  if (f.changed) f.changed();
}

void NoteFields::KeyPress(int index, char& key) {
  const Field& f = fields_[static_cast<size_t>(index)];
  // Enter selects the text and is swallowed.
  if (key == '\r') {
    f.edit->SelectAll();
    key = 0;
    return;
  }
  const int before = f.upDown->Position();
  const int after = NoteFieldKey(before, key, GetCenterCOctave());
  key = 0;  // the edit is read-only: the key is ours
  // No callback fires when the key leaves the note unchanged.
  if (after == before) return;
  f.upDown->SetPosition(after);
  Show(f);
  Changed(f);
}

void NoteFields::Enter(int index) {
  // Clearing LastNoteIn on entry keeps a note played before the field had focus from being taken.
  if (AppStatus != nullptr) AppStatus->LastNoteIn = -1;
  active_ = index;
  timer_->SetEnabled(true);
}

void NoteFields::Exit() {
  timer_->SetEnabled(false);
  active_ = -1;
}

void NoteFields::TimerTick() {
  if (AppStatus == nullptr || active_ < 0 || active_ >= Count()) return;
  const int played = AppStatus->LastNoteIn;
  if (played == -1) return;
  // The note is consumed, so later ticks take only a newly played one.
  AppStatus->LastNoteIn = -1;
  const Field& f = fields_[static_cast<size_t>(active_)];
  f.upDown->SetPosition(std::clamp(played, 0, 127));
  Show(f);
  Changed(f);
}

}  // namespace tw
