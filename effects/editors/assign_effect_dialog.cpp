/*
 * Collects one effect choice plus an insert position and two overwrite switches, for the caller to
 * read once the modal dialog closes. The controls are built in code before their handlers are
 * hooked up. Position items are added when the form is created, and every caption is set from the
 * text table each time it is shown. The Select button opens a popup holding "No effect", a
 * separator, the built-in insert-effect item and, once plug-ins exist, one item per plug-in. Each
 * menu handler fills Effect and sets the button's caption to the choice.
 */
#include "effects/editors/assign_effect_dialog.h"

#include "core/texts/effect_names.h"
#include "core/texts/ui_text.h"
#include "effects/editors/kit/editor_font.h"
#include "effects/editors/kit/effect_rows_form.h"
#include "effects/editors/effect_slot_editor.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

constexpr int32_t kAssignTextCaption = 0x403A0000;
constexpr int32_t kAssignTextPosition = 0x403A0001;
constexpr int32_t kAssignTextOverwrite = 0x403A0002;
constexpr int32_t kAssignTextToEmpty = 0x403A0003;
constexpr int32_t kAssignTextEffector = 0x403A0004;
constexpr int32_t kAssignTextSelect = 0x403A0005;
constexpr int32_t kAssignMenuNoEffect = 0x40090002;
constexpr int32_t kAssignMenuTwxEffect = 0x40090003;
constexpr char kNoAssign[] = "No Assign";
constexpr size_t kPlugNameBytes = 255;

}  // namespace

// Effect starts as kNothingChosenEffect rather than EFX_NONE, so the caller can tell "closed
// without choosing" from an explicit "No effect".
TFo_AssignEFX::TFo_AssignEFX(vcl::TComponent* owner, EffectEditorHost& host) : vcl::TForm(owner), host_(host) {
  SetName("Fo_AssignEFX");
  Effect.EffectType = kNothingChosenEffect;
  BuildControls();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
}

void TFo_AssignEFX::BuildControls() {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetClientSize(265, 137);
  // Key preview lets FormKeyDown see Escape before the focused control does.
  SetKeyPreview(true);

  La_InsPos = NewEditorControl<vcl::TLabel>(this, this, 8, 12, 100, 13);
  Co_AssignPos = NewEditorControl<vcl::TComboBox>(this, this, 112, 8, 145, 21);
  Co_AssignPos->SetStyle(vcl::csDropDownList);
  Ch_Overwrite = NewEditorControl<vcl::TCheckBox>(this, this, 8, 36, 249, 17);
  // Overwrite starts checked, so "assign to empty" starts disabled, matching the state
  // Ch_OverwriteClick would produce.
  Ch_Overwrite->SetChecked(true);
  Ch_AssigntoEmpty = NewEditorControl<vcl::TCheckBox>(this, this, 24, 56, 233, 17);
  Ch_AssigntoEmpty->SetEnabled(false);
  La_Effector = NewEditorControl<vcl::TLabel>(this, this, 8, 84, 60, 13);
  Bu_SelectEFX = NewEditorControl<vcl::TButton>(this, this, 72, 79, 185, 23);
  Bu_OK = NewEditorControl<vcl::TButton>(this, this, 96, 108, 77, 23);
  Bu_OK->SetCaption("OK");
  Bu_OK->SetModalResult(vcl::mrOk);
  Bu_OK->SetDefault(true);
  Bu_Cancel = NewEditorControl<vcl::TButton>(this, this, 180, 108, 77, 23);
  Bu_Cancel->SetModalResult(vcl::mrCancel);
  Bu_Cancel->SetCancel(true);

  Po_PlugIn = new vcl::TPopupMenu(this);
  PP_NoEffect = new vcl::TMenuItem(this);
  PP_Sep0 = new vcl::TMenuItem(this);
  PP_Sep0->SetCaption("-");
  // The separator stays hidden until plug-in items are appended; FormShow also reads its
  // visibility as the sign that they already were.
  PP_Sep0->SetVisible(false);
  PP_TWXEffect = new vcl::TMenuItem(this);
  Po_PlugIn->Items()->Add(PP_NoEffect);
  Po_PlugIn->Items()->Add(PP_Sep0);
  Po_PlugIn->Items()->Add(PP_TWXEffect);

  Ch_Overwrite->OnClick = [this](vcl::TObject* s) { Ch_OverwriteClick(s); };
  Bu_SelectEFX->OnClick = [this](vcl::TObject* s) { Bu_SelectEFXClick(s); };
  PP_NoEffect->OnClick = [this](vcl::TObject* s) { PP_NoEffectClick(s); };
  PP_TWXEffect->OnClick = [this](vcl::TObject* s) { PP_TWXEffectClick(s); };
}

// ItemIndex is -1 when nothing is selected; that is clamped to 0, so the result is
// 0..kEffectSlotCount-1.
int TFo_AssignEFX::Position() const { return std::max(0, Co_AssignPos->ItemIndex()); }

void TFo_AssignEFX::FormCreate(vcl::TObject* /*Sender*/) {
  ApplyEditorDialogFont(*Font());
  // Names are 1-based while indices are 0-based: item 0 is "EFX1".
  for (int i = 1; i <= kEffectSlotCount; ++i) Co_AssignPos->Items()->Add("EFX" + std::to_string(i));
}

void TFo_AssignEFX::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(GetUIText(kAssignTextCaption));
  La_InsPos->SetCaption(GetUIText(kAssignTextPosition));
  Ch_Overwrite->SetCaption(GetUIText(kAssignTextOverwrite));
  Ch_AssigntoEmpty->SetCaption(GetUIText(kAssignTextToEmpty));
  La_Effector->SetCaption(GetUIText(kAssignTextEffector));
  Bu_SelectEFX->SetCaption(GetUIText(kAssignTextSelect));
  Bu_Cancel->SetCaption(GetUIText(kEditorTextCancel));
  PP_NoEffect->SetCaption(GetUIText(kAssignMenuNoEffect));
  PP_TWXEffect->SetCaption(GetUIText(kAssignMenuTwxEffect));
  // Every showing starts again on the first position.
  Co_AssignPos->SetItemIndex(0);
  // The plug-in items are added once, after the fixed three.
  if (host_.Project().Host().PluginCount() > 0 && !PP_Sep0->Visible()) {
    // Making the separator visible marks the plug-in items as added, so a later showing does not
    // append a second set.
    PP_Sep0->SetVisible(true);
    AddPlugInItems(Po_PlugIn->Items(), [this](vcl::TObject* s) { PP_PlugInClick(s); });
  }
}

void TFo_AssignEFX::AddPlugInItems(vcl::TMenuItem* parent, const vcl::TNotifyEvent& onClick) {
  const PluginHost& plugins = host_.Project().Host();
  for (int i = 0; i < plugins.PluginCount(); ++i) {
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(Cp932ToUtf8(plugins.GetPluginLongName(i)));
    // The tag carries the plug-in's index in registry order; the caption is converted from CP932
    // for display.
    item->SetTag(i);
    item->OnClick = onClick;
    parent->Add(item);
  }
}

void TFo_AssignEFX::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  if (Key == vcl::VK_ESCAPE) {
    // Zeroing Key swallows the Escape, and the dialog closes as Cancel.
    Key = 0;
    SetModalResult(vcl::mrCancel);
  }
}

void TFo_AssignEFX::Bu_SelectEFXClick(vcl::TObject* /*Sender*/) {
  // The popup opens at the button's top-left corner, converted to screen coordinates.
  const vcl::TPoint at = Bu_SelectEFX->ClientToScreen(vcl::TPoint{0, 0});
  Po_PlugIn->Popup(at.X, at.Y);
}

void TFo_AssignEFX::PP_PlugInClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  // A sender that is not a menu item leaves the choice unchanged.
  if (item == nullptr) return;
  Effect.EffectType = EFX_PLUGIN;
  Effect.On = 1;
  // The record keeps the name as the registry's bytes, at most 255 of them.
  Effect.Plug.Name = Utf8ToCp932Field(item->Caption(), kPlugNameBytes);
  // The button shows the full UTF-8 caption, while the record holds the converted and possibly
  // shortened bytes.
  Bu_SelectEFX->SetCaption(item->Caption());
}

void TFo_AssignEFX::PP_NoEffectClick(vcl::TObject* /*Sender*/) {
  // An explicit "No effect" is EFX_NONE and switched off.
  Effect.EffectType = EFX_NONE;
  Effect.On = 0;
  Bu_SelectEFX->SetCaption(kNoAssign);
}

void TFo_AssignEFX::PP_TWXEffectClick(vcl::TObject* /*Sender*/) {
  // The insert editor runs in mode 3 with TrackNo -1, so it has no slot and writes nothing. It
  // hides rather than frees itself on close, which is why Free is called here whatever the
  // outcome.
  auto* editor = vcl::CreateForm<TFo_IE>(Owner(), host_);
  editor->TrackNo = -1;
  editor->SlotNo = -1;
  editor->Mode = 3;
  editor->ShowModal();
  // Mode 2 means the user pressed OK; only then is its Effect taken, and it is forced on.
  if (editor->Mode == 2) {
    Effect = editor->Effect;
    Effect.On = 1;
    Bu_SelectEFX->SetCaption(GetIEffectName(Effect.EffectType));
  }
  editor->Free();
}

void TFo_AssignEFX::Ch_OverwriteClick(vcl::TObject* /*Sender*/) {
  // Checking Overwrite clears and disables "assign to empty"; unchecking it enables the box again.
  if (Ch_Overwrite->Checked()) Ch_AssigntoEmpty->SetChecked(false);
  Ch_AssigntoEmpty->SetEnabled(!Ch_Overwrite->Checked());
}

}  // namespace tw
