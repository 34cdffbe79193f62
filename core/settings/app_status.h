#pragma once
// The run-time status object: state that several windows share and that is
// not a setting. The instrument definitions found at start-up with their
// assignment to MIDI ports and channels, the two effect-type menu lists, the
// open flags of the tool windows, hand-over values between windows, the chain
// player's play list name and the focused mixer strip. Nothing of it is
// stored by this object; windows read and write its fields directly, on the
// user-interface thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/app_setting.h"
#include "core/files/instrument_definitions.h"

namespace tw {

// An opaque window handle as the window layer gives it.
using WindowHandle = std::uintptr_t;

constexpr int kMaxDefinitions = 512;
constexpr int kDefinitionSlots = 1024;
constexpr int kDcGroupEntries = 4096;
constexpr int kWaveEditFileSlots = 16;

// Which definition each MIDI port/channel uses: entry port * 16 + channel
// (the program uses 0..1023). Names is used only while the assignment is read
// at start-up.
struct DCGroupPack {
  std::array<int32_t, kDcGroupEntries> DefIndex{};
  std::array<std::string, kDcGroupEntries> Names;
};

class TAppStatus {
 public:
  TAppStatus();
  virtual ~TAppStatus();
  TAppStatus(const TAppStatus&) = delete;
  TAppStatus& operator=(const TAppStatus&) = delete;

  bool ClockRunning = false;
  bool FileBusy = false;
  std::string ImdFolder;  // without a trailing "/"
  // The definitions found at start-up; only the first DefinitionCount are used.
  std::vector<std::unique_ptr<TImdDefinition>> Definitions;
  int32_t DefinitionCount = 0;
  std::unique_ptr<DCGroupPack> DefinitionMap;
  int32_t EditorTrackSet = -1;
  bool DefinitionsLoaded = false;
  bool TrackWindowOpen = false;
  bool ATrackWindowOpen = false;
  bool MixerOpen = false;
  bool AMixerOpen = false;
  bool ChainPlayerOpen = false;
  bool WaveWindowOpen = false;
  bool SoftKeyOpen = false;
  bool SpectrumOpen = false;
  std::string PlayListFileName;
  bool PlayListModified = false;
  std::string InsertEffectCodes;
  std::string SysEffectCodes;
  int32_t AudioClipChannels = 0;
  int32_t WaveEditorUndo = 0;
  std::array<std::string, kWaveEditFileSlots> WaveEditFiles;
  bool MidiForward = false;
  WindowHandle MidiForwardWindow = 0;
  int32_t LastNoteIn = 0;
  WindowHandle MidiMessageWindow = 0;
  int32_t CurrentAudioEntry = 0;
  // The audio entry last pressed in the audio entry window, -1 when none is
  // pending; the audio-track window takes it as its entry to place.
  int32_t ClickedEntry = -1;

  void SetFocusStrip(int32_t index) { FocusStrip_ = index; }
  int32_t GetFocusStrip() const { return FocusStrip_; }
  void SetFileBusy(bool busy) { FileBusy = busy; }

  // Start-up: finds the definition files (folder "imd" of the program folder
  // when it exists, else the program folder; "*.imd" in any case, sorted by
  // name, at most 512), reads their assignment to the 1024 port/channels from
  // section "IMD" of the settings file (default "GM"; an unknown or empty name
  // takes the "GM" definition, or the first one without it) and each file's
  // title. Returns DefinitionCount.
  int FindDefinitions(const TIniFileB& settings);
  // Loads every definition some port/channel uses and frees the others. A file
  // that cannot be read counts as having no banks.
  void LoadUsedDefinitions();
  // The definition assigned to an entry of DefinitionMap; nullptr when there
  // is none.
  const TImdDefinition* DefinitionFor(int portChannel) const;
  // The patch a track on a MIDI output port (below 64) and channel shows for
  // its bank/program key; nullptr when none.
  const TImdPatch* FindTrackPatch(int port, int channel, int32_t trackKey) const;

  // Called with the "loading" text and the title before each definition is
  // read (the shell shows it as the application hint). May be empty.
  std::function<void(const std::string&)> OnLoadingDefinition;

 private:
  int32_t FocusStrip_ = 0;
};

// Section "IMD" erased and rewritten: DC<n> = the FileName of the definition
// of entry n, for every entry whose definition is not "GM".
void WriteImdMap(TIniFileB& settings, const TAppStatus& status);

// The single instance, created first and freed first by the main window.
extern TAppStatus* AppStatus;

// A tool window's open flag in AppStatus with one owner: the window that set
// it last. Only that window clears it (at its close or destruction, whichever
// comes first), so an older window of the kind destroyed late (its owner freed
// first) leaves the flag of the window open now. User-interface thread only.
class OwnedOpenFlag {
 public:
  explicit OwnedOpenFlag(bool TAppStatus::*flag) : flag_(flag) {}
  // Sets the flag; window owns it from now on.
  void Set(const void* window);
  // Clears the flag while window owns it; true when it did.
  bool Clear(const void* window);

 private:
  bool TAppStatus::*flag_;
  const void* owner_ = nullptr;
};

}  // namespace tw
