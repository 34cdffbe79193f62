// A 440 Hz take imported into a new song and placed on audio tracks in the
// audio track window sounds: on the virtual output (its capture to a WAV
// file), and on a JACK server chosen as the user chooses it, in the audio
// device dialog, where the program's client and ports appear and a client
// of the test's own, connected to them, hears the sine at its level.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/mix_records.h"
#include "audioedit/tracks/audio_track_window.h"
#include "core/song/song_model.h"
#include "platform/mm/virtual_wave.h"
#include "shell/main/window_registry.h"
#include "shell/settings/audio_device_dialog.h"
#include "tests/program/program_kit.h"
#include "tests/support/jack_audio_client.h"
#include "tests/support/jack_client.h"
#include "tests/support/jack_server.h"

namespace tw {
namespace {

constexpr double kFrequency = 440.0;
constexpr double kPeak = 0.5;

// A 16-bit stereo WAV file of a sine at kPeak on both channels.
void WriteSine(const std::string& path, int rate, double seconds) {
  const int frames = static_cast<int>(rate * seconds);
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(std::lround(kPeak * 32767.0 * std::sin(2.0 * std::numbers::pi * kFrequency * i / rate)));
    samples.push_back(v);
    samples.push_back(v);
  }
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + data);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(2);
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 4);
  u16(4);
  u16(16);
  out.write("data", 4);
  u32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), data);
}

// A click in the middle of a grid cell.
void ClickCell(test::ProgramKit& kit, vcl::TStringGrid* grid, int col, int row) {
  const vcl::TRect r = grid->CellRect(col, row);
  vcl::testkit::Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  kit.Settle();
}

// The level in dB of a stretch against kPeak's sine, and its frequency
// (from the rising zero crossings).
struct Heard {
  double levelDb = -200;
  double frequency = 0;
};
Heard Measure(const std::vector<float>& s, size_t from, size_t count, int rate) {
  Heard h;
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  const double rms = std::sqrt(sum / static_cast<double>(count));
  h.levelDb = 20.0 * std::log10(std::max(rms, 1e-10) / (kPeak / std::numbers::sqrt2));
  size_t first = 0, last = 0;
  int crossings = 0;
  for (size_t i = from + 1; i < from + count; ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings > 1) h.frequency = (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
  return h;
}

// Imports a 4-second 440 Hz stereo WAV through File > Import Wave (one entry
// per channel) and places each channel on a track of its own, panned to its
// side, at bar 2 through the audio track window: the WAF button, the take
// chosen in its list, a press in the track's lane with the small moves of a
// hand.
void ImportAndPlaceTheSine(test::ProgramKit& kit) {
  AudioProject& project = kit.Main().Project();
  const std::string wav = kit.File("sine440.wav");
  WriteSine(wav, 44100, 4.0);
  std::filesystem::create_directories(kit.File("takes"));
  project.SetAudioFolder(kit.File("takes/"));
  kit.AnswerNextFileDialog({wav});
  kit.Choose(kit.Main().MF_ImportWave);
  ASSERT_TRUE(kit.WaitFor([&] { return project.GetAudioEntryCount() == 2; })) << [&] {
    std::string said;
    for (const vcl::MessageBoxRecord& m : kit.TakeMessageBoxes()) said += m.text + "\n";
    return said;
  }();
  EXPECT_EQ(kit.TakeUnexpectedDialogs(), std::vector<std::string>{});
  for (int t = 0; t < 2; ++t) {
    project.CreateATrack(t);
    project.SetATrackPan(t, t == 0 ? -256 : 256, 0);
  }
  kit.Choose(kit.Main().MW_ATrack);
  auto* tracks = dynamic_cast<TFo_ATrack*>(kit.Main().Windows().Find(WindowKind::AudioTracks));
  ASSERT_NE(tracks, nullptr);
  tracks->Sc_Track->SetPosition(0);
  kit.Settle();
  const int32_t bar2 = static_cast<int32_t>(LiveSong().TickToTime(3840));
  const int x = tracks->LaneLeft + bar2 / kZoomTable[static_cast<size_t>(tracks->ZoomIndex)];
  kit.Click(tracks->Bu_Write);
  // The window lists the entries on its next check after the import, as a
  // user sees the list fill before choosing from it.
  ASSERT_TRUE(kit.WaitFor([&] { return tracks->Co_Write->Items()->Count() == 2; })) << "the WAF list shows both entries";
  for (int t = 0; t < 2; ++t) {
    vcl::testkit::ChooseComboItem(tracks->Co_Write, t);
    kit.Settle();
    const int y = tracks->LaneTop + t * (tracks->RowHeight + 1) + 18 + 5;
    // A hand never holds the pointer still to the pixel.
    vcl::testkit::MouseDown(tracks, x, y);
    for (int dx : {1, 0, -1, 2}) vcl::testkit::MouseMove(tracks, x + dx, y);
    EXPECT_TRUE(tracks->Writing) << "the press places a take: WAF down " << tracks->Bu_Write->Down() << ", take "
                                 << tracks->Co_Write->ItemIndex() << ", lane " << tracks->LaneLeft << "," << tracks->LaneTop;
    vcl::testkit::MouseUp(tracks, x + 2, y);
    kit.Settle();
  }
  kit.Click(tracks->Bu_Write);
  for (int t = 0; t < 2; ++t) {
    bool placed = false;
    for (int i = 0; i < project.GetAudioEventCount(); ++i) {
      const TAEvent& e = project.GetAudioEvent(i);
      placed = placed || (e.Track == t && e.Word == t && e.Start == bar2);
    }
    EXPECT_TRUE(placed) << "the take of channel " << t + 1 << " is on track " << t << [&] {
      std::string all = " (bar 2 at " + std::to_string(bar2) + "; events";
      for (int i = 0; i < project.GetAudioEventCount(); ++i) {
        const TAEvent& e = project.GetAudioEvent(i);
        all += " " + std::to_string(e.Track) + "@" + std::to_string(e.Start) + ":" + std::to_string(e.Word);
      }
      return all + ")";
    }();
  }
}

// The channels of a 16- or 24-bit PCM WAV file as floats; empty when it is
// none.
std::vector<std::vector<float>> ReadWav(const std::string& path, int& rate) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, file.data() + at, 4);
    return v;
  };
  auto u16 = [&](size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, file.data() + at, 2);
    return v;
  };
  std::vector<std::vector<float>> channels;
  int bits = 0;
  for (size_t at = 12; at + 8 <= file.size();) {
    const std::string id = file.substr(at, 4);
    const size_t size = u32(at + 4);
    if (id == "fmt " && at + 24 <= file.size()) {
      channels.assign(u16(at + 10), {});
      rate = static_cast<int>(u32(at + 12));
      bits = u16(at + 22);
    } else if (id == "data" && !channels.empty() && (bits == 16 || bits == 24)) {
      const size_t bytes = static_cast<size_t>(bits / 8);
      const size_t end = std::min(file.size(), at + 8 + size);
      for (size_t p = at + 8, c = 0; p + bytes <= end; p += bytes, c = (c + 1) % channels.size()) {
        int32_t v = 0;
        for (size_t b = 0; b < bytes; ++b) v |= static_cast<int32_t>(static_cast<uint8_t>(file[p + b])) << (8 * b + 32 - bits);
        channels[c].push_back(static_cast<float>(v / 2147483648.0));
      }
      return channels;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

// The first and one past the last sample louder than -40 dBFS.
std::pair<size_t, size_t> SoundingStretch(const std::vector<float>& s) {
  size_t first = 0, last = 0;
  while (first < s.size() && std::fabs(s[first]) < 0.01f) ++first;
  for (size_t i = first; i < s.size(); ++i)
    if (std::fabs(s[i]) >= 0.01f) last = i + 1;
  return {first, last};
}

// Played on the virtual output with its capture to a WAV file, the placed
// take sounds at its level and pitch for its whole length on both sides.
TEST(ProgramAudio, APlacedTakeSoundsOnTheVirtualOutputAtItsLevelForItsLength) {
  test::ProgramKit kit;
  const std::string captured = kit.File("played.wav");
  SetVirtualWaveOutCapture(0, captured);
  kit.Start();
  ImportAndPlaceTheSine(kit);
  if (::testing::Test::HasFatalFailure()) return;
  kit.Choose(kit.Main().MD_Play0);
  EXPECT_TRUE(kit.WaitFor([] { return LiveSong().GetSongPosition() >= 4 * 3840; }, 60000)) << "bar 5 was reached";
  // The capture is complete once the device closes: at the program's end.
  kit.AnswerNextMessageBox(vcl::IDNO);
  ASSERT_TRUE(kit.Exit());
  SetVirtualWaveOutCapture(0, "");
  int rate = 0;
  const std::vector<std::vector<float>> played = ReadWav(captured, rate);
  ASSERT_EQ(played.size(), 2u);
  ASSERT_EQ(rate, 44100);
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const auto [first, last] = SoundingStretch(played[static_cast<size_t>(side)]);
    ASSERT_LT(first, last) << "the sine was heard";
    EXPECT_NEAR(static_cast<double>(last - first) / rate, 4.0, 0.02) << "the whole take, once";
    const Heard h = Measure(played[static_cast<size_t>(side)], first + static_cast<size_t>(rate / 2),
                            static_cast<size_t>(3 * rate), rate);
    EXPECT_NEAR(h.levelDb, 0.0, 0.5);
    EXPECT_NEAR(h.frequency, kFrequency, 1.0);
  }
}

TEST(ProgramJack, AJackServerChosenInTheDeviceDialogPlaysThePlacedTakeWithItsPortsVisible) {
  test::JackServer server;
  ASSERT_TRUE(server.Running()) << server.Error();
  test::JackAudioClient capture("twcapture", 2, 0, static_cast<size_t>(12 * test::JackServer::kRate));
  ASSERT_TRUE(capture.Ok());
  ASSERT_TRUE(capture.Activate());

  test::ProgramKit kit;
  kit.Start();
  ImportAndPlaceTheSine(kit);
  if (::testing::Test::HasFatalFailure()) return;

  // Setup > Audio Devices: "JACK: system" for output row 1, OK.
  bool chosen = false;
  kit.OnNextDialog([&](vcl::TForm& form) {
    auto& d = dynamic_cast<TFo_ADevice&>(form);
    ClickCell(kit, d.Gr_WaveOut, TFo_ADevice::kOutColDevice, 0);
    ASSERT_TRUE(d.Co_OutDev->Visible());
    int item = -1;
    for (int i = 0; i < d.Co_OutDev->Items()->Count(); ++i)
      if (d.Co_OutDev->Items()->Get(i) == "JACK: system") item = i;
    ASSERT_GE(item, 0) << "the JACK server is listed";
    vcl::testkit::ChooseComboItem(d.Co_OutDev, item);
    kit.Settle();
    chosen = d.Gr_WaveOut->Cells(TFo_ADevice::kOutColDevice, 0) == "JACK: system";
    kit.Press(d, "OK");
  });
  kit.Choose(kit.Main().MS_ADevice);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(kit.TakeMessageBoxes().size(), 0u) << "the device opened without a word";

  // The program's client and its output ports are on the server.
  std::string left, right;
  ASSERT_TRUE(kit.WaitFor([&] {
    left = test::FirstJackAudioPort("^Tonwerk.*:outport 0$");
    right = test::FirstJackAudioPort("^Tonwerk.*:outport 1$");
    return !left.empty() && !right.empty();
  })) << "the program's ports appear";
  ASSERT_TRUE(capture.Connect(left, capture.InPort(0)));
  ASSERT_TRUE(capture.Connect(right, capture.InPort(1)));

  // Play from the start; the capture hears the sine on both sides.
  capture.StartCapture();
  kit.Choose(kit.Main().MD_Play0);
  const size_t wanted = static_cast<size_t>(6 * test::JackServer::kRate);
  ASSERT_TRUE(kit.WaitFor([&] { return capture.CapturedFrames() >= wanted; }, 60000));
  kit.Choose(kit.Main().MD_Play0);  // F5 again stops
  const int rate = test::JackServer::kRate;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const std::vector<float> s = capture.Captured(side);
    size_t start = 0;
    while (start < s.size() && std::fabs(s[start]) < 0.01f) ++start;
    ASSERT_LT(start + static_cast<size_t>(3 * rate), s.size()) << "the sine was heard";
    // A second well inside the take.
    const Heard h = Measure(s, start + static_cast<size_t>(rate / 2), static_cast<size_t>(rate), rate);
    EXPECT_NEAR(h.levelDb, 0.0, 0.5);
    EXPECT_NEAR(h.frequency, kFrequency, 1.0);
  }
}

}  // namespace
}  // namespace tw
