#include "core/files/smf_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <queue>
#include <tuple>
#include <vector>

#include "core/edit/recorder.h"
#include "core/files/smf_file_parse.h"
#include "core/playback/engine_state.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_model.h"
#include "core/song/song_owner.h"
#include "core/song/sysex_chain.h"

namespace tw {

namespace {

constexpr std::array<int, 11> kDivisors = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20};
// Ticks beyond this are refused on import, so that tick + gate never leaves
// 32 bits anywhere in the song.
constexpr int64_t kMaxImportTick = INT32_MAX / 2;
constexpr int kMaxTextBytes = 255;

// ================================================================ writing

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

// A reader pairs a note-off with the held note of its channel and key in the
// lowest slot, and gives each new note the lowest free slot (our recorder and
// the usual readers alike). NoteSlots is that reader's slot table as the
// writer fills it: its pending note-offs, entry for slot. Where a key sounds
// again while it still sounds, the slots the notes took decide which note a
// note-off ends; the writer can steer them only by the order of the note-ons
// of one time and the note-offs due then, and picks the order under which
// every note-off ends its own note, keeping the song's order wherever that
// does. Where no order gets a note the slot it needs - one inside a longer
// note of its key with no slot free below that note, or one struck after
// slots below its key's sounding note came free (in format 0 all channels
// share the slots) - each of the two note-offs ends the other note.
constexpr int kPairKeys = 16 * 128;  // channel and written key

// A note-on of a chunk: its time, key and note-off time (in file units), and
// which slot it had better take when its key strikes again before it ends:
// -1 a low one (the next note of the key ends after it), +1 a high one (it
// ends before it), 0 either.
struct PlannedNote {
  int64_t t = 0;
  int64_t off = 0;
  int16_t key = 0;
  int8_t want = 0;
  bool isNote = false;
};

class NoteSlots {
 public:
  static constexpr size_t kMaxOrderedRun = 32;

  size_t Entries() const { return pending_.size(); }
  // Entries looked at so far, a measure of the work done.
  int64_t Work() const { return work_; }

  struct Pending {
    int track = 0;
    uint32_t message = 0;
    int key = 0;
    int64_t off = 0;
    uint32_t serial = 0;
    bool used = false;
  };

  // Takes the lowest free entry for a note.
  int Take(int track, uint32_t message, int key, int64_t off) {
    int entry = 0;
    if (!free_.empty()) {
      entry = free_.top();
      free_.pop();
    } else {
      entry = static_cast<int>(pending_.size());
      pending_.emplace_back();
    }
    pending_[entry] = {track, message, key, off, ++serial_, true};
    ++heldOfKey_[key];
    due_.push({off, entry, serial_});
    return entry;
  }

  // Writes the note-off of entry (done(note, off)); the reader ends the note
  // of its key in the lowest slot, and when that is another one (nested
  // notes), that note goes on in this note's slot. 1 when it ended another
  // note, else 0.
  template <typename Done>
  int End(int entry, Done&& done) {
    const Pending p = pending_[entry];
    done(p, p.off);
    int ended = entry;
    if (heldOfKey_[p.key] > 1) {
      work_ += entry;
      for (int i = 0; i < entry; ++i) {
        if (pending_[i].used && pending_[i].key == p.key) {
          ended = i;
          break;
        }
      }
    }
    if (ended != entry) {
      pending_[entry] = pending_[ended];
      pending_[entry].serial = ++serial_;
      due_.push({pending_[entry].off, entry, serial_});
    } else {
      pending_[entry].serial = ++serial_;  // no longer due
    }
    pending_[ended].used = false;
    --heldOfKey_[pending_[ended].key];
    free_.push(ended);
    return ended != entry ? 1 : 0;
  }

  // The note-offs due up to t (all: every one), the earliest first (ties: the
  // lowest entry). The number of them that ended another note.
  template <typename Done>
  int Flush(int64_t t, bool all, Done&& done) {
    int wrong = 0;
    while (!due_.empty() && (all || due_.top().off <= t)) {
      const Due d = due_.top();
      due_.pop();
      if (pending_[d.entry].used && pending_[d.entry].serial == d.serial) wrong += End(d.entry, done);
    }
    return wrong;
  }

  // The entries whose note-off is due at t, lowest first.
  std::vector<int> DueAt(int64_t t) const {
    std::vector<int> out;
    for (int e = 0; e < static_cast<int>(pending_.size()); ++e) {
      if (pending_[e].used && pending_[e].off == t) out.push_back(e);
    }
    return out;
  }

  // The order in which to write notes [first, last) of plan, all starting at
  // one time, so that each takes a slot between the held notes of its key
  // (above those that end before it, below those that end after it): the
  // lowest free slots are given out from the lowest up, each to the note
  // whose bounds are tightest, then by what the note wants, then by the
  // song's order.
  std::vector<size_t> Order(const std::vector<PlannedNote>& plan, size_t first, size_t last) const {
    std::vector<size_t> order;
    if (last - first > kMaxOrderedRun) {
      for (size_t i = first; i < last; ++i) order.push_back(i);
      return order;
    }
    struct Choice {
      size_t position;
      int above = -1;
      int below = INT32_MAX;
      bool done = false;
    };
    std::vector<Choice> notes;
    work_ += static_cast<int64_t>((last - first) * (last - first + pending_.size()));
    for (size_t i = first; i < last; ++i) {
      Choice c{i};
      const PlannedNote& n = plan[i];
      if (heldOfKey_[n.key] > 0) {
        for (int e = 0; e < static_cast<int>(pending_.size()); ++e) {
          const Pending& h = pending_[e];
          if (!h.used || h.key != n.key) continue;
          if (h.off < n.off) c.above = std::max(c.above, e);
          if (h.off > n.off) c.below = std::min(c.below, e);
        }
      }
      notes.push_back(c);
    }
    std::vector<int> slots;  // the lowest free ones
    for (int e = 0; e < static_cast<int>(pending_.size()) && slots.size() < notes.size(); ++e) {
      if (!pending_[e].used) slots.push_back(e);
    }
    for (int e = static_cast<int>(pending_.size()); slots.size() < notes.size(); ++e) slots.push_back(e);
    for (int slot : slots) {
      Choice* best = nullptr;
      auto rank = [&](const Choice& c) {
        return std::make_tuple(c.above >= slot, c.below, plan[c.position].want, c.position);
      };
      for (Choice& c : notes) {
        if (c.done) continue;
        // Notes of one key starting together take their slots in the order
        // they end.
        bool ready = true;
        for (const Choice& o : notes) {
          ready = ready && (o.done || plan[o.position].key != plan[c.position].key ||
                            plan[o.position].off >= plan[c.position].off);
        }
        if (ready && (best == nullptr || rank(c) < rank(*best))) best = &c;
      }
      best->done = true;
      order.push_back(best->position);
    }
    return order;
  }

  // Whether the order of notes [first, last) of one time can matter: some
  // note's key sounds, strikes again while it sounds, or starts twice at this
  // time. Runs of more than kMaxOrderedRun notes keep the song's order.
  bool Matters(const std::vector<PlannedNote>& plan, size_t first, size_t last) const {
    if (last - first > kMaxOrderedRun) return false;
    for (size_t i = first; i < last; ++i) {
      if (plan[i].want != 0 || heldOfKey_[plan[i].key] > 0) return true;
      for (size_t j = first; j < i; ++j) {
        if (plan[j].key == plan[i].key) return true;
      }
    }
    return false;
  }

 private:
  struct Due {
    int64_t off;
    int entry;
    uint32_t serial;  // an entry whose serial moved on is no longer due
    bool operator>(const Due& o) const { return off != o.off ? off > o.off : entry > o.entry; }
  };

  std::vector<Pending> pending_;
  std::array<int, kPairKeys> heldOfKey_{};
  uint32_t serial_ = 0;
  mutable int64_t work_ = 0;
  std::priority_queue<int, std::vector<int>, std::greater<int>> free_;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
};

class ChunkWriter {
 public:
  ChunkWriter(ByteWriter& w, const Song& song, int format, int divisor, bool applyTrack)
      : w_(w), song_(song), format_(format), divisor_(divisor), applyTrack_(applyTrack) {}

  void Write(const std::vector<int>& eventIndexes) {
    last_ = 0;
    const TEventList& list = song_.SongEvents();
    Plan(eventIndexes);
    for (size_t i = 0; i < eventIndexes.size();) {
      const EventPack& e = list[eventIndexes[i]];
      const int64_t t = e.Tick / divisor_;
      if (!IsNoteOnMessage(e.Message)) {
        FlushDue(t, false);
        WriteEvent(e, t);
        ++i;
        continue;
      }
      const size_t end = RunEnd(i);
      if (!slots_.Matters(plan_, i, end)) {
        FlushDue(t, false);
        for (size_t position = i; position < end; ++position) WriteNoteOn(list[eventIndexes[position]], t, position);
        i = end;
        continue;
      }
      // A time that begins with note-ons of keys struck again while they
      // sound: the note-offs due then may also follow them.
      FlushDue(t - 1, false);
      const Choice choice = Choose(i, end);
      for (int entry : choice.before) EndNote(entry);
      for (size_t position : choice.order) WriteNoteOn(list[eventIndexes[position]], t, position);
      for (int entry : choice.after) EndNote(entry);
      i = end;
    }
    FlushDue(0, true);
    Delta(std::max<int64_t>(last_, song_.GetSongEnd() / divisor_));
    w_.U8(0xFF);
    w_.U8(0x2F);
    w_.U8(0x00);
  }

 private:
  // How the note-ons of one time and the note-offs due then are written: the
  // note-offs before, the note-ons in order, the note-offs after.
  struct Choice {
    std::vector<int> before;
    std::vector<size_t> order;
    std::vector<int> after;
  };

  // Orders tried out: runs of at most this many note-ons, with at most this
  // many note-offs due at their time, and this many events looked ahead.
  static constexpr size_t kMaxTriedRun = 5;
  static constexpr size_t kMaxTriedOffs = 4;
  static constexpr size_t kMaxLookahead = 512;
  // The work a chunk may spend trying orders out, in events looked ahead:
  // this many for each event of the chunk, and a start; beyond it runs take
  // the slot table's choice untried, so that writing stays linear.
  static constexpr int64_t kLookaheadPerEvent = 64;
  static constexpr int64_t kLookaheadStart = 1 << 16;

  void Delta(int64_t t) {
    WriteVarLen(w_, t - last_);
    last_ = t;
  }

  int NoteOf(int track, uint32_t message) const {
    int key = (message >> 8) & 0x7F;
    if (applyTrack_) key = std::clamp(key + song_.GetTrackTranspose(track), 0, 127);
    return key;
  }

  void Plan(const std::vector<int>& eventIndexes) {
    const TEventList& list = song_.SongEvents();
    plan_.assign(eventIndexes.size(), PlannedNote{});
    lookahead_ = kLookaheadStart + kLookaheadPerEvent * static_cast<int64_t>(eventIndexes.size());
    // Per key, going backwards: the note met last (the first of its time) and
    // the first note of the key at a later time than that one.
    std::vector<int> nearest(kPairKeys, -1);
    std::vector<int> later(kPairKeys, -1);
    for (size_t i = eventIndexes.size(); i-- > 0;) {
      const EventPack& e = list[eventIndexes[i]];
      if (!IsNoteOnMessage(e.Message)) continue;
      PlannedNote& n = plan_[i];
      n.isNote = true;
      n.t = e.Tick / divisor_;
      n.off = std::max(0, e.Gate) / divisor_ + n.t;
      if (n.off == n.t) n.off = n.t + 1;  // never shorter than one file unit
      n.key = static_cast<int16_t>((e.Message & 0x0F) | NoteOf(e.Track, e.Message) << 4);
      if (nearest[n.key] >= 0 && plan_[nearest[n.key]].t > n.t) later[n.key] = nearest[n.key];
      nearest[n.key] = static_cast<int>(i);
      const int r = later[n.key];
      if (r >= 0 && plan_[r].t < n.off) n.want = plan_[r].off > n.off ? -1 : plan_[r].off < n.off ? 1 : 0;
    }
  }

  // The end of the run of note-ons of one time that starts at position i.
  size_t RunEnd(size_t i) const {
    size_t end = i + 1;
    while (end < plan_.size() && plan_[end].isNote && plan_[end].t == plan_[i].t) ++end;
    return end;
  }

  // The slot table's choice for the run [first, last): the note-offs due
  // first, the note-ons in its order; unless another order of a short run and
  // of the note-offs due with it ends fewer notes wrongly up to the run's
  // last note-off (the runs on the way taking the table's choice).
  Choice Choose(size_t first, size_t last) const {
    Choice best{slots_.DueAt(plan_[first].t), slots_.Order(plan_, first, last), {}};
    if (lookahead_ <= 0) return best;
    int fewest = WrongWith(best, last);
    if (fewest == 0 || last - first > kMaxTriedRun || best.before.size() > kMaxTriedOffs) return best;
    const std::vector<int> due = best.before;
    std::vector<size_t> positions(best.order);
    std::sort(positions.begin(), positions.end());
    for (uint32_t deferred = 0; deferred < (1u << due.size()) && fewest > 0 && lookahead_ > 0; ++deferred) {
      Choice tried;
      for (size_t k = 0; k < due.size(); ++k) (deferred >> k & 1 ? tried.after : tried.before).push_back(due[k]);
      tried.order = positions;
      do {
        const int wrong = WrongWith(tried, last);
        if (wrong < fewest) {
          fewest = wrong;
          best = tried;
        }
      } while (fewest > 0 && lookahead_ > 0 && std::next_permutation(tried.order.begin(), tried.order.end()));
    }
    return best;
  }

  // How many note-offs end another note than their own, from a run (ending
  // at position last) written by choice up to the run's last note-off.
  int WrongWith(const Choice& choice, size_t last) const {
    NoteSlots slots = slots_;
    const int64_t workBefore = slots.Work() - static_cast<int64_t>(slots.Entries());
    auto none = [](const NoteSlots::Pending&, int64_t) {};
    int wrong = 0;
    for (int entry : choice.before) wrong += slots.End(entry, none);
    int64_t until = 0;
    for (size_t position : choice.order) {
      slots.Take(0, 0, plan_[position].key, plan_[position].off);
      until = std::max(until, plan_[position].off);
    }
    for (int entry : choice.after) wrong += slots.End(entry, none);
    size_t seen = 0;
    for (size_t i = last; i < plan_.size() && seen < kMaxLookahead; ++seen) {
      if (!plan_[i].isNote) {
        ++i;
        continue;
      }
      if (plan_[i].t > until) break;
      wrong += slots.Flush(plan_[i].t, false, none);
      const size_t end = RunEnd(i);
      for (size_t position : slots.Order(plan_, i, end)) {
        slots.Take(0, 0, plan_[position].key, plan_[position].off);
        until = std::max(until, plan_[position].off);
      }
      i = end;
    }
    wrong += slots.Flush(until, false, none);
    lookahead_ -= static_cast<int64_t>(seen) + slots.Work() - workBefore;
    return wrong;
  }

  void WriteNoteOff(const NoteSlots::Pending& p, int64_t off) {
    Delta(off);
    int velocity = static_cast<int>(p.message >> 24);
    if (applyTrack_) velocity = std::clamp(velocity + song_.GetTrackVelocityOffset(p.track), 1, 127);
    w_.U8(static_cast<uint8_t>(0x80 | (p.message & 0x0F)));
    w_.U8(static_cast<uint8_t>(NoteOf(p.track, p.message)));
    w_.U8(Data7(velocity));
  }

  void EndNote(int entry) {
    slots_.End(entry, [this](const NoteSlots::Pending& p, int64_t off) { WriteNoteOff(p, off); });
  }

  void FlushDue(int64_t t, bool all) {
    slots_.Flush(t, all, [this](const NoteSlots::Pending& p, int64_t off) { WriteNoteOff(p, off); });
  }

  void WriteNoteOn(const EventPack& e, int64_t t, size_t position) {
    slots_.Take(e.Track, e.Message, plan_[position].key, plan_[position].off);
    int velocity = (e.Message >> 16) & 0x7F;
    if (applyTrack_) velocity = std::clamp(velocity + song_.GetTrackVelocityOffset(e.Track), 1, 127);
    Delta(t);
    w_.U8(static_cast<uint8_t>(e.Message & 0xFF));
    w_.U8(static_cast<uint8_t>(NoteOf(e.Track, e.Message)));
    w_.U8(Data7(velocity));
  }

  void WriteEvent(const EventPack& e, int64_t t) {
    const uint32_t msg = e.Message;
    const int status = static_cast<int>(msg & 0xFF);
    const int kind = status & 0xF0;
    if (kind == 0xA0 || kind == 0xB0 || kind == 0xE0) {
      Delta(t);
      w_.U8(static_cast<uint8_t>(status));
      w_.U8(Data7(msg >> 8));
      w_.U8(Data7(msg >> 16));
    } else if (kind == 0xC0 || kind == 0xD0) {
      Delta(t);
      w_.U8(static_cast<uint8_t>(status));
      w_.U8(Data7(msg >> 8));
    } else if (kind == 0xF0) {
      WriteSpecial(e, t);
    }
    // 0x8n and anything below 0x80 are left out.
  }

  void WriteSpecial(const EventPack& e, int64_t t) {
    if (e.Track == kTempoTrack) {
      Delta(t);
      w_.U8(0xFF);
      w_.U8(0x51);
      w_.U8(0x03);
      PutBE(w_, static_cast<uint32_t>(60000000 / ClampTempo(e.Gate)), 3);
      return;
    }
    if (e.Track == kMeterTrack) {
      const int exponent = MeterExponent(e.Gate & 0xFF);
      Delta(t);
      w_.U8(0xFF);
      w_.U8(0x58);
      w_.U8(0x04);
      w_.U8(static_cast<uint8_t>(e.Gate >> 8));
      w_.U8(static_cast<uint8_t>(exponent));
      w_.U8(static_cast<uint8_t>(96 >> exponent));
      w_.U8(8);
      return;
    }
    if (e.Track == kKeyTrack) {
      Delta(t);
      w_.U8(0xFF);
      w_.U8(0x59);
      w_.U8(0x02);
      w_.U8(static_cast<uint8_t>((e.Gate >> 8) - 7));
      w_.U8(static_cast<uint8_t>(e.Gate & 0xFF));
      return;
    }
    const SysExPack* entry = song_.SysExEntry(e.Gate);
    if (entry == nullptr || entry->Kind < 0 || entry->Kind > 7) return;
    const int channel = song_.GetTrackChannelOrZero(e.Track);
    if (entry->Kind != kSysExDataKind) {
      ChannelPrefix(t, channel);
      w_.U8(0xFF);
      w_.U8(static_cast<uint8_t>(entry->Kind));
      WriteVarLen(w_, entry->Data.size());
      w_.Bytes(entry->Data.View().data(), entry->Data.size());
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
    ChannelPrefix(t, channel);
    w_.U8(0xF0);
    WriteVarLen(w_, static_cast<int64_t>(bytes.size()));
    w_.Bytes(bytes.data() + 1, bytes.size() - 1);
    w_.U8(0xF7);
  }

  // Delta-time, then in format 0 a channel prefix and a zero delta-time.
  void ChannelPrefix(int64_t t, int channel) {
    Delta(t);
    if (format_ != 0) return;
    w_.U8(0xFF);
    w_.U8(0x20);
    w_.U8(0x01);
    w_.U8(static_cast<uint8_t>(channel));
    w_.U8(0x00);
  }

  ByteWriter& w_;
  const Song& song_;
  int format_;
  int divisor_;
  bool applyTrack_;
  int64_t last_ = 0;
  std::vector<PlannedNote> plan_;  // by position in the chunk
  mutable int64_t lookahead_ = 0;  // work left for trying orders out
  NoteSlots slots_;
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

  // ReadVarLen on the chunk's bytes: false when the file ends first.
  static bool VarLen(const uint8_t*& p, const uint8_t* end, int32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p == end) return false;
      const uint8_t b = *p++;
      value = value << 7 | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    return true;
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
      if (!VarLen(p, end, delta)) return BrokenChunk();
      if (delta != 0) {
        fileTime += delta;
        tick_ = base_ + (multiplier_ != 0 ? fileTime * multiplier_ : fileTime * kTicksPerQuarter / division_);
      }
      if (tick_ > kMaxImportTick) {
        error = "event time out of range";
        return ChunkEnd::Refused;
      }
      if (p == end) return BrokenChunk();
      const uint8_t b = *p++;
      int status = b;
      uint8_t data1 = 0;
      bool haveData1 = false;
      if (b < 0x80) {
        if (running == 0) continue;  // a data byte before any status byte
        status = running;
        data1 = b;
        haveData1 = true;
      } else if (b < 0xF0) {
        running = b;
      }
      if (status != 0xF7) CloseSysEx();

      if (status < 0xF0) {
        const int kind = status & 0xF0;
        if (!haveData1) {
          if (p == end) return BrokenChunk();
          data1 = *p++;
        }
        uint32_t msg = static_cast<uint32_t>(status) | uint32_t{data1} << 8;
        if (kind != 0xC0 && kind != 0xD0) {
          if (p == end) return BrokenChunk();
          msg |= uint32_t{*p++} << 16;
        }
        if (format_ == 0) target_ = static_cast<int16_t>(first_ + (status & 0x0F));
        sink_.Channel(static_cast<int32_t>(tick_), msg, target_);
      } else if (status == 0xF0 || status == 0xF7) {
        int32_t n = 0;
        if (!VarLen(p, end, n)) return BrokenChunk();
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
        if (!VarLen(p, end, l)) return BrokenChunk();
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

// A list of events in memory that is not cleared first (only what is
// written is touched), for the reader's working lists.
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
  }
  void Resize(size_t n) {
    Reserve(n);
    size_ = n;
  }
  void Push(const EventPack& e) {
    if (size_ == capacity_) [[unlikely]] Reserve(capacity_ * 2 + 16);
    data_[size_++] = e;
  }
  void Free() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  EventPack& operator[](size_t i) { return data_[i]; }
  EventPack* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  EventPack* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The tick of every event counted by digit as the events come, for the sort.
class TickDigits {
 public:
  static constexpr int kBits = 12;
  static constexpr int kDigits = 3;  // ticks stay below 2^31
  static constexpr uint32_t kMask = (1u << kBits) - 1;
  using Table = std::array<uint32_t, (1u << kBits) + 1>;

  TickDigits() : start_(kDigits) {
    for (Table& t : start_) t.fill(0);
  }
  // by: 1 for an event that comes, -1 for one that is left out after all.
  void Count(int32_t tick, int by = 1) {
    const uint32_t t = static_cast<uint32_t>(tick);
    const uint32_t step = static_cast<uint32_t>(by);  // modulo 2^32
    start_[0][(t & kMask) + 1] += step;
    start_[1][(t >> kBits & kMask) + 1] += step;
    start_[2][(t >> 2 * kBits) + 1] += step;
    total_ += step;
  }
  uint32_t Total() const { return total_; }
  // The first position of each digit value, per digit.
  std::vector<Table>& Starts() {
    for (Table& t : start_) {
      for (size_t d = 1; d < t.size(); ++d) t[d] += t[d - 1];
    }
    return start_;
  }

 private:
  std::vector<Table> start_;
  uint32_t total_ = 0;
};

// Sorts the events of runs (each in tick order) by tick, keeping the order
// of the runs, and within a run its order, among events of one tick; events
// of track -1 are left out (the digits counted all others). A radix sort on
// the ticks, twelve bits a pass, skipping the passes that would move nothing.
// `reuse` may hold one of the runs: the first pass has read them all before
// the list is written, and it becomes the sorted list when it can.
TEventList SortRuns(const std::vector<std::span<const EventPack>>& runs, TickDigits& digits, TEventList& reuse) {
  const uint32_t count = digits.Total();
  std::vector<TickDigits::Table>& start = digits.Starts();
  std::vector<int> moving = {0};
  for (int digit = 1; digit < TickDigits::kDigits; ++digit) {
    // One value of this digit for all: nothing moves.
    const auto all = std::find(start[digit].begin(), start[digit].end(), count);
    if (all != start[digit].begin() && *(all - 1) != 0) moving.push_back(digit);
  }
  // The pass before the last writes a block of its own (not cleared first).
  EventBlock block;
  TEventList sorted, middle;
  std::vector<EventPack*> targets;
  if (moving.size() == 1) {
    sorted.resize(count);
    targets = {sorted.data()};
  } else {
    block.Resize(count);
    if (moving.size() == 3) {
      middle.resize(count);
      targets = {middle.data(), block.data()};
    } else {
      targets = {block.data()};
    }
  }
  EventPack* to = targets[0];
  TickDigits::Table& first = start[0];
  for (const std::span<const EventPack> run : runs) {
    for (const EventPack& e : run) {
      if (e.Track >= 0) to[first[static_cast<uint32_t>(e.Tick) & TickDigits::kMask]++] = e;
    }
  }
  if (moving.size() > 1) {
    reuse.resize(count);
    targets.push_back(reuse.data());
  }
  for (size_t pass = 1; pass < moving.size(); ++pass) {
    const EventPack* from = targets[pass - 1];
    to = targets[pass];
    TickDigits::Table& at = start[moving[pass]];
    const int shift = moving[pass] * TickDigits::kBits;
    for (uint32_t i = 0; i < count; ++i) {
      const EventPack& e = from[i];
      to[at[static_cast<uint32_t>(e.Tick) >> shift & TickDigits::kMask]++] = e;
    }
  }
  return moving.size() == 1 ? std::move(sorted) : std::move(reuse);
}

// The MIDI recorder's held-note slots as a file read uses them: a note-on
// takes the lowest free of the 256 slots (none free: it is dropped), and a
// note-off ends the held note of its channel and key in the lowest slot.
class HeldNoteTable {
 public:
  static constexpr int kKeys = 16 * 256;  // channel | key byte << 4
  static_assert(kHeldNoteSlots == 256);

  HeldNoteTable() : ofKey_(kKeys) {}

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
    const Mask& m = ofKey_[key];
    for (int w = 0; w < 4; ++w) {
      if (m[w] != 0) return w * 64 + std::countr_zero(m[w]);
    }
    return -1;
  }
  void Hold(int slot, int key, uint32_t note) {
    Flip(used_, slot);
    Flip(ofKey_[key], slot);
    key_[slot] = static_cast<uint16_t>(key);
    note_[slot] = note;
  }
  // Frees a held slot; the note it held.
  uint32_t Release(int slot) {
    Flip(used_, slot);
    Flip(ofKey_[key_[slot]], slot);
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

  Mask used_{};
  std::vector<Mask> ofKey_;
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
// The runs of all chunks are sorted together once.
class SmfSongBuilder {
 public:
  explicit SmfSongBuilder(const SmfPlacement& at) : at_(at) { channelOf_.fill(-1); }

  // Room for as many events as a file of this size can hold (an event takes
  // two bytes at least, a note-on three), so that the lists do not grow and
  // are not copied; their untouched parts cost nothing.
  void Begin(int format, size_t fileBytes) {
    format_ = format;
    others_.reserve(fileBytes / 2 + 1);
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
        others_.push_back(note);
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
      digits_.Count(tick);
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
        bank_.push_back({item.kind == SmfItemKind::Text, item.type, item.target, std::string(bytes), 0});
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

  // After the last chunk: puts the events in the order the song takes them
  // (the song is not touched yet).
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
    size_t at;  // its event in sorted_
  };

  [[gnu::always_inline]] void Other(const EventPack& e) {
    others_.push_back(e);
    digits_.Count(e.Tick);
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
  TEventList others_;  // every chunk's other run, chunk after chunk
  EventBlock notes_;   // every chunk's run of notes, chunk after chunk
  TickDigits digits_;  // of every event in others_ and notes_ but those left out
  std::vector<std::pair<size_t, size_t>> runEnds_;  // per chunk, where its two runs end
  uint32_t ended_ = 0;
  std::vector<BankEvent> bank_;
  std::vector<int16_t> chunkTracks_;
  std::array<int8_t, kTrackSlots> channelOf_;
  int64_t endTick_ = -1;
  TEventList sorted_;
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
  sorted_ = SortRuns(runs, digits_, others_);
  TEventList().swap(others_);
  notes_.Free();
  // Where the bank's events went (their gate holds their place in bank_).
  size_t found = 0;
  for (size_t i = 0; i < sorted_.size() && found < bank_.size(); ++i) {
    if (sorted_[i].Message != kSysExMessage) continue;
    bank_[static_cast<size_t>(sorted_[i].Gate)].at = i;
    ++found;
  }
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
  for (const BankEvent& b : bank_) {
    int entry = -1;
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
    EventPack& e = sorted_[b.at];
    e.Gate = e.Gate2 = entry;
    if (entry < 0) e.Track = -1;  // the bank is full: the event is left out (by InsertEvents)
  }

  bool mapsBuilt = false;
  const int conductorEvents = live.TrackHeaders[kTempoTrack].EventCount + live.TrackHeaders[kMeterTrack].EventCount;
  if (song.InsertEvents(std::move(sorted_), false) > 0) {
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
  song.ClearEventSelection();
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
  const uint32_t v = static_cast<uint32_t>(value);
  if (value < 0x80) {
    w.U8(static_cast<uint8_t>(v & 0x7F));
    return;
  }
  int bytes = value < 0x4000 ? 2 : (value < 0x200000 ? 3 : 4);
  for (int i = bytes - 1; i >= 0; --i) {
    const uint8_t b = static_cast<uint8_t>((v >> (7 * i)) & 0x7F);
    w.U8(i > 0 ? (b | 0x80) : b);
  }
}

int32_t ReadVarLen(ByteReader& r, int64_t& remaining) {
  int32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!r.U8(b)) return 0;
    --remaining;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) break;
  }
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

  std::vector<std::vector<int>> events(static_cast<size_t>(next));
  const TEventList& list = song.SongEvents();
  for (size_t i = 0; i < list.size(); ++i) {
    const int chunk = chunkOf[list[i].Track];
    if (chunk >= 0) events[chunk].push_back(static_cast<int>(i));
  }

  w.Bytes("MThd", 4);
  PutBE(w, 6, 4);
  PutBE(w, static_cast<uint32_t>(format), 2);
  PutBE(w, static_cast<uint32_t>(next), 2);
  PutBE(w, static_cast<uint32_t>(kTicksPerQuarter / divisor), 2);
  for (int c = 0; c < next; ++c) {
    w.Bytes("MTrk", 4);
    const size_t lengthAt = w.Size();
    PutBE(w, 0, 4);
    ChunkWriter(w, song, format, divisor, options.ApplyTrack).Write(events[c]);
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
