#pragma once
// TFo_VeskDisp, the editor window of Pelmor and Quillet, as far as it carries
// the patch routines: the window shell (tool window, caption, Escape hides),
// the factory presets written when it is created, the default and Clear
// patches, the recalculation after an edit, the program files (".ov0", the
// 404 bytes of the patch) and the redraw requests of the audio side. The face
// with its controls is drawn on this window.

#include <cstdint>
#include <string>

#include "plugins/common/analogsynth/analog_patch.h"
#include "plugins/common/shell/plug_editor.h"

namespace tw::vcl {
class TTimer;
}

namespace tw::analog {

class TAnalogModuleBase;

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  explicit TFo_VeskDisp(TAnalogModuleBase& module);

  TAnalogModuleBase& Synth() const { return synth_; }

  // Patch value i (0..100; 100 as its Int32 bits), read with a relaxed load.
  float Value(int index) const;
  // A window edit: the value written (relaxed), then ApplyPatch.
  void EditValue(int index, float value);
  // The recalculation: holds the audio side off, reconfigures the sounding
  // voices and derives the settings.
  void ApplyPatch();
  // The default patch (with the controller values), then ApplyPatch.
  void SetDefaultPatch();
  // The Clear patch (with the controller values), then ApplyPatch.
  void SetInitPatch();
  // Program files: Save writes the 404 bytes of the patch; Load reads up to
  // 404 bytes over it (a shorter file replaces the leading values; one that
  // cannot be opened changes nothing), checks it and recalculates. False on
  // failure.
  bool SavePatchFile(const std::string& path) const;
  bool LoadPatchFile(const std::string& path);
  // Redraws the controls whose values the audio side changed (the window's
  // timer asks); true when a request was pending.
  bool RefreshControls();

 private:
  TAnalogModuleBase& synth_;
  uint32_t redrawSeen_ = 0;
  vcl::TTimer* redrawTimer_ = nullptr;
};

}  // namespace tw::analog
