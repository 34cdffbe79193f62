#pragma once
// What the window of a layered synth asks of its library (user-interface
// thread): the program files behind its Save and Load buttons, the Clear
// button, the Library's flag, the effects' setup flags for the effect
// editor, and the answer to the audio side's request for effect states.

#include <atomic>
#include <cstdint>
#include <string>

#include "plugins/common/layersynth/layer_patch.h"

namespace tw::layer {

class LayerSynthControl {
 public:
  virtual ~LayerSynthControl() = default;
  // Save: the live block, field by field, through the safe save. False when
  // the file could not be written (the file there is left as it was).
  virtual bool SaveProgramFile(const std::string& path) = 0;
  // Load: up to a block's bytes read over a copy of the live block, the copy
  // checked and put in place with the audio side held off, a recalculation,
  // both effects set up again. The voices go on sounding. False when the
  // file cannot be opened or read (nothing changes).
  virtual bool LoadProgramFile(const std::string& path) = 0;
  // Clear: the default block, recalculated.
  virtual void ClearPatch() = 0;
  // While set, a block given to SetData keeps the Mix Mode in force.
  virtual void SetLibraryOpen(bool open) = 0;
  virtual bool LibraryOpen() const = 0;
  // EffectSetupPending of slot 0 or 1: the effect editor raises it after
  // writing a record.
  virtual std::atomic<uint8_t>& EffectSetupPending(int slot) = 0;
  // The window's timer: makes the effect states the audio side asked for.
  virtual void AnswerEffectRequest() = 0;
  // Makes the states of every raised slot now and frees old ones.
  virtual void ServiceEffects() = 0;
  // The string synth's block and panel (Dorine) rather than Kalvex's.
  virtual bool StringModel() const = 0;
  // The live block's Mix Mode (relaxed accesses).
  virtual int32_t* MixModeField() = 0;
  // The live record of system effect 0 or 1 (the effect editor writes it in
  // place and raises EffectSetupPending).
  virtual EffectRecord* EffectRecordAt(int slot) = 0;
};

}  // namespace tw::layer
