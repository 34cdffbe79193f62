#include "plugins/common/sampleplayer/sample_data.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/wav_file.h"
#include "platform/os/cp932.h"

namespace tw::sampler {

namespace {

// The most PCM one sample may hold: the state block that carries it must
// stay within an Int32 size with the fixed part and its header.
constexpr int64_t kMaxPcmBytes = std::numeric_limits<int32_t>::max() - 3596 - kSampleHeaderBytes;

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int64_t TSampleData::FrameBytes() const {
  if (Bits < 0 || Channels < 0) return 0;
  return static_cast<int64_t>(Bits / 8) * Channels;
}

std::unique_ptr<TSampleData> TSampleData::Create(const std::string& fileName) {
  auto s = std::make_unique<TSampleData>();
  SampleFile f;
  TWaveHeader h;
  if (!f.OpenRead(fileName) || !ReadWaveHeader(f, h)) return s;
  // Integer PCM only (the plain tag, or the extensible form of it), with a
  // block align that fits the channels and bits.
  if (h.SubFormatTag != kWaveTagPcm || CheckWaveHeader(h) != WaveCheck::kOk) return s;
  const int64_t frames = WaveDataFrames(h);
  const int64_t bytes = frames * h.BlockAlign;
  if (bytes > kMaxPcmBytes || h.SampleRate > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return s;
  std::vector<uint8_t> data;
  try {
    data.resize(static_cast<size_t>(bytes));
  } catch (const std::bad_alloc&) {
    return s;
  }
  if (bytes > 0 && !f.ReadExactAt(h.DataOffset, data.data(), data.size())) return s;
  s->Name = Utf8ToCp932Field(FileNameOf(fileName), kSampleNameBytes);
  s->Rate = static_cast<int32_t>(h.SampleRate);
  s->Bits = h.BitsPerSample;
  s->Channels = h.Channels;
  s->RootKey = kLoadedRootKey;
  s->FineTune = 0;
  s->Frames = static_cast<int32_t>(frames);
  s->Data = std::move(data);
  return s;
}

std::unique_ptr<TSampleData> TSampleData::CreateFromBlock(ByteReader& r) {
  char name[kSampleNameBytes];
  auto s = std::make_unique<TSampleData>();
  if (!r.Bytes(name, sizeof name) || !r.I32(s->Frames) || !r.I32(s->Bits) || !r.I32(s->Channels) ||
      !r.I32(s->Rate) || !r.I32(s->RootKey) || !r.I32(s->FineTune)) {
    return nullptr;
  }
  s->Name.assign(name, static_cast<size_t>(std::find(name, name + sizeof name, '\0') - name));
  // Every count is checked against what the block still holds before it is
  // multiplied out, so no product can overflow.
  if (s->Frames < 0 || s->Bits < 0 || s->Channels < 0) {
    r.Fail();
    return nullptr;
  }
  const uint64_t remaining = r.Remaining();
  const uint64_t width = static_cast<uint64_t>(s->Bits / 8);
  const uint64_t channels = static_cast<uint64_t>(s->Channels);
  const uint64_t frames = static_cast<uint64_t>(s->Frames);
  if ((width != 0 && frames > remaining / width) ||
      (channels != 0 && frames * width > remaining / channels)) {
    r.Fail();
    return nullptr;
  }
  if (!r.Bytes(s->Data, static_cast<size_t>(frames * width * channels))) return nullptr;
  return s;
}

void PutI32(uint8_t*& p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(u >> (8 * i));
}

void PutF32(uint8_t*& p, float v) {
  int32_t bits;
  std::memcpy(&bits, &v, 4);
  PutI32(p, bits);
}

void TSampleData::WriteToBlock(uint8_t*& p) const {
  const size_t nameBytes = std::min<size_t>(Name.size(), kSampleNameBytes);
  std::memcpy(p, Name.data(), nameBytes);
  std::memset(p + nameBytes, 0, kSampleNameBytes - nameBytes);
  p += kSampleNameBytes;
  for (int32_t v : {Frames, Bits, Channels, Rate, RootKey, FineTune}) PutI32(p, v);
  const auto bytes = static_cast<size_t>(PcmBytes());
  if (bytes > 0) std::memcpy(p, Data.data(), bytes);
  p += bytes;
}

}  // namespace tw::sampler
