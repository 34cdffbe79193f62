// New audio tracks in channel layouts: a group of linked tracks from mono to
// 6.1, each named after its channel, panned and placed on the surround circle
// for it; the mix-down layouts record the master outputs.

#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/settings/app_status.h"

namespace tw {

namespace {

constexpr int kLayoutMixdownInput = 80;  // output channel 0 as a track input
constexpr int kLayoutLongestLayout = 7;

// Surround parameter columns of a track.
constexpr int kLayoutParamAngle = 0;
constexpr int kLayoutParamRadius = 1;
constexpr int kLayoutParamFront = 2;
constexpr int kLayoutParamRear = 3;
constexpr int kLayoutParamTrimFirst = 8;   // speakers L, R, C, SW, SL, SR, SC
constexpr int kLayoutParamTrimSW = 11;
constexpr int kLayoutSWTrim = 192;

std::vector<std::string> LayoutSplit(const std::string& list) {
  std::vector<std::string> out;
  std::string part;
  for (char ch : list) {
    if (ch == ',') {
      out.push_back(part);
      part.clear();
    } else {
      part += ch;
    }
  }
  out.push_back(part);
  return out;
}

// Pan and surround place of one channel on track t.
void LayoutPlaceChannel(AudioProject& p, int t, const std::string& channel) {
  const int front = p.GetATrackParam(t, kLayoutParamFront);
  const int rear = p.GetATrackParam(t, kLayoutParamRear);
  struct Place {
    const char* name;
    int pan;
    int angle;  // degrees
  };
  const Place places[] = {
      {"Mono", 0, 0}, {"C", 0, 0},     {"L", -256, -front},      {"R", 256, front},
      {"SL", -256, rear - 180}, {"SR", 256, 180 - rear}, {"S", 0, 180}, {"SC", 0, 180},
  };
  for (const Place& place : places) {
    if (channel != place.name) continue;
    p.SetATrackPan(t, place.pan, 0);
    p.SetATrackParam(t, kLayoutParamAngle, place.angle, 0);
    return;
  }
  // The sub-woofer (and any other name): centred, at the centre of the
  // circle, heard on the sub-woofer speaker only.
  p.SetATrackPan(t, 0, 0);
  p.SetATrackParam(t, kLayoutParamRadius, 0, 0);
  for (int col = kLayoutParamTrimFirst; col < kLayoutParamTrimFirst + 7; ++col) {
    p.SetATrackParam(t, col, col == kLayoutParamTrimSW ? kLayoutSWTrim : 0, 0);
  }
}

}  // namespace

std::vector<std::string> LayoutChannels(int tag) {
  const int n = tag % 100;
  const int variant = (tag / 100) % 100;
  switch (n) {
    case 1: return LayoutSplit("Mono");
    case 2: return LayoutSplit("L,R");
    case 3: return LayoutSplit(variant != 0 ? "L,R,C" : "L,R,S");
    case 4: return LayoutSplit(variant != 0 ? "L,R,SL,SR" : "L,R,C,S");
    case 5: return LayoutSplit("L,R,C,SL,SR");
    case 6: return LayoutSplit("L,R,C,SW,SL,SR");
    case 7: return LayoutSplit("L,R,C,SW,SL,SR,SC");
    default: return {};
  }
}

void MakeLayoutTracks(AudioEngine& engine, int first, int tag) {
  AudioProject& p = engine.Project();
  const bool mixdown = tag / 10000 == 1;
  const std::vector<std::string> channels = LayoutChannels(tag);
  const int n = static_cast<int>(channels.size());
  if (n == 0 || first < 0 || first + n > 256) return;
  engine.SuspendPlaying(true);
  for (int t = first; t < first + n; ++t) p.SetATrackEnabled(t, true);
  for (int i = 0; i < n; ++i) {
    const int t = first + i;
    p.SetATrackName(t, (mixdown ? "MixTrack_" : "NewTrack_") + channels[static_cast<size_t>(i)]);
    LayoutPlaceChannel(p, t, channels[static_cast<size_t>(i)]);
    if (mixdown) {
      p.SetATrackInput(t, kLayoutMixdownInput + i);
      p.SetATrackRecArm(t, true);
    } else {
      p.SetATrackInput(t, i);
    }
    if (i > 0) p.SetATrackLinked(t, true);
  }
  engine.ResumePlaying();
}

int FreeSlotRun(const AudioProject& project, int strip) {
  int j = 0;
  for (int t = strip; t >= 0 && t <= 255 && j < kLayoutLongestLayout && !project.ATrackExists(t); ++t) ++j;
  return j;
}

int FirstFreeRun(const AudioProject& project, int count) {
  if (count < 1) return -1;
  int run = 0;
  for (int t = 0; t < 256; ++t) {
    run = project.ATrackExists(t) ? 0 : run + 1;
    if (run == count) return t - count + 1;
  }
  return -1;
}

void TFo_ATrack::PT_NewTrackClick(vcl::TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (item == nullptr) return;
  const int first = FocusStrip();
  if (first < 0) return;
  vcl::Screen->SetCursor(vcl::crHourGlass);
  MakeLayoutTracks(engine_, first, item->Tag());
  vcl::Screen->SetCursor(vcl::crDefault);
}

int TFo_ATrack::CreateTrackInFreeSlots(int LayoutTag) {
  const int first = FirstFreeRun(project_, LayoutTag % 100);
  if (first < 0) return -1;
  SetFocusStrip(first);
  vcl::TMenuItem item(nullptr);
  item.SetTag(LayoutTag);
  PT_NewTrackClick(&item);
  return first;
}

}  // namespace tw
