// Only the window layer sees Qt: no file outside platform/vcl includes a Qt
// header, and the layer's own public headers include none either.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

// Every scan starts from the directory that SourceDir reports.
fs::path SourceRoot() { return fs::path(tw::test::SourceDir()); }

// An include directive naming a Qt header ("Qt..." or "Q" and a capital):
// the module form QtWidgets/QWidget, the class form QWidget and the like.
bool IncludesQt(const std::string& line) {
  // Skips leading blanks, requires #, skips blanks again and requires include, so a commented-out
  // directive fails at once. The name is what follows the first < or quote, and at least two
  // characters must follow it: <queue> gives queue>, neither Qt nor Q and a capital, so false;
  // <QWidget> gives Q then W, so true.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_of("<\"", i + 7);
  if (i == std::string::npos || i + 2 >= line.size()) return false;
  const std::string name = line.substr(i + 1);
  if (name.rfind("Qt", 0) == 0) return true;
  return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

// Reads the file line by line and returns each Qt include prefixed with the file's path.
std::vector<std::string> QtIncludes(const fs::path& file) {
  std::vector<std::string> found;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (IncludesQt(line)) found.push_back(file.string() + ": " + line);
  }
  return found;
}

bool IsSource(const fs::path& p) {
  const std::string e = p.extension().string();
  return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".cc" || e == ".c";
}

TEST(VclHeaders, TheCheckSeesQtIncludes) {
  // Built from pieces, so this file is no Qt include itself to any scan.
  const std::string inc = std::string("#") + "include ";
  EXPECT_TRUE(IncludesQt(inc + "<Qt" + "Widgets/QWidget>"));
  EXPECT_TRUE(IncludesQt("  #  include \"" + std::string("Q") + "Application\""));
  EXPECT_TRUE(IncludesQt(inc + "<Qt" + "Core>"));
  EXPECT_FALSE(IncludesQt(inc + "<queue>"));
  EXPECT_FALSE(IncludesQt(inc + "\"platform/vcl/vcl.h\""));
  EXPECT_FALSE(IncludesQt("// " + inc + "<Q" + "Widget>"));
}

TEST(VclHeaders, NothingOutsideTheWindowLayerIncludesQt) {
  const fs::path root = SourceRoot();
  ASSERT_TRUE(fs::exists(root / "platform" / "vcl"));
  std::vector<std::string> offenders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), root);
    const std::string first = rel.begin()->string();
    // Directories whose first component starts with build or a dot, and platform/vcl itself, are
    // not entered.
    if (it->is_directory() && (first.rfind("build", 0) == 0 || first[0] == '.' || rel == fs::path("platform/vcl"))) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path())) {
      for (const std::string& s : QtIncludes(it->path())) offenders.push_back(s);
    }
  }
  // The message is streamed only when the check fails, so front() is read only when there is an
  // offender.
  EXPECT_TRUE(offenders.empty()) << offenders.front();
}

TEST(VclHeaders, ThePublicHeadersOfTheLayerIncludeNoQt) {
  const fs::path vcl = SourceRoot() / "platform" / "vcl";
  std::vector<std::string> offenders;
  // Only headers directly in platform/vcl are checked; besides Qt includes, any include naming
  // vcl/impl/ also counts.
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
