/*
 * Keeps the MIDI-mixer scenes. Each TDVDGroup holds a name and a flat array of cell bytes, 20 per
 * port and channel, stored inverted so that a freshly zeroed array reads as all unset. TDVDGroups
 * holds the live Current scene, the list of stored copies found by exact name, and copies of the
 * output handles, devices and controller numbers that the owner hands over. Recall sends a scene
 * through the owner's ApplyScene, or through NoSongOwner when no owner is set. A file-local
 * controller table backs the assigned-controller functions, and the track helpers map a track's
 * header port and channel to a cell of the current scene.
 */
#include "core/ports/midi_scenes.h"

#include <algorithm>

#include "core/song/song_model.h"
#include "core/song/song_owner.h"

namespace tw {

namespace {

// File-local controller numbers of the 17 slots, set to the defaults when first built. It is
// separate from TDVDGroups' own AssignedCCs copy, which changes only in its constructor or through
// SetPortTables.
struct ControllerTable {
  ControllerTable() {
    for (int s = 0; s < kMixerSlots; ++s) ccs[s].store(static_cast<uint8_t>(kDefaultAssignedCCs[s]));
  }
  std::array<std::atomic<uint8_t>, kMixerSlots> ccs;
};

// As a function-local static, the table is built on the first call, whatever the order of static
// initialisation.
std::array<std::atomic<uint8_t>, kMixerSlots>& AssignedCCs() {
  static ControllerTable table;
  return table.ccs;
}

// The cell is Port * kChannelCount + Channel, so with 16 channels per port, port 2 channel 5 gives
// cell 37. It is -1 for a missing header or for a cell outside 0..kSceneCells-1, such as one from
// a negative port.
int TrackCell(const Song& song, int track) {
  const TrackPack* h = song.TrackHeader(track);
  if (h == nullptr) return -1;
  const int cell = h->Port * kChannelCount + h->Channel;
  return (cell >= 0 && cell < kSceneCells) ? cell : -1;
}

}  // namespace

// ---------------------------------------------------------------- scene

TDVDGroup::TDVDGroup() : data_(std::make_unique<uint8_t[]>(kSceneDataBytes)) {}

// Delegates to the default constructor to allocate the zeroed buffer, then copies the name and
// every byte.
TDVDGroup::TDVDGroup(const TDVDGroup& source) : TDVDGroup() { Assign(source); }

// SetByte inverts each byte, so storing kSceneUnset leaves the raw memory at zero again.
void TDVDGroup::Clear() {
  Name.clear();
  for (size_t i = 0; i < kSceneDataBytes; ++i) SetByte(i, kSceneUnset);
}

// Copies byte by byte through Byte and SetByte, so each access stays atomic while the output path
// may be writing either scene.
void TDVDGroup::Assign(const TDVDGroup& source) {
  if (&source == this) return;
  Name = source.Name;
  for (size_t i = 0; i < kSceneDataBytes; ++i) SetByte(i, source.Byte(i));
}

// The byte index is cell * 20 + offset; for example, cell 37 offset 8 is byte 748.
uint8_t TDVDGroup::Get(int cell, int offset) const {
  if (cell < 0 || cell >= kSceneCells || offset < 0 || offset >= kSceneCellBytes) return kSceneUnset;
  return Byte(size_t(cell) * kSceneCellBytes + offset);
}

void TDVDGroup::Set(int cell, int offset, uint8_t value) {
  if (cell < 0 || cell >= kSceneCells || offset < 0 || offset >= kSceneCellBytes) return;
  SetByte(size_t(cell) * kSceneCellBytes + offset, value);
}

// Reserves the data area in the writer as zeros, then fills it with the decoded bytes. The stream
// therefore holds plain values, with 0xFF for unset. This always returns true.
bool TDVDGroup::SaveToStream(ByteWriter& w) const {
  Name.Write(w);
  const size_t start = w.Size();
  w.Zeros(kSceneDataBytes);
  uint8_t* out = w.Data().data() + start;
  for (size_t i = 0; i < kSceneDataBytes; ++i) out[i] = Byte(i);
  return true;
}

// Reads the name and the cells into temporaries, so a failed read returns before Name or the data
// change. Bytes past `bytes`, which are ports 64..319 in the old form, become unset.
bool TDVDGroup::LoadCells(ByteReader& r, size_t bytes) {
  ShortString<255> name;
  std::vector<uint8_t> cells;
  if (!name.Read(r) || !r.Bytes(cells, bytes)) return false;
  Name = name;
  for (size_t i = 0; i < kSceneDataBytes; ++i) SetByte(i, i < bytes ? cells[i] : kSceneUnset);
  return true;
}

bool TDVDGroup::LoadFromStream(ByteReader& r) { return LoadCells(r, kSceneDataBytes); }

bool TDVDGroup::LoadOldFromStream(ByteReader& r) { return LoadCells(r, kOldSceneDataBytes); }

// ---------------------------------------------------------------- list

TDVDGroups::TDVDGroups() : Current(std::make_unique<TDVDGroup>()) {
  // The object's own controller copy starts at the defaults, and ChangeCount starts at 1.
  for (int s = 0; s < kMixerSlots; ++s) AssignedCCs[s].store(static_cast<uint8_t>(kDefaultAssignedCCs[s]));
  ChangeCount.fetch_add(1);
}

TDVDGroups::~TDVDGroups() { Clear(); }

// Entries are stored one at a time, so a reader on another thread may see old and new entries
// mixed while the copy runs.
void TDVDGroups::SetPortTables(const std::array<uintptr_t, kMidiPortCount>& handles,
                               const std::array<uint8_t, kMixerSlots>& ccs,
                               const std::array<int32_t, kMidiPortCount>& devices) {
  for (int p = 0; p < kMidiPortCount; ++p) {
    OutHandles[p].store(handles[p]);
    OutDevices[p].store(devices[p]);
  }
  for (int s = 0; s < kMixerSlots; ++s) AssignedCCs[s].store(ccs[s]);
}

uintptr_t TDVDGroups::OutHandle(int port) const {
  return (port >= 0 && port < kMidiPortCount) ? OutHandles[port].load() : 0;
}

int32_t TDVDGroups::OutDevice(int port) const {
  return (port >= 0 && port < kMidiPortCount) ? OutDevices[port].load() : -1;
}

int TDVDGroups::AssignedCC(int slot) const {
  return (slot >= 0 && slot < kMixerSlots) ? AssignedCCs[slot].load() : -1;
}

// Destroys the stored scenes only; Current keeps its name and bytes.
void TDVDGroups::Clear() {
  list_.clear();
  Changed();
}

void TDVDGroups::Add(std::unique_ptr<TDVDGroup> scene) {
  if (!scene) return;
  list_.push_back(std::move(scene));
  Changed();
}

int TDVDGroups::Find(std::string_view name) const {
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i]->Name.View() == name) return static_cast<int>(i);
  }
  return -1;
}

// Current is renamed before the comparison. Every stored scene with that name is overwritten, not
// only the first one, and a new entry is a copy made through the copy constructor.
void TDVDGroups::Store(std::string_view name) {
  Current->Name = name;
  bool found = false;
  for (auto& scene : list_) {
    if (scene->Name == Current->Name) {
      scene->Assign(*Current);
      found = true;
    }
  }
  if (!found) list_.push_back(std::make_unique<TDVDGroup>(*Current));
  Changed();
}

void TDVDGroups::Delete(std::string_view name) {
  const int i = Find(name);
  if (i < 0) return;
  list_.erase(list_.begin() + i);
  Changed();
}

// The scene goes through the owner before Current takes its name. An unknown name changes neither
// the scene nor the change count.
void TDVDGroups::Recall(std::string_view name) {
  const int i = Find(name);
  if (i < 0) return;
  Apply(*list_[i]);
  Current->Name = name;
  Changed();
}

void TDVDGroups::Apply(const TDVDGroup& scene) {
  Owner().ApplyScene(*this, scene);
}

std::vector<std::string> TDVDGroups::Names() const {
  std::vector<std::string> names;
  names.reserve(list_.size());
  for (const auto& scene : list_) names.push_back(scene->Name.Str());
  return names;
}

TDVDGroups& DVDGroups() {
  static TDVDGroups* groups = new TDVDGroups;  // lives until the process ends
  return *groups;
}

// Without an owner, the scenes act alone through NoSongOwner.
SongOwner& TDVDGroups::Owner() const {
  SongOwner* owner = owner_.load();
  return owner != nullptr ? *owner : NoSongOwner();
}

// ---------------------------------------------------------------- controllers

void SetAssignedController(int slot, int controller) {
  // A controller outside 0..128 or a slot outside 0..16 is ignored. 128 keeps the slot's number
  // but still reaches the hand-over below.
  if (slot < 0 || slot >= kMixerSlots || controller < 0 || controller > 128) return;
  auto& ccs = AssignedCCs();
  // A new number unsets this slot's byte in all cells of the current scene, since the old values
  // belong to the previous controller.
  if (controller != 128 && controller != ccs[slot].load()) {
    ccs[slot].store(static_cast<uint8_t>(controller));
    // The values belonged to the old controller.
    TDVDGroup& current = DVDGroups().GetCurrent();
    const int offset = SceneSlotOffset(slot);
    for (int cell = 0; cell < kSceneCells; ++cell) current.Set(cell, offset, kSceneUnset);
  }
  // Only the last slot triggers the hand-over, so a caller that sets slots 0..16 in order hands
  // the tables over once. Devices start at -1 and handles at 0 for any port the owner leaves
  // unfilled.
  if (slot == kMixerSlots - 1) {
    std::array<uintptr_t, kMidiPortCount> handles{};
    std::array<int32_t, kMidiPortCount> devices{};
    devices.fill(-1);
    TDVDGroups& groups = DVDGroups();
    groups.Owner().PortTables(handles, devices);
    std::array<uint8_t, kMixerSlots> copy{};
    for (int s = 0; s < kMixerSlots; ++s) copy[s] = ccs[s].load();
    groups.SetPortTables(handles, copy, devices);
  }
}

int GetAssignedController(int slot) {
  return (slot >= 0 && slot < kMixerSlots) ? AssignedCCs()[slot].load() : -1;
}

void ResetAssignedControllers() {
  for (int s = 0; s < kMixerSlots; ++s) AssignedCCs()[s].store(static_cast<uint8_t>(kDefaultAssignedCCs[s]));
}

// ---------------------------------------------------------------- track cells

int GetTrackBankProgram(const Song& song, int track) {
  const int cell = TrackCell(song, track);
  if (cell < 0) return -1;
  const TDVDGroup& current = DVDGroups().GetCurrent();
  // Unset bytes read 0xFF. For example, program 5, LSB unset and MSB 0 give 0x05FF00.
  return current.Get(cell, kSceneProgram) << 16 | current.Get(cell, kSceneBankLsb) << 8 |
         current.Get(cell, kSceneBankMsb);
}

int GetTrackBankProgram(int track) { return GetTrackBankProgram(LiveSong(), track); }

// A missing track writes nothing; Set drops an offset outside 0..19.
void SetTrackSceneByte(const Song& song, int track, int offset, uint8_t value) {
  const int cell = TrackCell(song, track);
  if (cell >= 0) DVDGroups().GetCurrent().Set(cell, offset, value);
}

void SetTrackSceneByte(int track, int offset, uint8_t value) {
  SetTrackSceneByte(LiveSong(), track, offset, value);
}

// The offset is checked here so that -1 (invalid) stays distinct from 255 (unset).
int GetTrackSceneByte(const Song& song, int track, int offset) {
  const int cell = TrackCell(song, track);
  if (cell < 0 || offset < 0 || offset >= kSceneCellBytes) return -1;
  return DVDGroups().GetCurrent().Get(cell, offset);
}

int GetTrackSceneByte(int track, int offset) { return GetTrackSceneByte(LiveSong(), track, offset); }

}  // namespace tw
