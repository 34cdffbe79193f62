#pragma once
// How the score writes notes: the name and staff step of a MIDI note under a
// key signature, the key signature's accidental of a staff letter, the note
// value of a length in ticks, and the layout of one staff row (rests, note
// pieces with ties, accidentals remembered through the bar, ledger lines,
// chords, stems, flags, beams, dots, tuplet marks) as a list of marks that
// the window copies from its glyph sheet or draws as lines.
//
// Nothing here touches a window: the row layout is a pure function of the
// notes and the view, so the rules can be checked without drawing.

#include <array>
#include <cstdint>
#include <vector>

namespace tw {

// Accidental codes: -2 double flat .. 2 double sharp; kOwnKey: the note
// belongs to the key and carries no accidental of its own.
constexpr int kOwnKey = 100;
// The default key value (no sharps or flats).
constexpr int kScoreDefaultKey = 0x700;
// Staff steps the accidental memory covers (-36 .. 40) and its bars.
constexpr int kScoreLowestStep = -36;
constexpr int kScoreSteps = 77;
constexpr int kScoreMemoryBars = 32;
constexpr int kScoreBeamEntries = 64;

// The key index 0..14 of a key value (15 counts as 7).
int ScoreKeyIndex(int keyValue);

// How a MIDI note is written under a key: Accidental its own accidental or
// kOwnKey, Step the staff step (0 middle C, 7 steps an octave).
void GetOP(int Note, int Key, int& Accidental, int& Step);
// The key signature's accidental (-1, 0, 1) on a staff letter (0 C .. 6 B);
// the letter is taken mod 12 first, and outside 0..6 Accidental is kept.
void GetOP3(int Letter, int Key, int& Accidental);
// Classifies a length in ticks as a value class (0 sixty-fourth .. 6 whole,
// -1 none) and kind (0 dotted, 1 plain, 2 triplet, 3 quintuplet, 4 double
// dotted) and replaces it by the length classified. grid: the display grid
// in ticks (1 for none); gridColumn/gridRow: the grid picker's cell.
void GetOP2(int& Length, int& ValueClass, int& Kind, int grid, int gridColumn, int gridRow);

// The staff letter of a step (0 C .. 6 B).
int StepLetter(int step);

// The first piece of a run at position p (ticks from the bar start) with
// `remaining` ticks left, before classification: up to the next beat, or to
// the bar's end, or a whole note for long runs.
int ScorePieceLength(int p, int remaining, int barLength, int beatLength);

// ---------------------------------------------------------------- row layout

// A note of the row, in the order the window lists them.
struct ScoreNote {
  int32_t tick = 0;
  int32_t gate = 0;
  int32_t key = 60;
  bool selected = false;
  bool playing = false;  // sounding at the song position while the transport plays
  int32_t track = 3;
};

struct ScoreView {
  int32_t viewStart = 0;  // the first shown bar's start
  int32_t drawEnd = 0;    // where the row ends
  int32_t ticksPerPixel = 10;
  int32_t noteLeft = 128;  // x of viewStart
  int32_t middleC = 0;     // y of the middle C line
  int32_t grid = 240;      // 1: no grid
  int32_t gridColumn = 2, gridRow = 1;
  int32_t barLength = 3840, beatLength = 960;
  int32_t key = kScoreDefaultKey;
};

// One thing drawn. Glyphs come from the sheet cell (sx, sy, w, h) to the
// rectangle (x1, y1)-(x2, y2); lines run from (x1, y1) to (x2, y2); a beam is
// a band 4 pixels thick whose top edge runs from (x1, y1) to (x2, y2); a tie
// is the upper (arcUp) or lower half of the ellipse in the box (x1, y1)-(x2,
// y2).
struct ScoreMark {
  enum Kind { Glyph, Line, Beam, Tie } kind = Glyph;
  enum Role { Rest, Head, Stem, Flag, Accidental, Dot, Tuplet, Ledger, BeamBar, TieArc } role = Head;
  int32_t sx = 0, sy = 0, w = 0, h = 0;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool arcUp = false;
  // What the mark stands for (for rests, heads, flags and accidentals).
  int32_t valueClass = -1, valueKind = 1, step = 0, accidental = 0, tick = 0;
};

// Glyph sheet cells.
struct ScoreCell {
  int32_t x, y, w, h;
};
ScoreCell HeadCell(int valueClass, bool selected);
ScoreCell PlayingHeadCell(int colour, int valueClass);
ScoreCell AccidentalCell(int code);
ScoreCell FlagCell(int valueClass);
ScoreCell RestCell(int valueClass);
constexpr ScoreCell kDotCell{32, 0, 4, 4};
constexpr ScoreCell kTripletCell{48, 0, 5, 7};
constexpr ScoreCell kQuintupletCell{64, 0, 5, 7};
constexpr ScoreCell kClefCell{128, 0, 40, 144};
// The sounding-head colours of the sheet, by (track - 3) mod 16.
extern const std::array<uint32_t, 16> kScorePlayColours;  // 0x00BBGGRR

// The marks of one staff row.
std::vector<ScoreMark> LayoutScoreRow(const ScoreView& view, const std::vector<ScoreNote>& notes);

// The clef and the key signature at the start of a row: listLeft is the
// track list's width.
std::vector<ScoreMark> LayoutClefAndKey(int listLeft, int middleC, int keyValue);

// The ellipse-half points of a tie (for the painter).
std::vector<std::array<int32_t, 2>> TiePoints(const ScoreMark& tie);

}  // namespace tw
