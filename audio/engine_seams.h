#pragma once
// What the audio mix model calls in parts of the program built elsewhere: the
// audio engine (suspend and resume around routing changes, device names and
// states), the sequencer (its edit counter, the soft-synth queues, MIDI tracks
// that play a soft synth), the plug-in host (registry, loading, the private
// copies) and the effect processors (the running state of one slot). Each is an
// interface with neutral defaults; the owners install the real ones at
// start-up and tests install recording fakes. The plug-in host's seam is
// filled: a project uses the program's host unless told otherwise.

#include <string>

#include "core/playback/plug_rec.h"

namespace tw {

struct TEffectSlot;

class TAudioEngineSeam {
 public:
  virtual ~TAudioEngineSeam() = default;
  // Stops the transport and, with wait, closes an open engine; remembers
  // whether the transport ran.
  virtual void SuspendPlaying(bool /*wait*/) {}
  // Reopens the engine and restarts playback when it ran before suspending.
  virtual void ResumePlaying() {}
  // Hands pending soft-synth queue entries to their synths and releases the
  // sounding soft-synth notes.
  virtual void FlushSoftSynthQueues() {}
  // Raises (true) or lowers (false) the sequencer's edit counter.
  virtual void LockSequencer(bool /*lock*/) {}
  // Marks changed every MIDI track whose output port is `port`.
  virtual void MarkMidiTracksOnPort(int /*port*/) {}
  // Whether output k (0..7) has a device behind it: on ASIO, either channel
  // of the pair assigned; on wave devices, the wave-out slot active.
  virtual bool IsOutputUsable(int /*output*/) { return false; }
  // Devices and their names.
  virtual int WaveInDeviceCount() { return 0; }
  virtual int WaveOutDeviceCount() { return 0; }
  virtual std::string WaveInDeviceName(int /*device*/) { return {}; }
  virtual std::string WaveOutDeviceName(int /*device*/) { return {}; }
  virtual bool IsWaveInDeviceOpen(int /*device*/) { return false; }
  virtual bool IsWaveOutDeviceOpen(int /*device*/) { return false; }
  // Under ASIO: the bridge's name of the channel assigned to engine input or
  // output `channel`; "" when none is assigned.
  virtual std::string AsioInputName(int /*channel*/) { return {}; }
  virtual std::string AsioOutputName(int /*channel*/) { return {}; }
};

class TPluginHostSeam {
 public:
  virtual ~TPluginHostSeam() = default;
  // The registry of plug-in files found at start-up.
  virtual int PluginCount() { return 0; }
  virtual std::string GetPluginPath(int /*index*/) { return {}; }
  virtual std::string GetPluginLongName(int /*index*/) { return {}; }
  virtual int PluginIsSynth(int /*index*/) { return 0; }
  // Loads and binds one instance (from a private copy with makeCopy).
  virtual bool LoadPlugin(TPlugRec& /*rec*/, const std::string& /*path*/, bool /*makeCopy*/) {
    return false;
  }
  // Ends an instance; with deleteCopy also deletes its private copy and drops
  // it from the list of copies.
  virtual bool UnloadPlugin(TPlugRec& /*rec*/, bool /*deleteCopy*/) { return false; }
  // The instances that run from private copies.
  virtual int PluginCopyCount() { return 0; }
  virtual TPlugRec PluginCopy(int /*index*/) { return {}; }
};

class PluginHost;

// A plug-in host (the program's LivePluginHost unless told otherwise) behind
// the seam.
class TPluginHostAdapter : public TPluginHostSeam {
 public:
  explicit TPluginHostAdapter(PluginHost& host) : host_(host) {}
  int PluginCount() override;
  std::string GetPluginPath(int index) override;
  std::string GetPluginLongName(int index) override;
  int PluginIsSynth(int index) override;
  bool LoadPlugin(TPlugRec& rec, const std::string& path, bool makeCopy) override;
  bool UnloadPlugin(TPlugRec& rec, bool deleteCopy) override;
  int PluginCopyCount() override;
  TPlugRec PluginCopy(int index) override;

 private:
  PluginHost& host_;
};

class TEffectStateSeam {
 public:
  virtual ~TEffectStateSeam() = default;
  // Insert effects of tracks: free the running state of a slot (when active)
  // and set it up from the slot record.
  virtual void FreeIE(int /*track*/, int /*slot*/) {}
  virtual void SetupIE(int /*track*/, int /*slot*/, const TEffectSlot& /*rec*/) {}
  // Effects of buses and masters, per channel pair.
  virtual void FreeSE(int /*bus*/, int /*slot*/, int /*pair*/) {}
  virtual void SetupSE(int /*bus*/, int /*slot*/, const TEffectSlot& /*rec*/, int /*pair*/) {}
};

}  // namespace tw
