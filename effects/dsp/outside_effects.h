#pragma once
// The outside 64-bit effects library, bound by name when the effects start:
// "libtessiva.so", found by the system's library search, never shipped
// with the program. When it loads, its entries "ProcessIE" and "ProcessSE"
// are bound (either may be missing); when it does not, both stay null and
// nothing is reported. A bound entry runs the built-in types in place of
// their arms only while the setting HiResEFX is on (EffectContext).

#include <string>

#include "effects/dsp/effect_state.h"

namespace tw {

inline constexpr const char* kOutsideEffectsLibrary = "libtessiva.so";

class OutsideEffectsLibrary {
 public:
  // Loads the library by name (tests give the path of a stand-in).
  explicit OutsideEffectsLibrary(const std::string& name = kOutsideEffectsLibrary);
  ~OutsideEffectsLibrary();
  OutsideEffectsLibrary(const OutsideEffectsLibrary&) = delete;
  OutsideEffectsLibrary& operator=(const OutsideEffectsLibrary&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  // The entries as the effects' context carries them.
  const OutsideEffects& Entries() const { return entries_; }

 private:
  void* handle_ = nullptr;
  OutsideEffects entries_;
};

}  // namespace tw
