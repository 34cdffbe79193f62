#include "platform/rt/relaxed_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace tw {
namespace {

// Both directions at every width, on a block aligned to it and on one that
// is not (which is then taken byte by byte): the bytes arrive as they were.
TEST(RelaxedFields, CopiesEveryByteAtEveryWidthAndAlignment) {
  for (size_t width : {1u, 2u, 4u, 8u, 3u}) {
    for (size_t offset : {0u, 1u}) {
      alignas(8) std::array<uint8_t, 72> shared{};
      std::array<uint8_t, 64> bytes{};
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
      StoreFieldsRelaxed(shared.data() + offset, bytes.data(), bytes.size(), width);
      EXPECT_EQ(shared[offset + bytes.size()], 0) << width << " " << offset;  // nothing past the end
      std::array<uint8_t, 64> back{};
      LoadFieldsRelaxed(shared.data() + offset, back.data(), back.size(), width);
      EXPECT_EQ(back, bytes) << width << " " << offset;
    }
  }
  // A size that is no multiple of the width: byte by byte, the last byte too.
  alignas(8) std::array<uint8_t, 8> shared{};
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  StoreFieldsRelaxed(shared.data(), seven, 7, 4);
  EXPECT_EQ(shared, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 0}));
}

// A 32-bit field that another thread flips between two values with relaxed
// stores is never read as a mix of the two, nor written as one.
TEST(RelaxedFieldsThreads, FieldsOfTheirWidthAreNeverTorn) {
  alignas(4) uint32_t field[2] = {0, 0};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i)
      std::atomic_ref<uint32_t>(field[0]).store(i % 2 ? 0xFFFFFFFFu : 0u, std::memory_order_relaxed);
  });
  const auto whole = [](uint32_t v) { return v == 0 || v == 0xFFFFFFFFu || v == 0x0F0F0F0Fu || v == 0xF0F0F0F0u; };
  int mixed = 0;
  for (int round = 0; round < 20000; ++round) {
    uint32_t seen[2];
    LoadFieldsRelaxed(field, seen, sizeof seen, 4);
    if (!whole(seen[0])) ++mixed;
    const uint32_t mine[2] = {round % 2 ? 0x0F0F0F0Fu : 0xF0F0F0F0u, 7};
    StoreFieldsRelaxed(field, mine, sizeof mine, 4);
  }
  stop = true;
  other.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_TRUE(whole(field[0])) << field[0];
  EXPECT_EQ(field[1], 7u);
}

}  // namespace
}  // namespace tw
