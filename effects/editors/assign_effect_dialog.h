#pragma once
// The effect assignment dialog TFo_AssignEFX: the user chooses one effect (a
// plug-in, a built-in insertion effect with its settings through the insert
// editor, or no effect) and an insert position EFX1..EFX5, with whether an
// occupied slot is overwritten or the next empty one taken. The dialog only
// collects the choice; the main window's command applies it to the selected
// audio tracks.
//
// Effect's type stays -2 (kNothingChosenEffect) until the user chooses.
//
// User-interface thread only.

#include <cstdint>

#include "audio/mix_records.h"
#include "effects/editors/editor_host.h"
#include "platform/vcl/vcl.h"

namespace tw {

inline constexpr int32_t kNothingChosenEffect = -2;

class TFo_AssignEFX : public vcl::TForm {
 public:
  explicit TFo_AssignEFX(vcl::TComponent* owner, EffectEditorHost& host = LiveEditorHost());

  vcl::TLabel* La_InsPos = nullptr;
  vcl::TComboBox* Co_AssignPos = nullptr;
  vcl::TCheckBox* Ch_Overwrite = nullptr;
  vcl::TCheckBox* Ch_AssigntoEmpty = nullptr;
  vcl::TLabel* La_Effector = nullptr;
  vcl::TButton* Bu_SelectEFX = nullptr;
  vcl::TButton* Bu_OK = nullptr;
  vcl::TButton* Bu_Cancel = nullptr;
  vcl::TPopupMenu* Po_PlugIn = nullptr;
  vcl::TMenuItem* PP_NoEffect = nullptr;
  vcl::TMenuItem* PP_Sep0 = nullptr;
  vcl::TMenuItem* PP_TWXEffect = nullptr;

  TEffectSlot Effect;

  // The choice: the insert position 0..4 and the two switches.
  int Position() const;
  bool Overwrite() const { return Ch_Overwrite->Checked(); }
  bool AssignToEmpty() const { return Ch_AssigntoEmpty->Checked(); }

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Bu_SelectEFXClick(vcl::TObject* Sender);
  void PP_PlugInClick(vcl::TObject* Sender);
  void PP_NoEffectClick(vcl::TObject* Sender);
  void PP_TWXEffectClick(vcl::TObject* Sender);
  void Ch_OverwriteClick(vcl::TObject* Sender);

 protected:
  // Adds an item per registered plug-in under parent, each calling onClick
  // and captioned with the plug-in's long name. This one lists the project's
  // plug-in host in registry order; the program's entry puts the shell's
  // folder submenus in its place.
  virtual void AddPlugInItems(vcl::TMenuItem* parent, const vcl::TNotifyEvent& onClick);

  EffectEditorHost& host_;

 private:
  void BuildControls();
};

}  // namespace tw
