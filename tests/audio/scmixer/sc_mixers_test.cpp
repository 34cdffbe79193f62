// The sound-card mixers on the virtual mixer (two cards of one make): the
// live mix and which controls it keeps, positions read and written, presets
// stored, recalled and deleted, the project stream read back, stored values
// clamped, damaged streams refused, and the change messages to the window.

#include <gtest/gtest.h>

#include <mutex>

#include "audio/scmixer/sc_mixers.h"
#include "platform/mm/virtual_mixer.h"

namespace tw {
namespace {

// Window value given to TSCMixers; every change message is expected to carry it back.
constexpr uintptr_t kWindow = 0x5C;
// Make that every strip reports (checked in the live-mix test) and that SetStoredValue is matched
// against.
constexpr int16_t kMake = 0x7477;

// Every test sees the same two cards: the virtual mixer and a second one of
// its make, added once.
void EnsureSecondCard() {
  static std::once_flag once;
  // call_once adds the second card only on the first SetUp; adding it again in later tests would
  // raise the strip count past two cards' worth.
  std::call_once(once, [] { AddMixerDevice(MakeVirtualMixerCard()); });
}

// Sets a control of card d (device number) as the card itself would.
void CardSets(int d, uint32_t id, int64_t value) {
  // A fresh handle is opened for each call, so the change reaches the card from outside TSCMixers;
  // the change-message test relies on this.
  MixerHandle* h = nullptr;
  ASSERT_EQ(mixerOpen(&h, d, 0), MIXER_NOERROR);
  mixerSetControlDetails(h, id, value);
  mixerClose(h);
}

int64_t CardValue(int d, uint32_t id) {
  MixerHandle* h = nullptr;
  EXPECT_EQ(mixerOpen(&h, d, 0), MIXER_NOERROR);
  // The -12345 starting value stays if the get fills nothing, so a failed read cannot pass as a
  // plausible 0.
  int64_t v = -12345;
  mixerGetControlDetails(h, id, v);
  mixerClose(h);
  return v;
}

// The strip of a card's line by name, and a control of it by id.
int StripOf(const TSCMix& mix, int card, const std::string& name) {
  // Each device strip starts a card's run of lines, so seen becomes 0 at the first card and 1 at
  // the second. For example, card 1's "Master" is found at strip 7 of the 12-strip layout. The
  // result is -1 when the name is absent.
  int seen = -1;
  for (int s = 0; s < mix.StripCount(); ++s) {
    if (mix.StripKind(s) == kStripDevice) ++seen;
    if (seen == card && mix.StripName(s) == name) return s;
  }
  return -1;
}

// The control stores its id signed, hence the cast. The result is nullptr when the strip lacks the
// control.
TMixControl* ControlOf(const TSCMix& mix, int strip, uint32_t id) {
  for (int c = 0; c < mix.ControlCount(strip); ++c) {
    if (mix.Control(strip, c)->id == static_cast<int32_t>(id)) return mix.Control(strip, c);
  }
  return nullptr;
}

class SCMixers : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureSecondCard();
    // The cards outlive each test, so these seven controls are reset to 0 on both cards before the
    // live mix is built; otherwise one test's card writes would show in the next test's reads.
    for (int d : {0, 1}) {
      for (uint32_t id : {kVmMasterMute, kVmMasterPan, kVmWaveMute, kVmWaveTrim, kVmLineMute, kVmMicBoost, kVmBassBoost})
        CardSets(d, id, 0);
    }
    // Passing true makes the mixers open the cards. The holder test shows that false leaves the
    // mix without strips.
    mixers = std::make_unique<TSCMixers>(kWindow, true);
  }
  TSCMix& Live() { return mixers->Current(); }

  std::unique_ptr<TSCMixers> mixers;
};

TEST(SCMixKinds, EachControlTypeHasItsKindAndRank) {
  using T = MixerControlType;
  const struct {
    T type;
    int kind;
  } cases[] = {{T::kBoolean, 0}, {T::kOnOff, 0}, {T::kMute, 0}, {T::kMono, 0}, {T::kLoudness, 0},
               {T::kStereoEnh, 0}, {T::kButton, 0}, {T::kSigned, 2}, {T::kDecibels, 2}, {T::kSlider, 2},
               {T::kPan, 2}, {T::kQSoundPan, 2}, {T::kBooleanMeter, -1}, {T::kSignedMeter, -1},
               {T::kPeakMeter, -1}, {T::kUnsignedMeter, -1}, {T::kUnsigned, -1}, {T::kFader, -1},
               {T::kVolume, -1}, {T::kBass, -1}, {T::kTreble, -1}, {T::kEqualizer, -1}, {T::kMicroTime, -1},
               {T::kMilliTime, -1}, {T::kSingleSelect, -1}, {T::kMux, -1}, {T::kMultipleSelect, -1},
               {T::kMixer, -1}, {T::kCustom, 1}, {T::kPercent, 1}, {T::kBassBoost, 1}};
  // Switch-like types map to 0, range types to 2, custom, percent and bass boost to 1, and the
  // rest to -1; the live-mix test shows that -1 controls such as volume and mux are not kept.
  // Controls sort by falling rank, which puts mute (99) before pan (0).
  for (const auto& c : cases) EXPECT_EQ(MixControlKind(c.type), c.kind) << static_cast<int>(c.type);
  EXPECT_EQ(MixControlRank(T::kVolume), 100);
  EXPECT_EQ(MixControlRank(T::kMute), 99);
  EXPECT_EQ(MixControlRank(T::kPan), 0);
}

TEST_F(SCMixers, TheLiveMixHoldsEveryLineWithItsKeptControlsSorted) {
  const TSCMix& mix = Live();
  // Two cards times (device, Master and Recording destinations, three sources) gives 12 strips.
  ASSERT_EQ(mix.StripCount(), 12) << "per card: the device, 2 destinations, 3 sources";
  EXPECT_EQ(mix.StripName(0), "Virtual Mixer");
  EXPECT_EQ(mix.StripKind(0), kStripDevice);
  EXPECT_EQ(mix.ControlCount(0), 0);
  EXPECT_EQ(mix.StripName(1), "Master");
  EXPECT_EQ(mix.StripKind(1), kStripDestination);
  EXPECT_EQ(mix.StripName(2), "Wave");
  EXPECT_EQ(mix.StripKind(2), kStripSource);
  EXPECT_EQ(mix.StripName(4), "Recording");
  EXPECT_EQ(mix.StripName(5), "Microphone");
  EXPECT_EQ(mix.StripKind(6), kStripDevice);
  // Master: the volume is left out, the mute comes first, the custom switch kept.
  ASSERT_EQ(mix.ControlCount(1), 3);
  EXPECT_EQ(mix.ControlType(1, 0), MixerControlType::kMute);
  EXPECT_EQ(mix.ControlType(1, 1), MixerControlType::kPan);
  EXPECT_EQ(mix.ControlType(1, 2), MixerControlType::kBassBoost);
  EXPECT_EQ(mix.ControlCount(4), 0) << "a multiplexer and a volume: nothing kept";
  for (int s = 0; s < mix.StripCount(); ++s) {
    EXPECT_EQ(mix.strips[s]->manufacturerId, kMake);
    EXPECT_EQ(mix.strips[s]->productId, 1);
  }
}

TEST_F(SCMixers, PositionsReadAndWrittenOverTheControlsRange) {
  TMixControl* pan = ControlOf(Live(), StripOf(Live(), 0, "Master"), kVmMasterPan);
  ASSERT_NE(pan, nullptr);
  // A position p maps to nearest(min + p * (max - min)). For p = 0.5 that is -32768 + 32767.5 =
  // -0.5, which rounds to even as 0; p = 7 is clamped to 32767.
  EXPECT_EQ(TSCMix::WritePosition(*pan, false, 0.5f), 0) << "nearest(-0.5) is 0";
  EXPECT_EQ(CardValue(0, kVmMasterPan), 0);
  EXPECT_EQ(TSCMix::WritePosition(*pan, false, 1.0f), 32767);
  EXPECT_EQ(TSCMix::WritePosition(*pan, false, 0.0f), -32768);
  EXPECT_EQ(TSCMix::WritePosition(*pan, false, 7.0f), 32767) << "kept within the range";
  EXPECT_FALSE(TSCMix::IsChanged(*pan));
  EXPECT_EQ(TSCMix::WritePosition(*pan, true, 1000.0f), 1000);
  // The raw write sends 1000 straight to the card while value keeps 32767. Reading the card then
  // gives (1000 + 32768) / 65535 and marks the control changed.
  EXPECT_EQ(pan->value, 32767) << "a raw write leaves the stored value";
  EXPECT_EQ(CardValue(0, kVmMasterPan), 1000);
  EXPECT_FLOAT_EQ(TSCMix::ReadPosition(*pan, true), (1000.0f + 32768.0f) / 65535.0f);
  EXPECT_TRUE(TSCMix::IsChanged(*pan));
  // A kept control of another kind reads 0 and never reaches the driver.
  TMixControl* boost = ControlOf(Live(), StripOf(Live(), 0, "Master"), kVmBassBoost);
  ASSERT_NE(boost, nullptr);
  CardSets(0, kVmBassBoost, 1);
  // The bass boost is kept but is of kind 1: reading leaves value at 0 although the card holds 1,
  // and writing leaves the card's 1 untouched.
  TSCMix::ReadPosition(*boost, true);
  EXPECT_EQ(boost->value, 0);
  TSCMix::WritePosition(*boost, false, 0.0f);
  EXPECT_EQ(CardValue(0, kVmBassBoost), 1);
}

TEST_F(SCMixers, AStoredMuteReachesEveryStripOfThatMakeWithThatControl) {
  // Both cards share make and product, so an applied stored value reaches the matching control on
  // each and no other control. Product 2 matches no card. Without applying, only the strips'
  // stored values change.
  Live().SetStoredValue(kMake, 1, true, 1, kVmWaveMute);
  EXPECT_EQ(CardValue(0, kVmWaveMute), 1);
  EXPECT_EQ(CardValue(1, kVmWaveMute), 1);
  EXPECT_EQ(CardValue(0, kVmLineMute), 0);
  Live().SetStoredValue(kMake, 2, true, 1, kVmLineMute);
  EXPECT_EQ(CardValue(0, kVmLineMute), 0) << "another product";
  Live().SetStoredValue(kMake, 1, false, 1, kVmMasterMute);
  EXPECT_EQ(ControlOf(Live(), StripOf(Live(), 0, "Master"), kVmMasterMute)->value, 1);
  EXPECT_EQ(ControlOf(Live(), StripOf(Live(), 1, "Master"), kVmMasterMute)->value, 1);
  EXPECT_EQ(CardValue(0, kVmMasterMute), 0) << "stored only";
}

TEST_F(SCMixers, AStoredValueIsClampedToTheControlsRange) {
  // Values are clamped to each control's range: the pan and trim go to 32767 and -32768, and the
  // mic boost switch takes 1 for 5.
  Live().SetStoredValue(kMake, 1, true, 99999, kVmMasterPan);
  EXPECT_EQ(CardValue(0, kVmMasterPan), 32767);
  Live().SetStoredValue(kMake, 1, false, -99999, kVmWaveTrim);
  EXPECT_EQ(ControlOf(Live(), StripOf(Live(), 0, "Wave"), kVmWaveTrim)->value, -32768);
  Live().SetStoredValue(kMake, 1, true, 5, kVmMicBoost);
  EXPECT_EQ(CardValue(1, kVmMicBoost), 1);
}

TEST_F(SCMixers, StoringAppendsOrOverwritesEveryPresetOfTheName) {
  mixers->StoreMix("Live");
  // Storing an existing name overwrites that preset in place: the count stays 2, "Live" stays at
  // index 0 with the new 1234, and ChangeCount rises by one. FillCombo lists names in storage
  // order. Deleting an unknown name does nothing.
  mixers->StoreMix("live");  // names are case-sensitive
  EXPECT_EQ(mixers->PresetCount(), 2);
  CardSets(0, kVmMasterPan, 1234);
  Live().ReadAll();
  const int before = mixers->ChangeCount();
  mixers->StoreMix("Live");
  EXPECT_EQ(mixers->ChangeCount(), before + 1);
  ASSERT_EQ(mixers->PresetCount(), 2);
  EXPECT_EQ(ControlOf(mixers->Preset(0), StripOf(mixers->Preset(0), 0, "Master"), kVmMasterPan)->value, 1234);
  EXPECT_EQ(ControlOf(mixers->Preset(1), StripOf(mixers->Preset(1), 0, "Master"), kVmMasterPan)->value, 0);
  std::string text;
  std::vector<std::string> items;
  mixers->FillCombo(text, items);
  EXPECT_EQ(text, "Live");
  EXPECT_EQ(items, (std::vector<std::string>{"Live", "live"}));
  mixers->DeleteMix("live");
  mixers->DeleteMix("none");
  EXPECT_EQ(mixers->PresetCount(), 1);
  mixers->ClearMixes();
  EXPECT_EQ(mixers->PresetCount(), 0);
}

TEST_F(SCMixers, ARecalledMixReachesTheCardsAndEveryControlReadsChanged) {
  CardSets(0, kVmMasterPan, -500);
  CardSets(1, kVmWaveMute, 1);
  Live().ReadAll();
  mixers->StoreMix("A");
  CardSets(0, kVmMasterPan, 700);
  CardSets(1, kVmWaveMute, 0);
  // Recall writes the stored values back to both cards. The next ReadAll then reports every kept
  // control as changed, and recalling an unknown name leaves ChangeCount as it was.
  mixers->RecallMix("A");
  EXPECT_EQ(CardValue(0, kVmMasterPan), -500);
  EXPECT_EQ(CardValue(1, kVmWaveMute), 1);
  Live().ReadAll();
  for (int s = 0; s < Live().StripCount(); ++s) {
    for (int c = 0; c < Live().ControlCount(s); ++c) EXPECT_TRUE(Live().ControlChanged(s, c)) << s << "/" << c;
  }
  const int count = mixers->ChangeCount();
  mixers->RecallMix("none");
  EXPECT_EQ(mixers->ChangeCount(), count) << "nothing to recall";
}

TEST_F(SCMixers, TheStreamRoundTrips) {
  // Both cards alike: on reading, the values of one make reach every card of
  // it, so the second card's would win.
  for (int d : {0, 1}) {
    CardSets(d, kVmMasterPan, -321);
    CardSets(d, kVmWaveTrim, 4567);
    CardSets(d, kVmMicBoost, 1);
  }
  Live().ReadAll();
  Live().mixName = "Stage";
  ByteWriter w;
  Live().SaveToFile(w);
  // 256 bytes of name, the strip count, per strip 8 bytes, per control 12.
  int controls = 0;
  for (int s = 0; s < Live().StripCount(); ++s) controls += Live().ControlCount(s);
  // Each strip's 8 bytes are make (I16), product (I16) and control count (I32), and each control's
  // 12 are id (I32) and value (I64), the same layout the damaged-stream test builds. The name
  // takes 256 bytes, so byte 0 is the length 5 of "Stage".
  EXPECT_EQ(w.Size(), 256u + 4 + 8u * Live().StripCount() + 12u * controls);
  EXPECT_EQ(w.Data()[0], 5);

  // Read back as stored values into a mix of the cards as they are now.
  for (int d : {0, 1}) {
    CardSets(d, kVmMasterPan, 0);
    CardSets(d, kVmWaveTrim, 0);
    CardSets(d, kVmMicBoost, 0);
  }
  TSCMixers other(kWindow, true);
  ByteReader r(w.Data());
  // The cards are all zero now. Loading without applying only sets stored values, AtEnd shows the
  // whole stream was consumed, and the second load with true pushes the values to the cards.
  ASSERT_TRUE(other.Current().LoadFromFile(r, false));
  EXPECT_TRUE(r.AtEnd());
  EXPECT_EQ(ControlOf(other.Current(), StripOf(other.Current(), 0, "Master"), kVmMasterPan)->value, -321);
  EXPECT_EQ(ControlOf(other.Current(), StripOf(other.Current(), 1, "Wave"), kVmWaveTrim)->value, 4567);
  EXPECT_EQ(CardValue(0, kVmMasterPan), 0) << "stored, not applied";
  // Applied: the cards take the values.
  ByteReader again(w.Data());
  ASSERT_TRUE(other.Current().LoadFromFile(again, true));
  EXPECT_EQ(CardValue(0, kVmMasterPan), -321);
  EXPECT_EQ(CardValue(1, kVmWaveTrim), 4567);
  EXPECT_EQ(CardValue(1, kVmMicBoost), 1);
}

TEST_F(SCMixers, ADamagedStreamIsRefusedWholeAndChangesNothing) {
  CardSets(0, kVmMasterPan, 2222);
  Live().ReadAll();
  ByteWriter w;
  Live().SaveToFile(w);
  CardSets(0, kVmMasterPan, 0);
  // Every seventh prefix, starting with the empty one, must be refused with the reader no longer
  // Ok. Although the stream holds 2222 and each load is asked to apply, the card must keep its 0.
  for (size_t cut = 0; cut < w.Size(); cut += 7) {
    ByteReader r(w.Data().data(), cut);
    EXPECT_FALSE(Live().LoadFromFile(r, true)) << "cut at " << cut;
    EXPECT_FALSE(r.Ok());
  }
  EXPECT_EQ(CardValue(0, kVmMasterPan), 0) << "a part of a stream applies nothing";
  // Counts past what remains.
  for (int32_t strips : {-1, 0x7FFFFFFF, 1}) {
    ByteWriter bad;
    bad.ShortString("x", 255);
    bad.I32(strips);
    if (strips == 1) {
      bad.I16(kMake);
      bad.I16(1);
      bad.I32(1000000);  // controls
      bad.I32(kVmMasterPan);
      bad.I64(5);
    }
    ByteReader r(bad.Data());
    EXPECT_FALSE(Live().LoadFromFile(r, true)) << strips;
  }
  EXPECT_EQ(CardValue(0, kVmMasterPan), 0);
}

TEST_F(SCMixers, TheEnginesHolderOpensTheCardsOnlyWhenAsked) {
  SoundCardMixers holder;
  EXPECT_EQ(holder.Get(), nullptr);
  // Create with false gives a mixers object with no strips and no card mixers. A second Create
  // with true gives one with the 12 strips and the same window, and Free returns the holder to
  // null.
  holder.Create(kWindow, false);
  ASSERT_NE(holder.Get(), nullptr);
  EXPECT_EQ(holder.Get()->Current().StripCount(), 0);
  EXPECT_TRUE(holder.Get()->Mixers().empty());
  holder.Create(kWindow, true);
  EXPECT_EQ(holder.Get()->Current().StripCount(), 12);
  EXPECT_EQ(holder.Get()->Window(), kWindow);
  holder.Free();
  EXPECT_EQ(holder.Get(), nullptr);
}

// The change messages a window receives.
struct Posted {
  std::mutex mutex;
  std::vector<std::pair<uintptr_t, intptr_t>> messages;  // window, control id
};
// RecordPost is a plain function handed to SetMixerMessagePoster, so it reaches the test's record
// through this pointer. It ignores other messages and null, and the mutex serializes appends.
Posted* gPosted = nullptr;
void RecordPost(uintptr_t window, uint32_t message, uintptr_t, intptr_t lParam) {
  if (gPosted == nullptr || message != MM_MIXM_CONTROL_CHANGE) return;
  std::lock_guard lock(gPosted->mutex);
  gPosted->messages.emplace_back(window, lParam);
}

TEST_F(SCMixers, AChangedControlIsAnnouncedToTheWindow) {
  Posted posted;
  gPosted = &posted;
  SetMixerMessagePoster(&RecordPost);
  TMixControl* trim = ControlOf(Live(), StripOf(Live(), 1, "Wave"), kVmWaveTrim);
  ASSERT_NE(trim, nullptr);
  // A position write on card 1's Wave trim and a change made on card 1 through CardSets must each
  // post the control-change message with the window and the control id as lParam, in that order.
  TSCMix::WritePosition(*trim, false, 0.25f);
  CardSets(1, kVmMicBoost, 1);  // changed on the card, through a handle without a window
  // The poster and pointer are cleared before the check so that a later post cannot reach the
  // local record after it is gone.
  SetMixerMessagePoster(nullptr);
  gPosted = nullptr;
  std::vector<std::pair<uintptr_t, intptr_t>> expected{{kWindow, kVmWaveTrim}, {kWindow, kVmMicBoost}};
  EXPECT_EQ(posted.messages, expected);
}

}  // namespace
}  // namespace tw
