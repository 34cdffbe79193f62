/*
 * Turns a list of notes into ScoreMark drawing commands for one score row: note heads, stems,
 * flags, beams, ties, dots, tuplet marks, accidentals, ledger lines and the rests between notes.
 * LayoutScoreRow feeds the notes to a ScoreRowLayout in the given order and then calls End. The
 * layout only walks forward: it keeps a rest cursor, a per-bar memory of the accidentals already
 * written, and a buffer of beamable pieces that is flushed one beat group at a time. GetOP, GetOP2
 * and ScorePieceLength map pitches and lengths to staff steps and value glyphs. LayoutClefAndKey
 * and TiePoints draw the clef with the key signature and turn a tie mark into a polyline.
 */
#include "midiedit/score/score_notation.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// The major scale above the tonic.
constexpr int kScoreMajorSteps[7] = {0, 2, 4, 5, 7, 9, 11};
// Letters that carry the signature's sharps and flats, in order.
constexpr int kScoreSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int kScoreFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
// Upper-staff steps of the signature's sharps and flats, in order.
constexpr int kScoreSharpSteps[7] = {10, 7, 11, 8, 5, 9, 6};
constexpr int kScoreFlatSteps[7] = {6, 9, 5, 8, 4, 7, 10};

// Note values by kind (rows) and class (columns).
constexpr int kScoreValueTicks[5][7] = {
    {90, 180, 360, 720, 1440, 2880, 5760},
    {60, 120, 240, 480, 960, 1920, 3840},
    {40, 80, 160, 320, 640, 1280, 2560},
    {24, 48, 96, 192, 384, 768, 1536},
    {105, 210, 420, 840, 1680, 3360, 6720},
};

// Rounds toward minus infinity, e.g. -7 / 2 gives -4, where plain division gives -3; b must not be
// 0.
int ScoreFloorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The result takes the sign of b, e.g. ScoreFloorMod(-1, 7) is 6.
int ScoreFloorMod(int a, int b) { return a - ScoreFloorDiv(a, b) * b; }

// The signature accidental of a letter 0..6 in key index k.
int ScoreSignatureOf(int letter, int k) {
  // Index 7 has no accidentals, and each index above it adds one sharp, so k = 9 gives the first
  // two letters of the sharp order +1. Each index below 7 adds one flat in the same way.
  if (k >= 7) {
    for (int i = 0; i < k - 7; ++i) {
      if (kScoreSharpOrder[i] == letter) return 1;
    }
    return 0;
  }
  for (int i = 0; i < 7 - k; ++i) {
    if (kScoreFlatOrder[i] == letter) return -1;
  }
  return 0;
}

// sx, sy, w, h pick the cell in the glyph sheet; x1..y2 is the target rectangle at (x, y), the
// same size as the cell.
ScoreMark ScoreGlyphMark(ScoreMark::Role role, const ScoreCell& cell, int x, int y) {
  ScoreMark m;
  m.kind = ScoreMark::Glyph;
  m.role = role;
  m.sx = cell.x;
  m.sy = cell.y;
  m.w = cell.w;
  m.h = cell.h;
  m.x1 = x;
  m.y1 = y;
  m.x2 = x + cell.w;
  m.y2 = y + cell.h;
  return m;
}

ScoreMark ScoreLineMark(ScoreMark::Role role, int x1, int y1, int x2, int y2) {
  ScoreMark m;
  m.kind = ScoreMark::Line;
  m.role = role;
  m.x1 = x1;
  m.y1 = y1;
  m.x2 = x2;
  m.y2 = y2;
  return m;
}

// One beamable piece waiting in the buffer: width is its length in pixels and group is its beat
// index. The prev fields are filled only inside DrawGroup, from the entry before it in stem order.
struct BeamPack {
  int32_t stemX = 0, headY = 0, valueClass = 0, width = 0, group = 0;
  int32_t prevX = 0, prevClass = 0, prevWidth = 0;
  bool used = false, member = false, prevContinued = false;
};

// Lays out one row; the state of the walk over the notes.
class ScoreRowLayout {
 public:
  // The lengths are clamped to at least 1 because they divide ticks later. Each memory bar starts
  // out holding the key signature's accidental for every step.
  ScoreRowLayout(const ScoreView& v, std::vector<ScoreMark>& out) : v_(v), out_(out) {
    tpp_ = std::max(1, v.ticksPerPixel);
    B_ = std::max(1, v.barLength);
    b_ = std::max(1, v.beatLength);
    g_ = std::max(1, v.grid);
    for (int bar = 0; bar < kScoreMemoryBars; ++bar) {
      for (int s = 0; s < kScoreSteps; ++s) {
        int acc = 0;
        GetOP3(StepLetter(s + kScoreLowestStep), v.key, acc);
        memory_[static_cast<size_t>(bar)][static_cast<size_t>(s)] = acc;
      }
    }
    restCursor_ = v.viewStart;
    prevStart_ = v.viewStart;
    groupCounter_ = ScoreFloorDiv(v.viewStart, b_);
  }

  void Note(const ScoreNote& n) {
    // Onsets snap to the grid before anything else, so two notes that round to the same tick count
    // as one chord.
    const int start = Rounded(n.tick);
    // The first note at or past drawEnd closes the row; End ignores later calls, so the notes
    // after it add nothing.
    if (start >= v_.drawEnd) {
      End();
      return;
    }
    // Fills the gap since the last note with rests, then draws every beam group of the beats
    // before this note.
    Rests(start);
    Beams(ScoreFloorDiv(start, b_));
    int length = Rounded(n.gate);
    if (length < g_) length = g_;
    int acc = 0, step = 0;
    // kOwnKey means the pitch belongs to the key; it is then replaced by the signature's
    // accidental for its letter, so it can be compared with the bar memory.
    GetOP(n.key, v_.key, acc, step);
    if (acc == kOwnKey) GetOP3(StepLetter(step), v_.key, acc);
    // prevBar_ stays -1 only until the first note is done.
    const bool sameChord = prevBar_ != -1 && prevStart_ == start;
    // A chord note of the same length one step below the previous head is moved 11 pixels right.
    // prevStep_ is then set to 1000, so the next step down is not moved again.
    const int offset = sameChord && prevLength_ == length && prevStep_ == step + 1 ? 11 : 0;
    const int y = v_.middleC - 6 * step;
    // The first piece of such a chord note only draws a stem up to the previous head and adds no
    // flag or beam entry.
    const bool stemToPrevious = sameChord && prevLength_ == length && prevDrawn_;
    // A chord note of another length does not join the beams of the chord's
    // first note: it keeps a flag of its own.
    const bool ownFlag = sameChord && prevLength_ != length && prevDrawn_;

    int t = start;
    int remaining = length;
    bool firstDrawn = false;
    bool first = true;
    // Each pass writes one piece that ends at a beat or bar boundary. The pieces after the first
    // are joined to it by ties.
    while (remaining > 0) {
      const int rel = t - v_.viewStart;
      const int barIndex = ScoreFloorDiv(rel, B_);
      const int p = rel - barIndex * B_;
      // GetOP2 may shorten the piece to a length the value table holds; the rest of the note is
      // then written as more tied pieces.
      int piece = ScorePieceLength(p, remaining, B_, b_);
      int cls = 0, kind = 1;
      GetOP2(piece, cls, kind, v_.grid, v_.gridColumn, v_.gridRow);
      const int drawClass = cls < 0 ? 6 : cls;  // a piece no value fits is written as a whole note
      const bool inMemory = barIndex >= 0 && barIndex < kScoreMemoryBars;
      const int memIndex = std::clamp(step - kScoreLowestStep, 0, kScoreSteps - 1);
      bool showAcc = true;
      // An accidental is shown only if this bar's memory for the step differs from it. Bars past
      // the memory never show one.
      if (inMemory && memory_[static_cast<size_t>(barIndex)][static_cast<size_t>(memIndex)] == acc) showAcc = false;
      if (!inMemory) showAcc = false;
      const int x = X(t);
      // Pieces before viewStart draw nothing, but they still update the accidental memory below.
      if (t >= v_.viewStart) {
        if (first) firstDrawn = true;
        Ledgers(x + offset, step);
        // A playing note's head takes one of 16 colour cells chosen from its track number.
        ScoreMark head = ScoreGlyphMark(ScoreMark::Head,
                                   n.playing ? PlayingHeadCell(ScoreFloorMod(n.track - 3, 16), drawClass)
                                             : HeadCell(drawClass, n.selected),
                                   x + offset - 6, y - 5);
        head.valueClass = cls;
        head.valueKind = kind;
        head.step = step;
        head.accidental = acc;
        head.tick = t;
        out_.push_back(head);
        // Class 6 is a whole note, which has no stem.
        if (drawClass < 6) {
          if (first && stemToPrevious) {
            out_.push_back(ScoreLineMark(ScoreMark::Stem, x + 6, y, x + 6, prevHeadY_));
          } else if (v_.grid <= 1 || drawClass > 3 || piece > b_ || (first && ownFlag)) {
            Flag(x + 6, y, drawClass);
          } else {
            Enter(x + 6, y, drawClass, piece / tpp_, ScoreFloorDiv(t, b_));
          }
        }
        // Kinds 0 and 4 are the table rows at 1.5 and 1.75 times row 1, written with one and two
        // dots. Kinds 2 and 3 get a triplet or quintuplet mark.
        if (kind == 0 || kind == 4) {
          // For odd steps the dot is raised by one step (6 pixels).
          const int yd = (step & 1) != 0 ? y - 6 : y;
          out_.push_back(ScoreGlyphMark(ScoreMark::Dot, kDotCell, x + offset + 11, yd + 5));
          if (kind == 4) out_.push_back(ScoreGlyphMark(ScoreMark::Dot, kDotCell, x + offset + 16, yd + 5));
        }
        if (kind == 2 || kind == 3) {
          out_.push_back(ScoreGlyphMark(ScoreMark::Tuplet, kind == 2 ? kTripletCell : kQuintupletCell, x - 2, y + 10));
        }
        if (showAcc) {
          ScoreMark a = ScoreGlyphMark(ScoreMark::Accidental, AccidentalCell(acc), x - 22, y - 31);
          a.accidental = acc;
          a.step = step;
          out_.push_back(a);
        }
      }
      // A later piece or note of the same step in this bar is compared with this accidental.
      if (inMemory) memory_[static_cast<size_t>(barIndex)][static_cast<size_t>(memIndex)] = acc;
      // A piece of 0 or less ends the loop, so it cannot run forever.
      remaining = piece <= 0 ? 0 : remaining - piece;
      prevBarReached_ = barIndex;
      if (remaining > 0 && t >= v_.viewStart) Tie(x + offset, y, step, piece / tpp_);
      t += std::max(piece, 0);
      first = false;
    }
    prevStart_ = start;
    prevLength_ = length;
    restCursor_ = start + length;
    prevBar_ = std::max(0, prevBarReached_);
    groupCounter_ = ScoreFloorDiv(start, b_);
    prevHeadY_ = y;
    // Keeps the 11-pixel shift to every other note of a run of descending seconds.
    prevStep_ = step == prevStep_ - 1 ? 1000 : step;
    prevDrawn_ = firstDrawn;
  }

  void End() {
    // Note and LayoutScoreRow may both reach End, so the second call must do nothing.
    if (ended_) return;
    ended_ = true;
    Rests(v_.drawEnd);
    // The bound goes past drawEnd's beat and past every buffered group, so Beams flushes the whole
    // buffer.
    int last = ScoreFloorDiv(v_.drawEnd, b_) + 1;
    for (const BeamPack& e : beams_) {
      if (e.used) last = std::max(last, e.group + 1);
    }
    Beams(last);
  }

 private:
  // Rounds to the nearest grid multiple, e.g. g_ = 120: 170 gives 120 and 180 gives 240.
  int Rounded(int tick) const { return (tick + g_ / 2) / g_ * g_; }
  // Converts a tick to a pixel column: ticks from viewStart divided by tpp_, plus the notes' left
  // edge.
  int X(int tick) const { return (tick - v_.viewStart) / tpp_ + v_.noteLeft; }

  void Rests(int until) {
    if (restCursor_ >= until) return;
    int t = restCursor_;
    int remaining = until - t;
    // Rests sit 6 steps (36 pixels) above middle C.
    const int y = v_.middleC - 36;
    while (remaining > 0) {
      const int rel = t - v_.viewStart;
      const int p = ScoreFloorMod(rel, B_);
      int piece = ScorePieceLength(p, remaining, B_, b_);
      int cls = 0, kind = 1;
      GetOP2(piece, cls, kind, v_.grid, v_.gridColumn, v_.gridRow);
      const int drawClass = cls < 0 ? 6 : cls;
      if (t >= v_.viewStart && piece > 0) {
        int x = X(t);
        // Half and whole rests are moved right by half their length (960 and 1920 ticks) to centre
        // them in their span.
        if (drawClass == 5) x += 960 / tpp_;
        if (drawClass == 6) x += 1920 / tpp_;
        ScoreMark r = ScoreGlyphMark(ScoreMark::Rest, RestCell(drawClass), x - 8, y - 31);
        r.valueClass = cls;
        r.valueKind = kind;
        r.tick = t;
        out_.push_back(r);
        if (kind == 0 || kind == 4) {
          out_.push_back(ScoreGlyphMark(ScoreMark::Dot, kDotCell, x + 11, y + 5));
          if (kind == 4) out_.push_back(ScoreGlyphMark(ScoreMark::Dot, kDotCell, x + 16, y + 5));
        }
        if (kind == 2 || kind == 3) {
          out_.push_back(ScoreGlyphMark(ScoreMark::Tuplet, kind == 2 ? kTripletCell : kQuintupletCell, x - 2, y + 32));
        }
      }
      if (piece <= 0) break;
      remaining -= piece;
      t += piece;
    }
    restCursor_ = until;
  }

  void Ledgers(int x, int step) {
    const int yC = v_.middleC;
    if (step == 0) out_.push_back(ScoreLineMark(ScoreMark::Ledger, x - 11, yC, x + 12, yC));
    // Each second step further out adds one line: step -12 gets one line at yC + 72, and step -14
    // gets lines at yC + 72 and yC + 84. Steps above 11 mirror this upward.
    if (step <= -12) {
      for (int i = 0; i <= (-step - 12) / 2; ++i) {
        out_.push_back(ScoreLineMark(ScoreMark::Ledger, x - 11, yC + 72 + 12 * i, x + 12, yC + 72 + 12 * i));
      }
    }
    if (step >= 12) {
      for (int i = 0; i <= (step - 12) / 2; ++i) {
        out_.push_back(ScoreLineMark(ScoreMark::Ledger, x - 11, yC - 72 - 12 * i, x + 12, yC - 72 - 12 * i));
      }
    }
  }

  // The flag hangs from the stem x, with its cell top 42 pixels above the head.
  void Flag(int stemX, int headY, int cls) {
    ScoreMark f = ScoreGlyphMark(ScoreMark::Flag, FlagCell(cls), stemX, headY - 42);
    f.valueClass = cls;
    out_.push_back(f);
  }

  // Draws two arcs 1 pixel apart for a thicker tie. Below middle C the arc opens downward under
  // the head; otherwise it arches above it.
  void Tie(int x, int y, int step, int w) {
    for (int i = 0; i < 2; ++i) {
      ScoreMark m;
      m.kind = ScoreMark::Tie;
      m.role = ScoreMark::TieArc;
      m.x1 = x;
      m.x2 = x + w;
      if (step < 0) {
        m.y1 = y - 3 + i;
        m.y2 = y + 12 + i;
        m.arcUp = false;
      } else {
        m.y1 = y - 13 - i;
        m.y2 = y + 2 - i;
        m.arcUp = true;
      }
      out_.push_back(m);
    }
  }

  void Enter(int stemX, int headY, int cls, int width, int group) {
    for (BeamPack& e : beams_) {
      if (e.used) continue;
      e = BeamPack{};
      e.used = true;
      e.stemX = stemX;
      e.headY = headY;
      e.valueClass = cls;
      e.width = width;
      e.group = group;
      return;
    }
    // With every entry in use the piece keeps no stem; the buffer is emptied
    // group by group as the row moves on.
  }

  // Draws every group from the counter up to (not including) `upTo`.
  void Beams(int upTo) {
    // Groups below groupCounter_ have already been drawn, so an earlier bound does nothing.
    if (upTo <= groupCounter_) return;
    // Pack and sort by stem x.
    std::vector<BeamPack> used;
    for (const BeamPack& e : beams_) {
      if (e.used) used.push_back(e);
    }
    std::stable_sort(used.begin(), used.end(), [](const BeamPack& a, const BeamPack& b) { return a.stemX < b.stemX; });
    // Entries at or after upTo are put back into the buffer after the flush.
    std::vector<BeamPack> keep;
    for (const BeamPack& e : used) {
      if (e.group < upTo) continue;
      keep.push_back(e);
    }
    // Groups in order; entries of groups before the counter (a tied piece
    // that ran ahead) are drawn with their own group.
    std::vector<int> groups;
    for (const BeamPack& e : used) {
      if (e.group < upTo && std::find(groups.begin(), groups.end(), e.group) == groups.end()) groups.push_back(e.group);
    }
    std::sort(groups.begin(), groups.end());
    for (int g : groups) {
      std::vector<BeamPack> members;
      for (const BeamPack& e : used) {
        if (e.group == g) members.push_back(e);
      }
      DrawGroup(members);
    }
    // The buffer is cleared and refilled from the front, so Enter finds the free slots first.
    beams_.fill(BeamPack{});
    for (size_t i = 0; i < keep.size() && i < beams_.size(); ++i) beams_[i] = keep[i];
    groupCounter_ = upTo;
  }

  // m must be sorted by stem x, so chord notes that share a stem are next to each other.
  void DrawGroup(std::vector<BeamPack>& m) {
    if (m.empty()) return;
    // Distinct stem x positions and the top (head y - 42) of each.
    std::vector<std::pair<int, int>> tops;
    // The tops list holds one entry per stem position, with the highest top (smallest y) of that
    // position.
    for (const BeamPack& e : m) {
      const int top = e.headY - 42;
      if (tops.empty() || tops.back().first != e.stemX) tops.emplace_back(e.stemX, top);
      else tops.back().second = std::min(tops.back().second, top);
    }
    // changes counts runs of equal value class. For example, 16th, eighth, 16th makes 3 runs and
    // falls back to flags.
    int changes = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (i == 0 || m[i].valueClass != m[i - 1].valueClass) ++changes;
      if (i > 0) {
        m[i].prevX = m[i - 1].stemX;
        m[i].prevClass = m[i - 1].valueClass;
        m[i].prevWidth = m[i - 1].width;
        m[i].prevContinued = i > 1 && m[i - 1].valueClass == m[i - 2].valueClass;
      }
    }
    // A lone stem position (one note or one chord) has nothing to beam to, so it gets flags too.
    if (tops.size() == 1 || changes > 2) {
      for (const BeamPack& e : m) Flag(e.stemX, e.headY, e.valueClass);
      return;
    }
    const int firstX = tops.front().first;
    int firstTop = tops.front().second;
    const int lastX = tops.back().first;
    int lastTop = tops[1].second;
    int direction = 0;  // 1 falling (y grows), -1 rising
    bool flat = false;
    int highest = std::min(firstTop, tops[1].second);
    // The beam slopes only while the tops rise or fall strictly all the way. An equal step or a
    // change of direction makes it flat at the highest top.
    for (size_t i = 1; i < tops.size(); ++i) {
      const int d = tops[i].second - tops[i - 1].second;
      highest = std::min(highest, tops[i].second);
      if (flat) continue;
      const int dir = d > 0 ? 1 : (d < 0 ? -1 : 0);
      if (dir == 0 || (direction != 0 && dir != direction)) {
        flat = true;
        continue;
      }
      direction = dir;
      lastTop = tops[i].second;
    }
    if (flat) {
      // Horizontal above every head of the group.
      for (const auto& t : tops) highest = std::min(highest, t.second);
      firstTop = lastTop = highest;
    }
    // Linear interpolation between the end tops. For example, (100, 50) to (140, 30) gives 40 at x
    // = 120.
    auto beamY = [&](int x) {
      if (lastX == firstX) return firstTop;
      return firstTop + (lastTop - firstTop) * (x - firstX) / (lastX - firstX);
    };
    auto beam = [&](int x1, int x2, int level) {
      ScoreMark b;
      b.kind = ScoreMark::Beam;
      b.role = ScoreMark::BeamBar;
      b.x1 = x1;
      b.x2 = x2;
      b.y1 = beamY(x1) + 8 * level;
      b.y2 = beamY(x2) + 8 * level;
      out_.push_back(b);
    };
    // Each stem runs from its head up to 1 pixel above the beam line.
    for (size_t i = 0; i < m.size(); ++i) {
      const BeamPack& e = m[i];
      out_.push_back(ScoreLineMark(ScoreMark::Stem, e.stemX, e.headY, e.stemX, beamY(e.stemX) - 1));
      if (i == 0) continue;
      // The shorter value of the two neighbours sets the shared beams: class 3 gives 1 and class 2
      // gives 2, each level 8 pixels lower.
      const int mm = std::max(e.valueClass, e.prevClass);
      if (e.prevX != e.stemX) {
        for (int level = 0; level < 4 - mm; ++level) beam(e.prevX, e.stemX, level);
      }
      // A stub points right, half the previous piece's width, when the previous piece was shorter.
      // For example, 16th then eighth: one full beam plus a level-1 stub from the 16th.
      if (e.prevClass < e.valueClass && !e.prevContinued) {
        for (int level = 4 - mm; level <= 3 - e.prevClass; ++level) beam(e.prevX, e.prevX + e.prevWidth / 2, level);
      }
      const bool lastEntry = i + 1 == m.size();
      // Only the last entry gets a left stub, when it is shorter than the piece before it.
      if (lastEntry && e.valueClass < e.prevClass) {
        for (int level = 4 - mm; level <= 3 - e.valueClass; ++level) beam(e.stemX - e.width / 2, e.stemX, level);
      }
    }
  }

  const ScoreView& v_;
  std::vector<ScoreMark>& out_;
  int tpp_ = 1, B_ = 3840, b_ = 960, g_ = 1;
  // memory_ holds the accidental last written for each step in each bar, counted from the bar at
  // viewStart.
  std::array<std::array<int, kScoreSteps>, kScoreMemoryBars> memory_{};
  // beams_ has fixed slots; an entry is free while used is false.
  std::array<BeamPack, kScoreBeamEntries> beams_{};
  int restCursor_ = 0;
  // prevStep_ starts at 1000, so the first note never takes the chord shift.
  int prevStart_ = 0, prevLength_ = 0, prevStep_ = 1000, prevHeadY_ = 0, prevBar_ = -1, prevBarReached_ = -1;
  bool prevDrawn_ = false;
  int groupCounter_ = 0;
  bool ended_ = false;
};

}  // namespace

int ScoreKeyIndex(int keyValue) {
  // The key index is bits 8..11; 15 counts as 7, the key without accidentals. For example, 0x0900
  // gives 9, two sharps.
  const int k = (keyValue >> 8) & 15;
  return k == 15 ? 7 : k;
}

int StepLetter(int step) { return ScoreFloorMod(step, 7); }

// A letter whose value after % 12 falls outside 0..6 leaves Accidental as it was.
void GetOP3(int Letter, int Key, int& Accidental) {
  const int letter = Letter % 12;
  if (letter < 0 || letter > 6) return;
  Accidental = ScoreSignatureOf(letter, ScoreKeyIndex(Key));
}

void GetOP(int Note, int Key, int& Accidental, int& Step) {
  const int k = ScoreKeyIndex(Key);
  // Each sharp moves the tonic up a fifth (7 semitones, 4 letters). For example, k = 9 gives tonic
  // 2 on letter 1, and k = 5 gives tonic 10 on letter 6.
  const int tonic = ScoreFloorMod(7 * (k - 7), 12);
  const int tonicLetter = ScoreFloorMod(4 * (k - 7), 7);
  const int pc = ScoreFloorMod(Note, 12);
  int letter = 0;
  int written = 0;  // the accidental the written note carries
  // The note stays kOwnKey only when its pitch class is a degree of the major scale.
  Accidental = kOwnKey;
  bool found = false;
  for (int i = 0; i < 7; ++i) {
    if ((tonic + kScoreMajorSteps[i]) % 12 == pc) {
      letter = (tonicLetter + i) % 7;
      written = ScoreSignatureOf(letter, k);
      found = true;
      break;
    }
  }
  if (!found) {
    // Sharp keys raise the degree a semitone below, flat keys lower the one
    // a semitone above.
    const bool sharpSide = k >= 7;
    // For example, in index 7, note 61 has target 0, which is letter 0 with the signature's 0 plus
    // 1, so Accidental is 1 and Step is 0.
    const int target = ScoreFloorMod(pc + (sharpSide ? -1 : 1), 12);
    for (int i = 0; i < 7; ++i) {
      if ((tonic + kScoreMajorSteps[i]) % 12 == target) {
        letter = (tonicLetter + i) % 7;
        written = ScoreSignatureOf(letter, k) + (sharpSide ? 1 : -1);
        break;
      }
    }
    Accidental = written;
  }
  // Step is the letter plus 7 per octave, and note 60 is step 0. For example, in index 9, note 66
  // is letter 3, written +1, natural 65, so Step is 3.
  const int natural = Note - written;  // the written letter without its accidental
  Step = letter + 7 * (ScoreFloorDiv(natural, 12) - 5);
}

// Length is rewritten to the length that was matched. ValueClass -1 means no value fits.
void GetOP2(int& Length, int& ValueClass, int& Kind, int grid, int gridColumn, int gridRow) {
  int unit = 0;
  int L = std::max(0, Length);
  if (grid > 1) {
    unit = grid;
  } else {
    unit = 120;
    // Without a grid, the length snaps to the nearest 120 ticks, e.g. 170 gives 120.
    L = (L + 60) / 120 * 120;
  }
  for (;;) {
    if (L == 0) {
      if (grid > 1) {
        ValueClass = gridColumn;
        Kind = gridRow;
      } else {
        ValueClass = 2;
        Kind = 1;
      }
      break;
    }
    bool hit = false;
    for (int row = 0; row < 5 && !hit; ++row) {
      for (int column = 0; column < 7; ++column) {
        if (kScoreValueTicks[row][column] == L) {
          ValueClass = column;
          Kind = row;
          hit = true;
          break;
        }
      }
    }
    if (hit) break;
    // On a miss, the unit doubles and the length is cut down to it. For example, 600 with no grid
    // becomes 480, class 3 kind 1.
    unit *= 2;
    L = L / unit * unit;
    if (L > 3840) {
      ValueClass = -1;
      Kind = 1;
      break;
    }
  }
  Length = L;
}

// Returns the next piece length at position p in the bar. Off the beat it runs to the next beat,
// e.g. p = 480, beat 960, remaining 2000 gives 480.
int ScorePieceLength(int p, int remaining, int barLength, int beatLength) {
  if (beatLength > 0 && p % beatLength != 0) return std::min(remaining, beatLength - p % beatLength);
  // On the beat, a note longer than the rest of the bar stops at the bar line.
  if (barLength - p < remaining) return barLength - p;
  // Pieces over 5759 ticks that fit in the bar are cut to 3840.
  if (remaining > 5759) return 3840;
  return remaining;
}

ScoreCell HeadCell(int valueClass, bool selected) {
  // Selected heads use the cell 80 pixels right; classes 5 and 6 use the open head 16 pixels
  // right.
  return ScoreCell{(selected ? 80 : 0) + (valueClass >= 5 ? 16 : 0), 0, 13, 11};
}

ScoreCell PlayingHeadCell(int colour, int valueClass) {
  const int i = ScoreFloorMod(colour, 16);
  // The 16 colours form a 4 by 4 block, e.g. colour 5 is at (160, 208), plus 16 for an open head.
  return ScoreCell{128 + (i % 4) * 32 + (valueClass >= 5 ? 16 : 0), 192 + (i / 4) * 16, 13, 11};
}

// Codes -2..2 map to x 0..64, with -1 at 16 and +1 at 48, the same cells the key signature uses.
ScoreCell AccidentalCell(int code) { return ScoreCell{std::clamp(code, -2, 2) * 16 + 32, 16, 16, 63}; }

ScoreCell FlagCell(int valueClass) { return ScoreCell{std::clamp(valueClass, 0, 6) * 16, 80, 16, 64}; }

ScoreCell RestCell(int valueClass) { return ScoreCell{std::clamp(valueClass, 0, 6) * 16, 144, 16, 64}; }

// Has 16 entries, the same count as PlayingHeadCell's colour index.
const std::array<uint32_t, 16> kScorePlayColours = {
    0x0000F0, 0x60A000, 0xF00000, 0x0060A0, 0xC000C0, 0xF08000, 0x0000C0, 0x008000,
    0xC00000, 0x008080, 0x900090, 0xA0A000, 0x4080C0, 0xF000A0, 0xA000F0, 0x606060,
};

// view and out must outlive the layout object, which keeps references to both.
std::vector<ScoreMark> LayoutScoreRow(const ScoreView& view, const std::vector<ScoreNote>& notes) {
  std::vector<ScoreMark> out;
  ScoreRowLayout row(view, out);
  for (const ScoreNote& n : notes) row.Note(n);
  row.End();
  return out;
}

std::vector<ScoreMark> LayoutClefAndKey(int listLeft, int middleC, int keyValue) {
  std::vector<ScoreMark> out;
  out.push_back(ScoreGlyphMark(ScoreMark::Head, kClefCell, listLeft + 12, middleC - 84));
  // The clef is placed like a head but carries the Flag role.
  out.back().role = ScoreMark::Flag;
  const int k = ScoreKeyIndex(keyValue);
  const bool sharps = k > 7;
  // Index 7 draws no accidentals, index 9 draws two sharps, and index 5 draws two flats.
  const int count = sharps ? k - 7 : 7 - k;
  for (int i = 0; i < count; ++i) {
    const int step = sharps ? kScoreSharpSteps[i] : kScoreFlatSteps[i];
    const ScoreCell cell{sharps ? 48 : 16, 16, 16, 64};
    const int x = listLeft + 54 + 10 * i;
    const int top = middleC - 6 * step - 32;
    for (int lower = 0; lower < 2; ++lower) {
      // Each accidental is drawn on the upper staff and again 84 pixels lower.
      ScoreMark m = ScoreGlyphMark(ScoreMark::Accidental, cell, x, top + 84 * lower);
      m.accidental = sharps ? 1 : -1;
      m.step = step;
      out.push_back(m);
    }
  }
  return out;
}

std::vector<std::array<int32_t, 2>> TiePoints(const ScoreMark& tie) {
  std::vector<std::array<int32_t, 2>> points;
  const double cx = (tie.x1 + tie.x2) / 2.0;
  const double cy = (tie.y1 + tie.y2) / 2.0;
  const double rx = (tie.x2 - tie.x1) / 2.0;
  const double ry = (tie.y2 - tie.y1) / 2.0;
  // A tie with no width or height gives an empty list.
  if (rx <= 0 || ry <= 0) return points;
  // From 8 pixels inside either end, along the chosen half.
  const double inner = std::clamp((rx - 8.0) / rx, -1.0, 1.0);
  const double a0 = std::acos(inner);
  const double a1 = std::acos(-inner);
  const int n = 16;
  // Takes 17 points along the upper half of the ellipse when arcUp is set, otherwise along the
  // lower half.
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (a1 - a0) * i / n;
    const double x = cx + rx * std::cos(a);
    const double y = tie.arcUp ? cy - ry * std::sin(a) : cy + ry * std::sin(a);
    points.push_back({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
  }
  return points;
}

}  // namespace tw
