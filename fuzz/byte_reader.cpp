// Reads arbitrary bytes as a sequence of typed fields chosen by the input
// itself, so every read path meets short and odd-sized input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/byte_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::ByteReader r(data, size);
  std::string s;
  while (r.Ok() && !r.AtEnd()) {
    switch (r.ReadU8() % 8) {
      case 0: r.ReadU16(); break;
      case 1: r.ReadI32(); break;
      case 2: r.ReadI64(); break;
      case 3: r.ReadF64(); break;
      case 4: r.ShortString(s, 18); break;
      case 5: r.ShortString(s, 255); break;
      case 6: r.Skip(r.ReadU8()); break;
      default: r.Seek(r.Position() + r.ReadU16() % 64); break;  // forward only: the walk ends
    }
  }
  return 0;
}
