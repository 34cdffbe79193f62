/*
 * Runs the SMF export options dialog: the file format, where tempo, meter and key events go, the
 * resolution and the key and velocity offset switch. Bu_OKClick checks the merge track against the
 * song before storing anything. It then writes the merge choice and offset switch into the
 * sequencer options, and leaves the format and divisor in fields read through the SmfWriteChoice
 * interface. RegisterSmfWriteDialog lets the window registry make a new form per request.
 */
#include "shell/dialogs/smf_write_dialog.h"

#include <charconv>
#include <string>

#include "core/settings/sequencer_options.h"
#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace {

constexpr int kCaption = 0x402C0000;
// Music track n is song slot n + 2, so track 1 is slot 3 and track 256 is slot 258.
constexpr int kFirstMusicSlot = 3;  // music track 1
constexpr int kMusicTracks = 256;

// The track number typed, 0 when the text is not one of 1..256.
int TrackNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // The whole text must parse as decimal: "12" gives 12, while " 12", "12a", "+3", "-5", "" and
  // "300" all give 0.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1 || value > kMusicTracks) return 0;
  return value;
}

}  // namespace

TFo_SMFWrite::TFo_SMFWrite(vcl::TComponent* owner, const Song& song) : vcl::TForm(owner), song_(song) {
  SetName("Fo_SMFWrite");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Save as SMF");

  GB_Format = new vcl::TGroupBox(this);
  GB_Format->SetParent(this);
  GB_Format->SetCaption("Format");
  GB_Format->SetBounds(8, 8, 120, 68);
  Ra_Format0 = new vcl::TRadioButton(this);
  Ra_Format0->SetParent(GB_Format);
  Ra_Format0->SetCaption("Format 0");
  Ra_Format0->SetBounds(12, 18, 100, 18);
  Ra_Format1 = new vcl::TRadioButton(this);
  Ra_Format1->SetParent(GB_Format);
  Ra_Format1->SetCaption("Format 1");
  Ra_Format1->SetBounds(12, 40, 100, 18);
  Ra_Format1->SetChecked(true);

  GB_TMK = new vcl::TGroupBox(this);
  GB_TMK->SetParent(this);
  GB_TMK->SetCaption("Tempo, Meter, Key track");
  GB_TMK->SetBounds(136, 8, 232, 124);
  Ra_Direct = new vcl::TRadioButton(this);
  Ra_Direct->SetParent(GB_TMK);
  Ra_Direct->SetCaption("Output separately");
  Ra_Direct->SetBounds(12, 18, 210, 18);
  Ra_Merge = new vcl::TRadioButton(this);
  Ra_Merge->SetParent(GB_TMK);
  Ra_Merge->SetCaption("Merge to track");
  Ra_Merge->SetBounds(12, 40, 210, 18);
  Ra_Merge->SetChecked(true);
  Ra_One = new vcl::TRadioButton(this);
  Ra_One->SetParent(GB_TMK);
  Ra_One->SetCaption("Merge to one track");
  Ra_One->SetBounds(12, 62, 210, 18);
  La_MergeT = new vcl::TLabel(this);
  La_MergeT->SetParent(GB_TMK);
  La_MergeT->SetCaption("Track to merge:");
  La_MergeT->SetLeft(30);
  La_MergeT->SetTop(93);
  Ed_Track = new vcl::TEdit(this);
  Ed_Track->SetParent(GB_TMK);
  Ed_Track->SetBounds(140, 90, 50, 21);
  Ed_Track->SetMaxLength(3);
  Sc_Track = new vcl::TUpDown(this);
  Sc_Track->SetParent(GB_TMK);
  Sc_Track->SetWidth(16);
  Sc_Track->SetMin(1);
  Sc_Track->SetMax(kMusicTracks);
  Sc_Track->SetAssociate(Ed_Track);
  Sc_Track->SetPosition(1);

  Ra_Rez = new vcl::TRadioGroup(this);
  Ra_Rez->SetParent(this);
  Ra_Rez->SetCaption("Resolution");
  Ra_Rez->SetBounds(8, 140, 360, 92);
  Ra_Rez->SetColumns(4);
  // The list follows kSmfResolutions' order, so the item index is the table index Bu_OKClick reads
  // back. Item 0, 960 ticks, is preselected.
  for (const SmfResolution& r : kSmfResolutions) Ra_Rez->Items()->Add(std::to_string(r.ticks));
  Ra_Rez->SetItemIndex(0);

  Ch_SMFMath = new vcl::TCheckBox(this);
  Ch_SMFMath->SetParent(this);
  Ch_SMFMath->SetCaption("Calculate key+ and vel+");
  Ch_SMFMath->SetBounds(8, 246, 196, 17);  // left of the buttons: its caption is long
  Ch_SMFMath->SetChecked(true);

  const OkCancel buttons = AddOkCancel(this, 368, 242, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  SetClientSize(376, 276);

  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_SMFWrite::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(UITextOr(kCaption, Caption()));
  CaptionFromText(*GB_Format, 0x402C0001);
  CaptionFromText(*Ra_Rez, 0x402C0002);
  CaptionFromText(*GB_TMK, 0x402C0003);
  CaptionFromText(*Ra_Direct, 0x402C0004);
  CaptionFromText(*Ra_Merge, 0x402C0005);
  CaptionFromText(*Ra_One, 0x402C0006);
  CaptionFromText(*La_MergeT, 0x402C0007);
  CaptionFromText(*Ch_SMFMath, 0x402C0008);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
}

void TFo_SMFWrite::Bu_OKClick(vcl::TObject* /*Sender*/) {
  // The merge target is checked before anything is stored, so that a refused
  // OK leaves the options as they were.
  int merge = 0;
  // merge encodes the choice: 0 for output separately, 1 for merge to one track, otherwise the
  // slot of the chosen music track (track 4 gives 6).
  if (Ra_Merge->Checked()) {
    const int track = TrackNumber(Ed_Track->Text());
    // A track outside 1..256 or missing from the song shows a message, and return skips
    // SetModalResult with nothing stored and Cancelled still true.
    if (track == 0 || !song_.TrackExists(track + kFirstMusicSlot - 1)) {
      vcl::Application->MessageBox(UITextOr(0x402C0009, "Track to merge doesn't exist."),
                                   UITextOr(kCaption, "Save as SMF"), vcl::MB_OK);
      return;
    }
    merge = track + kFirstMusicSlot - 1;
  } else if (Ra_One->Checked()) {
    merge = 1;
  }
  SetSmfExportApplyTrack(Ch_SMFMath->Checked());
  SetSmfExportMerge(merge);
  Format = Ra_Format0->Checked() ? 0 : 1;
  const int index = Ra_Rez->ItemIndex();
  // An index of -1 (nothing selected), or any index outside the table, falls back to divisor 1,
  // the 960-tick resolution.
  ResolutionDivisor =
      index >= 0 && index < static_cast<int>(kSmfResolutions.size()) ? kSmfResolutions[index].divisor : 1;
  Cancelled = false;
  SetModalResult(vcl::mrOk);
}

void RegisterSmfWriteDialog(WindowRegistry& windows) {
  windows.Register(WindowKind::SmfWriteDialog, [](const WindowRequest& r) -> vcl::TForm* {
    // Each request makes a new form, owned by the request's owner or, without one, by the
    // application.
    return vcl::CreateForm<TFo_SMFWrite>(r.owner != nullptr ? r.owner : vcl::Application);
  });
}

}  // namespace tw
