// tonwerk-plugprobe <library>: loads the library as the program would (a file
// that is not ".tfx" through the VST host), reads its name and kind, unloads
// it, and writes the answer on descriptor 3 (standard output when that is not
// open). A library that crashes or hangs here takes only this process down.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "audio/plugin_host.h"
#include "audio/plugin_scan.h"
#include "platform/os/dynlib_child.h"
#include "platform/vcl/forms.h"

namespace {

void Answer(const std::string& text) {
  int fd = fcntl(tw::kChildAnswerFd, F_GETFD) >= 0 ? tw::kChildAnswerFd : STDOUT_FILENO;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tw::PluginProbeResult result;
  if (argc != 2) {
    result.reason = "usage: tonwerk-plugprobe <library>";
    Answer(tw::EncodeProbeAnswer(result));
    return 2;
  }
  try {
    // A library creates its hidden editor window while it loads: the window
    // layer runs first, offscreen, so no display is needed or touched.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    tw::vcl::Application->Initialize();
    // The probe's own shell: a failure's reason becomes the answer.
    struct ProbeShell : tw::SequencerShell {
      explicit ProbeShell(tw::PluginProbeResult& r) : result(r) {}
      void ReportPluginFailure(const std::string&, const std::string& reason) override { result.reason = reason; }
      tw::PluginProbeResult& result;
    } shell(result);
    tw::PluginHost host;
    host.SetShell(&shell);
    tw::TPlugRec rec;
    if (host.LoadPlugin(rec, argv[1], false)) {
      result.ok = true;
      result.name = rec.Name.Str();
      result.isSSynth = rec.IsSSynth;
      host.UnloadPlugin(rec, false);
    }
  } catch (...) {
    result.ok = false;
    result.reason = "the examination failed";
  }
  Answer(tw::EncodeProbeAnswer(result));
  // No exit handlers: the answer is given, and what a library left behind
  // is no concern of the program's.
  _exit(0);
}
