// Plexhost's state block: the header, a float32 for every parameter, then the
// VST's program chunk, handed out by GetData in two phases and taken back by
// SetData into a fresh copy.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/os/byte_io.h"
#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::VstBlock;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

class PlexhostState : public test::PlexhostFixture {
 protected:
  // Both phases, as the program's host runs them.
  static Bytes Block(TPlexhost& host) {
    void* block = nullptr;
    int32_t size = 0;
    host.GetData(&block, &size);
    if (size <= 0) return {};
    Bytes bytes(static_cast<size_t>(size));
    block = bytes.data();
    host.GetData(&block, &size);
    EXPECT_EQ(size, static_cast<int32_t>(bytes.size())) << "the size given is the size written";
    return bytes;
  }
  // The header of a block, then the parameter words.
  static Bytes WithWords(Bytes block, const std::vector<float>& words) {
    ByteWriter out;
    for (float w : words) out.F32(w);
    block.insert(block.end(), out.Data().begin(), out.Data().end());
    return block;
  }
  static float Word(const Bytes& block, int i) {
    ByteReader in(block.data() + kPlexHeaderSize + 4 * i, 4);
    return in.ReadF32();
  }
  // The fake's chunk as it starts: byte i is i * 7 + 3.
  static Bytes FakeChunk(size_t n) {
    Bytes chunk(n);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(i * 7 + 3);
    return chunk;
  }
  // The calls of one kind ("setParameter", "effSetChunk" ...) one fake logged.
  Strings CallsOf(const std::string& fake, const std::string& kind) const {
    Strings found;
    for (const std::string& call : Calls(fake)) {
      if (call.rfind(kind + " ", 0) == 0) found.push_back(call);
    }
    return found;
  }
  void SetDataOf(TPlexhost& host, const Bytes& block) const {
    SetVstFolder(TW_FAKE_VST_DIR);
    host.SetData(block.data(), static_cast<int32_t>(block.size()));
  }
};

TEST_F(PlexhostState, TheBlockHoldsTheHeaderEveryParameterAndTheChunk) {
  const struct {
    const char* fake;
    int32_t size;
    size_t chunk;
  } cases[] = {{"FakeParams", 400, 100}, {"FakeParamsNoChunk", 300, 0}, {"FakeEffect", 260, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fake);
    TPlexhost host;
    LoadByBlock(host, c.fake, 0, 1);
    void* block = nullptr;
    int32_t size = 0;
    host.GetData(&block, &size);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(block, nullptr) << "the first phase writes nothing";

    const Bytes got = Block(host);
    ASSERT_EQ(got.size(), static_cast<size_t>(c.size));
    EXPECT_EQ(Bytes(got.begin(), got.begin() + kPlexHeaderSize), VstBlock(c.fake, 1, 0, 1));
    const int params = (c.size - kPlexHeaderSize - static_cast<int>(c.chunk)) / 4;
    for (int i = 0; i < params; ++i) EXPECT_FLOAT_EQ(Word(got, i), (i + 1) / 64.0f) << i;
    EXPECT_EQ(Bytes(got.end() - static_cast<long>(c.chunk), got.end()), FakeChunk(c.chunk));
  }
}

TEST_F(PlexhostState, AChunkThatGrowsBetweenThePhasesIsWrittenAsTheFirstPhaseTookIt) {
  TPlexhost host;
  LoadByBlock(host, "FakeGrowingChunk");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ForgetCalls();
    const Bytes got = Block(host);
    // One effGetChunk a round: the second phase writes the first one's copy.
    EXPECT_EQ(CallsOf("FakeGrowingChunk", "effGetChunk"),
              Strings{"effGetChunk 1 " + std::to_string(100 + round)});
    ASSERT_EQ(got.size(), static_cast<size_t>(kPlexHeaderSize + 40 + 100 + round));
    EXPECT_EQ(got[got.size() - 1], 100 + round - 1) << "the byte the chunk grew by last";
  }
}

TEST_F(PlexhostState, ASecondPhaseAloneTakesTheChunkAndWritesOnlyTheSizePassedIn) {
  TPlexhost host;
  LoadByBlock(host, "FakeGrowingChunk");
  const struct {
    int32_t passed;
  } cases[] = {{290}, {8}, {kPlexHeaderSize + 40 + 50}, {1000}};
  size_t length = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passed);
    ++length;  // this phase's effGetChunk
    Bytes buffer(1100, 0xEE);
    void* block = buffer.data();
    int32_t size = c.passed;
    host.GetData(&block, &size);
    const auto whole = static_cast<int32_t>(kPlexHeaderSize + 40 + length);
    EXPECT_EQ(size, whole) << "the size now reported";
    const auto written = static_cast<size_t>(std::min(c.passed, whole));
    const Bytes header = VstBlock("FakeGrowingChunk");
    const size_t headerPart = std::min<size_t>(written, kPlexHeaderSize);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(headerPart)),
              Bytes(header.begin(), header.begin() + static_cast<long>(headerPart)));
    for (size_t i = written; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xEE) << "written past " << written;
    if (written == static_cast<size_t>(whole)) {
      EXPECT_EQ(buffer[written - 1], length - 1);
    }
  }
}

TEST_F(PlexhostState, TheProgramsBlockLoadsWithoutParametersOrChunk) {
  TPlexhost host;
  LoadByBlock(host, "FakeParams");
  EXPECT_EQ(host.Header()[0], 1);
  EXPECT_EQ(host.Header()[1], 1);
  EXPECT_EQ(Calls("FakeParams").back(), "effSetProgram 0");
  EXPECT_TRUE(CallsOf("FakeParams", "setParameter").empty());
  EXPECT_TRUE(CallsOf("FakeParams", "effSetChunk").empty());
}

TEST_F(PlexhostState, AStoredBlockRestoresParametersAndChunkInAFreshCopy) {
  TPlexhost source;
  LoadByBlock(source, "FakeParams", 1, 2);
  for (int i = 0; i < 10; ++i) source.SetParameter(i, 0.1f * static_cast<float>(i));
  const Bytes stored = Block(source);
  ASSERT_EQ(stored.size(), 400u);

  ForgetCalls();
  TPlexhost copy;
  SetDataOf(copy, stored);
  ASSERT_TRUE(copy.Loaded());
  Strings expected = {"effSetProgram 2"};
  for (int i = 0; i < 10; ++i) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", static_cast<double>(0.1f * static_cast<float>(i)));
    expected.push_back("setParameter " + std::to_string(i) + " " + value);
  }
  const Strings calls = Calls("FakeParams");
  ASSERT_GE(calls.size(), 12u);
  EXPECT_EQ(Strings(calls.end() - 12, calls.end() - 1), expected);
  EXPECT_EQ(calls.back().rfind("effSetChunk 1 100 ", 0), 0u) << calls.back();
  EXPECT_EQ(Block(copy), stored) << "what was stored comes back";
}

TEST_F(PlexhostState, ABlockSetsTheParametersItHoldsAndNeverAWordThatIsNoNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::vector<float> words;
    Strings set;
  } cases[] = {
      {"five words set five", {0.5f, 0.25f, 0.0f, 1.0f, 0.75f},
       {"setParameter 0 0.5", "setParameter 1 0.25", "setParameter 2 0", "setParameter 3 1",
        "setParameter 4 0.75"}},
      {"out of range, held to 0 .. 1", {1.5f, -0.5f, 1e30f, -1e30f},
       {"setParameter 0 1", "setParameter 1 0", "setParameter 2 1", "setParameter 3 0"}},
      {"no number, skipped", {nan, 0.5f, inf, -inf, -nan}, {"setParameter 1 0.5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPlexhost host;
    ForgetCalls();
    SetDataOf(host, WithWords(VstBlock("FakeParams"), c.words));
    ASSERT_TRUE(host.Loaded());
    EXPECT_EQ(CallsOf("FakeParams", "setParameter"), c.set);
    EXPECT_TRUE(CallsOf("FakeParams", "effSetChunk").empty());
  }
}

TEST_F(PlexhostState, OnlyBytesAfterEveryParameterAreAChunk) {
  const struct {
    const char* fake;
    size_t extra;  // bytes after the header
    Strings chunk;
  } cases[] = {
      // Two bytes where the first parameter word should be: no word, no chunk.
      {"FakeParams", 2, {}},
      {"FakeParams", 4 * 9 + 3, {}},
      {"FakeParams", 4 * 10, {}},
      {"FakeParams", 4 * 10 + 1, {"1 1"}},
      {"FakeParams", 4 * 10 + 300, {"1 300"}},
      // A VST without parameters is handed every byte after the header (the
      // fake effect keeps no chunk and logs the call as an unknown one).
      {"FakeEffect", 7, {"1 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fake) + " " + std::to_string(c.extra));
    TPlexhost host;
    ForgetCalls();
    Bytes block = VstBlock(c.fake);
    block.resize(block.size() + c.extra, 0x3C);
    SetDataOf(host, block);
    ASSERT_TRUE(host.Loaded());
    // "effSetChunk <index> <size> <fingerprint>" or "dispatcher 24 <index> <size>".
    Strings chunk;
    for (const std::string& call : Calls(c.fake)) {
      if (call.rfind("effSetChunk ", 0) == 0) chunk.push_back(call.substr(12, call.rfind(' ') - 12));
      if (call.rfind("dispatcher 24 ", 0) == 0) chunk.push_back(call.substr(14));
    }
    EXPECT_EQ(chunk, c.chunk);
  }
}

// A library that reads its chunk as texts (a name, then a value, each up to
// a zero byte) reads no further than the chunk, also when a damaged block's
// chunk has lost its zero bytes: the chunk is handed over with zeros after
// it, its size unchanged, and comes back as given.
TEST_F(PlexhostState, AChunkReadAsTextsEndsWithTheChunkEvenWithoutItsZeros) {
  Bytes named = {'s', 'i', 'z', 'e', 0, '0', '.', '5', 0};
  named.insert(named.end(), {'w', 'e', 't', 0});  // a name without its value
  const struct {
    Bytes chunk;
    Strings texts;  // what the library reads: the lengths of each name and value
  } cases[] = {
      {Bytes(1, 0x3C), {"chunk texts 1 0"}},
      {Bytes(24, 0x3C), {"chunk texts 24 0"}},
      {Bytes(296, 0x3C), {"chunk texts 296 0"}},
      {Bytes(300, 0x3C), {"chunk texts 300 0"}},
      {{'a', 'b', 'c', 0, 'd', 0}, {"chunk texts 3 1"}},  // a chunk that ends in its own zero
      {named, {"chunk texts 4 3", "chunk texts 3 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk.size());
    TPlexhost host;
    ForgetCalls();
    Bytes block = WithWords(VstBlock("FakeTextChunk"), {0.25f, 0.5f});
    block.insert(block.end(), c.chunk.begin(), c.chunk.end());
    SetDataOf(host, block);
    ASSERT_TRUE(host.Loaded());
    EXPECT_EQ(CallsOf("FakeTextChunk", "chunk"), c.texts);
    const Strings set = CallsOf("FakeTextChunk", "effSetChunk");
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].rfind("effSetChunk 1 " + std::to_string(c.chunk.size()) + " ", 0), 0u) << set[0];
    EXPECT_EQ(Block(host), block);
  }
}

TEST_F(PlexhostState, TheCountsOfABrokenVstStayInsideTheBlock) {
  TPlexhost host;
  LoadByBlock(host, "FakeParams");
  vst2::AEffect* e = host.Effect();
  const int32_t params = e->numParams;
  e->numParams = -5;
  EXPECT_EQ(host.ParamCount(), 0);
  EXPECT_EQ(Block(host).size(), 360u) << "the header and the chunk";
  e->numParams = params;
  EXPECT_EQ(host.ParamCount(), 10);
  host.SetParameter(10, 0.5f);
  host.SetParameter(-1, 0.5f);
  EXPECT_TRUE(CallsOf("FakeParams", "setParameter").empty());
  EXPECT_EQ(host.GetParameter(10), 0.0f);
}

TEST_F(PlexhostState, ABlockAfterDestroyDoesNothing) {
  TPlexhost host;
  host.Destroy();
  SetDataOf(host, VstBlock("FakeParams"));
  EXPECT_FALSE(host.Loaded());
  EXPECT_TRUE(Calls("FakeParams").empty());
}

// --- Debian's VSTs -------------------------------------------------------------------

TEST_F(PlexhostState, DragonflyHallReverbComesBackParameterForParameterAndChunkForChunk) {
  SetVstFolder("/usr/lib/lxvst");
  TPlexhost source;
  const Bytes name = VstBlock("DragonflyHallReverb-vst");
  source.SetData(name.data(), kPlexHeaderSize);
  ASSERT_TRUE(source.Loaded()) << "DragonflyHallReverb-vst.so not found below /usr/lib/lxvst";
  ASSERT_EQ(source.ParamCount(), 18);
  const Bytes before = Block(source);
  ASSERT_GT(before.size(), static_cast<size_t>(kPlexHeaderSize + 72));
  const size_t chunk = before.size() - kPlexHeaderSize - 72;
  EXPECT_EQ(chunk, 267u);

  // A changed parameter shows in the parameters and in the chunk's text
  // (its value written with more digits).
  source.SetParameter(0, 0.123456f);
  const Bytes stored = Block(source);
  EXPECT_NE(stored, before);
  EXPECT_GT(stored.size(), before.size()) << "the chunk's text grew";

  TPlexhost copy;
  copy.SetData(stored.data(), static_cast<int32_t>(stored.size()));
  ASSERT_TRUE(copy.Loaded());
  ASSERT_EQ(copy.ParamCount(), 18);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(copy.GetParameter(i), source.GetParameter(i)) << i;
  const Bytes restored = Block(copy);
  EXPECT_EQ(std::string(restored.begin() + kPlexHeaderSize + 72, restored.end()),
            std::string(stored.begin() + kPlexHeaderSize + 72, stored.end()));
  EXPECT_EQ(restored, stored);
}

}  // namespace
}  // namespace tw
