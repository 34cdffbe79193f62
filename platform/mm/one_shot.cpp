// One-shot sound playback on a wave-out device of its own.

#include "platform/mm/one_shot.h"

#include <utility>

#include "platform/mm/virtual_wave.h"

namespace tw {

namespace {

struct OneShot {
  WaveOutHandle* handle = nullptr;
  WaveHeader header;
  std::vector<uint8_t> pcm;
  int64_t starts = 0;
};

OneShot& Player() {
  static OneShot player;
  return player;
}

}  // namespace

int OneShotDevice() {
  const int count = waveOutGetNumDevs();
  // Index kVirtualWaveOutCount is the first device after the virtual ones. If no such device
  // exists, the last virtual output is used instead.
  return count > kVirtualWaveOutCount ? kVirtualWaveOutCount : kVirtualWaveOutCount - 1;
}

void StopOneShot() {
  OneShot& p = Player();
  if (p.handle == nullptr) return;
  // Reset hands the queued header back before it is unprepared and the device is closed.
  waveOutReset(p.handle);
  waveOutUnprepareHeader(p.handle, &p.header);
  waveOutClose(p.handle);
  p.handle = nullptr;
  p.pcm.clear();
}

bool ServiceOneShot() {
  OneShot& p = Player();
  if (p.handle == nullptr) return false;
  // The sound is still playing until the device sets WHDR_DONE on the header.
  if ((p.header.flags.load() & WHDR_DONE) == 0) return true;
  StopOneShot();
  return false;
}

bool PlayOneShot(const WaveFormat& format, std::vector<uint8_t> pcm) {
  StopOneShot();
  if (!IsPlayableWaveFormat(format) || pcm.size() < format.blockAlign) return false;
  // Trims to whole frames: with blockAlign 4, 1003 bytes become 1000.
  pcm.resize(pcm.size() / format.blockAlign * format.blockAlign);
  OneShot& p = Player();
  WaveOutHandle* handle = nullptr;
  if (waveOutOpen(&handle, OneShotDevice(), format, nullptr, 0) != WAVE_NOERROR) return false;
  p.handle = handle;
  // The player owns the bytes, so header.data stays valid until StopOneShot clears them.
  p.pcm = std::move(pcm);
  p.header.data = p.pcm.data();
  p.header.bufferLength = static_cast<uint32_t>(p.pcm.size());
  p.header.flags.store(0);
  if (waveOutPrepareHeader(handle, &p.header) != WAVE_NOERROR || waveOutWrite(handle, &p.header) != WAVE_NOERROR) {
    StopOneShot();
    return false;
  }
  // Counts only sounds whose buffer was queued.
  ++p.starts;
  return true;
}

int64_t OneShotStarts() { return Player().starts; }

}  // namespace tw
