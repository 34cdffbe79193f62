#include "core/files/smf_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "core/edit/recorder.h"
#include "core/files/smf_file_parse.h"
#include "core/playback/engine_state.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"
#include "core/song/sysex_chain.h"
#include "platform/os/page_prefault.h"

namespace tw {

namespace {

constexpr std::array<int, 11> kDivisors = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20};
// Ticks beyond this are refused on import, so that tick + gate never leaves
// 32 bits anywhere in the song.
constexpr int64_t kMaxImportTick = INT32_MAX / 2;
constexpr int kMaxTextBytes = 255;

// ================================================================ numbers

// A variable-length quantity: at most four bytes of seven bits each, the
// highest first, bit 7 set on every byte but the last. A value of 2^28 or more
// keeps its low 28 bits; a negative one is stored as its low seven bits.
struct VarLenBytes {
  uint32_t stored;  // the bytes in file order, from its first byte in memory
  int count;
};

// The four bytes of the longest form are made at once and moved up to the
// first byte of this value's length, so no branch depends on the length.
inline VarLenBytes EncodeVarLen(int64_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const int bytes = 1 + (value >= 0x80) + (value >= 0x4000) + (value >= 0x200000);
  // The longest form, its first byte highest, then stored first byte first.
  const uint32_t longest = ((v >> 21 & 0x7F) | 0x80) << 24 | ((v >> 14 & 0x7F) | 0x80) << 16 |
                           ((v >> 7 & 0x7F) | 0x80) << 8 | (v & 0x7F);
  return {__builtin_bswap32(longest << (8 * (4 - bytes))), bytes};
}

// Reads one from p, moving p past the bytes it took; false when end comes
// before its last byte. The fourth byte ends it whatever its bit 7.
inline bool DecodeVarLen(const uint8_t*& p, const uint8_t* end, int32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (p == end) return false;
    const uint8_t b = *p++;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
  return true;
}

// ================================================================ writing

// A list of events in memory that is not cleared first (only what is
// written is touched), for the working lists of the writer and the reader.
class EventBlock {
 public:
  EventBlock() = default;
  ~EventBlock() { std::free(data_); }
  EventBlock(const EventBlock&) = delete;
  EventBlock& operator=(const EventBlock&) = delete;

  void Reserve(size_t n) {
    if (n <= capacity_) return;
    void* grown = std::realloc(data_, n * sizeof(EventPack));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<EventPack*>(grown);
    capacity_ = n;
    mapped_ = size_;
  }
  void Resize(size_t n) {
    Reserve(n);
    size_ = n;
    mapped_ = std::max(mapped_, n);
  }
  void Push(const EventPack& e) {
    if (size_ == mapped_) [[unlikely]] MapAhead();
    data_[size_++] = e;
  }
  void Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = mapped_ = 0;
  }
  EventPack& operator[](size_t i) { return data_[i]; }
  EventPack* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  // Pushes fill the block a step at a time, each step's pages mapped in one
  // call (a large block's pages would otherwise fault in one by one); a full
  // block grows.
  [[gnu::noinline]] void MapAhead() {
    constexpr size_t kStep = 256 * 1024 / sizeof(EventPack);
    if (mapped_ == capacity_) Reserve(capacity_ * 2 + 16);
    const size_t to = std::min(capacity_, mapped_ + kStep);
    PrefaultForWrite(data_ + mapped_, (to - mapped_) * sizeof(EventPack));
    mapped_ = to;
  }

  EventPack* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t mapped_ = 0;  // pushes up to here need no growth (their pages are mapped in)
};


void PutBE(ByteWriter& w, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) w.U8(static_cast<uint8_t>(v >> (8 * i)));
}

uint8_t Data7(uint32_t v) { return static_cast<uint8_t>(v & 0x7F); }

int MeterExponent(int denominator) {
  switch (denominator) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 32: return 5;
    default: return 4;
  }
}

// The slot whose chunk an event goes into: its track's; but a tempo, meter or
// key event goes where the conductor track of its kind goes, on whatever track
// it lies (a music track, or another conductor track), as a reader takes it
// onto that track: the file holds it where a reading leaves it, and a format-1
// reader finds it with the other conductor events of its kind.
inline int ChunkSlotOf(const EventPack& e) {
  if ((e.Message & 0xFF) != 0xFF) [[likely]] return e.Track;
  switch (ConductorKindOf(e.Message)) {
    case ConductorKind::Tempo: return kTempoTrack;
    case ConductorKind::Meter: return kMeterTrack;
    case ConductorKind::Key: return kKeyTrack;
    default: return e.Track;
  }
}

// A reader pairs a note-off with the held note of its channel and key in the
// lowest slot, and gives each new note the lowest free slot (our recorder and
// the usual readers alike). The writer keeps that reader's slot table as it
// writes. While the held notes of every key sit in their slots in the order
// they end, each note-off ends its own note; only a note-on can break that,
// by taking a slot on the wrong side of a held note of its key. The writer can
// steer which slot a note-on takes only by the order of the note-ons of one
// time and of the note-offs due then (a note-off written first frees a slot,
// one written after keeps it taken); it does so only at the times where that
// matters (ChunkWriter::WriteRun). Where no order gets a note such a slot - one
// inside a longer note of its key with no slot free below that note, or one
// struck after slots below its key's sounding note came free (in format 0 all
// channels share the slots) - each of the two note-offs ends the other note.
constexpr int kPairKeys = 16 * 128;  // channel and written key

// Quotients by the export divisor by a multiplication: (n × m) >> s with
// m = ceil(2^s / d), s = 32 + ceil(log2 d), exact for 0 <= n < 2^32.
class Divider {
 public:
  explicit Divider(uint32_t d) {
    int bits = 0;
    while ((uint32_t{1} << bits) < d) ++bits;
    shift_ = 32 + bits;
    multiplier_ = ((uint64_t{1} << shift_) + d - 1) / d;
  }
  // n: 0 .. 2^31 - 1
  int64_t operator()(int32_t n) const {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * multiplier_) >> shift_);
  }

 private:
  uint64_t multiplier_ = 1;
  int shift_ = 0;
};

// A note-on of a chunk: its time and note-off time (in file units), its key,
// which slot it had better take (-1 a low one: the next note of its key
// strikes while it sounds and ends after it; +1 a high one: that note ends
// before it; 0 either), and the slot it holds.
struct PlannedNote {
  uint32_t t = 0;
  uint32_t off = 0;    // at most 2^32 - 2: tick and gate each below 2^31
  uint32_t nextT = 0;  // when the next note of its key strikes (with want != 0)
  int32_t slot = -1;
  int16_t key = 0;  // the channel, and the key written above it (channel | key << 4)
  int8_t want = 0;
};

// The notes waiting for their note-off, by off time: a ring of one bucket
// per file unit for the near times (a bit per bucket tells which hold notes),
// lists of the notes due in each of the next blocks of kBlock units after
// those, and a heap for the notes later still. A block's notes move into the
// ring as a whole once the ring reaches past its end, so that every note in
// the ring is due before every note outside it, and a note due after the
// ring takes no ordered insert (only one beyond all blocks enters the heap).
// A bucket or block is a list through next_ of the notes (positions) due then.
class DueQueue {
 public:
  static constexpr int64_t kRing = 4096;  // 64 words of 64 buckets
  static constexpr int64_t kBlock = kRing / 2;
  static constexpr int64_t kBlocks = 128;

  DueQueue() : head_(kRing, -1), filled_(kRing / 64, 0), blockHead_(kBlocks, -1) {}

  // The earliest off time waiting (INT64_MAX when none).
  int64_t First() const { return first_; }

  // off: after the time last reached.
  void Push(int64_t off, size_t position) {
    ++count_;
    first_ = std::min(first_, off);
    if (next_.size() <= position) next_.resize(position + 1024, -1);
    if (off >= ringEnd_) [[unlikely]] {
      PushLater(off, position);
      return;
    }
    const size_t b = static_cast<size_t>(off & (kRing - 1));
    next_[position] = head_[b];
    head_[b] = static_cast<int32_t>(position);
    filled_[b / 64] |= uint64_t{1} << (b % 64);
    summary_ |= uint64_t{1} << (b / 64);
  }

  // Appends the notes due up to t, the earliest first, and forgets them;
  // time has come to t. Those of one time are put in order by
  // order(begin, end) when there are more than one.
  template <class Order>
  void PopUpTo(int64_t t, std::vector<size_t>& out, Order order) {
    while ((count_ > 0) & (first_ <= t)) {
      const int64_t off = first_;
      Advance(off);
      const size_t b = static_cast<size_t>(off & (kRing - 1));
      const size_t from = out.size();
      for (int32_t p = head_[b]; p >= 0; p = next_[static_cast<size_t>(p)]) {
        out.push_back(static_cast<size_t>(p));
        --count_;
      }
      if (out.size() - from > 1) order(out.begin() + static_cast<std::ptrdiff_t>(from), out.end());
      head_[b] = -1;
      filled_[b / 64] &= ~(uint64_t{1} << (b % 64));
      summary_ &= ~(uint64_t{filled_[b / 64] == 0} << (b / 64));
      first_ = Earliest();
    }
    Reach(t);
  }

  // The end of the ring: every note waiting in it is due before this.
  int64_t RingEnd() const { return ringEnd_; }

  // Calls f(position) for every note in the ring due from `from` to `to`
  // (base_ <= from, to < RingEnd()), without taking them out.
  template <class F>
  void ForEachInRing(int64_t from, int64_t to, F f) const {
    while (from <= to) {
      const size_t b = static_cast<size_t>(from & (kRing - 1));
      const size_t bit = b % 64;
      const int64_t span = std::min<int64_t>(static_cast<int64_t>(64 - bit), to - from + 1);
      uint64_t bits = filled_[b / 64] >> bit;
      if (span < 64) bits &= (uint64_t{1} << span) - 1;
      for (; bits != 0; bits &= bits - 1) {
        const size_t at = b + static_cast<size_t>(std::countr_zero(bits));
        for (int32_t p = head_[at]; p >= 0; p = next_[static_cast<size_t>(p)]) f(static_cast<size_t>(p));
      }
      from += span;
    }
  }

  // A note a look ahead plays, put into the ring when it falls there (true)
  // and taken out again by Unpush, in the reverse order, before anything
  // else changes the queue; the earliest off time and the count stay as
  // they were.
  bool PushInRing(int64_t off, size_t position) {
    if ((off < base_) | (off >= ringEnd_)) return false;
    if (next_.size() <= position) next_.resize(position + 1024, -1);
    const size_t b = static_cast<size_t>(off & (kRing - 1));
    next_[position] = head_[b];
    head_[b] = static_cast<int32_t>(position);
    filled_[b / 64] |= uint64_t{1} << (b % 64);
    summary_ |= uint64_t{1} << (b / 64);
    return true;
  }
  void Unpush(int64_t off, size_t position) {
    const size_t b = static_cast<size_t>(off & (kRing - 1));
    head_[b] = next_[position];
    if (head_[b] < 0) {
      filled_[b / 64] &= ~(uint64_t{1} << (b % 64));
      summary_ &= ~(uint64_t{filled_[b / 64] == 0} << (b / 64));
    }
  }

  // Time has come to t (nothing is due by then).
  [[gnu::always_inline]] void Reach(int64_t t) {
    if (t < INT64_MAX) Advance(std::min(t + 1, first_));
  }

  void Reset() {
    std::fill(head_.begin(), head_.end(), -1);
    std::fill(filled_.begin(), filled_.end(), 0);
    std::fill(blockHead_.begin(), blockHead_.end(), -1);
    summary_ = 0;
    later_.clear();
    offOf_.clear();
    inBlocks_ = 0;
    ringEnd_ = kRing;
    base_ = 0;
    count_ = 0;
    first_ = INT64_MAX;
  }

 private:
  // The earliest off time waiting, found in the ring (through the summary of
  // its words) or else among the later notes.
  int64_t Earliest() const {
    if (count_ == 0) return INT64_MAX;
    const size_t start = static_cast<size_t>(base_ & (kRing - 1));
    const size_t startWord = start / 64;
    // The start word from the start bit, then the words after it (wrapping
    // round), then the start word below the start bit.
    uint64_t bits = filled_[startWord] & (~uint64_t{0} << (start % 64));
    size_t word = startWord;
    if (bits == 0) {
      const uint64_t after = startWord == 63 ? 0 : summary_ & (~uint64_t{0} << (startWord + 1));
      const uint64_t wrapped = summary_ & ((uint64_t{1} << startWord) - 1);
      if (after != 0) {
        word = static_cast<size_t>(std::countr_zero(after));
      } else if (wrapped != 0) {
        word = static_cast<size_t>(std::countr_zero(wrapped));
      } else {
        word = startWord;
      }
      bits = filled_[word];
      if (word == startWord) bits &= (uint64_t{1} << (start % 64)) - 1;
    }
    if (bits == 0) return EarliestLater();
    const size_t b = word * 64 + static_cast<size_t>(std::countr_zero(bits));
    return base_ + static_cast<int64_t>((b - start) & (kRing - 1));
  }

  // The earliest off time outside the ring: in the first block that holds
  // notes, or the heap's first.
  [[gnu::noinline]] int64_t EarliestLater() const {
    int64_t earliest = later_.empty() ? INT64_MAX : static_cast<int64_t>(later_.front() >> 31);
    if (inBlocks_ == 0) return earliest;
    for (int64_t block = ringEnd_ / kBlock;; ++block) {
      int32_t p = blockHead_[static_cast<size_t>(block & (kBlocks - 1))];
      if (p < 0) continue;
      for (; p >= 0; p = next_[static_cast<size_t>(p)]) earliest = std::min(earliest, offOf_[static_cast<size_t>(p)]);
      return earliest;
    }
  }

  // A note due at or after the ring's end: into its block's list, or the
  // heap when it lies beyond the blocks.
  [[gnu::noinline]] void PushLater(int64_t off, size_t position) {
    if (off / kBlock - ringEnd_ / kBlock >= kBlocks) {
      later_.push_back(static_cast<uint64_t>(off) << 31 | position);
      std::push_heap(later_.begin(), later_.end(), std::greater<>());
      return;
    }
    if (offOf_.size() <= position) offOf_.resize(next_.size(), 0);
    offOf_[position] = off;
    const size_t block = static_cast<size_t>((off / kBlock) & (kBlocks - 1));
    next_[position] = blockHead_[block];
    blockHead_[block] = static_cast<int32_t>(position);
    ++inBlocks_;
  }

  // Moves the ring's start to time `to` (nothing waits before it) and, when
  // the ring then reaches past the end of the next block, takes that block's
  // notes (and the heap's notes due before the ring's new end) into it.
  [[gnu::always_inline]] void Advance(int64_t to) {
    base_ = std::max(base_, to);
    if (base_ + kRing - kBlock >= ringEnd_) [[unlikely]] TakeIn();
  }
  [[gnu::noinline]] void TakeIn() {
    while (base_ + kRing - kBlock >= ringEnd_) {
      if (inBlocks_ == 0) {
        // No block holds notes: the ring's end moves at once as far as it may
        // (the heap's notes stay beyond the blocks from there).
        ringEnd_ = (base_ + kRing) / kBlock * kBlock;
      } else {
        const size_t block = static_cast<size_t>((ringEnd_ / kBlock) & (kBlocks - 1));
        int32_t p = blockHead_[block];
        blockHead_[block] = -1;
        ringEnd_ += kBlock;
        while (p >= 0) {
          const int32_t after = next_[static_cast<size_t>(p)];
          --inBlocks_;
          --count_;
          Push(offOf_[static_cast<size_t>(p)], static_cast<size_t>(p));
          p = after;
        }
      }
      // The heap's notes that now fall in the ring or its blocks.
      while (!later_.empty() &&
             static_cast<int64_t>(later_.front() >> 31) / kBlock - ringEnd_ / kBlock < kBlocks) {
        const uint64_t k = later_.front();
        std::pop_heap(later_.begin(), later_.end(), std::greater<>());
        later_.pop_back();
        --count_;
        Push(static_cast<int64_t>(k >> 31), static_cast<size_t>(k & 0x7FFFFFFF));
      }
    }
  }

  // The ring: bucket off % kRing holds the notes due at off, for off from
  // base_ up to ringEnd_ (never more than kRing apart).
  std::vector<int32_t> head_;       // by bucket: the first note (position) of its list, -1 none
  std::vector<uint64_t> filled_;    // a bit per bucket whose list is not empty
  uint64_t summary_ = 0;            // a bit per word of filled_ that is not 0
  std::vector<int32_t> next_;       // by position: the next note of the same bucket's or block's list
  // The blocks after the ring's end, and the heap beyond them.
  std::vector<int32_t> blockHead_;  // by block (off / kBlock) modulo kBlocks
  std::vector<int64_t> offOf_;      // by position: the off time of a note in a block
  std::vector<uint64_t> later_;     // heap of off << 31 | position
  size_t inBlocks_ = 0;             // notes in the blocks' lists
  int64_t ringEnd_ = kRing;         // every note in the ring is due before this, every other one at or after it
  int64_t base_ = 0;                // the time reached: nothing waits before it
  size_t count_ = 0;                // notes waiting, wherever they wait
  int64_t first_ = INT64_MAX;       // the earliest off time waiting
};

// The working memory of the writer, kept from chunk to chunk.
struct SmfWriteScratch {
  std::vector<PlannedNote> plan;  // by position in the chunk
  std::vector<uint32_t> notes;    // positions of the chunk's note-ons
  std::vector<int> nearest = std::vector<int>(kPairKeys, -1);
  std::vector<int> later = std::vector<int>(kPairKeys, -1);
  // The held slots of each key, lowest first: the first, and for each slot
  // the next one of its key (-1: none).
  std::vector<int32_t> firstOfKey = std::vector<int32_t>(kPairKeys, -1);
  std::vector<int32_t> nextOfKey;
  std::vector<int32_t> noteIn;     // by slot: the note (position) it holds, -1 free
  std::vector<uint64_t> usedSlots;  // a bit per slot
  std::vector<uint64_t> wishSlots;  // a bit per slot whose note has want != 0
  DueQueue due;
};

// The bytes of a chunk, written through a pointer into the file's own buffer
// (grown ahead, cut to size at the end).
class SmfBytes {
 public:
  explicit SmfBytes(std::vector<uint8_t>& out) : out_(out), n_(out.size()) {}
  ~SmfBytes() { out_.resize(n_); }
  SmfBytes(const SmfBytes&) = delete;
  SmfBytes& operator=(const SmfBytes&) = delete;

  // Room for k more bytes.
  void Room(size_t k) {
    if (n_ + k > out_.size()) [[unlikely]] Grow(k);
  }
  void U8(uint8_t b) { out_.data()[n_++] = b; }
  // The first `count` (at most four) bytes of `bytes`, the lowest first, in
  // one store of four (Room has kept space for them).
  void Put(uint32_t bytes, size_t count) {
    std::memcpy(out_.data() + n_, &bytes, 4);
    n_ += count;
  }
  void Bytes(const void* p, size_t k) {
    std::memcpy(out_.data() + n_, p, k);
    n_ += k;
  }
  // A variable-length quantity: all four bytes are stored at once (Room has
  // kept space for them) and the write moves past those of its length.
  void VarLen(int64_t value) {
    const VarLenBytes e = EncodeVarLen(value);
    std::memcpy(out_.data() + n_, &e.stored, 4);
    n_ += static_cast<size_t>(e.count);
  }
  size_t Size() const { return n_; }

 private:
  // The vector's size runs ahead of the bytes written by a step at a time
  // (it is cut to them at the end), so that only the memory about to be
  // written is cleared; its capacity doubles when it runs out. (The step is
  // small: every chunk of a file starts a step anew.)
  [[gnu::noinline]] void Grow(size_t k) {
    constexpr size_t kStep = 4 * 1024;
    const size_t want = n_ + k + kStep;
    if (want > out_.capacity()) out_.reserve(std::max(want, out_.capacity() * 2));
    out_.resize(want);
  }

  std::vector<uint8_t>& out_;
  size_t n_;
};

class ChunkWriter {
 public:
  ChunkWriter(std::vector<uint8_t>& out, const Song& song, int format, int divisor, bool applyTrack,
              SmfWriteScratch& scratch)
      : out_(out),
        song_(song),
        format_(format),
        divisor_(static_cast<uint32_t>(divisor)),
        applyTrack_(applyTrack),
        s_(scratch) {}

  // events: the chunk's events in the song's order.
  void Write(std::span<const EventPack> events) {
    events_ = events;
    last_ = 0;
    s_.due.Reset();
    Plan();
    for (size_t i = 0; i < events.size();) {
      const EventPack& e = events[i];
      if (!IsNoteOnMessage(e.Message)) {
        const int64_t t = divisor_(e.Tick);
        FlushDue(t);
        WriteEvent(e, t);
        ++i;
        continue;
      }
      const size_t end = RunEnd(i);
      WriteRun(i, end);
      i = end;
    }
    FlushDue(INT64_MAX);
    out_.Room(8);
    Delta(std::max<int64_t>(last_, divisor_(std::max(0, song_.GetSongEnd()))));
    out_.U8(0xFF);
    out_.U8(0x2F);
    out_.U8(0x00);
    // The slot table is empty again; its keys' lists were emptied note by note.
  }

 private:
  void Delta(int64_t t) {
    out_.VarLen(t - last_);
    last_ = t;
  }

  // The key written for a note (the plan keeps it, with the channel, as the
  // note's key).
  int NoteOf(int track, uint32_t message) const {
    int key = (message >> 8) & 0x7F;
    if (applyTrack_) key = std::clamp(key + song_.GetTrackTranspose(track), 0, 127);
    return key;
  }
  // The velocity written for a note-on or note-off of the track.
  uint8_t VelocityOf(int track, int velocity) const {
    if (applyTrack_) velocity = std::clamp(velocity + song_.GetTrackVelocityOffset(track), 1, 127);
    return Data7(static_cast<uint32_t>(velocity));
  }

  void Plan() {
    std::vector<PlannedNote>& plan = s_.plan;
    if (plan.size() < events_.size()) plan.resize(events_.size());  // only note-ons' entries are used
    // The positions of the note-ons, gathered without a branch per event.
    std::vector<uint32_t>& notes = s_.notes;
    if (notes.size() < events_.size()) notes.resize(events_.size());
    size_t count = 0;
    for (size_t i = 0; i < events_.size(); ++i) {
      notes[count] = static_cast<uint32_t>(i);
      count += IsNoteOnMessage(events_[i].Message);
    }
    noteCount_ = count;
    noteAfter_ = 0;
    // Per key, going backwards: the note met last (the first of its time) and
    // the first note of the key at a later time than that one.
    std::fill(s_.nearest.begin(), s_.nearest.end(), -1);
    std::fill(s_.later.begin(), s_.later.end(), -1);
    for (size_t j = count; j-- > 0;) {
      const size_t i = notes[j];
      const EventPack& e = events_[i];
      PlannedNote& n = plan[i];
      n = PlannedNote{};
      n.t = static_cast<uint32_t>(divisor_(e.Tick));
      n.off = static_cast<uint32_t>(divisor_(std::max(0, e.Gate))) + n.t;
      n.off += n.off == n.t;  // never shorter than one file unit
      n.key = static_cast<int16_t>((e.Message & 0x0F) | NoteOf(e.Track, e.Message) << 4);
      int& nearest = s_.nearest[n.key];
      int& later = s_.later[n.key];
      // (Selects rather than branches: on irregular notes they go either way.)
      const bool moved = (nearest >= 0) & (plan[static_cast<size_t>(std::max(nearest, 0))].t > n.t);
      later = moved ? nearest : later;
      nearest = static_cast<int>(i);
      const PlannedNote& next = plan[static_cast<size_t>(std::max(later, 0))];
      const bool inside = (later >= 0) & (next.t < n.off);
      n.want = static_cast<int8_t>(((next.off < n.off) - (next.off > n.off)) * inside);  // -1: it ends later
      n.nextT = next.t & (0u - static_cast<uint32_t>(inside));
    }
  }

  // The end of the run of note-ons of one time that starts at position i.
  size_t RunEnd(size_t i) const {
    const std::vector<PlannedNote>& plan = s_.plan;
    size_t end = i + 1;
    // (One branch for both tests, as one word that is 0 for a note-on of the
    // time: a run rarely goes on, while whether the next event is a note-on
    // goes either way. A plan entry of another event is read but counts for
    // nothing.)
    while (end < events_.size() &&
           (((events_[end].Message & 0xF0) ^ 0x90) | (plan[end].t ^ plan[i].t)) == 0) {
      ++end;
    }
    return end;
  }

  // ---- the reader's slot table

  int32_t LowestFreeSlot() const {
    for (size_t w = 0; w < s_.usedSlots.size(); ++w) {
      if (~s_.usedSlots[w] != 0) return static_cast<int32_t>(w * 64 + std::countr_zero(~s_.usedSlots[w]));
    }
    return static_cast<int32_t>(s_.usedSlots.size() * 64);
  }
  void UseSlot(int32_t slot, size_t position) {
    const size_t w = static_cast<size_t>(slot) / 64;
    if (w >= s_.usedSlots.size()) {
      s_.usedSlots.resize(w + 1, 0);
      s_.wishSlots.resize(w + 1, 0);
      s_.noteIn.resize(s_.usedSlots.size() * 64, -1);
      s_.nextOfKey.resize(s_.usedSlots.size() * 64, -1);
    }
    s_.usedSlots[w] |= uint64_t{1} << (slot % 64);
    s_.noteIn[static_cast<size_t>(slot)] = static_cast<int32_t>(position);
  }
  void FreeSlot(int32_t slot) {
    s_.usedSlots[static_cast<size_t>(slot) / 64] &= ~(uint64_t{1} << (slot % 64));
    s_.wishSlots[static_cast<size_t>(slot) / 64] &= ~(uint64_t{1} << (slot % 64));
    s_.noteIn[static_cast<size_t>(slot)] = -1;
  }

  // The note at position takes the lowest free slot.
  void Take(size_t position) {
    const EventPack& e = events_[position];
    PlannedNote& n = s_.plan[position];
    const int32_t slot = LowestFreeSlot();
    UseSlot(slot, position);
    n.slot = slot;
    heldWishes_ += n.want != 0;
    s_.wishSlots[static_cast<size_t>(slot) / 64] |= uint64_t{n.want != 0} << (slot % 64);
    // Into its key's list, in slot order.
    int32_t* link = &s_.firstOfKey[static_cast<size_t>(n.key)];
    // (-1, the end, compares above every slot unsigned: one test a step.)
    while (static_cast<uint32_t>(*link) < static_cast<uint32_t>(slot)) {
      link = &s_.nextOfKey[static_cast<size_t>(*link)];
    }
    s_.nextOfKey[static_cast<size_t>(slot)] = *link;
    *link = slot;
    s_.due.Push(n.off, position);
    out_.Room(8);
    Delta(n.t);
    out_.U8(static_cast<uint8_t>(e.Message & 0xFF));
    out_.U8(static_cast<uint8_t>(n.key >> 4));
    out_.U8(VelocityOf(e.Track, (e.Message >> 16) & 0x7F));
  }

  // Writes the note-off of the note at position, at its off time. The reader
  // ends the note of its key in the lowest slot; when that is another one
  // (nested notes), that note goes on in this note's slot and is ended at its
  // own off time by the next note-off of the key.
  void End(size_t position) {
    const PlannedNote& n = s_.plan[position];
    const EventPack& e = events_[position];
    out_.Room(8);
    Delta(n.off);
    out_.U8(static_cast<uint8_t>(0x80 | (e.Message & 0x0F)));
    out_.U8(static_cast<uint8_t>(n.key >> 4));
    out_.U8(VelocityOf(e.Track, static_cast<int>(e.Message >> 24)));
    heldWishes_ -= n.want != 0;
    int32_t& first = s_.firstOfKey[static_cast<size_t>(n.key)];
    const int32_t lowest = first;
    first = s_.nextOfKey[static_cast<size_t>(lowest)];
    if (lowest != n.slot) {
      const int32_t other = s_.noteIn[static_cast<size_t>(lowest)];
      s_.plan[static_cast<size_t>(other)].slot = n.slot;
      s_.noteIn[static_cast<size_t>(n.slot)] = other;
      const uint64_t bit = uint64_t{1} << (n.slot % 64);
      uint64_t& wishes = s_.wishSlots[static_cast<size_t>(n.slot) / 64];
      wishes = (wishes & ~bit) | (s_.plan[static_cast<size_t>(other)].want != 0 ? bit : 0);
    }
    FreeSlot(lowest);
  }

  // Pops the notes due up to t, the earliest first, those of one off time in
  // the order of their slots.
  void PopDue(int64_t t, std::vector<size_t>& out) {
    out.clear();
    s_.due.PopUpTo(t, out, [this](auto begin, auto end) {
      std::sort(begin, end, [this](size_t a, size_t b) { return s_.plan[a].slot < s_.plan[b].slot; });
    });
  }

  void FlushDue(int64_t t) {
    if (t < s_.due.First()) {
      s_.due.Reach(t);
      return;
    }
    PopDue(t, flushed_);
    for (size_t position : flushed_) End(position);
  }

  // ---- note-ons of one time

  // The note-ons of one time, [i, end). The order of a time's note-ons and of
  // the note-offs due then decides which slot each note-on takes, and so
  // which note each note-off ends, now or later. Where nothing can hang on it
  // - one note-on and no note-off due then; or note-ons none of which strikes
  // a key that sounds (a held note of its channel and key, its note-off due
  // then or later) or a key that strikes again while it sounds, no two on one
  // key, and no note-off due then below a held note whose key strikes again
  // while it sounds - the note-offs due come first, in slot order, and the
  // note-ons follow in the song's order. Otherwise the writer replays the
  // reader's slot table over the orders the time can take (SearchRun) and
  // writes the first that ends every note by its own note-off, now and as far
  // as a look ahead can tell.
  void WriteRun(size_t i, size_t end) {
    const int64_t t = s_.plan[i].t;
    FlushDue(t - 1);
    const bool offsNow = s_.due.First() <= t;
    if ((end - i == 1) & !offsNow) {
      Take(i);
      return;
    }
    const bool strikes = StrikesMatter(i, end);
    if (!strikes & !(offsNow & (heldWishes_ > 0))) {
      FlushDue(t);
      for (size_t p = i; p < end; ++p) Take(p);
      return;
    }
    PopDue(t, dueNow_);
    if (!strikes && !WishAboveDue()) {
      for (size_t d : dueNow_) End(d);
      for (size_t p = i; p < end; ++p) Take(p);
      return;
    }
    SearchRun(i, end, t);
    for (const int32_t step : search_.best) {
      if (step >= 0) {
        Take(i + static_cast<size_t>(step));
      } else {
        End(dueNow_[static_cast<size_t>(-1 - step)]);
      }
    }
  }

  // Whether a note-on of [i, end) strikes a key that sounds or one that
  // strikes again while it sounds, or two strike one key.
  bool StrikesMatter(size_t i, size_t end) const {
    for (size_t p = i; p < end; ++p) {
      const PlannedNote& n = s_.plan[p];
      if ((n.want != 0) | (s_.firstOfKey[static_cast<size_t>(n.key)] >= 0)) return true;
      for (size_t q = i; q < p; ++q) {
        if (s_.plan[q].key == n.key) return true;
      }
    }
    return false;
  }

  // Whether a held note whose key strikes again while it sounds lies above
  // the slot of a note-off due now: whether the note-ons take that slot then
  // decides whether a slot below that note is free when its key strikes.
  bool WishAboveDue() const {
    int32_t lowest = INT32_MAX;
    for (size_t d : dueNow_) lowest = std::min(lowest, s_.plan[d].slot);
    for (size_t w = s_.wishSlots.size(); w-- > 0;) {
      if (s_.wishSlots[w] != 0) {
        return static_cast<int32_t>(w * 64 + 63 - static_cast<size_t>(std::countl_zero(s_.wishSlots[w]))) > lowest;
      }
    }
    return false;
  }

  // ---- the order of a time where it matters

  // A schedule's cost, lower first: note-offs that end another note than
  // their own (and note-ons placed so that one will), notes of the keys
  // looked after that a look ahead finds placed so that one will later, and
  // how well the slots suit the notes' wishes.
  struct Score {
    int wrong = 0;
    int later = 0;
    int64_t wish = 0;
    bool operator<(const Score& o) const { return std::tie(wrong, later, wish) < std::tie(o.wrong, o.later, o.wish); }
  };

  // A held note of the search's copy of the slot table (of a key that a
  // note-on or a note-off of the time has), or one the look ahead strikes.
  struct Held {
    int32_t slot;
    uint32_t off;
    int32_t note;  // plan position (-1: struck by the look ahead)
    int16_t key;
  };

  struct RunSearch {
    size_t first = 0;  // plan position of the time's first note-on
    int64_t t = 0;
    std::vector<Held> held;
    std::vector<uint64_t> used;    // the slot table's taken slots, a bit each
    std::vector<int32_t> steps;    // the schedule so far: note-on j of the run, or -1 - d for note-off d
    std::vector<int32_t> best;     // the best whole schedule found
    std::vector<uint8_t> placed;   // by note-on of the run
    std::vector<uint8_t> ended;    // by note-off due
    std::vector<uint8_t> plain;    // by note-on: no other note of its key is held or struck now, no wish
    std::vector<int32_t> slotOf;   // by note-on: the slot it took
    std::vector<uint32_t> rank;    // the note-ons in the order they are tried
    std::vector<int32_t> seen;     // the note-ons' slots of each schedule looked ahead from
    Score score, bestScore;
    bool found = false;
    // The best is the first placement with no note ended wrongly, not yet
    // looked ahead from: until a second such placement turns up there is no
    // choice to make (its slots and table, for when one does).
    bool pending = false;
    std::vector<int32_t> pendingSlots;
    std::vector<uint64_t> pendingUsed;
    bool ahead = false;  // some note is looked after: the later and wish parts can differ between schedules
    int nodes = 0;
    int rollouts = 0;
    // The look ahead: the keys it looks after (a bit each), how far it looks,
    // where it starts among the chunk's note-ons, its copy of the slot table,
    // the note-offs of the notes placed since the time (off << 32 | slot) and
    // the notes of the keys looked after that it strikes.
    std::vector<uint64_t> watched = std::vector<uint64_t>(kPairKeys / 64, 0);
    std::vector<int16_t> watchedKeys;
    uint32_t horizon = 0;
    uint32_t ringLast = 0;
    size_t after = 0;
    std::vector<uint64_t> rolledUsed;
    std::vector<uint32_t> pushed;
    std::vector<Held> struck;
  };

  // Steps tried per time at most, and schedules looked ahead from; the best
  // found by then is written. A look ahead plays at most kRolloutNotes
  // note-ons, those of one time kRolloutGroup at a time.
  static constexpr int kSearchNodes = 512;
  static constexpr int kRollouts = 16;
  static constexpr int kRolloutNotes = 32;
  static constexpr size_t kRolloutGroup = 8;

  bool Watched(int16_t key) const {
    return (search_.watched[static_cast<size_t>(key) / 64] >> (static_cast<size_t>(key) % 64) & 1) != 0;
  }

  void SearchRun(size_t i, size_t end, int64_t t) {
    RunSearch& r = search_;
    const size_t count = end - i;
    r.first = i;
    r.t = t;
    r.held.clear();
    auto gather = [&](int16_t key) {
      for (const Held& h : r.held) {
        if (h.key == key) return;
      }
      for (int32_t slot = s_.firstOfKey[static_cast<size_t>(key)]; slot >= 0;
           slot = s_.nextOfKey[static_cast<size_t>(slot)]) {
        const int32_t note = s_.noteIn[static_cast<size_t>(slot)];
        r.held.push_back({slot, s_.plan[static_cast<size_t>(note)].off, note, key});
      }
    };
    for (size_t p = i; p < end; ++p) gather(s_.plan[p].key);
    for (size_t d : dueNow_) gather(s_.plan[d].key);
    r.used.assign(s_.usedSlots.begin(), s_.usedSlots.end());
    r.used.resize(r.used.size() + (count + 63) / 64 + 1, 0);
    r.placed.assign(count, 0);
    r.ended.assign(dueNow_.size(), 0);
    r.slotOf.assign(count, -1);
    r.plain.assign(count, 0);
    r.rank.resize(count);
    for (size_t j = 0; j < count; ++j) {
      const PlannedNote& n = s_.plan[i + j];
      bool alone = n.want == 0;
      for (const Held& h : r.held) alone = alone && h.key != n.key;
      for (size_t q = 0; q < count && alone; ++q) alone = q == j || s_.plan[i + q].key != n.key;
      r.plain[j] = alone;
      r.rank[j] = static_cast<uint32_t>(j);
    }
    // Notes that want a low slot first, those that want a high one last.
    std::stable_sort(r.rank.begin(), r.rank.end(),
                     [&](uint32_t a, uint32_t b) { return s_.plan[i + a].want < s_.plan[i + b].want; });
    PrepareLookAhead(i, end, t);
    r.steps.clear();
    r.best.clear();
    r.seen.clear();
    r.score = Score{};
    r.found = false;
    r.pending = false;
    r.nodes = 0;
    r.rollouts = 0;
    Search(-1);
  }

  // The keys the look ahead looks after: those of the held notes and the
  // time's note-ons whose key strikes again while they sound, after now; it
  // looks until the last of them ends (and further for each note of those
  // keys it strikes whose key strikes again while it sounds), as far as the
  // due queue's ring reaches.
  void PrepareLookAhead(size_t i, size_t end, int64_t t) {
    RunSearch& r = search_;
    for (const int16_t key : r.watchedKeys) {
      r.watched[static_cast<size_t>(key) / 64] &= ~(uint64_t{1} << (static_cast<size_t>(key) % 64));
    }
    r.watchedKeys.clear();
    r.horizon = 0;
    const auto consider = [&](const PlannedNote& n) {
      if (n.want == 0 || n.nextT <= t || n.off <= t) return;
      r.horizon = std::max(r.horizon, n.off - 1);
      if (!Watched(n.key)) {
        r.watched[static_cast<size_t>(n.key) / 64] |= uint64_t{1} << (static_cast<size_t>(n.key) % 64);
        r.watchedKeys.push_back(n.key);
      }
    };
    for (size_t w = 0; w < s_.wishSlots.size(); ++w) {
      for (uint64_t bits = s_.wishSlots[w]; bits != 0; bits &= bits - 1) {
        consider(s_.plan[static_cast<size_t>(s_.noteIn[w * 64 + static_cast<size_t>(std::countr_zero(bits))])]);
      }
    }
    for (size_t p = i; p < end; ++p) consider(s_.plan[p]);
    r.ringLast = static_cast<uint32_t>(std::min<int64_t>(s_.due.RingEnd() - 1, UINT32_MAX));
    r.horizon = std::min(r.horizon, r.ringLast);
    r.ahead = r.horizon > t;
    // (The times come in order: the chunk's note-ons after this one are
    // found by walking on from the last time's.)
    while (noteAfter_ < noteCount_ && s_.notes[noteAfter_] < end) ++noteAfter_;
    r.after = noteAfter_;
  }

  int32_t SearchLowestFree() const {
    const std::vector<uint64_t>& used = search_.used;
    for (size_t w = 0;; ++w) {
      if (~used[w] != 0) return static_cast<int32_t>(w * 64 + std::countr_zero(~used[w]));
    }
  }

  // Whether note n in slot would lie on the wrong side of a held note of its
  // key (one ending earlier above it, or one ending later below it).
  bool Misplaced(const PlannedNote& n, int32_t slot) const {
    bool wrong = false;
    for (const Held& h : search_.held) {
      wrong = wrong || (h.key == n.key && ((h.off < n.off && h.slot > slot) || (h.off > n.off && h.slot < slot)));
    }
    return wrong;
  }

  // Depth first over the schedules, note-offs (in slot order) before
  // note-ons at every step, the note-ons that fit the lowest free slot before
  // those that do not, each group in rank order; a plain note-on is passed
  // over where one of the same length was tried in its place. A schedule no
  // better than the best found is left as soon as it falls behind.
  // lastEnded: the slot of the note-off just scheduled (-1: the last step was
  // none), so that note-offs next to each other come in one order only.
  void Search(int32_t lastEnded) {
    RunSearch& r = search_;
    if (r.found) {
      if (r.score.wrong > r.bestScore.wrong || (r.bestScore.wrong > 0 && r.score.wrong == r.bestScore.wrong)) return;
      if ((r.bestScore.wrong == 0 && (!r.ahead || (r.bestScore.later == 0 && !r.pending) || r.rollouts >= kRollouts)) ||
          r.nodes >= kSearchNodes) {
        return;
      }
    }
    ++r.nodes;
    const size_t count = r.placed.size();
    if (r.steps.size() == count + r.ended.size()) {
      Leaf();
      return;
    }
    // Note-offs: each in slot order among those of its key.
    for (size_t d = 0; d < r.ended.size(); ++d) {
      if (r.ended[d]) continue;
      const PlannedNote& n = s_.plan[dueNow_[d]];
      if (n.slot <= lastEnded) continue;
      bool first = true;
      for (size_t e = 0; e < d && first; ++e) first = r.ended[e] || s_.plan[dueNow_[e]].key != n.key;
      if (!first) continue;
      // The reader ends the lowest held note of the key.
      size_t own = r.held.size(), lowest = r.held.size();
      for (size_t h = 0; h < r.held.size(); ++h) {
        if (r.held[h].key != n.key) continue;
        if (r.held[h].note == static_cast<int32_t>(dueNow_[d])) own = h;
        if (lowest == r.held.size() || r.held[h].slot < r.held[lowest].slot) lowest = h;
      }
      const Held kept = r.held[own];
      const Held gone = r.held[lowest];
      const bool wrong = own != lowest;
      if (wrong) {
        r.held[own].note = gone.note;
        r.held[own].off = gone.off;
      }
      r.held[lowest] = r.held.back();
      r.held.pop_back();
      r.used[static_cast<size_t>(gone.slot) / 64] &= ~(uint64_t{1} << (gone.slot % 64));
      r.score.wrong += wrong;
      r.ended[d] = 1;
      r.steps.push_back(-1 - static_cast<int32_t>(d));
      Search(n.slot);
      r.steps.pop_back();
      r.ended[d] = 0;
      r.score.wrong -= wrong;
      r.used[static_cast<size_t>(gone.slot) / 64] |= uint64_t{1} << (gone.slot % 64);
      r.held.push_back(gone);
      std::swap(r.held[lowest], r.held.back());
      if (wrong) r.held[own] = kept;
    }
    // Note-ons: each takes the lowest free slot.
    const int32_t slot = SearchLowestFree();
    for (const bool misfits : {false, true}) {
      for (size_t k = 0; k < count; ++k) {
        const size_t j = r.rank[k];
        if (r.placed[j]) continue;
        const PlannedNote& n = s_.plan[r.first + j];
        const bool wrong = Misplaced(n, slot);
        if (wrong != misfits) continue;
        bool twin = false;
        for (size_t q = 0; q < k && r.plain[j] && !twin; ++q) {
          const size_t o = r.rank[q];
          twin = !r.placed[o] && r.plain[o] && s_.plan[r.first + o].off == n.off;
        }
        if (twin) continue;
        r.held.push_back({slot, n.off, static_cast<int32_t>(r.first + j), n.key});
        r.used[static_cast<size_t>(slot) / 64] |= uint64_t{1} << (slot % 64);
        r.score.wrong += wrong;
        r.score.wish -= static_cast<int64_t>(n.want) * slot;
        r.placed[j] = 1;
        r.slotOf[j] = slot;
        r.steps.push_back(static_cast<int32_t>(j));
        Search(-1);
        r.steps.pop_back();
        r.placed[j] = 0;
        r.score.wish += static_cast<int64_t>(n.want) * slot;
        r.score.wrong -= wrong;
        r.used[static_cast<size_t>(slot) / 64] &= ~(uint64_t{1} << (slot % 64));
        r.held.pop_back();
      }
    }
  }

  // A whole schedule: looked ahead from when it ends every note by its own
  // note-off so far (once for each placement of the note-ons: schedules that
  // differ only in where the note-offs come between them can place the
  // note-ons alike).
  void Leaf() {
    RunSearch& r = search_;
    Score s = r.score;
    if (s.wrong == 0 && r.ahead) {
      const size_t count = r.slotOf.size();
      for (size_t at = 0; at < r.seen.size(); at += count) {
        if (std::equal(r.slotOf.begin(), r.slotOf.end(), r.seen.begin() + static_cast<std::ptrdiff_t>(at))) return;
      }
      if (!r.found || r.bestScore.wrong > 0) {
        r.pending = true;
        r.pendingSlots.assign(r.slotOf.begin(), r.slotOf.end());
        r.pendingUsed.assign(r.used.begin(), r.used.end());
        r.seen.insert(r.seen.end(), r.slotOf.begin(), r.slotOf.end());
        r.found = true;
        r.bestScore = s;
        r.best = r.steps;
        return;
      }
      if (r.pending) {
        // A second placement: the first is looked ahead from now, from its
        // own slots.
        r.pending = false;
        r.slotOf.swap(r.pendingSlots);
        r.used.swap(r.pendingUsed);
        r.bestScore.later = Rollout(INT32_MAX);
        ++r.rollouts;
        r.slotOf.swap(r.pendingSlots);
        r.used.swap(r.pendingUsed);
        if (r.bestScore.later == 0) return;
      }
      if (r.rollouts >= kRollouts) {
        s.later = INT32_MAX;
      } else {
        r.seen.insert(r.seen.end(), r.slotOf.begin(), r.slotOf.end());
        s.later = Rollout(r.found && r.bestScore.wrong == 0 ? r.bestScore.later : INT32_MAX);
        ++r.rollouts;
      }
    }
    if (!r.found || s < r.bestScore) {
      r.found = true;
      r.bestScore = s;
      r.best = r.steps;
    }
  }

  // Notes of the keys looked after that the slot table a schedule leaves
  // would have ended by another note's note-off: the chunk is played on from
  // that table (at each time the note-offs due first, then the note-ons:
  // those of the keys looked after each in the lowest free slot that puts it
  // on the right side of the held notes of its key, among the lowest ones
  // and as many more as note-offs are due then, since a note-on written
  // before them finds their slots still taken; the others in the song's
  // order in the slots left) until the notes looked after have ended or
  // kRolloutNotes notes have been struck, and the notes of those keys that
  // no slot suits are counted. Stops once the count reaches bound.
  int Rollout(int bound) {
    RunSearch& r = search_;
    const size_t count = r.slotOf.size();
    std::vector<uint64_t>& used = r.rolledUsed;
    used.assign(r.used.begin(), r.used.end());
    used.push_back(0);
    // The notes placed since the time go into the due queue's ring with
    // their slots for as long as the look ahead runs (their slot entries
    // are not used before they are taken).
    std::vector<uint32_t>& pushed = r.pushed;
    pushed.clear();
    const auto enqueue = [&](size_t position, int32_t slot) {
      PlannedNote& n = s_.plan[position];
      if (!s_.due.PushInRing(n.off, position)) return;
      n.slot = slot;
      pushed.push_back(static_cast<uint32_t>(position));
    };
    for (size_t j = 0; j < count; ++j) enqueue(r.first + j, r.slotOf[j]);
    r.struck.clear();
    uint32_t horizon = r.horizon;
    int64_t freedTo = r.t;
    int misses = 0;
    const auto put = [&](size_t position, size_t slot) {
      const PlannedNote& n = s_.plan[position];
      used[slot / 64] |= uint64_t{1} << (slot % 64);
      enqueue(position, static_cast<int32_t>(slot));
      if (Watched(n.key)) {
        r.struck.push_back({static_cast<int32_t>(slot), n.off, -1, n.key});
        if (n.want != 0) horizon = std::max(horizon, std::min(n.off - 1, r.ringLast));
      }
    };
    size_t k = r.after;
    for (int played = 0; k < noteCount_ && played < kRolloutNotes && misses < bound;) {
      const uint32_t at = s_.plan[s_.notes[k]].t;
      if (at > horizon) break;
      const auto free = [&](size_t p) {
        const size_t slot = static_cast<size_t>(s_.plan[p].slot);
        used[slot / 64] &= ~(uint64_t{1} << (slot % 64));
      };
      s_.due.ForEachInRing(freedTo + 1, at - 1, free);
      // (The note-offs due now are counted: a note-on may come before them,
      // so a note looked after may take a slot above the lowest free ones.)
      size_t freedNow = 0;
      if (at > freedTo) {
        s_.due.ForEachInRing(at, at, [&](size_t p) {
          free(p);
          ++freedNow;
        });
        freedTo = at;
      }
      size_t g = k + 1;
      while (g < noteCount_ && g - k < kRolloutGroup && s_.plan[s_.notes[g]].t == at) ++g;
      if ((g == k + 1) & (freedNow == 0)) {
        const size_t position = s_.notes[k];
        size_t w = 0;
        while (~used[w] == 0) ++w;
        const size_t slot = w * 64 + static_cast<size_t>(std::countr_zero(~used[w]));
        misses += Watched(s_.plan[position].key) && !Fits(s_.plan[position], static_cast<int32_t>(slot), at);
        put(position, slot);
      } else {
        // The time's free slots (as many as its notes, and one more for each
        // note-off due now), then its notes into them: those looked after
        // each into the lowest that suits it, the others into the lowest
        // left.
        std::array<size_t, 2 * kRolloutGroup> slots;
        const size_t group = g - k;
        const size_t choice = group + std::min(freedNow, kRolloutGroup);
        for (size_t c = 0, w = 0; c < choice; ++w) {
          for (uint64_t bits = ~used[w]; bits != 0 && c < choice; bits &= bits - 1) {
            slots[c++] = w * 64 + static_cast<size_t>(std::countr_zero(bits));
          }
        }
        uint32_t taken = 0;
        for (const bool watched : {true, false}) {
          for (size_t q = k; q < g; ++q) {
            const PlannedNote& n = s_.plan[s_.notes[q]];
            if (Watched(n.key) != watched) continue;
            size_t c = 0;
            while (watched && c < choice && ((taken >> c & 1) != 0 || !Fits(n, static_cast<int32_t>(slots[c]), at))) ++c;
            if (c == choice || !watched) {
              misses += watched;
              c = static_cast<size_t>(std::countr_zero(~taken));
            }
            taken |= uint32_t{1} << c;
            put(s_.notes[q], slots[c]);
          }
        }
      }
      played += static_cast<int>(g - k);
      k = g;
    }
    for (size_t e = pushed.size(); e-- > 0;) {
      PlannedNote& n = s_.plan[pushed[e]];
      s_.due.Unpush(n.off, pushed[e]);
      n.slot = -1;
    }
    return misses;
  }

  // Whether note n (of a key looked after) in slot at time `at` lies on the
  // right side of every note of its key held then: the table's, the time's
  // and those the look ahead struck.
  bool Fits(const PlannedNote& n, int32_t slot, uint32_t at) const {
    const RunSearch& r = search_;
    const auto misfit = [&](int32_t s, uint32_t off) {
      return off > at && ((off < n.off && s > slot) || (off > n.off && s < slot));
    };
    for (int32_t s = s_.firstOfKey[static_cast<size_t>(n.key)]; s >= 0; s = s_.nextOfKey[static_cast<size_t>(s)]) {
      if (misfit(s, s_.plan[static_cast<size_t>(s_.noteIn[static_cast<size_t>(s)])].off)) return false;
    }
    for (size_t j = 0; j < r.slotOf.size(); ++j) {
      const PlannedNote& o = s_.plan[r.first + j];
      if (o.key == n.key && misfit(r.slotOf[j], o.off)) return false;
    }
    for (const Held& h : r.struck) {
      if (h.key == n.key && misfit(h.slot, h.off)) return false;
    }
    return true;
  }

  // ---- other events

  void WriteEvent(const EventPack& e, int64_t t) {
    const uint32_t msg = e.Message;
    const int status = static_cast<int>(msg & 0xFF);
    const int kind = status & 0xF0;
    out_.Room(8);
    if ((kind >= 0xA0) & (kind < 0xF0)) {
      // A channel message: two data bytes, one for program change and
      // channel pressure (chosen without a branch: irregular songs mix them).
      const bool one = (kind == 0xC0) | (kind == 0xD0);
      Delta(t);
      out_.Put(static_cast<uint32_t>(status) | (msg & (one ? 0x7F00u : 0x7F7F00u)), 3 - size_t{one});
    } else if (kind == 0xF0) {
      WriteSpecial(e, t);
    }
    // 0x8n and anything below 0x80 are left out.
  }

  // What a 0xFn event is written as, on whatever track it lies: a tempo,
  // meter or key message is that meta event (its Gate holds the value),
  // anything else refers to the bank entry in its Gate.
  static ConductorKind WrittenConductorKind(const EventPack& e) { return ConductorKindOf(e.Message); }

  void WriteSpecial(const EventPack& e, int64_t t) {
    out_.Room(16);
    const ConductorKind conductor = WrittenConductorKind(e);
    if (conductor == ConductorKind::Tempo) {
      Delta(t);
      out_.U8(0xFF);
      out_.U8(0x51);
      out_.U8(0x03);
      const uint32_t us = static_cast<uint32_t>(60000000 / ClampTempo(e.Gate));
      out_.U8(static_cast<uint8_t>(us >> 16));
      out_.U8(static_cast<uint8_t>(us >> 8));
      out_.U8(static_cast<uint8_t>(us));
      return;
    }
    if (conductor == ConductorKind::Meter) {
      const int exponent = MeterExponent(e.Gate & 0xFF);
      Delta(t);
      out_.U8(0xFF);
      out_.U8(0x58);
      out_.U8(0x04);
      out_.U8(static_cast<uint8_t>(e.Gate >> 8));
      out_.U8(static_cast<uint8_t>(exponent));
      out_.U8(static_cast<uint8_t>(96 >> exponent));
      out_.U8(8);
      return;
    }
    if (conductor == ConductorKind::Key) {
      Delta(t);
      out_.U8(0xFF);
      out_.U8(0x59);
      out_.U8(0x02);
      out_.U8(static_cast<uint8_t>((e.Gate >> 8) - 7));
      out_.U8(static_cast<uint8_t>(e.Gate & 0xFF));
      return;
    }
    const SysExPack* entry = song_.SysExEntry(e.Gate);
    if (entry == nullptr || entry->Kind < 0 || entry->Kind > 7) return;
    const int channel = song_.GetTrackChannelOrZero(e.Track);
    if (entry->Kind != kSysExDataKind) {
      out_.Room(entry->Data.size() + 24);
      ChannelPrefix(t, channel);
      out_.U8(0xFF);
      out_.U8(static_cast<uint8_t>(entry->Kind));
      out_.VarLen(static_cast<int64_t>(entry->Data.size()));
      out_.Bytes(entry->Data.View().data(), entry->Data.size());
      return;
    }
    // The whole message of a chained entry, its escapes resolved.
    const std::string stored = ReadSysExChain(song_, e.Gate);
    std::string bytes;
    bytes.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
      const uint8_t b = static_cast<uint8_t>(stored[i]);
      if (b != 0xF7) {
        bytes += static_cast<char>(b);
        continue;
      }
      if (++i >= stored.size()) break;
      const uint8_t code = static_cast<uint8_t>(stored[i]);
      if (code == 1) {
        bytes += static_cast<char>((e.Message >> 8) & 0xFF);
      } else if (code == 2) {
        bytes += static_cast<char>((e.Message >> 16) & 0xFF);
      } else if (code == 3) {
        bytes += static_cast<char>(channel);
      } else {
        bytes += static_cast<char>(code);
      }
    }
    if (bytes.empty()) return;
    out_.Room(bytes.size() + 24);
    ChannelPrefix(t, channel);
    out_.U8(0xF0);
    out_.VarLen(static_cast<int64_t>(bytes.size()));
    out_.Bytes(bytes.data() + 1, bytes.size() - 1);
    out_.U8(0xF7);
  }

  // Delta-time, then in format 0 a channel prefix and a zero delta-time.
  void ChannelPrefix(int64_t t, int channel) {
    Delta(t);
    if (format_ != 0) return;
    out_.U8(0xFF);
    out_.U8(0x20);
    out_.U8(0x01);
    out_.U8(static_cast<uint8_t>(channel));
    out_.U8(0x00);
  }

  SmfBytes out_;
  const Song& song_;
  std::span<const EventPack> events_;
  int format_;
  Divider divisor_;
  bool applyTrack_;
  SmfWriteScratch& s_;
  int64_t last_ = 0;
  std::vector<size_t> flushed_;
  std::vector<size_t> dueNow_;
  int heldWishes_ = 0;  // held notes with want != 0
  RunSearch search_;
  size_t noteCount_ = 0;  // note-ons of the chunk (s_.notes)
  size_t noteAfter_ = 0;  // the first of s_.notes after the last time searched
};

// ================================================================ parsing

// Decodes the chunks of a file into placed events and hands each to a sink
// (sink.Begin(format), then sink.Add(item, bytes) per event in file order).
// A sink changes no song, so a file refused on the way changes nothing.
template <class Sink>
class SmfParser {
 public:
  SmfParser(std::span<const uint8_t> file, const SmfPlacement& at, bool tolerant, Sink& sink)
      : r_(file), file_(file), first_(at.first), base_(at.base), tolerant_(tolerant), sink_(sink) {}

  bool Parse(std::string& error) {
    static constexpr char kHeader[4] = {'M', 'T', 'h', 'd'};
    static constexpr char kTrack[4] = {'M', 'T', 'r', 'k'};
    if (first_ >= kTrackSlots) return Refuse(error, "no free track slot");
    if (!SeekChunkId(r_, kHeader)) return Refuse(error, "no MThd header");
    r_.Skip(4);
    const int format = BE16();
    const int chunks = BE16();
    const int division = BE16();
    if (!r_.Ok()) return Refuse(error, "file ends in the header");
    if (format > 1) return Refuse(error, "format " + std::to_string(format) + " is not read");
    if (chunks > kTrackSlots - first_) return Refuse(error, "more chunks than free track slots");
    if (format == 0 && first_ + kChannelCount > kTrackSlots) {
      return Refuse(error, "fewer than 16 free track slots");
    }
    if (division == 0 || (division & 0x8000)) return Refuse(error, "SMPTE or zero division");
    format_ = format;
    division_ = division;
    // Most divisions divide 960: a multiplication then gives the same ticks.
    multiplier_ = kTicksPerQuarter % division == 0 ? kTicksPerQuarter / division : 0;
    sink_.Begin(format, file_.size());

    for (int c = 0; c < chunks; ++c) {
      if (!SeekChunkId(r_, kTrack)) {
        if (tolerant_) return true;
        return Refuse(error, "chunk " + std::to_string(c) + " missing");
      }
      const int64_t length = static_cast<int64_t>(static_cast<uint32_t>(BE16()) << 16 | BE16());
      if (!r_.Ok()) {
        if (tolerant_) return true;
        return Refuse(error, "file ends in a chunk header");
      }
      target_ = static_cast<int16_t>(first_ + (format == 1 ? c : 0));
      tick_ = base_;
      if (format == 1) Add(SmfItemKind::ChunkStart, 0, 0);
      const ChunkEnd end = ReadChunk(length, error);
      if (end == ChunkEnd::Refused) return false;
      if (end == ChunkEnd::Broken) {
        if (!tolerant_) return Refuse(error, "file ends inside chunk " + std::to_string(c));
        return true;
      }
    }
    return true;
  }

 private:
  enum class ChunkEnd { Done, Broken, Refused };

  bool Refuse(std::string& error, std::string text) {
    error = std::move(text);
    return false;
  }

  int BE16() {
    uint8_t hi = 0, lo = 0;
    r_.U8(hi);
    r_.U8(lo);
    return hi << 8 | lo;
  }

  void Add(SmfItemKind kind, uint32_t value, uint8_t type, std::string_view bytes = {}) {
    sink_.Add(SmfItem{static_cast<int32_t>(tick_), value, 0, 0, target_, kind, type}, bytes);
  }

  // A SysEx message left open by a packet without its closing F7 goes on in
  // the F7 packets that follow; any other event closes it.
  void CloseSysEx() {
    if (!sysExOpen_) return;
    const int64_t now = tick_;
    tick_ = sysExTick_;
    Add(SmfItemKind::SysEx, kSysExMessage, 0, sysEx_);
    tick_ = now;
    sysExOpen_ = false;
    sysEx_.clear();
  }

  // Appends the bytes of a packet of length n up to an F7, which ends the
  // message; the rest of the packet is skipped. True when F7 was met; ok
  // false when the file ended first.
  bool ReadSysExBytes(const uint8_t*& p, const uint8_t* end, int64_t n, bool& ok) {
    for (int64_t i = 0; i < n; ++i) {
      if (p == end) {
        ok = false;
        return false;
      }
      const uint8_t b = *p++;
      if (b == 0xF7) {
        const int64_t rest = n - i - 1;
        ok = rest <= end - p;
        if (ok) p += rest;
        return true;
      }
      sysEx_ += static_cast<char>(b);
    }
    ok = true;
    return false;
  }

  ChunkEnd ReadChunk(int64_t length, std::string& error) {
    const uint8_t* const start = file_.data() + r_.Position();
    const uint8_t* const end = file_.data() + file_.size();
    const uint8_t* p = start;
    int64_t fileTime = 0;
    int running = 0;
    for (;;) {
      int32_t delta = 0;
      if (!DecodeVarLen(p, end, delta)) return BrokenChunk();
      // Whether time moves on, and whether an event repeats the status
      // before it, is not foreseeable in most files: the common case takes
      // no branch on either.
      fileTime += delta;
      if (multiplier_ != 0) [[likely]] {
        tick_ = base_ + fileTime * multiplier_;
      } else if (delta != 0) {
        tick_ = base_ + fileTime * kTicksPerQuarter / division_;
      }
      if (tick_ > kMaxImportTick) {
        error = "event time out of range";
        return ChunkEnd::Refused;
      }
      if (p == end) return BrokenChunk();
      const uint8_t b = *p++;
      const bool repeated = b < 0x80;  // running status: b is the first data byte
      if (repeated & (running == 0)) [[unlikely]] continue;  // a data byte before any status byte
      const int status = repeated ? running : b;
      running = b - 0x80u < 0x70u ? b : running;
      if (status != 0xF7) CloseSysEx();

      if (status < 0xF0) {
        const int kind = status & 0xF0;
        if (p == end && !repeated) return BrokenChunk();
        const uint8_t next = p != end ? *p : 0;
        const uint8_t data1 = repeated ? b : next;
        p += !repeated;
        uint32_t msg = static_cast<uint32_t>(status) | uint32_t{data1} << 8;
        if (kind != 0xC0 && kind != 0xD0) {
          if (p == end) return BrokenChunk();
          msg |= uint32_t{*p++} << 16;
        }
        if (format_ == 0) target_ = static_cast<int16_t>(first_ + (status & 0x0F));
        sink_.Channel(static_cast<int32_t>(tick_), msg, target_);
      } else if (status == 0xF0 || status == 0xF7) {
        int32_t n = 0;
        if (!DecodeVarLen(p, end, n)) return BrokenChunk();
        bool ok = true;
        if (status == 0xF0) {
          sysEx_.assign(1, static_cast<char>(0xF0));
          sysExTick_ = tick_;
          sysExOpen_ = true;
          if (ReadSysExBytes(p, end, n, ok)) CloseSysEx();
        } else if (sysExOpen_) {
          if (ReadSysExBytes(p, end, n, ok)) CloseSysEx();
        } else {
          ok = n <= end - p;  // an escape: bytes sent as they stand
          if (ok) p += n;
        }
        if (!ok) return BrokenChunk();
      } else if (status == 0xFF) {
        if (p == end) return BrokenChunk();
        const uint8_t type = *p++;
        int32_t l = 0;
        if (!DecodeVarLen(p, end, l)) return BrokenChunk();
        if (type == 0x2F && l == 0) break;
        if (l > end - p) return BrokenChunk();
        const uint8_t* const bytes = p;
        p += l;
        if (type >= 1 && type <= 7) {
          const size_t kept = std::min<size_t>(static_cast<size_t>(l), kMaxTextBytes);
          Add(SmfItemKind::Text, 0, type, std::string_view(reinterpret_cast<const char*>(bytes), kept));
        } else if (type == 0x20 && l == 1) {
          if (format_ == 0) {
            if (bytes[0] >= kChannelCount) {
              error = "channel prefix " + std::to_string(bytes[0]) + " above 15";
              return ChunkEnd::Refused;
            }
            target_ = static_cast<int16_t>(first_ + bytes[0]);
          }
        } else if (type == 0x51 && l == 3) {
          const int32_t us = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
          // 0 µs per quarter is as fast as a tempo can be.
          Add(SmfItemKind::Tempo, static_cast<uint32_t>(us == 0 ? kMaxTempo : ClampTempo(60000000 / us)), 0);
        } else if (type == 0x58 && l == 4) {
          const int numerator = std::max<int>(bytes[0], 1);
          const int denominator = bytes[1] <= 5 ? 1 << bytes[1] : 4;
          Add(SmfItemKind::Meter, static_cast<uint32_t>(MakeMeter(numerator, denominator)), 0);
        } else if (type == 0x59 && l == 2) {
          Add(SmfItemKind::Key, static_cast<uint32_t>(((bytes[0] + 7) & 0xFF) << 8 | bytes[1]), 0);
        }
      }
      // Status bytes F1..FE other than F7 and FF: nothing further is read.
    }
    CloseSysEx();
    Add(SmfItemKind::ChunkEnd, 0, 0);
    const int64_t used = p - start;
    if (used != length && !tolerant_) {
      error = "chunk length " + std::to_string(length) + " but " + std::to_string(used) + " bytes read";
      return ChunkEnd::Refused;
    }
    r_.Seek(static_cast<size_t>(p - file_.data()));
    return ChunkEnd::Done;
  }

  // The file ends inside a chunk: its events so far count when broken files
  // are accepted.
  ChunkEnd BrokenChunk() {
    CloseSysEx();
    Add(SmfItemKind::ChunkEnd, 0, 0);
    return ChunkEnd::Broken;
  }

  ByteReader r_;
  std::span<const uint8_t> file_;
  int first_;
  int64_t base_;
  bool tolerant_;
  Sink& sink_;
  int format_ = 0;
  int division_ = kTicksPerQuarter;
  int64_t multiplier_ = 1;
  int64_t tick_ = 0;
  int16_t target_ = 0;
  bool sysExOpen_ = false;
  int64_t sysExTick_ = 0;
  std::string sysEx_;
};

// The sink of ParseSmf: the whole list.
class SmfItemList {
 public:
  explicit SmfItemList(SmfParse& out) : out_(out) {}
  void Begin(int format, size_t) { out_.format = format; }
  void Channel(int32_t tick, uint32_t msg, int16_t target) {
    out_.items.push_back({tick, msg, 0, 0, target, SmfItemKind::Channel, 0});
  }
  void Add(SmfItem item, std::string_view bytes) {
    if (!bytes.empty()) {
      item.offset = static_cast<uint32_t>(out_.payload.size());
      item.length = static_cast<uint32_t>(bytes.size());
      out_.payload.append(bytes);
    }
    out_.items.push_back(item);
  }

 private:
  SmfParse& out_;
};

// ================================================================ building

// Merges runs (each in tick order) into one list by tick, keeping the order
// of the runs, and within a run its order, among events of one tick; events
// of track -1 are left out. A tournament of losers over the runs' first
// events, each keyed by tick and run: every event out costs one climb from
// its run's leaf to the root, a match a level, and the events are read and
// written once, in order. Everything it needs is taken when it is set up, so
// that the merge itself cannot fail.
class RunMerger {
 public:
  // count: how many events the list holds at most.
  RunMerger(std::span<const std::span<const EventPack>> runs, size_t count) {
    out_.reserve(count);  // written once, as the events are placed (not cleared first)
    PrefaultForWrite(out_.data(), count * sizeof(EventPack));
    // The runs that hold events, in order; one empty leaf when none does.
    for (const std::span<const EventPack> run : runs) {
      if (run.empty()) continue;
      at_.push_back(run.data());
      end_.push_back(run.data() + run.size());
    }
    if (at_.empty()) {
      at_.push_back(nullptr);
      end_.push_back(nullptr);
    }
    leaves_ = at_.size();
    key_.resize(leaves_);
    for (size_t r = 0; r < leaves_; ++r) key_[r] = KeyOf(r);
    // The tree's nodes: 1 .. leaves - 1 inside (node n's children are 2n and
    // 2n + 1), leaves .. 2 leaves - 1 the runs' leaves (run r at leaves + r),
    // so that with any number of runs most climbs are floor(log2(runs)) long.
    // loser_[n]: the run that lost the match at inner node n.
    loser_.assign(leaves_, 0);
    std::vector<uint32_t> winner(2 * leaves_, 0);
    for (size_t r = 0; r < leaves_; ++r) winner[leaves_ + r] = static_cast<uint32_t>(r);
    for (size_t n = leaves_; n-- > 1;) {
      const uint32_t a = winner[2 * n], b = winner[2 * n + 1];
      const bool aWins = key_[a] < key_[b] || (key_[a] == key_[b] && a < b);
      winner[n] = aWins ? a : b;
      loser_[n] = aWins ? b : a;
    }
    first_ = winner[1];
  }

  // The merged list. `take` is called with each event in turn (but those of
  // track -1) and the list, and appends the event, as it is or changed, or
  // leaves it out (without growing the list beyond count).
  template <class Take>
  TEventList Run(Take&& take) {
    uint32_t w = first_;
    uint64_t kw = key_[w];
    while (kw != kDone) {
      const EventPack& e = *at_[w]++;
      if (e.Track >= 0) [[likely]] take(e, out_);
      // Each run is read in order, but too many runs at once for the
      // processor to see them all coming.
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at_[w]) + 16 * sizeof(EventPack)));
      kw = KeyOf(w);
      key_[w] = kw;
      for (size_t n = (leaves_ + w) >> 1; n >= 1; n >>= 1) {
        // Without branches: which run wins a match is not foreseeable.
        const uint32_t l = loser_[n];
        const uint64_t kl = key_[l];
        const uint32_t lWins = 0u - static_cast<uint32_t>(kl < kw);
        loser_[n] = (w & lWins) | (l & ~lWins);
        w ^= (w ^ l) & lWins;
        kw = kl < kw ? kl : kw;
      }
    }
    return std::move(out_);
  }

 private:
  static constexpr uint64_t kDone = UINT64_MAX;

  uint64_t KeyOf(size_t r) const {
    return at_[r] == end_[r] ? kDone : static_cast<uint64_t>(static_cast<uint32_t>(at_[r]->Tick)) << 32 | r;
  }

  TEventList out_;
  std::vector<const EventPack*> at_, end_;
  std::vector<uint64_t> key_;
  std::vector<uint32_t> loser_;
  size_t leaves_ = 0;
  uint32_t first_ = 0;
};

// The MIDI recorder's held-note slots as a file read uses them: a note-on
// takes the lowest free of the 256 slots (none free: it is dropped), and a
// note-off ends the held note of its channel and key in the lowest slot.
class HeldNoteTable {
 public:
  static constexpr int kKeys = 16 * 256;  // channel | key byte << 4
  static_assert(kHeldNoteSlots == 256);

  static int KeyOf(uint32_t msg) { return static_cast<int>((msg & 0x0F) | ((msg >> 4) & 0xFF0)); }

  // The lowest free slot, -1 when all are held.
  int FreeSlot() const {
    for (int w = 0; w < 4; ++w) {
      if (~used_[w] != 0) return w * 64 + std::countr_zero(~used_[w]);
    }
    return -1;
  }
  // The lowest slot holding a note of key, -1 when none.
  int SlotOf(int key) const {
    const uint16_t at = maskOf_[static_cast<size_t>(key)];
    if (at == 0) return -1;
    const Mask& m = masks_[at - 1u];
    for (int w = 0; w < 4; ++w) {
      if (m[w] != 0) return w * 64 + std::countr_zero(m[w]);
    }
    return -1;
  }
  void Hold(int slot, int key, uint32_t note) {
    Flip(used_, slot);
    uint16_t& at = maskOf_[static_cast<size_t>(key)];
    if (at == 0) at = TakeMask();
    Flip(masks_[at - 1u], slot);
    key_[slot] = static_cast<uint16_t>(key);
    note_[slot] = note;
  }
  // Frees a held slot; the note it held.
  uint32_t Release(int slot) {
    Flip(used_, slot);
    uint16_t& at = maskOf_[key_[slot]];
    Mask& m = masks_[at - 1u];
    Flip(m, slot);
    if ((m[0] | m[1] | m[2] | m[3]) == 0) {
      spare_[spareCount_++] = at;
      at = 0;
    }
    return note_[slot];
  }
  bool Any() const { return (used_[0] | used_[1] | used_[2] | used_[3]) != 0; }
  // The lowest held slot (call only while Any()).
  int FirstHeld() const {
    for (int w = 0;; ++w) {
      if (used_[w] != 0) return w * 64 + std::countr_zero(used_[w]);
    }
  }

 private:
  using Mask = std::array<uint64_t, 4>;
  static void Flip(Mask& m, int slot) { m[slot >> 6] ^= uint64_t{1} << (slot & 63); }

  // A clear mask for a key that holds no slot yet (its number, from 1). Every
  // key that has a mask holds a slot, so 256 masks always suffice.
  uint16_t TakeMask() {
    if (spareCount_ > 0) return spare_[--spareCount_];
    masks_[made_] = Mask{};
    return static_cast<uint16_t>(++made_);
  }

  Mask used_{};
  // The slots each key holds, kept only for keys that hold one: the key's mask
  // number (0: none), so that a reader's table is small and quick to make.
  std::array<uint16_t, kKeys> maskOf_{};
  std::array<Mask, kHeldNoteSlots> masks_;
  std::array<uint16_t, kHeldNoteSlots> spare_;  // masks given back, all clear
  int spareCount_ = 0;
  int made_ = 0;
  std::array<uint16_t, kHeldNoteSlots> key_{};
  std::array<uint32_t, kHeldNoteSlots> note_{};
};

// Builds the song's events from the decoded file, chunk by chunk, by the
// rules a recording follows (the reader once played the file into the MIDI
// recorder, and files must read as they did):
// - a note-on is held in the table above, and the note-off that ends it makes
//   one note with the length between them and the note-off's velocity (its
//   note-on's when 0); a note-on of velocity 0 is a note-off; notes still
//   held at the end of a chunk end there with their note-on's velocity;
// - events enter a chunk's list in tick order, each after those of its tick
//   that entered before it: a note enters when it ends, so it follows the
//   events of its tick that came before its note-off;
// - the chunks join the song in file order, each after the song's events of
//   its ticks.
// A chunk's list is kept as two runs. The notes that last (or end with the
// chunk) are placed at their note-on; at equal ticks they come after every
// other event of the chunk (they entered after the tick was read) and among
// themselves in the order they ended. Everything else, notes of length 0
// included, enters the other run as it comes, which is the list's order.
// The runs of all chunks, each in tick order, are merged once.
class SmfSongBuilder {
 public:
  explicit SmfSongBuilder(const SmfPlacement& at) : at_(at) { channelOf_.fill(-1); }

  // Room for as many events as a file of this size can hold (an event takes
  // two bytes at least, a note-on three), so that the lists do not grow and
  // are not copied; their untouched parts cost nothing.
  void Begin(int format, size_t fileBytes) {
    format_ = format;
    others_.Reserve(fileBytes / 2 + 1);
    notes_.Reserve(fileBytes / 3 + 1);
  }

  // The work of almost every event: inlined into the parser's loop.
  [[gnu::always_inline, gnu::flatten]] void Channel(int32_t tick, uint32_t msg, int16_t target) {
    // Format 0 puts each channel on its own track; format 1 sets the chunk's
    // track to the channel of its messages, the last one winning.
    int16_t track = target;
    if (format_ == 0) {
      track = static_cast<int16_t>(at_.first + (msg & 0x0F));
    } else {
      channelOf_[target] = static_cast<int8_t>(msg & 0x0F);
    }
    const uint32_t kind = msg & 0xF0;
    const uint32_t data2 = (msg >> 16) & 0xFF;
    if (kind == 0x80 || (kind == 0x90 && data2 == 0)) {
      const int slot = held_.SlotOf(HeldNoteTable::KeyOf(msg));
      if (slot < 0) return;
      EventPack& note = notes_[held_.Release(slot)];
      const uint32_t velocity = data2 != 0 ? data2 : (note.Message >> 16) & 0xFF;
      note.Message = (note.Message & 0xFFFFFFu) | velocity << 24;
      if (note.Tick == tick) {
        // Length 0: it enters among the other events of its tick.
        others_.Push(note);
        note.Track = -1;  // left out of the song (counted once, in its place here)
        return;
      }
      note.Gate = tick - note.Tick;
      note.Gate2 = static_cast<int32_t>(ended_++);
    } else if (kind == 0x90) {
      const int slot = held_.FreeSlot();
      if (slot < 0) return;
      held_.Hold(slot, HeldNoteTable::KeyOf(msg), static_cast<uint32_t>(notes_.size()));
      notes_.Push({tick, 0, 0, msg, track, 0});
      ++count_;
    } else {
      Other({tick, 0, 0, msg, track, 0});
    }
  }

  void Add(const SmfItem& item, std::string_view bytes) {
    switch (item.kind) {
      case SmfItemKind::ChunkStart:
        chunkTracks_.push_back(item.target);
        break;
      case SmfItemKind::SysEx:
      case SmfItemKind::Text:
        // The bank entry is known only when the song takes the file; till
        // then the gate holds the event's place in bank_.
        Other({item.tick, static_cast<int32_t>(bank_.size()), 0, kSysExMessage, item.target, 0});
        bank_.push_back({item.kind == SmfItemKind::Text, item.type, item.target, std::string(bytes), -1});
        break;
      case SmfItemKind::Tempo:
        Other({item.tick, static_cast<int32_t>(item.value), 0, kTempoMessage, kTempoTrack, 0});
        break;
      case SmfItemKind::Meter:
        Other({item.tick, static_cast<int32_t>(item.value), 0, kMeterMessage, kMeterTrack, 0});
        break;
      case SmfItemKind::Key:
        Other({item.tick, static_cast<int32_t>(item.value), static_cast<int32_t>(item.value), kKeyMessage, kKeyTrack,
               0});
        break;
      case SmfItemKind::ChunkEnd:
        EndChunk(item.tick);
        break;
      case SmfItemKind::Channel:
        Channel(item.tick, item.value, item.target);
        break;
    }
  }

  // After the last chunk: sets up the merge that puts the events in the
  // order the song takes them, with all the memory it needs (the song is not
  // touched yet).
  void Finish();
  // Puts everything into the song: tracks, bank entries, names and ports
  // first (in file order), then every event with one insert.
  void Apply(Song& song, const SmfReadOptions& options);

 private:
  struct BankEvent {
    bool text;
    uint8_t type;
    int16_t target;
    std::string bytes;
    int entry;  // in the song's bank, -1 when it is full
  };

  [[gnu::always_inline]] void Other(const EventPack& e) {
    others_.Push(e);
    ++count_;
  }

  void EndChunk(int32_t tick) {
    while (held_.Any()) {
      EventPack& note = notes_[held_.Release(held_.FirstHeld())];
      note.Message = (note.Message & 0xFFFFFFu) | (note.Message & 0xFF0000u) << 8;
      note.Gate = tick - note.Tick;
      note.Gate2 = static_cast<int32_t>(ended_++);
    }
    // Notes of one tick in the order they ended (Gate2 holds that order
    // until here).
    EventPack* const end = notes_.data() + notes_.size();
    for (EventPack* i = notes_.data() + (runEnds_.empty() ? 0 : runEnds_.back().second); i != end;) {
      EventPack* j = i + 1;
      while (j != end && j->Tick == i->Tick) ++j;
      if (j - i > 1) {
        auto byEnd = [](const EventPack& a, const EventPack& b) { return a.Gate2 < b.Gate2; };
        if (!std::is_sorted(i, j, byEnd)) std::sort(i, j, byEnd);
      }
      for (; i != j; ++i) i->Gate2 = i->Gate;
    }
    runEnds_.emplace_back(others_.size(), notes_.size());
    ended_ = 0;
    endTick_ = std::max<int64_t>(endTick_, tick);
  }

  SmfPlacement at_;
  int format_ = 0;
  HeldNoteTable held_;
  EventBlock others_;  // every chunk's other run, chunk after chunk
  EventBlock notes_;   // every chunk's run of notes, chunk after chunk
  size_t count_ = 0;   // of the events in others_ and notes_ but those left out
  std::vector<std::pair<size_t, size_t>> runEnds_;  // per chunk, where its two runs end
  uint32_t ended_ = 0;
  std::vector<BankEvent> bank_;
  std::vector<int16_t> chunkTracks_;
  std::array<int8_t, kTrackSlots> channelOf_;
  int64_t endTick_ = -1;
  std::optional<RunMerger> merger_;  // set up by Finish, run by Apply
};

void SmfSongBuilder::Finish() {
  std::vector<std::span<const EventPack>> runs;
  size_t other = 0, note = 0;
  for (const auto& [otherEnd, noteEnd] : runEnds_) {
    runs.emplace_back(others_.data() + other, otherEnd - other);
    runs.emplace_back(notes_.data() + note, noteEnd - note);
    other = otherEnd;
    note = noteEnd;
  }
  merger_.emplace(runs, count_);
}

void SmfSongBuilder::Apply(Song& song, const SmfReadOptions& options) {
  EditGuard guard(song.SequencerBusy);
  // A read switches MIDI thru off, as recording from a file always has:
  // the sounding notes are released.
  song.Owner().ReleaseAllNotes(song);
  SongSlot& live = *song.Slot(kLiveSlot);
  for (int t = kTempoTrack; t <= kKeyTrack; ++t) song.CreateTrack(t);
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  if (format_ == 0) {
    for (int c = 0; c < kChannelCount; ++c) {
      song.CreateTrack(at_.first + c);
      live.TrackHeaders[at_.first + c].Channel = static_cast<int16_t>(c);
    }
  }
  for (const int16_t track : chunkTracks_) {
    song.CreateTrack(track);
    if (channelOf_[track] >= 0) live.TrackHeaders[track].Channel = channelOf_[track];
  }
  const int64_t songEnd = song.GetSongEnd();

  // Entries are taken from the lowest free one up and none is freed here, so
  // none is free from nextFreeEntry on once the bank is full.
  int nextFreeEntry = 0;
  for (BankEvent& b : bank_) {
    int& entry = b.entry;
    while (nextFreeEntry < kSysExEntries && song.IsSysExEntryUsed(nextFreeEntry)) ++nextFreeEntry;
    if (nextFreeEntry < kSysExEntries && !b.text) {
      entry = StoreSysExChain(song, kSysExDataKind, "", b.bytes);
    } else if (nextFreeEntry < kSysExEntries) {
      entry = nextFreeEntry;
      song.SetSysExEntry(entry, b.type, "", b.bytes);
      if (options.LoadSMFText && (b.type == 3 || song.GetTrackName(b.target).empty())) {
        song.SetTrackName(b.target, b.bytes);
      }
      if (b.type == 4 && options.LoadSMFDevice && options.PortName) {
        for (int port = 0; port < 16; ++port) {
          if (options.PortName(port) == b.bytes) {
            song.SetTrackPort(b.target, port);
            break;
          }
        }
      }
    }
  }
  // The events in order, with their bank entries; where the bank is full,
  // the event is left out.
  TEventList sorted = merger_->Run([this](const EventPack& e, TEventList& list) {
    if (e.Message == kSysExMessage) [[unlikely]] {
      const int entry = bank_[static_cast<size_t>(e.Gate)].entry;
      if (entry >= 0) list.push_back({e.Tick, entry, entry, e.Message, e.Track, e.Selected});
      return;
    }
    list.push_back(e);
  });
  merger_.reset();
  others_.Free();
  notes_.Free();

  // The file's events come in unselected: only the song's own need clearing,
  // before the list grows.
  song.ClearEventSelection();
  bool mapsBuilt = false;
  const int conductorEvents = live.TrackHeaders[kTempoTrack].EventCount + live.TrackHeaders[kMeterTrack].EventCount;
  if (song.InsertEvents(std::move(sorted), false) > 0) {
    song.Owner().ResyncCursors(song);
    song.PublishTrackChanges();
    // New tempo or meter events: this builds the conductor maps.
    mapsBuilt = conductorEvents != live.TrackHeaders[kTempoTrack].EventCount + live.TrackHeaders[kMeterTrack].EventCount;
    song.CommitSongChanges();
  }
  if (format_ == 0) {
    for (int c = 0; c < kChannelCount; ++c) song.MarkTrackDataChanged(at_.first + c);
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    live.TrackHeaders[t].RecArm = 0;
    song.MarkTrackChanged(t);
  }
  if (!mapsBuilt) song.BuildConductorMaps();
  // The song ends at the end of the longest chunk: on a measure start there,
  // else at the start of the measure after the next.
  const int64_t endTick = std::max(songEnd, endTick_);
  int measure = 0, beat = 0, tickInBeat = 0;
  song.TickToMBT(endTick, measure, beat, tickInBeat);
  if (beat + tickInBeat > 1) {
    song.SetEndMeasure(measure + 1);
  } else {
    song.SetEndMeasure(std::max(1, measure - 1));
  }
  if (at_.load) {
    song.ApplyTempoEvent(kNewSongTempo);
    song.ApplyMeterEvent(kNewSongMeter);
  }
  song.CountSoloAndSelected();
}

}  // namespace

// ================================================================ public

bool IsSmfExportMode(int mode) {
  if (mode <= 0) return false;
  const int format = mode % 100 - 1;
  return (format == 0 || format == 1) &&
         std::find(kDivisors.begin(), kDivisors.end(), mode / 100) != kDivisors.end();
}

SmfWriteOptions CurrentSmfWriteOptions() { return {GetSmfExportMerge(), GetSmfExportApplyTrack()}; }

SmfReadOptions CurrentSmfReadOptions() {
  SmfReadOptions o;
  o.LoadSMFError = GetLoadSMFError();
  o.LoadSMFText = GetLoadSMFText();
  o.LoadSMFDevice = GetLoadSMFDevice();
  o.PortName = [](int port) { return LiveSong().Owner().MidiOutPortName(port); };
  return o;
}

void WriteVarLen(ByteWriter& w, int64_t value) {
  const VarLenBytes e = EncodeVarLen(value);
  w.Bytes(&e.stored, static_cast<size_t>(e.count));
}

int32_t ReadVarLen(ByteReader& r, int64_t& remaining) {
  const size_t at = r.Position();
  const std::span<const uint8_t> window = r.View(std::min<size_t>(4, r.Remaining()));
  const uint8_t* p = window.data();
  int32_t value = 0;
  const bool whole = DecodeVarLen(p, p + window.size(), value);
  const size_t used = static_cast<size_t>(p - window.data());
  remaining -= static_cast<int64_t>(used);
  if (!whole) {
    r.Fail();  // a number cut off by the end of the bytes
    return 0;
  }
  r.Seek(at + used);
  return value;
}

bool SeekChunkId(ByteReader& r, const char id[4]) {
  uint8_t window[4] = {};
  int have = 0;
  uint8_t b = 0;
  while (r.Remaining() > 0 && r.U8(b)) {
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    window[3] = b;
    if (++have >= 4 && std::memcmp(window, id, 4) == 0) return true;
  }
  return false;
}

bool WriteSmf(ByteWriter& w, const Song& song, int mode, const SmfWriteOptions& options) {
  if (!IsSmfExportMode(mode)) return false;
  const int format = mode % 100 - 1;
  const int divisor = mode / 100;

  std::array<int, kTrackSlots> chunkOf{};
  int next = 0;
  const int merge = options.Merge;
  if (format == 0) {
    chunkOf.fill(0);
    next = 1;
  } else {
    chunkOf.fill(-1);
    if (merge == 1) {
      chunkOf[0] = chunkOf[1] = chunkOf[2] = 0;
      next = 1;
    } else if (merge < 3) {
      chunkOf[0] = 0;
      chunkOf[1] = 1;
      chunkOf[2] = 2;
      next = 3;
    } else {
      chunkOf[0] = chunkOf[1] = chunkOf[2] = 0;
    }
    for (int t = kFirstMusicTrack; t < kTrackSlots; ++t) {
      if (!song.TrackExists(t)) continue;
      chunkOf[t] = next;
      if (t == merge) chunkOf[0] = chunkOf[1] = chunkOf[2] = next;
      ++next;
    }
  }
  if (next == 0) return false;

  // The song's events chunk by chunk (copies: each chunk's own together, as
  // its writer walks them), sized by the tracks' event counts; counted when
  // those do not add up.
  const TEventList& list = song.SongEvents();
  std::vector<size_t> starts(static_cast<size_t>(next) + 1, 0);
  EventBlock chunked;
  for (bool counted : {false, true}) {
    std::fill(starts.begin(), starts.end(), 0);
    if (counted) {
      for (const EventPack& e : list) {
        const int chunk = chunkOf[ChunkSlotOf(e)];
        if (chunk >= 0) ++starts[static_cast<size_t>(chunk) + 1];
      }
    } else {
      for (int t = 0; t < kTrackSlots; ++t) {
        const TrackPack* header = song.TrackHeader(t);
        if (header != nullptr && chunkOf[t] >= 0) {
          starts[static_cast<size_t>(chunkOf[t]) + 1] += static_cast<size_t>(std::max(0, header->EventCount));
        }
      }
    }
    for (size_t c = 1; c < starts.size(); ++c) starts[c] += starts[c - 1];
    chunked.Resize(starts.back());
    std::vector<size_t> at(starts.begin(), starts.end() - 1);
    bool fits = true;
    for (const EventPack& e : list) {
      const int chunk = chunkOf[ChunkSlotOf(e)];
      if (chunk < 0) continue;
      size_t& to = at[static_cast<size_t>(chunk)];
      if (to == starts[static_cast<size_t>(chunk) + 1]) {
        fits = false;
        break;
      }
      chunked[to++] = e;
    }
    for (size_t c = 0; fits && c < at.size(); ++c) fits = at[c] == starts[c + 1];
    if (fits) break;
  }

  // A file takes about six bytes a song event (a note is two file events);
  // room for eight, grown as needed (room not written costs nothing).
  w.Data().reserve(w.Size() + 1024 + starts.back() * 8 + static_cast<size_t>(next) * 16);
  w.Bytes("MThd", 4);
  PutBE(w, 6, 4);
  PutBE(w, static_cast<uint32_t>(format), 2);
  PutBE(w, static_cast<uint32_t>(next), 2);
  PutBE(w, static_cast<uint32_t>(kTicksPerQuarter / divisor), 2);
  SmfWriteScratch scratch;
  size_t largest = 0;
  for (size_t c = 0; c + 1 < starts.size(); ++c) largest = std::max(largest, starts[c + 1] - starts[c]);
  scratch.plan.reserve(largest);
  for (int c = 0; c < next; ++c) {
    w.Bytes("MTrk", 4);
    const size_t lengthAt = w.Size();
    PutBE(w, 0, 4);
    const size_t first = starts[static_cast<size_t>(c)];
    ChunkWriter(w.Data(), song, format, divisor, options.ApplyTrack, scratch)
        .Write(std::span<const EventPack>(chunked.data() + first, starts[static_cast<size_t>(c) + 1] - first));
    const uint32_t length = static_cast<uint32_t>(w.Size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) w.Data()[lengthAt + i] = static_cast<uint8_t>(length >> (8 * (3 - i)));
  }
  return true;
}

SmfPlacement PlaceSmf(const Song& song, int mode) {
  SmfPlacement at;
  at.load = mode != kSmfImportMode;
  if (at.load) return at;
  int highest = kKeyTrack;
  for (int t = kTrackSlots - 1; t >= kFirstMusicTrack; --t) {
    if (song.TrackExists(t)) {
      highest = t;
      break;
    }
  }
  at.first = highest > kKeyTrack ? highest + 2 : kFirstMusicTrack;
  int from = 1, to = 1;
  song.GetMeasureRange(from, to);
  at.base = std::max(0, song.MBTToTick(from, 1, 0));
  return at;
}

bool ParseSmf(std::span<const uint8_t> file, const SmfPlacement& at, bool tolerant, SmfParse& out,
              std::string& error) {
  SmfItemList list(out);
  return SmfParser<SmfItemList>(file, at, tolerant, list).Parse(error);
}

bool ReadSmf(std::span<const uint8_t> file, int mode, Song& song, const SmfReadOptions& options,
             std::string* error) {
  const SmfPlacement at = PlaceSmf(song, mode);
  std::string why;
  auto refuse = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // Everything that may fail, or take much memory, comes before the song is
  // touched.
  SmfSongBuilder builder(at);
  try {
    if (!SmfParser<SmfSongBuilder>(file, at, options.LoadSMFError, builder).Parse(why)) return refuse(why);
    if (LiveEngineShared().Playing.load()) return refuse("the transport is running");
    builder.Finish();
  } catch (const std::bad_alloc&) {
    return refuse("not enough memory for the file");
  }
  builder.Apply(song, options);
  return true;
}

}  // namespace tw
