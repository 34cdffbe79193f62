// Peak files of any content: parsing and the up-to-date check.
#include <cstddef>
#include <cstdint>

#include "audio/peak_cache.h"
#include "fuzz/sample_file_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::Overview o;
  if (tw::ParseOverview(data, size, o)) {
    volatile int sum = 0;
    for (int16_t v : o.MaxMin) sum = sum + v;
  }
  const std::string wvd = FuzzScratchFile("input.wvd", data, size);
  tw::OverviewOutdated(FuzzScratchFolder() + "no-take.WAF", wvd);
  return 0;
}
