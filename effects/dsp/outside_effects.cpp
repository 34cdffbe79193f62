/*
 * Opens the library at construction and binds its two entries by symbol name; if the open fails,
 * both stay null. The destructor closes the handle.
 */
#include "effects/dsp/outside_effects.h"

#include "platform/os/dynlib.h"

namespace tw {

OutsideEffectsLibrary::OutsideEffectsLibrary(const std::string& name) {
  handle_ = OpenLibrary(name);
  if (handle_ == nullptr) return;
  entries_.ProcessIE = reinterpret_cast<OutsideProcessIE>(LibrarySymbol(handle_, "ProcessIE"));
  entries_.ProcessSE = reinterpret_cast<OutsideProcessSE>(LibrarySymbol(handle_, "ProcessSE"));
}

OutsideEffectsLibrary::~OutsideEffectsLibrary() { CloseLibrary(handle_); }

}  // namespace tw
