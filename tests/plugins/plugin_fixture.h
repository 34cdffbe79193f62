#pragma once
// The plug-in tests' fixture: a fresh program folder and registry folder
// ($XDG_CONFIG_HOME), the window layer offscreen, and the program's own host
// loading the test libraries (built into TestPluginDir()).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "audio/plugin_host.h"
#include "platform/os/dynlib.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/audio/plugins/null_effect.h"
#include "tests/support/patient_plugin_host.h"
#include "tests/support/temp_home.h"

namespace tw::test {

using twtest::TNullState;

class PluginFixture : public ::testing::Test {
 protected:
  PluginFixture() : config(home) {
    vcl::testkit::EnsureApplication();
    host.SetShell(&shell);
  }
  ~PluginFixture() override {
    for (TPlugRec& rec : records_) host.UnloadPlugin(rec, true);
  }

  static std::string TestLibrary(const std::string& name) {
    return TestPluginDir() + name + ".tfx";
  }
  // Loads a test library from a private copy; the fixture unloads it (when
  // the test has not). A failed load leaves a record that is not loaded.
  TPlugRec& Load(const std::string& library = "Null") {
    TPlugRec& rec = records_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, TestLibrary(library), true)) << Reports();
    return rec;
  }
  // One of the null effect's test entries (NullDspRuns ...).
  static int32_t Ask(const TPlugRec& rec, const char* entry) {
    auto f = reinterpret_cast<int32_t (*)()>(LibrarySymbol(rec.Handle, entry));
    return f != nullptr ? f() : -1;
  }
  // GetPlugChanged (the host does not bind it).
  static int32_t Changed(const TPlugRec& rec) {
    auto f = reinterpret_cast<TPlugGetIntProc>(LibrarySymbol(rec.Handle, "GetPlugChanged"));
    return AskPlug<int32_t>(-1, f);
  }
  static TNullState State(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    TNullState s{};
    if (block != nullptr && size == static_cast<int32_t>(sizeof s)) std::memcpy(&s, block, sizeof s);
    return s;
  }
  static void Set(const TPlugRec& rec, TNullState s) { rec.SetData(&s, sizeof s); }
  std::string Reports() const {
    std::string all;
    for (const std::string& r : reports) all += r + "\n";
    return all;
  }

  // The host's shell: reports recorded, the message loop the test
  // application's.
  struct RecordingShell : SequencerShell {
    explicit RecordingShell(std::vector<std::string>& r) : reports(r) {}
    void ReportPluginFailure(const std::string& path, const std::string& reason) override {
      reports.push_back(path + ": " + reason);
    }
    void ProcessMessages() override { vcl::Application->ProcessMessages(); }
    std::vector<std::string>& reports;
  };

  TempHome home;
  TempConfig config;
  std::vector<std::string> reports;
  RecordingShell shell{reports};
  PatientPluginHost host;

 private:
  std::deque<TPlugRec> records_;
};

// The fixture of the effect libraries' tests: the libraries as built into
// build/bin/plugin/Effects, loaded through the host (each load a private
// copy, unloaded with the fixture), and their state blocks read and written
// as the host does.
class EffectLibraryFixture : public PluginFixture {
 protected:
  ~EffectLibraryFixture() override {
    for (TPlugRec& rec : effects_) host.UnloadPlugin(rec, true);
  }
  static std::string Built(const std::string& name) {
    std::string path = TW_BIN_DIR;
    path.append("/plugin/Effects/").append(name).append(".tfx");
    return path;
  }
  TPlugRec& LoadEffect(const std::string& name) {
    TPlugRec& rec = effects_.emplace_back();
    EXPECT_TRUE(host.LoadPlugin(rec, Built(name), true)) << Reports();
    return rec;
  }
  // The live block, copied (its size must be the record's).
  template <class B>
  static B Get(const TPlugRec& rec) {
    void* block = nullptr;
    int32_t size = 0;
    rec.GetData(&block, &size);
    B b{};
    EXPECT_EQ(size, static_cast<int32_t>(sizeof b));
    if (block != nullptr && size == static_cast<int32_t>(sizeof b)) std::memcpy(&b, block, sizeof b);
    return b;
  }
  template <class B>
  static void Set(const TPlugRec& rec, const B& b) {
    rec.SetData(const_cast<B*>(&b), static_cast<int32_t>(sizeof b));
  }

 private:
  std::deque<TPlugRec> effects_;
};

}  // namespace tw::test
