/*
 * Builds the event list's kind filter dialog in code and runs it from the event list's filter
 * button. Bu_EFilterClick loads the seven boxes from KindFilter, shows the dialog modally and,
 * only when Bu_OKClick has set Cancelled to false, copies the boxes back and repaints the list.
 * FormShow sets Cancelled to true each time the dialog appears, so Cancel or Escape leaves the
 * filter as it was.
 */
#include "midiedit/event_list/event_filter_dialog.h"

#include "midiedit/event_list/event_list_window.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace efilter_impl {

// kKindIds and kKindNames run parallel to Boxes(): entry i belongs to box i. The names are the
// constructor's captions; the ids are what FormShow passes to CaptionFromText.
constexpr int32_t kKindIds[] = {0x7F000010, 0x7F000011, 0x7F000012, 0x7F000013, 0x7F000014, 0x7F000015, 0x7F000016};
constexpr const char* kKindNames[] = {"Note",        "Poly after touch", "Control change", "Program change",
                                      "After touch", "Pitch bend",       "Special"};

}  // namespace efilter_impl

TFo_EFilter::TFo_EFilter(vcl::TComponent* owner) : vcl::TForm(owner) {
  using namespace efilter_impl;
  SetName("Fo_EFilter");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetCaption("Event Filter");
  SetClientSize(200, 226);
  vcl::TCheckBox** boxes[] = {&Ch_Note, &Ch_PolyAfter, &Ch_Control, &Ch_Prog, &Ch_ATT, &Ch_Pitch, &Ch_Special};
  // The boxes sit 26 pixels apart from y 10, so the seventh is at 166, above the buttons at 192.
  for (int i = 0; i < 7; ++i) {
    *boxes[i] = NewControl<vcl::TCheckBox>(this, this, 16, 10 + 26 * i, 176, 17, kKindNames[i]);
  }
  const OkCancel buttons = AddOkCancel(this, 192, 194);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->SetWidth(60);
  Bu_OK->SetLeft(58);
  Bu_Cancel->SetWidth(72);
  Bu_Cancel->SetLeft(120);
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CloseOnEscape(*this);
}

void TFo_EFilter::FormShow(vcl::TObject* /*Sender*/) {
  using namespace efilter_impl;
  // The captions are set again on every showing, replacing the constructor's captions.
  CaptionFromText(*this, 0x40140000);
  const auto boxes = Boxes();
  for (int i = 0; i < 7; ++i) CaptionFromText(*boxes[static_cast<size_t>(i)], kKindIds[i]);
  CaptionFromText(*Bu_Cancel, kCancelTextId);
  Cancelled = true;
}

void TFo_EFilter::Bu_OKClick(vcl::TObject* /*Sender*/) { Cancelled = false; }

void TFo_Event::Bu_EFilterClick(vcl::TObject* /*Sender*/) {
  auto* dialog = vcl::CreateForm<TFo_EFilter>(this);
  const auto boxes = dialog->Boxes();
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i]->SetChecked(KindFilter[i] != 0);
  dialog->ShowModal();
  // After Cancel the dialog is freed without touching KindFilter or repainting.
  if (!dialog->Cancelled) {
    for (size_t i = 0; i < boxes.size(); ++i) KindFilter[i] = boxes[i]->Checked() ? 1 : 0;
    PaintMode = 1;
    PB_EventPaint();
  }
  dialog->Free();
}

}  // namespace tw
