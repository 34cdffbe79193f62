#pragma once
// The score TFo_SRoll: the piano roll's twin that shows every shown track as
// a row holding a grand staff (treble and bass clef, key signature, bars,
// notes, rests, ties, beams) against song time. Toolbar, track list, lane,
// note-value pickers, step insert, edit commands, polling, scrolling and life
// cycle are the piano roll's; this class replaces the key rows by staff rows:
// the picture, the row geometry under the pointer and the note drags.
//
// The notation is never stored: each full paint lays every drawn row out
// again from the visible events (score_notation.h). The view never passes
// the song's next key change on a bar start, so one key signature holds for
// every shown bar.
//
// score_roll.cpp: creation, event lists, layout; score_roll_draw.cpp: the
// picture and the glyph sheet; score_roll_edit.cpp: the mouse.
// User-interface thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "midiedit/piano_roll/piano_roll.h"

namespace tw {

constexpr int kScoreClefMargin = 128;
constexpr int kScoreMaxKeyChanges = 10000;
constexpr int kScoreMaxBars = 32;

// Draws the notation glyph sheet (256 x 256) into its cells.
void DrawScoreGlyphs(vcl::TBitmap& sheet);

class TFo_SRoll : public TFo_PRoll {
 public:
  explicit TFo_SRoll(vcl::TComponent* owner, Sequencer* seq = nullptr);

  // Makes a score as the main window asks for one (AppStatus->EditorTrackSet
  // names its tracks) and shows it.
  static TFo_SRoll* NewScoreRoll(vcl::TComponent* owner, Sequencer* seq = nullptr);

  vcl::TPanel* Pa_SRoll = nullptr;  // the toolbar (the piano roll's bar)
  vcl::TSpeedButton* Bu_Dul = nullptr;
  std::unique_ptr<vcl::TBitmap> Im_SRoll;  // the glyph sheet, 256 x 256

  int32_t StaffIndex = 1;
  std::array<int32_t, 5> StaffHeights = {160, 240, 320, 480, 640};
  int32_t LastRow = 0;
  std::vector<int32_t> ShownTrackList;
  std::vector<int32_t> KeyChangeBars, KeyChangeKeys;
  int32_t KeyChangeCount = 0;
  int32_t DrawEnd = 0;
  int32_t DrawEndMeasure = 1;
  int32_t BarLength = 3840, BeatLength = 960, BeamGroupLength = 960;
  int32_t ViewKey = 0x700;

  // Notation (score_notation.h), as methods of the window.
  static void GetOP(int Note, int Key, int& Accidental, int& Step);
  void GetOP2(int& Length, int& ValueClass, int& Kind) const;
  static void GetOP3(int Letter, int Key, int& Accidental);

  int32_t StaffHeight() const { return StaffHeights[static_cast<size_t>(StaffIndex)]; }
  // y of the middle C line of a drawn row in the back buffer.
  int32_t RowMiddleC(int row) const { return row * StaffHeight() + StaffHeight() / 2 + 18; }
  // The row's track under PointerY (-1 beyond the last row) and its pitch.
  int32_t RowTrackAtPointer() const;
  int32_t PitchAtPointer() const;

  void FormCreate(vcl::TObject* Sender) override;
  void RefreshEvent() override;
  void RefreshViewEvent() override;
  void LayoutScrollBars() override;
  void CheckSTickT() override;
  void Bu_DetailClick(vcl::TObject* Sender) override;
  void Bu_RoughClick(vcl::TObject* Sender) override;
  void Bu_TDetailClick(vcl::TObject* Sender) override;
  void Bu_TRoughClick(vcl::TObject* Sender) override;
  void Bu_VelClick(vcl::TObject* Sender) override;
  void FormPaint(vcl::TObject* Sender, int Mode) override;
  int32_t ShowPlayingNotes() override;
  void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void FormMouseMove(vcl::TObject* Sender, vcl::TShiftState Shift, int X, int Y) override;
  void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

 protected:
  int32_t CaptionTextId() const override { return 0x40220F01; }
  int32_t KeyColumnWidth() const override { return kScoreClefMargin; }
  bool StepKeepsPlaying() const override { return false; }
  bool TrackMatches(int track) const override;

 private:
  void RebuildShownTrackList();
  void DrawRows(int rows);
  int PitchY(int pitch) const;  // buffer y of a pitch in the pointer's row
  void NotePreview(int tick, int length, int pitch);
  void AuditionRowPitch(int pitch);
  void FollowRowTrack(int rowTrack);

  bool ready_ = false;
  int selectTrack_ = -2;  // the row track a range selection takes (-2: none)
};

}  // namespace tw
