#pragma once
// The song dialog TFo_Song: the song's title, comment and copyright. The
// program makes it at start-up (the window registry's SongDialog) and keeps
// it; the song command shows it modally. OK stores the texts, Cancel or
// Escape leaves the song as it was.
//
// The texts are edited as UTF-8 and stored as the song keeps them, code page
// 932 bytes, each cut to 255 bytes without splitting a character. A memo's
// lines are stored with "\r\n" between them.
//
// User-interface thread only.

#include "core/song/song_model.h"
#include "platform/vcl/vcl.h"

namespace tw {

class TFo_Song : public vcl::TForm {
 public:
  explicit TFo_Song(vcl::TComponent* owner, Song& song = LiveSong());

  vcl::TLabel* La_Name;
  vcl::TLabel* La_Comment;
  vcl::TLabel* La_Copyright;
  vcl::TEdit* Ed_Name;
  vcl::TMemo* Me_Comment;
  vcl::TMemo* Me_Copyright;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;

  void FormShow(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  Song& song_;
};

// A stored text (code page 932, lines ended by "\r\n") as a memo or edit
// shows it, and the text typed back as it is stored: "\r\n" between lines,
// code page 932, cut to maxBytes without splitting a character.
std::string StoredTextToUtf8(const std::string& stored);
std::string Utf8ToStoredText(const std::string& typed, size_t maxBytes = 255);

}  // namespace tw
