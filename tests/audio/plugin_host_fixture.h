#pragma once
// A fresh program folder, a plug-in host whose reports are recorded, and the
// test plug-in libraries (built into TestPluginDir() by tests/audio/plugins).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "audio/plugin_host.h"
#include "tests/support/patient_plugin_host.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class PluginHostFixture : public ::testing::Test {
 protected:
  // The host's shell records the reports and the start-up hints.
  struct RecordingShell : SequencerShell {
    explicit RecordingShell(PluginHostFixture& f) : fixture(f) {}
    void ReportPluginFailure(const std::string& path, const std::string& reason) override {
      fixture.reports.emplace_back(path, reason);
    }
    void ShowScanHint(const std::string& name) override { fixture.scanned.push_back(name); }
    PluginHostFixture& fixture;
  };

  void SetUp() override {
    host.SetShell(&shell);
    setenv("TW_TEST_PLUGIN_LOG", home.File("calls.txt").c_str(), 1);
  }
  void TearDown() override { unsetenv("TW_TEST_PLUGIN_LOG"); }

  // A test library as built ("Gain" -> .../Gain.tfx).
  static std::string Built(const std::string& name) {
    return TestPluginDir() + name + ".tfx";
  }
  // Copies a test library to a path below the program folder; returns it.
  std::string Install(const std::string& name, const std::string& relative) {
    std::filesystem::path to = home.File(relative);
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(Built(name), to, std::filesystem::copy_options::overwrite_existing);
    return to.string();
  }
  // The lines the test libraries logged.
  std::string Calls() const { return ReadFile(home.File("calls.txt")); }
  bool Reported(const std::string& path, const std::string& part) const {
    for (const auto& [p, r] : reports) {
      if (p == path && r.find(part) != std::string::npos) return true;
    }
    return false;
  }

  TempHome home;
  RecordingShell shell{*this};
  PatientPluginHost host;
  std::vector<std::pair<std::string, std::string>> reports;
  std::vector<std::string> scanned;
};

}  // namespace tw::test
