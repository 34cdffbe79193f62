/*
 * Runs an ASIO bridge library on a thread of its own and connects its driver to the engine.
 * asioStart creates an AsioThread, publishes it in gRunningThread and waits for the first output
 * buffer. That thread loads the library, opens the driver, binds the rate and position entries
 * that other threads forward to, reads the channel and driver names once, then calls testapi,
 * which is handed the static StopQuery, OutputProc and InputProc. Those procedures find the thread
 * only through gRunningThread; they convert driver buffers to and from float and call the engine
 * callback in between. asioStop raises terminate and waits for a bounded time; a thread that does
 * not end is abandoned and kept until the host is destroyed.
 */
#include "audio/devices/asio_host.h"

#include <chrono>
#include <cstring>
#include <filesystem>

#include "audio/devices/asio_samples.h"
#include "platform/os/dynlib.h"
#include "platform/os/program_folder.h"
#include "platform/rt/bounded_wait.h"
#include "platform/rt/status_messages.h"

namespace tw {

// TASIOThread: runs the bridge on a thread of its own.
class AsioThread {
 public:
  // Input and output memory each hold kAsioChannels blocks of kAsioMaxFrames floats, and in_[c]
  // and out_[c] point at block c, so every channel has room for a buffer of up to kAsioMaxFrames
  // frames.
  AsioThread(AsioHost& host, std::string driver, AsioEngineCallback callback, void* context)
      : host_(host), driver_(std::move(driver)), callback_(callback), context_(context) {
    inMem_ = std::make_unique<float[]>(static_cast<size_t>(kAsioChannels) * kAsioMaxFrames);
    outMem_ = std::make_unique<float[]>(static_cast<size_t>(kAsioChannels) * kAsioMaxFrames);
    for (int c = 0; c < kAsioChannels; ++c) {
      in_[c] = inMem_.get() + static_cast<size_t>(c) * kAsioMaxFrames;
      out_[c] = outMem_.get() + static_cast<size_t>(c) * kAsioMaxFrames;
    }
  }
  ~AsioThread() {
    if (thread_.joinable()) thread_.join();
  }

  // All three flags are reset before the new thread exists, so the polling in asioStart and
  // asioResume sees only this run; a previous run's ended thread is joined first, which lets
  // asioResume restart the same object.
  void Start() {
    started_.store(false);
    finished_.store(false);
    terminate_.store(false);
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this] { Execute(); });
  }
  // Only raises the flag: StopQuery reports it to the driver, and the thread then ends by itself.
  void Terminate() { terminate_.store(true); }
  // Lets the destructor skip the join for a thread that is still stuck in the bridge.
  void Detach() {
    if (thread_.joinable()) thread_.detach();
  }

  // ---- the flags
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> terminate_{false};
  // Set by ASIOControlPanel; makes StopQuery answer 1, and RunOnce then shows the panel and starts
  // the driver again unless terminate_ is also set.
  std::atomic<bool> panelRequest_{false};
  std::string failure_;  // why the thread ended without running the driver (its own thread)

  // ---- what the bridge thread read of the driver, published by namesReady_
  std::atomic<bool> namesReady_{false};
  std::array<std::string, kAsioChannels> inNames_;
  std::array<std::string, kAsioChannels> outNames_;
  std::vector<std::string> driverNames_;

  // ---- the driver's thread
  AsioHost& host_;
  std::string driver_;
  AsioEngineCallback callback_;
  void* context_;
  std::unique_ptr<float[]> inMem_;
  std::unique_ptr<float[]> outMem_;
  float* in_[kAsioChannels]{};
  float* out_[kAsioChannels]{};
  // The number of input channels filled by the latest InputProc, 0 after a buffer of invalid size;
  // it is passed to the engine callback as the input count.
  std::atomic<int32_t> inCount_{0};

 private:
  void Execute();
  bool RunOnce();

  std::thread thread_;
};

namespace {

// The thread whose procedures the bridge calls (ASIOThreadObj).
std::atomic<AsioThread*> gRunningThread{nullptr};

template <class T>
T Entry(void* lib, const char* name) {
  // A null library gives null entries, so each optional procedure can be tested for null before
  // use.
  return lib ? reinterpret_cast<T>(LibrarySymbol(lib, name)) : nullptr;
}

// Zeros a driver buffer of a known type.
void SilenceDriverBuffer(int32_t type, void* buffer, int32_t frames) {
  const int bytes = AsioSampleBytes(type);
  // An unknown sample type (AsioSampleBytes not above 0) or a null buffer is left as it is.
  if (buffer != nullptr && bytes > 0 && frames > 0) std::memset(buffer, 0, static_cast<size_t>(frames) * bytes);
}

// The bridge's driver list (at most kAsioMaxDrivers names).
std::vector<std::string> DriverNames(QuorvaneDriverNumProc driverNum, QuorvaneDriverNamesProc driverNames) {
  std::vector<std::string> list;
  if (driverNum == nullptr || driverNames == nullptr) return list;
  int32_t count = 0;
  driverNum(&count);
  // The bridge's count is clamped to 0..kAsioMaxDrivers, so a negative or oversized count never
  // sizes the vector beyond that.
  count = std::clamp<int32_t>(count, 0, kAsioMaxDrivers);
  std::vector<std::array<char, kQuorvaneNameBytes>> names(static_cast<size_t>(count));
  for (auto& n : names) n.fill('\0');
  if (count > 0) driverNames(reinterpret_cast<char(*)[kQuorvaneNameBytes]>(names.data()), count);
  for (auto& n : names) {
    // The last byte of each slot is forced to zero, so a name that fills the slot still ends
    // inside it.
    n.back() = '\0';
    list.emplace_back(n.data());
  }
  return list;
}

}  // namespace

void AsioThread::Execute() {
  // RunOnce repeats while a panel was requested; finished_ is set only after the last run, and
  // both asioStart and asioStop wait on it.
  while (RunOnce()) {
  }
  finished_.store(true);
}

// One run of the driver; true when the control panel was shown and the
// driver is to start again.
bool AsioThread::RunOnce() {
  std::string error;
  void* lib = OpenLibrary(host_.BridgePath(), &error);
  // The failure text stays in failure_; asioStart reports it only when the thread finished without
  // delivering a buffer.
  if (lib == nullptr) {
    failure_ = "no ASIO bridge library " + host_.BridgePath() + (error.empty() ? "" : ": " + error);
    return false;
  }
  auto init = Entry<QuorvaneInitializeProc>(lib, "InitializeASIO");
  auto testapi = Entry<QuorvaneTestApiProc>(lib, "testapi");
  auto destroy = Entry<QuorvaneVoidProc>(lib, "DestroyASIO");
  auto panel = Entry<QuorvaneIntProc>(lib, "ASIOControlPanel");
  auto inName = Entry<QuorvaneNameProc>(lib, "GetInputName");
  auto outName = Entry<QuorvaneNameProc>(lib, "GetOutputName");
  auto driverNum = Entry<QuorvaneDriverNumProc>(lib, "GetDriverNum");
  auto driverNames = Entry<QuorvaneDriverNamesProc>(lib, "GetDriverNames");
  Entry<QuorvaneIntProc>(lib, "GetTestInt");  // bound, never called

  // Without InitializeASIO, testapi is cleared so no driver runs; the run only reads names and
  // closes the library.
  if (init == nullptr) {
    failure_ = "the ASIO bridge has no entry InitializeASIO";
    testapi = nullptr;
  } else if (init(driver_.c_str(), &AsioHost::StopQuery, &AsioHost::OutputProc, &AsioHost::InputProc) == 0) {
    failure_ = "the ASIO driver \"" + driver_ + "\" did not open";
    host_.SetASIOChannelsEnabled(false);
    testapi = nullptr;
    destroy = nullptr;
    panel = nullptr;
    inName = nullptr;
    outName = nullptr;
  } else {
    // Other threads may forward to the rate and position entries from now
    // until they are unbound again, before the driver closes.
    host_.canRate_.store(Entry<QuorvaneRateProc>(lib, "ASIOCanSampleRate"));
    host_.setRate_.store(Entry<QuorvaneRateProc>(lib, "ASIOSetSampleRate"));
    host_.getRate_.store(Entry<QuorvaneGetRateProc>(lib, "ASIOGetSampleRate"));
    host_.position_.store(Entry<QuorvanePositionProc>(lib, "ASIOGetSamplePosition"));
  }

  // The channel names and the driver list, for the user-interface thread.
  if (!namesReady_.load()) {
    char name[kQuorvaneNameBytes];
    for (int i = 0; i < kAsioChannels; ++i) {
      name[0] = '\0';
      if (inName) inName(i, name);
      name[kQuorvaneNameBytes - 1] = '\0';
      inNames_[i] = name;
      name[0] = '\0';
      if (outName) outName(i, name);
      name[kQuorvaneNameBytes - 1] = '\0';
      outNames_[i] = name;
    }
    driverNames_ = DriverNames(driverNum, driverNames);
    namesReady_.store(true);
  }

  if (testapi) testapi(driver_.c_str(), &AsioHost::StopQuery, &AsioHost::OutputProc, &AsioHost::InputProc);
  // Decided before the entries are unbound and the panel is shown: a terminate that comes together
  // with a panel request ends the loop.
  const bool again = panelRequest_.load() && !terminate_.load();
  {
    // No forward is in flight once the gate is up, and none starts after.
    EditGuard hold(host_.entries_, "Timeout at asioStop() entries");
    host_.canRate_.store(nullptr);
    host_.setRate_.store(nullptr);
    host_.getRate_.store(nullptr);
    host_.position_.store(nullptr);
  }
  // The panel is shown after the rate and position entries are unbound and before DestroyASIO.
  if (panelRequest_.load() && panel) panel();
  if (destroy) destroy();
  CloseLibrary(lib);
  // Cleared so the next run does not show the panel again.
  panelRequest_.store(false);
  return again;
}

// ---- AsioHost

AsioHost::AsioHost() {
  // Every channel starts enabled and unassigned (-1).
  for (auto& f : inEnabled_) f.store(1);
  for (auto& f : outEnabled_) f.store(1);
  for (auto& a : inAssign_) a.store(-1);
  for (auto& a : outAssign_) a.store(-1);
}

AsioHost::~AsioHost() {
  asioStop();
  // A thread left stuck in the bridge still refers to the host: give it the
  // usual bound to end (the program's one host goes only when the program
  // ends).
  if (abandonedThread_ == nullptr) return;
  if (BoundedWait([this] { return AbandonedThreadEnded(); }, "Timeout at ~AsioHost()")) {
    delete abandonedThread_;  // joins the ended thread
  } else {
    abandonedThread_->Detach();  // still stuck: left to the end of the program
  }
}

bool AsioHost::AbandonedThreadEnded() const {
  return abandonedThread_ != nullptr && abandonedThread_->finished_.load();
}

std::string AsioHost::BridgePath() const {
  // An explicit bridgePath_ takes precedence over both places searched below.
  if (!bridgePath_.empty()) return bridgePath_;
  // Beside the executable (the program folder as built), else where the
  // loader finds it.
  const std::string beside = JoinPath(ExecutableFolder(), kQuorvaneLibrary);
  std::error_code ec;
  if (std::filesystem::exists(beside, ec)) return beside;
  return kQuorvaneLibrary;
}

void AsioHost::Fail(const std::string& why) {
  lastError_ = why;
  AddStatusMessage("asioStart(): " + why);
}

int AsioHost::asioStart(const std::string& driver, AsioEngineCallback callback, void* context) {
  // While a stuck thread is abandoned, no new thread starts, and asioStop returns at once.
  if (abandoned_.load()) {
    Fail("the ASIO bridge of an earlier run has not ended");
    return 0;
  }
  // Any current thread is stopped first, so gRunningThread names at most one thread.
  asioStop();
  lastError_.clear();
  // Reset to -1, so any other value means this run's OutputProc has already seen a buffer.
  firstOutputType_.store(-1);
  thread_ = std::make_unique<AsioThread>(*this, driver, callback, context);
  gRunningThread.store(thread_.get());
  thread_->Start();
  bool came = false;
  // 300 polls 10 ms apart bound the wait to about 3 s, matching the failure message; started_
  // comes from the first OutputProc, finished_ from a run that ended.
  for (int i = 0; i < 300 && !came; ++i) {
    came = thread_->started_.load() || thread_->finished_.load();
    if (!came) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A loaded bridge renews the lists (a driver that failed to open leaves
  // its channels without names); without the library they stay as they were.
  if (AsioThread* t = thread_.get(); t->namesReady_.load()) {
    driverNames_ = t->driverNames_;
    driverCount_ = static_cast<int>(driverNames_.size());
    inNames_ = t->inNames_;
    outNames_ = t->outNames_;
  }
  // Once a buffer has arrived the start counts as done, even if the thread has finished since.
  if (thread_->started_.load()) return 1;
  if (thread_->finished_.load()) {
    Fail(thread_->failure_.empty() ? "the ASIO driver \"" + driver + "\" ended before its first buffer"
                                   : thread_->failure_);
  } else {
    Fail("the ASIO driver \"" + driver + "\" delivered no buffer within 3 seconds");
  }
  return 0;
}

bool AsioHost::asioStop() {
  if (!thread_ || abandoned_.load()) return true;
  thread_->Terminate();
  AsioThread* t = thread_.get();
  // stopBoundMs_ bounds the wait; on timeout the thread is kept but unpublished.
  if (!BoundedWait([t] { return t->finished_.load(); }, "Timeout at asioStop()", stopBoundMs_)) {
    // Stuck in the bridge: its procedures find no thread from now on (they
    // play silence and ask it to stop); it keeps its buffers and its library.
    abandoned_.store(true);
    gRunningThread.store(nullptr);
    // release gives up ownership; the object lives on until ~AsioHost waits for it or detaches it.
    abandonedThread_ = thread_.release();
    return false;
  }
  gRunningThread.store(nullptr);
  thread_.reset();
  return true;
}

// Only raises terminate; the thread object stays so that asioResume can start it again once it has
// finished.
void AsioHost::asioSuspend() {
  if (thread_ && !abandoned_.load()) thread_->Terminate();
}

void AsioHost::asioResume() {
  if (!thread_ || abandoned_.load()) return;
  AsioThread* t = thread_.get();
  if (!t->finished_.load()) return;  // still running
  // Published again before Start, so the procedures find the thread from their first call.
  gRunningThread.store(t);
  t->Start();
}

int AsioHost::ASIOControlPanel() {
  if (thread_ && !abandoned_.load()) thread_->panelRequest_.store(true);
  // Only records the request and always returns -1; the panel opens once the driver stops and
  // RunOnce reaches it.
  return -1;
}

bool AsioHost::Running() const { return thread_ && !abandoned_.load() && !thread_->finished_.load(); }

// ---- forwards

int AsioHost::ASIOCanSampleRate(double rate) {
  // The entry is loaded only under a granted pass, so RunOnce's EditGuard cannot unbind it while a
  // call is in flight; a refused pass or an unbound entry gives -1.
  ReadPass pass(entries_);
  QuorvaneRateProc p = pass ? canRate_.load() : nullptr;
  return p ? p(rate) : -1;
}

int AsioHost::ASIOGetSampleRate(double& rate) {
  ReadPass pass(entries_);
  QuorvaneGetRateProc p = pass ? getRate_.load() : nullptr;
  return p ? p(&rate) : -1;
}

int AsioHost::ASIOSetSampleRate(double rate) {
  ReadPass pass(entries_);
  QuorvaneRateProc p = pass ? setRate_.load() : nullptr;
  return p ? p(rate) : -1;
}

int AsioHost::GetASIOSamplePosition(int64_t& samples, int64_t& stampNs) {
  ReadPass pass(entries_);
  QuorvanePositionProc p = pass ? position_.load() : nullptr;
  if (p == nullptr) return -1;
  QuorvaneWide pos{0, 0};
  QuorvaneWide stamp{0, 0};
  const int r = p(&pos, &stamp);
  // The hi and lo halves are joined into 64 bits: hi 1 and lo 0 give 4294967296 samples.
  samples = static_cast<int64_t>((static_cast<uint64_t>(pos.hi) << 32) | pos.lo);
  stampNs = static_cast<int64_t>((static_cast<uint64_t>(stamp.hi) << 32) | stamp.lo);
  return r;
}

int64_t AsioHost::GetAsioPositionMs(int32_t rate) {
  int64_t samples = 0;
  int64_t stamp = 0;
  if (rate <= 0 || GetASIOSamplePosition(samples, stamp) != 0) return 0;
  // 144000 samples at rate 48000 give 3000 ms; a rate of 0 or less, or a failed query, gives 0.
  return samples * 1000 / rate;
}

uint32_t AsioHost::GetAsioPositionLow() {
  int64_t samples = 0;
  int64_t stamp = 0;
  if (GetASIOSamplePosition(samples, stamp) != 0) return 0;
  // Only the low 32 bits are kept, so the value wraps around after 2^32 samples.
  return static_cast<uint32_t>(samples);
}

// ---- lists and maps

bool AsioHost::ReadDriverList() {
  // Refused while a bridge thread runs or is abandoned, because it loads the library separately;
  // when the load fails, the old list stays.
  if (Running() || abandoned_.load()) return false;
  void* lib = OpenLibrary(BridgePath(), nullptr);
  if (lib == nullptr) return false;
  driverNames_ = DriverNames(Entry<QuorvaneDriverNumProc>(lib, "GetDriverNum"),
                             Entry<QuorvaneDriverNamesProc>(lib, "GetDriverNames"));
  driverCount_ = static_cast<int>(driverNames_.size());
  CloseLibrary(lib);
  return true;
}

std::string AsioHost::ASIODriverName(int index) const {
  return index >= 0 && index < driverCount_ ? driverNames_[index] : std::string();
}

std::string AsioHost::ASIOInputName(int index) const {
  // -1 (unassigned) shows as "----"; any other index out of range gives an empty name.
  if (index == -1) return "----";
  return index >= 0 && index < kAsioChannels ? inNames_[index] : std::string();
}

std::string AsioHost::ASIOOutputName(int index) const {
  if (index == -1) return "----";
  return index >= 0 && index < kAsioChannels ? outNames_[index] : std::string();
}

int AsioHost::GetAsioInAssign(int input) const {
  return input >= 0 && input < kAsioChannels ? inAssign_[input].load() : -1;
}

int AsioHost::GetAsioOutAssign(int output) const {
  return output >= 0 && output < kAsioChannels ? outAssign_[output].load() : -1;
}

void AsioHost::SetAsioInAssign(int input, int channel) {
  // A channel outside 0..kAsioChannels-1 is stored as -1, that is, unassigned.
  if (input >= 0 && input < kAsioChannels) inAssign_[input].store(channel >= 0 && channel < kAsioChannels ? channel : -1);
}

void AsioHost::SetAsioOutAssign(int output, int channel) {
  if (output >= 0 && output < kAsioChannels) {
    outAssign_[output].store(channel >= 0 && channel < kAsioChannels ? channel : -1);
  }
}

bool AsioHost::IsAsioPairAssigned(int pair) const {
  // Pair k covers outputs 2k and 2k+1: pair 1 counts as assigned when output 2 or output 3 maps to
  // a channel.
  return GetAsioOutAssign(2 * pair) >= 0 || GetAsioOutAssign(2 * pair + 1) >= 0;
}

void AsioHost::SetASIOChannelsEnabled(bool on) {
  for (auto& f : inEnabled_) f.store(on ? 1 : 0);
  for (auto& f : outEnabled_) f.store(on ? 1 : 0);
}

void AsioHost::UpdateASIOChannelsEnabled() {
  // Every channel is disabled first, then only channels that some input or output is assigned to
  // are enabled again; the rest get silence in OutputProc and zeros in InputProc.
  SetASIOChannelsEnabled(false);
  for (int i = 0; i < kAsioChannels; ++i) {
    if (const int c = inAssign_[i].load(); c >= 0 && c < kAsioChannels) inEnabled_[c].store(1);
    if (const int c = outAssign_[i].load(); c >= 0 && c < kAsioChannels) outEnabled_[c].store(1);
  }
}

bool AsioHost::InputEnabled(int channel) const {
  return channel >= 0 && channel < kAsioChannels && inEnabled_[channel].load() != 0;
}

bool AsioHost::OutputEnabled(int channel) const {
  return channel >= 0 && channel < kAsioChannels && outEnabled_[channel].load() != 0;
}

void AsioHost::WriteAsioOutput(const float* src, int channel, int first, int last) {
  // Works only inside a callback: OutputProc sets currentOut_ around the engine call and clears it
  // afterwards, so a write at any other time does nothing.
  if (src == nullptr || currentOut_ == nullptr || channel < 0 || channel >= currentOutCount_) return;
  first = std::max(first, 0);
  // The range is clipped to the buffer: first -5 and last 1000 with 256 frames copy frames 0..255,
  // taken from the same offsets of src.
  last = std::min(last, currentFrames_ - 1);
  if (first > last) return;
  std::memcpy(currentOut_[channel] + first, src + first, static_cast<size_t>(last - first + 1) * sizeof(float));
}

// ---- the procedures

int32_t AsioHost::StopQuery() {
  AsioThread* t = gRunningThread.load();
  // Returns 1, asking the driver to stop, when there is no thread, a panel request or a terminate.
  return t == nullptr || t->panelRequest_.load() || t->terminate_.load() ? 1 : 0;
}

int32_t AsioHost::OutputProc(int32_t channels, int32_t frames, void* const* buffers, const int32_t* types) {
  AsioThread* t = gRunningThread.load();
  // With no thread or an invalid frame count, the driver buffers are silenced and the engine is
  // not called.
  if (t == nullptr || frames <= 0 || frames > kAsioMaxFrames) {
    for (int32_t c = 0; c < channels; ++c) SilenceDriverBuffer(types[c], buffers[c], frames);
    return 0;
  }
  AsioHost& host = t->host_;
  // The first buffer marks the run as started, which ends asioStart's wait.
  t->started_.store(true);
  if (channels > 0) host.firstOutputType_.store(types[0], std::memory_order_relaxed);
  // Channels beyond kAsioChannels are not handed to the engine and get silence below.
  const int32_t handled = std::min(channels, kAsioChannels);
  // The float buffers are zeroed before the callback, so channels the engine does not write play
  // silence.
  for (int32_t c = 0; c < handled; ++c) std::memset(t->out_[c], 0, static_cast<size_t>(frames) * sizeof(float));
  host.currentOut_ = t->out_;
  host.currentOutCount_ = handled;
  host.currentFrames_ = frames;
  if (t->callback_) {
    t->callback_(t->context_, frames, t->inCount_.load(std::memory_order_relaxed), t->in_, handled, t->out_);
  }
  host.currentOut_ = nullptr;
  host.currentOutCount_ = 0;
  for (int32_t c = 0; c < channels; ++c) {
    // A disabled channel is silenced even when the engine wrote to it.
    if (c < handled && host.outEnabled_[c].load(std::memory_order_relaxed)) {
      AsioFloatToDriver(types[c], t->out_[c], buffers[c], frames);
    } else {
      SilenceDriverBuffer(types[c], buffers[c], frames);  // nobody's channel plays silence
    }
  }
  // Counts each buffer that was passed to the engine.
  host.callbacks_.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

int32_t AsioHost::InputProc(int32_t channels, int32_t frames, void* const* buffers, const int32_t* types) {
  AsioThread* t = gRunningThread.load();
  if (t == nullptr) return 0;
  // With an invalid size the input count drops to 0, so the next callback sees no input.
  if (frames <= 0 || frames > kAsioMaxFrames) {
    t->inCount_.store(0, std::memory_order_relaxed);
    return 0;
  }
  const int32_t handled = std::min(channels, kAsioChannels);
  for (int32_t c = 0; c < handled; ++c) {
    // A disabled input channel reaches the engine as zeros.
    if (t->host_.inEnabled_[c].load(std::memory_order_relaxed)) {
      AsioDriverToFloat(types[c], buffers[c], t->in_[c], frames);
    } else {
      std::memset(t->in_[c], 0, static_cast<size_t>(frames) * sizeof(float));
    }
  }
  t->inCount_.store(handled, std::memory_order_relaxed);
  return 0;
}

AsioHost& LiveAsioHost() {
  // A function-local static: the program's one host is built on the first call and destroyed at
  // program exit, which runs ~AsioHost.
  static AsioHost host;
  return host;
}

}  // namespace tw
