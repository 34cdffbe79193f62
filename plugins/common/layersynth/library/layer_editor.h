#pragma once
// TFo_VeskDisp, the window of a layered synth (Kalvex, Dorine): the front
// panel (layer_panel.h) with its four layer buttons and switches, every
// control of the current layer and of the master section, the envelope and
// LFO editor groups, Dorine's pattern editor, the Mix Mode pop-up, the
// system-effect editors and the program buttons. There is no model of its
// own: every edit writes the live state block in place and recalculates.
//
// Threads: the window runs on the user-interface thread. It reads and writes
// single bytes of the live block with relaxed atomic accesses (the audio side
// reads them while it plays) and then runs the module's recalculation, which
// holds the audio side off while the engine derives its values. A layer's On
// byte and the patterns are read only at note-on and need no recalculation.
// Its timer answers the audio side's request for new effect states.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus.h"
#include "plugins/common/layersynth/library/layer_control.h"
#include "plugins/common/layersynth/library/layer_panel.h"
#include "plugins/common/shell/plug_editor.h"

namespace tw::vcl {
class TTimer;
}

namespace tw::layer {

class TFo_VeskDisp : public plug::TPlugEditor {
 public:
  // How often the window looks for the audio side's request.
  static constexpr unsigned kEffectPollMs = 10;

  TFo_VeskDisp(plug::TPlugModule& module, LayerSynthControl& synth);
  ~TFo_VeskDisp() override;

  LayerSynthControl& Synth() const { return synth_; }
  // The recalculation after an edit of the live block, and the default
  // block (the "Clear" button).
  void Recalculate();
  void InitDefaults() { synth_.ClearPatch(); }

  // ---- state of the window -------------------------------------------------
  TPlugGUI& Panel() const { return *panel_; }
  int CurrentLayer() const { return currentLayer_; }
  int SelectedEnvelope() const { return selectedEnvelope_; }
  int SelectedLfo() const { return selectedLfo_; }
  int SelectedPattern() const { return selectedPattern_; }
  bool ImagesBuilt() const { return imagesBuilt_; }
  bool Dragging() const { return dragging_; }
  int DragParam() const { return dragParam_; }
  const vcl::TBitmap& Back() const { return back_; }

  // The current layer's bytes and the block offset of a record an editor
  // kind selects within a layer (-1 for none).
  uint8_t* LayerData() const;
  int RecordOffset(int kind) const;
  // The groups' records for the current layer and the selections.
  void BindLayer();
  void SelectLayer(int layer);
  // The byte of control i (relaxed) and a window edit of it (relaxed store;
  // no recalculation).
  uint8_t GetParamByte(int i) const;
  void SetParamByte(int i, uint8_t b);
  int32_t MixMode() const;

  // ---- painting ----------------------------------------------------------------
  void FormPaint();
  void DrawParam(int i, bool direct);
  void DrawLayerLeds(bool direct = false);
  void DrawEnvelopeGraph(bool direct = false);
  void DrawPatternGraph(bool direct = false);

  // ---- handlers ----------------------------------------------------------------
  void Po_MixModeClick(vcl::TObject* Sender);
  void MouseDown(vcl::TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(vcl::TMouseButton button);
  // The program library of the synth's programs folder ("Kalvexprograms/" or
  // "Dorineprograms/" beside the library, ProgramsFolderName).
  void LibraryClick();
  std::string ProgramsFolder() const;
  void SaveClick();
  void LoadClick();
  void ClearClick();
  // An "EFX" button: the system-effect editor of slot 0 or 1.
  void EffectClick(int slot);

  void SetVisible(bool visible) override;
  void BlockChanged() override;

  vcl::TOpenDialog* OD_Open = nullptr;
  vcl::TSaveDialog* SD_Save = nullptr;
  vcl::TPopupMenu* PM_MixMode = nullptr;

 protected:
  void BeforeShow() override;

 private:
  void CopyFace(const vcl::TRect& r);
  void ShowRect(const vcl::TRect& r);
  void DragTo(int x);
  void PatternTo(int x, int y);
  bool ParamInGroup(int i, int group) const { return group >= 0 && panel_->Params[i].GroupIndex == group; }
  uint8_t* SelectedRecord(int kind) const;

  LayerSynthControl& synth_;
  vcl::TTimer* effectTimer_ = nullptr;
  std::unique_ptr<TPlugGUI> panel_;
  vcl::TBitmap back_;
  int currentLayer_ = 0;
  int selectedEnvelope_ = 200;
  int selectedLfo_ = 100;
  int selectedPattern_ = 400;
  bool imagesBuilt_ = false;
  bool dragging_ = false;
  int dragParam_ = -1;
  int dragStartX_ = 0;
  float dragStartValue_ = 0;
  bool patternDrawing_ = false;
  int patternColumn_ = -1;
};

}  // namespace tw::layer
