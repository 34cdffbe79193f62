/*
 * Parses an ini-style instrument definition into banks, patches and drum note maps, and finds
 * patches by bank/program key. ParseDefinitionBanks reads the [IMD] section's numbered lines as
 * bank section names. Each bank section's lines are read as "K,msb,lsb,program,name" patches, and
 * each drum patch's section as note names. All reads advance one shared position, and
 * FindIniSection wraps around the buffer, so sections may appear in any order. Names are kept as
 * UTF-8, or converted from CP932, and cut to kImdNameLength characters.
 */
#include "core/files/instrument_definitions.h"

#include "platform/os/ascii_case.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

// Any control character ends a line, and ReadTextLine skips a whole run of them. CR LF pairs and
// blank lines therefore vanish.
bool BelowSpace(char c) { return static_cast<unsigned char>(c) < 32; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Decimal 0..max, or -1.
int ParseSmall(std::string_view text, int max) {
  text = TrimBlanks(text);
  // Four digits at most keeps v from overflowing. "0255" passes, while "12345" gives -1.
  if (text.empty() || text.size() > 4) return -1;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= max ? v : -1;
}

// A bank, program or note byte: "-", text that is no number, or a number
// outside 0..255 means "not given" (255).
int32_t ParseKeyByte(std::string_view text) {
  int v = ParseSmall(text, 255);
  return v < 0 ? 255 : v;
}

// The text of a numbered line after its running index and "=": the index is
// not parsed, its length in digits plus one character is dropped.
std::string_view AfterIndex(std::string_view line, size_t index) {
  // For index 12, "12=Piano" drops three characters and gives "Piano". Lines numbered out of order
  // are misread.
  size_t skip = std::to_string(index).size() + 1;
  return skip < line.size() ? line.substr(skip) : std::string_view();
}

// The value of a "Name=" first line: its first five characters dropped.
std::string_view AfterName(std::string_view line) {
  return line.size() > 5 ? line.substr(5) : std::string_view();
}

// Reads the lines of the current section up to the next header or the end;
// the header that ends it is left for the next lookup.
template <typename Fn>
void ForEachSectionLine(std::string_view buffer, size_t& pos, Fn fn) {
  while (pos < buffer.size()) {
    size_t before = pos;
    std::string line = ReadTextLine(buffer, pos);
    if (!line.empty() && line.front() == '[') {
      // The header is rewound so the next FindIniSection can see it.
      pos = before;
      return;
    }
    fn(line);
  }
}

bool ValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Rejects a sequence whose last byte, at i + n, would lie beyond the string.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

void TImdDefinition::FreeBanks() { Banks.clear(); }

std::string ReadTextLine(std::string_view buffer, size_t& pos) {
  // A pos beyond the end yields an empty line.
  size_t start = std::min(pos, buffer.size());
  size_t end = start;
  while (end < buffer.size() && !BelowSpace(buffer[end])) ++end;
  std::string line(buffer.substr(start, end - start));
  pos = end;
  if (pos < buffer.size()) {
    ++pos;
    while (pos < buffer.size() && BelowSpace(buffer[pos])) ++pos;
  }
  return line;
}

bool FindIniSection(std::string_view buffer, std::string_view name, size_t& pos) {
  // The search starts at pos and wraps once to the front, so pos is only a hint. Headers match
  // case-insensitively but must fill the whole line. On success pos is just after the header.
  if (pos >= buffer.size()) pos = 0;
  const size_t start = pos;
  const std::string header = "[" + std::string(name) + "]";
  bool wrapped = false;
  while (true) {
    std::string line = ReadTextLine(buffer, pos);
    if (SameAsciiNoCase(line, header)) return true;
    // After wrapping, reaching the starting point means the whole buffer was seen.
    if (wrapped && pos >= start) return false;
    if (pos >= buffer.size()) {
      if (wrapped) return false;
      pos = 0;
      wrapped = true;
    }
  }
}

std::string ImdDisplayName(std::string_view bytes) {
  std::string text = ValidUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
  // Cut to 32 characters, never inside one.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Counts lead bytes only. The cut falls at the lead byte of character kImdNameLength + 1, so
    // no multibyte character is split.
    if (chars == kImdNameLength) {
      text.resize(i);
      break;
    }
    ++chars;
  }
  return text;
}

void ParseDefinitionBanks(std::string_view buffer, TImdDefinition& def) {
  def.Banks.clear();
  size_t pos = 0;
  if (buffer.empty() || !FindIniSection(buffer, "IMD", pos)) return;
  // The line after [IMD] is taken as the Name= line and discarded unread.
  ReadTextLine(buffer, pos);  // Name=<title>, read through the ini reader
  ForEachSectionLine(buffer, pos, [&](const std::string& line) {
    if (def.Banks.size() >= kMaxImdBanks) return;
    auto bank = std::make_unique<TImdBank>();
    bank->SectionName = std::string(AfterIndex(line, def.Banks.size()));
    def.Banks.push_back(std::move(bank));
  });

  for (auto& bank : def.Banks) {
    size_t before = pos;
    if (!FindIniSection(buffer, bank->SectionName, pos)) {
      // A missing bank section keeps the bank with no title or patches, and restores pos for the
      // next lookup.
      pos = before;
      continue;
    }
    bank->Title = ImdDisplayName(AfterName(ReadTextLine(buffer, pos)));
    ForEachSectionLine(buffer, pos, [&](const std::string& line) {
      if (bank->Patches.size() >= kMaxImdPatches) return;
      std::string_view rest = AfterIndex(line, bank->Patches.size());
      // K, msb, lsb, program, name (the name keeps any further commas).
      std::string_view fields[5];
      for (int f = 0; f < 4; ++f) {
        size_t comma = rest.find(',');
        if (comma == std::string_view::npos) return;  // too few fields: skipped
        fields[f] = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
      }
      fields[4] = rest;
      auto patch = std::make_unique<TImdPatch>();
      // Any first field other than "N" makes a drum patch.
      patch->IsDrum = fields[0] == "N" ? 0 : 1;
      // Byte 0 is msb, byte 1 lsb, byte 2 program. "0,0,5" gives 0x050000, and "-" in any field
      // gives 255.
      patch->Key = ParseKeyByte(fields[1]) | ParseKeyByte(fields[2]) << 8 | ParseKeyByte(fields[3]) << 16;
      if (patch->IsDrum) {
        patch->DrumMap = std::make_unique<TImdDrumMap>();
        patch->DrumMap->SectionKey = std::string(fields[4]);
      } else {
        patch->Name = ImdDisplayName(fields[4]);
      }
      bank->Patches.push_back(std::move(patch));
    });

    for (auto& patch : bank->Patches) {
      if (!patch->IsDrum) continue;
      size_t at = pos;
      // A searched copy of pos is used, so a missing drum section leaves the patch unnamed and pos
      // unchanged.
      if (!FindIniSection(buffer, patch->DrumMap->SectionKey, at)) continue;
      pos = at;
      patch->Name = ImdDisplayName(AfterName(ReadTextLine(buffer, pos)));
      ForEachSectionLine(buffer, pos, [&](const std::string& line) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) return;
        int note = ParseSmall(std::string_view(line).substr(0, eq), kImdNoteCount - 1);
        if (note < 0) return;
        patch->DrumMap->NoteName[static_cast<size_t>(note)] =
            ImdDisplayName(std::string_view(line).substr(eq + 1));
      });
    }
  }
}

bool PatchKeyMatches(int32_t definitionKey, int32_t trackKey) {
  // A track key of all 255 matches only an identical definition key.
  if (trackKey == 0xFFFFFF) return definitionKey == trackKey;
  int32_t b = trackKey;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t ab = definitionKey >> shift & 0xFF;
    const int32_t bb = b >> shift & 0xFF;
    // Per byte, 0 and 255 match each other. Definition 0x0500FF against track 0x050000 rewrites
    // the track's low byte to FF, so they match.
    if ((ab == 0xFF && bb == 0) || (ab == 0 && bb == 0xFF)) {
      b = (b & ~(0xFF << shift)) | ab << shift;
    }
  }
  return definitionKey == b;
}

const TImdPatch* FindPatch(const TImdDefinition& def, int32_t trackKey) {
  for (const auto& bank : def.Banks) {
    for (const auto& patch : bank->Patches) {
      // Banks and patches are searched in file order, and the first match wins.
      if (PatchKeyMatches(patch->Key, trackKey)) return patch.get();
    }
  }
  return nullptr;
}

std::string DrumNoteName(const TImdPatch& patch, int note) {
  // Non-drum patches and notes outside 0..kImdNoteCount-1 give an empty name.
  if (!patch.DrumMap || note < 0 || note >= kImdNoteCount) return std::string();
  return patch.DrumMap->NoteName[static_cast<size_t>(note)];
}

}  // namespace tw
