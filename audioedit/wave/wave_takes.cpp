// The wave editor's edits of its takes on disk (see wave_takes.h).

#include "audioedit/wave/wave_takes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "audio/samplefiles/flex_file_buf.h"
#include "audio/samplefiles/sample_file_io.h"
#include "audio/samplefiles/take_file.h"
#include "audio/takes/take_entries.h"
#include "platform/os/safe_file.h"

namespace tw {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWaveBlockFrames = 8192;
constexpr int32_t kWaveZeroWindow = 4096;

std::string WaveFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Anything under the name holds it, a folder or a link leading nowhere too,
// so a new take is never created through a link.
bool WaveNameTaken(const std::string& name, const std::vector<std::string>& taken) {
  return NameTaken(name) || std::find(taken.begin(), taken.end(), name) != taken.end();
}

// The first prefix<n>ext in folder, n counting on from n, that neither
// exists nor is in taken.
std::string WaveFirstFree(const std::string& folder, const char* prefix, const char* ext, int& n,
                          const std::vector<std::string>& taken) {
  for (;; ++n) {
    std::string name = folder + prefix + std::to_string(n) + ext;
    if (!WaveNameTaken(name, taken)) return name;
  }
}

// Moves from onto to (replacing it); across file systems (a channel's take
// in another folder than its undo copy) by a copy. Any other refusal of the
// rename fails the move: a copy would not get past it.
// False with errno set, as RenameFile.
bool WaveMoveFile(const std::string& from, const std::string& to) {
  if (RenameFile(from, to)) return true;
  if (errno != EXDEV) return false;
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    errno = ec.value();
    return false;
  }
  fs::remove(from, ec);
  return true;
}

void WaveRemove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

int WaveProgressOf(int64_t done, int64_t total) {
  if (total <= 0) return 100;
  return static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
}

// Reads up to count frames of buf's read side into buf: the frames read, or
// -1 when fewer came than the files held there (a read error). Frames past
// the end of the files are not asked for, so a take shorter than the window
// believes simply ends there.
int32_t WaveReadBlock(TFlexFileBuf& buf, int32_t count) {
  const int64_t held = std::clamp<int64_t>(
      buf.FrameCount(TFlexFileBuf::kReadSide) - buf.Position(TFlexFileBuf::kReadSide), 0, count);
  const int32_t got = buf.Read(count);
  return got < held ? -1 : got;
}

// The name a file u (an undo copy, a clip file) is kept under for a moment:
// u without its last four characters, ".~" and the first number from 0 that
// is free.
std::string WaveUndoTempName(const std::string& u) {
  const std::string stem = u.substr(0, u.size() >= 4 ? u.size() - 4 : 0) + ".~";
  for (int m = 0;; ++m) {
    std::string temp = stem + std::to_string(m);
    if (!FileExists(temp)) return temp;
  }
}

// Files moved aside for a moment (under the names WaveUndoTempName gives)
// while others take their names: each comes back to its name, or is dropped
// once what replaces it is in place. A name with no file stays as it is.
class WaveFilesAside {
 public:
  // Moves each existing file of names aside; false when a rename failed
  // (the files moved before it wait for PutBack).
  bool Move(const std::vector<std::string>& names) {
    names_ = names;
    aside_.assign(names_.size(), std::string());
    for (size_t c = 0; c < names_.size(); ++c) {
      if (!FileExists(names_[c])) continue;
      std::string aside = WaveUndoTempName(names_[c]);
      if (!RenameFile(names_[c], aside)) return false;
      aside_[c] = std::move(aside);
    }
    return true;
  }
  // Whether the file of names[c] waits aside.
  bool IsAside(size_t c) const { return c < aside_.size() && !aside_[c].empty(); }
  // Every file still aside back to its name (over what is there now), the
  // last first; one whose rename fails stays aside.
  void PutBack() {
    for (size_t c = aside_.size(); c-- > 0;) {
      if (!aside_[c].empty() && RenameFile(aside_[c], names_[c])) aside_[c].clear();
    }
  }
  void Drop() {
    for (const std::string& a : aside_) {
      if (!a.empty()) WaveRemove(a);
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::string> aside_;  // where each file waits; empty: not aside
};

// Opens the read side of buf on takes (one file per channel); true on success.
bool WaveOpenTakes(TFlexFileBuf& buf, const std::vector<std::string>& files) {
  const int32_t n = static_cast<int32_t>(files.size());
  return n > 0 && !buf.Open(TFlexFileBuf::kReadSide, files, 0, 0, n, n);
}

// Exchanges the new versions temps with the takes: each take becomes its
// channel's undo copy (named on first use). The undo copies of the edit
// before are kept aside until every channel is exchanged, so that a rename
// that fails half way puts back the takes and the previous undo copies: the
// files, and t, are then as they were before the edit.
bool WaveCommitTemps(WaveTakes& t, const std::vector<std::string>& temps) {
  const std::vector<std::string> undoBefore = t.undo;
  const std::string folder = WaveFolderOf(t.files[0]);
  const size_t channels = t.files.size();
  t.undo.resize(channels);
  int n = 0;
  for (std::string& u : t.undo) {
    if (u.empty()) u = WaveFirstFree(folder, "UNDO", ".WAF", n, t.undo);
  }
  WaveFilesAside kept;    // the previous undo copies
  size_t movedTakes = 0;  // channels whose take went to its undo name
  size_t exchanged = 0;   // channels whose new version is in place
  const bool ok = kept.Move(t.undo);
  for (size_t c = 0; c < channels && ok; ++c) {
    // The take moves to its undo name first, so that the new version takes
    // its place in one rename.
    if (!WaveMoveFile(t.files[c], t.undo[c])) break;
    movedTakes = c + 1;
    if (!RenameFile(temps[c], t.files[c])) break;
    exchanged = c + 1;
  }
  if (ok && exchanged == channels) {
    kept.Drop();
    ReadWaveTakes(t);
    return true;
  }
  // Back, in the reverse order: the new versions to their work names, the
  // takes to their names, the previous undo copies to theirs.
  for (size_t c = movedTakes; c-- > 0;) {
    if (c < exchanged) RenameFile(t.files[c], temps[c]);
    WaveMoveFile(t.undo[c], t.files[c]);
  }
  kept.PutBack();
  t.undo = undoBefore;
  t.undo.resize(channels);
  return false;
}

// One rewrite of every channel: the read side on the takes, the write side
// on new versions beside them ("<take>~"); Commit exchanges them.
class WaveRewrite {
 public:
  WaveRewrite(WaveTakes& t, int64_t total, const WaveProgress& progress)
      : t_(t), total_(total), progress_(progress) {}
  ~WaveRewrite() {
    buf.Close(TFlexFileBuf::kReadSide);
    buf.Close(TFlexFileBuf::kWriteSide);
    if (!committed_) {
      for (const std::string& n : temps_) WaveRemove(n);
    }
  }

  // Opens both sides and copies the head (frames 0 .. head - 1).
  WaveEditResult Begin(int64_t head) {
    if (t_.files.empty()) return WaveEditResult::Nothing;
    if (!WaveOpenTakes(buf, t_.files)) return WaveEditResult::SourceFailed;
    for (const std::string& f : t_.files) temps_.push_back(f + "~");
    if (buf.Open(TFlexFileBuf::kWriteSide, temps_, buf.SampleRate(TFlexFileBuf::kReadSide),
                 buf.FileFormat(TFlexFileBuf::kReadSide), t_.Channels(), t_.Channels())) {
      return WaveEditResult::DestFailed;
    }
    Copy(head);
    return fault_;
  }

  // Reads up to count frames of the takes (WaveReadBlock); a read error
  // fails the rewrite.
  int32_t Read(int32_t count) {
    const int32_t got = WaveReadBlock(buf, count);
    if (got < 0) Fail(WaveEditResult::ReadFailed);
    return got;
  }

  void Count(int64_t frames) {
    done_ += frames;
    if (progress_) progress_(WaveProgressOf(done_, total_));
  }

  // Writes frames start .. start+count-1 of the buffer; false when the file
  // system refused them.
  bool Put(int32_t start, int32_t count) {
    if (count <= 0) return true;
    if (buf.Write(start, count) != count) Fail(WaveEditResult::DestFailed);
    return !Failed();
  }

  // Copies frames from the source's position, up to its end.
  bool Copy(int64_t frames) {
    while (frames > 0 && !Failed()) {
      const int32_t want = static_cast<int32_t>(std::min<int64_t>(frames, kWaveBlockFrames));
      const int32_t got = Read(want);
      if (got <= 0) break;
      if (!Put(0, got)) break;
      frames -= got;
      Count(got);
    }
    return !Failed();
  }

  // Writes frames of silence in the takes' format.
  bool Silence(int64_t frames) {
    const int32_t format = buf.FileFormat(TFlexFileBuf::kReadSide);
    while (frames > 0 && !Failed()) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(frames, kWaveBlockFrames));
      if (!buf.Allocate(nullptr, t_.Channels(), n, format)) return Fail(WaveEditResult::DestFailed), false;
      buf.Silence();
      if (!Put(0, n)) break;
      frames -= n;
      Count(n);
    }
    return !Failed();
  }

  // Copies the source from tailFrom to its end and closes the files; the
  // new versions are then complete.
  WaveEditResult Complete(int64_t tailFrom) {
    if (Failed()) return fault_;
    const int64_t end = buf.FrameCount(TFlexFileBuf::kReadSide);
    if (tailFrom < end) {
      buf.Seek(TFlexFileBuf::kReadSide, tailFrom);
      if (!Copy(end - tailFrom)) return fault_;
    }
    buf.Close(TFlexFileBuf::kReadSide);
    if (!buf.Close(TFlexFileBuf::kWriteSide)) Fail(WaveEditResult::DestFailed);
    return fault_;
  }
  // Exchanges the complete new versions with the takes; the take before
  // becomes the undo copy.
  WaveEditResult Commit() {
    committed_ = WaveCommitTemps(t_, temps_);
    return committed_ ? WaveEditResult::Done : WaveEditResult::DestFailed;
  }
  WaveEditResult Finish(int64_t tailFrom) {
    const WaveEditResult r = Complete(tailFrom);
    return r == WaveEditResult::Done ? Commit() : r;
  }

  bool Failed() const { return fault_ != WaveEditResult::Done; }
  // The first failure decides the result.
  void Fail(WaveEditResult why) {
    if (!Failed()) fault_ = why;
  }

  TFlexFileBuf buf;

 private:
  WaveTakes& t_;
  int64_t total_;
  int64_t done_ = 0;
  const WaveProgress& progress_;
  std::vector<std::string> temps_;
  WaveEditResult fault_ = WaveEditResult::Done;
  bool committed_ = false;
};

// Rewrites frames s .. e - 1 block by block: fn changes each block read into
// buf (got frames) before it is written back.
WaveEditResult WaveRewriteBlocks(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress,
                                 const std::function<void(TFlexFileBuf& buf, int32_t got)>& fn) {
  WaveRewrite w(t, t.frames, progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  int64_t left = e - s;
  while (left > 0 && !w.Failed()) {
    const int32_t got = w.Read(static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames)));
    if (got <= 0) break;
    fn(w.buf, got);
    w.Put(0, got);
    left -= got;
    w.Count(got);
  }
  return w.Finish(e);
}

// The clip files in folder of channels above channels (left by a Cut or
// Copy of more channels), in channel order.
std::vector<std::string> WaveClipFilesAbove(const std::string& folder, int channels) {
  std::vector<std::pair<long, std::string>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    constexpr std::string_view kHead = "Clip", kTail = ".wa~";
    if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail)) continue;
    const std::string digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    if (digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; })) {
      continue;
    }
    const long c = std::stol(digits);
    if (c > channels) found.emplace_back(c, folder + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(std::move(f.second));
  return names;
}

WaveEditResult WaveOpenClip(TFlexFileBuf& clip, const std::string& folder, int channels, int32_t& frames) {
  frames = WaveClipFrames(folder, channels);
  if (frames < 0) return WaveEditResult::SourceFailed;
  if (!WaveOpenTakes(clip, WaveClipFiles(folder, channels))) return WaveEditResult::SourceFailed;
  return WaveEditResult::Done;
}

// The clip files are written under work names (the clip's name and "~") and
// replace the clip files only when the command got through: a Cut or Copy
// that fails leaves the clip of the command before.
std::vector<std::string> WaveClipWorkFiles(const std::string& folder, int channels) {
  std::vector<std::string> names = WaveClipFiles(folder, channels);
  for (std::string& n : names) n += "~";
  return names;
}

// Exchanges the clip just written (the work files) with the clip before,
// every channel or none. Place moves the clip files there aside (under the
// names WaveUndoTempName gives), then each work file to its clip name; a
// rename that fails puts every file back, so the clip never mixes channels
// of two commands. The clip files of channels above the new clip's (a clip
// of more channels before) go aside with the others: the clip then holds
// exactly the channels of this command. The clip before waits aside until
// Keep drops it; an exchange ended without Keep (the command failed after
// the clip went in place) puts it back. The work files never outlive the
// exchange.
class WaveClipExchange {
 public:
  WaveClipExchange(const std::string& folder, int channels)
      : folder_(folder), names_(WaveClipFiles(folder, channels)), work_(WaveClipWorkFiles(folder, channels)) {}
  ~WaveClipExchange() {
    if (!kept_) Restore();
    for (const std::string& w : work_) WaveRemove(w);
  }
  WaveClipExchange(const WaveClipExchange&) = delete;
  WaveClipExchange& operator=(const WaveClipExchange&) = delete;

  // False, with the clip before in place, when a rename failed.
  bool Place() {
    const size_t own = work_.size();
    names_.resize(own);
    for (std::string& above : WaveClipFilesAbove(folder_, static_cast<int>(own))) names_.push_back(std::move(above));
    if (!before_.Move(names_)) return Restore();
    for (size_t c = 0; c < own; ++c) {
      if (!RenameFile(work_[c], names_[c])) return Restore();
      placed_ = c + 1;
    }
    return true;
  }
  // The command got through: the clip before is dropped.
  void Keep() {
    kept_ = true;
    before_.Drop();
  }

 private:
  // Puts the clip before back (a channel that had none loses the new one);
  // false, for Place.
  bool Restore() {
    for (size_t c = placed_; c-- > 0;) {
      if (!before_.IsAside(c)) WaveRemove(names_[c]);
    }
    before_.PutBack();
    placed_ = 0;
    return false;
  }

  std::string folder_;
  std::vector<std::string> names_;  // the clip files: this command's channels, then those above
  std::vector<std::string> work_;
  WaveFilesAside before_;           // the clip files before
  size_t placed_ = 0;               // channels whose new clip file is in place
  bool kept_ = false;
};

// Writes frames s .. e - 1 of the takes (the read side of from, positioned
// at s) to the clip's work files (WaveClipExchange puts them in place).
WaveEditResult WaveWriteClip(TFlexFileBuf& from, const WaveTakes& t, int32_t s, int32_t e,
                             const std::string& folder, int32_t rate, const std::function<void(int32_t)>& count) {
  TFlexFileBuf clip;
  const std::vector<std::string> names = WaveClipWorkFiles(folder, t.Channels());
  if (clip.Open(TFlexFileBuf::kWriteSide, names, rate, t.bits, t.Channels(), t.Channels())) {
    return WaveEditResult::DestFailed;
  }
  int64_t left = e - s;
  bool ok = true;
  while (left > 0 && ok) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames));
    const int32_t got = WaveReadBlock(from, want);
    if (got < 0) {
      clip.Close(TFlexFileBuf::kWriteSide);
      return WaveEditResult::ReadFailed;
    }
    if (got == 0) break;
    ok = clip.Assign(from) && clip.Write(0, got) == got;
    left -= got;
    count(got);
  }
  if (!clip.Close(TFlexFileBuf::kWriteSide)) ok = false;
  return ok ? WaveEditResult::Done : WaveEditResult::DestFailed;
}

}  // namespace

bool ReadWaveTakes(WaveTakes& t) {
  t.frames = 0;
  bool ok = !t.files.empty();
  for (size_t c = 0; c < t.files.size() && ok; ++c) {
    SampleFile f;
    TakeHeader h;
    if (!f.OpenRead(t.files[c]) || !ReadTakeHeader(f, h) || (h.Format != 16 && h.Format != 24)) {
      ok = false;
      break;
    }
    const int32_t frames = static_cast<int32_t>(std::min<int64_t>(h.Samples, INT32_MAX));
    if (c == 0) {
      t.rate = h.Rate;
      t.bits = h.Format;
      t.frames = frames;
    } else if (h.Rate != t.rate || h.Format != t.bits || frames != t.frames) {
      ok = false;
    }
  }
  if (!ok) t.frames = 0;
  t.undo.resize(t.files.size());
  return ok;
}

std::vector<std::string> WaveClipFiles(const std::string& folder, int channels) {
  std::vector<std::string> names;
  for (int c = 1; c <= channels; ++c) names.push_back(folder + "Clip" + std::to_string(c) + ".wa~");
  return names;
}

int32_t WaveClipFrames(const std::string& folder, int channels) {
  WaveTakes clip;
  clip.files = WaveClipFiles(folder, channels);
  if (channels <= 0 || !ReadWaveTakes(clip)) return -1;
  // A clip of more channels is refused whole: its first channels alone are
  // not what was cut or copied.
  if (!WaveClipFilesAbove(folder, channels).empty()) return -1;
  return clip.frames;
}

WaveEditResult WaveCut(WaveTakes& t, int32_t s, int32_t e, const std::string& clipFolder, int32_t clipRate,
                       const WaveProgress& progress) {
  if (s <= 0 && e >= t.frames) return WaveEditResult::Nothing;
  WaveRewrite w(t, t.frames, progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  WaveClipExchange clip(clipFolder, t.Channels());
  r = WaveWriteClip(w.buf, t, s, e, clipFolder, clipRate, [&](int32_t n) { w.Count(n); });
  if (r == WaveEditResult::Done) r = w.Complete(e);
  if (r != WaveEditResult::Done) return r;
  // The clip goes in place before the takes are exchanged; should that
  // fail, the clip before comes back with the takes as they were.
  if (!clip.Place()) return WaveEditResult::DestFailed;
  r = w.Commit();
  if (r == WaveEditResult::Done) clip.Keep();
  return r;
}

WaveEditResult WaveCopy(const WaveTakes& t, int32_t s, int32_t e, const std::string& clipFolder, int32_t clipRate,
                        const WaveProgress& progress) {
  TFlexFileBuf src;
  if (!WaveOpenTakes(src, t.files)) return WaveEditResult::SourceFailed;
  src.Seek(TFlexFileBuf::kReadSide, s);
  int64_t done = 0;
  WaveClipExchange clip(clipFolder, t.Channels());
  const WaveEditResult r = WaveWriteClip(src, t, s, e, clipFolder, clipRate, [&](int32_t n) {
    done += n;
    if (progress) progress(WaveProgressOf(done, e - s));
  });
  if (r != WaveEditResult::Done) return r;
  if (!clip.Place()) return WaveEditResult::DestFailed;
  clip.Keep();
  return r;
}

namespace {

// Paste (mix false) and merge (mix true): the clip over frames s .. s+n-1.
WaveEditResult WaveOverlayClip(WaveTakes& t, int32_t s, const std::string& folder, bool mix,
                               const WaveProgress& progress) {
  TFlexFileBuf clip;
  int32_t n = 0;
  WaveEditResult r = WaveOpenClip(clip, folder, t.Channels(), n);
  if (r != WaveEditResult::Done) return r;
  WaveRewrite w(t, std::max<int64_t>(t.frames, int64_t{s} + n), progress);
  if ((r = w.Begin(s)) != WaveEditResult::Done) return r;
  int64_t left = n;
  while (left > 0 && !w.Failed()) {
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames));
    const int32_t got = WaveReadBlock(clip, k);
    if (got < 0) w.Fail(WaveEditResult::ReadFailed);
    if (got <= 0) break;
    if (mix) {
      if (w.Read(k) < 0) break;  // past the take's end: silence
      w.buf.SetFormat(33);
      clip.SetFormat(33);
      w.buf.Mix(clip);
      w.buf.Clip(t.bits);
    } else if (!w.buf.Assign(clip)) {
      w.Fail(WaveEditResult::DestFailed);
    }
    w.Put(0, k);
    left -= k;
    w.Count(k);
  }
  return w.Finish(int64_t{s} + n);
}

}  // namespace

WaveEditResult WavePaste(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress) {
  return WaveOverlayClip(t, s, clipFolder, false, progress);
}

WaveEditResult WaveMerge(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress) {
  return WaveOverlayClip(t, s, clipFolder, true, progress);
}

WaveEditResult WaveInsert(WaveTakes& t, int32_t s, const std::string& clipFolder, const WaveProgress& progress) {
  TFlexFileBuf clip;
  int32_t n = 0;
  WaveEditResult r = WaveOpenClip(clip, clipFolder, t.Channels(), n);
  if (r != WaveEditResult::Done) return r;
  WaveRewrite w(t, int64_t{t.frames} + n, progress);
  if ((r = w.Begin(s)) != WaveEditResult::Done) return r;
  int64_t left = n;
  while (left > 0 && !w.Failed()) {
    const int32_t got = WaveReadBlock(clip, static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames)));
    if (got < 0) w.Fail(WaveEditResult::ReadFailed);
    if (got <= 0) break;
    if (!w.buf.Assign(clip)) w.Fail(WaveEditResult::DestFailed);
    w.Put(0, got);
    left -= got;
    w.Count(got);
  }
  return w.Finish(s);
}

WaveEditResult WaveSilence(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  WaveRewrite w(t, t.frames, progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  w.Silence(e - s);
  return w.Finish(e);
}

WaveEditResult WaveTimeDelete(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  if (s <= 0 && e >= t.frames) return WaveEditResult::Nothing;
  WaveRewrite w(t, t.frames - (e - s), progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  return w.Finish(e);
}

WaveEditResult WaveTimeInsert(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  WaveRewrite w(t, int64_t{t.frames} + (e - s), progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  w.Silence(e - s);
  return w.Finish(s);
}

WaveEditResult WaveSwapChannels(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  if (t.Channels() != 2) return WaveEditResult::Nothing;
  return WaveRewriteBlocks(t, s, e, progress, [](TFlexFileBuf& buf, int32_t got) {
    std::swap_ranges(buf.Channel(0), buf.Channel(0) + got * buf.BytesPerSample(), buf.Channel(1));
  });
}

WaveEditResult WaveReverse(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  WaveRewrite w(t, t.frames, progress);
  WaveEditResult r = w.Begin(s);
  if (r != WaveEditResult::Done) return r;
  int64_t left = e - s;
  while (left > 0 && !w.Failed()) {
    const int32_t k = static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames));
    w.buf.Seek(TFlexFileBuf::kReadSide, s + left - k);
    const int32_t got = w.Read(k);
    if (got < 0) break;
    if (got != k) {  // the range runs past the take's end
      w.Fail(WaveEditResult::DestFailed);
      break;
    }
    w.buf.Reverse();
    w.Put(0, k);
    left -= k;
    w.Count(k);
  }
  return w.Finish(e);
}

WaveEditResult WaveProcessFloat(WaveTakes& t, int32_t s, int32_t e, const std::function<void(TFlexBuf&)>& fn,
                                const WaveProgress& progress) {
  return WaveRewriteBlocks(t, s, e, progress, [&](TFlexFileBuf& buf, int32_t /*got*/) {
    buf.SetFormat(33);
    fn(buf);
    buf.Clip(t.bits);
  });
}

WaveEditResult WaveInvert(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  return WaveRewriteBlocks(t, s, e, progress, [&](TFlexFileBuf& buf, int32_t /*got*/) {
    buf.SetFormat(65);
    buf.Gain(-1.0f);
    buf.Clip(t.bits);
  });
}

WaveEditResult WaveNormalize(WaveTakes& t, int32_t s, int32_t e, const WaveProgress& progress) {
  // First pass: the loudest sample of all channels.
  float peak = 0;
  {
    TFlexFileBuf src;
    if (!WaveOpenTakes(src, t.files)) return WaveEditResult::SourceFailed;
    src.Seek(TFlexFileBuf::kReadSide, s);
    std::vector<float> peaks(t.files.size(), 0.0f);
    int64_t left = e - s;
    while (left > 0) {
      const int32_t got = WaveReadBlock(src, static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames)));
      if (got < 0) return WaveEditResult::ReadFailed;  // a gain from part of the range would be wrong
      if (got == 0) break;
      src.SetFormat(65);
      src.Peak(peaks.data());
      left -= got;
    }
    for (float p : peaks) peak = std::max(peak, p);
  }
  const float gain = peak > 0 ? 1.0f / peak : 1.0f;
  return WaveRewriteBlocks(t, s, e, progress, [&](TFlexFileBuf& buf, int32_t /*got*/) {
    buf.SetFormat(65);
    buf.Gain(gain);
    buf.Clip(t.bits);
  });
}

WaveEditResult WaveFade(WaveTakes& t, int32_t s, int32_t e, bool fadeIn, bool curve, double factor,
                        int32_t projectRate, const WaveProgress& progress) {
  // Each frame's gain comes from its index k in the range, in double: a gain
  // stepped from frame to frame (and in single precision) drifts over a long
  // range, and a curve's small start gain sinks to zero and stays there.
  const double len = static_cast<double>(int64_t{e} - s);
  // Curve: a factor m = factor^(1/rate) a frame; in ends at m (frame k gets
  // m^(2-L+k)), out starts at m (frame k gets m^(k+1)).
  const double logStep = std::log(factor > 0 ? factor : 1.0) / std::max(projectRate, 1);
  auto gainOf = [&](int64_t index) {
    const double k = static_cast<double>(index);
    if (curve) return std::exp(logStep * (fadeIn ? 2 - len + k : k + 1));
    // A straight line over the range: in rises from 1/(L+2) by 1/(L+2) a
    // frame; out falls to 0 at the last frame. A fade out over fewer than
    // three frames (no room between full level and 0) makes the range silent.
    if (fadeIn) return (k + 1) / (len + 2);
    return len <= 2 ? 0.0 : (len - 1 - k) / (len - 2);
  };
  int64_t first = 0;  // index in the range of the block's first frame
  std::vector<double> gains;
  return WaveRewriteBlocks(t, s, e, progress, [&](TFlexFileBuf& buf, int32_t got) {
    buf.SetFormat(65);
    gains.resize(static_cast<size_t>(got));
    for (int32_t i = 0; i < got; ++i) gains[static_cast<size_t>(i)] = gainOf(first + i);
    for (int c = 0; c < buf.Channels(); ++c) {
      double* x = buf.DoubleChannel(c);
      for (int32_t i = 0; i < got; ++i) x[i] *= gains[static_cast<size_t>(i)];
    }
    first += got;
    buf.Clip(t.bits);
  });
}

WaveEditResult WaveMakeTakes(const WaveTakes& t, int32_t s, int32_t e, int kind, std::vector<std::string>& out,
                             const WaveProgress& progress) {
  out.clear();
  const int channels = t.Channels();
  if (channels == 0 || (kind == 1 && channels != 1) || (kind == 2 && channels != 2)) {
    return WaveEditResult::Nothing;
  }
  TFlexFileBuf src;
  if (!WaveOpenTakes(src, t.files)) return WaveEditResult::SourceFailed;
  src.Seek(TFlexFileBuf::kReadSide, s);
  const int made = kind == 0 ? channels : (kind == 1 ? 2 : 1);
  const std::string folder = WaveFolderOf(t.files[0]);
  int n = 0;
  for (int c = 0; c < made; ++c) out.push_back(WaveFirstFree(folder, "EDIT", ".WAF", n, out));
  TFlexFileBuf dst;
  if (dst.Open(TFlexFileBuf::kWriteSide, out, t.rate, t.bits, made, made)) {
    out.clear();
    return WaveEditResult::DestFailed;
  }
  bool ok = true;
  WaveEditResult fault = WaveEditResult::DestFailed;
  int64_t left = e - s, done = 0;
  while (left > 0 && ok) {
    const int32_t got = WaveReadBlock(src, static_cast<int32_t>(std::min<int64_t>(left, kWaveBlockFrames)));
    if (got < 0) {
      ok = false;
      fault = WaveEditResult::ReadFailed;
      break;
    }
    if (got == 0) break;
    if (kind == 1) {
      const uint8_t* both[2] = {src.Channel(0), src.Channel(0)};
      ok = dst.Allocate(both, 2, got, src.Format());
    } else if (kind == 2) {
      src.SetFormat(65);
      double* l = src.DoubleChannel(0);
      const double* rr = src.DoubleChannel(1);
      for (int32_t i = 0; i < got; ++i) l[i] = l[i] / 2 + rr[i] / 2;
      const uint8_t* one[1] = {src.Channel(0)};
      ok = dst.Allocate(one, 1, got, 65);
      dst.Clip(t.bits);
    } else {
      ok = dst.Assign(src);
    }
    ok = ok && dst.Write(0, got) == got;
    left -= got;
    done += got;
    if (progress) progress(WaveProgressOf(done, e - s));
  }
  if (!dst.Close(TFlexFileBuf::kWriteSide)) ok = false;
  if (!ok) {
    for (const std::string& f : out) WaveRemove(f);
    out.clear();
    return fault;
  }
  return WaveEditResult::Done;
}

namespace {

void WaveUndoFailed(WaveUndoFailure* why, const std::string& file, int error) {
  if (why != nullptr) *why = {file, std::strerror(error)};
}

// Exchanges a take with its undo copy in three renames; false, and both as
// they were, when one failed (*why names the file that was being moved).
bool WaveSwapWithUndo(const std::string& take, const std::string& u, WaveUndoFailure* why) {
  const std::string temp = WaveUndoTempName(u);
  if (!RenameFile(u, temp)) {
    WaveUndoFailed(why, u, errno);
    return false;
  }
  if (!WaveMoveFile(take, u)) {
    WaveUndoFailed(why, take, errno);
    RenameFile(temp, u);
    return false;
  }
  if (!WaveMoveFile(temp, take)) {
    WaveUndoFailed(why, u, errno);
    WaveMoveFile(u, take);
    RenameFile(temp, u);
    return false;
  }
  return true;
}

// Whether a take can be read and holds at least one frame.
bool WaveTakeHoldsFrames(const std::string& path) {
  SampleFile f;
  TakeHeader h;
  return f.OpenRead(path) && ReadTakeHeader(f, h) && h.Samples > 0;
}

}  // namespace

bool WaveSwapUndo(WaveTakes& t, WaveUndoFailure* why) {
  t.undo.resize(t.files.size());
  for (size_t c = 0; c < t.files.size(); ++c) {
    const std::string& u = t.undo[c];
    if (u.empty()) {
      if (why != nullptr) *why = {t.files[c], "no undo copy was made"};
      return false;
    }
    if (!FileExists(u)) {
      WaveUndoFailed(why, u, ENOENT);
      return false;
    }
  }
  for (size_t c = 0; c < t.files.size(); ++c) {
    if (!WaveSwapWithUndo(t.files[c], t.undo[c], why)) {
      // The channels already exchanged go back: every take stays of one version.
      for (size_t k = c; k-- > 0;) WaveSwapWithUndo(t.files[k], t.undo[k], nullptr);
      return false;
    }
  }
  ReadWaveTakes(t);
  return true;
}

std::vector<std::string> WaveDeleteUndo(WaveTakes& t) {
  std::vector<std::string> kept;
  for (size_t c = 0; c < t.undo.size(); ++c) {
    std::string& u = t.undo[c];
    if (u.empty()) continue;
    // A take left without audio (or that cannot be read): its undo copy is
    // the channel's audio now.
    if (c < t.files.size() && !WaveTakeHoldsFrames(t.files[c]) && FileExists(u)) {
      kept.push_back(u);
    } else {
      WaveRemove(u);
    }
    u.clear();
  }
  return kept;
}

int32_t ReadSampleValue(const uint8_t* data, int bits, int32_t index) {
  switch (bits) {
    case 8: return static_cast<int32_t>(data[index]) - 128;
    case 16: {
      int16_t v;
      std::memcpy(&v, data + index * 2, 2);
      return v;
    }
    case 24: {
      const uint8_t* p = data + index * 3;
      return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(static_cast<int8_t>(p[2])) << 16));
    }
    default: {
      int32_t v;
      std::memcpy(&v, data + index * 4, 4);
      return v;
    }
  }
}

int32_t NearestZeroCross(const WaveTakes& t, int32_t f, int c) {
  if (c < 0 || c >= t.Channels()) return f;
  const int32_t lo = std::max(f - kWaveZeroWindow, 0);
  const int32_t hi = std::min(f + kWaveZeroWindow, t.frames);
  const int32_t n = hi - lo;
  if (n <= 0) return f;
  const int bps = t.bits / 8;
  std::vector<uint8_t> data(static_cast<size_t>(n) * bps);
  SampleFile file;
  if (!file.OpenRead(t.files[c]) || !file.ReadExactAt(kTakeHeaderSize + int64_t{lo} * bps, data.data(), data.size())) {
    return f;
  }
  auto positive = [&](int32_t i) { return ReadSampleValue(data.data(), t.bits, i) > 0; };
  const int32_t p = f - lo;
  const int32_t r = std::clamp(p + 1, 0, n - 1);
  int32_t back = 0;
  for (int32_t i = r - 1; i >= 0; --i) {
    if (positive(i) != positive(r)) {
      back = i;
      break;
    }
  }
  const int32_t sref = std::clamp(p - 1, 0, n - 1);
  int32_t fwd = n;
  for (int32_t i = sref + 1; i < n; ++i) {
    if (positive(i) != positive(sref)) {
      fwd = i;
      break;
    }
  }
  return std::abs(p - back) < std::abs(p - fwd) ? lo + back : lo + fwd;
}

// ---------------------------------------------------------------- pitch/time

namespace {

constexpr int32_t kPitchBlockFrames = 32768;

int32_t PitchLimit(double v, int bits) {
  // Interpolated and cross-faded values are held to the sample's range, so
  // that a loud passage clips instead of wrapping round.
  const double top = bits == 24 ? 8388607.0 : 32767.0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -top - 1, top));
}

}  // namespace

int64_t PitchTimeFrames(const PitchTimeParams& p, int64_t inputFrames) {
  // In whole numbers, so that a half frame goes to the even neighbour exactly.
  const int64_t product = std::max<int64_t>(inputFrames, 0) * std::clamp(p.timePercent, 50, 200);
  int64_t frames = product / 100;
  const int64_t rest = product % 100;
  if (rest > 50 || (rest == 50 && frames % 2 != 0)) ++frames;
  return frames;
}

PitchTimeChannel::PitchTimeChannel(const PitchTimeParams& p, int bits, int64_t inputFrames)
    : bits_(bits), target_(PitchTimeFrames(p, inputFrames)) {
  q_ = std::pow(2.0, std::clamp(p.pitchCents, -1200, 1200) / 1200.0);
  const double r0 = std::clamp(p.timePercent, 50, 200) / 100.0;
  r_ = r0 * q_;
  w_ = std::clamp(p.windowSize, 128, 16384) / 2 * 2;
  d_ = w_ / 2;
  p_ = (110 - std::clamp(p.curve, 10, 100)) / 100.0;
  x_.assign(static_cast<size_t>(w_), 0);
  y_.assign(static_cast<size_t>(d_), 0);
  resampled_.reserve(2 * kPitchBlockFrames + 2);
}

int32_t PitchTimeChannel::BlockFrames() const {
  return q_ >= 1 ? kPitchBlockFrames : std::max(1, static_cast<int32_t>(q_ * kPitchBlockFrames));
}

void PitchTimeChannel::Emit(const int32_t* samples, int64_t n, std::vector<int32_t>& out) {
  n = std::min(n, target_ - written_);
  if (n <= 0) return;
  out.insert(out.end(), samples, samples + n);
  written_ += n;
}

void PitchTimeChannel::Append(int32_t sample, std::vector<int32_t>& out) {
  x_[static_cast<size_t>(e_++)] = sample;
  a_ += r_;
  if (e_ < w_) return;
  // Once the output is whole, nothing more is written.
  while (dcount_ < a_ && written_ < target_) {
    for (int32_t n = 0; n < d_; ++n) {
      const double t = static_cast<double>(n) / d_;
      const double v = std::pow(t, p_) * x_[static_cast<size_t>(n)] + std::pow(1 - t, p_) * y_[static_cast<size_t>(n)];
      x_[static_cast<size_t>(n)] = PitchLimit(v, bits_);
    }
    Emit(x_.data(), d_, out);
    dcount_ += d_;
    std::copy(x_.begin() + d_, x_.end(), y_.begin());
  }
  std::copy(x_.begin() + d_, x_.end(), x_.begin());
  e_ = d_;
}

void PitchTimeChannel::Process(const int32_t* in, int32_t u, std::vector<int32_t>& out) {
  const int32_t* a = in;
  if (q_ != 1.0) {
    // Linear interpolation by q, each block from its own first sample.
    const int32_t h = static_cast<int32_t>(std::nearbyint(u / q_));
    resampled_.resize(static_cast<size_t>(std::max(h, 0)));
    for (int32_t g = 0; g < h; ++g) {
      const double j = g * q_;
      const int32_t k = std::min(static_cast<int32_t>(j), u - 1);
      const double f = j - k;
      double v;
      if (k + 1 < u) {
        v = (1 - f) * in[k] + f * in[k + 1];
      } else {
        v = bits_ == 24 ? (1 - f) * in[k] : in[k];
      }
      resampled_[static_cast<size_t>(g)] = PitchLimit(v, bits_);
    }
    a = resampled_.data();
    u = h;
  }
  if (r_ == 1.0) {
    Emit(a, u, out);
    return;
  }
  for (int32_t i = 0; i < u; ++i) Append(a[i], out);
}

void PitchTimeChannel::Finish(std::vector<int32_t>& out) {
  // The samples still in the window (fewer than make a half-window's output)
  // go out as the overlap goes on over silence after the range; pure
  // resampling has nothing held and only a rounding frame to fill.
  const int32_t silence = 0;
  while (written_ < target_) {
    if (r_ == 1.0) {
      Emit(&silence, 1, out);
    } else {
      Append(silence, out);
    }
  }
}

WaveEditResult WavePitchTime(WaveTakes& t, int32_t s, int32_t e, const PitchTimeParams& p,
                             const WaveProgress& progress) {
  const int channels = t.Channels();
  if (channels == 0 || (t.bits != 16 && t.bits != 24)) return WaveEditResult::Nothing;
  // A take of no frame is no take: the window would close on it.
  if (s + PitchTimeFrames(p, int64_t{e} - s) + (int64_t{t.frames} - e) <= 0) return WaveEditResult::NothingLeft;
  const int bps = t.bits / 8;
  std::vector<std::string> temps;
  for (const std::string& f : t.files) temps.push_back(f + "~");
  auto fail = [&](WaveEditResult r) {
    for (const std::string& n : temps) WaveRemove(n);
    return r;
  };
  std::vector<uint8_t> raw(static_cast<size_t>(kPitchBlockFrames) * bps);
  std::vector<int32_t> values, out;
  const int share = 100 / channels;
  for (int c = 0; c < channels; ++c) {
    SampleFile src, dst;
    if (!src.OpenRead(t.files[c])) return fail(WaveEditResult::SourceFailed);
    if (!dst.Create(temps[static_cast<size_t>(c)])) return fail(WaveEditResult::DestFailed);
    uint8_t header[kTakeHeaderSize];
    if (!src.ReadExactAt(0, header, sizeof header)) return fail(WaveEditResult::ReadFailed);
    int64_t wpos = 0;
    auto put = [&](const void* data, size_t bytes) {
      const bool ok = dst.WriteExactAt(wpos, data, bytes);
      wpos += static_cast<int64_t>(bytes);
      return ok;
    };
    if (!put(header, sizeof header)) return fail(WaveEditResult::DestFailed);
    int64_t read = 0;
    auto report = [&] {
      if (progress && t.frames > 0) {
        progress(static_cast<int>(static_cast<double>(read) / t.frames * share) + share * c);
      }
    };
    // Head and tail: bytes as they are.
    auto copy = [&](int64_t from, int64_t to) {
      while (from < to) {
        const int64_t n = std::min<int64_t>(to - from, kWaveBlockFrames);
        const size_t bytes = static_cast<size_t>(n * bps);
        if (!src.ReadExactAt(kTakeHeaderSize + from * bps, raw.data(), bytes)) return WaveEditResult::ReadFailed;
        if (!put(raw.data(), bytes)) return WaveEditResult::DestFailed;
        from += n;
        read += n;
        report();
      }
      return WaveEditResult::Done;
    };
    if (const WaveEditResult r = copy(0, s); r != WaveEditResult::Done) return fail(r);
    PitchTimeChannel stretch(p, t.bits, int64_t{e} - s);
    // Writes the samples in out as the take's bytes.
    auto putOut = [&] {
      std::vector<uint8_t> bytes(out.size() * static_cast<size_t>(bps));
      for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(out[i]);
        for (int b = 0; b < bps; ++b) bytes[i * bps + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
      }
      return bytes.empty() || put(bytes.data(), bytes.size());
    };
    const int32_t block = stretch.BlockFrames();
    for (int64_t at = s; at < e;) {
      const int32_t u = static_cast<int32_t>(std::min<int64_t>(e - at, block));
      if (!src.ReadExactAt(kTakeHeaderSize + at * bps, raw.data(), static_cast<size_t>(u) * bps)) {
        return fail(WaveEditResult::ReadFailed);
      }
      values.resize(static_cast<size_t>(u));
      for (int32_t i = 0; i < u; ++i) values[static_cast<size_t>(i)] = ReadSampleValue(raw.data(), t.bits, i);
      out.clear();
      stretch.Process(values.data(), u, out);
      if (!putOut()) return fail(WaveEditResult::DestFailed);
      at += u;
      read += u;
      report();
    }
    out.clear();
    stretch.Finish(out);
    if (!putOut()) return fail(WaveEditResult::DestFailed);
    if (const WaveEditResult r = copy(e, t.frames); r != WaveEditResult::Done) return fail(r);
    if (!dst.Close()) return fail(WaveEditResult::DestFailed);
  }
  return WaveCommitTemps(t, temps) ? WaveEditResult::Done : fail(WaveEditResult::DestFailed);
}

}  // namespace tw
