// Only the window layer sees Qt: no file outside platform/vcl includes a Qt
// header, and the layer's own public headers include none either.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path SourceRoot() { return fs::path(TW_TEST_DATA_DIR).parent_path().parent_path(); }

std::vector<std::string> QtIncludes(const fs::path& file) {
  static const std::regex qt(R"(^\s*#\s*include\s*[<"](Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*(\.h)?[>"]))");
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (std::regex_search(line, qt)) found.push_back(file.string() + ": " + line);
  }
  return found;
}

bool IsSource(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc" || e == ".c";
}

TEST(VclHeaders, NothingOutsideTheWindowLayerIncludesQt) {
  const fs::path root = SourceRoot();
  ASSERT_TRUE(fs::exists(root / "platform" / "vcl"));
  std::vector<std::string> offenders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), root);
    const std::string first = rel.begin()->string();
    if (it->is_directory() && (first.rfind("build", 0) == 0 || first[0] == '.' || rel == fs::path("platform/vcl"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path())) {
      for (const std::string& s : QtIncludes(it->path())) offenders.push_back(s);
    }
  }
  EXPECT_TRUE(offenders.empty()) << offenders.front();
}

TEST(VclHeaders, ThePublicHeadersOfTheLayerIncludeNoQt) {
  const fs::path vcl = SourceRoot() / "platform" / "vcl";
  std::vector<std::string> offenders;
  for (const auto& e : fs::directory_iterator(vcl)) {
    if (e.path().extension() != ".h") continue;
    for (const std::string& s : QtIncludes(e.path())) offenders.push_back(s);
    std::ifstream in(e.path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("#include") != std::string::npos && line.find("vcl/impl/") != std::string::npos) {
        offenders.push_back(e.path().string() + ": " + line);
      }
    }
  }
  EXPECT_TRUE(offenders.empty()) << offenders.front();
}

}  // namespace
