/*
 * Checks the MIDI-mixer scene store reached through DVDGroups(): storing scenes by name, recalling
 * them through a song owner, listing them in a combo box, the controller assigned to each mixer
 * slot, the cell that a track's port and channel select, and saving and loading scenes as bytes.
 * The store is one program-wide instance, so the fixture clears the stored scenes, the current
 * scene and the controller assignments before and after each test, and detaches the owner
 * afterwards. Test owners are local structs that record what ApplyScene receives in the fixture's
 * static vectors.
 */
#include "core/ports/midi_scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/song/song_model.h"
#include "core/song/song_owner.h"

namespace tw {
namespace {

// The program's scenes are one instance: every test starts from a clean one.
class MidiScenes : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    // The owners set in the tests are local objects that end with their test, so the store must
    // not keep pointing at one.
    DVDGroups().SetOwner(nullptr);
  }
  static void Reset() {
    DVDGroups().Clear();
    DVDGroups().GetCurrent().Clear();
    ResetAssignedControllers();
  }

  // These are static because the owner structs are local classes with no fixture object to reach.
  // They collect the name and the slot-0 byte of each applied scene.
  static std::vector<std::string> applied;
  static std::vector<uint8_t> appliedVolume;
};

std::vector<std::string> MidiScenes::applied;
std::vector<uint8_t> MidiScenes::appliedVolume;

TEST_F(MidiScenes, SlotOffsetsFollowTheCellLayout) {
  // Slots 0 and 1 sit at offsets 12 and 16; the rest take offsets 1..19 in order, skipping 4, 8,
  // 12 and 16.
  const int expected[kMixerSlots] = {12, 16, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19};
  for (int s = 0; s < kMixerSlots; ++s) EXPECT_EQ(SceneSlotOffset(s), expected[s]) << s;
  TDVDGroup scene;
  // A fresh scene has its bytes unset; every 997th byte is sampled.
  for (size_t i = 0; i < kSceneDataBytes; i += 997) EXPECT_EQ(scene.Byte(i), kSceneUnset);
}

TEST_F(MidiScenes, StoreOverwritesExactNamesDeleteAndRecallTakeTheFirst) {
  struct : SongOwner {
    void ApplyScene(TDVDGroups&, const TDVDGroup& scene) override {
      applied.push_back(scene.Name.Str());
      // Reads cell 35 at slot 0's offset, 12, which is the byte the stores below write.
      appliedVolume.push_back(scene.Get(35, SceneSlotOffset(0)));
    }
  } owner;
  DVDGroups().SetOwner(&owner);
  applied.clear();
  appliedVolume.clear();
  TDVDGroups& g = DVDGroups();
  TDVDGroup& current = g.GetCurrent();
  const int before = g.GetChangeCount();
  current.Set(35, 12, 100);
  // Store matches names exactly: the second "A" overwrites the first, "a" becomes a new scene, and
  // each of the three stores bumps the change count.
  g.Store("A");
  current.Set(35, 12, 90);
  g.Store("A");
  g.Store("a");
  EXPECT_EQ(g.Names(), (std::vector<std::string>{"A", "a"}));
  EXPECT_EQ(g.Item(0).Get(35, 12), 90) << "the second store overwrote A";
  EXPECT_EQ(g.GetChangeCount(), before + 3);

  // The current scene is changed to 10 and renamed, so the recall shows that it applies the stored
  // 90 and copies the name "A" into the current scene.
  current.Set(35, 12, 10);
  current.Name = "x";
  g.Recall("A");
  EXPECT_EQ(applied, std::vector<std::string>{"A"});
  EXPECT_EQ(appliedVolume, std::vector<uint8_t>{90});
  EXPECT_EQ(current.Name.Str(), "A");
  // Recall and Delete of an unknown name do nothing, so the owner sees no second scene and the
  // count stays 2.
  g.Recall("B");  // no such scene: nothing
  g.Delete("B");
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_EQ(g.Count(), 2);
  g.Delete("A");
  EXPECT_EQ(g.Names(), std::vector<std::string>{"a"});
}

// The window layer's combo box as FillCombo uses it.
struct FakeStrings {
  std::vector<std::string> items;
  void Clear() { items.clear(); }
  // Returns the new item's index.
  int Add(const std::string& s) {
    items.push_back(s);
    return static_cast<int>(items.size()) - 1;
  }
};
struct FakeCombo {
  FakeStrings strings;
  std::string text;
  FakeStrings* Items() { return &strings; }
  void SetText(const std::string& s) { text = s; }
};

TEST_F(MidiScenes, FillComboListsTheScenesAsUtf8) {
  TDVDGroups& g = DVDGroups();
  g.Store("Intro");
  g.Store("\x83\x54\x83\x72");  // katakana "sabi" in code page 932
  FakeCombo box;
  box.strings.items = {"old"};
  // FillCombo replaces the old item with the scene names converted to UTF-8 and sets the text to
  // the current scene's name.
  g.FillCombo(box);
  EXPECT_EQ(box.strings.items, (std::vector<std::string>{"Intro", "\xE3\x82\xB5\xE3\x83\x93"}));
  EXPECT_EQ(box.text, "\xE3\x82\xB5\xE3\x83\x93") << "the current scene was stored last";
}

TEST_F(MidiScenes, ReassigningAControllerUnsetsItsSlotInEveryCell) {
  TDVDGroup& current = DVDGroups().GetCurrent();
  for (int cell = 0; cell < kSceneCells; ++cell) {
    // Every cell gets 64 at offset 10 and 65 at offset 11, which the slot table above gives to
    // slots 9 and 10.
    current.Set(cell, 10, 64);  // slot 9
    current.Set(cell, 11, 65);  // slot 10
  }
  ASSERT_EQ(GetAssignedController(9), 74);
  // A controller of 128 is refused and the slot keeps 74. Reassigning 74 counts as no change, so
  // cell 77 keeps its 64.
  SetAssignedController(9, 128);  // keeps the number
  SetAssignedController(9, 74);   // the same number: the values still belong to it
  EXPECT_EQ(current.Get(77, 10), 64);
  // A real change to 75 unsets offset 10 in every cell (sampled every 101st) and leaves slot 10's
  // offset 11 alone.
  SetAssignedController(9, 75);
  EXPECT_EQ(GetAssignedController(9), 75);
  for (int cell = 0; cell < kSceneCells; cell += 101) {
    EXPECT_EQ(current.Get(cell, 10), kSceneUnset) << cell;
    EXPECT_EQ(current.Get(cell, 11), 65) << cell;
  }
  // Slot 17 is past the last slot, 16, and 129 is past the controller range, so neither call
  // changes anything: slot 3 keeps 91 and slot 17 reads -1.
  SetAssignedController(17, 3);   // no such slot
  SetAssignedController(3, 129);  // no such controller
  EXPECT_EQ(GetAssignedController(3), 91);
  EXPECT_EQ(GetAssignedController(17), -1);
}

TEST_F(MidiScenes, TheLastSlotHandsThePortTablesOver) {
  struct : SongOwner {
    void PortTables(std::array<uintptr_t, kMidiPortCount>& handles,
                    std::array<int32_t, kMidiPortCount>& devices) override {
      handles[3] = 0x1234;
      devices[3] = 7;
    }
  } owner;
  DVDGroups().SetOwner(&owner);
  // Setting the last slot's controller makes the store ask its owner for the port tables, so port
  // 3's handle and device come from the owner. Slot 0 keeps its own controller, 7.
  SetAssignedController(16, 12);
  EXPECT_EQ(DVDGroups().AssignedCC(16), 12);
  EXPECT_EQ(DVDGroups().AssignedCC(0), 7);
  EXPECT_EQ(DVDGroups().OutHandle(3), 0x1234u);
  EXPECT_EQ(DVDGroups().OutDevice(3), 7);
}

TEST_F(MidiScenes, TrackCellsFollowPortAndChannel) {
  Song song;
  song.CreateTrack(5);
  song.SetTrackPort(5, 2);
  song.SetTrackChannel(5, 3);  // cell 35
  TDVDGroup& current = DVDGroups().GetCurrent();
  // Port 2 and channel 3 give cell 2 × 16 + 3 = 35. With bank and program unset, the result reads
  // 0xFFFFFF; once set, program, bank LSB and bank MSB pack from high to low: 3 << 16 | 2 << 8 | 1
  // = 0x030201.
  EXPECT_EQ(GetTrackBankProgram(song, 5), 0xFFFFFF) << "unset bytes read 0xFF";
  current.Set(35, kSceneBankMsb, 1);
  current.Set(35, kSceneBankLsb, 2);
  current.Set(35, kSceneProgram, 3);
  EXPECT_EQ(GetTrackBankProgram(song, 5), 3 << 16 | 2 << 8 | 1);
  SetTrackSceneByte(song, 5, 12, 100);
  EXPECT_EQ(current.Get(35, 12), 100);
  EXPECT_EQ(GetTrackSceneByte(song, 5, 12), 100);
  // A missing track or an offset past 19 reads -1, and a write to a missing track changes nothing.
  EXPECT_EQ(GetTrackSceneByte(song, 6, 12), -1) << "missing track";
  EXPECT_EQ(GetTrackSceneByte(song, 5, 20), -1) << "no such offset";
  EXPECT_EQ(GetTrackBankProgram(song, 6), -1);
  SetTrackSceneByte(song, 6, 12, 1);  // nothing
  // Port 319 and channel 15 give cell 319 × 16 + 15, the last cell, and 19 is the last offset, so
  // the write lands on the final data byte.
  song.SetTrackPort(5, 319);
  song.SetTrackChannel(5, 15);
  SetTrackSceneByte(song, 5, 19, 42);
  EXPECT_EQ(current.Byte(kSceneDataBytes - 1), 42) << "the last cell of the last port";
}

TEST_F(MidiScenes, StreamFormsRoundTripAndShortReadsChangeNothing) {
  TDVDGroup scene;
  scene.Name = "Mix 1";
  scene.Set(0, 0, 1);
  scene.Set(kSceneCells - 1, 19, 2);
  scene.Set(kOldSceneCells - 1, 5, 3);
  ByteWriter w;
  ASSERT_TRUE(scene.SaveToStream(w));
  // The stream holds a 256-byte name field followed by every data byte.
  ASSERT_EQ(w.Size(), 256 + kSceneDataBytes);

  TDVDGroup back;
  ByteReader r(w.Data().data(), w.Size());
  ASSERT_TRUE(back.LoadFromStream(r));
  EXPECT_EQ(back.Name.Str(), "Mix 1");
  for (size_t i = 0; i < kSceneDataBytes; ++i) ASSERT_EQ(back.Byte(i), scene.Byte(i)) << i;

  // The 64-port form: ports 64..319 unset.
  TDVDGroup old;
  // Set beforehand so the old loader is seen to unset the cells it has no data for.
  old.Set(kSceneCells - 1, 19, 9);
  // The old form reads the first 256 + kOldSceneDataBytes bytes of the new stream, so the
  // old-layout cell written above still reads 3.
  ByteReader r2(w.Data().data(), 256 + kOldSceneDataBytes);
  ASSERT_TRUE(old.LoadOldFromStream(r2));
  EXPECT_EQ(old.Get(kOldSceneCells - 1, 5), 3);
  EXPECT_EQ(old.Get(kSceneCells - 1, 19), kSceneUnset);

  TDVDGroup keep;
  keep.Name = "keep";
  keep.Set(1, 1, 1);
  // One byte short makes LoadFromStream fail and leave the name and the bytes as they were,
  // including byte (0, 0) still unset.
  ByteReader shortRead(w.Data().data(), w.Size() - 1);
  EXPECT_FALSE(keep.LoadFromStream(shortRead));
  EXPECT_EQ(keep.Name.Str(), "keep");
  EXPECT_EQ(keep.Get(1, 1), 1);
  EXPECT_EQ(keep.Get(0, 0), kSceneUnset);
}

}  // namespace
}  // namespace tw
