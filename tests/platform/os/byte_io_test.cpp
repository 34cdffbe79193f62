/*
 * Tests the little-endian ByteWriter and ByteReader, ReadWholeFile and ShortString<N>. Most byte
 * tests fill a buffer with the typed writers and read it back through a ByteReader over w.Data(),
 * so one test checks both directions. A read that runs short zeroes its target and leaves the
 * reader not Ok, and the later reads in that test fail too. ReadWholeFile cases check that the
 * return value, the output vector and the reason string change together: success fills the output
 * and leaves the reason alone, while failure empties the output and sets a reason.
 */
#include "platform/os/byte_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/support/temp_home.h"

namespace tw {
namespace {

// The expected size adds 1+2+4+8+4+8 bytes for the numbers and 19 for the short string: one length
// byte and then the whole 18-byte field.
TEST(ByteIo, RoundTripsEveryFieldLittleEndian) {
  ByteWriter w;
  w.U8(0xAB);
  w.I16(-2);
  w.U32(0x01020304);
  w.I64(-5);
  w.F32(1.5f);
  w.F64(-0.25);
  w.ShortString("Piano", 18);
  ASSERT_EQ(w.Size(), 1u + 2 + 4 + 8 + 4 + 8 + 19);
  // The U32 begins at offset 3, after one U8 and one I16, and ends at offset 6. So 0x04 at offset
  // 3 and 0x01 at offset 6 show the byte order.
  EXPECT_EQ(w.Data()[3], 0x04);  // low byte first
  EXPECT_EQ(w.Data()[6], 0x01);

  ByteReader r(w.Data());
  EXPECT_EQ(r.ReadU8(), 0xAB);
  EXPECT_EQ(r.ReadI16(), -2);
  EXPECT_EQ(r.ReadU32(), 0x01020304u);
  EXPECT_EQ(r.ReadI64(), -5);
  EXPECT_EQ(r.ReadF32(), 1.5f);
  EXPECT_EQ(r.ReadF64(), -0.25);
  std::string s;
  EXPECT_TRUE(r.ShortString(s, 18));
  EXPECT_EQ(s, "Piano");
  EXPECT_TRUE(r.AtEnd());
  EXPECT_TRUE(r.Ok());
}

// A U32 needs four bytes but only three are there. The read fails, sets the target to 0 instead of
// leaving 0xFFFFFFFF, and afterwards Remaining reports nothing left.
TEST(ByteIo, ShortReadZeroesTargetAndSticks) {
  const uint8_t bytes[] = {1, 2, 3};
  ByteReader r(bytes, sizeof bytes);
  uint32_t v = 0xFFFFFFFF;
  EXPECT_FALSE(r.U32(v));
  EXPECT_EQ(v, 0u);
  EXPECT_FALSE(r.Ok());
  uint8_t b = 9;
  EXPECT_FALSE(r.U8(b)) << "a failed reader stays failed";
  EXPECT_EQ(b, 0);
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(ByteIo, ShortStringLengthIsClampedToItsField) {
  ByteWriter w;
  // The length byte says 200 but the field holds only 10 bytes. The reader takes at most the
  // field, so the result is all ten letters and the read still succeeds.
  w.U8(200);  // a damaged length byte
  w.Bytes("abcdefghij", 10);
  ByteReader r(w.Data());
  std::string s;
  ASSERT_TRUE(r.ShortString(s, 10));
  EXPECT_EQ(s, "abcdefghij");
}

TEST(ByteIo, ShortStringWriteCutsAndPads) {
  ByteWriter w;
  // The 33-byte name is cut to 18 bytes and the length byte reads 18, for 19 bytes in all. An
  // empty string writes a zero length and then four zero bytes of padding.
  w.ShortString("a name longer than eighteen bytes", 18);
  ASSERT_EQ(w.Size(), 19u);
  EXPECT_EQ(w.Data()[0], 18);
  ByteWriter e;
  e.ShortString("", 4);
  EXPECT_EQ(e.Data(), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
}

TEST(ByteIo, SkipSeekAndPatch) {
  ByteWriter w;
  w.U32(0);
  w.U32(7);
  // PatchU32 overwrites bytes that are already written, here the first U32's zero, which the
  // Seek(0) read below sees as 42.
  w.PatchU32(0, 42);
  w.PatchU32(6, 1);  // would run past the end: ignored
  ByteReader r(w.Data());
  EXPECT_TRUE(r.Skip(4));
  EXPECT_EQ(r.ReadU32(), 7u);
  EXPECT_TRUE(r.Seek(0));
  EXPECT_EQ(r.ReadU32(), 42u);
  // Offset 9 lies past the 8-byte buffer, so Seek fails and, like a short read, leaves the reader
  // not Ok.
  EXPECT_FALSE(r.Seek(9));
  EXPECT_FALSE(r.Ok());
}

// Only a regular file is read, and only up to the caller's bound, which is
// checked before reading: a pipe never blocks, a device never fills memory.
TEST(ReadWholeFile, ReadsRegularFilesWithinTheBoundOnly) {
  // The sparse file gives one size that sits exactly at a bound of 1001 and one byte over a bound
  // of 1000.
  test::TempHome home;
  const std::string sparse = home.File("sparse");
  ASSERT_TRUE(test::WriteSparseFile(sparse, 1001));
  ASSERT_TRUE(test::WriteFile(home.File("small"), "abc"));
  ASSERT_TRUE(test::WriteFile(home.File("empty"), ""));
  ASSERT_EQ(mkfifo(home.File("pipe").c_str(), 0644), 0);
  struct Case {
    const char* name;
    std::string path;
    size_t bound;
    std::string why;  // "" reads
    size_t size = 0;
  };
  const Case cases[] = {
      {"a small file", home.File("small"), 1000, "", 3},
      {"an empty file", home.File("empty"), 1000, "", 0},
      {"a file at the bound", sparse, 1001, "", 1001},
      {"a file past the bound", sparse, 1000, "the file is too large (1001 bytes, at most 1000)"},
      {"a named pipe without a writer", home.File("pipe"), 1000, "not a regular file"},
      {"a device that never ends", "/dev/zero", 1000, "not a regular file"},
      {"a folder", home.Path(), 1000, "not a regular file"},
      {"a missing file", home.File("none"), 1000, std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output starts as {1,2} and the reason as "unchanged". This shows that success replaces
    // the output and keeps the reason, and that failure empties the output and writes the reason.
    std::vector<uint8_t> out{1, 2};
    std::string why = "unchanged";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadWholeFile(c.path, out, c.bound, &why), c.why.empty());
    // A blocking open or read on the pipe or on /dev/zero would show here as a call that takes
    // longer than 20 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "it blocked";
    EXPECT_EQ(out.size(), c.size);
    EXPECT_EQ(why, c.why.empty() ? "unchanged" : c.why);
  }
  // A pipe with a writer on the other end is refused too, without reading.
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until a reader opens it. The writer holds the pipe open
    // for 50 ms so that ReadWholeFile meets a pipe with a live writer.
    const int fd = open(home.File("pipe").c_str(), O_WRONLY);
    if (fd >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      close(fd);
    }
  });
  // The sleep gives the writer time to reach its blocking open before the read.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::vector<uint8_t> out;
  std::string why;
  EXPECT_FALSE(ReadWholeFile(home.File("pipe"), out, 1000, &why));
  EXPECT_EQ(why, "not a regular file");
  // Unblock the writer's open if the read ran before it.
  const int fd = open(home.File("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  // The nonblocking read-side open above releases the writer's open if it is still waiting, so
  // this join returns.
  writer.join();
  if (fd >= 0) close(fd);
}

}  // namespace
}  // namespace tw

#include "platform/os/short_string.h"

namespace tw {
namespace {

// ShortString<18> keeps at most 18 bytes. A 30-character string is cut to 18, and Write emits the
// same 19-byte field as ByteWriter::ShortString.
TEST(ShortString, AssignsCutsClearsAndRoundTrips) {
  ShortString<18> name("Piano");
  EXPECT_EQ(name, "Piano");
  name.clear();  // an empty view has no data pointer: must not reach memcpy
  EXPECT_TRUE(name.empty());
  name = std::string(30, 'x');
  EXPECT_EQ(name.size(), 18u);
  ByteWriter w;
  name.Write(w);
  EXPECT_EQ(w.Size(), 19u);
  ByteReader r(w.Data());
  ShortString<18> back;
  EXPECT_TRUE(back.Read(r));
  EXPECT_EQ(back, name);
  char buf[4];
  // A 4-byte buffer takes three characters and a terminating NUL.
  back.CopyTo(buf, sizeof buf);
  EXPECT_STREQ(buf, "xxx");
}


}  // namespace
}  // namespace tw
