#pragma once
// The wave editor's work on its channel takes, on disk: each edit reads the
// takes and writes a new version of every channel, block by block, next to
// the take; only when every channel is written whole are the files
// exchanged, so that the take before the edit becomes the window's one-level
// undo copy ("UNDO<n>.WAF" in the folder of the first take) and a failed
// rewrite leaves every take as it was. Cut and Copy write clip files
// ("Clip<c>.wa~" in the temporary-audio folder) that Paste, Merge and Insert
// read. The processing commands (swap, reverse, invert, normalise, fades,
// new takes) and the pitch shift/time stretch work through the same pass.
//
// No window code: the window turns the results into messages and redraws.
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

class TFlexBuf;

// Progress of an operation, 0..100.
using WaveProgress = std::function<void(int percent)>;

struct WaveTakes {
  std::vector<std::string> files;  // the channel takes, full paths
  std::vector<std::string> undo;   // each channel's undo copy, "" until made
  int32_t frames = 0;
  int32_t bits = 16;
  int32_t rate = 0;
  int Channels() const { return static_cast<int>(files.size()); }
};

// Result of an edit.
enum class WaveEditResult {
  Done,
  Nothing,       // nothing to do (e.g. cutting the whole take)
  SourceFailed,  // a take or clip file could not be read
  DestFailed,    // a new version could not be written; every take is kept
  ReadFailed,    // a take or clip file failed while it was read; every take,
                 // and the undo copy, is kept as it was
  NothingLeft,   // the edit would leave the takes without a frame: refused,
                 // every take kept as it was
};

// Reads rate, width and length of the takes; false (frames 0) when one cannot
// be opened or they differ in rate, width or length.
bool ReadWaveTakes(WaveTakes& takes);

// The clip files of channels channels in folder (which ends in "/" or is "").
std::vector<std::string> WaveClipFiles(const std::string& folder, int channels);
// The frames of the clip files; -1 when any is missing, they disagree, or
// the clip holds more channels (a clip file of a higher channel is there).
// A Cut or Copy leaves exactly its own channels' clip files.
int32_t WaveClipFrames(const std::string& folder, int channels);

// The edit commands; s .. e is the range (frames, s <= e <= takes.frames).
// Those that change the takes leave the previous version as the undo copy.
WaveEditResult WaveCut(WaveTakes& t, int32_t s, int32_t e, const std::string& clipFolder, int32_t clipRate,
                       const WaveProgress& progress);
WaveEditResult WaveCopy(const WaveTakes& t, int32_t s, int32_t e, const std::string& clipFolder, int32_t clipRate,
                        const WaveProgress& progress);
WaveEditResult WavePaste(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress);
WaveEditResult WaveMerge(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress);
WaveEditResult WaveInsert(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress);
WaveEditResult WaveSilence(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
WaveEditResult WaveTimeDelete(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
WaveEditResult WaveTimeInsert(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);

// Processing of the range.
WaveEditResult WaveSwapChannels(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
WaveEditResult WaveReverse(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
WaveEditResult WaveInvert(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
WaveEditResult WaveNormalize(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress);
// Fades: curve false a straight line, true a level change of factor per
// second at projectRate.
WaveEditResult WaveFade(WaveTakes& t, int32_t s, int32_t e, bool fadeIn, bool curve, double factor,
                        int32_t projectRate, const WaveProgress& progress);
// Any processing of the range in blocks of float samples (format 33): fn
// gets each block, all channels, and the frames of the block; the result is
// clipped to the takes' width and written.
WaveEditResult WaveProcessFloat(WaveTakes& t, int32_t s, int32_t e, const std::function<void(TFlexBuf&)>& fn,
                                const WaveProgress& progress);

// New takes from the range: kind 0 one new take per channel, 1 a stereo pair
// from a mono take, 2 a mono take from a stereo pair. Named "EDIT<n>.WAF" in
// the folder of the first take (the first free numbers); out gets the paths
// of the takes written.
WaveEditResult WaveMakeTakes(const WaveTakes& t, int32_t s, int32_t e, int kind, std::vector<std::string>& out,
                             const WaveProgress& progress);

// Pitch shift and time stretch of the range of every channel. The range of
// L frames becomes PitchTimeFrames(p, L) frames; an edit that would leave the
// takes without a frame is refused (NothingLeft).
struct PitchTimeParams {
  int32_t pitchCents = 0;     // -1200 .. 1200
  int32_t timePercent = 100;  // 50 .. 200
  int32_t windowSize = 4096;  // 128 .. 16384
  int32_t curve = 10;         // 10 .. 100
};
WaveEditResult WavePitchTime(WaveTakes& t, int32_t s, int32_t e, const PitchTimeParams& p,
                             const WaveProgress& progress);
// The frames a range of inputFrames becomes: inputFrames x timePercent / 100,
// rounded to the nearest (halves to even). The pitch changes no length.
int64_t PitchTimeFrames(const PitchTimeParams& p, int64_t inputFrames);

// Why an exchange with the undo copies failed: the file a rename or copy
// refused, and the system's reason.
struct WaveUndoFailure {
  std::string file;
  std::string reason;
};
// Exchanges every take with its undo copy; false when a channel has none or a
// rename failed (the files are then as they were; *why, when given, names
// the file that failed and the reason).
bool WaveSwapUndo(WaveTakes& t, WaveUndoFailure* why = nullptr);
// Deletes the undo copies that were made, except the copy of a take that
// holds no frame (or cannot be read): that copy holds the channel's audio
// and is kept. The kept copies are returned.
std::vector<std::string> WaveDeleteUndo(WaveTakes& t);

// The value of sample index of raw samples of bits (8 unsigned, 16, 24
// little-endian, else 32-bit).
int32_t ReadSampleValue(const uint8_t* data, int bits, int32_t index);
// The zero crossing nearest frame f in channel c's take: searched within
// 4096 frames each way, a tie going forward.
int32_t NearestZeroCross(const WaveTakes& t, int32_t f, int c);

// The stretcher of one channel of the pitch shift/time stretch: resampling by
// the pitch ratio per block, then windowed overlap to restore or change the
// length. Samples are integers of the take's width. The output of a range of
// inputFrames holds exactly PitchTimeFrames(p, inputFrames) samples: what
// the overlap would write past them is left out, and Finish writes the
// samples still held in the window (the input continued by silence as far
// as needed), so that a range shorter than one window keeps its audio.
class PitchTimeChannel {
 public:
  PitchTimeChannel(const PitchTimeParams& p, int bits, int64_t inputFrames);
  // Block size of the input (frames read at a time).
  int32_t BlockFrames() const;
  // Processes one block of input; appends the output samples to out.
  void Process(const int32_t* in, int32_t count, std::vector<int32_t>& out);
  // After the last block: appends the rest of the output.
  void Finish(std::vector<int32_t>& out);

 private:
  // One resampled sample into the window; full windows write half-windows.
  void Append(int32_t sample, std::vector<int32_t>& out);
  // Writes up to n samples, never past the output's length.
  void Emit(const int32_t* samples, int64_t n, std::vector<int32_t>& out);

  int bits_;
  double q_, r_, p_;
  int32_t w_, d_;
  double a_ = 0, dcount_ = 0;
  int32_t e_ = 0;
  int64_t target_ = 0, written_ = 0;
  std::vector<int32_t> x_, y_, resampled_;
};

}  // namespace tw
