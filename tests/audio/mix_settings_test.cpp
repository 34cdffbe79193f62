/*
 * Tests how the audio project's mixer settings behave. Setters write track and bus records in
 * AudioProject, and a MixRuntime built on project.Mix() picks them up only at BeginPass, either
 * gliding gains through TGainRamp steps or snapping them. Automation and soft-synth controllers go
 * the other way: the runtime applies them first, and the records change only at StoreMixerValues.
 * Each test builds its own MixFixture, whose fakes count engine restarts, plug-in loads and effect
 * rebuilds, and whose engine flags such as Playing and ARecState gate what the setters may do.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "audio/audio_project.h"
#include "core/playback/level_table.h"
#include "platform/rt/status_messages.h"
#include "tests/audio/mix_fakes.h"
#include "tests/support/stuck_pass.h"

namespace tw {
namespace {

using test::FakePluginHost;
using test::MixFixture;

// Packs an automation event: the flag, the parameter number from bit 16 up, and the value shifted
// by 256 so that -256..256 becomes 0..512. For example, Word(5 + 2, 100) is the flag | 7 << 16 |
// 356.
int32_t Word(int param, int value) { return kAutomationWord | param << 16 | (value + 256); }

// While the engine is closed, setters only write the record, so the runtime's first pass still
// sees zero ramps. After Open, ClearMixRuntime and SnapAllGainRamps, the next pass takes the
// targets with no glide, so StepsLeft stays 0.
TEST(MixSettings, ClosedEngineStoresFieldsOnlyAndOpeningSnapsRamps) {
  MixFixture f;
  auto rt = std::make_unique<MixRuntime>(f.project.Mix());
  f.project.SetATrackVolume(0, 100, 0);
  f.project.SetATrackSend(0, 3, 160, 0);
  EXPECT_EQ(f.project.GetATrackVolume(0), 100);
  rt->BeginPass();
  const TGainRamp& main = rt->Track(0).Ramps[kMainRamp];
  EXPECT_EQ(main.Gain, 0.0f);
  EXPECT_EQ(main.Target, 0.0f);
  EXPECT_EQ(main.StepsLeft, 0);

  f.Open();
  f.project.ClearMixRuntime();
  f.project.SnapAllGainRamps();
  rt->BeginPass();
  EXPECT_EQ(main.Gain, GetLevelTableValue(100));
  EXPECT_EQ(main.StepsLeft, 0);
  EXPECT_EQ(rt->Track(0).Ramps[3].Gain, GetLevelTableValue(160));
  // New tracks alternate pan by index (even at -256, odd at +256, as in DefaultsOfANewTrack), so
  // track 0 gets the whole gain on channel 0.
  EXPECT_EQ(main.ChanGain[0], 1.0f) << "track 0 starts hard left";
  EXPECT_EQ(main.ChanGain[1], 0.0f);
}

TEST(MixSettings, VolumeChangeGlidesOnTheMixerAndEndsAtSilence) {
  MixFixture f;
  auto rt = std::make_unique<MixRuntime>(f.project.Mix());
  f.project.CreateATrack(0);
  f.Open();
  f.project.SnapAllGainRamps();
  rt->BeginPass();
  f.project.SetATrackVolume(0, 0, 0);
  TGainRamp& r = rt->Track(0).Ramps[kMainRamp];
  // After the snap, a new track's default volume plays at gain 1.0. The setter has changed only
  // the record, and the runtime still holds the old gain.
  EXPECT_EQ(r.Gain, 1.0f) << "nothing moves before the next pass";
  rt->BeginPass();
  ASSERT_EQ(r.StepsLeft, 4410) << "100 ms at 44100 Hz";
  // The glide ends exactly on its last step: after 4409 steps the gain is still above zero, and
  // step 4410 lands on 0.0.
  for (int i = 0; i < 4409; ++i) StepMainRamp(r);
  EXPECT_GT(r.Gain, 0.0f);
  StepMainRamp(r);
  EXPECT_EQ(r.Gain, 0.0f);

  f.project.SetATrackPan(0, 256, 0);
  rt->BeginPass();
  // Pan moves in a single channel-gain step rather than the 4410-step volume glide.
  EXPECT_EQ(r.ChanStepsLeft, 1) << "track pan takes one sample";
}

TEST(MixSettings, LinkedGroupPropagation) {
  struct Case {
    const char* what;
    std::function<void(AudioProject&)> set;
    std::function<int(AudioProject&, int)> get;
    bool passedOn;
  };
  // Each case sets a value on head track 0, and tracks 1 and 2 are linked to it. passedOn says
  // whether members copy the value. In these cases, ramp arguments 0 and 1 pass on, while 2, 100
  // and 300 do not. Pan, angle and name always stay per track.
  const Case cases[] = {
      {"volume, ramp 0", [](AudioProject& p) { p.SetATrackVolume(0, 50, 0); },
       [](AudioProject& p, int t) { return p.GetATrackVolume(t); }, true},
      {"volume, ramp 1", [](AudioProject& p) { p.SetATrackVolume(0, 50, 1); },
       [](AudioProject& p, int t) { return p.GetATrackVolume(t); }, true},
      {"volume, ramp 2", [](AudioProject& p) { p.SetATrackVolume(0, 50, 2); },
       [](AudioProject& p, int t) { return p.GetATrackVolume(t); }, false},
      {"phase, ramp 0", [](AudioProject& p) { p.SetATrackPhase(0, -1, 0); },
       [](AudioProject& p, int t) { return p.GetATrackPhase(t); }, true},
      {"phase, ramp 100", [](AudioProject& p) { p.SetATrackPhase(0, -1, 100); },
       [](AudioProject& p, int t) { return p.GetATrackPhase(t); }, false},
      {"send, ramp 1", [](AudioProject& p) { p.SetATrackSend(0, 2, 77, 1); },
       [](AudioProject& p, int t) { return p.GetATrackSend(t, 2); }, true},
      {"send phase, ramp 300", [](AudioProject& p) { p.SetATrackSendPhase(0, 2, -1, 300); },
       [](AudioProject& p, int t) { return p.GetATrackSendPhase(t, 2); }, false},
      {"pan", [](AudioProject& p) { p.SetATrackPan(0, 10, 0); },
       [](AudioProject& p, int t) { return p.GetATrackPan(t); }, false},
      {"surround angle", [](AudioProject& p) { p.SetATrackParam(0, kParamAngle, 45, 0); },
       [](AudioProject& p, int t) { return p.GetATrackParam(t, kParamAngle); }, false},
      {"mute", [](AudioProject& p) { p.SetATrackMute(0, true); },
       [](AudioProject& p, int t) { return int(p.GetATrackMute(t)); }, true},
      {"solo", [](AudioProject& p) { p.SetATrackSolo(0, true); },
       [](AudioProject& p, int t) { return int(p.GetATrackSolo(t)); }, true},
      {"off", [](AudioProject& p) { p.SetATrackEnabled(0, false); },
       [](AudioProject& p, int t) { return int(p.GetATrackEnabled(t)); }, true},
      {"monitor", [](AudioProject& p) { p.SetATrackMonitor(0, true); },
       [](AudioProject& p, int t) { return int(p.GetATrackMonitor(t)); }, true},
      {"automation read off", [](AudioProject& p) { p.SetATrackAutoRead(0, false); },
       [](AudioProject& p, int t) { return int(p.GetATrackAutoRead(t)); }, true},
      {"automation write", [](AudioProject& p) { p.SetATrackAutoWrite(0, true); },
       [](AudioProject& p, int t) { return int(p.GetATrackAutoWrite(t)); }, true},
      {"output", [](AudioProject& p) { p.SetATrackOutput(0, 5); },
       [](AudioProject& p, int t) { return p.GetATrackOutput(t); }, true},
      {"name", [](AudioProject& p) { p.SetATrackName(0, "Lead"); },
       [](AudioProject& p, int t) { return int(p.GetATrackName(t).size()); }, false},
  };
  for (const Case& c : cases) {
    MixFixture f;
    AudioProject& p = f.project;
    for (int t = 0; t < 4; ++t) p.CreateATrack(t);
    p.SetATrackLinked(1, true);
    p.SetATrackLinked(2, true);
    // Track 3 is not linked, so the group ends at track 2 and track 3 must keep whatever value it
    // had.
    const int untouched = c.get(p, 3);
    const int before1 = c.get(p, 1);
    c.set(p);
    const int head = c.get(p, 0);
    // If a case left the head unchanged, the passedOn checks below could not tell copying from not
    // copying, so the loop stops here.
    ASSERT_NE(head, before1) << c.what << ": the case must change the head";
    EXPECT_EQ(c.get(p, 1), c.passedOn ? head : before1) << c.what;
    EXPECT_EQ(c.get(p, 2) == head, c.passedOn) << c.what;
    EXPECT_EQ(c.get(p, 3), untouched) << c.what << ": the group ends before track 3";
  }
}

// A member's input is the head's input plus the member's position in the group: 10 gives 11 and
// 12.
TEST(MixSettings, InputsFollowDownALinkedGroup) {
  MixFixture f;
  AudioProject& p = f.project;
  for (int t = 0; t < 3; ++t) p.CreateATrack(t);
  p.SetATrackLinked(1, true);
  p.SetATrackLinked(2, true);
  p.SetATrackInput(0, 10);
  EXPECT_EQ(p.GetATrackInput(1), 11);
  EXPECT_EQ(p.GetATrackInput(2), 12);
  p.SetATrackInput(1, 95);
  // Setting track 1 to 95 would need 96 for track 2, which is past the highest input, so track 2
  // keeps 12.
  EXPECT_EQ(p.GetATrackInput(2), 12) << "no input beyond 95";
  p.SetATrackInput(0, -1);
  EXPECT_EQ(p.GetATrackInput(0), 10) << "-1 does nothing";
  EXPECT_EQ(p.GetATrackInput(9), -1) << "missing track";
}

// Tracks 1 to 3 are linked to head 0. The head's count is the number of members that follow it,
// and a member's index is its position, so track 3 is 3.
TEST(MixSettings, LinkIndexAndCountCountSwitchedOnMembers) {
  MixFixture f;
  AudioProject& p = f.project;
  for (int t = 0; t < 5; ++t) p.CreateATrack(t);
  for (int t = 1; t < 4; ++t) p.SetATrackLinked(t, true);
  EXPECT_EQ(p.ATrackLinkCount(0), 3);
  EXPECT_EQ(p.ATrackLinkIndex(3), 3);
  EXPECT_EQ(p.ATrackLinkCount(2), 0) << "a linked track is no head";
  p.SetATrackAutoRead(0, false);  // not the on bit: counts stay
  EXPECT_EQ(p.ATrackLinkCount(0), 3);
  // This writes the record directly, so only track 2's enabled bit is cleared and the setter's
  // group handling is bypassed.
  f.project.Layer(0).Track(2)->Flags &= static_cast<uint8_t>(~ATF_ENABLED);
  EXPECT_EQ(p.ATrackLinkCount(0), 1) << "counting stops at a member that is off";
  // Track 3 now sits beyond the member that is off, so it no longer counts as a position in the
  // group.
  EXPECT_EQ(p.ATrackLinkIndex(3), 0);
}

// At most one armed track per input. Arming track 2 on input 4 takes the arm from track 0, and
// moving the already armed track 1 onto input 4 takes it from track 2. The armed count follows
// both changes.
TEST(MixSettings, ArmingKeepsOneArmedTrackPerInput) {
  MixFixture f;
  AudioProject& p = f.project;
  p.SetATrackInput(0, 4);
  p.SetATrackInput(2, 4);
  p.SetATrackRecArm(0, true);
  p.SetATrackRecArm(0, true);
  EXPECT_EQ(p.GetArmedTrackCount(), 1) << "arming an armed track";
  p.SetATrackRecArm(2, true);
  EXPECT_FALSE(p.GetATrackRecArm(0));
  EXPECT_TRUE(p.GetATrackRecArm(2));
  EXPECT_EQ(p.GetArmedTrackCount(), 1);
  p.SetATrackInput(1, 7);
  p.SetATrackRecArm(1, true);
  EXPECT_EQ(p.GetArmedTrackCount(), 2);
  p.SetATrackInput(1, 4);
  EXPECT_FALSE(p.GetATrackRecArm(2)) << "an armed track moved onto a taken input disarms the other";
  EXPECT_EQ(p.GetArmedTrackCount(), 1);

  f.engine.ARecState.store(2);
  p.SetATrackRecArm(1, false);
  EXPECT_TRUE(p.GetATrackRecArm(1)) << "refused while takes are written";
}

// While the transport plays, setters that would have to create a missing track (name, mute,
// linked) do nothing, but a level setter creates one.
TEST(MixSettings, CreationWhileTheTransportPlays) {
  MixFixture f;
  AudioProject& p = f.project;
  f.engine.Playing.store(true);
  p.SetATrackName(5, "Drums");
  p.SetATrackMute(6, true);
  p.SetATrackLinked(7, true);
  EXPECT_FALSE(p.ATrackExists(5));
  EXPECT_FALSE(p.ATrackExists(6));
  EXPECT_FALSE(p.ATrackExists(7));
  p.SetATrackVolume(8, 100, 0);
  EXPECT_TRUE(p.ATrackExists(8)) << "a level setter always creates";
  f.engine.Playing.store(false);
  p.SetATrackName(5, "Drums and a very long name");
  // The name field holds 18 bytes, so the 26-byte name is cut after "Drums and a very l", which is
  // exactly 18 bytes.
  EXPECT_EQ(p.GetATrackName(5), "Drums and a very l") << "18 bytes";
}

TEST(MixSettings, DefaultsOfANewTrack) {
  MixFixture f;
  AudioProject& p = f.project;
  // An out-of-range default output of 9 is dropped and 3 stays. A new track's input is its own
  // index (4 and 5), not the default input of 2.
  p.SetDefaultAudioOut(3);
  p.SetDefaultAudioIn(2);
  p.SetDefaultAudioOut(9);  // ignored
  p.CreateATrack(4);
  p.CreateATrack(5);
  EXPECT_EQ(p.GetATrackPan(4), -256);
  EXPECT_EQ(p.GetATrackPan(5), 256);
  EXPECT_EQ(p.GetATrackOutput(5), 3);
  EXPECT_EQ(p.GetATrackInput(4), 4);
  EXPECT_EQ(p.GetATrackInput(5), 5);
  EXPECT_EQ(p.GetATrackVolume(4), 192);
  EXPECT_TRUE(p.GetATrackEnabled(4));
  EXPECT_TRUE(p.GetATrackAutoRead(4));
  // Every channel-level parameter starts at the same 192 as the track volume.
  EXPECT_EQ(p.GetATrackParam(4, kParamChannelLevel + 5), 192);
  EXPECT_EQ(p.GetATrackPhase(9), 0) << "missing track";
}

TEST(MixSettings, SendLevelsAreStoredAsMagnitudes) {
  MixFixture f;
  // Negative levels keep their magnitude: a send of -100 stores 100, and a volume of -300 reads
  // back as 256.
  f.project.SetATrackSend(0, 1, -100, 0);
  EXPECT_EQ(f.project.GetATrackSend(0, 1), 100);
  f.project.SetATrackVolume(0, -300, 0);
  EXPECT_EQ(f.project.GetATrackVolume(0), 256);
}

// Only routing-type changes (output, enabled, monitor, surround mode, track creation) wrap
// themselves in Suspend and Resume, and only while the engine is open. Levels and mute go through
// without a restart.
TEST(MixSettings, RoutingChangesSuspendAnOpenEngineOnly) {
  MixFixture f;
  AudioProject& p = f.project;
  p.SetATrackOutput(0, 1);
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 0) << "closed engine";
  f.Open();
  p.SetATrackOutput(0, 2);
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 1);
  EXPECT_EQ(f.seam.Count("Resume"), 1);
  EXPECT_TRUE(f.engine.EngineOpen());
  p.SetATrackOutput(0, 2);
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 1) << "same output does nothing";
  p.SetATrackVolume(0, 10, 0);
  p.SetATrackMute(0, true);
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 1) << "levels and mute need no restart";
  // Mute gives no restart, but it does make one flush of the soft-synth queues.
  EXPECT_EQ(f.sequencer.synths.FlushCount(), 1) << "mute flushes the soft-synth queues";
  p.SetATrackEnabled(0, false);
  p.SetATrackMonitor(0, true);
  p.SetSurroundMode(1);
  // Enabled, monitor and surround mode each add one restart: 1 + 3 = 4.
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 4);
  p.SetATrackVolume(40, 10, 0);
  EXPECT_EQ(f.seam.Count("Suspend(true)"), 5) << "creating a track restarts the engine";
  EXPECT_EQ(f.seam.Count("Resume"), 5);
}

// With the engine's audio layer set to preview, the setter creates track 3 in both the preview and
// the live layer. The value lands where the getter reads it, while the preview record keeps the
// default 192.
TEST(MixSettings, PreviewSetterCreatesTheLiveRecordToo) {
  MixFixture f;
  f.engine.AudioLayer.store(kPreviewLayer);
  f.project.SetATrackVolume(3, 100, 0);
  EXPECT_TRUE(f.project.Layer(kPreviewLayer).Used(3));
  ASSERT_TRUE(f.project.Layer(kLiveLayer).Used(3));
  EXPECT_EQ(f.project.GetATrackVolume(3), 100);
  EXPECT_EQ(f.project.Layer(kPreviewLayer).Track(3)->Volume, 192) << "the preview keeps its own record";
}

TEST(MixSettings, WaveSlotsAndDeviceNames) {
  MixFixture f;
  AudioProject& p = f.project;
  struct Case {
    int device, stored;
  };
  // The cases run in order on the same slot, so an invalid device (0xFFFF, 3 or -5) overwrites the
  // previous value with -1 instead of being ignored. Devices 2 and 0 are stored as given.
  for (Case c : {Case{2, 2}, Case{0xFFFF, -1}, Case{3, -1}, Case{-5, -1}, Case{0, 0}}) {
    p.SetWaveInSlot(0, c.device);
    EXPECT_EQ(p.GetWaveInSlot(0), c.stored) << c.device;
  }
  f.engine.Playing.store(true);
  p.SetWaveInSlot(0, 1);
  p.SetWaveOutSlotBits(0, 24);
  // The slot still holds 0 from the last case, and the out-slot bits keep their default of 16.
  EXPECT_EQ(p.GetWaveInSlot(0), 0) << "ignored while playing";
  EXPECT_EQ(p.GetWaveOutSlotBits(0), 16);
  f.engine.Playing.store(false);
  // Input channels count from 1 here, so channel 1 is wave-in slot 0.
  EXPECT_EQ(p.GetAudioInputName(1), "In 0") << "channel 1 is wave-in slot 0, open";
  EXPECT_EQ(p.GetAudioInputName(2), "----") << "slot 1 is not open";
  EXPECT_EQ(p.GetWaveOutDeviceName(2), "----");
  EXPECT_EQ(p.GetWaveOutDeviceName(1), "Out 1");
}

// Device names are UTF-8; a field of n bytes takes the whole characters that
// fit in n bytes of code page 932.
TEST(MixSettings, AShownNameIsCutAtCodePage932Bytes) {
  struct Case {
    const char* text;
    size_t bytes;
    const char* shown;
  };
  // In code page 932, ASCII and half-width kana take one byte and the kanji and katakana here take
  // two. So "JACK: " (6) plus six double-byte characters fills 18 bytes. With 17 bytes, five
  // characters (16 bytes) fit, and the next would need two bytes. "Müller" keeps its UTF-8 ü in
  // the result, although it counts as one byte.
  for (const Case& c : {
           Case{"Virtual Wave Out 1", 18, "Virtual Wave Out 1"},
           Case{"Virtual Wave Out 12", 18, "Virtual Wave Out 1"},
           Case{"JACK: 録音機モニター", 18, "JACK: 録音機モニタ"},
           Case{"JACK: 録音機モニター", 17, "JACK: 録音機モニ"},  // no half character
           Case{"ｱｲｳｴｵ", 3, "ｱｲｳ"},                             // half-width kana: one byte each
           Case{"Müller", 3, "Mül"},                                // outside the code page: one "?"
           Case{"", 18, ""},
       }) {
    EXPECT_EQ(CutShownText(c.text, c.bytes), c.shown) << c.text << " " << c.bytes;
  }
}

// Before CreateABuses there are no bus records: getters return fixed defaults, the output comes
// from the default output, and setters do nothing.
TEST(MixSettings, BusesBeforeAndAfterCreation) {
  MixFixture f;
  AudioProject& p = f.project;
  p.SetDefaultAudioOut(2);
  EXPECT_EQ(p.GetBusVolume(0), 256);
  EXPECT_EQ(p.GetBusPhase(0), 256);
  EXPECT_EQ(p.GetBusPan(0), 0);
  EXPECT_EQ(p.GetBusOutput(0), 2);
  EXPECT_EQ(p.GetBusSend(0, 1), 0);
  p.SetBusVolume(0, 100, 0);  // no records: nothing
  p.CreateABuses();
  // Bus names count from 1 ("Bus - 1" for index 0), while the master index -1 has an empty name.
  EXPECT_EQ(p.GetBusName(0), "Bus - 1");
  EXPECT_EQ(p.GetBusName(7), "Bus - 8");
  EXPECT_EQ(p.GetBusName(-1), "");
  EXPECT_EQ(p.GetBusVolume(-8), 192);
  EXPECT_EQ(p.GetBusPhase(3), 1);
  EXPECT_EQ(p.GetBusOutput(5), 2);
  EXPECT_FALSE(p.GetBusEnabled(0));
  p.SetBusSend(1, 4, -90, 0);
  EXPECT_EQ(p.GetBusSend(1, 4), 90);

  // The fake seam's usable output decides which master reports itself enabled.
  f.seam.usableOutput = 5;
  EXPECT_TRUE(p.GetBusEnabled(-3)) << "master of output 5";
  EXPECT_FALSE(p.GetBusEnabled(-2));
  // A track setter given index -8 reaches bus 0's enabled flag.
  p.SetATrackEnabled(-8, true);
  EXPECT_TRUE(p.GetBusEnabled(0));

  f.engine.Playing.store(true);
  p.SetBusOutput(0, 4);
  EXPECT_EQ(p.GetBusOutput(0), 2) << "ignored while playing";
}

// CreateABuses bumps the change generation of bus 0 and master -1 so the mixer reloads them, yet
// it leaves the modified flag clear. A user's change sets that flag.
TEST(MixSettings, TheDefaultBusesAreNoChangeOfTheUsersButAChangeOfOneIs) {
  MixFixture f;
  AudioProject& p = f.project;
  p.SetAudioModified(false);
  const int32_t gen = p.GetBusChangeGen(0);
  const int32_t masterGen = p.GetBusChangeGen(-1);
  p.CreateABuses();
  EXPECT_GT(p.GetBusChangeGen(0), gen) << "the new buses reach the mixer";
  EXPECT_GT(p.GetBusChangeGen(-1), masterGen);
  EXPECT_FALSE(p.AudioModified()) << "making the defaults modifies nothing";
  p.SetBusVolume(0, 100, 0);
  EXPECT_TRUE(p.AudioModified()) << "the user's change of a bus does";
}

TEST(MixSettings, SoloCounts) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateABuses();
  // Soloing track 0 twice counts once, so tracks 0 and 4 give 2. The bus and the master each keep
  // their own count.
  p.SetATrackSolo(0, true);
  p.SetATrackSolo(0, true);
  p.SetATrackSolo(4, true);
  p.SetBusSolo(2, true);
  p.SetATrackSolo(-1, true);  // a negative index is a master
  EXPECT_EQ(p.ATrackSoloCount(), 2);
  EXPECT_EQ(p.BusSoloCount(), 1);
  EXPECT_EQ(p.MasterSoloCount(), 1);
  p.SetATrackSolo(0, false);
  EXPECT_EQ(p.ATrackSoloCount(), 1);
  // The runtime copies the counts and each bus's solo flag from the project at BeginPass, and not
  // before.
  auto rt = std::make_unique<MixRuntime>(p.Mix());
  rt->BeginPass();
  EXPECT_EQ(rt->TrackSoloCount(), 1);
  EXPECT_EQ(rt->MasterSoloCount(), 1);
  EXPECT_TRUE(rt->Bus(2).View.Solo);

  // Freeing the live layer leaves no count behind that would keep the next
  // project's tracks silent.
  p.SetATrackRecArm(5, true);
  ASSERT_EQ(p.GetArmedTrackCount(), 1);
  // Freeing the live layer resets all three solo counts and the armed count. The runtime sees the
  // zeros at its next pass.
  p.FreeAudioLayer(kLiveLayer);
  EXPECT_EQ(p.ATrackSoloCount(), 0);
  EXPECT_EQ(p.BusSoloCount(), 0);
  EXPECT_EQ(p.MasterSoloCount(), 0);
  EXPECT_EQ(p.GetArmedTrackCount(), 0);
  rt->BeginPass();
  EXPECT_EQ(rt->TrackSoloCount(), 0);
  EXPECT_EQ(rt->MasterSoloCount(), 0);
}

// The front speaker angle is one value for the whole project. Setting it through track 0 stores it
// in every track record and in the project value, and it bumps each track's change generation.
// Tracks created later copy it.
TEST(MixSettings, ProjectWideSpeakerAnglesReachEveryTrack) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateATrack(0);
  p.CreateATrack(9);
  const int32_t before = p.GetATrackChangeGen(9);
  p.SetATrackParam(0, kParamFrontAngle, 45, 0);
  EXPECT_EQ(p.GetATrackParam(9, kParamFrontAngle), 45);
  EXPECT_EQ(p.GetSPanFrontAngle(), 45);
  EXPECT_EQ(p.Layer(0).Track(9)->Params[kParamFrontAngle], 45);
  EXPECT_GT(p.GetATrackChangeGen(9), before) << "every track is marked";
  p.CreateATrack(10);
  EXPECT_EQ(p.Layer(0).Track(10)->Params[kParamFrontAngle], 45) << "a new track mirrors the project";
}

// ------------------------------------------------------------ automation

TEST(MixSettings, AutomationPlaysOnTheMixerAndIsStoredByTheUserInterface) {
  // Track 1 is linked to head 0, so automation on track 0 also drives track 1 on the mixer.
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateATrack(0);
  p.CreateATrack(1);
  p.SetATrackLinked(1, true);
  f.Open();
  p.SnapAllGainRamps();
  auto rt = std::make_unique<MixRuntime>(p.Mix());
  rt->BeginPass();

  // Volume -256 with one step and ramp -1 is a phase flip at full level. The gain jumps straight
  // to the negative level with no glide, on the linked member too.
  rt->ApplyAutomation(0, Word(0, -256), 1, -1);
  const TGainRamp& r = rt->Track(1).Ramps[kMainRamp];
  EXPECT_EQ(r.Gain, -GetLevelTableValue(256)) << "phase flip jumps, down the linked group";
  EXPECT_EQ(p.GetATrackVolume(0), 192) << "the record waits for the user-interface thread";
  const int32_t gen = p.GetATrackChangeGen(1);
  // The store moves the runtime's values into the records: magnitude 256 goes to volume, the sign
  // goes to phase -1, and the linked member is updated and its change generation is bumped.
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackVolume(0), 256);
  EXPECT_EQ(p.GetATrackPhase(0), -1);
  EXPECT_EQ(p.GetATrackVolume(1), 256);
  EXPECT_GT(p.GetATrackChangeGen(1), gen);

  // Parameter 5 + n is send n. The last argument selects a ramp: ramp 2 accepts send 2, ramp 2
  // ignores send 3, ramp 4 accepts pan, and -1 reaches any.
  rt->ApplyAutomation(0, Word(5 + 2, 100), 500, 2);  // send 2, only ramp 2
  rt->ApplyAutomation(0, Word(5 + 3, 100), 500, 2);  // send 3 is not this ramp's
  // The angle is stored as value * 180 / 256, so 128 becomes 90.
  rt->ApplyAutomation(0, Word(16, 128), 500, -1);    // surround angle 128 * 180 / 256
  rt->ApplyAutomation(0, Word(1, -40), 500, 4);      // pan, ramp 4 only
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackSend(0, 2), 100);
  // Send 2 glides over 500 steps, so the store keeps it on the head and does not copy it to the
  // member.
  EXPECT_EQ(p.GetATrackSend(1, 2), 0) << "a gliding value is not passed on";
  EXPECT_EQ(p.GetATrackSend(0, 3), 0);
  EXPECT_EQ(p.GetATrackParam(0, kParamAngle), 90);
  EXPECT_EQ(p.GetATrackPan(0), -40);
  // Storing the records leaves the runtime's glide untouched.
  EXPECT_EQ(rt->Track(0).Ramps[2].StepsLeft, 500);

  p.SetATrackAutoRead(0, false);
  rt->BeginPass();
  rt->ApplyAutomation(0, Word(0, 10), 1, -1);
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackVolume(0), 256) << "automation read is off";

  p.SetATrackAutoRead(0, true);
  rt->BeginPass();
  // Bit 0 of WriteRunsOpen stands for parameter 0 (volume), so volume automation is dropped while
  // a write run of it is open.
  p.Mix().Track(0).WriteRunsOpen.store(1u << 0);
  rt->ApplyAutomation(0, Word(0, 10), 1, -1);
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackVolume(0), 256) << "a write run of the parameter is open";
}

// A value the user sets after an automation point and before the record was
// stored wins in the record, as it does on the mixer: the record and what
// plays never disagree.
TEST(MixSettings, AUserChangeAfterAnAutomationPointIsNotOverwritten) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateATrack(0);
  f.Open();
  p.SnapAllGainRamps();
  auto rt = std::make_unique<MixRuntime>(p.Mix());
  // Runs 10000 steps on every ramp, which is more than the 4410-step volume glide, so all gains
  // reach their targets.
  auto settle = [&] {
    rt->BeginPass();
    for (int i = 0; i < 10000; ++i) {
      for (TGainRamp& r : rt->Track(0).Ramps) {
        StepMainRamp(r);
        StepChanRamp(r, 2);
      }
    }
  };
  struct Case {
    const char* what;
    bool mixerPullsFirst;  // the mixer's next pass comes before the store
  };
  // The same sequence runs twice, with the store before and then after the mixer's next pass. In
  // both orders the user's later values must end up in both the record and the runtime.
  for (const Case c : {Case{"stored before the mixer's next pass", false}, Case{"stored after it", true}}) {
    rt->BeginPass();
    // The automation points: volume -40 (a phase flip at level 40), send 1 at 30 and pan -100. The
    // user then overrides all three.
    rt->ApplyAutomation(0, Word(0, -40), 1, -1);
    rt->ApplyAutomation(0, Word(5 + 1, 30), 1, -1);
    rt->ApplyAutomation(0, Word(1, -100), 1, -1);
    p.SetATrackVolume(0, 150, 0);
    p.SetATrackSend(0, 1, 90, 0);
    p.SetATrackPan(0, 60, 0);
    if (c.mixerPullsFirst) rt->BeginPass();
    p.StoreMixerValues();
    EXPECT_EQ(p.GetATrackVolume(0), 150) << c.what;
    // The user's positive volume also clears the phase flip that the automation point carried.
    EXPECT_EQ(p.GetATrackPhase(0), 1) << c.what;
    EXPECT_EQ(p.GetATrackSend(0, 1), 90) << c.what;
    EXPECT_EQ(p.GetATrackPan(0), 60) << c.what;
    settle();
    EXPECT_EQ(rt->Track(0).Ramps[kMainRamp].Gain, GetLevelTableValue(150)) << c.what;
    EXPECT_EQ(rt->Track(0).Ramps[1].Gain, GetLevelTableValue(90)) << c.what;
    // Left channel gain is (256 - pan) / 256, so pan 60 gives 196 / 256 = 0.765625.
    EXPECT_EQ(rt->Track(0).Ramps[kMainRamp].ChanGain[0], (256 - 60) / 256.0f) << c.what;
  }

  // An automation point after the user's change is what plays and is stored.
  p.SetATrackVolume(0, 100, 0);
  rt->BeginPass();
  rt->ApplyAutomation(0, Word(0, 200), 1, -1);
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackVolume(0), 200);
  settle();
  EXPECT_EQ(rt->Track(0).Ramps[kMainRamp].Gain, GetLevelTableValue(200));
}

TEST(MixSettings, SoftSynthControllers) {
  struct Case {
    int controller, value;
    std::function<int(AudioProject&)> get;
    int expected;
  };
  // Each case starts from a fresh fixture with sends 0 and 7 at 30, so a result of 0 or 256 shows
  // the controller moved the value. The cases fix the controller-to-parameter mapping and its end
  // values, such as radius 254 for value 127.
  const Case cases[] = {
      {112, 64, [](AudioProject& p) { return p.GetATrackSend(2, 0); }, 0},
      {112, 1, [](AudioProject& p) { return p.GetATrackSend(2, 0); }, 256},
      {119, 127, [](AudioProject& p) { return p.GetATrackSend(2, 7); }, 256},
      {102, 127, [](AudioProject& p) { return p.GetATrackVolume(2); }, 256},
      {102, 0, [](AudioProject& p) { return p.GetATrackVolume(2); }, 0},
      {103, 1, [](AudioProject& p) { return p.GetATrackPan(2); }, -256},
      {103, 127, [](AudioProject& p) { return p.GetATrackPan(2); }, 256},
      {10, 64, [](AudioProject& p) { return p.GetATrackPan(2); }, 0},
      {104, 64, [](AudioProject& p) { return p.GetATrackParam(2, kParamAngle); }, 0},
      {105, 127, [](AudioProject& p) { return p.GetATrackParam(2, kParamRadius); }, 254},
  };
  for (const Case& c : cases) {
    MixFixture f;
    AudioProject& p = f.project;
    p.SetATrackSend(2, 0, 30, 0);
    p.SetATrackSend(2, 7, 30, 0);
    f.Open();
    auto rt = std::make_unique<MixRuntime>(p.Mix());
    rt->BeginPass();
    // A MIDI control change is packed as status 0xB0 in the low byte, the controller number in the
    // next byte and the value above it.
    rt->ApplySynthController(2, 0xB0 | c.controller << 8 | c.value << 16);
    p.StoreMixerValues();
    EXPECT_EQ(c.get(p), c.expected) << "controller " << c.controller << " value " << c.value;
  }
}

TEST(MixSettings, PanControllerTenLeavesLinkedTracksAlone) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateATrack(2);
  p.CreateATrack(3);
  p.SetATrackLinked(3, true);
  f.Open();
  auto rt = std::make_unique<MixRuntime>(p.Mix());
  rt->BeginPass();
  // Controller 10 at its centre value would set pan 0, as the cases above show. On head track 2
  // and its linked member 3, both keep their default pans of -256 and +256.
  rt->ApplySynthController(2, 0xB0 | 10 << 8 | 64 << 16);
  rt->ApplySynthController(3, 0xB0 | 10 << 8 | 64 << 16);
  p.StoreMixerValues();
  EXPECT_EQ(p.GetATrackPan(2), -256);
  EXPECT_EQ(p.GetATrackPan(3), 256);
}

// ------------------------------------------------------------ effect slots

TEffectSlot PluginSlot(const char* longName) {
  // An on slot of the plug-in type that names a plug-in only by name. The setter resolves the name
  // against the host's registry.
  TEffectSlot s;
  s.On = 1;
  s.EffectType = EFX_PLUGIN;
  s.Plug.Name = longName;
  return s;
}

TEST(MixSettings, EffectSlotsBindRegisteredPlugins) {
  MixFixture f;
  AudioProject& p = f.project;
  // Per the checks below, the third field of a registry entry decides the synth layout: "Pad"
  // takes a linked pair of tracks and "Mono" takes one centred track.
  f.host.registry = {{"/lib/Verb.tfx", "Verb", 0}, {"/lib/Pad.tfx", "Pad", 2}, {"/lib/Mono.tfx", "Mono", 1}};

  // An unregistered name stays in the slot, but nothing is loaded and the host sees no load.
  p.SetATrackEffect(2, 1, PluginSlot("Nothing"));
  TEffectSlot got;
  ASSERT_TRUE(p.GetATrackEffect(2, 1, got));
  EXPECT_EQ(got.EffectType, EFX_PLUGIN);
  EXPECT_EQ(got.Plug.Name, "Nothing") << "kept, loads nothing";
  EXPECT_EQ(got.Plug.Loaded, 0);
  EXPECT_TRUE(f.host.loads.empty());

  p.SetATrackEffect(2, 1, PluginSlot("Verb"));
  ASSERT_EQ(f.host.loads.size(), 1u);
  // The host loads a copy of the registered file rather than the file itself. The status text
  // names track index 2, slot 1, counting from one.
  EXPECT_EQ(f.host.loads[0], "/lib/Verb.tfx copy");
  EXPECT_EQ(test::gLastText, "Track 3-2");
  p.GetATrackEffect(2, 1, got);
  EXPECT_EQ(got.Plug.Loaded, 1);

  // Port 69 ties MIDI track 3 to audio track 5's synth, so binding a synth on track 5 marks that
  // MIDI track's view.
  f.song.SetTrackPort(3, 69);  // the MIDI track that plays audio track 5's synth
  f.song.PublishTrackChanges();
  const int views = f.song.GetTrackViewCount(3);
  p.SetATrackEffect(5, 0, PluginSlot("Pad"));
  EXPECT_TRUE(p.IsATrackLinked(6)) << "a stereo synth takes two tracks";
  EXPECT_EQ(f.song.GetTrackViewCount(3), views + 1) << "the tracks on port 69 are marked once";
  p.SetATrackEffect(9, 0, PluginSlot("Mono"));
  EXPECT_EQ(p.GetATrackPan(9), 0) << "a mono synth sits in the centre";
  // A mono synth does not claim the next track, so track 10 is not created.
  EXPECT_FALSE(p.ATrackExists(10));

  p.CreateABuses();
  // Bus index 4 with slot 2 shows as "Bus 5-3", one-based like the track text. Master index -3
  // gets its own "Master" text.
  p.SetBusEffect(-3, 0, PluginSlot("Verb"));
  EXPECT_EQ(test::gLastText, "Master 6-1");
  p.SetBusEffect(4, 2, PluginSlot("Verb"));
  EXPECT_EQ(test::gLastText, "Bus 5-3");
}

TEST(MixSettings, BuiltInEffectsFollowTheGroupAndRebuildWhileOpen) {
  MixFixture f;
  AudioProject& p = f.project;
  p.CreateATrack(0);
  p.CreateATrack(1);
  p.SetATrackLinked(1, true);
  f.Open();
  TEffectSlot eq;
  eq.On = 1;
  eq.EffectType = 0x0B00;
  // The built-in effect set on the head is copied to linked track 1. Each track's slot is freed,
  // then set up again, head first, because the engine is open.
  p.SetATrackEffect(0, 2, eq);
  TEffectSlot got;
  p.GetATrackEffect(1, 2, got);
  EXPECT_EQ(got.EffectType, 0x0B00);
  const std::vector<std::string> expected = {"FreeIE 0 2", "SetupIE 0 2", "FreeIE 1 2", "SetupIE 1 2"};
  EXPECT_EQ(f.effects.calls, expected);
  EXPECT_FALSE(p.Mix().Track(0).SlotPending[2].load()) << "rebuilt: the mixer may run it";

  eq.On = 0;
  p.SetATrackEffect(0, 3, eq);
  // Only a slot that is on gets rebuilt and cleared for the mixer. An off slot keeps its pending
  // flag set, so the mixer skips it.
  EXPECT_TRUE(p.Mix().Track(0).SlotPending[3].load()) << "an off slot stays skipped";

  f.effects.calls.clear();
  p.CreateABuses();
  // Surround mode 1 gives six channels, handled as three stereo pairs, so a bus effect costs one
  // free and one setup per pair: 6 calls, ending with the setup of pair 2.
  p.SetSurroundMode(1);  // six channels: three pairs
  eq.On = 1;
  p.SetBusEffect(0, 0, eq);
  EXPECT_EQ(f.effects.calls.size(), 6u);
  EXPECT_EQ(f.effects.calls.back(), "SetupSE 0 0 2");
}

TEST(MixSettings, SlotChangesWaitForAStuckPassOnlyUpToTheBound) {
  MixFixture f;
  AudioProject& p = f.project;
  f.host.registry = {{"/lib/Verb.tfx", "Verb", 0}};
  p.CreateATrack(0);
  p.CreateABuses();
  f.Open();
  // Setters wait for the busy slot to be free for at most 5 ms. The stuck pass holds it forever,
  // so each wait times out.
  f.engine.WaitBoundMs.store(5);
  auto stuck = std::make_unique<test::StuckPass>(f.engine.Busy(kBusySlot));  // a pass that never ends
  ClearStatusMessages();
  p.SetATrackEffect(0, 0, PluginSlot("Verb"));
  // After the timeout, the setter posts a status message naming itself and then still performs its
  // change.
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetATrackEffect()");
  TEffectSlot got;
  p.GetATrackEffect(0, 0, got);
  EXPECT_EQ(got.Plug.Loaded, 1) << "the setter goes on after the bound";
  p.SetBusEffect(-1, 4, TEffectSlot{});
  EXPECT_EQ(LastStatusMessage(), "Timeout at SetBusEffect()");
  p.CheckPlugIn(true, false);
  EXPECT_EQ(LastStatusMessage(), "Timeout at CheckPlugIn()");
  // No setter leaves its own busy mark behind after the timeout; the count reads zero.
  EXPECT_EQ(f.engine.AEngineBusy[kBusySlot].Count(), 0);
  stuck.reset();
}

TEST(MixSettings, ReconciliationHidesAndUnloadsInstancesNoSlotUses) {
  MixFixture f;
  AudioProject& p = f.project;
  f.host.registry = {{"/lib/Verb.tfx", "Verb", 0}};
  // gHides is global, so it is cleared to keep counts from earlier tests from leaking in.
  std::fill(std::begin(test::gHides), std::end(test::gHides), 0);
  p.SetATrackEffect(0, 0, PluginSlot("Verb"));  // instance 0
  p.SaveAudioUndo(kAUndoDeleteTracks);
  // The undo step still refers to instance 0, so it is hidden rather than unloaded.
  p.SetATrackEffect(0, 0, TEffectSlot{});       // the live slot lets go
  EXPECT_EQ(test::gHides[0], 1) << "kept by an undo step, hidden";
  EXPECT_TRUE(f.host.unloads.empty());

  p.ClearAudioUndo();
  f.Open();
  // Once no undo step refers to it, the instance is only hidden while the engine is open.
  // Unloading waits until the engine is closed, and then the private copy is deleted.
  p.CheckPlugIn(false, false);
  EXPECT_TRUE(f.host.unloads.empty()) << "the engine is open: hidden only";
  f.engine.AEngineState.store(kEngineClosed);
  p.CheckPlugIn(false, false);
  ASSERT_EQ(f.host.unloads.size(), 1u);
  EXPECT_EQ(f.host.unloads[0], "plugtemp/plug0.dll delete");
  EXPECT_EQ(f.engine.AEngineBusy[kBusySlot].Count(), 0);
}

}  // namespace
}  // namespace tw
