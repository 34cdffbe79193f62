// What the song asks of the audio side through the engine: whether the
// audio project holds unsaved changes (so that closing a song whose only
// edits were to audio still asks to save it), and the measure range chosen
// in the song becoming the audio selection.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "audio/regions/audio_regions.h"
#include "tests/audio/engine/engine_fixture.h"

namespace tw::test {
namespace {

class SongHooks : public EngineTest {
 protected:
  // As the program's start-up makes it: the sequencer owns the song.
  void SetUp() override { song.SetOwner(&sequencer); }
};

TEST_F(SongHooks, AnAudioEditMarksTheSongModified) {
  project.CreateATrack(0);
  project.SetBusEnabled(0, true);
  std::string take = {'\x80', '\xBB', 0, 0, 0, 0, 0, 0};  // 48000 Hz, 16 bits
  take.append(9600, '\x01');
  ASSERT_TRUE(WriteFile(home.File("T.WAF"), take));
  ASSERT_TRUE(project.AddAudioEntry("T.WAF"));
  struct Case {
    const char* name;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"a region placed", [&] { project.PlaceAudioRegion(0, 0, 0, 0, 100); }},
      {"a volume", [&] { project.SetATrackVolume(0, 150, 0); }},
      {"a mute", [&] { project.SetATrackMute(0, true); }},
      {"a send", [&] { project.SetATrackSend(0, 0, 120, 0); }},
      {"a bus's volume", [&] { project.SetBusVolume(0, 170, 0); }},
      {"an automation point", [&] { project.InsertAudioEvent(0, 500, 0, 0, AutomationPointWord(kAutoVolume, 100)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    song.SetSongModified(false);
    project.SetAudioModified(false);
    ASSERT_FALSE(song.IsModified());
    c.edit();
    EXPECT_TRUE(song.IsModified());
    EXPECT_TRUE(engine.IsAudioModified());
  }
  // Saved: neither side holds changes.
  song.SetSongModified(false);
  project.SetAudioModified(false);
  EXPECT_FALSE(song.IsModified());
}

// Measures 2 to 3 at the song's start tempo (120 beats a minute, 4/4): from
// 2 s to 6 s, in the audio side's tenths of a millisecond. With no audio
// track selected the range is kept but selects nothing.
TEST_F(SongHooks, TheMeasureRangeBecomesTheAudioSelection) {
  project.CreateATrack(0);
  song.SetMeasureRange(2, 3);
  int32_t start = -1, end = -1;
  project.GetAudioSelection(start, end);
  EXPECT_EQ(start, 20000);
  EXPECT_EQ(end, 60000);
  EXPECT_FALSE(project.SetAudioSelection(start, end)) << "no track selected";
  project.SetATrackSelected(0, true);
  song.SetMeasureRange(1, 1);
  project.GetAudioSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 20000);
  EXPECT_TRUE(project.SetAudioSelection(start, end));
}

}  // namespace
}  // namespace tw::test
