#pragma once
// The event list's display filter TFo_EFilter: which kinds of events the list
// shows (notes, poly pressure, control change, program change, channel
// pressure, pitch bend, special and meta events). The caller loads the seven
// boxes, shows it modally and, when Cancelled is false, reads them back.
//
// User-interface thread only.

#include <array>
#include <cstdint>

#include "platform/vcl/vcl.h"

namespace tw {

class TFo_EFilter : public vcl::TForm {
 public:
  explicit TFo_EFilter(vcl::TComponent* owner);

  bool Cancelled = true;

  vcl::TCheckBox *Ch_Note, *Ch_PolyAfter, *Ch_Control, *Ch_Prog, *Ch_ATT, *Ch_Pitch, *Ch_Special;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  // The boxes in kind order (status nibbles 9..15).
  std::array<vcl::TCheckBox*, 7> Boxes() const {
    return {Ch_Note, Ch_PolyAfter, Ch_Control, Ch_Prog, Ch_ATT, Ch_Pitch, Ch_Special};
  }

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);
};

}  // namespace tw
