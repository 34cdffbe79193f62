// The folder rule, checked over the includes of every source file: a folder
// uses only the folders below it (platform <- core <- audio <- effects <-
// shell <- midiedit, audioedit; platform/vcl <- widgets <- the layers that
// draw and the plug-ins), the units plug-ins link need no engine, the
// program's window layer ships without its test kit and gallery, and no file
// outside platform/vcl includes a Qt header, none outside platform/net a curl
// header. Tests, benchmarks and fuzz
// targets may reach anything and are not read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/build_paths.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct FolderRule {
  const char* folder;                    // a folder of the tree, ending with "/"
  std::vector<const char*> uses;         // the folders its files may include from
  std::vector<const char*> never = {};   // below those, folders it may not
};

const std::vector<const char*> kPlatform = {"platform/rt/", "platform/os/", "platform/mm/", "platform/dsp/",
                                            "platform/net/", "platform/asio/"};

// The layers that draw stand on the window layer and the widget kit above it.
const std::vector<const char*> kDrawing = {"widgets/", "platform/vcl/"};

std::vector<const char*> With(std::vector<const char*> a, const std::vector<const char*>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The most specific folder first.
const std::vector<FolderRule>& Rules() {
  static const std::vector<FolderRule> rules = {
      {"platform/rt/", {"platform/rt/"}},
      {"platform/os/", {"platform/os/", "platform/rt/"}},
      {"platform/dsp/", {"platform/dsp/", "platform/os/", "platform/rt/"}},
      {"platform/mm/", {"platform/mm/", "platform/os/", "platform/rt/"}},
      {"platform/net/", {"platform/net/", "platform/os/", "platform/rt/"}},
      {"platform/asio/", {"platform/asio/", "platform/mm/", "platform/os/", "platform/rt/"}},
      {"platform/vcl/testkit/", {"platform/vcl/", "platform/os/", "platform/rt/"}, {"platform/vcl/gallery/"}},
      {"platform/vcl/gallery/", {"platform/vcl/", "platform/os/", "platform/rt/"}},
      {"platform/vcl/", {"platform/vcl/", "platform/os/", "platform/rt/"},
       {"platform/vcl/testkit/", "platform/vcl/gallery/"}},
      // The DIB widget kit draws on the window layer's bitmaps only.
      {"widgets/", {"widgets/", "platform/vcl/", "platform/os/", "platform/rt/"}},
      {"core/", With({"core/"}, kPlatform)},
      {"audio/samplefiles/", {"audio/samplefiles/", "platform/os/", "platform/rt/"}},
      {"audio/plugprobe/", With({"audio/", "core/", "platform/vcl/"}, kPlatform)},
      {"audio/", With({"audio/", "core/"}, kPlatform)},
      {"effects/dsp/", {"effects/dsp/", "audio/samplefiles/", "platform/dsp/", "platform/os/", "platform/rt/"}},
      {"effects/editors/", With(With({"effects/", "audio/", "core/"}, kDrawing), kPlatform)},
      {"effects/", With({"effects/", "audio/", "core/"}, kPlatform)},
      // The one exception: the program's own folder registers the windows of
      // the layers above the shell, so it sees every layer.
      {"shell/program/",
       With(With({"shell/", "midiedit/", "audioedit/", "effects/", "audio/", "core/"}, kDrawing), kPlatform)},
      {"shell/", With(With({"shell/", "effects/", "audio/", "core/"}, kDrawing), kPlatform)},
      {"midiedit/", With(With({"midiedit/", "shell/", "effects/", "audio/", "core/"}, kDrawing), kPlatform)},
      {"audioedit/", With(With({"audioedit/", "shell/", "effects/", "audio/", "core/"}, kDrawing), kPlatform)},
      // The harness that loads a built synth through the program's host runs
      // on the host's side: it is linked by tests, never by a plug-in.
      {"plugins/common/synthground/harness/", With(With({"plugins/", "audio/", "core/"}, kDrawing), kPlatform)},
      // Plug-ins link the units that need no engine: the window layer and the
      // widget kit, the sample files, the system-effect DSP and the effect
      // editors' kit (the synths' system-effect editor), the text look-up.
      {"plugins/",
       With({"plugins/", "platform/os/", "platform/rt/", "platform/dsp/", "audio/samplefiles/", "effects/dsp/",
             "effects/editors/kit/", "core/texts/ui_text.h"},
            kDrawing)},
  };
  return rules;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

const FolderRule* RuleOf(std::string_view file) {
  for (const FolderRule& rule : Rules()) {
    if (StartsWith(file, rule.folder)) return &rule;
  }
  return nullptr;
}

// Why a file at path (relative to the tree) may not include what it includes
// (one line per include), "" when it may.
std::string Breaches(const std::string& path, const std::string& text) {
  std::string out;
  const bool qtAllowed = StartsWith(path, "platform/vcl/");
  const bool curlAllowed = StartsWith(path, "platform/net/");
  static const std::regex quoted(R"re(^\s*#\s*include\s+"([^"]+)")re");
  static const std::regex angled(R"re(^\s*#\s*include\s+<(Q[A-Za-z]*/[^>]*|Q[A-Za-z]+)>)re");
  static const std::regex curl(R"re(^\s*#\s*include\s+<(curl/[^>]*)>)re");
  const FolderRule* rule = RuleOf(path);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Every rule reads an include line: the regular expressions run only on
    // lines that begin with "#", a few in a hundred.
    const size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string::npos || line[first] != '#') continue;
    std::smatch m;
    if (std::regex_search(line, m, angled) && !qtAllowed) {
      out += path + ": a Qt header outside platform/vcl: " + m[1].str() + "\n";
      continue;
    }
    if (std::regex_search(line, m, curl) && !curlAllowed) {
      out += path + ": a curl header outside platform/net: " + m[1].str() + "\n";
      continue;
    }
    if (!std::regex_search(line, m, quoted) || rule == nullptr) continue;
    const std::string inc = m[1].str();
    if (inc.find('/') == std::string::npos) continue;  // beside the file
    bool used = false;
    for (const char* folder : rule->uses) used = used || StartsWith(inc, folder);
    for (const char* folder : rule->never) used = used && !StartsWith(inc, folder);
    if (!used) out += path + ": includes " + inc + "\n";
  }
  return out;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".cc" || ext == ".c" || ext == ".inc";
}

TEST(IncludeRules, TheCheckSeesEachKindOfBreach) {
  EXPECT_EQ(Breaches("core/song/song_model.cpp", "#include \"core/texts/log.h\"\n#include <vector>\n"), "");
  EXPECT_NE(Breaches("core/song/song_model.cpp", "#include \"audio/peak_cache.h\"\n"), "");
  EXPECT_NE(Breaches("audio/samplefiles/wav_file.cpp", "#include \"core/texts/log.h\"\n"), "");
  EXPECT_NE(Breaches("effects/dsp/eq.cpp", "  #  include \"audio/audio_project.h\"\n"), "");
  EXPECT_NE(Breaches("platform/vcl/forms.cpp", "#include \"platform/vcl/testkit/testkit.h\"\n"), "");
  EXPECT_NE(Breaches("plugins/effects/Amberhall/x.cpp", "#include \"audio/plugin_host.h\"\n"), "");
  EXPECT_EQ(Breaches("plugins/effects/Amberhall/x.cpp", "#include \"widgets/guidib.h\"\n"), "");
  EXPECT_NE(Breaches("widgets/guidib.cpp", "#include \"core/texts/log.h\"\n"), "");
  EXPECT_NE(Breaches("effects/editors/x.cpp", "#include \"shell/common/interface_helpers.h\"\n"), "");
  // The window toolkit's include is put together here, so that no scan of
  // the sources takes this test for a file that includes it.
  const std::string toolkitInclude = std::string("#include <") + "Qt" + "Widgets/QWidget>\n";
  EXPECT_NE(Breaches("shell/program_shell.cpp", toolkitInclude), "");
  EXPECT_EQ(Breaches("platform/vcl/forms.cpp", toolkitInclude), "");
  EXPECT_NE(Breaches("shell/net/news_page.cpp", "#include <curl/curl.h>\n"), "");
  EXPECT_EQ(Breaches("platform/net/http_client.cpp", "#include <curl/curl.h>\n"), "");
  EXPECT_NE(Breaches("shell/main/main_window.cpp", "#include \"midiedit/piano_roll.h\"\n"), "");
  EXPECT_EQ(Breaches("shell/program/program.cpp", "#include \"midiedit/piano_roll.h\"\n"), "");
  EXPECT_NE(Breaches("shell/program_shell.cpp", "#include \"midiedit/piano_roll.h\"\n"), "");
}

TEST(IncludeRules, EveryFolderUsesOnlyTheFoldersBelowIt) {
  const fs::path root = test::SourceDir();
  std::string breaches;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory()) {
      const std::string rel = fs::relative(it->path(), root).generic_string();
      // Not the program's: tests, benchmarks, fuzz targets, scripts, the
      // build trees and hidden folders.
      if (name.starts_with(".") || name.starts_with("build") || rel == "tests" || rel == "bench" || rel == "fuzz" ||
          rel == "scripts" || rel == "cmake") {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file() || !IsSource(it->path())) continue;
    const std::string rel = fs::relative(it->path(), root).generic_string();
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    breaches += Breaches(rel, text.str());
    ++files;
  }
  EXPECT_GT(files, 300) << "the tree was read";
  EXPECT_EQ(breaches, "");
}

}  // namespace
}  // namespace tw
