/*
 * Checks the ordered start-up and shutdown steps that bring up and tear down the one live song and
 * the core's global options. Other units register named steps into fixed slots, and the step lists
 * show where they fall among the song's own steps. InitSequencer runs the init steps and
 * DoneSequencer runs the done steps. Because the song and the options are process-wide, each test
 * puts back what it changed.
 */
#include "core/sequencer.h"
#include "core/settings/sequencer_options.h"

#include <gtest/gtest.h>

#include "core/playback/engine_state.h"
#include "core/song/song_invariants.h"
#include "core/song/song_model.h"

namespace tw {
namespace {

TEST(Sequencer, StepsOfOtherUnitsRunBetweenTheSongsSteps) {
  std::vector<std::string> ran;
  // The audio slot runs after the song's conductor tracks exist but before "song: enable", so the
  // song still reports shutting down here.
  AddInitStep(init_step::kAudioEngine, "test: audio", [&] {
    ran.push_back("audio");
    EXPECT_TRUE(LiveSong().IsShuttingDown()) << "not yet enabled";
    EXPECT_TRUE(LiveSong().TrackExists(kKeyTrack)) << "after the conductor tracks";
  });
  AddInitStep(init_step::kMidiPorts, "test: ports", [&] { ran.push_back("ports-old"); });
  // Registering a second step under an existing name replaces the first one, so "ports-old" never
  // runs and the list keeps one entry for the name.
  AddInitStep(init_step::kMidiPorts, "test: ports", [&] { ran.push_back("ports"); });  // replaces
  // The audio-playback done step comes first in the done list. It therefore runs while the song is
  // still live, before the song goes inert.
  AddDoneStep(done_step::kAudioPlayback, "test: stop audio", [&] {
    ran.push_back("stop audio");
    EXPECT_FALSE(LiveSong().IsShuttingDown()) << "before the song goes inert";
  });
  const auto names = InitStepNames();
  // Gives a step's position in the init list, or the list size when the name is absent, which
  // would make the order checks below fail.
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(at("song: empty slots"), at("test: ports"));
  EXPECT_LT(at("test: ports"), at("song: conductor tracks"));
  EXPECT_LT(at("test: audio"), at("song: enable"));
  EXPECT_EQ(DoneStepNames().front(), "test: stop audio");

  InitSequencer();
  DoneSequencer();
  EXPECT_EQ(ran, (std::vector<std::string>{"ports", "audio", "stop audio"}));
  // The steps must be removed by name because registration is global. Only two init entries go,
  // since the two "test: ports" registrations share one entry, and "test: stop audio" is a done
  // step.
  for (const char* name : {"test: audio", "test: ports", "test: stop audio"}) RemoveSequencerStep(name);
  EXPECT_EQ(InitStepNames().size(), names.size() - 2);
}

// Before start-up the song is inert and busy. The event, the SysEx entry and the changed options
// dirty it so the test can show that InitSequencer resets all of them.
TEST(Sequencer, StartUpMakesANewInertSongAndShutdownFreesIt) {
  Song& song = LiveSong();
  EXPECT_TRUE(song.IsShuttingDown()) << "inert until started";
  EXPECT_TRUE(song.IsSequencerBusy());
  song.InsertEvent(9, 100, 0, 0, 0xB0, 0, false);
  song.SetSysExEntry(3, 0, "SysEx", "x");
  SetDefaultMidiPort(12);
  SetLoadSMFText(false);

  InitSequencer();
  EXPECT_EQ(CheckSongInvariants(song), "");
  EXPECT_EQ(song.GetEventCount(), 0);
  EXPECT_FALSE(song.TrackExists(9));
  EXPECT_TRUE(song.TrackExists(kTempoTrack));
  EXPECT_TRUE(song.GetTrackMute(kTempoTrack));
  EXPECT_FALSE(song.IsSysExEntryUsed(3));
  EXPECT_EQ(song.GetSongTitle(), "New Song");
  EXPECT_FALSE(song.IsModified());
  EXPECT_FALSE(song.IsShuttingDown());
  EXPECT_TRUE(song.IsSequencerBusy()) << "the main window enables the sequencer at the end of its start-up";
  // InitSequencer resets the options it owns, so the port 12 and the disabled SMF text set above
  // do not survive it.
  EXPECT_EQ(GetDefaultMidiPort(), 0);
  EXPECT_TRUE(GetLoadSMFText());
  EXPECT_EQ(GetScrollType(), 1);
  EXPECT_FALSE(GetDefaultScroll());
  EXPECT_EQ(GetCenterCOctave(), 4);

  // Stands in for the main window enabling the sequencer, which InitSequencer leaves busy. After
  // this the song and the engine's project counter both hold the shutdown count.
  song.SequencerBusy.Set(0);
  DoneSequencer();
  EXPECT_TRUE(song.IsShuttingDown());
  EXPECT_EQ(song.SequencerBusy.Count(), 0x40000000);
  EXPECT_EQ(LiveEngineShared().ProjectBusy.Count(), 0x40000000);
  EXPECT_FALSE(song.TrackExists(kTempoTrack));
  // Once the song is shutting down, tick conversions return 0 even for 960 ticks.
  EXPECT_EQ(song.TickToTime(960), 0) << "conversions stop while shutting down";
}

TEST(Sequencer, SettingsRefuseValuesOutsideTheirRanges) {
  // The default port accepts 0 to 319 and the SMF export merge accepts 0 to 258. A refused value
  // returns false. Every option is reset at the end because the values are global and later tests
  // read them.
  EXPECT_FALSE(SetDefaultMidiPort(-1));
  EXPECT_FALSE(SetDefaultMidiPort(320));
  EXPECT_TRUE(SetDefaultMidiPort(319));
  EXPECT_EQ(GetDefaultMidiPort(), 319);
  SetDefaultMidiPort(0);
  EXPECT_FALSE(SetSmfExportMerge(-1));
  EXPECT_FALSE(SetSmfExportMerge(259));
  EXPECT_TRUE(SetSmfExportMerge(258));
  EXPECT_EQ(GetSmfExportMerge(), 258);
  SetSmfExportMerge(0);
  SetSmfExportApplyTrack(true);
  SetLoadSMFDevice(true);
  SetLoadSMFError(true);
  SetMixerFlash(true);
  SetScrollType(0);
  SetDefaultScroll(true);
  EXPECT_TRUE(GetSmfExportApplyTrack() && GetLoadSMFDevice() && GetLoadSMFError() && GetMixerFlash() &&
              GetDefaultScroll());
  EXPECT_EQ(GetScrollType(), 0);
  SetSmfExportApplyTrack(false);
  SetLoadSMFDevice(false);
  SetLoadSMFError(false);
  SetMixerFlash(false);
  SetScrollType(1);
  SetDefaultScroll(false);
}

}  // namespace
}  // namespace tw
