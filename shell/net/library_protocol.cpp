/*
 * Builds and parses what the online library exchanges with its server: local bank locations per
 * synth file, percent-encoded addresses, list-file lines filtered by name, and request bodies. A
 * request body is five code page 932 fields, a CRC-32 check line computed over those fields and
 * the rest, then the rest itself; for an upload the rest is the block's size followed by its
 * EncodeHex text. IsRefusedVstBlock inspects a state block's header before the block is handed to
 * a plug-in.
 */
#include "shell/net/library_protocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/os/ascii_case.h"
#include "platform/os/cp932.h"
#include "platform/os/plugin_abi.h"

namespace tw {

namespace {

constexpr size_t kFieldBytes = 63;
constexpr size_t kHexLineBytes = 20;
constexpr size_t kProgressLines = 4096;
constexpr size_t kVstHeadBytes = 260;
constexpr size_t kVstNameOffset = 4;

// A field of a request as the server reads it: code page 932, the first 63
// bytes, never cut inside a character.
std::string Field(std::string_view utf8) { return Utf8ToCp932Field(utf8, kFieldBytes); }

// Nine bytes hold eight digits and the terminating zero; the format pads with zeros, so 300 gives
// "0000012C".
std::string Hex8(uint32_t value) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", value);
  return buf;
}

}  // namespace

// The category list box shows these in this order, and FilterRemote compares list lines against
// these exact texts.
const char* const kLibraryCategories[16] = {
    "Bass",  "Brass", "Chromatic percussion", "Ensemble",          "Ethnic",    "Guitar",     "Organ",    "Percussive",
    "Piano", "Pipe",  "Reed",                 "SFX", "Strings/Orchestra", "Synth pad", "Synth reed", "Synth SFX"};

bool IsLibraryCategory(std::string_view category) {
  return std::find(std::begin(kLibraryCategories), std::end(kLibraryCategories), category) !=
         std::end(kLibraryCategories);
}

LibraryLocation LibraryLocationOf(std::string_view fileName) {
  struct Known {
    const char* file;
    const char* synth;
    const char* ext;
  };
  static const Known kKnown[] = {{"KALVEX.TFX", "Kalvex", ".Kalvex"},
                                 {"DORINE.TFX", "Dorine", ".Dorine"},
                                 {"NORAMB.TFX", "Noramb", ".nr0"}};
  // Only the comparison is upper-cased; the fallback below keeps the caller's case.
  const std::string upper = UpperAscii(fileName);
  for (const Known& k : kKnown) {
    // The synth's programs folder beside it in "plugin", as its Library names it.
    if (upper == k.file) return {"plugin/" + ProgramsFolderName(k.synth) + "/", k.ext};
  }
  // Drops the last four characters, where the extension normally sits: "Foo.tfx" gives
  // "pluglib/Foo/" and ".prg"; a name of four characters or fewer gives an empty stem and
  // "pluglib//".
  const std::string_view stem = fileName.substr(0, fileName.size() > 4 ? fileName.size() - 4 : 0);
  return {"pluglib/" + std::string(stem) + "/", ".prg"};
}

// Example: "Piano,u1,My, song" gives category "Piano", user "u1" and name "My, song". Without a
// comma the whole line becomes the category, and user and name stay empty, which IsSafeProgramName
// then rejects.
RemoteProgram ParseListLine(std::string_view line) {
  RemoteProgram p;
  const size_t first = line.find(',');
  p.category = std::string(line.substr(0, first));
  if (first == std::string_view::npos) return p;
  const size_t second = line.find(',', first + 1);
  p.user = std::string(line.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                : second - first - 1));
  if (second != std::string_view::npos) p.name = std::string(line.substr(second + 1));
  return p;
}

bool IsSafeProgramName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\") != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  // Bytes from 0x80 up pass, so names with multi-byte characters are kept.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::vector<RemoteProgram> ParseListFile(const std::vector<std::string>& lines) {
  std::vector<RemoteProgram> out;
  for (const std::string& line : lines) {
    // Converted to UTF-8 before parsing, so the name check sees the same text the window shows and
    // uses for file names.
    RemoteProgram p = ParseListLine(Cp932ToUtf8(line));
    if (IsSafeProgramName(p.name)) out.push_back(std::move(p));
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The byte is cast to unsigned char first because isalnum takes values in that range; a space
    // becomes "%20".
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    }
  }
  return out;
}

std::string LibraryBaseUrl(const std::string& host) {
  return host.empty() ? std::string() : "http://" + host + "/netlib/";
}

std::string LibraryListUrl(const std::string& host, std::string_view library) {
  // The name is converted to code page 932 first, so each of its bytes becomes one %XX.
  return host.empty() ? std::string() : LibraryBaseUrl(host) + PercentEncode(Utf8ToCp932(library)) + ".list";
}

std::string LibraryProgramUrl(const std::string& host, std::string_view library, std::string_view program) {
  if (host.empty()) return {};
  return LibraryBaseUrl(host) + PercentEncode(Utf8ToCp932(library)) + "/" + PercentEncode(Utf8ToCp932(program)) + ".prg";
}

std::string LibraryScriptUrl(const std::string& host) {
  return host.empty() ? std::string() : LibraryBaseUrl(host) + "netlib.lbq";
}

std::string EncodeHex(const uint8_t* block, size_t size, const std::function<void(int)>& progress) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Two digits per byte plus at most one CR per full 20-byte line, so one allocation suffices.
  out.reserve(size * 2 + size / kHexLineBytes);
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) {
    // A CR goes before each line after the first and never after the last: 50 bytes give 40
    // digits, CR, 40 digits, CR, 20 digits.
    if (i > 0 && i % kHexLineBytes == 0) {
      out += '\r';
      ++lines;
      if (progress && lines % kProgressLines == 0) {
        const size_t whole = std::max<size_t>(size / kHexLineBytes, 1);
        progress(static_cast<int>(lines * 100 / whole));
      }
    }
    out += kDigits[block[i] >> 4];
    out += kDigits[block[i] & 15];
  }
  return out;
}

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // The reflected form of the CRC-32 polynomial; the table is built once, on the first call.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Starts from all ones and inverts at the end, as standard CRC-32 does.
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string BuildRequestHead(std::string_view user, std::string_view library, std::string_view category,
                             std::string_view program, std::string_view rest) {
  std::string head;
  // The second element is the empty account line; every field, that one included, ends in CR.
  for (const std::string& field : {Field(user), std::string(), Field(library), Field(category), Field(program)}) {
    head += field;
    head += '\r';
  }
  const std::string check = Hex8(Crc32(head + std::string(rest)));
  // The check line stands sixth, before the rest.
  std::string body = head;
  // The check covers the five lines and the rest but not itself, which is why it is computed first
  // and then inserted between them.
  body += check;
  body += '\r';
  body += rest;
  return body;
}

std::string UploadBodyRest(const uint8_t* block, size_t size, const std::function<void(int)>& progress) {
  // Example: a 300-byte block starts with "0000012C" and a CR.
  return Hex8(static_cast<uint32_t>(size)) + "\r" + EncodeHex(block, size, progress);
}

bool IsOkReply(const std::vector<std::string>& lines) { return lines.size() == 1 && lines[0] == "OK"; }

bool IsRefusedVstBlock(const uint8_t* block, size_t size) {
  // Blocks shorter than the header are never refused.
  if (block == nullptr || size < kVstHeadBytes) return false;
  const auto* name = reinterpret_cast<const char*>(block) + kVstNameOffset;
  const size_t room = kVstHeadBytes - kVstNameOffset;
  // The name runs to the first zero, or through all 256 bytes after the offset when there is no
  // zero.
  const std::string_view text(name, std::find(name, name + room, '\0') - name);
  return text.find_first_of("/\\") != std::string_view::npos;
}

}  // namespace tw
