// Parses arbitrary bytes as an ini file and checks every lookup against a
// plain line-by-line search of the serialized text, before and after writes,
// deletes and erases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/ini_file.h"

namespace {

// Only the ASCII letters a..z are raised and every other byte is left as it is, so names match
// without regard to ASCII case.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only spaces and tabs are stripped; a line's trailing carriage return is removed earlier, in
// Reference.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The first key of the first copy of the section, by a straight scan.
std::optional<std::string> Reference(const std::string& text, std::string_view section,
                                     std::string_view key) {
  // inFirst holds only under the first header that matches, and seen makes later copies fail: in
  // "[A] x=1 [a] x=2", looking up A and x gives "1".
  bool inFirst = false, seen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    // When the last line has no newline, end is the text's size, so pos goes past it and the loop
    // ends.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = Trim(line);
    // A header only has to begin with '[' and hold a ']'; anything after the first ']' is ignored.
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
      bool match = Fold(Trim(t.substr(1, t.find(']') - 1))) == Fold(section);
      inFirst = match && !seen;
      seen = seen || match;
      continue;
    }
    if (!inFirst || t.empty() || t.front() == ';') continue;
    size_t eq = t.find('=');
    // Lines without '=' or with an empty key are skipped; the value is everything after the first
    // '=', so a value such as "value=with=eq" reads back whole.
    if (eq == std::string_view::npos || Trim(t.substr(0, eq)).empty()) continue;
    if (Fold(Trim(t.substr(0, eq))) == Fold(key)) return std::string(Trim(t.substr(eq + 1)));
  }
  return std::nullopt;
}

void Check(const tw::IniDocument& doc) {
  const std::string text = doc.Serialize();
  for (const std::string& section : doc.Sections()) {
    std::vector<std::string> keys = doc.Keys(section);
    // A name that is absent from most sections, so that a failed lookup is compared as well.
    keys.push_back("missing");
    for (const std::string& key : keys) {
      if (doc.Get(section, key) != Reference(text, section, key)) std::abort();
      int32_t v = 0;
      if (auto value = doc.Get(section, key)) tw::ParseIniInteger(*value, v);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tw::IniDocument doc(bytes);
  Check(doc);
  // With no section parsed, the writes go to a section named "S".
  const std::string section = doc.Sections().empty() ? "S" : doc.Sections().front();
  const std::vector<std::string> keys = doc.Keys(section);
  doc.Set(section, "Key", "value=with=eq");
  doc.Set("New", "k", bytes.substr(0, 16));
  if (!keys.empty()) doc.Set(section, keys.back(), "changed");
  Check(doc);
  if (!keys.empty()) doc.DeleteKey(section, keys.front());
  doc.DeleteKey(section, "Key");
  Check(doc);
  tw::IniDocument again(doc.Serialize());
  // Parsing the serialized text again must give the same keys for the section written above.
  if (again.Keys("New") != doc.Keys("New")) std::abort();
  doc.EraseSection(section);
  if (doc.HasSection(section)) std::abort();
  Check(doc);
  return 0;
}
