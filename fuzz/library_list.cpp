// What the online program library's server sends, from any bytes: the list
// file's lines give only programs whose names are safe, every program's
// address stays below the library's folder, and a block for the VST host
// that names its library by a path is refused. The same bytes as a program
// file give the block after the file's head.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_client.h"
#include "shell/net/library_protocol.h"

namespace {

bool OnlyUrlChars(std::string_view s) {
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '%';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> lines = tw::SplitLines(data, size);
  for (const std::string& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  }
  const std::string base = tw::LibraryBaseUrl("example.org");
  for (const tw::RemoteProgram& p : tw::ParseListFile(lines)) {
    if (!tw::IsSafeProgramName(p.name)) std::abort();
    if (p.category.find(',') != std::string::npos || p.user.find(',') != std::string::npos) std::abort();
    const std::string url = tw::LibraryProgramUrl("example.org", "Kalvex", p.name);
    const std::string head = base + "Kalvex/";
    if (url.compare(0, head.size(), head) != 0 || url.size() < head.size() + 4 ||
        url.compare(url.size() - 4, 4, ".prg") != 0)
      std::abort();
    const std::string_view file = std::string_view(url).substr(head.size(), url.size() - head.size() - 4);
    if (file.empty() || !OnlyUrlChars(file)) std::abort();
  }
  (void)tw::IsOkReply(lines);
  const bool refused = tw::IsRefusedVstBlock(data, size);
  if (size < 260 && refused) std::abort();
  if (size >= 260) {
    std::string_view name(reinterpret_cast<const char*>(data) + 4, 256);
    name = name.substr(0, name.find('\0'));
    if (name.find_first_of("/\\") != std::string_view::npos && !refused) std::abort();
  }
  return 0;
}
