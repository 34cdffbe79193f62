#pragma once
// The built-in effects' running state as the mix model sees it: for an effect
// slot of a track, a bus or a master, free what runs for it and set it up
// anew from the slot's record. Provided by the effect runtime (effects/), and
// handed to the sequencer with the program's other services
// (SequencerServices::effects, core/services.h); without one the slots'
// records change and nothing runs. Called on the user-interface thread while
// the mix pass is held off (the slot busy counter).

namespace tw {

struct TEffectSlot;

class EffectRuntime {
 public:
  virtual ~EffectRuntime() = default;
  // Insert effects of tracks: free the running state of a slot (when active)
  // and set it up from the slot record.
  virtual void FreeIE(int /*track*/, int /*slot*/) {}
  virtual void SetupIE(int /*track*/, int /*slot*/, const TEffectSlot& /*rec*/) {}
  // Effects of buses and masters, per channel pair.
  virtual void FreeSE(int /*bus*/, int /*slot*/, int /*pair*/) {}
  virtual void SetupSE(int /*bus*/, int /*slot*/, const TEffectSlot& /*rec*/, int /*pair*/) {}
};

}  // namespace tw
