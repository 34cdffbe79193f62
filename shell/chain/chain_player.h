#pragma once
// The chain player TFo_CPlay: a tool window (MDI child, Tag 255, one at a
// time) that plays the songs of a play list one after another - in list
// order, looping the list, repeating one song, at random, or only the first
// 20 seconds of each - and with its Rec switch renders every MIDI-only song
// through the audio inputs into a stereo WAV file beside the song.
//
// The list's file name and modified flag are the status object's
// (PlayListFileName, PlayListModified); ChainPlayerOpen is set while the
// window lives. The main window's play-list commands act on it through
// NewPL, OpenPL, SavePL and OWSPL (play_list_commands.h).
//
// User-interface thread only.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio/project_file/song_project.h"
#include "platform/vcl/vcl.h"

namespace tw {

class WindowRegistry;

// Song time past which the intro switch ends a song: 20 s in 0.1 ms units.
constexpr int64_t kIntroTime = 199999;

class TFo_CPlay : public vcl::TForm {
 public:
  TFo_CPlay(vcl::TComponent* owner, const SongProject& project);
  ~TFo_CPlay() override;

  vcl::TListBox* ListBox;   // one song file path per item; several selectable
  vcl::TPanel* Pa_CPlay;    // the tool bar below the list
  vcl::TSpeedButton* Bu_Play;    // chain playback running
  vcl::TSpeedButton* Bu_CPlay;   // go on to the next song (down when made)
  vcl::TSpeedButton* Bu_Loop;    // after the last song the first again
  vcl::TSpeedButton* Bu_Loop1;   // repeat the current song
  vcl::TSpeedButton* Bu_Random;  // each song at random
  vcl::TSpeedButton* Bu_Intro;   // only the first 20 s of each song
  vcl::TSpeedButton* Bu_Edit;    // edit mode: the edit buttons, drops add files
  vcl::TSpeedButton* Bu_Rec;     // chain recording; disabled while one runs
  vcl::TButton *Bu_Add, *Bu_Up, *Bu_Down, *Bu_Del;
  vcl::TTimer* Check;            // 30 ms: drives the chain

  int PlayIndex = 0;  // the current song

  // ---- the main window's commands
  // Empties the list and its file name (the modified flag stays).
  void NewPL();
  // Loads the list; its file name becomes path and it is unmodified. False,
  // and the list as it was, when the file cannot be read.
  bool OpenPL(const std::string& path);
  // Saves the list; its file name becomes path and it is unmodified. False,
  // with a message box saying why and nothing changed, when it could not be
  // written.
  bool SavePL(const std::string& path);
  bool OWSPL();
  // Saves to the list's file, or without one through the save dialog;
  // false when the dialog was cancelled or the save failed.
  bool SaveListOrAsk();
  // When the list is modified: asks whether to save it (Yes/No/Cancel with
  // caption); Yes saves as SaveListOrAsk does, No drops the changes (the list
  // counts as unmodified). False for Cancel (or a save that did not happen):
  // the caller stops.
  bool AskSaveList(const std::string& caption);

  // The generator of the random choice; tests seed it.
  void SetRandomSeed(uint32_t seed) { random_.seed(seed); }
  // A chain recording runs (Bu_Rec is disabled while it does).
  bool ChainRecording() const;
  std::vector<std::string> Items() const;

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);
  void FormDropFiles(vcl::TObject* Sender, const std::vector<std::string>& Files);
  void Bu_PlayClick(vcl::TObject* Sender);
  void Bu_EditClick(vcl::TObject* Sender);
  void Bu_RecClick(vcl::TObject* Sender);
  void Bu_AddClick(vcl::TObject* Sender);
  void Bu_UpClick(vcl::TObject* Sender);
  void Bu_DownClick(vcl::TObject* Sender);
  void Bu_DelClick(vcl::TObject* Sender);
  void ListBoxClick(vcl::TObject* Sender);
  void ListBoxDblClick(vcl::TObject* Sender);
  void ListBoxKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void CheckTimer(vcl::TObject* Sender);

  // Starts the song PlayIndex names (or a random one); Bu_Play goes up when
  // the list is empty or the song fails to load. What the chain changes
  // itself (the play mode, a chain recording's armed pair and takes) leaves
  // the song unmodified.
  void Play();
  // The next song by the switches, started; false when the chain ends.
  bool PlayNext();

 private:
  void BuildControls();
  void Modified();
  // Play pressed or a song double-clicked: the main window's question about
  // a modified song (true: go on). Without a main window nothing is asked.
  bool AskSaveSong();
  void KeepUnmodified();
  // The takes this chain recording added, as one stereo WAV beside the song;
  // they are deleted only when it was written.
  void WriteChainRecording();

  SongProject project_;
  std::mt19937 random_;
  std::string recordingSong_;                 // the song a chain recording renders
  std::vector<std::string> takesBefore_;      // the take files before it began
};

// Registers the chain player's factory: the window, owned by the request's
// owner, on the program's song and project, shown at once.
void RegisterChainPlayer(WindowRegistry& windows);

}  // namespace tw
