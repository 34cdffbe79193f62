// The interface speaks English: no string literal of the program's sources
// holds a Japanese character, but for the few that are data the program
// keeps as it is (the allow-list below, each with its reason). Comments may
// quote Japanese; tests, benchmarks and fuzz targets are not read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/cjk.h"

namespace tw {
namespace {
namespace interface_language {

namespace fs = std::filesystem;

// The literals that may hold Japanese, wherever they stand, and why.
const std::map<std::string, std::string, std::less<>>& AllowedLiterals() {
  // Keys must equal the literal's text exactly as StringLiterals returns it, escapes undecoded, so
  // the same name spelled with escape sequences would not match its entry.
  static const std::map<std::string, std::string, std::less<>> allowed = {
      {"ＭＳ Ｐゴシック", "a font family name the windows ask for; the window layer maps it to an installed font"},
      {"ＭＳ ゴシック", "a font family name the windows ask for; the window layer maps it to an installed font"},
      {"ＭＳ Ｐ明朝", "a font family name the window layer maps to an installed font"},
      {"ＭＳ 明朝", "a font family name the window layer maps to an installed font"},
      {"メイリオ", "a font family name the window layer maps to an installed font"},
      {"Osaka－等幅", "a font family name the window layer maps to an installed font"},
      {"Track name: ピアノ", "the gallery shows a label drawing the Japanese a song's names may hold"},
  };
  return allowed;
}

// One string literal found in a source: line is the 1-based line of its opening quote.
struct Literal {
  int line;
  std::string text;  // as written between the quotes, escapes undecoded
};

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The string literals of a C++ source, comments and character literals
// skipped (a quote inside a number is a digit separator).
std::vector<Literal> StringLiterals(std::string_view src) {
  std::vector<Literal> out;
  int line = 1;
  // Adds the newlines in [from, to) to line, so the count stays right when the scan jumps over a
  // comment or literal instead of stepping through it.
  auto advance = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < src.size(); ++k) line += src[k] == '\n' ? 1 : 0;
  };
  size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    // A line comment ends before its newline, which is left for the main loop to count.
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      const size_t end = src.find('\n', i);
      i = end == std::string_view::npos ? src.size() : end;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const size_t end = src.find("*/", i + 2);
      const size_t next = end == std::string_view::npos ? src.size() : end + 2;
      advance(i, next);
      i = next;
      continue;
    }
    // A quote after a word that begins with a digit is a digit separator (1'000); after any other
    // word (L'x') or none it opens a character literal, which is skipped so a quote inside it
    // ('"') opens no string.
    if (c == '\'') {
      size_t start = i;
      while (start > 0 && IsWordChar(src[start - 1])) --start;
      if (start < i && src[start] >= '0' && src[start] <= '9') {  // 1'000
        ++i;
        continue;
      }
      size_t k = i + 1;
      while (k < src.size() && src[k] != '\'' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
      advance(i, k);
      i = k + 1;
      continue;
    }
    if (c == '"') {
      // A raw string is a quote after R, where R stands alone or follows an encoding prefix ending
      // in 8, L, u or U (u8R, LR, uR, UR); in a name such as FOOR it does not count.
      const bool raw = i > 0 && src[i - 1] == 'R' && (i < 2 || !IsWordChar(src[i - 2]) || src[i - 2] == '8' ||
                                                      src[i - 2] == 'L' || src[i - 2] == 'u' || src[i - 2] == 'U');
      if (raw) {
        // The delimiter between the quote and "(" closes the literal together with ")": for
        // R"x(a)"b)x" the closer is )x", so the )" inside is text.
        const size_t open = src.find('(', i);
        const std::string close = ")" + std::string(src.substr(i + 1, open - i - 1)) + "\"";
        const size_t end = src.find(close, open);
        const size_t stop = end == std::string_view::npos ? src.size() : end;
        // Only the text between the parentheses is kept, recorded at the line of the opening
        // quote.
        out.push_back({line, std::string(src.substr(open + 1, stop - open - 1))});
        advance(i, stop);
        i = stop + close.size();
        continue;
      }
      // An ordinary literal ends at an unescaped quote or at the line's end; prefixes such as u8
      // or L are word characters before the quote and are passed over by the main loop.
      size_t k = i + 1;
      while (k < src.size() && src[k] != '"' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
      out.push_back({line, std::string(src.substr(i + 1, k - i - 1))});
      advance(i, k);
      i = k + 1;
      continue;
    }
    if (c == '\n') ++line;
    ++i;
  }
  return out;
}

bool IsProgramSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".cc" || ext == ".c" || ext == ".inc";
}

TEST(InterfaceLanguage, TheScanFindsTheLiteralsOfEachForm) {
  const struct {
    const char* source;
    std::vector<std::string> literals;
  } cases[] = {
      {"a = \"x\"; // \"comment\"\n b = \"y\\\"z\";", {"x", "y\\\"z"}},
      {"/* \"no\" */ f(\"yes\");", {"yes"}},
      {"c = '\"'; d = \"after\";", {"after"}},
      {"n = 1'000; s = \"s\"; k = 'k';", {"s"}},
      {"r = R\"(raw \"quoted\")\"; t = R\"x(a)\"b)x\";", {"raw \"quoted\"", "a)\"b"}},
      {"u = u8\"u8\"; l = L\"wide\";", {"u8", "wide"}},
      {"#include \"core/x.h\"\n", {"core/x.h"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> found;
    for (const Literal& l : StringLiterals(c.source)) found.push_back(l.text);
    EXPECT_EQ(found, c.literals) << c.source;
  }
  const std::vector<Literal> lines = StringLiterals("\"a\"\n/* \n */ \"b\"\n'\\n'\n\"c\"");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].line, 3);
  EXPECT_EQ(lines[2].line, 5);
  EXPECT_TRUE(HoldsCjk("レディ"));
  EXPECT_TRUE(HoldsCjk("読み込み中･･･"));
  EXPECT_TRUE(HoldsCjk("Note is too\u3000minute")) << "the ideographic space";
  EXPECT_FALSE(HoldsCjk("\u2191 \u2193 \u00d7 \u2192 Cancel"));
}

TEST(InterfaceLanguage, NoLiteralOfTheProgramHoldsJapaneseButItsData) {
  const fs::path root = test::SourceDir();
  std::string found;
  std::map<std::string, int> allowedSeen;
  int files = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it->is_directory()) {
      // Not the program's: tests, benchmarks, fuzz targets, scripts, the
      // build trees and hidden folders.
      if (name.starts_with(".") || name.starts_with("build") || rel == "tests" || rel == "bench" || rel == "fuzz" ||
          rel == "scripts" || rel == "cmake") {
        it.disable_recursion_pending();
      }
      continue;
    }
    if (!it->is_regular_file() || !IsProgramSource(it->path())) continue;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    for (const Literal& l : StringLiterals(text.str())) {
      if (!HoldsCjk(l.text)) continue;
      // Allowed literals are counted, not reported, so the loop at the end can find entries no
      // source uses any more.
      if (AllowedLiterals().count(l.text) != 0) {
        ++allowedSeen[l.text];
        continue;
      }
      found += rel + ":" + std::to_string(l.line) + ": \"" + l.text + "\"\n";
    }
  }
  // A wrong source folder would read no files and report nothing; requiring more than 300 files
  // keeps that from passing.
  EXPECT_GT(files, 300) << "the tree was read";
  EXPECT_EQ(found, "") << "Japanese in the interface; word it in English, or, when it is data the program keeps "
                          "as it is, add it to the allow-list with the reason";
  // allowedSeen[literal] inserts 0 for an entry never met, which fails the check.
  for (const auto& [literal, reason] : AllowedLiterals()) {
    EXPECT_GT(allowedSeen[literal], 0) << "allowed but no longer used, take it off the list: " << literal;
  }
}

}  // namespace interface_language
}  // namespace
}  // namespace tw
