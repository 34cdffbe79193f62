/*
 * Writes a track's set-up into the song as ordinary events at one tick. Names go into free entries
 * of the song's SysEx bank and are referenced by a bank event whose value is the entry index.
 * Channel messages are packed as status | data1 << 8 | data2 << 16 with the track's channel added.
 * Bank, program and mixer values come from the track's cell in the current scene.
 */
#include "core/ports/track_init_events.h"

#include <algorithm>
#include <string>

#include "core/ports/midi_ports.h"
#include "core/ports/midi_scenes.h"
#include "core/settings/app_setting.h"
#include "platform/os/cp932.h"

namespace tw {

namespace {

constexpr int kTrackNameKind = 3;
constexpr int kDeviceNameKind = 4;
constexpr uint32_t kBankEvent = 0xF0;
constexpr int kBankEntries = 1024;

// Scans the 1024 bank entries in order; -1 when all are used.
int FirstFreeEntry(const Song& song) {
  for (int i = 0; i < kBankEntries; ++i) {
    if (!song.IsSysExEntryUsed(i)) return i;
  }
  return -1;
}

}  // namespace

int InsertTrackInitEvents(Song& song, int t, int tick, const InsertSetupOptions& o) {
  if (t < kFirstMusicTrack || t >= kTrackSlots) return 0;
  if (!song.TrackExists(t)) song.SetTrackName(t, "");
  const uint32_t ch = static_cast<uint32_t>(song.GetTrackChannelOrZero(t));
  // A negative tick is clamped to 0.
  const int p = std::max(0, tick);
  int inserted = 0;
  // Counts only the events that SetEventData accepted.
  auto insert = [&](uint32_t message, int value = 0) {
    if (song.SetEventData(-1, t, p, value, 0, message, 1, false)) ++inserted;
  };
  auto insertName = [&](int kind, const std::string& name) {
    const int entry = FirstFreeEntry(song);
    if (entry < 0) return;  // the bank is full: no name event
    song.SetSysExEntry(entry, kind, "", name);
    insert(kBankEvent, entry);
  };
  if (o.trackName) insertName(kTrackNameKind, song.GetTrackName(t));
  if (o.deviceName) {
    const int port = song.GetTrackPort(t);
    insertName(kDeviceNameKind,
               port >= 0 && port < MidiPortCount() ? Utf8ToCp932(GetMidiOutPortName(port)) : std::string("----"));
  }
  // These are standard messages: controller 121 (reset all controllers) with value 0, channel
  // pressure 0, and pitch bend with MSB 0x40 and LSB 0, the centre value.
  if (o.resetControllers) insert(0x79B0 + ch);
  if (o.aftertouch) insert(0xD0 + ch);
  if (o.pitchBend) insert(0x4000E0 + ch);
  if (o.instrument) {
    const int v = GetTrackBankProgram(song, t);
    if (v >= 0) {
      // For example, v = 0x05FF00 gives MSB 0, an unset LSB that is skipped, and program 5. That
      // inserts 0xB0+ch (controller 0, value 0) and 0xC5+ch... more exactly 0xC0 + ch + 0x500.
      const uint32_t msb = static_cast<uint32_t>(v) & 0xFF, lsb = static_cast<uint32_t>(v) >> 8 & 0xFF,
                     program = static_cast<uint32_t>(v) >> 16 & 0xFF;
      if (msb != 0xFF) insert(0xB0 + ch + (msb << 16));
      if (lsb != 0xFF) insert(0x20B0 + ch + (lsb << 16));
      if (program != 0xFF) insert(0xC0 + ch + (program << 8));
    }
  }
  for (int s = 0; s < static_cast<int>(o.mixer.size()); ++s) {
    if (!o.mixer[static_cast<size_t>(s)]) continue;
    // Without AppSetting the offset is -1, so GetTrackSceneByte returns -1 and the slot is
    // skipped. 255 marks an unset value.
    const int offset = AppSetting != nullptr ? AppSetting->MixerSlotMap[static_cast<size_t>(s)] : -1;
    const int b = GetTrackSceneByte(song, t, offset);
    const int controller = GetAssignedController(s);
    if (b < 0 || b == 255 || controller < 0) continue;
    insert(0xB0 + ch + (static_cast<uint32_t>(controller) << 8) + (static_cast<uint32_t>(b) << 16));
  }
  return inserted;
}

}  // namespace tw
