#include "platform/rt/relaxed_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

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

// A block whose layout the copy does not know, at every alignment and size:
// its words follow on from each other over the whole block, each as wide as
// its address allows and no wider than 8 bytes, and no naturally aligned
// field of 2, 4 or 8 bytes inside the block is cut by them; the bytes arrive
// as they were.
TEST(RelaxedFields, BlockWordsNeverCutAnAlignedField) {
  for (uintptr_t start = 0; start < 8; ++start) {
    for (size_t size = 0; size <= 40; ++size) {
      std::vector<size_t> wordOf(size, SIZE_MAX);
      size_t next = 0, words = 0;
      relaxed_detail::ForEachWord(start, size, [&](size_t at, size_t width) {
        EXPECT_EQ(at, next) << start << " " << size;
        EXPECT_TRUE(width == 1 || width == 2 || width == 4 || width == 8);
        EXPECT_EQ((start + at) % width, 0u) << start << " " << size << " " << at;
        for (size_t i = at; i < at + width && i < size; ++i) wordOf[i] = words;
        next = at + width;
        ++words;
      });
      EXPECT_EQ(next, size) << start << " " << size;
      for (size_t width : {2u, 4u, 8u}) {
        for (size_t at = 0; at + width <= size; ++at) {
          if ((start + at) % width != 0) continue;
          EXPECT_EQ(wordOf[at], wordOf[at + width - 1]) << "field of " << width << " at " << at << ", block at " << start
                                                       << " of " << size;
        }
      }
      alignas(8) std::array<uint8_t, 48> shared{};
      for (size_t i = 0; i < shared.size(); ++i) shared[i] = static_cast<uint8_t>(i * 37 + 11);
      std::array<uint8_t, 48> out{};
      LoadBlockRelaxed(shared.data() + start, out.data(), size);
      EXPECT_EQ(std::memcmp(out.data(), shared.data() + start, size), 0) << start << " " << size;
      EXPECT_EQ(out[size], 0) << start << " " << size;  // nothing past the end
    }
  }
  EXPECT_TRUE(ReadWholeInWords<uint64_t>(8, 8));
  EXPECT_TRUE(ReadWholeInWords<uint32_t>(4, 4));
  EXPECT_FALSE(ReadWholeInWords<uint32_t>(8, 8));  // a block aligned to 4 may start half-way into a word of 8
  EXPECT_FALSE(ReadWholeInWords<uint64_t>(2, 4));
  EXPECT_FALSE(ReadWholeInWords<uint64_t>(0, 16));
}

// Fields of every width at their natural alignment in one block, each
// flipped by another thread between two values with no byte alike: a copy of
// the block that knows nothing of them takes each one whole, from a start
// that is no multiple of any of their widths, and so does a copy in fields of
// a width that the block cannot hold.
TEST(RelaxedFieldsThreads, BlockCopiesTakeEveryFieldWhole) {
  alignas(8) std::array<uint8_t, 32> shared{};
  struct Field {
    size_t At, Width;
  };
  constexpr Field kFields[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 4}, {20, 2}, {24, 4}};
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      const uint8_t b = i % 2 ? 0xFE : 0x01;
      for (const Field& f : kFields) {
        uint8_t bytes[8];
        std::memset(bytes, b, sizeof bytes);
        StoreFieldsRelaxed(shared.data() + f.At, bytes, f.Width, f.Width);
      }
    }
  });
  const auto whole = [&](const uint8_t* copy, size_t from) {
    for (const Field& f : kFields) {
      const uint8_t* v = copy + (f.At - from);
      for (size_t i = 1; i < f.Width; ++i)
        if (v[i] != v[0]) return false;
    }
    return true;
  };
  int mixed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::array<uint8_t, 31> copy{};
    LoadBlockRelaxed(shared.data() + 1, copy.data(), copy.size());
    if (!whole(copy.data(), 1)) ++mixed;
    LoadFieldsRelaxed(shared.data() + 1, copy.data(), copy.size(), 4);  // not aligned to 4
    if (!whole(copy.data(), 1)) ++mixed;
  }
  stop = true;
  other.join();
  EXPECT_EQ(mixed, 0);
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
