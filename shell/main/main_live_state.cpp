// The writer through which the check timer and the panels change controls:
// a value equal to the one shown is not written again.

#include "shell/main/main_live_state.h"

namespace tw {

void LiveWriter::Caption(vcl::TMenuItem* item, const std::string& text) {
  if (item->Caption() == text) return;
  item->SetCaption(text);
  ++count_;
}

void LiveWriter::Caption(vcl::TControl* control, const std::string& text) {
  if (control->Caption() == text) return;
  control->SetCaption(text);
  ++count_;
}

void LiveWriter::Enabled(vcl::TMenuItem* item, bool on) {
  if (item->Enabled() == on) return;
  item->SetEnabled(on);
  ++count_;
}

void LiveWriter::Enabled(vcl::TControl* control, bool on) {
  if (control->Enabled() == on) return;
  control->SetEnabled(on);
  ++count_;
}

void LiveWriter::Checked(vcl::TMenuItem* item, bool on) {
  if (item->Checked() == on) return;
  item->SetChecked(on);
  ++count_;
}

void LiveWriter::Checked(vcl::TCheckBox* box, bool on) {
  if (box->Checked() == on) return;
  box->SetChecked(on);
  ++count_;
}

void LiveWriter::Visible(vcl::TMenuItem* item, bool on) {
  if (item->Visible() == on) return;
  item->SetVisible(on);
  ++count_;
}

void LiveWriter::Visible(vcl::TControl* control, bool on) {
  if (control->Visible() == on) return;
  control->SetVisible(on);
  ++count_;
}

void LiveWriter::Down(vcl::TSpeedButton* button, bool down) {
  if (button->Down() == down) return;
  button->SetDown(down);
  ++count_;
}

void LiveWriter::Text(vcl::TStatusPanel* panel, const std::string& text) {
  if (panel->Text() == text) return;
  panel->SetText(text);
  ++count_;
}

void LiveWriter::Position(vcl::TScrollBar* bar, int position) {
  if (bar->Position() == position) return;
  bar->SetPosition(position);
  ++count_;
}

void LiveWriter::ItemIndex(vcl::TComboBox* box, int index) {
  if (box->ItemIndex() == index) return;
  box->SetItemIndex(index);
  ++count_;
}

void LiveWriter::Interval(vcl::TTimer* timer, unsigned ms) {
  if (timer->Interval() == ms) return;
  timer->SetInterval(ms);
  ++count_;
}

}  // namespace tw
