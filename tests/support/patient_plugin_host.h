#pragma once

// A plug-in host for tests that scan real libraries. The program gives the
// probe of one library the common wait bound; on a loaded machine, or under a
// sanitizer, starting the probe's child process and loading a library with
// the window layer can take longer than that, and the library would be left
// out of the scan for a reason the test is not about. A test of the bound
// itself sets its own (SetProbeTimeoutMs).

#include "audio/plugin_host.h"

namespace tw::test {

constexpr int kPatientProbeMs = 120000;

class PatientPluginHost : public PluginHost {
 public:
  PatientPluginHost() { SetProbeTimeoutMs(kPatientProbeMs); }
};

}  // namespace tw::test
