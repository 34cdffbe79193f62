// Runs one built-in effect over a WAV file as the engine would, in blocks of
// 256 frames, and writes the result as a 32-bit float WAV: the whole-process
// side of the benchmarks against sox (bench/effects/effect_bench.h).
//
//   effect_wav_run IN.wav OUT.wav ie|se|none CODE [P0 .. P15]
//
// "ie" runs an insertion effect on every channel (a state each), "se" a
// system effect on the pair (0, 1), "none" only reads, copies the blocks and
// writes, which the benchmark takes off both sides' times.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/dsp/effect_slot.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: effect_wav_run IN.wav OUT.wav ie|se|none CODE [P0 .. P15]\n");
    return 2;
  }
  const std::string mode = argv[3];
  tw::EffectSetting setting;
  setting.On = 1;
  setting.EffectType = static_cast<int32_t>(std::strtoll(argv[4], nullptr, 0));
  for (int i = 5; i < argc && i < 5 + tw::kEffectParams; ++i)
    setting.Params[i - 5] = static_cast<int32_t>(std::strtol(argv[i], nullptr, 10));

  SF_INFO info{};
  SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
  if (in == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const int channels = info.channels;
  std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(channels));
  const sf_count_t frames = sf_readf_float(in, data.data(), info.frames);
  sf_close(in);

  constexpr int32_t kBlock = 256;
  tw::EffectContext cx;
  cx.SampleRate = info.samplerate;
  cx.OutChannelCount = channels;
  cx.EngineBufSamples = 2 * kBlock;
  std::vector<tw::TIEState> ie(static_cast<size_t>(channels));
  tw::TSEState se;
  if (mode == "ie")
    for (tw::TIEState& s : ie) tw::SetupIE(setting, s, cx);
  else if (mode == "se")
    tw::SetupSE(setting, se, 0, cx);

  std::vector<std::vector<float>> block(static_cast<size_t>(channels), std::vector<float>(kBlock));
  for (sf_count_t at = 0; at < frames; at += kBlock) {
    const int32_t n = static_cast<int32_t>(std::min<sf_count_t>(kBlock, frames - at));
    float* frame = data.data() + at * channels;
    for (int32_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) block[c][i] = frame[i * channels + c];
    bool running = true, produced = true;
    if (mode == "ie") {
      for (int c = 0; c < channels; ++c)
        tw::ProcessIEBlock(block[c].data(), ie[c], 0, n - 1, running, produced, false, cx);
    } else if (mode == "se" && channels >= 2) {
      float* pair[2] = {block[0].data(), block[1].data()};
      tw::ProcessSEBlock(pair, se, 0, n - 1, running, produced, false, cx);
    }
    for (int32_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) frame[i * channels + c] = block[c][i];
  }
  for (tw::TIEState& s : ie) tw::FreeIE(s);
  tw::FreeSE(se);

  SF_INFO outInfo{};
  outInfo.samplerate = info.samplerate;
  outInfo.channels = channels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  const bool whole = sf_writef_float(out, data.data(), frames) == frames;
  sf_close(out);
  return whole ? 0 : 1;
}
