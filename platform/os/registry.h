#pragma once
// The registry of the current user, as the plug-ins use it: a key
// "Software\Osmerk\" + name is the ini-style file name + ".ini" in the folder
// $XDG_CONFIG_HOME/Osmerk/ (~/.config/Osmerk/ when the variable is not set);
// the key's sub-keys are the file's sections, its values the sections' keys.
// Every write goes through the safe save of the ini file class, so a failed
// write leaves the file as it was, and two loaded copies of a library that
// write in turn see each other's values (the file is read again when it
// changed). Nothing is ever written outside that folder: a key of another
// form opens nothing (reads give the default, writes fail).
//
// Value and sub-key names match in any case (ASCII letters), as in the
// registry. Names and values are stored encoded, so that any name a person
// types ("=", "[", ";", blanks at either end, CR, LF) reads back as typed:
// "%" followed by two upper-case hexadecimal digits stands for a byte that
// the ini format cannot hold there; "%" alone is the empty name. Everything
// else is stored as the bytes given.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class TIniFile;

// The folder of the registry's files, ending with "/".
std::string RegistryFolder();

// The stored form of a value or sub-key name, and back. Decoding keeps a
// "%" that is not followed by two hexadecimal digits as it stands.
std::string EncodeRegistryName(std::string_view name);
std::string DecodeRegistryName(std::string_view stored);
// The stored form of a value's text, and back.
std::string EncodeRegistryValue(std::string_view value);
std::string DecodeRegistryValue(std::string_view stored);

// A key opened as an ini-style file (the registry ini object).
class TRegIniFile {
 public:
  // key: "Software\Osmerk\" + name (the prefix in any case); name is one
  // non-empty part without "\", "/", NUL, and not "." or "..".
  explicit TRegIniFile(std::string_view key);
  ~TRegIniFile();
  TRegIniFile(const TRegIniFile&) = delete;
  TRegIniFile& operator=(const TRegIniFile&) = delete;

  // False for a key of another form.
  bool Valid() const { return ini_ != nullptr; }
  // The file behind the key ("" when not valid).
  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view subKey, std::string_view name,
                         std::string_view defaultValue) const;
  // A number as the ini file class reads one, != 0.
  bool ReadBool(std::string_view subKey, std::string_view name, bool defaultValue) const;
  // Creates the folder, the file and the sub-key as needed; false when the
  // value could not be saved.
  bool WriteString(std::string_view subKey, std::string_view name, std::string_view value);
  bool WriteBool(std::string_view subKey, std::string_view name, bool value);
  // The value names of a sub-key in the order they were first written.
  std::vector<std::string> ReadSection(std::string_view subKey) const;
  bool ValueExists(std::string_view subKey, std::string_view name) const;
  bool DeleteKey(std::string_view subKey, std::string_view name);
  bool EraseSection(std::string_view subKey);

 private:
  std::string path_;
  std::unique_ptr<TIniFile> ini_;
};

}  // namespace tw
