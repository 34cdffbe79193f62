#include "platform/os/ini_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <span>

#include "platform/os/ascii_case.h"
#include "platform/os/byte_io.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsIniBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsIniBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The folded names a lookup looks for (line breaks never stand in a name, so
// "\n" separates section and key), made in a buffer the thread keeps: a read
// of the settings looks up a few thousand keys, and none of them then makes
// a string.
void AppendUpper(std::string& out, std::string_view s) {
  for (char c : s) out += UpperAsciiChar(c);
}
const std::string& LookupName(std::string_view section) {
  thread_local std::string name;
  name.clear();
  AppendUpper(name, section);
  return name;
}
const std::string& LookupName(std::string_view section, std::string_view key) {
  thread_local std::string name;
  name.clear();
  AppendUpper(name, section);
  name += '\n';
  AppendUpper(name, key);
  return name;
}

// The section name of a header line, or nothing for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(t.substr(1, close - 1));
}

// Splits a key line into its trimmed key and value; false for other lines.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return !key.empty();
}

// A name or value as one line: line breaks become blanks.
std::string OneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Typed names

IniNameFault CheckIniName(std::string_view name, IniNameKind kind) {
  if (name.empty()) return IniNameFault::Empty;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return IniNameFault::Control;
  }
  if (kind == IniNameKind::Key && name.find('=') != std::string_view::npos) return IniNameFault::Equals;
  if (kind == IniNameKind::Section && name.find(']') != std::string_view::npos) return IniNameFault::CloseBracket;
  if (IsIniBlank(name.front()) || IsIniBlank(name.back())) return IniNameFault::OuterBlank;
  if (kind == IniNameKind::Key && (name.front() == '[' || name.front() == ';')) return IniNameFault::LeadingMark;
  return IniNameFault::None;
}

std::string IniNameFaultText(IniNameFault fault) {
  switch (fault) {
    case IniNameFault::None:
      return {};
    case IniNameFault::Empty:
      return "Please enter a name.";
    case IniNameFault::Control:
      return "A name cannot contain line breaks, tabs or other control characters.";
    case IniNameFault::Equals:
      return "A name cannot contain \"=\".";
    case IniNameFault::CloseBracket:
      return "A name cannot contain \"]\".";
    case IniNameFault::LeadingMark:
      return "A name cannot begin with \"[\" or \";\".";
    case IniNameFault::OuterBlank:
      return "A name cannot begin or end with a space.";
  }
  return {};
}

// ---------------------------------------------------------------------------
// IniDocument

void IniDocument::Parse(std::string_view bytes) {
  Changed();
  lines_.clear();
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    std::string_view line =
        bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back(Line{std::string(line)});
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += "\r\n";
  }
  return out;
}

void IniDocument::BuildIndex() const {
  if (indexed_) return;
  sectionIndex_.clear();
  keyIndex_.clear();
  std::string section;
  bool firstCopy = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = HeaderName(lines_[i].text)) {
      section = UpperAscii(*name);
      firstCopy = sectionIndex_.emplace(section, i).second;
      continue;
    }
    std::string_view k, v;
    if (firstCopy && SplitKeyLine(lines_[i].text, k, v)) {
      keyIndex_.emplace(section + '\n' + UpperAscii(k), i);
    }
  }
  indexed_ = true;
}

void IniDocument::IndexKeyLine(size_t line, const std::string& section) {
  if (!indexed_) return;
  std::string_view k, v;
  if (HeaderName(lines_[line].text)) {
    Changed();  // a key that reads as a header starts a section of its own
  } else if (SplitKeyLine(lines_[line].text, k, v)) {
    keyIndex_.emplace(section + '\n' + UpperAscii(k), line);
  }
}

void IniDocument::IndexTail(size_t header) {
  if (!indexed_) return;
  const auto name = HeaderName(lines_[header].text);
  // A name that does not read back as the header, or one that reads as a
  // section there already, is left to a rebuild.
  if (!name || !sectionIndex_.emplace(UpperAscii(*name), header).second) {
    Changed();
    return;
  }
  const std::string upper = UpperAscii(*name);
  for (size_t j = header + 1; j < lines_.size() && indexed_; ++j) IndexKeyLine(j, upper);
}

long IniDocument::FindSection(std::string_view section) const {
  BuildIndex();
  auto it = sectionIndex_.find(LookupName(section));
  return it == sectionIndex_.end() ? -1 : static_cast<long>(it->second);
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text)) ++i;
  return i;
}

long IniDocument::FindKey(std::string_view section, std::string_view key) const {
  BuildIndex();
  auto it = keyIndex_.find(LookupName(section, key));
  return it == keyIndex_.end() ? -1 : static_cast<long>(it->second);
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  long line = FindKey(section, key);
  if (line < 0) return std::nullopt;
  std::string_view k, v;
  SplitKeyLine(lines_[static_cast<size_t>(line)].text, k, v);
  return std::string(v);
}

bool IniDocument::Set(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
  const std::string section = OneLine(sectionIn), key = OneLine(keyIn), value = OneLine(valueIn);
  long header = FindSection(section);
  if (header < 0) {
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Line{});
    lines_.push_back(Line{"[" + section + "]"});
    lines_.push_back(Line{key + "=" + value});
    IndexTail(lines_.size() - 2);  // the header
    return true;
  }
  long line = FindKey(section, key);
  if (line >= 0) {
    std::string_view k, v;
    SplitKeyLine(lines_[static_cast<size_t>(line)].text, k, v);
    std::string text = std::string(k) + "=" + value;
    if (lines_[static_cast<size_t>(line)].text == text) return false;
    // The key and its place stay, so the index stays valid.
    lines_[static_cast<size_t>(line)].text = std::move(text);
    return true;
  }
  // Append after the last non-blank line of the section, so that a blank line
  // separating it from the next section stays below the new key.
  size_t end = SectionEnd(static_cast<size_t>(header));
  size_t at = end;
  while (at > static_cast<size_t>(header) + 1 && Trim(lines_[at - 1].text).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<long>(at),
                Line{key + "=" + value});
  if (end + 1 == lines_.size()) {
    // The last section: only blank lines came after the new one, so no
    // indexed line moved.
    IndexKeyLine(at, UpperAscii(*HeaderName(lines_[static_cast<size_t>(header)].text)));
  } else {
    Changed();
  }
  return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  long line = FindKey(section, key);
  if (line < 0) return false;
  Changed();
  lines_.erase(lines_.begin() + line);
  return true;
}

bool IniDocument::EraseSection(std::string_view section) {
  bool changed = false;
  for (long header = FindSection(section); header >= 0; header = FindSection(section)) {
    size_t end = SectionEnd(static_cast<size_t>(header));
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
    Changed();
    changed = true;
  }
  return changed;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  long header = FindSection(section);
  if (header < 0) return keys;
  size_t end = SectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(lines_[i].text, k, v)) keys.emplace_back(k);
  }
  return keys;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const Line& l : lines_) {
    auto name = HeaderName(l.text);
    if (!name) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameAsciiNoCase(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

bool IniDocument::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

bool ParseIniInteger(std::string_view text, int32_t& value) {
  std::string_view t = text;
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  bool hex = false;
  if (!t.empty() && t.front() == '$') {
    hex = true;
    t.remove_prefix(1);
  } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    hex = true;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  uint64_t v = 0;
  for (char c : t) {
    int d = hex ? IniHexDigit(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Eight hexadecimal digits may carry the sign bit.
    uint32_t u = static_cast<uint32_t>(v);
    if (negative) u = 0u - u;
    value = static_cast<int32_t>(u);
    return true;
  }
  if (negative) {
    if (v > 0x80000000ull) return false;
    value = static_cast<int32_t>(-static_cast<int64_t>(v));
  } else {
    if (v > 0x7FFFFFFFull) return false;
    value = static_cast<int32_t>(v);
  }
  return true;
}

// ---------------------------------------------------------------------------
// The copy shared by every instance on one path.

// An ini file of the program holds a few thousand lines at most.
constexpr size_t kIniFileLimit = size_t{64} << 20;

struct TIniFile::Shared {
  struct Signature {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const Signature&) const = default;
  };

  std::mutex mutex;
  std::string path;
  IniDocument doc;
  bool loaded = false;
  Signature signature;
  int batchDepth = 0;
  int snapshotDepth = 0;
  bool dirty = false;
  // The file is there but could not be read (no regular file, too large,
  // unreadable): it is never saved over, so that nothing of it is lost.
  bool unreadable = false;

  static Signature Stat(const std::string& path) {
    Signature s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
  }

  // Brings the copy up to date with the file (caller holds the mutex). Changes
  // of a running batch are newer than the file and stay; a running snapshot
  // keeps the copy it began with.
  void Refresh() {
    if (dirty || (snapshotDepth > 0 && loaded)) return;
    Signature now = Stat(path);
    if (loaded && now == signature) return;
    std::vector<uint8_t> bytes;
    unreadable = false;
    if (now.exists && ReadWholeFile(path, bytes, kIniFileLimit)) {
      doc.Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    } else {
      doc = IniDocument();
      unreadable = now.exists;
    }
    signature = now;
    loaded = true;
  }

  // Saves the copy (caller holds the mutex), or marks it for the end of the
  // running batch. A failed save drops the copy, so that reads show the file.
  bool Save() {
    if (batchDepth > 0) {
      dirty = true;
      return true;
    }
    dirty = false;
    if (unreadable) {
      loaded = false;
      return false;
    }
    std::string bytes = doc.Serialize();
    bool ok = SaveFileAtomic(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (ok) {
      signature = Stat(path);
    } else {
      loaded = false;
    }
    return ok;
  }
};

namespace {

std::mutex gRegistryMutex;
std::map<std::string, std::weak_ptr<TIniFile::Shared>>& Registry() {
  static std::map<std::string, std::weak_ptr<TIniFile::Shared>> registry;
  return registry;
}

std::string RegistryKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::string key = RegistryKey(path_);
  std::lock_guard lock(gRegistryMutex);
  auto& registry = Registry();
  auto it = registry.find(key);
  if (it != registry.end()) shared_ = it->second.lock();
  if (!shared_) {
    shared_ = std::make_shared<Shared>();
    shared_->path = key;
    registry[key] = shared_;
  }
  // Drop entries whose files nobody holds open any more.
  for (auto i = registry.begin(); i != registry.end();) {
    if (i->second.expired()) {
      i = registry.erase(i);
    } else {
      ++i;
    }
  }
}

TIniFile::~TIniFile() = default;

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  auto v = shared_->doc.Get(section, key);
  return v ? *v : std::string(defaultValue);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  int32_t value = 0;
  return ParseIniInteger(ReadString(section, key, ""), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  if (!shared_->doc.Set(section, key, value) && shared_->signature.exists) return true;
  return shared_->Save();
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  return shared_->doc.Keys(section);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  return shared_->doc.Sections();
}

bool TIniFile::SectionExists(std::string_view section) const {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  return shared_->doc.HasSection(section);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  return shared_->doc.Get(section, key).has_value();
}

bool TIniFile::EraseSection(std::string_view section) {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  if (!shared_->doc.EraseSection(section)) return true;
  return shared_->Save();
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  if (!shared_->doc.DeleteKey(section, key)) return true;
  return shared_->Save();
}

IniBatch::IniBatch(TIniFile& file) : shared_(file.shared_) {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  ++shared_->batchDepth;
}

IniBatch::~IniBatch() {
  std::lock_guard lock(shared_->mutex);
  if (--shared_->batchDepth == 0 && shared_->dirty) shared_->Save();
}

IniSnapshot::IniSnapshot(const TIniFile& file) : shared_(file.shared_) {
  std::lock_guard lock(shared_->mutex);
  shared_->Refresh();
  ++shared_->snapshotDepth;
}

IniSnapshot::~IniSnapshot() {
  std::lock_guard lock(shared_->mutex);
  --shared_->snapshotDepth;
}

}  // namespace tw
