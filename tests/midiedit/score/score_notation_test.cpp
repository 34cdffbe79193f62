// How the score writes notes: names and staff steps under every key, the key
// signature's accidentals, note values of lengths, the pieces of a run, and
// the layout of a staff row (rests, ties, accidentals through the bar,
// chords, beams and flags).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "midiedit/score/score_notation.h"

namespace tw {
namespace {

// The written name of each pitch class (C, C#/Db, ... B) per key index, as
// letter, accidentals ("b", "bb", "#", "##"), "*" when the note carries an
// accidental of its own, and "+"/"-" when it is written an octave above or
// below its own C-based octave.
const char* const kNames[15][12] = {
    {"Dbb*", "Db", "Ebb*", "Eb", "Fb", "Gbb*", "Gb", "Abb*", "Ab", "Bbb*", "Bb", "Cb+"},
    {"Dbb*", "Db", "Ebb*", "Eb", "Fb*", "F", "Gb", "Abb*", "Ab", "Bbb*", "Bb", "Cb+"},
    {"C", "Db", "Ebb*", "Eb", "Fb*", "F", "Gb", "Abb*", "Ab", "Bbb*", "Bb", "Cb*+"},
    {"C", "Db", "Ebb*", "Eb", "Fb*", "F", "Gb*", "G", "Ab", "Bbb*", "Bb", "Cb*+"},
    {"C", "Db*", "D", "Eb", "Fb*", "F", "Gb*", "G", "Ab", "Bbb*", "Bb", "Cb*+"},
    {"C", "Db*", "D", "Eb", "Fb*", "F", "Gb*", "G", "Ab*", "A", "Bb", "Cb*+"},
    {"C", "Db*", "D", "Eb*", "E", "F", "Gb*", "G", "Ab*", "A", "Bb", "Cb*+"},
    {"C", "C#*", "D", "D#*", "E", "F", "F#*", "G", "G#*", "A", "A#*", "B"},
    {"C", "C#*", "D", "D#*", "E", "E#*", "F#", "G", "G#*", "A", "A#*", "B"},
    {"B#*-", "C#", "D", "D#*", "E", "E#*", "F#", "G", "G#*", "A", "A#*", "B"},
    {"B#*-", "C#", "D", "D#*", "E", "E#*", "F#", "F##*", "G#", "A", "A#*", "B"},
    {"B#*-", "C#", "C##*", "D#", "E", "E#*", "F#", "F##*", "G#", "A", "A#*", "B"},
    {"B#*-", "C#", "C##*", "D#", "E", "E#*", "F#", "F##*", "G#", "G##*", "A#", "B"},
    {"B#*-", "C#", "C##*", "D#", "D##*", "E#", "F#", "F##*", "G#", "G##*", "A#", "B"},
    {"B#-", "C#", "C##*", "D#", "D##*", "E#", "F#", "F##*", "G#", "G##*", "A#", "A##*"},
};

struct Written {
  int letter = 0, accidental = 0, octaveShift = 0;
  bool own = false;
};

Written Parse(const std::string& name) {
  Written w;
  w.letter = static_cast<int>(std::string("CDEFGAB").find(name[0]));
  for (char c : name.substr(1)) {
    if (c == 'b') --w.accidental;
    if (c == '#') ++w.accidental;
    if (c == '*') w.own = true;
    if (c == '+') w.octaveShift = 1;
    if (c == '-') w.octaveShift = -1;
  }
  return w;
}

TEST(ScoreNotation, EveryPitchClassIsNamedAsTheKeyWritesIt) {
  for (int k = 0; k < 16; ++k) {
    const int row = k == 15 ? 7 : k;
    for (int octave = 0; octave < 10; ++octave) {
      for (int pc = 0; pc < 12; ++pc) {
        const int note = octave * 12 + pc;
        if (note > 127) continue;
        const Written w = Parse(kNames[row][pc]);
        int acc = -99, step = -99;
        GetOP(note, k << 8, acc, step);
        SCOPED_TRACE("key " + std::to_string(k) + " note " + std::to_string(note));
        EXPECT_EQ(step, w.letter + 7 * (octave - 5 + w.octaveShift));
        if (w.own) {
          EXPECT_EQ(acc, w.accidental);
        } else {
          EXPECT_EQ(acc, kOwnKey);
          int sig = -99;
          GetOP3(w.letter, k << 8, sig);
          EXPECT_EQ(sig, w.accidental) << "a note of the key carries the signature's accidental";
        }
      }
    }
  }
}

TEST(ScoreNotation, MiddleCAndBUnderTheKeys) {
  struct Case {
    int note, key, accidental, step;
  } cases[] = {
      {60, 2, kOwnKey, 0}, {60, 8, kOwnKey, 0}, {60, 15, kOwnKey, 0}, {60, 9, 1, -1},
      {60, 14, kOwnKey, -1}, {60, 0, -2, 1},  {60, 1, -2, 1},       {71, 0, kOwnKey, 7},
      {71, 6, -1, 7},        {0, 9, 1, -36},  {127, 7, kOwnKey, 39},
  };
  for (const Case& c : cases) {
    int acc = 0, step = 0;
    GetOP(c.note, c.key << 8, acc, step);
    EXPECT_EQ(acc, c.accidental) << c.note << " in " << c.key;
    EXPECT_EQ(step, c.step) << c.note << " in " << c.key;
  }
}

TEST(ScoreNotation, KeySignatureAccidentalsByLetter) {
  // Letters C D E F G A B.
  struct Case {
    int key;
    int acc[7];
  } cases[] = {
      {7, {0, 0, 0, 0, 0, 0, 0}},   {15, {0, 0, 0, 0, 0, 0, 0}},       {8, {0, 0, 0, 1, 0, 0, 0}},
      {9, {1, 0, 0, 1, 0, 0, 0}},   {14, {1, 1, 1, 1, 1, 1, 1}},       {6, {0, 0, 0, 0, 0, 0, -1}},
      {4, {0, 0, -1, 0, 0, -1, -1}}, {0, {-1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    for (int letter = 0; letter < 7; ++letter) {
      int acc = 55;
      GetOP3(letter, c.key << 8, acc);
      EXPECT_EQ(acc, c.acc[letter]) << "key " << c.key << " letter " << letter;
      int again = 55;
      GetOP3(letter + 12, c.key << 8, again);
      EXPECT_EQ(again, c.acc[letter]) << "the letter is taken mod 12";
    }
  }
  for (int outside : {7, 11, 19, -1}) {
    int acc = 55;
    GetOP3(outside, 0x900, acc);
    EXPECT_EQ(acc, 55) << outside << " leaves the value";
  }
}

TEST(ScoreNotation, NoteValuesOfLengths) {
  struct Case {
    int length, grid, column, row;
    int cls, kind, classified;
  } cases[] = {
      {480, 240, 2, 1, 3, 1, 480},    // plain eighth
      {500, 1, 7, 1, 3, 1, 480},      // no grid: to 120 ticks first
      {700, 240, 2, 1, 3, 1, 480},    // no value: halved to a coarser unit
      {30, 1, 7, 1, 2, 1, 0},         // rounds to nothing: a sixteenth
      {0, 240, 2, 1, 2, 1, 0},        // nothing with a grid: the grid picker's cell
      {0, 320, 3, 2, 3, 2, 0},
      {5760, 240, 2, 1, 6, 0, 5760},  // dotted whole
      {1680, 240, 2, 1, 4, 4, 1680},  // double-dotted quarter
      {320, 80, 1, 2, 3, 2, 320},     // triplet eighth
      {4800, 240, 2, 1, -1, 1, 4800},  // a 5/4 bar: no value fits
      {4000, 240, 2, 1, 6, 1, 3840},
      {-5, 240, 2, 1, 2, 1, 0},
  };
  for (const Case& c : cases) {
    int length = c.length, cls = 99, kind = 99;
    GetOP2(length, cls, kind, c.grid, c.column, c.row);
    EXPECT_EQ(cls, c.cls) << c.length << " grid " << c.grid;
    EXPECT_EQ(kind, c.kind) << c.length << " grid " << c.grid;
    EXPECT_EQ(length, c.classified) << c.length << " grid " << c.grid;
  }
}

TEST(ScoreNotation, PiecesStopAtBeatsAndBars) {
  struct Case {
    int p, remaining, bar, beat, piece;
  } cases[] = {
      {480, 960, 3840, 960, 480},     // to the next beat
      {0, 960, 3840, 960, 960},       // on the beat: the rest of the run
      {2880, 1920, 3840, 960, 960},   // to the bar line
      {0, 7680, 3840, 960, 3840},     // a long run: to the bar
      {0, 5000, 7680, 960, 5000},     // fits in a long bar
      {0, 6000, 7680, 960, 3840},     // longer than a dotted whole: a whole
      {100, 20, 3840, 960, 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScorePieceLength(c.p, c.remaining, c.bar, c.beat), c.piece) << c.p << "+" << c.remaining;
  }
}

// ---------------------------------------------------------------- rows

ScoreView View() {
  ScoreView v;
  v.viewStart = 0;
  v.drawEnd = 3840;
  v.ticksPerPixel = 10;
  v.noteLeft = 160;
  v.middleC = 200;
  v.grid = 240;
  return v;
}

std::vector<ScoreMark> Only(const std::vector<ScoreMark>& marks, ScoreMark::Role role) {
  std::vector<ScoreMark> out;
  for (const ScoreMark& m : marks) {
    if (m.role == role) out.push_back(m);
  }
  return out;
}

ScoreNote N(int tick, int gate, int key) {
  ScoreNote n;
  n.tick = tick;
  n.gate = gate;
  n.key = key;
  return n;
}

TEST(ScoreRow, AnEmptyBarIsAWholeRest) {
  const auto marks = LayoutScoreRow(View(), {});
  const auto rests = Only(marks, ScoreMark::Rest);
  ASSERT_EQ(rests.size(), 1u);
  EXPECT_EQ(rests[0].valueClass, 6);
  EXPECT_EQ(rests[0].sx, 96);
  EXPECT_EQ(rests[0].sy, 144);
  // Placed at the bar start, moved right by half a note.
  EXPECT_EQ(rests[0].x1, 160 + 192 - 8);
  EXPECT_EQ(rests[0].y1, 200 - 36 - 31);
}

TEST(ScoreRow, AnOffbeatQuarterIsAnEighthTiedToAnEighth) {
  const auto marks = LayoutScoreRow(View(), {N(480, 960, 72)});
  const auto heads = Only(marks, ScoreMark::Head);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].valueClass, 3);
  EXPECT_EQ(heads[1].valueClass, 3);
  EXPECT_EQ(heads[0].tick, 480);
  EXPECT_EQ(heads[1].tick, 960);
  EXPECT_EQ(heads[0].y1, 200 - 6 * 7 - 5) << "C5 on step 7";
  const auto ties = Only(marks, ScoreMark::TieArc);
  ASSERT_EQ(ties.size(), 2u) << "two one-pixel arcs";
  EXPECT_TRUE(ties[0].arcUp);
  EXPECT_EQ(ties[0].x2 - ties[0].x1, 48);
  // An eighth rest before it, a half rest... after it: 1440..3840.
  const auto rests = Only(marks, ScoreMark::Rest);
  ASSERT_GE(rests.size(), 2u);
  EXPECT_EQ(rests[0].valueClass, 3);
  EXPECT_EQ(rests[0].tick, 0);
}

TEST(ScoreRow, ANoteAcrossTheBarLineIsTied) {
  ScoreView v = View();
  v.drawEnd = 7680;
  const auto marks = LayoutScoreRow(v, {N(2880, 1920, 55)});
  const auto heads = Only(marks, ScoreMark::Head);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].tick, 2880);
  EXPECT_EQ(heads[1].tick, 3840);
  EXPECT_FALSE(Only(marks, ScoreMark::TieArc)[0].arcUp) << "below middle C the tie hangs";
}

TEST(ScoreRow, AccidentalsLastThroughTheBar) {
  ScoreView v = View();
  v.drawEnd = 7680;
  // F#, F, F# in one bar, F# in the next bar (key of C).
  const auto marks = LayoutScoreRow(v, {N(0, 960, 66), N(960, 960, 65), N(1920, 960, 66), N(3840, 960, 66)});
  const auto acc = Only(marks, ScoreMark::Accidental);
  ASSERT_EQ(acc.size(), 4u);
  EXPECT_EQ(acc[0].accidental, 1);
  EXPECT_EQ(acc[1].accidental, 0) << "a natural cancels the bar's sharp";
  EXPECT_EQ(acc[2].accidental, 1);
  EXPECT_EQ(acc[3].accidental, 1) << "the next bar starts from the signature";
  EXPECT_EQ(acc[1].sx, 32) << "the natural's cell";
  EXPECT_EQ(acc[0].x1, 160 - 22);

  // Two sharps: C# is the key's, C is written B# a step lower with a sharp.
  v.key = 9 << 8;
  const auto two = LayoutScoreRow(v, {N(0, 960, 61), N(960, 960, 60)});
  const auto acc2 = Only(two, ScoreMark::Accidental);
  ASSERT_EQ(acc2.size(), 1u);
  EXPECT_EQ(acc2[0].accidental, 1);
  EXPECT_EQ(acc2[0].step, -1);
}

TEST(ScoreRow, EighthsInABeatShareABeam) {
  const auto marks = LayoutScoreRow(View(), {N(0, 480, 72), N(480, 480, 72), N(960, 480, 72), N(1440, 480, 72)});
  EXPECT_TRUE(Only(marks, ScoreMark::Flag).empty());
  const auto beams = Only(marks, ScoreMark::BeamBar);
  ASSERT_EQ(beams.size(), 2u) << "two beamed pairs";
  EXPECT_EQ(beams[0].x1, 160 + 6);
  EXPECT_EQ(beams[0].x2, 160 + 48 + 6);
  EXPECT_EQ(Only(marks, ScoreMark::Stem).size(), 4u);
}

TEST(ScoreRow, MixedValuesGetFullAndPartialBeamsOrFlags) {
  // Eighth, sixteenth, sixteenth: one full beam and a second between the sixteenths.
  const auto a = LayoutScoreRow(View(), {N(0, 480, 72), N(480, 240, 72), N(720, 240, 72)});
  const auto beams = Only(a, ScoreMark::BeamBar);
  ASSERT_EQ(beams.size(), 3u);
  int second = 0;
  for (const ScoreMark& b : beams) {
    if (b.y1 == beams[0].y1 + 8) {
      ++second;
      EXPECT_EQ(b.x1, 160 + 48 + 6);
      EXPECT_EQ(b.x2, 160 + 72 + 6);
    }
  }
  EXPECT_EQ(second, 1);
  // Sixteenth, eighth, sixteenth: three class changes keep separate flags.
  const auto b = LayoutScoreRow(View(), {N(0, 240, 72), N(240, 480, 72), N(720, 240, 72)});
  EXPECT_TRUE(Only(b, ScoreMark::BeamBar).empty());
  EXPECT_EQ(Only(b, ScoreMark::Flag).size(), 3u);
  // A single eighth in its beat has a flag; without a grid everything is flagged.
  EXPECT_EQ(Only(LayoutScoreRow(View(), {N(0, 480, 72)}), ScoreMark::Flag).size(), 1u);
  ScoreView none = View();
  none.grid = 1;
  EXPECT_EQ(Only(LayoutScoreRow(none, {N(0, 480, 72), N(480, 480, 72)}), ScoreMark::Flag).size(), 2u);
}

TEST(ScoreRow, ASecondInAChordStandsBesideTheStem) {
  // The window lists C4 before B3 (equal length, higher first).
  const auto marks = LayoutScoreRow(View(), {N(0, 960, 60), N(0, 960, 59)});
  const auto heads = Only(marks, ScoreMark::Head);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1].x1 - heads[0].x1, 11) << "B3 offset 11 pixels right";
  const auto stems = Only(marks, ScoreMark::Stem);
  ASSERT_EQ(stems.size(), 1u) << "joined to C4's stem by a line";
  EXPECT_EQ(stems[0].y1, 200 + 6);
  EXPECT_EQ(stems[0].y2, 200);
  // A third: no offset.
  const auto third = LayoutScoreRow(View(), {N(0, 960, 64), N(0, 960, 60)});
  const auto h3 = Only(third, ScoreMark::Head);
  EXPECT_EQ(h3[1].x1, h3[0].x1);
}

TEST(ScoreRow, LedgerLinesAndHeadsOfSelectedAndPlayingNotes) {
  ScoreNote low = N(0, 3840, 36);  // C2: step -14
  low.selected = true;
  const auto marks = LayoutScoreRow(View(), {low});
  const auto ledgers = Only(marks, ScoreMark::Ledger);
  ASSERT_EQ(ledgers.size(), 2u);
  EXPECT_EQ(ledgers[0].y1, 200 + 72);
  EXPECT_EQ(ledgers[1].y1, 200 + 84);
  const auto heads = Only(marks, ScoreMark::Head);
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0].sx, 96) << "grey hollow head";
  EXPECT_TRUE(Only(marks, ScoreMark::Stem).empty() && Only(marks, ScoreMark::Flag).empty()) << "a whole note has no stem";

  ScoreNote playing = N(0, 960, 60);
  playing.playing = true;
  playing.track = 3 + 5;
  const auto p = Only(LayoutScoreRow(View(), {playing}), ScoreMark::Head);
  EXPECT_EQ(p[0].sx, 128 + 32);
  EXPECT_EQ(p[0].sy, 192 + 16);
  EXPECT_EQ(Only(LayoutScoreRow(View(), {N(0, 960, 60)}), ScoreMark::Ledger).size(), 1u) << "middle C";
}

TEST(ScoreRow, ClefAndKeySignature) {
  const auto marks = LayoutClefAndKey(32, 300, 9 << 8);
  ASSERT_EQ(marks.size(), 1u + 4u);
  EXPECT_EQ(marks[0].x1, 32 + 12);
  EXPECT_EQ(marks[0].y1, 300 - 84);
  EXPECT_EQ(marks[1].x1, 32 + 54);
  EXPECT_EQ(marks[1].y1, 300 - 60 - 32) << "F5";
  EXPECT_EQ(marks[2].y1, 300 - 60 - 32 + 84);
  EXPECT_EQ(marks[3].x1, 32 + 64);
  EXPECT_EQ(LayoutClefAndKey(0, 300, 0x700).size(), 1u);
  EXPECT_EQ(LayoutClefAndKey(0, 300, 0).size(), 15u);
}

}  // namespace
}  // namespace tw
