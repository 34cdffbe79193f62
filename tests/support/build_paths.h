#pragma once
// The folders of this source tree and of this build, as the tests need them.
// Each ends with "/". They come from one file that CMake generates in the build
// tree (build_paths.cpp.in), so no test file carries a path of its own clone.

#include <string>

namespace tw::test {

// The root of the source tree.
std::string SourceDir();
// The folder of fixtures kept in tests/data/.
std::string DataDir();
// The program folder of the build (build/bin/).
std::string BinDir();
// The folder the test plug-in libraries are built into (tests/audio/plugins).
std::string TestPluginDir();
// The folder the fake VST libraries are built into (tests/plugins/fakevst).
std::string FakeVstDir();

// The same folders under the names they had as definitions on the compiler's
// command line (without the final "/", but for the plug-in folders). Every test
// sees them through the tests' precompiled header; new code calls the
// functions above.
inline std::string WithoutFinalSlash(std::string s) {
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}
#define TW_TEST_DATA_DIR (::tw::test::WithoutFinalSlash(::tw::test::DataDir()))
#define TW_BIN_DIR (::tw::test::WithoutFinalSlash(::tw::test::BinDir()))
#define TW_TEST_PLUGIN_DIR (::tw::test::TestPluginDir())
#define TW_FAKE_VST_DIR (::tw::test::FakeVstDir())

}  // namespace tw::test
