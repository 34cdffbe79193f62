// WAV files of any shape: the chunk walk, the format checks, and reading the
// samples (interleaved, converted to float) through the buffer's read side.
#include <cstddef>
#include <cstdint>

#include "audio/samplefiles/flex_file_buf.h"
#include "audio/samplefiles/wav_file.h"
#include "fuzz/sample_file_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzScratchFile("input.wav", data, size);
  {
    tw::SampleFile f;
    tw::TWaveHeader h;
    if (f.OpenRead(path) && tw::ReadWaveHeader(f, h)) {
      tw::CheckWaveHeader(h);
      tw::WaveSampleFormat(h);
      tw::WaveDataFrames(h);
    }
  }
  tw::TFlexFileBuf b;
  if (!b.Open(tw::TFlexFileBuf::kReadSide, {path}, 0, 0, 0, 0)) {
    b.AutoConvertFormat = tw::kSampleFormatFloat;
    float peaks[tw::kMaxSampleChannels] = {};
    // Bounded, so a header claiming a huge file cannot stall the run.
    for (int block = 0; block < 16 && b.Read(1024) > 0; ++block) b.Peak(peaks);
    b.Seek(tw::TFlexFileBuf::kReadSide, 3);
    b.Read(7);
  }
  return 0;
}
