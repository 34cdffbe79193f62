#include "tests/core/edit_test_support.h"

#include <sstream>

#include "core/edit_services.h"

namespace tw::test {

EditTest* EditTest::current = nullptr;

namespace {
std::string Hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}
}  // namespace

void EditTest::SetUp() {
  current = this;
  previousSongHooks_ = GetSongHooks();
  previousEditHooks_ = GetEditHooks();
  SetSongHooks(SongHooks{});
  InstallEditSongHooks();
  SongHooks songHooks = GetSongHooks();
  songHooks.ReleaseTrackNotes = [](Song&, int track) {
    current->calls.push_back("ReleaseTrackNotes " + std::to_string(track));
  };
  SetSongHooks(songHooks);
  EditHooks h;
  h.ReleaseAllNotes = [](Song&) { current->calls.push_back("ReleaseAllNotes"); };
  h.SendTrackMessage = [](Song&, int track, uint32_t msg) {
    current->calls.push_back("SendTrackMessage " + std::to_string(track) + " " + Hex(msg));
  };
  h.EndRecording = [](Song&, MidiRecorder&, bool punchOut) {
    current->calls.push_back(punchOut ? "EndRecording punch-out" : "EndRecording");
  };
  h.ClearPendingClockTime = [] { current->calls.push_back("ClearPendingClockTime"); };
  SetEditHooks(h);
  SetRandomSource([](int n) {
    current->randomRanges.push_back(n);
    if (current->randomScript.empty()) return 0;
    const int r = current->randomScript.front();
    current->randomScript.pop_front();
    return ((r % n) + n) % n;
  });
}

void EditTest::TearDown() {
  SetRandomSource(nullptr);
  SetEditHooks(previousEditHooks_);
  SetSongHooks(previousSongHooks_);
  current = nullptr;
}

void AddTracks(Song& song, int first, int last) {
  for (int t = first; t <= last; ++t) song.CreateTrack(t);
}

std::vector<EventRow> Rows(const Song& song) {
  std::vector<EventRow> rows;
  for (const EventPack& e : song.SongEvents()) rows.emplace_back(e.Track, e.Tick, e.Gate, e.Message, e.Selected);
  return rows;
}

std::vector<int> Ticks(const Song& song, int track) {
  std::vector<int> ticks;
  for (const EventPack& e : song.SongEvents()) {
    if (track < 0 || e.Track == track) ticks.push_back(e.Tick);
  }
  return ticks;
}

std::string SongImage(const Song& song) {
  std::ostringstream s;
  const SongSlot& live = *song.Slot(kLiveSlot);
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!live.TrackUsed[t]) continue;
    const TrackPack& h = live.TrackHeaders[t];
    s << "T" << t << " " << int{h.RecArm} << int{h.Mute} << int{h.Solo} << " '" << h.Name.Str() << "' " << h.Port
      << " " << h.Channel << " " << h.Transpose << " " << h.VelocityOffset << " " << h.EventCount << "\n";
  }
  for (const EventPack& e : live.Events) {
    s << e.Track << " " << e.Tick << " " << e.Gate << " " << e.Gate2 << " " << Hex(e.Message) << " "
      << int{e.Selected} << "\n";
  }
  return s.str();
}

}  // namespace tw::test
