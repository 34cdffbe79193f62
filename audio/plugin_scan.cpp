/*
 * Finds plug-in files by walking folders and examines each one in a separate probe process, whose
 * one-line text answer is turned back into a result. A Scan walks one folder tree: it sorts each
 * folder's subfolders, ".tfx" files and, when asked, ".so" files, walks the subfolders first, then
 * hands each file to RegisterPluginFile, which shows the start-up hint and calls
 * PluginHost::RegisterPlugin. The probe answers "fail <reason>" or "ok <kind> <name in hex>";
 * EncodeProbeAnswer writes that line and DecodeProbeAnswer reads it.
 */
#include "audio/plugin_scan.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "audio/plugin_host.h"
#include "platform/os/dynlib.h"
#include "platform/os/dynlib_child.h"
#include "platform/os/program_folder.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

const char kHex[] = "0123456789ABCDEF";

// Only upper-case digits are accepted, matching kHex; a lower-case hex name therefore reads as a
// damaged answer.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

PluginProbeResult Failed(std::string reason) {
  PluginProbeResult r;
  r.reason = std::move(reason);
  return r;
}

struct Scan {
  PluginHost& host;
  bool takeVstFiles;
  std::set<fs::path> visited;  // guards against folder links that loop
  bool fullReported = false;

  // False once the registry is full (the scan stops there).
  bool Room(const std::string& folder) {
    if (!host.RegistryFull()) return true;
    // The full registry is reported once per Scan, though every later call still returns false.
    if (!fullReported) {
      host.Report(folder, "the plug-in registry is full; further plug-in files are not registered");
      fullReported = true;
    }
    return false;
  }

  bool Folder(const std::string& dir) {
    std::error_code ec;
    // The canonical path lets a folder reached twice through links be walked once; a folder that
    // cannot be resolved is skipped, and true lets the scan go on.
    fs::path canonical = fs::canonical(dir, ec);
    if (ec || !visited.insert(canonical).second) return true;

    std::vector<std::string> folders, natives, vsts;
    // An error while listing ends the loop quietly; the names gathered so far are still used.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      std::error_code typeEc;
      // typeEc is not looked at: an entry whose type cannot be read counts as neither folder nor
      // file.
      if (it->is_directory(typeEc)) {
        folders.push_back(name);
      } else if (it->is_regular_file(typeEc)) {
        if (ExtensionIs(name, ".TFX")) {
          natives.push_back(name);
        } else if (takeVstFiles && ExtensionIs(name, ".SO")) {
          vsts.push_back(name);
        }
      }
    }
    for (auto* list : {&folders, &natives, &vsts}) std::sort(list->begin(), list->end());

    for (const std::string& f : folders) {
      // False here only comes from a full registry, and passing it up stops the whole scan.
      if (!Folder(JoinPath(dir, f))) return false;
    }
    for (auto* list : {&natives, &vsts}) {
      for (const std::string& f : *list) {
        if (!Room(dir)) return false;
        // The result is not looked at: a file that fails adds no entry and the scan goes on.
        RegisterPluginFile(host, JoinPath(dir, f));
      }
    }
    return true;
  }
};

}  // namespace

std::string EncodeProbeAnswer(const PluginProbeResult& result) {
  if (!result.ok) {
    std::string reason = result.reason;
    // Line breaks become spaces because the decoder reads only up to the first newline.
    std::replace_if(reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; },
                    ' ');
    return "fail " + reason + "\n";
  }
  // Two hex digits per byte keep any byte of the name intact, spaces and newlines included: "A|B"
  // becomes "417C42".
  std::string hex;
  for (unsigned char c : result.name) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return "ok " + std::to_string(result.isSSynth) + " " + hex + "\n";
}

PluginProbeResult DecodeProbeAnswer(std::string_view answer) {
  size_t end = answer.find('\n');
  if (end == std::string_view::npos) return Failed("the examination gave no answer");
  std::string_view line = answer.substr(0, end);
  if (line.substr(0, 5) == "fail ") {
    // The library's own words; a library that gave none still fails with a reason to show.
    const std::string_view why = line.substr(5);
    return Failed(why.empty() ? "the examination gave no reason" : std::string(why));
  }
  if (line.substr(0, 3) != "ok ") return Failed("the examination gave a damaged answer");
  line.remove_prefix(3);
  size_t space = line.find(' ');
  // At most 11 characters, the length of "-2147483648", before strtol and the range test.
  if (space == std::string_view::npos || space == 0 || space > 11) {
    return Failed("the examination gave a damaged answer");
  }
  PluginProbeResult r;
  std::string number(line.substr(0, space));
  char* numberEnd = nullptr;
  long kind = std::strtol(number.c_str(), &numberEnd, 10);
  std::string_view hex = line.substr(space + 1);
  // A leftover character such as in "1x" or an odd number of hex digits is damage; an empty hex
  // part still reads as ok with an empty name.
  if (*numberEnd != '\0' || kind < INT32_MIN || kind > INT32_MAX || hex.size() % 2 != 0) {
    return Failed("the examination gave a damaged answer");
  }
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return Failed("the examination gave a damaged answer");
    r.name += static_cast<char>(hi * 16 + lo);
  }
  r.isSSynth = static_cast<int32_t>(kind);
  r.ok = true;
  return r;
}

PluginProbeResult ProbePluginFile(const std::string& path, const std::string& probeProgram,
                                  int timeoutMs) {
  ChildResult child = RunBoundedChild(probeProgram, {probeProgram, path}, timeoutMs);
  switch (child.end) {
    case ChildResult::End::NotStarted:
      return Failed("the plug-in probe " + probeProgram +
                    " cannot be started: " + std::strerror(child.code));
    case ChildResult::End::Signaled:
      return Failed("crashed while it was examined (" + std::string(strsignal(child.code)) + ")");
    case ChildResult::End::TimedOut:
      return Failed("did not answer within " + std::to_string(timeoutMs) +
                    " ms while it was examined");
    case ChildResult::End::Exited:
      break;
  }
  PluginProbeResult r = DecodeProbeAnswer(child.answer);
  // An answer of "ok" counts only when the probe also exited with status 0.
  if (r.ok && child.code != 0) {
    return Failed("the examination ended with exit status " + std::to_string(child.code));
  }
  return r;
}

void RegisterPluginFile(PluginHost& host, const std::string& path) {
  host.Shell().ShowScanHint(ExtractFileName(path));
  std::string longName;
  host.RegisterPlugin(path, longName);
}

void ScanPluginFolder(PluginHost& host, const std::string& root, const std::string& dir,
                      bool takeVstFiles) {
  // Each call starts with an empty visited set, so the two trees of ScanPlugins are guarded
  // separately.
  Scan scan{host, takeVstFiles, {}, false};
  scan.Folder(dir.empty() ? root : dir);
}

void ScanPlugins(PluginHost& host, const std::string& vstFolder) {
  std::string root = ProgramFolder() + "plugin";
  ScanPluginFolder(host, root, "", false);
  if (!vstFolder.empty()) ScanPluginFolder(host, vstFolder, "", true);
}

int DeleteStalePluginCopies() {
  std::string folder = ProgramFolder() + kPlugTempFolder;
  std::error_code ec;
  int deleted = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    std::string name = it->path().filename().string();
    // Only entries directly in the folder are looked at; an entry whose type cannot be read is not
    // taken for a folder, so deleting it is tried.
    if (!it->is_directory(typeEc) && ExtensionIs(name, ".DLL") &&
        DeleteFilePath(it->path().string())) {
      ++deleted;
    }
  }
  return deleted;
}

}  // namespace tw
