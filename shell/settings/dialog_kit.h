#pragma once
// What the settings and device dialogs share: making their controls, the
// frame every one of them has (fixed border, the dialog font, Escape closes,
// OK and Cancel), the hourglass while OK applies, the number an up-down
// holds, and the rows that name a MIDI port and channel.
// User-interface thread only.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

// The caption of every dialog's Cancel button.
constexpr int32_t kCancelTextId = 0x7F000000;

// A control of type T owned by the form, placed on parent.
template <class T>
T* NewControl(vcl::TComponent* owner, vcl::TWinControl* parent, int left, int top, int width, int height,
              const std::string& caption = {}) {
  T* control = new T(owner);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  if (!caption.empty()) control->SetCaption(caption);
  return control;
}

// The frame of a settings dialog: its caption, fixed border, the client
// size, the dialog font (fixed-pitch with fixedFont), keys previewed by the
// form so that Escape closes it wherever the focus is.
void SetUpDialogFrame(vcl::TForm& form, const std::string& caption, int clientWidth, int clientHeight,
                      bool fixedFont = false);

// OK (the default button, no modal result of its own: its handler closes the
// dialog) and Cancel (the cancel button, result mrCancel), side by side.
struct DialogButtons {
  vcl::TButton* ok = nullptr;
  vcl::TButton* cancel = nullptr;
};
DialogButtons AddDialogButtons(vcl::TForm& form, int left, int top);

// The hourglass for the life of the object.
class HourGlass {
 public:
  HourGlass();
  ~HourGlass();
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;
};

// An up-down with its edit: the number typed into the edit when it is one
// (held to the up-down's range), else the up-down's position.
int UpDownValue(const vcl::TUpDown& upDown);

// An edit with its up-down over min..max, at position.
vcl::TUpDown* AddUpDown(vcl::TComponent* owner, vcl::TWinControl* parent, vcl::TEdit* edit, int min, int max,
                        int position);

// A grid of text cells without fixed rows or columns, rows of rowHeight,
// lines between the cells and a vertical scroll bar; the columns take the
// widths given, the one given as 0 the rest.
vcl::TStringGrid* NewCellGrid(vcl::TForm* form, int left, int top, int width, int height, int rows, int rowHeight,
                              std::initializer_list<int> widths);
// A hidden drop-down list that is placed over a grid's cell to choose in it.
vcl::TComboBox* NewCellList(vcl::TForm* form);
// Places the list over the cell (its left and top in the form, one pixel
// higher and two wider than the cell), selects item (0 when there is no such
// item), shows and focuses it, opens it and releases the grid's mouse.
void DropListOverCell(vcl::TStringGrid* grid, int col, int row, vcl::TComboBox* list, int item);
// The list's item of a device d (item d + 1; item 0, the text for none, for
// -1 and anything the list does not hold).
std::string DeviceItemText(vcl::TComboBox* list, int device);

// value right-aligned in width characters.
std::string RightAligned(int value, int width);

// A row of the port/channel lists, n = port * 16 + channel: the port number
// 1..64 right-aligned in 3 characters, "-", the channel 1..16 right-aligned
// in 2, "|" and the name of the port's MIDI output device.
std::string PortChannelRow(int n);
// A list filled with the 1024 port/channel rows, row 0 alone selected.
void FillPortChannelList(vcl::TListBox* list);

// The decimal number of text (blanks around it allowed); fallback when the
// text is not a number.
int NumberOr(const std::string& text, int fallback);
// The same, but a number beyond int's range gives the end of it on its side,
// so a value typed too large is held at a field's top, not taken as no number.
int NumberHeldOr(const std::string& text, int fallback);

}  // namespace tw
