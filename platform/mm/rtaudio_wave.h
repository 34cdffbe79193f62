#pragma once
// Wave devices of ALSA, PulseAudio and a JACK server, through RtAudio.
//
// AddSystemWaveDevices lists, after the virtual devices, the output and input
// devices RtAudio finds, in a stable order: those of ALSA, then PulseAudio,
// then JACK, each in the order its API gives them, named "ALSA: <name>",
// "Pulse: <name>", "JACK: <name>" and cut to 32 whole characters (UTF-8),
// the length the program gives a wave device's name. A device stands for its
// name: it is looked up again when it opens, so a device that went away makes
// the open fail (WAVE_ERROR). Calling it again lists the devices that
// appeared since.
//
// An open device is a stream of its own (on JACK a client named "Tonwerk"
// whose ports are connected to the device's). Its callback runs on RtAudio's
// thread and never allocates, locks or logs:
//   output: takes the queued buffers from a lock-free ring in order, copies
//     their frames out and hands each back (WOM_DONE) once it has been played
//     whole; frames that find no buffer play as silence. The position counts
//     the frames of buffers played.
//   input: fills the queued buffers in order and hands each back (WIM_DATA)
//     once full; frames that find no buffer are lost.

#include <cstdint>
#include <string>

namespace tw {

// Device names are cut to this many characters.
inline constexpr size_t kWaveDeviceNameChars = 32;

// Lists the devices not listed yet; the number added (outputs and inputs).
int AddSystemWaveDevices();

// What an open RtAudio output did since it opened (for diagnosis and tests):
// buffers handed back, frames of buffers played, and the device's periods
// that found no buffer, wholly or in part, after the first buffer came
// (drop-outs), with the frames they played as silence.
struct WaveOutStats {
  int64_t buffersPlayed = 0;
  int64_t framesPlayed = 0;
  int64_t silentPeriods = 0;
  int64_t silentFrames = 0;
};
// False when device is not an RtAudio output.
bool GetRtAudioWaveOutStats(int device, WaveOutStats& stats);

// What an open RtAudio input did: buffers handed back, frames captured into
// them, frames lost for want of a buffer.
struct WaveInStats {
  int64_t buffersFilled = 0;
  int64_t framesCaptured = 0;
  int64_t framesLost = 0;
};
bool GetRtAudioWaveInStats(int device, WaveInStats& stats);

// name (UTF-8) cut to at most chars whole characters.
std::string CutDeviceName(const std::string& name, size_t chars);

}  // namespace tw
