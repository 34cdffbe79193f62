/*
 * Implements the device-change dialog. Each show refills the drop-down with one display name per
 * port, from port 0 up to PortCount, and selects the default MIDI port. OK copies the chosen index
 * into SelectedPort and clears Canceled, which every show sets again.
 */
#include "shell/pickers/device_change_dialog.h"

#include "core/edit/common_helpers.h"
#include "core/settings/sequencer_options.h"
#include "shell/common/interface_helpers.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

TFo_DevChang::TFo_DevChang(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Change Output Device");
  SetClientSize(280, 96);
  La_Change = AddLabel(this, 8, 8, "Output device of the selected tracks");
  Co_Dev = new vcl::TComboBox(this);
  Co_Dev->SetBounds(8, 28, 264, 21);
  Co_Dev->SetStyle(vcl::csDropDownList);
  Co_Dev->SetDropDownCount(24);
  const OkCancel buttons = AddOkCancel(this, 272, 63);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_DevChang::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40110000);
  CaptionFromText(*La_Change, 0x40110001);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // A close by any way other than OK leaves this true.
  Canceled = true;
  vcl::TStrings* items = Co_Dev->Items();
  items->BeginUpdate();
  items->Clear();
  // Items are added in port order, so an item's index is its port number.
  for (int port = 0; port < PortCount(); ++port) items->Add(GetPortDisplayName(port));
  items->EndUpdate();
  // The default port's number is used directly as the item index.
  Co_Dev->SetItemIndex(GetDefaultMidiPort());
  SetActiveControl(Co_Dev);
}

void TFo_DevChang::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // The item index is taken as the port number, matching the order the list was filled in.
  SelectedPort = Co_Dev->ItemIndex();
  Canceled = false;
}

}  // namespace tw
