// Parses arbitrary bytes as an instrument definition file and looks up every
// patch and kit note of the result.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/files/instrument_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::TImdDefinition def;
  tw::ParseDefinitionBanks(std::string_view(reinterpret_cast<const char*>(data), size), def);
  for (const auto& bank : def.Banks) {
    for (const auto& patch : bank->Patches) {
      tw::FindPatch(def, patch->Key);
      for (int note = 0; note < 128; ++note) tw::DrumNoteName(*patch, note);
    }
  }
  return 0;
}
