// Plexhost's audio side: a block of audio through the VST, and the MIDI
// queue with its held keys. Runs on the program's audio side: nothing here
// allocates, locks, logs or touches a file or a window; the scratch and the
// queue were made when the VST was loaded.

#include <algorithm>
#include <cstring>

#include "plugins/vsthost/float_control.h"
#include "plugins/vsthost/plexhost.h"

namespace tw {

using vst2::AEffect;

int32_t TPlexhost::PostWave(float** buffers, int32_t sampleRate, int32_t channels,
                            int32_t frames) {
  if (frames <= 0 || on_.load() == 0 || !EnterAudio()) return 0;
  SetPlexhostFloatControl();

  if (sampleRate != lastRate_.load() || frames != lastBlock_.load()) {
    Dispatch(vst2::effMainsChanged, 0, 0);
    if (sampleRate != lastRate_.load()) {
      Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
      lastRate_.store(sampleRate);
    }
    if (frames != lastBlock_.load()) {
      Dispatch(vst2::effSetBlockSize, 0, frames);
      lastBlock_.store(frames);
    }
    Dispatch(vst2::effMainsChanged, 0, 1);
  }

  // A requested program waits until every held note has been ended: the
  // release queues what fits, the rest goes in the next blocks.
  const bool programRequested = programPending_.load();
  if (programRequested) ReleaseHeldNotes();
  SendQueuedEvents();
  // The editor's idle time comes from the user-interface thread only (the
  // window's timer): drawing belongs there, not to the audio side.

  const bool wet = wet_.load() != 0;
  RunEffect(ChooseRunMode(wet), wet, buffers, std::max(channels, 0), frames);

  if (programRequested && heldCount_ == 0) {
    programPending_.store(false);
    const int program = static_cast<int8_t>(program_.load());
    if (HasProgram(program)) {
      Dispatch(vst2::effMainsChanged, 0, 0);
      Dispatch(vst2::effSetProgram, 0, program);
      Dispatch(vst2::effMainsChanged, 0, 1);
      programChanged_.store(true);
    }
  }
  LeaveAudio();
  return 0;
}

TPlexhost::RunMode TPlexhost::ChooseRunMode(bool wet) const {
  const AEffect& e = *effect_;
  const bool canReplace =
      (e.flags & vst2::effFlagsCanReplacing) != 0 && e.processReplacing != nullptr;
  if (wet && canReplace) return RunMode::kReplacing;
  if (e.process != nullptr) return RunMode::kAccumulating;
  // Without the accumulating call, processReplacing's output added onto the
  // copies of the input gives the same sum.
  if (canReplace && hasSums_) return RunMode::kReplacingSummed;
  return RunMode::kNone;
}

void TPlexhost::RunEffect(RunMode mode, bool wet, float** buffers, int32_t channels,
                          int32_t frames) {
  if (mode == RunMode::kNone) return;  // nothing to call: the audio passes
  AEffect* e = effect_;
  for (int32_t done = 0; done < frames; done += kPlexScratchFrames) {
    const int32_t n = std::min(frames - done, kPlexScratchFrames);
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    // Every input and every output starts as a copy of its host channel, or
    // as silence where the host has no such channel.
    auto prefill = [&](float* to, int32_t channel) {
      if (channel < channels) {
        std::memcpy(to, buffers[channel] + done, bytes);
      } else {
        std::memset(to, 0, bytes);
      }
    };
    for (int32_t i = 0; i < numInputs_; ++i) prefill(inputs_[i], i);
    for (int32_t i = 0; i < numOutputs_; ++i) prefill(outputs_[i], i);
    switch (mode) {
      case RunMode::kReplacing:
        e->processReplacing(e, inputs_.get(), outputs_.get(), n);
        break;
      case RunMode::kAccumulating:
        e->process(e, inputs_.get(), outputs_.get(), n);
        break;
      case RunMode::kReplacingSummed:
        for (int32_t i = 0; i < numOutputs_; ++i) std::memset(sums_[i], 0, bytes);
        e->processReplacing(e, inputs_.get(), sums_.get(), n);
        for (int32_t i = 0; i < numOutputs_; ++i) {
          float* out = outputs_[i];
          const float* sum = sums_[i];
          for (int32_t f = 0; f < n; ++f) out[f] += sum[f];
        }
        break;
      case RunMode::kNone:
        break;
    }
    for (int32_t i = 0; i < std::min(numOutputs_, channels); ++i) {
      std::memcpy(buffers[i] + done, outputs_[i], bytes);
    }
  }
  if (wet) {
    for (int32_t i = numOutputs_; i < channels; ++i) {
      std::memset(buffers[i], 0, static_cast<size_t>(frames) * sizeof(float));
    }
  }
}

void TPlexhost::PostMIDIMessage(uint32_t message) {
  if (!EnterAudio()) return;
  QueueMidiEvent(message);
  LeaveAudio();
}

void TPlexhost::QueueMidiEvent(uint32_t message) {
  if (queued_ >= kPlexMidiQueueSize) return;  // the block's queue is full: dropped
  const auto status = static_cast<uint8_t>(message);
  const auto data1 = static_cast<uint8_t>(message >> 8);
  const auto data2 = static_cast<uint8_t>(message >> 16);
  vst2::VstMidiEvent& ev = midiQueue_[queued_];
  ev = {};
  ev.type = vst2::kVstMidiType;
  ev.byteSize = static_cast<int32_t>(sizeof(vst2::VstMidiEvent) - 2 * sizeof(int32_t));
  ev.midiData[0] = status;
  ev.midiData[1] = data1;
  ev.midiData[2] = data2;
  ev.noteOffVelocity = 64;

  // A note-on with velocity 0 ends a note like a note-off, as keyboards send it.
  const int kind = status & 0xF0;
  if ((kind == 0x80 || kind == 0x90) && data1 < 128) {
    uint8_t& held = heldKeys_[status & 15][data1];
    if (kind == 0x90 && data2 != 0) {
      if (held < 255) {
        ++held;
        ++heldCount_;
      }
    } else if (held > 0) {
      --held;
      --heldCount_;
    }
  }
  ++queued_;
}

void TPlexhost::ReleaseHeldNotes() {
  for (int note = 0; note < 128 && heldCount_ > 0; ++note) {
    for (int channel = 0; channel < 16; ++channel) {
      while (heldKeys_[channel][note] > 0) {
        if (queued_ >= kPlexMidiQueueSize) return;  // the rest go in the next block
        QueueMidiEvent(0x10080u | static_cast<uint32_t>(note) << 8 | static_cast<uint32_t>(channel));
      }
    }
  }
}

void TPlexhost::SendQueuedEvents() {
  if (queued_ == 0) return;
  eventBlock_.numEvents = queued_;
  eventBlock_.reserved = 0;
  for (int32_t i = 0; i < queued_; ++i) {
    eventBlock_.events[i] = reinterpret_cast<vst2::VstEvent*>(&midiQueue_[i]);
  }
  Dispatch(vst2::effProcessEvents, 0, 0, &eventBlock_);
  queued_ = 0;
}

}  // namespace tw
