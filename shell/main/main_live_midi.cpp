// The main window's MIDI input message (963): incoming short messages pass
// the record input filter and go on to step recording, to the piano roll or
// score that asked for a copy, and into the last note; special song events
// reached during playback play a sound file.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "audio/samplefiles/buffer_kernels.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/wav_file.h"
#include "core/edit/recorder.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/log.h"
#include "platform/mm/one_shot.h"
#include "platform/os/cp932.h"
#include "shell/main/main_window.h"

namespace tw {

namespace {

constexpr int kSoundEvent = 8;
constexpr int kMediaCommandEvent = 9;
// A sound longer than this is cut (a special event plays a short cue).
constexpr int64_t kMaxSoundBytes = 64 << 20;

// Which filter switch a channel message needs; -1: none.
int FilterFor(int status) {
  switch (status) {
    case 0x80:
    case 0x90: return 0;
    case 0xA0: return 1;
    case 0xB0: return 2;
    case 0xC0: return 3;
    case 0xD0: return 4;
    case 0xE0: return 5;
    default: return -1;
  }
}

// The path a song stores (code page 932, "\" or "/") as this system names it.
std::string StoredPath(const std::string& data) {
  std::string path = Cp932ToUtf8(data.substr(0, data.find('\0')));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

bool PlaySoundFile(const std::string& path) {
  SampleFile file;
  TWaveHeader header;
  if (path.empty() || !file.OpenRead(path) || !ReadWaveHeader(file, header) ||
      CheckWaveHeader(header) != WaveCheck::kOk) {
    return false;
  }
  const int32_t format = WaveSampleFormat(header);
  const int channels = header.Channels;
  if (format == 0 || channels < 1 || channels > 2) return false;
  const int64_t frames = std::min<int64_t>(WaveDataFrames(header), kMaxSoundBytes / header.BlockAlign);
  if (frames <= 0) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(frames) * header.BlockAlign);
  if (!file.ReadExactAt(header.DataOffset, raw.data(), raw.size())) return false;
  if (format == 16 || format == 24) {
    const WaveFormat wf = MakeWaveFormat(static_cast<int>(header.SampleRate), format, channels);
    return PlayOneShot(wf, std::move(raw));
  }
  // 8-bit and float samples play as 16 bits.
  const int32_t count = static_cast<int32_t>(frames * channels);
  std::vector<float> samples(static_cast<size_t>(count));
  DecodePcmToFloat(format, samples.data(), raw.data(), count);
  std::vector<uint8_t> pcm(static_cast<size_t>(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    const float x = std::clamp(samples[static_cast<size_t>(i)] * 32768.0f, -32768.0f, 32767.0f);
    const auto v = static_cast<int16_t>(std::isnan(x) ? 0 : x);
    pcm[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
    pcm[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  }
  return PlayOneShot(MakeWaveFormat(static_cast<int>(header.SampleRate), 16, channels), std::move(pcm));
}

// A song's media command. The text comes from the song file, so it is never
// handed to a command interpreter: "play" with one file name plays that file
// as a sound, "stop" and "close" stop it, anything else is ignored.
bool RunMediaCommand(const std::string& command) {
  std::string text = StoredPath(command);
  std::istringstream in(text);
  std::string verb;
  in >> verb;
  std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string rest;
  std::getline(in, rest);
  rest.erase(0, rest.find_first_not_of(" \t"));
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  if (verb == "play") {
    std::string name = rest;
    if (name.size() >= 2 && name.front() == '"') {
      const size_t close = name.find('"', 1);
      if (close == std::string::npos || name.find_first_not_of(" \t", close + 1) != std::string::npos) name.clear();
      else name = name.substr(1, close - 1);
    } else if (name.find_first_of(" \t\"") != std::string::npos) {
      name.clear();  // more than one word: some other command's options
    }
    if (!name.empty()) {
      PlaySoundFile(name);
      return true;
    }
  } else if (verb == "stop" || verb == "close") {
    StopOneShot();
    return true;
  }
  WriteLog("Media command ignored: " + verb);
  return false;
}

void TMain::MidiInMessage(vcl::TMessage& Msg) {
  const uint32_t message = static_cast<uint32_t>(Msg.LParam);
  const int status = static_cast<int>(message & 0xF0);
  Sequencer& seq = LiveSequencer();
  MidiRecorder& recorder = seq.recorder;
  const bool bendHeld = recorder.GetBendInBlocked();

  if ((message & 0xFF) == 0xF0) {
    // A special song event reached during playback.
    int kind = -1;
    std::string name;
    std::string data;
    if (seq.song.GetSysExEntry(static_cast<int>(Msg.WParam), kind, name, data)) {
      if (kind == kSoundEvent) PlaySoundFile(StoredPath(data));
      else if (kind == kMediaCommandEvent) RunMediaCommand(data);
    }
    return;
  }

  bool accepted = false;
  if (status == 0xF0) {
    accepted = Msg.WParam != 0 && Msg.WParam == reinterpret_cast<vcl::WPARAM>(GetClockInHandle());
  } else if (status == 0xE0 && bendHeld) {
    accepted = true;
  } else {
    const int filter = FilterFor(status);
    accepted = filter >= 0 && recorder.GetInputFilter(filter);
    if (accepted && status == 0xB0) accepted = recorder.GetInputFilter(7 + static_cast<int>((message >> 8) & 0x7F));
  }
  if (!accepted) return;

  if (bendHeld && status < 0xF0) {
    for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
      if (auto* stepRec = dynamic_cast<StepRecordInput*>(vcl::Screen->Forms(i))) {
        stepRec->MessageIn(message);
        break;
      }
    }
  }
  if (AppStatus != nullptr && AppStatus->MidiForward && AppStatus->MidiForwardWindow != 0) {
    vcl::SendMessage(reinterpret_cast<vcl::HWND>(AppStatus->MidiForwardWindow), kMsgMidiIn, Msg.WParam, Msg.LParam);
  }
  if (status == 0x90 && AppStatus != nullptr) AppStatus->LastNoteIn = static_cast<int32_t>((message >> 8) & 0xFF);
}

}  // namespace tw
