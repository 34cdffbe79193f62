/*
 * Holds the sequencer options in one function-local static block of atomics, so each getter and
 * setter is a single load or store, and a thread may read a value while another sets it. Opt()
 * builds the block on its first call, and C++ makes that construction thread-safe.
 */
#include "core/settings/sequencer_options.h"

#include <atomic>

namespace tw {

namespace {

struct Options {
  std::atomic<int> defaultMidiPort{0};
  std::atomic<bool> smfExportApplyTrack{false};
  std::atomic<int> smfExportMerge{0};
  std::atomic<bool> loadSmfDevice{false};
  std::atomic<bool> loadSmfText{true};
  std::atomic<bool> loadSmfError{false};
  std::atomic<bool> mixerFlash{false};
  std::atomic<int> scrollType{1};
  std::atomic<bool> defaultScroll{false};
  std::atomic<int> centerCOctave{4};
};

Options& Opt() {
  static Options options;
  return options;
}

}  // namespace

// Resets six of the ten options. The SMF export options, SMF device import and mixer flash keep
// whatever was stored before.
void ResetSequencerOptions() {
  Options& o = Opt();
  o.defaultMidiPort.store(0);
  o.centerCOctave.store(4);
  o.defaultScroll.store(false);
  o.scrollType.store(1);
  o.loadSmfError.store(false);
  o.loadSmfText.store(true);
}

bool SetDefaultMidiPort(int port) {
  // Only 0..319 is stored; for example 320 or -1 returns false and the old port stays.
  if (port < 0 || port >= 320) return false;
  Opt().defaultMidiPort.store(port);
  return true;
}
int GetDefaultMidiPort() { return Opt().defaultMidiPort.load(); }

void SetSmfExportApplyTrack(bool on) { Opt().smfExportApplyTrack.store(on); }
bool GetSmfExportApplyTrack() { return Opt().smfExportApplyTrack.load(); }

bool SetSmfExportMerge(int mode) {
  // This is a range check only: 259 or -1 returns false and the stored mode stays.
  if (mode < 0 || mode > 258) return false;
  Opt().smfExportMerge.store(mode);
  return true;
}
int GetSmfExportMerge() { return Opt().smfExportMerge.load(); }

void SetLoadSMFDevice(bool on) { Opt().loadSmfDevice.store(on); }
bool GetLoadSMFDevice() { return Opt().loadSmfDevice.load(); }
void SetLoadSMFText(bool on) { Opt().loadSmfText.store(on); }
bool GetLoadSMFText() { return Opt().loadSmfText.load(); }
void SetLoadSMFError(bool on) { Opt().loadSmfError.store(on); }
bool GetLoadSMFError() { return Opt().loadSmfError.load(); }
void SetMixerFlash(bool on) { Opt().mixerFlash.store(on); }
bool GetMixerFlash() { return Opt().mixerFlash.load(); }
// There is no range check here. ApplySequencerOptions passes ScrollType after the settings reader
// has clamped it to 0..1.
void SetScrollType(int type) { Opt().scrollType.store(type); }
int GetScrollType() { return Opt().scrollType.load(); }
void SetDefaultScroll(bool on) { Opt().defaultScroll.store(on); }
bool GetDefaultScroll() { return Opt().defaultScroll.load(); }
void SetCenterCOctave(int octave) { Opt().centerCOctave.store(octave); }
int GetCenterCOctave() { return Opt().centerCOctave.load(); }

}  // namespace tw
