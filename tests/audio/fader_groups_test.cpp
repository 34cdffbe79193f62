/*
 * Checks how TFaderGroup numbers grouped faders and how TFaderGroups keeps named presets of them.
 * By these expectations, group numbers start at 2, while 1 marks a fader that is selected but not
 * grouped, and each grouping that hands out a number raises ChangeCount by one. Presets keep the
 * order they were first stored in and are matched by name with case counting. Names are cut to 255
 * bytes, and a preset can still be stored, recalled and deleted by its uncut name.
 */
#include "audio/fader_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

TEST(FaderGroups, GroupingTakesTheLowestFreeNumber) {
  struct Case {
    const char* what;
    std::vector<int> groupsInUse;  // one fader carries each
    int ungroup;                   // 0: none
    int expected;                  // the number the selected faders get
  };
  const Case cases[] = {
      {"first grouping", {}, 0, 2},
      {"2 and 3 in use", {2, 3}, 0, 4},
      {"after ungrouping 2, 2 is reused", {2, 3}, 2, 2},
      {"a gap is filled", {2, 4, 5}, 0, 3},
      {"all of 2..16 in use: the faders stay selected", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 1},
  };
  // In the last case every number from 2 to 16 is taken, so faders 0 and 7 keep 1 and ChangeCount
  // must not move. In every other case it rises by one.
  for (const Case& c : cases) {
    TFaderGroup g;
    int fader = 100;
    // Each number goes to its own fader, counting up from 100, so none of them touches faders 0
    // and 7, which get grouped below.
    for (int n : c.groupsInUse) g.SetGroup(fader++, static_cast<uint8_t>(n));
    if (c.ungroup) g.Ungroup(c.ungroup);
    g.SetSelected(0, true);
    g.SetSelected(7, true);
    const int32_t count = g.ChangeCount();
    g.GroupSelected();
    EXPECT_EQ(g.GetGroup(0), c.expected) << c.what;
    EXPECT_EQ(g.GetGroup(7), c.expected) << c.what;
    EXPECT_EQ(g.ChangeCount(), count + (c.expected != 1 ? 1 : 0)) << c.what;
  }
}

TEST(FaderGroups, DeselectingAGroupedFaderTakesItOut) {
  TFaderGroup g;
  EXPECT_EQ(g.ChangeCount(), 0);
  g.SetSelected(3, true);
  g.SetSelected(4, true);
  g.GroupSelected();
  // Grouping clears the selection flag. Deselecting fader 3 afterwards is what takes it out of
  // group 2, while fader 4 keeps it.
  EXPECT_FALSE(g.IsSelected(3));
  g.SetSelected(3, false);
  EXPECT_EQ(g.GetGroup(3), 0);
  EXPECT_EQ(g.GetGroup(4), 2);
  EXPECT_EQ(g.GetGroup(999), 0) << "out of range";
}

std::vector<std::string> Names(const TFaderGroups& groups) {
  std::string text;
  std::vector<std::string> items;
  // FillCombo also writes the current preset's name into text; this helper returns only the list.
  groups.FillCombo(text, items);
  return items;
}

TEST(FaderGroups, PresetsStoreRecallAndDelete) {
  TFaderGroups groups;
  groups.Current().SetSelected(1, true);
  groups.Current().GroupSelected();
  groups.StoreGroup("Drums");
  groups.Current().SetSelected(2, true);
  groups.StoreGroup("Keys");
  groups.StoreGroup("drums");  // names are case-sensitive
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Drums", "Keys", "drums"}));

  groups.Current().Clear();
  groups.Current().SetSelected(9, true);
  groups.StoreGroup("Drums");  // replaces in place
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Drums", "Keys", "drums"}));
  // Fader 9 was only selected when the preset was stored again, hence 1. Fader 1's old group 2 is
  // gone from the preset.
  EXPECT_EQ(groups.Preset(0).GetGroup(9), 1);
  EXPECT_EQ(groups.Preset(0).GetGroup(1), 0);

  const int32_t count = groups.ChangeCount();
  groups.RecallGroup("Nope");
  EXPECT_EQ(groups.ChangeCount(), count) << "recalling a missing name changes nothing";
  groups.RecallGroup("Keys");
  EXPECT_EQ(groups.Current().GetGroup(1), 2);
  EXPECT_TRUE(groups.Current().IsSelected(2));
  std::string text;
  std::vector<std::string> items;
  groups.FillCombo(text, items);
  EXPECT_EQ(text, "Keys");

  groups.DeleteGroup("Keys");
  // The second delete finds nothing and leaves the list as it was.
  groups.DeleteGroup("Keys");
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"Drums", "drums"}));
  groups.ClearAll();
  EXPECT_EQ(groups.PresetCount(), 0);
  EXPECT_EQ(groups.Current().Name(), "");
}

// Names are stored as code page 932 bytes of at most 255, cut without
// splitting a character, and found again by the name they were stored under.
TEST(FaderGroups, LongPresetNamesAreCutAndFoundAgain) {
  // 150 of these make 300 bytes. A cut at byte 255 would split the 128th character, so only 254
  // bytes are kept.
  const std::string kana = "\x82\xA0";  // one two-byte character
  std::string japanese;
  for (int i = 0; i < 150; ++i) japanese += kana;
  struct Row {
    std::string name;
    size_t stored;  // bytes kept
  };
  const Row rows[] = {
      {"Strings", 7},
      {std::string(255, 'a'), 255},
      {std::string(300, 'a'), 255},
      {japanese, 254},        // 127 characters: the 128th would need byte 256
      {"a" + japanese, 255},  // "a" and 127 characters
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name.size());
    TFaderGroups groups;
    groups.Current().SetSelected(4, true);
    groups.StoreGroup(row.name);
    ASSERT_EQ(groups.PresetCount(), 1);
    EXPECT_EQ(groups.Preset(0).Name().View(), row.name.substr(0, row.stored));
    EXPECT_EQ(groups.Current().Name().View(), row.name.substr(0, row.stored));
    // The uncut name finds the preset that was kept under its cut name. Recall and delete below
    // find it the same way.
    groups.StoreGroup(row.name);
    EXPECT_EQ(groups.PresetCount(), 1) << "stored again in place";

    groups.Current().Clear();
    groups.RecallGroup(row.name);
    EXPECT_TRUE(groups.Current().IsSelected(4)) << "recalled";
    groups.DeleteGroup(row.name);
    EXPECT_EQ(groups.PresetCount(), 0) << "deleted";
  }
}

}  // namespace
}  // namespace tw
