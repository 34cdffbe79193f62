#pragma once
// Shared by the window-layer tests: a started window system, forms that are
// freed after each test, and an event log with a compact text per event.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"

namespace tw::vcl::test {

std::string ShiftText(TShiftState s);
std::string ButtonText(TMouseButton b);

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override { testkit::EnsureApplication(); }
  void TearDown() override;

  // A shown form of the given client size, freed after the test unless the
  // test frees it first.
  TForm* NewForm(int clientWidth = 320, int clientHeight = 240, bool show = true);
  // Logs the mouse events of a control as "down L 3,4 L" ... "click", "dbl".
  void LogMouse(TControl* c, const std::string& name = "");
  // Logs key events of a control: "kd 65 S", "kp a", "ku 65".
  void LogKeys(TWinControl* c, const std::string& name = "");

  std::vector<std::string> log;

 private:
  std::vector<HWND> forms_;
};

}  // namespace tw::vcl::test
