#pragma once
// The size of a test that only repeats the same code many times: minutes of
// noise through one filter, dozens of opens of one device, long sweeps, many
// seeds of one random walk. Under the sanitizers every repetition costs ten
// times as much and finds nothing the first ones did not, so scripts/test sets
// TW_TEST_SIZE=small for its sanitizer stages and such a test runs a smaller
// count there. Every case, branch and table row still runs; only the
// repetitions shrink. Unset (the normal stage, a run by hand) or any other
// value, every test runs at its full size.

#include <cstdlib>
#include <cstring>

namespace tw::test {

// True when TW_TEST_SIZE is "small".
inline bool SmallRuns() {
  static const bool small = [] {
    const char* size = std::getenv("TW_TEST_SIZE");
    return size != nullptr && std::strcmp(size, "small") == 0;
  }();
  return small;
}

// full, or small when the tests run small: RepeatCount(50, 8) opens, seconds
// of noise, seeds.
template <class T>
T RepeatCount(T full, T small) {
  return SmallRuns() ? small : full;
}

}  // namespace tw::test
