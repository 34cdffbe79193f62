#pragma once
// What the Do menu's dialogs answer: the registry makes each of these kinds
// as a form that implements the matching interface; the main window presets
// it before it shows and reads it after OK (WindowRegistry::ShowModal).

#include <array>
#include <cstdint>

#include "audio/mix_records.h"
#include "core/ports/track_init_events.h"

namespace tw {

// WindowKind::InsertSetupDialog: the track set-up events to insert
// (InsertSetupOptions, core/ports/track_init_events.h).
class InsertSetupChoice {
 public:
  virtual ~InsertSetupChoice() = default;
  virtual InsertSetupOptions& SetupOptions() = 0;
};

// WindowKind::AssignEffectDialog: one effect for the selected audio tracks.
struct AssignEffectOptions {
  // EffectType -2: nothing chosen.
  TEffectSlot effect;
  int32_t slot = 0;  // insert position 0..4
  bool overwrite = false;
  bool assignToEmpty = false;
};
class AssignEffectChoice {
 public:
  virtual ~AssignEffectChoice() = default;
  virtual AssignEffectOptions& EffectOptions() = 0;
};

// WindowKind::SpecialEventsDialog opened to choose a bank entry (the event
// edit dialog's "Select..."): preset with the entry shown first, read after OK.
class SpecialEventChoice {
 public:
  virtual ~SpecialEventChoice() = default;
  virtual int32_t& SelectedIndex() = 0;  // 0..1023
};

// The audio-track window (WindowKind::AudioTracks): room for new tracks.
class AudioTrackSlots {
 public:
  virtual ~AudioTrackSlots() = default;
  // Creates count tracks in the first run of that many free slots and
  // answers the first; -1 when there is no such run.
  virtual int CreateTrackInFreeSlots(int count) = 0;
};

// WindowKind::AudioRecordDialog: OK of the recording dialog.
class AudioRecordChoice {
 public:
  virtual ~AudioRecordChoice() = default;
  // The dialog's OK action run without showing it (the setting QuickARec);
  // false when it refused.
  virtual bool AcceptWithoutShowing() = 0;
  // Its offline-mix box.
  virtual bool OfflineMix() const = 0;
};

}  // namespace tw
