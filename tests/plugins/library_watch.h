#pragma once
// The preset Library a plug-in editor opens, caught as it comes up modally
// and cancelled at once.

#include <string>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"

namespace tw::test {

// Arms the next modal dialog to be cancelled; section() then names the
// section of the preset Library that came up ("" while none has), presets()
// its count of presets, left() and top() where the dialog stood (-1 before).
class LibraryWatch {
 public:
  LibraryWatch() {
    vcl::testkit::WhenModal([this](vcl::TForm* dialog) {
      if (auto* lib = dynamic_cast<plug::TFo_PlugLib*>(dialog)) {
        section_ = lib->Section();
        presets_ = lib->Li_Recall->Count();
      }
      left_ = dialog->Left();
      top_ = dialog->Top();
      dialog->SetModalResult(vcl::mrCancel);
    });
  }
  LibraryWatch(const LibraryWatch&) = delete;
  LibraryWatch& operator=(const LibraryWatch&) = delete;

  const std::string& section() const { return section_; }
  int presets() const { return presets_; }
  int left() const { return left_; }
  int top() const { return top_; }

 private:
  std::string section_;
  int presets_ = -1;
  int left_ = -1;
  int top_ = -1;
};

}  // namespace tw::test
