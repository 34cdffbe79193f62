// The MIDI gate of a synth library on the shell, with a recording engine in
// place of the sound: what reaches the engine, and in which order, while the
// rate is unknown and while the user-interface side holds the synth.
#include <gtest/gtest.h>

#include <vector>

#include "plugins/common/analogsynth/library/analog_module.h"
#include "platform/vcl/testkit/testkit.h"
#include "tests/plugins/analogsynth/analog_test_support.h"
#include "tests/support/temp_home.h"

namespace tw::analog {
namespace {

class TRecordingEngine final : public TAnalogEngine {
 public:
  explicit TRecordingEngine(TAnalogSynthPatch& patch) : TAnalogEngine(TAnalogKind::Pelmor, patch) {}
  void ApplyPatch() override {}
  int Midi(uint32_t msg) override {
    Received.push_back(msg);
    return kNothing;
  }
  void Render(float**, int32_t, int32_t) override {}
  int SoundingVoices() const override { return 0; }
  std::vector<uint32_t> Received;
};

class TRecordingSynth final : public TAnalogModule<TRecordingEngine> {
 public:
  static constexpr plug::TPlugDescription kDescription = plug::LibraryDescription("Pelmor");
  TRecordingSynth() : TAnalogModule(kDescription, TAnalogKind::Pelmor) {}

 protected:
  plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

class AnalogModuleGate : public ::testing::Test {
 protected:
  AnalogModuleGate() { synth.StartUp(nullptr, nullptr); }
  void Block() {
    float x[64] = {};
    float* chans[1] = {x};
    synth.EntryPostWave(chans, 48000, 1, 64);
  }
  std::vector<uint32_t>& Received() { return synth.OwnEngine().Received; }
  TRecordingSynth synth;
};

TEST_F(AnalogModuleGate, NoteBeforeTheFirstRateNeverArrives) {
  synth.EntryPostMIDIMessage(Msg(0x90, 60, 100));
  Block();
  EXPECT_TRUE(Received().empty());
  synth.EntryPostMIDIMessage(Msg(0x90, 61, 100));
  EXPECT_EQ(Received(), std::vector<uint32_t>{Msg(0x90, 61, 100)});
}

// While held for a recalculation messages wait; they arrive in order at the
// next audio-side call, and past a full ring only what ends sound is kept.
TEST_F(AnalogModuleGate, HeldMessagesWaitInOrderAndWhatEndsSoundIsKept) {
  Block();  // the rate
  plug::TPlugGuard::THold previous;
  bool taken = false;
  ASSERT_EQ(synth.Guard().TakeHold(previous, taken), plug::TPlugGuard::TTake::kTaken);
  std::vector<uint32_t> sent;
  for (uint32_t i = 0; i < TMidiGate::kRingSize; ++i) {
    sent.push_back(Msg(0x90, i % 128, 1 + i % 127));
    synth.EntryPostMIDIMessage(sent.back());
  }
  synth.EntryPostMIDIMessage(Msg(0x90, 70, 100));  // dropped
  synth.EntryPostMIDIMessage(Msg(0x80, 64, 0));
  synth.EntryPostMIDIMessage(Msg(0x80, 64, 0));
  for (uint32_t c : {120u, 121u, 123u}) synth.EntryPostMIDIMessage(Msg(0xB0, c, 0));
  synth.EntryPostMIDIMessage(Msg(0xB0, 64, 0));
  Block();  // still held: nothing arrives
  EXPECT_TRUE(Received().empty());
  synth.Guard().ReleaseHold(plug::TPlugGuard::kFree);
  synth.EntryPostMIDIMessage(Msg(0xE0, 0, 64));  // the next call drains the gate first
  for (uint32_t m : {Msg(0x80, 64, 0), Msg(0x80, 64, 0), Msg(0xB0, 120, 0), Msg(0xB0, 121, 0),
                     Msg(0xB0, 123, 0), Msg(0xB0, 64, 0), Msg(0xE0, 0, 64)}) {
    sent.push_back(m);
  }
  EXPECT_EQ(Received(), sent);
}

}  // namespace
}  // namespace tw::analog
