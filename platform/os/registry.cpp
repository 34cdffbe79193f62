/*
 * Maps a registry key onto an ini file in the registry folder and passes each read and write on to
 * TIniFile, with value names, sub-keys and string values turned into a percent-hex stored form and
 * back. The constructor accepts only the prefix followed by one plain file name. Any other key
 * leaves ini_ null, and each method then returns its default, an empty list or false. A write
 * first makes sure the folder exists.
 */
#include "platform/os/registry.h"

#include <cstdlib>

#include "platform/os/ascii_case.h"
#include "platform/os/dynlib.h"
#include "platform/os/ini_file.h"

namespace tw {

namespace {

constexpr std::string_view kKeyPrefix = "Software\\Osmerk\\";
constexpr char kHex[] = "0123456789ABCDEF";

// Only the prefix's length is compared, with ASCII case folded, so "software\osmerk\x" opens the
// same file as "Software\Osmerk\x".
bool StartsWithFolded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAsciiChar(s[i]) != UpperAsciiChar(prefix[i])) return false;
  return true;
}

// Encodes the bytes the ini format cannot hold at their place: "%" itself,
// control characters (CR and LF among them), blanks at either end, and in
// names also "=", "[", "]" and ";".
std::string Encode(std::string_view s, bool name) {
  // A lone "%" marks the empty name. No other name encodes to it, because a literal "%" is always
  // written as "%25".
  if (name && s.empty()) return "%";
  // first and last bound the inner text. Blanks outside them are encoded, so they keep their place
  // in the stored text.
  size_t first = 0;
  while (first < s.size() && IsIniBlank(s[first])) ++first;
  size_t last = s.size();
  while (last > first && IsIniBlank(s[last - 1])) --last;
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool outerBlank = (i < first || i >= last);
    const bool special = c == '%' || c < 0x20 || c == 0x7F || outerBlank ||
                         (name && (c == '=' || c == '[' || c == ']' || c == ';'));
    if (special) {
      out += '%';
      // Two upper-case hex digits of the byte: "=" (0x3D) in a name becomes "%3D", and "%" (0x25)
      // becomes "%25".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Decode(std::string_view s, bool name) {
  if (name && s == "%") return {};
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Both following bytes must be hex digits. "%3D" gives "=", while "%G1" or a final "%4" are
    // copied unchanged.
    if (s[i] == '%' && i + 2 < s.size() && IniHexDigit(s[i + 1]) >= 0 && IniHexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(IniHexDigit(s[i + 1]) * 16 + IniHexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The file name part of a key, or "" when the key has another form.
std::string KeyFileName(std::string_view key) {
  if (!StartsWithFolded(key, kKeyPrefix)) return {};
  std::string_view name = key.substr(kKeyPrefix.size());
  // Refusing ".", ".." and any separator keeps the built path a direct child of the registry
  // folder.
  if (name.empty() || name == "." || name == "..") return {};
  for (char c : name)
    if (c == '\\' || c == '/' || c == '\0') return {};
  return std::string(name);
}

}  // namespace

std::string RegistryFolder() {
  std::string base;
  // Only an absolute XDG_CONFIG_HOME is used. An empty or relative one falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.config";
  } else {
    base = "/tmp";
  }
  if (base.back() != '/') base += '/';
  return base + "Osmerk/";
}

std::string EncodeRegistryName(std::string_view name) { return Encode(name, true); }
std::string DecodeRegistryName(std::string_view stored) { return Decode(stored, true); }
std::string EncodeRegistryValue(std::string_view value) { return Encode(value, false); }
std::string DecodeRegistryValue(std::string_view stored) { return Decode(stored, false); }

TRegIniFile::TRegIniFile(std::string_view key) {
  const std::string name = KeyFileName(key);
  if (name.empty()) return;
  path_ = RegistryFolder() + name + ".ini";
  ini_ = std::make_unique<TIniFile>(path_);
}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::ReadString(std::string_view subKey, std::string_view name,
                                    std::string_view defaultValue) const {
  if (!ini_) return std::string(defaultValue);
  const std::string key = EncodeRegistryName(name);
  const std::string section = EncodeRegistryName(subKey);
  // Presence is checked first, so a stored empty value reads as "" rather than as the default.
  if (!ini_->ValueExists(section, key)) return std::string(defaultValue);
  return DecodeRegistryValue(ini_->ReadString(section, key, ""));
}

bool TRegIniFile::ReadBool(std::string_view subKey, std::string_view name, bool defaultValue) const {
  if (!ini_) return defaultValue;
  // Only the names are encoded. The stored text goes to TIniFile's own number reading without
  // decoding.
  return ini_->ReadBool(EncodeRegistryName(subKey), EncodeRegistryName(name), defaultValue);
}

bool TRegIniFile::WriteString(std::string_view subKey, std::string_view name,
                              std::string_view value) {
  // EnsureFolder runs before each write, so the first write on a fresh setup can create the
  // folder. When it reports false, nothing is written.
  if (!ini_ || !EnsureFolder(RegistryFolder())) return false;
  return ini_->WriteString(EncodeRegistryName(subKey), EncodeRegistryName(name),
                           EncodeRegistryValue(value));
}

bool TRegIniFile::WriteBool(std::string_view subKey, std::string_view name, bool value) {
  // Stored as "1" or "0", which ReadBool reads back as a number, non-zero being true.
  return WriteString(subKey, name, value ? "1" : "0");
}

std::vector<std::string> TRegIniFile::ReadSection(std::string_view subKey) const {
  std::vector<std::string> names;
  if (!ini_) return names;
  for (const std::string& stored : ini_->ReadSection(EncodeRegistryName(subKey)))
    names.push_back(DecodeRegistryName(stored));
  return names;
}

bool TRegIniFile::ValueExists(std::string_view subKey, std::string_view name) const {
  return ini_ && ini_->ValueExists(EncodeRegistryName(subKey), EncodeRegistryName(name));
}

bool TRegIniFile::DeleteKey(std::string_view subKey, std::string_view name) {
  return ini_ && ini_->DeleteKey(EncodeRegistryName(subKey), EncodeRegistryName(name));
}

bool TRegIniFile::EraseSection(std::string_view subKey) {
  return ini_ && ini_->EraseSection(EncodeRegistryName(subKey));
}

}  // namespace tw
