#pragma once
// Ini files ("tonwerk.ini", "PreEFX.Ini", the per-driver ASIO maps, the
// ".Imd" headers): sections of "key=value" lines.
//
// Rules every caller relies on:
// - Section and key names match without regard to case (ASCII letters only;
//   bytes of multi-byte characters are compared as they are).
// - Blanks (spaces and tabs) around "=" and at both ends of a line are
//   trimmed; the key ends at the first "=" of its line, the value may hold
//   further "=" characters.
// - A read takes the first matching key of the first matching section;
//   later duplicates are ignored. A missing file, section or key gives the
//   caller's default.
// - A write replaces the value of the first matching key in place (the key
//   keeps its spelling in the file); a new key is appended after the last key
//   line of its section, a new section at the end of the file.
// - EraseSection removes the section with all its lines (every section of
//   that name); DeleteKey removes the first matching key line; ReadSection
//   lists the keys of a section in file order.
// - Every write reaches the file at once (the whole file is saved through a
//   temporary file and renamed over the old one, so a failed write leaves the
//   old file as it was). A IniBatch holds the saves of a burst of writes
//   (rewriting a section of a thousand keys) and saves once when it ends.
// - Lines are written with CR LF; LF alone is read too. Values and names are
//   stored as the bytes given, without conversion, except that a CR or LF in
//   a section, key or value is written as a blank: a write never adds lines.
// - Lines outside any section, lines without "=", and lines starting with ";"
//   are kept as they are but never read as keys.
// - Integers are written in decimal. On reading, an optional sign and decimal
//   digits, "$" and hexadecimal digits, or (more than two characters) "0x" /
//   "0X" and hexadecimal digits are a number; anything else, or a number
//   outside 32 bits, gives the default. Eight hexadecimal digits may set the
//   sign bit ("$FFFFFFFF" is -1).
// - The base ReadBool is ReadInteger(...) != 0; booleans are written "1"/"0".
//
// All instances opened on one path in this process share one parsed copy, so
// a write through one (CopyIniSection's own instance, for example) is seen at
// once by every other; a change made by another process is noticed by the
// file's size, time stamp and inode. Instances may be used from any thread.
// While an IniSnapshot is alive, reads through any instance on the file take
// the copy as it stood when the snapshot began, so that a burst of reads (the
// settings at start-up: a few thousand keys) looks at the file once and sees
// one state of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

// A blank around ini names and values (space or tab). Names compare with
// their ASCII letters folded (platform/os/ascii_case.h).
inline bool IsIniBlank(char c) { return c == ' ' || c == '\t'; }
// A hexadecimal digit of an ini value or of a "%XX" escape, in either case;
// -1 for any other character.
inline int IniHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a name the user typed reads back as itself once written as an ini
// key or section name. Under the rules above a key ends at its first "=",
// a line beginning with "[" or ";" is no key, a section name ends at its
// first "]", blanks at either end are trimmed, and a line break would be
// written as a blank; such a name would come back as another name (or not
// at all). Every window that stores a typed name as a key or section checks
// it here before it writes, and refuses the name with IniNameFaultText.
enum class IniNameKind { Key, Section };
enum class IniNameFault {
  None,
  Empty,
  Control,      // a line break, tab or other control character
  Equals,       // "=" in a key
  CloseBracket, // "]" in a section name
  LeadingMark,  // a key beginning with "[" or ";"
  OuterBlank,   // a blank at the start or the end
};
// name: the whole key as written (a caller that puts a prefix before the
// typed name checks prefix + name).
IniNameFault CheckIniName(std::string_view name, IniNameKind kind = IniNameKind::Key);
// One sentence that tells the user why a name is refused; empty for None.
std::string IniNameFaultText(IniNameFault fault);

// The parsed lines of one ini file, in memory. No file access.
class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view bytes) { Parse(bytes); }

  void Parse(std::string_view bytes);
  // The whole document, every line ended by CR LF.
  std::string Serialize() const;

  // The trimmed value of the key, or nothing when section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // True when the document changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool EraseSection(std::string_view section);
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::string> Sections() const;
  bool HasSection(std::string_view section) const;

 private:
  struct Line {
    std::string text;  // the raw line without its line end
  };
  // Index of the first header line of the section, or -1.
  long FindSection(std::string_view section) const;
  // One past the last line that belongs to the section starting at header.
  size_t SectionEnd(size_t header) const;
  // Index of the first key line of the key in the section's first copy, or -1.
  long FindKey(std::string_view section, std::string_view key) const;
  void BuildIndex() const;
  void Changed() { indexed_ = false; }
  // Keeps a built index up to date with lines added where no indexed line
  // moved: the key line at line of the section's first copy (the section's
  // folded name), or a new last section from its header on. A line the index
  // cannot take that way drops the index, to be built again.
  void IndexKeyLine(size_t line, const std::string& section);
  void IndexTail(size_t header);

  std::vector<Line> lines_;
  // Lookups by folded name, rebuilt after a change (kept up to date when a
  // key or a section is added at the end).
  mutable bool indexed_ = false;
  mutable std::unordered_map<std::string, size_t> sectionIndex_;
  mutable std::unordered_map<std::string, size_t> keyIndex_;  // section "\n" key
};

// True when text is a number under the integer rule above; value holds it.
bool ParseIniInteger(std::string_view text, int32_t& value);

class TIniFile {
 public:
  explicit TIniFile(std::string path);
  virtual ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key,
                      int32_t defaultValue) const;
  virtual bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Writes return false when the file could not be saved (the callers of this
  // program do not report it).
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // The keys of a section in file order (empty when the section is missing).
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view key);

  struct Shared;

 private:
  friend class IniBatch;
  friend class IniSnapshot;
  std::string path_;
  std::shared_ptr<Shared> shared_;
};

// While a batch is alive, writes through any instance on the same file change
// the shared copy only; the file is saved once when the last batch ends.
class IniBatch {
 public:
  explicit IniBatch(TIniFile& file);
  ~IniBatch();
  IniBatch(const IniBatch&) = delete;
  IniBatch& operator=(const IniBatch&) = delete;

 private:
  std::shared_ptr<TIniFile::Shared> shared_;
};

// While a snapshot is alive, reads through any instance on the same file
// take the copy brought up to date when the (first) snapshot began, without
// looking at the file again.
class IniSnapshot {
 public:
  explicit IniSnapshot(const TIniFile& file);
  ~IniSnapshot();
  IniSnapshot(const IniSnapshot&) = delete;
  IniSnapshot& operator=(const IniSnapshot&) = delete;

 private:
  std::shared_ptr<TIniFile::Shared> shared_;
};

}  // namespace tw
