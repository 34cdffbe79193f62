// The program started on a fresh program folder and closed again without
// being touched: no question, the settings written, the start guard set.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/program/program_kit.h"

namespace tw {
namespace {

TEST(ProgramStartAndClose, UntouchedItAsksNothingAndLeavesItsSettingsWithTheStartGuardSet) {
  test::ProgramKit kit;
  kit.Start();
  EXPECT_FALSE(kit.Settings().LoadSuccessful) << "the guard is down while the program runs";
  EXPECT_TRUE(kit.Exit()) << "the program ended";
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u) << "no question at the exit";
  ASSERT_TRUE(std::filesystem::exists(kit.File("tonwerk.ini")));
  const SettingsValues settings = kit.Settings();
  EXPECT_TRUE(settings.LoadSuccessful);
  EXPECT_EQ(settings.Version, 403);
}

}  // namespace
}  // namespace tw
