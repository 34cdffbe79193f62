// Any bytes into the SetData of Pelmor and of Quillet, then a note: two
// blocks while it sounds, its note-off, two blocks of the release. The
// libraries' modules run in-process without their window.
#include <cstddef>
#include <cstdint>

#include "plugins/common/analogsynth/library/analog_module.h"

namespace {

// A module of the given engine whose CreateEditor returns null, so each module here is built and
// run without an editor window.
template <class TEngine>
class TWindowless final : public tw::analog::TAnalogModule<TEngine> {
 public:
  TWindowless(const tw::plug::TPlugDescription& d, tw::analog::TAnalogKind kind)
      : tw::analog::TAnalogModule<TEngine>(d, kind) {}

 protected:
  tw::plug::TPlugEditor* CreateEditor() override { return nullptr; }
};

constexpr tw::plug::TPlugDescription kPelmor = tw::plug::LibraryDescription("Pelmor");
constexpr tw::plug::TPlugDescription kQuillet = tw::plug::LibraryDescription("Quillet");

void Play(tw::analog::TAnalogModuleBase& m, const uint8_t* data, size_t size) {
  m.EntrySetData(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
  float left[256] = {}, right[256] = {};
  float* chans[2] = {left, right};
  // The status byte sits in the low byte, the note in the second and the velocity in the third:
  // 0x90 | 60 << 8 | 100 << 16 is 0x643C90, a note-on of middle C at velocity 100.
  m.EntryPostMIDIMessage(0x90 | 60 << 8 | 100 << 16);
  m.EntryPostWave(chans, 48000, 2, 256);
  m.EntryPostWave(chans, 48000, 2, 256);
  // The note-off for the same note has velocity 0, so it is 0x3C80.
  m.EntryPostMIDIMessage(0x80 | 60 << 8);
  m.EntryPostWave(chans, 48000, 2, 256);
  m.EntryPostWave(chans, 48000, 2, 256);
  // Control change 123 is All Notes Off in MIDI; the modules are kept from one input to the next.
  m.EntryPostMIDIMessage(0xB0 | 123 << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made and started once for the whole run and never deleted, so what an input leaves in a
  // module's state carries into the next input.
  static TWindowless<tw::analog::TPelmorEngine>* pelmor = [] {
    auto* m = new TWindowless<tw::analog::TPelmorEngine>(kPelmor, tw::analog::TAnalogKind::Pelmor);
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  static TWindowless<tw::analog::TQuilletEngine>* quillet = [] {
    auto* m = new TWindowless<tw::analog::TQuilletEngine>(kQuillet, tw::analog::TAnalogKind::Quillet);
    m->StartUp(nullptr, nullptr);
    return m;
  }();
  Play(*pelmor, data, size);
  Play(*quillet, data, size);
  return 0;
}
