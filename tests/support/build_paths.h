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

}  // namespace tw::test
