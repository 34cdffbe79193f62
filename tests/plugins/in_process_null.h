#pragma once
// The null effect's module run in this process (not loaded from a library),
// with its SetData and GetData as plain functions, as the export glue makes
// them; and helpers that find the controls of a window by kind and caption
// (they work on windows of loaded libraries too, whose classes are their own).

#include <string>

#include "platform/vcl/vcl.h"
#include "tests/audio/plugins/null_effect.h"

namespace tw::test {

class InProcessNull {
 public:
  InProcessNull() {
    current_ = this;
    module.StartUp(&SetDataEntry, &GetDataEntry);
  }
  ~InProcessNull() {
    module.EntryDestroy();
    current_ = nullptr;
  }
  InProcessNull(const InProcessNull&) = delete;
  InProcessNull& operator=(const InProcessNull&) = delete;

  static void TW_STDCALL SetDataEntry(void* block, int32_t size) {
    current_->module.EntrySetData(block, size);
  }
  static void TW_STDCALL GetDataEntry(void** block, int32_t* size) {
    current_->module.EntryGetData(block, size);
  }
  void Set(const twtest::TNullState& s) { SetDataEntry(const_cast<twtest::TNullState*>(&s), sizeof s); }
  vcl::TForm* Editor() const { return module.Editor(); }

  twtest::NullModule module;

 private:
  static inline InProcessNull* current_ = nullptr;
};

// The first control of kind T below parent (depth first) whose caption is
// caption ("" : any).
template <class T>
T* FindControlOf(vcl::TWinControl* parent, const std::string& caption = "") {
  if (parent == nullptr) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* c = parent->Controls(i);
    if (auto* t = dynamic_cast<T*>(c); t != nullptr && (caption.empty() || t->Caption() == caption))
      return t;
    if (auto* w = dynamic_cast<vcl::TWinControl*>(c))
      if (T* found = FindControlOf<T>(w, caption)) return found;
  }
  return nullptr;
}

// The form whose caption is caption, or null.
inline vcl::TForm* FindForm(const std::string& caption) {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i)
    if (vcl::Screen->Forms(i)->Caption() == caption) return vcl::Screen->Forms(i);
  return nullptr;
}

}  // namespace tw::test
