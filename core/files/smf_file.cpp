#include "core/files/smf_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <queue>
#include <tuple>
#include <vector>

#include "core/edit/recorder.h"
#include "core/settings/sequencer_options.h"
#include "core/song/song_owner.h"
#include "core/song/song_model.h"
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

enum class ItemKind : uint8_t { ChunkStart, Channel, SysEx, Text, Tempo, Meter, Key, ChunkEnd };

// One event of the file, placed: its tick in the song, its target track, and
// for SysEx and text its bytes in the payload buffer.
struct SmfItem {
  int32_t tick;
  uint32_t value;  // message or conductor gate
  uint32_t offset;
  uint32_t length;
  int16_t target;
  ItemKind kind;
  uint8_t type;
};

struct SmfParse {
  int format = 0;
  std::vector<SmfItem> items;
  std::string payload;
};

class SmfParser {
 public:
  SmfParser(std::span<const uint8_t> file, int firstSlot, int64_t base, bool loadSmfError)
      : r_(file), file_(file), first_(firstSlot), base_(base), tolerant_(loadSmfError) {}

  bool Parse(SmfParse& out, std::string& error) {
    out_ = &out;
    out.items.reserve(file_.size() / 3);  // a channel message takes three or four bytes
    static constexpr char kHeader[4] = {'M', 'T', 'h', 'd'};
    static constexpr char kTrack[4] = {'M', 'T', 'r', 'k'};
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
    out.format = format;
    division_ = division;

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
      if (format == 1) Add(ItemKind::ChunkStart, 0, 0);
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

  void Add(ItemKind kind, uint32_t value, uint8_t type, std::string_view bytes = {}) {
    SmfItem item{static_cast<int32_t>(tick_), value, 0, 0, target_, kind, type};
    if (!bytes.empty()) {
      item.offset = static_cast<uint32_t>(out_->payload.size());
      item.length = static_cast<uint32_t>(bytes.size());
      out_->payload.append(bytes);
    }
    out_->items.push_back(item);
  }

  // A SysEx message left open by a packet without its closing F7 goes on in
  // the F7 packets that follow; any other event closes it.
  void CloseSysEx() {
    if (!sysExOpen_) return;
    const int32_t now = static_cast<int32_t>(tick_);
    tick_ = sysExTick_;
    Add(ItemKind::SysEx, kSysExMessage, 0, sysEx_);
    tick_ = now;
    sysExOpen_ = false;
    sysEx_.clear();
  }

  // Appends the bytes of a packet of length n up to an F7, which ends the
  // message; the rest of the packet is skipped. True when F7 was met.
  bool ReadSysExBytes(int64_t n, bool& ok) {
    for (int64_t i = 0; i < n; ++i) {
      uint8_t b = 0;
      if (!r_.U8(b)) {
        ok = false;
        return false;
      }
      if (b == 0xF7) {
        ok = r_.Skip(static_cast<size_t>(n - i - 1));
        return true;
      }
      sysEx_ += static_cast<char>(b);
    }
    ok = true;
    return false;
  }

  bool ReadBytes(int64_t n, std::string& bytes) {
    if (n < 0 || static_cast<uint64_t>(n) > r_.Remaining()) {
      r_.Fail();
      return false;
    }
    bytes.assign(reinterpret_cast<const char*>(file_.data() + r_.Position()), static_cast<size_t>(n));
    return r_.Skip(static_cast<size_t>(n));
  }

  ChunkEnd ReadChunk(int64_t length, std::string& error) {
    const size_t start = r_.Position();
    int64_t fileTime = 0;
    int running = 0;
    tick_ = base_;
    int64_t unused = 0;
    for (;;) {
      const int32_t delta = ReadVarLen(r_, unused);
      if (!r_.Ok()) return BrokenChunk();
      fileTime += delta;
      tick_ = base_ + fileTime * kTicksPerQuarter / division_;
      if (tick_ > kMaxImportTick) {
        error = "event time out of range";
        return ChunkEnd::Refused;
      }
      uint8_t b = 0;
      if (!r_.U8(b)) return BrokenChunk();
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
        if (!haveData1 && !r_.U8(data1)) return BrokenChunk();
        uint32_t msg = static_cast<uint32_t>(status) | uint32_t{data1} << 8;
        if (kind != 0xC0 && kind != 0xD0) {
          uint8_t data2 = 0;
          if (!r_.U8(data2)) return BrokenChunk();
          msg |= uint32_t{data2} << 16;
        }
        if (out_->format == 0) target_ = static_cast<int16_t>(first_ + (status & 0x0F));
        Add(ItemKind::Channel, msg, 0);
      } else if (status == 0xF0 || status == 0xF7) {
        const int32_t n = ReadVarLen(r_, unused);
        if (!r_.Ok()) return BrokenChunk();
        bool ok = true;
        if (status == 0xF0) {
          sysEx_.assign(1, static_cast<char>(0xF0));
          sysExTick_ = static_cast<int32_t>(tick_);
          sysExOpen_ = true;
          if (ReadSysExBytes(n, ok)) CloseSysEx();
        } else if (sysExOpen_) {
          if (ReadSysExBytes(n, ok)) CloseSysEx();
        } else {
          ok = r_.Skip(static_cast<size_t>(n));  // an escape: bytes sent as they stand
        }
        if (!ok) return BrokenChunk();
      } else if (status == 0xFF) {
        uint8_t type = 0;
        if (!r_.U8(type)) return BrokenChunk();
        const int32_t l = ReadVarLen(r_, unused);
        if (!r_.Ok()) return BrokenChunk();
        if (type == 0x2F && l == 0) break;
        std::string bytes;
        if (!ReadBytes(l, bytes)) return BrokenChunk();
        const auto u = [&](int i) { return static_cast<uint8_t>(bytes[i]); };
        if (type >= 1 && type <= 7) {
          if (bytes.size() > kMaxTextBytes) bytes.resize(kMaxTextBytes);
          Add(ItemKind::Text, 0, type, bytes);
        } else if (type == 0x20 && l == 1) {
          if (out_->format == 0) {
            if (u(0) >= kChannelCount) {
              error = "channel prefix " + std::to_string(u(0)) + " above 15";
              return ChunkEnd::Refused;
            }
            target_ = static_cast<int16_t>(first_ + u(0));
          }
        } else if (type == 0x51 && l == 3) {
          const int32_t us = u(0) << 16 | u(1) << 8 | u(2);
          // 0 µs per quarter is as fast as a tempo can be.
          Add(ItemKind::Tempo, static_cast<uint32_t>(us == 0 ? kMaxTempo : ClampTempo(60000000 / us)), 0);
        } else if (type == 0x58 && l == 4) {
          const int numerator = std::max<int>(u(0), 1);
          const int denominator = u(1) <= 5 ? 1 << u(1) : 4;
          Add(ItemKind::Meter, static_cast<uint32_t>(MakeMeter(numerator, denominator)), 0);
        } else if (type == 0x59 && l == 2) {
          Add(ItemKind::Key, static_cast<uint32_t>(((u(0) + 7) & 0xFF) << 8 | u(1)), 0);
        }
      }
      // Status bytes F1..FE other than F7 and FF: nothing further is read.
    }
    CloseSysEx();
    Add(ItemKind::ChunkEnd, 0, 0);
    const int64_t used = static_cast<int64_t>(r_.Position() - start);
    if (used != length && !tolerant_) {
      error = "chunk length " + std::to_string(length) + " but " + std::to_string(used) + " bytes read";
      return ChunkEnd::Refused;
    }
    return ChunkEnd::Done;
  }

  // The file ends inside a chunk: its events so far count when broken files
  // are accepted.
  ChunkEnd BrokenChunk() {
    CloseSysEx();
    Add(ItemKind::ChunkEnd, 0, 0);
    return ChunkEnd::Broken;
  }

 private:
  ByteReader r_;
  std::span<const uint8_t> file_;
  int first_;
  int64_t base_;
  bool tolerant_;
  int division_ = 960;
  int64_t tick_ = 0;
  int16_t target_ = 0;
  SmfParse* out_ = nullptr;
  bool sysExOpen_ = false;
  int32_t sysExTick_ = 0;
  std::string sysEx_;
};

// ================================================================ recording

// Closes the notes still held at the end of a chunk there (as if a note-off
// of velocity 0 came at its end-of-track event) and frees their slots.
void CloseHeldNotes(MidiRecorder& rec, Song& song, int32_t position) {
  for (int slot = 0; slot < rec.GetHeldNoteTop(); ++slot) {
    HeldNotePack note;
    if (!rec.TakeHeldNote(slot, note)) continue;
    const uint32_t release = (note.Msg >> 16) & 0xFF;
    const int32_t gate = position - note.Tick;
    AddRecordedEvent(rec, song, note.Track, note.Tick, gate, gate, (note.Msg & 0xFFFFFF) | release << 24);
  }
  rec.TrimHeldNotes();
}

void Arm(Song& song, int track) {
  // Straight into the header: "arm one track" must not disarm the others.
  song.Slot(kLiveSlot)->TrackHeaders[track].RecArm = 1;
}

// Plays the parsed file into the song through a private recorder (never the
// live one, which takes MIDI input meanwhile): in overdub mode, with thru
// off, the conductor switch on and the target tracks armed; merged at the end
// of every chunk. In format 0 the notes are recorded on the first slot, where
// notes pair by channel and key as they would on their channels' tracks, and
// then moved to the track of their channel. False, with nothing changed, when
// the recorder cannot take the overdub mode (the transport runs).
bool PlayIntoSong(const SmfParse& parse, bool load, int first, int32_t base, Song& song,
                  const SmfReadOptions& options, std::string& error) {
  EditGuard guard(song.SequencerBusy);
  MidiRecorder rec;
  if (!rec.SetRecMode(kRecOverdub)) {
    error = "the transport is running";
    return false;
  }
  rec.SetMidiThru(song, false);
  rec.SetInputQuantizeOn(false);
  rec.RecFromTick.store(base);
  rec.RecUndoSaved.store(true);
  rec.RecConductor.store(true);
  rec.SetRecording(true);

  SongSlot& live = *song.Slot(kLiveSlot);
  for (int t = kTempoTrack; t <= kKeyTrack; ++t) {
    song.CreateTrack(t);
    Arm(song, t);
  }
  song.SetTrackMute(kTempoTrack, false);
  song.SetTrackMute(kMeterTrack, false);
  if (parse.format == 0) {
    for (int c = 0; c < kChannelCount; ++c) {
      song.CreateTrack(first + c);
      live.TrackHeaders[first + c].Channel = static_cast<int16_t>(c);
      Arm(song, first + c);
    }
    rec.SetCurrentTrack(song, first);
  }
  int64_t endTick = song.GetSongEnd();
  int nextFreeEntry = 0;
  for (const SmfItem& item : parse.items) {
    const int target = item.target;
    switch (item.kind) {
      case ItemKind::ChunkStart:
        song.CreateTrack(target);
        Arm(song, target);
        rec.SetCurrentTrack(song, target);
        break;
      case ItemKind::Channel:
        if (parse.format == 1) live.TrackHeaders[target].Channel = static_cast<int16_t>(item.value & 0x0F);
        rec.RecordPosition.store(item.tick);
        RecordShortMessage(rec, song, item.value);
        break;
      case ItemKind::SysEx: {
        const std::string_view bytes(parse.payload.data() + item.offset, item.length);
        const int head = StoreSysExChain(song, kSysExDataKind, "", bytes);
        if (head >= 0) AddRecordedEvent(rec, song, target, item.tick, head, head, kSysExMessage);
        break;
      }
      case ItemKind::Text: {
        const std::string_view text(parse.payload.data() + item.offset, item.length);
        while (nextFreeEntry < kSysExEntries && song.IsSysExEntryUsed(nextFreeEntry)) ++nextFreeEntry;
        if (nextFreeEntry >= kSysExEntries) break;
        song.SetSysExEntry(nextFreeEntry, item.type, "", text);
        AddRecordedEvent(rec, song, target, item.tick, nextFreeEntry, nextFreeEntry, kSysExMessage);
        if (options.LoadSMFText && (item.type == 3 || song.GetTrackName(target).empty())) {
          song.SetTrackName(target, text);
        }
        if (item.type == 4 && options.LoadSMFDevice && options.PortName) {
          for (int port = 0; port < 16; ++port) {
            if (options.PortName(port) == text) {
              song.SetTrackPort(target, port);
              break;
            }
          }
        }
        break;
      }
      case ItemKind::Tempo:
        AddRecordedEvent(rec, song, kTempoTrack, item.tick, static_cast<int32_t>(item.value), 0, kTempoMessage);
        break;
      case ItemKind::Meter:
        AddRecordedEvent(rec, song, kMeterTrack, item.tick, static_cast<int32_t>(item.value), 0, kMeterMessage);
        break;
      case ItemKind::Key:
        AddRecordedEvent(rec, song, kKeyTrack, item.tick, static_cast<int32_t>(item.value),
                         static_cast<int32_t>(item.value), kKeyMessage);
        break;
      case ItemKind::ChunkEnd:
        CloseHeldNotes(rec, song, item.tick);
        MergeRecordedEvents(rec, song, 0);
        endTick = std::max<int64_t>(endTick, item.tick);
        break;
    }
  }
  rec.SetRecording(false);

  if (parse.format == 0) {
    // Channel messages to the track of their channel.
    for (EventPack& e : live.Events) {
      if (e.Track != first || (e.Message & 0xF0) < 0x80 || (e.Message & 0xF0) == 0xF0) continue;
      const int to = first + static_cast<int>(e.Message & 0x0F);
      if (to == first) continue;
      live.TrackHeaders[first].EventCount--;
      live.TrackHeaders[to].EventCount++;
      e.Track = static_cast<int16_t>(to);
    }
    for (int c = 0; c < kChannelCount; ++c) song.MarkTrackDataChanged(first + c);
  }
  for (int t = 0; t < kTrackSlots; ++t) {
    if (!song.TrackExists(t)) continue;
    live.TrackHeaders[t].RecArm = 0;
    song.MarkTrackChanged(t);
  }
  song.BuildConductorMaps();
  // The song ends at the end of the longest chunk: on a measure start there,
  // else at the start of the measure after the next.
  int measure = 0, beat = 0, tickInBeat = 0;
  song.TickToMBT(endTick, measure, beat, tickInBeat);
  if (beat + tickInBeat > 1) {
    song.SetEndMeasure(measure + 1);
  } else {
    song.SetEndMeasure(std::max(1, measure - 1));
  }
  if (load) {
    song.ApplyTempoEvent(kNewSongTempo);
    song.ApplyMeterEvent(kNewSongMeter);
  }
  song.CountSoloAndSelected();
  song.ClearEventSelection();
  return true;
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

bool ReadSmf(std::span<const uint8_t> file, int mode, Song& song, const SmfReadOptions& options,
             std::string* error) {
  const bool load = mode != kSmfImportMode;
  int first = kFirstMusicTrack;
  int32_t base = 0;
  if (!load) {
    int highest = kKeyTrack;
    for (int t = kTrackSlots - 1; t >= kFirstMusicTrack; --t) {
      if (song.TrackExists(t)) {
        highest = t;
        break;
      }
    }
    first = highest > kKeyTrack ? highest + 2 : kFirstMusicTrack;
    int from = 1, to = 1;
    song.GetMeasureRange(from, to);
    base = std::max(0, song.MBTToTick(from, 1, 0));
  }
  SmfParse parse;
  std::string why;
  SmfParser parser(file, first, base, options.LoadSMFError);
  if (first >= kTrackSlots || !parser.Parse(parse, why)) {
    if (error) *error = why.empty() ? "no free track slot" : why;
    return false;
  }
  if (!PlayIntoSong(parse, load, first, base, song, options, why)) {
    if (error) *error = why;
    return false;
  }
  return true;
}

}  // namespace tw
