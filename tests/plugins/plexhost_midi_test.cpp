// Plexhost's MIDI queue, its held keys and the program change that waits
// for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/plugins/plexhost_fixture.h"

namespace tw {
namespace {

using test::Block;
using Strings = std::vector<std::string>;

// Drives one TPlexhost holding FakeEffect through blocks of 256 frames and checks what reaches the
// fake's call log: how many queued MIDI messages one block hands over, how note-ons and note-offs
// count held keys per channel and note, and how a requested program waits until every held key is
// released. Block256 is the step that hands queued messages over, so each test posts messages,
// runs a block and compares the logged calls, with Events splitting an effProcessEvents line into
// its events. NoteOn and NoteOff pack the status with its channel into the low byte, the note into
// the next and the velocity into the third; note-offs carry velocity 64.
uint32_t NoteOn(int channel, int note, int velocity) {
  return 0x90u | channel | note << 8 | velocity << 16;
}
uint32_t NoteOff(int channel, int note) { return 0x80u | channel | note << 8 | 64 << 16; }

class PlexhostMidi : public test::PlexhostFixture {
 protected:
  void SetUp() override {
    PlexhostFixture::SetUp();
    LoadByBlock(host, "FakeEffect");
  }
  void Post(const std::vector<uint32_t>& messages) {
    for (uint32_t m : messages) host.PostMIDIMessage(m);
  }
  // One block; the calls it made, without the processing call.
  Strings Block256() {
    // Clearing the log first leaves only this block's calls, so an empty result means the block
    // sent nothing to the fake.
    ForgetCalls();
    Block block(2, 256);
    host.PostWave(block.Channels(), 44100, 2, 256);
    Strings calls = Calls("FakeEffect");
    // Every block also logs its processing call; dropping each line that starts with "process"
    // leaves only event and program-change calls to compare.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("process", 0) == 0; }),
                calls.end());
    return calls;
  }
  // The events of one effProcessEvents line, as "ssddvv" each.
  static Strings Events(const std::string& call) {
    Strings events;
    const size_t colon = call.find(':');
    // Events start two characters after the colon, and each takes six hex digits plus a space,
    // hence the step of 7; a line without a colon gives no events.
    for (size_t at = colon + 2; colon != std::string::npos && at < call.size(); at += 7) {
      events.push_back(call.substr(at, 6));
    }
    return events;
  }

  TPlexhost host;
};

TEST_F(PlexhostMidi, OneBlockTakes256MessagesInOneCallAndLosesTheRest) {
  std::vector<uint32_t> messages;
  // Control changes with data1 = i % 128 and data2 = i / 128 make every message distinct: i = 255
  // gives data1 0x7f and data2 1, the "b07f01" expected as the last event.
  for (int i = 0; i < 257; ++i) messages.push_back(0xB0u | (i % 128) << 8 | (i / 128) << 16);
  Post(messages);
  const Strings calls = Block256();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("effProcessEvents 256:", 0), 0u);
  EXPECT_EQ(calls[0].find("(bad)"), std::string::npos) << "every event is a 32-byte MIDI event";
  const Strings events = Events(calls[0]);
  ASSERT_EQ(events.size(), 256u);
  EXPECT_EQ(events.front(), "b00000");
  EXPECT_EQ(events.back(), "b07f01");
  EXPECT_TRUE(Block256().empty()) << "the 257th message is lost";
}

TEST_F(PlexhostMidi, HeldKeysCountNoteOnsUntilTheirNoteOff) {
  const struct {
    const char* what;
    std::vector<uint32_t> messages;
    int channel, note, held, total;
  } cases[] = {
      {"a note-on holds its key", {NoteOn(0, 60, 100)}, 0, 60, 1, 1},
      {"a note-off for a key never held", {NoteOn(0, 60, 100), NoteOff(0, 61)}, 0, 61, 0, 1},
      {"velocity 0 ends the note", {NoteOn(3, 60, 100), NoteOn(3, 60, 0)}, 3, 60, 0, 0},
      {"a key struck twice counts twice",
       {NoteOn(0, 60, 1), NoteOn(0, 60, 1), NoteOff(0, 60)}, 0, 60, 1, 1},
      {"the channel is part of the key",
       {NoteOn(0, 60, 100), NoteOn(1, 60, 100), NoteOff(2, 60)}, 1, 60, 1, 2},
      {"other messages hold nothing", {0xB0u | 64 << 8 | 127 << 16, 0xE0u | 0x40 << 16}, 0, 64,
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadByBlock(host, "FakeEffect");  // afresh: nothing held
    EXPECT_EQ(host.HeldKeyCount(), 0);
    Post(c.messages);
    EXPECT_EQ(host.HeldKey(c.channel, c.note), c.held);
    EXPECT_EQ(host.HeldKeyCount(), c.total);
  }
  // A key held more often than a count can say stays at 255.
  LoadByBlock(host, "FakeEffect");
  // Each block of 150 note-ons stays below the 256 a block takes, so all 300 reach the count,
  // which stops at 255.
  for (int block = 0; block < 2; ++block) {
    Post(std::vector<uint32_t>(150, NoteOn(9, 36, 90)));
    Block256();
  }
  EXPECT_EQ(host.HeldKey(9, 36), 255);
}

TEST_F(PlexhostMidi, KeysOnTwoChannelsAreReleasedSeparatelyBeforeTheProgramChanges) {
  Post({NoteOn(0, 60, 100), NoteOn(1, 60, 100)});
  Block256();
  host.RequestProgram(2);
  EXPECT_TRUE(host.ProgramPending());
  (void)host.TakeProgramChanged();
  // Each held key goes out as a note-off with velocity 1, one per channel, before mains off, the
  // new program and mains on.
  EXPECT_EQ(Block256(), (Strings{"effProcessEvents 2: 803c01 813c01", "effMainsChanged 0",
                                 "effSetProgram 2", "effMainsChanged 1"}));
  EXPECT_FALSE(host.ProgramPending());
  EXPECT_TRUE(host.TakeProgramChanged());
  EXPECT_EQ(host.Header()[2], 2);
  EXPECT_EQ(host.HeldKeyCount(), 0);
}

TEST_F(PlexhostMidi, OnlyAProgramTheVstHasIsRequestedOrTakenFromABlock) {
  // FakeEffect has programs 0 .. 2; the header's byte is read as signed.
  for (int program : {200, 3, -1, 128}) {
    SCOPED_TRACE(program);
    host.RequestProgram(program);
    EXPECT_FALSE(host.ProgramPending());
    EXPECT_TRUE(Block256().empty());
    EXPECT_EQ(host.Header()[2], 0);
  }
  host.RequestProgram(2);
  EXPECT_EQ(Block256(), (Strings{"effMainsChanged 0", "effSetProgram 2", "effMainsChanged 1"}));
  EXPECT_EQ(host.Header()[2], 2);

  const struct {
    uint8_t byte;
    const char* last;  // the last call of the load
  } cases[] = {{255, "effSetProgram 0"}, {3, "effSetProgram 0"}, {200, "effSetProgram 0"},
               {1, "effSetProgram 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    LoadByBlock(host, "FakeEffect", 1, c.byte);
    EXPECT_EQ(Calls("FakeEffect").back(), c.last);
    EXPECT_EQ(host.Header()[2], c.byte) << "the header keeps the block's byte";
  }
}

TEST_F(PlexhostMidi, NotesEndedByVelocityZeroLetTheProgramChange) {
  for (int block = 0; block < 4; ++block) {
    // 250 messages a block stay under the 256 limit, so each note-on and its velocity-0 end are
    // handed over in the same block.
    for (int i = 0; i < 125; ++i) Post({NoteOn(0, i, 100), NoteOn(0, i, 0)});
    Block256();
  }
  EXPECT_EQ(host.HeldKeyCount(), 0);
  host.RequestProgram(1);
  EXPECT_EQ(Block256(), (Strings{"effMainsChanged 0", "effSetProgram 1", "effMainsChanged 1"}));
}

TEST_F(PlexhostMidi, MoreHeldKeysThanOneBlockTakesAreReleasedOverTwoBlocks) {
  for (int half = 0; half < 2; ++half) {
    // k / 100 picks channels 0 to 2 and k % 100 the note, giving 300 distinct keys; 150 a block
    // fit in one block's 256.
    for (int k = half * 150; k < half * 150 + 150; ++k) Post({NoteOn(k / 100, k % 100, 80)});
    Block256();
  }
  ASSERT_EQ(host.HeldKeyCount(), 300);
  host.RequestProgram(1);
  Post({0xB0u | 7 << 8 | 100 << 16});  // queued by the host in the same block

  // The queued control change goes first, then 255 note-offs fill the block: 300 - 255 leaves 45
  // keys for the next block, so the program still waits.
  Strings first = Block256();
  ASSERT_EQ(first.size(), 1u) << "no program change yet";
  Strings events = Events(first[0]);
  ASSERT_EQ(events.size(), 256u);
  EXPECT_EQ(events[0], "b00764");
  EXPECT_EQ(events[1], "800001");
  EXPECT_TRUE(host.ProgramPending());
  EXPECT_EQ(host.HeldKeyCount(), 45);

  Strings second = Block256();
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(Events(second[0]).size(), 45u);
  EXPECT_EQ(Strings(second.begin() + 1, second.end()),
            (Strings{"effMainsChanged 0", "effSetProgram 1", "effMainsChanged 1"}));
  EXPECT_EQ(host.HeldKeyCount(), 0);
}

TEST_F(PlexhostMidi, QueuedMessagesWaitWhileOffAndGoWithTheVst) {
  // While off, a block sends nothing and the note-on stays queued until a block runs with the host
  // on.
  host.SetOn(false);
  Post({NoteOn(0, 60, 100)});
  EXPECT_TRUE(Block256().empty());
  host.SetOn(true);
  EXPECT_EQ(Block256(), Strings{"effProcessEvents 1: 903c64"});

  Post({NoteOn(0, 61, 100)});
  LoadByBlock(host, "FakeEffect");  // a reload starts with an empty queue
  EXPECT_EQ(host.HeldKeyCount(), 0);
  EXPECT_TRUE(Block256().empty());

  // An empty SetData leaves nothing loaded, so later messages and program requests are dropped.
  host.SetData(nullptr, 0);
  Post({NoteOn(0, 62, 100)});  // nothing loaded: nothing kept
  host.RequestProgram(3);
  EXPECT_FALSE(host.ProgramPending());
  EXPECT_EQ(host.HeldKeyCount(), 0);
}

}  // namespace
}  // namespace tw
