#pragma once
// What sox says of audio files (sox --i), for the tests that check our files
// against it.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tw::test {

// Runs sox --i on the files and returns its report of each ("Channels",
// "Sample Rate", "Sample Encoding", "Duration" ...), keyed by path.
inline std::map<std::string, std::map<std::string, std::string>> SoxInfo(const std::vector<std::string>& files) {
  std::string cmd = "sox --i";
  for (const std::string& f : files) cmd += " '" + f + "'";
  cmd += " 2>/dev/null";
  std::map<std::string, std::map<std::string, std::string>> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[512];
  std::string current;
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t colon = s.find(':');
    if (colon == std::string::npos) continue;
    std::string key = s.substr(0, colon);
    key.erase(key.find_last_not_of(' ') + 1);
    std::string value = s.substr(std::min(s.size(), colon + 2));
    if (key == "Input File") {
      current = value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
    } else if (!current.empty()) {
      out[current][key] = value;
    }
  }
  pclose(p);
  return out;
}

}  // namespace tw::test
