#include "shell/dialogs/song_dialog.h"

#include <string>

#include "platform/os/cp932.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"

namespace tw {

// Only a "\r" directly followed by "\n" is dropped, so "a\r\nb" becomes "a\nb" while a lone "\r"
// stays.
std::string StoredTextToUtf8(const std::string& stored) {
  std::string text = Cp932ToUtf8(stored);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string Utf8ToStoredText(const std::string& typed, size_t maxBytes) {
  std::string lines;
  lines.reserve(typed.size() + 8);
  // Each line break form becomes "\r\n": "\r\n", a lone "\r" and a lone "\n" alike, so "a\nb\rc"
  // is stored as "a\r\nb\r\nc".
  for (size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == '\r') {
      if (i + 1 < typed.size() && typed[i + 1] == '\n') ++i;
      lines += "\r\n";
    } else if (typed[i] == '\n') {
      lines += "\r\n";
    } else {
      lines += typed[i];
    }
  }
  return Utf8ToCp932Field(lines, maxBytes);
}

TFo_Song::TFo_Song(vcl::TComponent* owner, Song& song) : vcl::TForm(owner), song_(song) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poMainFormCenter);
  SetCaption("Song");
  SetClientSize(408, 282);

  La_Name = AddLabel(this, 8, 11, "Title");
  Ed_Name = new vcl::TEdit(this);
  Ed_Name->SetBounds(80, 8, 320, 21);
  Ed_Name->SetMaxLength(255);
  La_Comment = AddLabel(this, 8, 40, "Comment");
  Me_Comment = new vcl::TMemo(this);
  Me_Comment->SetBounds(80, 37, 320, 120);
  Me_Comment->SetScrollBars(vcl::ssVertical);
  La_Copyright = AddLabel(this, 8, 168, "Copyright");
  Me_Copyright = new vcl::TMemo(this);
  Me_Copyright->SetBounds(80, 165, 320, 72);
  Me_Copyright->SetScrollBars(vcl::ssVertical);

  const OkCancel buttons = AddOkCancel(this, 400, 249);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };

  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_Song::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x402E0000);
  CaptionFromText(*La_Name, 0x402E0001);
  CaptionFromText(*La_Comment, 0x402E0002);
  CaptionFromText(*La_Copyright, 0x402E0003);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  Ed_Name->SetText(StoredTextToUtf8(song_.GetSongTitle()));
  Me_Comment->SetText(StoredTextToUtf8(song_.GetSongComment()));
  Me_Copyright->SetText(StoredTextToUtf8(song_.GetSongCopyright()));
  SetActiveControl(Ed_Name);
}

// Each text is converted and cut to 255 bytes on its own. The song changes only here, so Cancel
// leaves it untouched.
void TFo_Song::Bu_OKClick(vcl::TObject* /*Sender*/) {
  song_.SetSongTitle(Utf8ToStoredText(Ed_Name->Text()));
  song_.SetSongComment(Utf8ToStoredText(Me_Comment->Text()));
  song_.SetSongCopyright(Utf8ToStoredText(Me_Copyright->Text()));
}

}  // namespace tw
