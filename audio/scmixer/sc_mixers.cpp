/*
 * Holds the whole state of the sound cards' mixer controls as strips, reads it from and writes it
 * to the drivers, and keeps named copies of it as presets. TSCMix::Create walks each open mixer's
 * destination and source lines into strips whose controls keep a driver value, a previous value
 * and a range. ReadPosition, WritePosition and ApplyAll move values between the drivers and those
 * controls, and only switch and signed kinds ever reach a driver. SaveToFile and LoadFromFile
 * stream the values, matching strips again by manufacturer and product id and controls by id.
 * TSCMixers owns the open handles, the live mix and the presets, and bumps a change counter on
 * each edit.
 */
#include "audio/scmixer/sc_mixers.h"

#include <algorithm>
#include <cmath>

namespace tw {

// The switch sorts every listed type into 0, 2 or -1. Any type it does not list falls to the
// default and gets 1, so it is kept but read as 0 and never written.
int MixControlKind(MixerControlType type) {
  using T = MixerControlType;
  switch (type) {
    case T::kBoolean: case T::kOnOff: case T::kMute: case T::kMono: case T::kLoudness: case T::kStereoEnh:
    case T::kButton:
      return 0;
    case T::kSigned: case T::kDecibels: case T::kSlider: case T::kPan: case T::kQSoundPan:
      return 2;
    case T::kBooleanMeter: case T::kSignedMeter: case T::kPeakMeter: case T::kUnsignedMeter: case T::kUnsigned:
    case T::kFader: case T::kVolume: case T::kBass: case T::kTreble: case T::kEqualizer: case T::kMicroTime:
    case T::kMilliTime: case T::kSingleSelect: case T::kMux: case T::kMultipleSelect: case T::kMixer:
      return -1;
    default:
      return 1;
  }
}

// Only these two ranks differ from 0, so SortControls moves Volume to the front of a strip and
// Mute next to it.
int MixControlRank(MixerControlType type) {
  if (type == MixerControlType::kVolume) return 100;
  if (type == MixerControlType::kMute) return 99;
  return 0;
}

namespace {

// nearest(v) (ties to even) as an int64, saturated; a NaN gives 0.
int64_t NearestInt64(double v) {
  // A NaN would make the cast below undefined, so it is mapped to 0 first.
  if (std::isnan(v)) return 0;
  v = std::nearbyint(v);
  // 9223372036854775807.0 rounds to 2^63 as a double, so any rounded value at or beyond either end
  // saturates instead of being cast out of range.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// A driver's value as the control's kind reads it.
int64_t DriverValue(const TMixControl& c, int64_t fallback) {
  const int kind = MixControlKind(c.type);
  // Kinds 1 and -1 never query the driver and read as 0.
  if (kind != 0 && kind != 2) return 0;
  int64_t v = 0;
  // When the driver call fails, the caller's fallback is returned; ReadPosition passes the current
  // value, so a failed read leaves it as it was.
  return mixerGetControlDetails(c.mixer, static_cast<uint32_t>(c.id), v) == MIXER_NOERROR ? v : fallback;
}

// Writes a value to the driver, only for kinds 0 and 2.
void WriteDriver(const TMixControl& c, int64_t value) {
  const int kind = MixControlKind(c.type);
  if (kind == 0 || kind == 2) mixerSetControlDetails(c.mixer, static_cast<uint32_t>(c.id), value);
}

// A deep copy: each control is copied into its own new object, so a preset and the live mix never
// share controls. The mixer handles are shared as they are.
std::unique_ptr<TMixStrip> CopyStrip(const TMixStrip& s) {
  auto copy = std::make_unique<TMixStrip>();
  copy->name = s.name;
  copy->kind = s.kind;
  copy->mixer = s.mixer;
  copy->manufacturerId = s.manufacturerId;
  copy->productId = s.productId;
  for (const auto& c : s.controls) copy->controls.push_back(std::make_unique<TMixControl>(*c));
  return copy;
}

// A strip of a line with its kept controls read from the driver.
std::unique_ptr<TMixStrip> LineStrip(MixerHandle* mixer, const MixerCaps& caps, int32_t kind, int destination,
                                     int source) {
  auto strip = std::make_unique<TMixStrip>();
  strip->kind = kind;
  strip->mixer = mixer;
  strip->manufacturerId = static_cast<int16_t>(caps.manufacturerId);
  strip->productId = static_cast<int16_t>(caps.productId);
  MixerLine line;
  // When the line info or the control list cannot be read, the strip still comes back, with no
  // name or no controls, and Create appends it all the same.
  if (mixerGetLineInfo(mixer, destination, source, line) != MIXER_NOERROR) return strip;
  strip->name = line.name;
  std::vector<MixerControlInfo> controls;
  if (mixerGetLineControls(mixer, destination, source, controls) != MIXER_NOERROR) return strip;
  for (const MixerControlInfo& info : controls) {
    // Kind -1 controls (meters, faders, selects and the like) are never kept in a strip.
    if (MixControlKind(info.type) == -1) continue;
    if (!strip->AddControl(info.name.substr(0, kMixControlNameChars), static_cast<int32_t>(info.id), info.minimum,
                           info.maximum, 0, info.type)) {
      break;  // a strip holds 16 controls
    }
    // Reads the new control at once: previous becomes 0 (the value AddControl gave it) and value
    // becomes the driver's, so a freshly built control reports itself as changed whenever the
    // driver holds something other than 0.
    TSCMix::ReadPosition(*strip->controls.back(), true);
  }
  return strip;
}

}  // namespace

// ---- TMixStrip

bool TMixStrip::AddControl(const std::string& controlName, int32_t id, int64_t minimum, int64_t maximum,
                           int64_t value, MixerControlType type) {
  // At 16 controls the call adds nothing and returns false.
  if (ControlCount() >= kMaxStripControls) return false;
  auto c = std::make_unique<TMixControl>();
  c->name = controlName;
  c->id = id;
  c->type = type;
  c->value = value;
  c->previous = value;
  c->minimum = minimum;
  c->maximum = maximum;
  // The control carries the strip's handle, so the strip's mixer must be set before any control is
  // added.
  c->mixer = mixer;
  controls.push_back(std::move(c));
  return true;
}

// ---- TSCMix

std::unique_ptr<TSCMix> TSCMix::Create(const std::vector<MixerHandle*>& mixers) {
  auto mix = std::make_unique<TSCMix>();
  auto add = [&](std::unique_ptr<TMixStrip> s) {
    // Strips past kMaxMixStrips are dropped without notice, although LineStrip has already queried
    // the driver for them.
    if (mix->StripCount() < kMaxMixStrips) mix->strips.push_back(std::move(s));
  };
  for (MixerHandle* mixer : mixers) {
    MixerCaps caps;
    // The result of the caps query is not checked; the device strip is appended whatever it
    // returned.
    mixerGetDevCaps(mixerDevice(mixer), caps);
    auto device = std::make_unique<TMixStrip>();
    device->name = caps.productName;
    device->kind = kStripDevice;
    device->mixer = mixer;
    device->manufacturerId = static_cast<int16_t>(caps.manufacturerId);
    device->productId = static_cast<int16_t>(caps.productId);
    add(std::move(device));
    for (int d = 0; d < caps.destinations; ++d) {
      MixerLine line;
      // A destination whose info cannot be read is skipped together with all its sources.
      if (mixerGetLineInfo(mixer, d, -1, line) != MIXER_NOERROR) continue;
      add(LineStrip(mixer, caps, kStripDestination, d, -1));
      for (int s = 0; s < line.connections; ++s) add(LineStrip(mixer, caps, kStripSource, d, s));
    }
  }
  // Sorting happens once, after all strips are built, so every strip gets Volume first and Mute
  // second.
  mix->SortControls();
  return mix;
}

std::unique_ptr<TSCMix> TSCMix::CreateCopy() const {
  auto copy = std::make_unique<TSCMix>();
  copy->Assign(*this);
  return copy;
}

void TSCMix::Assign(const TSCMix& other) {
  // Without this test, clearing our own strips would also empty other before it is copied.
  if (&other == this) return;
  strips.clear();
  for (const auto& s : other.strips) strips.push_back(CopyStrip(*s));
  mixName = other.mixName;
}

int32_t TSCMix::StripKind(int strip) const {
  // Out-of-range indexes return -1 here, an empty name and 0 controls below, rather than touching
  // the vector.
  return strip >= 0 && strip < StripCount() ? strips[static_cast<size_t>(strip)]->kind : -1;
}

std::string TSCMix::StripName(int strip) const {
  return strip >= 0 && strip < StripCount() ? strips[static_cast<size_t>(strip)]->name : std::string();
}

int TSCMix::ControlCount(int strip) const {
  return strip >= 0 && strip < StripCount() ? strips[static_cast<size_t>(strip)]->ControlCount() : 0;
}

TMixControl* TSCMix::Control(int strip, int control) const {
  // ControlCount returns 0 for a bad strip index, so this one test rejects bad strip and bad
  // control indexes alike.
  if (control < 0 || control >= ControlCount(strip)) return nullptr;
  return strips[static_cast<size_t>(strip)]->controls[static_cast<size_t>(control)].get();
}

MixerControlType TSCMix::ControlType(int strip, int control) const {
  const TMixControl* c = Control(strip, control);
  return c ? c->type : MixerControlType::kCustom;
}

bool TSCMix::ControlChanged(int strip, int control) const {
  const TMixControl* c = Control(strip, control);
  return c && IsChanged(*c);
}

float TSCMix::ReadPosition(TMixControl& c, bool fromDriver) {
  if (fromDriver) {
    // Shifting the value into previous first lets IsChanged report whether this read moved it.
    c.previous = c.value;
    c.value = DriverValue(c, c.value);
  }
  // The range is taken in double so that maximum - minimum cannot overflow int64. Example: min
  // -10, max 10, value 5 gives 15 / 20 = 0.75.
  const double range = static_cast<double>(c.maximum) - static_cast<double>(c.minimum);
  if (range == 0) return 0.0f;
  return static_cast<float>((static_cast<double>(c.value) - static_cast<double>(c.minimum)) / range);
}

int64_t TSCMix::WritePosition(TMixControl& c, bool raw, float x) {
  if (raw) {
    // In raw mode x is a driver value, not a position: x = 3.7 sends 4, and value and previous are
    // left alone.
    const int64_t v = NearestInt64(x);
    WriteDriver(c, v);
    return v;
  }
  // Example: min 0, max 65535, x 0.5 gives 32767.5, which nearbyint rounds to even as 32768.
  const double target =
      static_cast<double>(c.minimum) + (static_cast<double>(c.maximum) - static_cast<double>(c.minimum)) * x;
  // The clamp uses the smaller and larger bound, so a control whose minimum exceeds its maximum
  // still gets a value inside its range.
  c.value = std::clamp(NearestInt64(target), std::min(c.minimum, c.maximum), std::max(c.minimum, c.maximum));
  c.previous = c.value;
  WriteDriver(c, c.value);
  return c.value;
}

void TSCMix::ReadAll() {
  for (auto& s : strips) {
    for (auto& c : s->controls) ReadPosition(*c, true);
  }
}

void TSCMix::ApplyAll() {
  for (auto& s : strips) {
    for (auto& c : s->controls) {
      // Straight to the driver as the 64-bit value it is, within its range.
      WriteDriver(*c, std::clamp(c->value, std::min(c->minimum, c->maximum), std::max(c->minimum, c->maximum)));
      // Skipped at INT64_MAX so the increment cannot overflow.
      c->value += c->value < INT64_MAX ? 1 : 0;
    }
  }
}

void TSCMix::SaveToFile(ByteWriter& w) const {
  // A name longer than 255 characters is cut to 255 by this call.
  w.ShortString(mixName, 255);
  w.I32(StripCount());
  for (const auto& s : strips) {
    w.I16(s->manufacturerId);
    w.I16(s->productId);
    w.I32(s->ControlCount());
    for (const auto& c : s->controls) {
      w.I32(c->id);
      w.I64(c->value);
    }
  }
}

bool TSCMix::LoadFromFile(ByteReader& r, bool apply) {
  struct Entry {
    int16_t manufacturer, product;
    int32_t id;
    int64_t value;
  };
  std::vector<Entry> entries;
  std::string name;
  int32_t stripCount = 0;
  // Each strip takes at least 8 bytes, each control 12: counts that do not
  // fit what remains are refused before anything is read into memory.
  if (!r.ShortString(name, 255) || !r.I32(stripCount) || stripCount < 0 ||
      static_cast<uint64_t>(stripCount) * 8 > r.Remaining()) {
    r.Fail();
    return false;
  }
  // The strip count was checked against the bytes left; each control count is checked the same way
  // before its controls are read.
  for (int32_t s = 0; s < stripCount; ++s) {
    int16_t manufacturer = 0, product = 0;
    int32_t controls = 0;
    if (!r.I16(manufacturer) || !r.I16(product) || !r.I32(controls) || controls < 0 ||
        static_cast<uint64_t>(controls) * 12 > r.Remaining()) {
      r.Fail();
      return false;
    }
    for (int32_t c = 0; c < controls; ++c) {
      Entry e{manufacturer, product, 0, 0};
      if (!r.I32(e.id) || !r.I64(e.value)) {
        r.Fail();
        return false;
      }
      entries.push_back(e);
    }
  }
  // Values are handed on only after the whole stream has parsed, so a stream cut short changes no
  // control and no driver.
  for (const Entry& e : entries) SetStoredValue(e.manufacturer, e.product, apply, e.value, e.id);
  // With apply, the values go only to the drivers, so the live name stays too.
  if (!apply) mixName = name;
  return true;
}

void TSCMix::SetStoredValue(int16_t manufacturerId, int16_t productId, bool apply, int64_t value,
                            int32_t controlId) {
  for (auto& s : strips) {
    // Every strip that matches the pair gets the value, so two cards of the same model both take
    // it.
    if (s->manufacturerId != manufacturerId || s->productId != productId) continue;
    for (auto& c : s->controls) {
      if (c->id != controlId) continue;
      // A stored value outside the control's current range is pulled to the nearer bound.
      const int64_t v = std::clamp(value, std::min(c->minimum, c->maximum), std::max(c->minimum, c->maximum));
      if (apply) {
        WriteDriver(*c, v);
      } else {
        c->value = v;
      }
    }
  }
}

void TSCMix::SortControls() {
  for (auto& s : strips) {
    auto& cs = s->controls;
    for (size_t i = 0; i < cs.size(); ++i) {
      for (size_t j = i + 1; j < cs.size(); ++j) {
        // Swaps whenever a later control ranks higher. Example: ranks 0, 99, 100 become 99, 0,
        // 100, then 100, 0, 99, then 100, 99, 0. Controls of equal rank may change their order.
        if (MixControlRank(cs[j]->type) > MixControlRank(cs[i]->type)) std::swap(cs[i], cs[j]);
      }
    }
  }
}

// ---- TSCMixers

TSCMixers::TSCMixers(uintptr_t window, bool openDevices) : window_(window) {
  if (openDevices) {
    // At most kMaxOpenMixers devices are tried; a device that fails to open is left out, so
    // mixers_ indexes need not match device numbers.
    const int count = std::min(mixerGetNumDevs(), kMaxOpenMixers);
    for (int d = 0; d < count; ++d) {
      MixerHandle* h = nullptr;
      if (mixerOpen(&h, d, window) == MIXER_NOERROR && h != nullptr) mixers_.push_back(h);
    }
    live_ = TSCMix::Create(mixers_);
  } else {
    live_ = std::make_unique<TSCMix>();
  }
  // Construction already counts as one change, so the counter starts at 1.
  Changed();
}

TSCMixers::~TSCMixers() {
  // Every mix is dropped before the handles that its controls point to are closed.
  presets_.clear();
  live_.reset();
  for (MixerHandle* h : mixers_) mixerClose(h);
}

void TSCMixers::ClearMixes() {
  presets_.clear();
  Changed();
}

void TSCMixers::StoreMix(const std::string& name) {
  live_->mixName = name;
  bool stored = false;
  for (auto& p : presets_) {
    // The loop does not stop at the first match: every preset of that name is overwritten.
    if (p->mixName == name) {
      p->Assign(*live_);
      stored = true;
    }
  }
  // The live mix already holds the new name, so the copy carries it too.
  if (!stored) presets_.push_back(live_->CreateCopy());
  Changed();
}

void TSCMixers::RecallMix(const std::string& name) {
  for (auto& p : presets_) {
    if (p->mixName == name) {
      live_->Assign(*p);
      // ApplyAll also adds 1 to every stored value, so the live values no longer equal the
      // preset's afterwards.
      live_->ApplyAll();
      Changed();
      return;
    }
  }
}

void TSCMixers::DeleteMix(const std::string& name) {
  for (auto it = presets_.begin(); it != presets_.end(); ++it) {
    if ((*it)->mixName == name) {
      // Only the first preset of the name goes; the return is needed because the erase invalidates
      // the iterator.
      presets_.erase(it);
      Changed();
      return;
    }
  }
}

void TSCMixers::AddMix(std::unique_ptr<TSCMix> mix) {
  // A null mix is ignored and does not bump the change counter.
  if (!mix) return;
  presets_.push_back(std::move(mix));
  Changed();
}

void TSCMixers::FillCombo(std::string& text, std::vector<std::string>& items) const {
  // The live mix's name is the combo's text even when no preset carries it.
  text = live_->mixName;
  items.clear();
  for (const auto& p : presets_) items.push_back(p->mixName);
}

}  // namespace tw
