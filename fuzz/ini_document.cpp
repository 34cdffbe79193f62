// Parses arbitrary bytes as an ini file, reads every key of every section,
// then writes, deletes and erases, and checks that the result parses back to
// the same keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/os/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tw::TIniDocument doc(bytes);
  for (const std::string& section : doc.Sections()) {
    for (const std::string& key : doc.Keys(section)) {
      int32_t v = 0;
      if (auto text = doc.Get(section, key)) tw::ParseIniInteger(*text, v);
    }
  }
  const std::string section = doc.Sections().empty() ? "S" : doc.Sections().front();
  doc.Set(section, "Key", "value=with=eq");
  doc.Set("New", "k", bytes.substr(0, 16));
  doc.DeleteKey(section, "Key");
  tw::TIniDocument again(doc.Serialize());
  if (again.Keys("New") != doc.Keys("New")) std::abort();
  doc.EraseSection(section);
  if (doc.HasSection(section)) std::abort();
  return 0;
}
