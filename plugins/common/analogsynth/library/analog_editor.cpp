#include "plugins/common/analogsynth/library/analog_editor.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/os/safe_file.h"
#include "platform/vcl/extctrls.h"
#include "plugins/common/analogsynth/library/analog_module.h"
#include "plugins/common/preset/pluglib.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::analog {

namespace {

// How often the window looks for values the audio side changed.
constexpr unsigned kRedrawPollMs = 40;

void WriteFactoryPresetsOnce(TAnalogKind kind) {
  const int count = FactoryPresetCount(kind);
  std::vector<std::string> texts;
  std::vector<plug::TFactoryPreset> presets;
  texts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TFactoryPreset& p = FactoryPreset(kind, i);
    uint8_t bytes[kPatchSize];
    WritePatch(p.Patch, bytes);
    texts.push_back(HexText(bytes, kPatchSize));
  }
  for (int i = 0; i < count; ++i) {
    presets.push_back({FactoryPreset(kind, i).Name, texts[static_cast<size_t>(i)].c_str()});
  }
  plug::WriteFactoryPresets(SectionName(kind), presets);
}

}  // namespace

TFo_VeskDisp::TFo_VeskDisp(TAnalogModuleBase& module) : TPlugEditor(module), synth_(module) {
  WriteFactoryPresetsOnce(module.Kind());
  redrawTimer_ = new vcl::TTimer(this);
  redrawTimer_->SetInterval(kRedrawPollMs);
  redrawTimer_->OnTimer = [this](vcl::TObject*) { RefreshControls(); };
  redrawTimer_->SetEnabled(true);
}

float TFo_VeskDisp::Value(int index) const {
  const TAnalogSynthPatch& p = synth_.State;
  if (index >= 0 && index < kValueCount) return LoadRelaxed(p.Values[index]);
  if (index == kValueCount) {
    const int32_t bits = LoadRelaxed(p.Active);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  return 0;
}

void TFo_VeskDisp::EditValue(int index, float value) {
  if (index < 0 || index >= kSettingCount) return;
  StoreRelaxed(synth_.State.Values[index], value);
  ApplyPatch();
}

void TFo_VeskDisp::ApplyPatch() { synth_.Recalculate(); }

void TFo_VeskDisp::SetDefaultPatch() {
  synth_.Edit([this] { synth_.Engine().SetDefaultPatch(); });
}

void TFo_VeskDisp::SetInitPatch() {
  synth_.Edit([this] { synth_.Engine().SetInitPatch(); });
}

bool TFo_VeskDisp::SavePatchFile(const std::string& path) const {
  uint8_t bytes[kPatchSize];
  WritePatch(synth_.State, bytes);
  return SaveFileAtomic(path, std::span<const uint8_t>(bytes, kPatchSize));
}

bool TFo_VeskDisp::LoadPatchFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t bytes[kPatchSize];
  const size_t got = std::fread(bytes, 1, kPatchSize, f);
  std::fclose(f);
  synth_.Edit([&] {
    uint8_t whole[kPatchSize];
    WritePatch(synth_.State, whole);
    std::memcpy(whole, bytes, got);
    TAnalogSynthPatch loaded;
    ReadPatch(whole, kPatchSize, loaded);
    CheckPatch(loaded);
    synth_.State = loaded;
  });
  if (Visible()) BlockChanged();
  return true;
}

bool TFo_VeskDisp::RefreshControls() {
  const uint32_t now = synth_.Engine().RedrawRequests.load(std::memory_order_relaxed);
  if (now == redrawSeen_) return false;
  redrawSeen_ = now;
  if (Visible()) Invalidate();
  return true;
}

}  // namespace tw::analog
