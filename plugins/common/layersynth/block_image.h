#pragma once
// The image of a layered synth's state block (Kalvex's TLayerSynthPatch,
// Dorine's TStringSynthPatch), which both lay out alike: byte 0, three
// reserved bytes, the four layers' parameter bytes, four master bytes, the
// two effect records and the Mix Mode. Read and written field by field; the
// live block's fields are read with relaxed loads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/os/byte_io.h"
#include "plugins/common/layersynth/layer_patch.h"
#include "plugins/common/synthground/relaxed.h"

namespace tw::layer {

constexpr size_t kBlockMasterBytes = 4;

// The block from bytes; false (out untouched) for any size but the block's.
template <class TBlock>
bool ReadBlockImage(const void* data, size_t size, TBlock& out) {
  static_assert(offsetof(TBlock, Effect1) == offsetof(TBlock, MasterLevel) + kBlockMasterBytes);
  if (data == nullptr || size != sizeof(TBlock)) return false;
  ByteReader r(data, size);
  TBlock p;
  r.U8(p.On);
  r.Bytes(p.Reserved, sizeof p.Reserved);
  r.Bytes(p.Layers, sizeof p.Layers);
  r.Bytes(&p.MasterLevel, kBlockMasterBytes);
  ReadEffectRecord(r, p.Effect1);
  ReadEffectRecord(r, p.Effect2);
  r.I32(p.MixMode);
  if (!r.Ok()) return false;
  out = p;
  return true;
}

// The live block into sizeof(TBlock) bytes.
template <class TBlock>
void WriteBlockImage(const TBlock& patch, uint8_t* out) {
  ByteWriter w;
  w.U8(LoadRelaxed(patch.On));
  for (const uint8_t& b : patch.Reserved) w.U8(LoadRelaxed(b));
  const uint8_t* layers = reinterpret_cast<const uint8_t*>(patch.Layers);
  for (size_t i = 0; i < sizeof patch.Layers; ++i) w.U8(LoadRelaxed(layers[i]));
  const uint8_t* master = &patch.MasterLevel;
  for (size_t i = 0; i < kBlockMasterBytes; ++i) w.U8(LoadRelaxed(master[i]));
  WriteEffectRecord(w, patch.Effect1);
  WriteEffectRecord(w, patch.Effect2);
  w.I32(LoadRelaxed(patch.MixMode));
  std::memcpy(out, w.Data().data(), std::min(w.Size(), sizeof(TBlock)));
}

}  // namespace tw::layer
