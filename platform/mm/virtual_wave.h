#pragma once
// The virtual wave devices, always present at the head of the device lists:
// kVirtualWaveOutCount outputs and kVirtualWaveInCount inputs that run on
// the program's time source (timeGetTime, mm_time.h), so a test that installs
// its own time source moves them in exact steps.
//
// An output plays its queued buffers one after another at the format's rate:
// a buffer starts when the one before it has ended, or when it was written
// if the device had run dry, and comes back (WOM_DONE) once its frames have
// been played. What it plays can be captured to a WAV file.
//
// An input, once started, captures frames at the format's rate: each queued
// buffer takes the next frames and comes back (WIM_DATA) once they have all
// been captured; frames that find no queued buffer are lost. It captures
// silence, a sine tone, or the frames of a WAV file (then silence).
//
// A pump moves the devices: by default a thread of its own that runs every
// millisecond while a virtual device is open; a test may turn it off and
// pump by hand on its own thread instead, and then sees every callback there.

#include <cstdint>
#include <string>

namespace tw {

constexpr int kVirtualWaveOutCount = 2;
constexpr int kVirtualWaveInCount = 2;

// Device names: "Virtual Wave Out 1", "Virtual Wave In 1" ...

// ---- the pump
// Off: no thread pumps; PumpVirtualWaveDevices does. On again restarts the
// thread while a device is open.
void SetVirtualWavePumpThread(bool on);
// One pump of every open virtual device at the time source's now.
void PumpVirtualWaveDevices();

// ---- outputs (index 0-based among the virtual outputs; also the device
// number, since they are listed first)
// Captures what output index plays from its next open on into a WAV file
// (path "" stops capturing); the file is complete once the device closes.
void SetVirtualWaveOutCapture(int index, const std::string& path);
// Frames and buffers played since output index last opened.
int64_t VirtualWaveOutFramesPlayed(int index);
int64_t VirtualWaveOutBuffersPlayed(int index);
// On: a reset of output index hands nothing back; what it holds stays queued
// and comes back as it is played, as from a driver that returns its buffers
// late. Takes effect at once, until turned off.
void SetVirtualWaveOutHoldOnReset(int index, bool on);

// ---- inputs
enum class VirtualWaveSource { kSilence, kTone, kFile };
struct VirtualWaveInSource {
  VirtualWaveSource kind = VirtualWaveSource::kSilence;
  double frequency = 1000.0;  // kTone: Hz
  double amplitude = 0.5;     // kTone: of full scale
  std::string path;           // kFile: a PCM WAV file (8, 16 or 24 bits, 1 or 2 channels)
};
// Takes effect at the input's next open.
void SetVirtualWaveInSource(int index, const VirtualWaveInSource& source);

}  // namespace tw
