/*
 * Covers the SysEx chain helpers. StoreSysExChain spreads one message over free entries of the
 * song's SysEx bank and returns the head entry, or -1 if the whole message does not fit.
 * ReadSysExChain starts at a head and joins the pieces it reaches through NextSysExPiece.
 * DeleteSysExChain frees every piece of a chain, and CopySysExChain rebuilds a chain in the same
 * song or in another one. Each test gets a fresh Song from the fixture, so the counts of used
 * entries start from an empty bank.
 */
#include "core/song/sysex_chain.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

// bytes must be at least 1, because byte 0 is set to 0xF0. The other bytes are i % 0x7F, which
// stays below 0x80 and changes with position, so pieces joined in the wrong order would not
// compare equal.
std::string Message(size_t bytes) {
  std::string m(bytes, '\0');
  m[0] = static_cast<char>(0xF0);
  for (size_t i = 1; i < bytes; ++i) m[i] = static_cast<char>(i % 0x7F);
  return m;
}

class SysExChain : public ::testing::Test {
 protected:
  Song song;
};

TEST_F(SysExChain, MessagesOfEverySizeComeBackWhole) {
  // The counts show that a piece holds up to 255 bytes: 255 is one piece, 256 is two, 765 = 3 ×
  // 255 is three and 766 is four.
  const struct {
    size_t bytes;
    int pieces;
  } cases[] = {{1, 1}, {254, 1}, {255, 1}, {256, 2}, {600, 3}, {765, 3}, {766, 4}};
  for (const auto& c : cases) {
    song.ClearSysExBank();
    const std::string m = Message(c.bytes);
    const int head = StoreSysExChain(song, kSysExDataKind, "SysEx", m);
    ASSERT_GE(head, 0) << c.bytes;
    EXPECT_EQ(ReadSysExChain(song, head), m) << c.bytes;
    int used = 0;
    for (int i = 0; i < kSysExEntries; ++i) used += song.IsSysExEntryUsed(i);
    EXPECT_EQ(used, c.pieces) << c.bytes;
    EXPECT_EQ(song.SysExEntry(head)->Kind, kSysExDataKind);
    EXPECT_EQ(song.GetSysExName(head), "SysEx");
  }
}

TEST_F(SysExChain, ChainsInterleaveWithOtherEntriesAndDeleteWhole) {
  // Filling entries 0 and 2 leaves entry 1 as the first free one, so chain a starts there and its
  // later pieces must skip the short SysEx in entry 2.
  song.SetSysExEntry(0, 3, "", "a track name");
  song.SetSysExEntry(2, kSysExDataKind, "", "\xF0\x43");
  const std::string long1 = Message(600);
  const std::string long2 = Message(300);
  const int a = StoreSysExChain(song, kSysExDataKind, "", long1);
  const int b = StoreSysExChain(song, kSysExDataKind, "", long2);
  EXPECT_EQ(a, 1) << "the first free entry";
  EXPECT_EQ(ReadSysExChain(song, a), long1);
  EXPECT_EQ(ReadSysExChain(song, b), long2);
  DeleteSysExChain(song, a);
  EXPECT_EQ(ReadSysExChain(song, b), long2);
  int used = 0;
  for (int i = 0; i < kSysExEntries; ++i) used += song.IsSysExEntryUsed(i);
  EXPECT_EQ(used, 2 + 2) << "the text entry, the short SysEx and b's two pieces";
  EXPECT_EQ(ReadSysExChain(song, 2), std::string("\xF0\x43"));
}

TEST_F(SysExChain, AFullBankStoresNothing) {
  // Two free entries are left: 600 bytes needs three pieces and is refused, while 400 bytes needs
  // two and fits.
  for (int i = 0; i < kSysExEntries - 2; ++i) song.SetSysExEntry(i, 3, "", "x");
  EXPECT_EQ(StoreSysExChain(song, kSysExDataKind, "", Message(600)), -1);
  int used = 0;
  for (int i = 0; i < kSysExEntries; ++i) used += song.IsSysExEntryUsed(i);
  EXPECT_EQ(used, kSysExEntries - 2) << "all or nothing";
  EXPECT_GE(StoreSysExChain(song, kSysExDataKind, "", Message(400)), 0);
  EXPECT_EQ(StoreSysExChain(song, kSysExDataKind, "", Message(kSysExChainMaxBytes + 1)), -1);
}

TEST_F(SysExChain, CopiesIntoTheSameOrAnotherBank) {
  const std::string m = Message(700);
  const int head = StoreSysExChain(song, kSysExDataKind, "Dump", m);
  // A copy into the same song has to take other free entries, so its head differs from the
  // original.
  const int copy = CopySysExChain(song, head, song);
  ASSERT_GE(copy, 0);
  EXPECT_NE(copy, head);
  EXPECT_EQ(ReadSysExChain(song, copy), m);
  Song other;
  const int there = CopySysExChain(song, head, other);
  EXPECT_EQ(ReadSysExChain(other, there), m);
  EXPECT_EQ(other.GetSysExName(there), "Dump");
}

TEST_F(SysExChain, DamagedChainsEndWhereTheyBreak) {
  const std::string m = Message(600);
  const int head = StoreSysExChain(song, kSysExDataKind, "", m);
  const int second = NextSysExPiece(song, head);
  ASSERT_GE(second, 0);
  // A continuation that names itself breaks the chain after the head, and
  // read from itself it cannot loop.
  song.SetSysExEntry(second, kSysExContinuationKind, std::to_string(second), std::string(255, 'x'));
  EXPECT_EQ(ReadSysExChain(song, head).size(), 255u);
  EXPECT_EQ(ReadSysExChain(song, second).size(), 255u);
  EXPECT_EQ(ReadSysExChain(song, 1000), "") << "a free head";
  // Passing -1, the result of a failed store, gives -1 back and so ends any walk.
  EXPECT_EQ(NextSysExPiece(song, -1), -1);
  DeleteSysExChain(song, 1000);  // nothing to do
}

}  // namespace
}  // namespace tw
