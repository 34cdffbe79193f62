// The writer through which the check timer and the panels change controls:
// a value equal to the one shown is not written again.

#include "shell/main/main_live_state.h"

namespace tw {

// Each overload hands Put the control's current value, the wanted value and a lambda that performs
// the write. The lambda captures by reference, which is fine because Put calls it before
// returning. An unchanged caption is therefore neither set nor counted.
void LiveWriter::Caption(vcl::TMenuItem* item, const std::string& text) {
  Put(item->Caption(), text, [&] { item->SetCaption(text); });
}

void LiveWriter::Caption(vcl::TControl* control, const std::string& text) {
  Put(control->Caption(), text, [&] { control->SetCaption(text); });
}

// Booleans compare directly, so enabling an already enabled item does nothing and leaves Writes()
// unchanged.
void LiveWriter::Enabled(vcl::TMenuItem* item, bool on) {
  Put(item->Enabled(), on, [&] { item->SetEnabled(on); });
}

void LiveWriter::Enabled(vcl::TControl* control, bool on) {
  Put(control->Enabled(), on, [&] { control->SetEnabled(on); });
}

void LiveWriter::Checked(vcl::TMenuItem* item, bool on) {
  Put(item->Checked(), on, [&] { item->SetChecked(on); });
}

void LiveWriter::Checked(vcl::TCheckBox* box, bool on) {
  Put(box->Checked(), on, [&] { box->SetChecked(on); });
}

void LiveWriter::Visible(vcl::TMenuItem* item, bool on) {
  Put(item->Visible(), on, [&] { item->SetVisible(on); });
}

void LiveWriter::Visible(vcl::TControl* control, bool on) {
  Put(control->Visible(), on, [&] { control->SetVisible(on); });
}

void LiveWriter::Down(vcl::TSpeedButton* button, bool down) {
  Put(button->Down(), down, [&] { button->SetDown(down); });
}

// Panel text compares as whole strings; the text is only set and counted when it differs.
void LiveWriter::Text(vcl::TStatusPanel* panel, const std::string& text) {
  Put(panel->Text(), text, [&] { panel->SetText(text); });
}

// The scroll bar's position and the combo box's index compare as plain values; an equal value is
// neither set again nor counted.
void LiveWriter::Position(vcl::TScrollBar* bar, int position) {
  Put(bar->Position(), position, [&] { bar->SetPosition(position); });
}

void LiveWriter::ItemIndex(vcl::TComboBox* box, int index) {
  Put(box->ItemIndex(), index, [&] { box->SetItemIndex(index); });
}

// The timer interval follows the same rule: it is only set when the timer's current interval
// differs from ms.
void LiveWriter::Interval(vcl::TTimer* timer, unsigned ms) {
  Put(timer->Interval(), ms, [&] { timer->SetInterval(ms); });
}

}  // namespace tw
