// Take files of any content: the header, every sample format the format word
// can name, reading with conversion, and building a peak file from the take.
#include <cstddef>
#include <cstdint>

#include "audio/samplefiles/flex_file_buf.h"
#include "audio/peak_cache.h"
#include "fuzz/sample_file_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchFile("input.WAF", data, size);
  {
    tw::TFlexFileBuf b;
    if (!b.Open(tw::TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 1)) {
      b.AutoConvertFormat = tw::kSampleFormat16;
      for (int block = 0; block < 16 && b.Read(2048) > 0; ++block) {
      }
    }
  }
  const std::string wvd = FuzzScratchFolder() + "input.wvd";
  if (size < (1u << 20)) {
    tw::BuildOverview(path, wvd);
    tw::Overview o;
    tw::ReadOverview(wvd, o);
    tw::OverviewOutdated(path, wvd);
  }
  return 0;
}
