#pragma once
// The modulation libraries' editor tests: a library's module run in-process
// with its window shown, in a fresh program folder and registry.

#include <gtest/gtest.h>

#include <memory>

#include "platform/vcl/testkit.h"
#include "tests/plugins/spectral_live.h"
#include "tests/support/temp_home.h"

namespace tw::test {

template <class M, class E>
class LiveEditorTest : public ::testing::Test {
 protected:
  LiveEditorTest() : config(home) {
    vcl::testkit::EnsureApplication();
    live = std::make_unique<LiveModule<M>>();
    live->Show();
  }
  ~LiveEditorTest() override { live.reset(); }

  M& Module() { return live->module; }
  E& Editor() { return *static_cast<E*>(Module().Editor()); }
  auto& State() { return Module().State; }
  void Drag(vcl::TPoint from, vcl::TPoint to) { vcl::testkit::Drag(&Editor(), from, to, 0, 4); }
  void Click(int x, int y) {
    vcl::testkit::MouseDown(&Editor(), x, y);
    vcl::testkit::MouseUp(&Editor(), x, y);
  }

  TempHome home;
  TempConfig config;
  std::unique_ptr<LiveModule<M>> live;
};

}  // namespace tw::test
