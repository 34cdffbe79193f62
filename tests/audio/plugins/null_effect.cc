/*
 * Implements the null effect's module hooks and its editor. InitDefaults fills the block,
 * CheckState holds any block to its ranges, and Rebuild copies Gain and LingerMicros into private
 * settings, so Process uses only what the last successful Rebuild copied. Process busy-waits the
 * linger time, scales each channel and counts the run. The atomic counters let tests watch
 * rebuilds and DSP calls from any thread. The editor's two buttons go to the base editor's power
 * and library actions, and the editor writes the factory presets the first time it is shown.
 */
#include "tests/audio/plugins/null_effect.h"

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "platform/vcl/stdctrls.h"
#include "plugins/common/preset/pluglib.h"

namespace twtest {

namespace {

// The Reserved[0] value that makes Rebuild throw.
constexpr uint8_t kThrowMark = 0xEE;

// A factory preset: gain 0.5, power on.
constexpr tw::plug::TFactoryPreset kFactoryPresets[] = {{"Half", "0000003F0000000001000000"}};

class NullEditor : public tw::plug::TPlugEditor {
 public:
  explicit NullEditor(NullModule& module) : TPlugEditor(module) {
    SetClientSize(120, 40);
    auto* power = new tw::vcl::TButton(this);
    power->SetParent(this);
    power->SetBounds(8, 8, 48, 24);
    power->SetCaption("POW");
    power->OnClick = [this](tw::vcl::TObject*) { TogglePower(); };
    auto* library = new tw::vcl::TButton(this);
    library->SetParent(this);
    library->SetBounds(64, 8, 48, 24);
    library->SetCaption("LIB");
    library->OnClick = [this](tw::vcl::TObject*) { OpenLibrary(); };
  }

 protected:
  // The presets are written only on this editor's first show; later shows skip it.
  void BeforeShow() override {
    if (!shownOnce_) {
      shownOnce_ = true;
      tw::plug::WriteFactoryPresets(Module().Description().RegistrySection, kFactoryPresets);
    }
  }

 private:
  bool shownOnce_ = false;
};

}  // namespace

// Defaults are gain 1, no linger and power on, with Reserved zeroed so the throw mark is off.
void NullModule::InitDefaults() { State = TNullState{1.0f, 0, 1, {0, 0, 0}}; }

void NullModule::CheckState(TNullState& block) {
  // The negated comparison also catches NaN, which fails every comparison: NaN and -1 both become
  // 0, and 9 becomes 4.
  if (!(block.Gain >= 0.0f)) block.Gain = 0.0f;  // NaN too
  if (block.Gain > 4.0f) block.Gain = 4.0f;
  if (block.LingerMicros < 0) block.LingerMicros = 0;
  if (block.LingerMicros > 200000) block.LingerMicros = 200000;
  // Any nonzero power byte becomes 1.
  block.Power = block.Power != 0 ? 1 : 0;
}

bool NullModule::Rebuild(int32_t rate, bool mayAllocate) {
  (void)rate;
  // Refusal happens only when the caller forbids allocation. The settings keep their old values,
  // and each refusal is counted for the tests.
  if (!mayAllocate && RefuseAudioRebuild.load()) {
    AudioRebuildsRefused.fetch_add(1);
    return false;
  }
  // Throws before any setting changes, so a failed rebuild leaves the previous gain and linger in
  // place.
  if (State.Reserved[0] == kThrowMark) throw std::runtime_error("the null effect's rebuild fails");
  gain_ = State.Gain;
  lingerMicros_ = State.LingerMicros;
  Rebuilds.fetch_add(1);
  return true;
}

void NullModule::Process(tw::plug::TWavBuffer* channels, int channelCount) {
  DspInside.store(1);
  if (lingerMicros_ > 0) {
    // A busy-wait rather than a sleep keeps DspInside at 1 for the whole linger, so a test can
    // catch a call inside the DSP.
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(lingerMicros_);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
  for (int c = 0; c < channelCount; ++c) channels[c].Scale(gain_);
  // ClearDsp resets this count.
  ++blocksSinceClear_;
  DspRuns.fetch_add(1);
  DspInside.store(0);
}

tw::plug::TPlugEditor* NullModule::CreateEditor() {
  return tw::vcl::CreateForm<NullEditor>(*this);
}

}  // namespace twtest
