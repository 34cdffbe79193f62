#pragma once
// The modulation libraries' editor tests: the editor fixture with the window
// shown from the start, and the hand's two gestures.

#include <gtest/gtest.h>

#include "platform/vcl/testkit/testkit.h"
#include "tests/plugins/spectral_live.h"

namespace tw::modtest {

template <class M, class E>
class ModulationEditorTest : public test::LiveEditorTest<M, E> {
 protected:
  ModulationEditorTest() { this->Start(); }

  M& Module() { return this->live->module; }
  void Drag(vcl::TPoint from, vcl::TPoint to) { vcl::testkit::Drag(&this->Editor(), from, to, 0, 4); }
  void Click(int x, int y) {
    vcl::testkit::MouseDown(&this->Editor(), x, y);
    vcl::testkit::MouseUp(&this->Editor(), x, y);
  }
};

}  // namespace tw::modtest
