#pragma once
// What the online program library exchanges with its server, apart from the
// window: where a synth keeps its programs on this computer, the addresses of
// the list file, the programs and the script, the lines of the list file,
// the bodies of uploads and deletions, and the checks that keep what comes
// from the server inside the synth's bank and away from anything that runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Where a synth's programs live: the folder of its banks below the program
// folder (with a trailing "/") and the extension of its program files.
struct LibraryLocation {
  std::string localRoot;  // relative to the program folder
  std::string progExt;
};

// By the name of the synth's chosen file (compared ignoring case):
// Kalvex.tfx "plugin/Kalvexprograms/", ".Kalvex"; Dorine.tfx
// "plugin/Dorineprograms/", ".Dorine"; Noramb.tfx "plugin/Norambprograms/",
// ".nr0"; any other "pluglib/" + the name without its last four characters +
// "/", ".prg".
LibraryLocation LibraryLocationOf(std::string_view fileName);

// A program file from the server: 512 bytes the program skips, then the
// state block. A file of 512 bytes or less holds no program.
constexpr size_t kProgramFileHead = 512;
// The sixteen categories, in the order the category list shows them.
extern const char* const kLibraryCategories[16];
bool IsLibraryCategory(std::string_view category);

// One line of the list file: the text up to the first comma is the
// category, up to the second the user, the rest (commas allowed) the
// program's name.
struct RemoteProgram {
  std::string category;
  std::string user;
  std::string name;
};
RemoteProgram ParseListLine(std::string_view line);

// A program name the server may give: not empty, without "/", "\", "..", or
// a control character, so it names a file inside its bank and nothing else.
bool IsSafeProgramName(std::string_view name);
// The list file's programs whose names are safe, in file order; its lines
// come in code page 932 and leave as UTF-8.
std::vector<RemoteProgram> ParseListFile(const std::vector<std::string>& lines);

// Every byte but letters, digits and "-._~" as "%" and two upper-case
// hexadecimal digits.
std::string PercentEncode(std::string_view text);

// The library's addresses on its server: base "http://" + host + "/netlib/"
// ("" without a host), the list file base + library + ".list", a program
// base + library + "/" + program + ".prg" and the script base + "netlib.lbq".
// The library and program names are percent-encoded in code page 932.
std::string LibraryBaseUrl(const std::string& host);
std::string LibraryListUrl(const std::string& host, std::string_view library);
std::string LibraryProgramUrl(const std::string& host, std::string_view library, std::string_view program);
std::string LibraryScriptUrl(const std::string& host);

// The state block as upper-case hexadecimal, two digits a byte, 40 digits a
// line, lines separated by CR with none after the last. progress(lines x 100
// div (size div 20)) is called after every 4096 lines.
std::string EncodeHex(const uint8_t* block, size_t size, const std::function<void(int)>& progress = {});

// The CRC-32 of bytes (the polynomial of zlib and Ethernet).
uint32_t Crc32(std::string_view bytes);

// The body of a request to the script, lines ended by CR: the user, the
// account line (empty: no secret is sent or kept), the library, the category
// ("NULL" for a deletion), the program (these five in code page 932, cut to
// 63 bytes, never inside a character), the check line, then rest. The check line is the
// CRC-32 of every other byte of the body (the five lines with their CRs, then
// rest) in eight upper-case hexadecimal digits. A deletion has no rest; an
// upload's rest is UploadBodyRest.
std::string BuildRequestHead(std::string_view user, std::string_view library, std::string_view category,
                             std::string_view program, std::string_view rest = {});
// The rest of an upload: the block's size in eight upper-case hexadecimal
// digits and a CR, then the block as EncodeHex gives it.
std::string UploadBodyRest(const uint8_t* block, size_t size, const std::function<void(int)>& progress = {});
// The script's answer of success: exactly one line "OK".
bool IsOkReply(const std::vector<std::string>& lines);

// A state block for the VST host begins with a 260-byte header that names the
// library it loads (bytes 4 on, up to a zero). A block of at least 260 bytes
// whose name is a path (holds "/" or "\") instead of a bare name is refused:
// the host would load whatever file it names.
bool IsRefusedVstBlock(const uint8_t* block, size_t size);

}  // namespace tw
