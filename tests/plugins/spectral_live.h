#pragma once
// A spectral plug-in's module run in this process, with its SetData and
// GetData as plain functions as the export glue makes them (so that the
// preset Library reaches it), and the comparison of an editor's grab with its
// picture in tests/data/spectral_editors/ outside the boxes that hold text.
//
// TW_WRITE_WIDGET_PNGS=1 makes the comparison write the picture anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/testkit/testkit.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/shell/plug_module.h"
#include "tests/plugins/library_watch.h"
#include "tests/plugins/plugin_fixture.h"
#include "tests/support/sprite_sheet.h"

namespace tw::test {

template <class M>
class LiveModule {
 public:
  LiveModule() {
    current_ = this;
    module.StartUp(&SetDataEntry, &GetDataEntry);
  }
  ~LiveModule() {
    module.EntryDestroy();
    vcl::testkit::ProcessEvents();
    current_ = nullptr;
  }
  LiveModule(const LiveModule&) = delete;
  LiveModule& operator=(const LiveModule&) = delete;

  static void TW_STDCALL SetDataEntry(void* block, int32_t size) { current_->module.EntrySetData(block, size); }
  static void TW_STDCALL GetDataEntry(void** block, int32_t* size) { current_->module.EntryGetData(block, size); }

  void Show() {
    module.EntryShow();
    vcl::testkit::ProcessEvents();
  }
  template <class B>
  void Set(const B& block) {
    module.EntrySetData(const_cast<B*>(&block), static_cast<int32_t>(sizeof block));
  }

  M module;

 private:
  static inline LiveModule* current_ = nullptr;
};

// The fixture of an editor's tests: fresh program and registry folders, the
// library's module in-process and its editor window.
template <class M, class E>
class LiveEditorTest : public ::testing::Test {
 protected:
  LiveEditorTest() : config(home) { vcl::testkit::EnsureApplication(); }
  E& Editor() { return *static_cast<E*>(live->module.Editor()); }
  auto& State() { return live->module.State; }
  // The module, its window shown; with a sample rate brought by a first
  // two-channel block of two frames when rate is not 0.
  void Start(int32_t rate = 0) {
    live = std::make_unique<LiveModule<M>>();
    if (rate != 0) {
      float data[4] = {};
      live->module.EntryPostWaveData(data, rate, 2, 2);
    }
    live->Show();
  }

  TempHome home;
  TempConfig config;
  std::unique_ptr<LiveModule<M>> live;
};

// The window as shown matches tests/data/<subfolder><file> outside the text
// boxes (colour only: a window's pixels are opaque).
inline ::testing::AssertionResult MatchesEditorPicture(vcl::TControl* window, const std::string& file,
                                                       const std::vector<vcl::TRect>& text,
                                                       const std::string& subfolder = "spectral_editors/") {
  vcl::TBitmap grab;
  if (!vcl::testkit::Grab(window, grab)) return ::testing::AssertionFailure() << "no grab";
  const std::string folder = DataDir() + subfolder;
  const std::string path = folder + file;
  if (std::getenv("TW_WRITE_WIDGET_PNGS")) {
    std::filesystem::create_directories(folder);
    if (!grab.SaveToFile(path)) return ::testing::AssertionFailure() << "cannot write " << path;
  }
  vcl::TBitmap want;
  if (!want.LoadFromFile(path))
    return ::testing::AssertionFailure() << path << " is missing; TW_WRITE_WIDGET_PNGS=1 writes it";
  if (want.Width() != grab.Width() || want.Height() != grab.Height())
    return ::testing::AssertionFailure() << path << " is " << want.Width() << " x " << want.Height() << ", grabbed "
                                         << grab.Width() << " x " << grab.Height();
  int differences = 0;
  std::string first;
  for (int y = 0; y < grab.Height(); ++y) {
    for (int x = 0; x < grab.Width(); ++x) {
      if ((At(want, x, y) & 0xFFFFFFu) == (At(grab, x, y) & 0xFFFFFFu)) continue;
      if (std::any_of(text.begin(), text.end(), [&](const vcl::TRect& r) { return r.Contains(x, y); })) continue;
      if (differences++ < 5) first += " " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ from " << file << ", first at" << first;
}

// The box AlphaText draws a text into at (x, y), grown for its blur.
inline vcl::TRect FaceTextBox(int x, int y, int size, const std::string& text) {
  return vcl::Rect(x - 4, y - 4, x + size * static_cast<int>(text.size()) + 6, y + 2 * size + 6);
}

}  // namespace tw::test
