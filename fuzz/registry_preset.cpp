// Preset texts and registry names from any bytes. The hexadecimal text of a
// preset gives half as many bytes as characters, every byte the value of its
// pair or 0; a block written as text reads back the same. A value name or
// value of any bytes, stored in the registry's ini form, reads back as given
// and never breaks the file's lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/ini_file.h"
#include "platform/os/registry.h"
#include "plugins/common/preset/pluglib.h"

namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The text as a preset.
  const std::vector<uint8_t> block = tw::plug::HexToBlock(text);
  if (block.size() != text.size() / 2) std::abort();
  for (size_t k = 0; k < block.size(); ++k) {
    const int hi = Digit(text[2 * k]), lo = Digit(text[2 * k + 1]);
    if (block[k] != ((hi < 0 || lo < 0) ? 0 : hi * 16 + lo)) std::abort();
  }
  const std::string hex = tw::plug::BlockToHex(block.data(), block.size());
  if (hex.size() != 2 * block.size() || tw::plug::HexToBlock(hex) != block) std::abort();
  for (char c : hex)
    if (Digit(c) < 0 || (c >= 'a' && c <= 'f')) std::abort();

  // The text split into a name and a value, stored in the ini form.
  const size_t cut = size / 2;
  const std::string name = text.substr(0, cut);
  const std::string value = text.substr(cut);
  const std::string storedName = tw::EncodeRegistryName(name);
  const std::string storedValue = tw::EncodeRegistryValue(value);
  if (tw::DecodeRegistryName(storedName) != name) std::abort();
  if (tw::DecodeRegistryValue(storedValue) != value) std::abort();
  tw::IniDocument doc;
  doc.Set(tw::EncodeRegistryName("Sub"), storedName, storedValue);
  tw::IniDocument again(doc.Serialize());
  const auto read = again.Get(tw::EncodeRegistryName("Sub"), storedName);
  if (!read || tw::DecodeRegistryValue(*read) != value) std::abort();
  const std::vector<std::string> keys = again.Keys(tw::EncodeRegistryName("Sub"));
  if (keys.size() != 1 || tw::DecodeRegistryName(keys[0]) != name) std::abort();
  // The name as a sub-key.
  tw::IniDocument sections;
  sections.Set(tw::EncodeRegistryName(name), "Other", "x");
  tw::IniDocument sectionsAgain(sections.Serialize());
  if (sectionsAgain.Get(tw::EncodeRegistryName(name), "Other") != std::optional<std::string>("x"))
    std::abort();
  const std::vector<std::string> names = sectionsAgain.Sections();
  if (names.size() != 1 || tw::DecodeRegistryName(names[0]) != name) std::abort();
  // Any stored text decodes.
  (void)tw::DecodeRegistryName(text);
  (void)tw::DecodeRegistryValue(text);
  return 0;
}
