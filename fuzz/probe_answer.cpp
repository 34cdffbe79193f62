// The plug-in probe's answer of any bytes (the probe process runs the
// library's code, which may write anything): a damaged answer reads as a
// failure with a reason, and an answer that reads, encoded again, reads the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audio/plugin_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const tw::PluginProbeResult r = tw::DecodeProbeAnswer(answer);
  if (!r.ok) {
    if (r.reason.empty()) std::abort();
    return 0;
  }
  const tw::PluginProbeResult again = tw::DecodeProbeAnswer(tw::EncodeProbeAnswer(r));
  if (!again.ok || again.name != r.name || again.isSSynth != r.isSSynth) std::abort();
  return 0;
}
