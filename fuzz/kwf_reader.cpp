// Audio project files (".kwf") and combined song files (".twf": a sequence
// file, then an audio project file) of any content: a file that reads leaves
// a content whose records hold what the project allows, and writing it,
// reading that and writing again gives the same bytes. The old versions'
// parameters go through the effect runtime's upgrade; the stored mixes are
// made over the virtual mixer. No plug-in is registered, so every stored
// plug-in is one that is not found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fresh_object.h"

#include "audio/plugin_host.h"
#include "audio/project_file/kwf_file.h"
#include "core/files/rwf_file.h"
#include "core/files/song_files.h"
#include "core/playback/engine_state.h"
#include "core/ports/midi_scenes.h"
#include "core/song/song_model.h"
#include "effects/effect_states.h"

namespace {

struct World {
  tw::EngineShared engine;
  tw::EffectStates effects{engine, ""};
  tw::PluginHost host;
  tw::TSCMixers mixers{0, true};
};

World& TheWorld() {
  static World* w = new World;  // for the whole run
  return *w;
}

FreshObject<tw::KwfContent> gContent, gAgain;
FreshObject<tw::Song> gSong;
FreshObject<tw::TDVDGroup> gScene;

bool Read(tw::ByteReader& r, tw::KwfContent& out) {
  World& w = TheWorld();
  tw::KwfReadTools tools;
  tools.host = &w.host;
  tools.effects = &w.effects;
  tools.mixers = &w.mixers;
  return tw::ReadKwf(r, tools, out);
}

// What the reader promises of a content it accepts.
void CheckContent(const tw::KwfContent& c) {
  const tw::AudioLayer& L = *c.layer;
  if (!L.BusesExist || c.head.SampleRate <= 0 || c.head.SurroundMode < 0 || c.head.SurroundMode > 3) std::abort();
  auto step = [](int32_t v) { return v >= 0 && v <= 256; };
  for (int t = 0; t < tw::kAudioTrackCount; ++t) {
    const tw::TATrackData* rec = L.Track(t);
    if (rec == nullptr) continue;
    if (!step(rec->Volume)) std::abort();
    for (int s = 0; s < tw::kSendCount; ++s)
      if (!step(rec->Sends[s])) std::abort();
    for (const tw::TEffectSlot& slot : rec->Slots)
      // None is registered: a plug-in slot stands only as its stored record,
      // with nothing loaded.
      if (slot.EffectType == tw::EFX_PLUGIN && !tw::PluginNotLoaded(slot.Plug)) std::abort();
  }
  for (int b = -tw::kMasterCount; b < tw::kBusCount; ++b)
    if (!step(L.Bus(b)->Volume)) std::abort();
  for (int i = 0; i < L.Events.Count(); ++i) {
    const tw::TAEvent& e = *L.Events.GetItem(i);
    if (!tw::IsValidTrack(e.Track) || (i > 0 && L.Events.GetItem(i - 1)->Start > e.Start)) std::abort();
  }
  if (L.Entries.Count() > tw::kMaxAudioEntries) std::abort();
  if (!c.loadedPlugins.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::ByteReader r(data, size);
  if (tw::IsRwfMagic({data, size})) {
    const auto songLease = gSong.Make();
    const auto sceneLease = gScene.Make();
    tw::ResetSongToNew(*songLease);
    tw::SongFileTransport transport;
    if (!tw::ReadRwf(r, *songLease, transport, *sceneLease)) return 0;
  }
  const auto contentLease = gContent.Make();
  tw::KwfContent& content = *contentLease;
  if (!Read(r, content)) return 0;
  CheckContent(content);

  // A file without sound-card mixes leaves the live mixer's values as they
  // are, and the next save writes them: so does the first write here.
  tw::KwfSource source = content.Source();
  if (source.liveMix == nullptr) source.liveMix = &TheWorld().mixers.Current();
  tw::ByteWriter first;
  tw::WriteKwf(first, source);
  const auto againLease = gAgain.Make();
  tw::ByteReader r2(first.Data());
  if (!Read(r2, *againLease) || !r2.AtEnd()) std::abort();
  tw::ByteWriter second;
  tw::WriteKwf(second, againLease->Source());
  if (first.Data() != second.Data()) std::abort();
  return 0;
}
