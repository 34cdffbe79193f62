#pragma once
// MIDI-mixer scenes. For every output port (0..319) and channel the current
// scene keeps the bank, program and the values of seventeen assignable
// controllers last sent; the output path writes it with every message it
// sends. Named copies of the current scene are stored in a list; recalling one
// sends its controller values to the tracks again.
//
// Cell layout (20 bytes per port and channel): offset 0 bank select MSB,
// 4 bank select LSB, 8 program, 12 mixer slot 0, 16 mixer slot 1, and slots
// 2..16 at offsets 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19. A byte
// with bit 0x80 set means "unset" (0xFF).
//
// Threads: the cells of the current scene are written by the output path on
// the clock, input and user-interface threads, one byte at a time; each cell
// byte is an atomic. The list of stored scenes is changed only on the
// user-interface thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/song/song_types.h"
#include "platform/os/byte_io.h"
#include "platform/os/cp932.h"
#include "platform/os/short_string.h"

namespace tw {

class Song;
class SongOwner;
class TDVDGroup;

// Scene cell layout: bank MSB, bank LSB, program, then the 17 mixer slots.
constexpr int kSceneCellBytes = 20;
constexpr int kSceneCells = 320 * 16;
constexpr int kSceneBankMsb = 0;
constexpr int kSceneBankLsb = 4;
constexpr int kSceneProgram = 8;
constexpr int kMixerSlots = 17;
// Byte offset of mixer slot s (0..16) within a cell.
constexpr int SceneSlotOffset(int slot) {
  return slot == 0 ? 12 : slot == 1 ? 16 : (slot - 2) % 3 + (slot - 2) / 3 * 4 + 1;
}
// The controllers of the 17 slots in a new program.
inline constexpr int kDefaultAssignedCCs[kMixerSlots] = {7,  10, 11, 91, 93, 94, 1,  2, 4,
                                                         74, 71, 64, 68, 66, 67, 65, 5};

constexpr size_t kSceneDataBytes = size_t{kSceneCells} * kSceneCellBytes;  // 102400
constexpr int kOldSceneCells = kMidiPortCount * kChannelCount;             // 1024
constexpr size_t kOldSceneDataBytes = size_t{kOldSceneCells} * kSceneCellBytes;
constexpr uint8_t kSceneUnset = 0xFF;

// One scene: a name and 102400 cell bytes, all unset when new.
class TDVDGroup {
 public:
  TDVDGroup();
  TDVDGroup(const TDVDGroup& source);  // CreateCopy
  TDVDGroup& operator=(const TDVDGroup&) = delete;

  ShortString<255> Name;

  // All bytes unset, name empty.
  void Clear();
  // Copies data and name.
  void Assign(const TDVDGroup& source);

  // Byte `offset` (0..19) of cell port × 16 + channel; out-of-range reads 0xFF
  // and writes nothing.
  uint8_t Get(int cell, int offset) const;
  void Set(int cell, int offset, uint8_t value);
  // Raw access by byte index 0..102399.
  uint8_t Byte(size_t index) const {
    return std::atomic_ref<uint8_t>(data_[index]).load(std::memory_order_relaxed) ^ kSceneUnset;
  }
  void SetByte(size_t index, uint8_t value) {
    std::atomic_ref<uint8_t>(data_[index]).store(value ^ kSceneUnset, std::memory_order_relaxed);
  }

  // The stored record: the name as 256 bytes (length byte and 255 characters),
  // then the data in port, channel, cell-byte order.
  bool SaveToStream(ByteWriter& w) const;
  // Full (320-port) form; a short read fails and leaves the scene unchanged.
  bool LoadFromStream(ByteReader& r);
  // 64-port form of older project files: ports 64..319 become unset.
  bool LoadOldFromStream(ByteReader& r);

 private:
  bool LoadCells(ByteReader& r, size_t bytes);

  // The bytes are kept inverted: a new scene, every byte unset (0xFF), is
  // zeroed memory, so making one costs no pass over its 102400 bytes. Every
  // access is atomic (the MIDI output reads and writes the live scene).
  std::unique_ptr<uint8_t[]> data_;
};

// The stored scenes, the live one (Current) and copies of the output tables.
class TDVDGroups {
 public:
  TDVDGroups();
  ~TDVDGroups();
  TDVDGroups(const TDVDGroups&) = delete;
  TDVDGroups& operator=(const TDVDGroups&) = delete;

  // Copies the 64 output handles, the 17 controller numbers and the 64 port
  // devices.
  void SetPortTables(const std::array<uintptr_t, kMidiPortCount>& handles,
                     const std::array<uint8_t, kMixerSlots>& ccs,
                     const std::array<int32_t, kMidiPortCount>& devices);
  uintptr_t OutHandle(int port) const;
  int32_t OutDevice(int port) const;
  int AssignedCC(int slot) const;

  // Frees every stored scene.
  void Clear();
  // Appends a stored scene (a project reader's path).
  void Add(std::unique_ptr<TDVDGroup> scene);
  // Current.Name := name; every stored scene of exactly this name is
  // overwritten by a copy of Current; when none has it, a copy is appended.
  void Store(std::string_view name);
  // Removes the first stored scene of exactly this name; none: nothing.
  void Delete(std::string_view name);
  // Applies the first stored scene of this name and names Current after it;
  // none: nothing.
  void Recall(std::string_view name);
  // Copies the scene's controller bytes of every music track into Current and
  // sends them (the owner's MIDI output: SongOwner::ApplyScene).
  void Apply(const TDVDGroup& scene);

  // The sequencer the scenes belong to (song_owner.h); nullptr: alone.
  void SetOwner(SongOwner* owner) { owner_.store(owner); }
  SongOwner& Owner() const;

  void Changed() { ChangeCount.fetch_add(1); }
  int GetChangeCount() const { return ChangeCount.load(); }
  TDVDGroup& GetCurrent() { return *Current; }
  const TDVDGroup& GetCurrent() const { return *Current; }

  int Count() const { return static_cast<int>(list_.size()); }
  const TDVDGroup& Item(int index) const { return *list_[index]; }
  // The stored scenes' names in list order (what a scene box lists).
  std::vector<std::string> Names() const;
  // The box's items := the stored scenes' names in list order, then its text
  // := the current scene's name, both as UTF-8 for the window. Box is the
  // window layer's combo box (Items() with Clear and Add, SetText); core
  // knows no window, so the box type comes from the caller.
  template <class Box>
  void FillCombo(Box& box) const {
    box.Items()->Clear();
    for (const auto& scene : list_) box.Items()->Add(Cp932ToUtf8(scene->Name.View()));
    box.SetText(Cp932ToUtf8(Current->Name.View()));
  }

 private:
  int Find(std::string_view name) const;

  std::atomic<int32_t> ChangeCount{0};
  std::array<std::atomic<int32_t>, kMidiPortCount> OutDevices{};
  std::array<std::atomic<uintptr_t>, kMidiPortCount> OutHandles{};
  std::array<std::atomic<uint8_t>, kMixerSlots> AssignedCCs{};
  std::unique_ptr<TDVDGroup> Current;
  std::vector<std::unique_ptr<TDVDGroup>> list_;
  std::atomic<SongOwner*> owner_{nullptr};
};

// The program's scenes.
TDVDGroups& DVDGroups();

// ---- assigned controllers (slot 0..16): defaults 7, 10, 11, 91, 93, 94, 1, 2,
// 4, 74, 71, 64, 68, 66, 67, 65, 5.
// A controller of 128 keeps the slot's number; another number 0..127 that
// differs from it is stored and the slot's byte is unset in every cell of the
// current scene. Setting slot 16 hands the port tables (the owner's
// PortTables) over to DVDGroups again.
void SetAssignedController(int slot, int controller);
int GetAssignedController(int slot);  // -1 for a slot outside 0..16
void ResetAssignedControllers();

// ---- the current scene's cell of a track (port × 16 + channel of its header)
// program << 16 | bank LSB << 8 | bank MSB; -1 when the track is missing.
int GetTrackBankProgram(const Song& song, int track);
int GetTrackBankProgram(int track);
// One byte (offset 0..19) of the track's cell; the getter answers -1 for a
// missing track or offset.
void SetTrackSceneByte(const Song& song, int track, int offset, uint8_t value);
void SetTrackSceneByte(int track, int offset, uint8_t value);
int GetTrackSceneByte(const Song& song, int track, int offset);
int GetTrackSceneByte(int track, int offset);

}  // namespace tw
