/*
 * A modal dialog collects what to insert when initialising tracks: a position as measure, beat and
 * tick, an interval, six event boxes and seventeen mixer boxes. The constructor builds the
 * controls with fixed English captions. FormShow replaces the captions with UI texts, marks the
 * dialog cancelled and loads the position from InsertTick or from a proposed options_.position. OK
 * turns the clamped field texts into InsertTick and TrackInterval, copies every box state into
 * options_ through ReadOptions, clears Cancelled and closes. The form is registered as the
 * InsertSetupDialog window.
 */
#include "midiedit/track_sheet/track_init_events.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace initev {
namespace {

struct BoxText {
  // The id is the UI text FormShow asks for; own is the caption used until then.
  int32_t id;
  const char* own;
};
// Captions of the six event boxes and of the seventeen mixer boxes.
const BoxText kEventBoxes[] = {{0x401A0003, "Instrument"},
                               {0x401A0004, "After touch <- 0"},
                               {0x401A0005, "Pitch bend <- 0"},
                               {0x401A0006, "Reset all controllers"},
                               {0x401A0007, "Track name"},
                               {0x401A0008, "Instrument name <- Device name"}};
// The order must match the Ch_ pointers bound to Mixer in the constructor and the indices of
// InsertSetupOptions::mixer.
const char* const kMixerOwn[] = {"VOL (Volume)",       "PAN (Pan)",        "EXP (Expression)",
                                 "REV (Reverb)",       "CHO (Chorus)",     "EFX (Extension effect)",
                                 "MOD (Modulation)",   "BRS (Breath control)", "FOT (Foot type)",
                                 "F (Cutoff frequency)", "RES (Resonance)", "HLD (Hold)",
                                 "HL2 (Hold 2)",       "STN (Sostenuto)",  "SFT (Soft)",
                                 "PRT (Portamento)",   "TIM (Portamento time)"};
// Volume, pan, reverb and chorus are ticked when the dialog opens.
constexpr bool kMixerTicked[] = {true, true, false, true, true, false, false, false, false,
                                 false, false, false, false, false, false, false, false};

// The number an edit shows, held to lo..hi (lo when it shows none; a number
// beyond int's range is held at the end on its side).
int FieldValue(const vcl::TEdit* edit, int lo, int hi) {
  // std::stoi reads a leading number and ignores the rest, so "12abc" gives 12. Text with no
  // number throws and falls to lo.
  const std::string text = edit->Text();
  try {
    return std::clamp(std::stoi(text), lo, hi);
  } catch (const std::out_of_range&) {
    const size_t sign = text.find_first_not_of(" \t");
    // The sign is found after leading spaces and tabs: "-99999999999" gives lo and "99999999999"
    // gives hi.
    return sign != std::string::npos && text[sign] == '-' ? lo : hi;
  } catch (...) {
    return lo;
  }
}

}  // namespace
}  // namespace initev

TFo_InsIni::TFo_InsIni(vcl::TComponent* owner, Song& song) : vcl::TForm(owner), song_(song) {
  SetName("Fo_InsIni");
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Insert Event To Initialize Track");
  SetClientSize(616, 316);
  // Each numeric field is an edit with an up-down bound to it. The up-down limits match the ranges
  // Bu_OKClick later clamps the text to.
  auto field = [this](int left, int top, int width, int lo, int hi, vcl::TEdit*& edit, vcl::TUpDown*& updown) {
    edit = new vcl::TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(left, top, width, 21);
    updown = new vcl::TUpDown(this);
    updown->SetParent(this);
    updown->SetMin(lo);
    updown->SetMax(hi);
    updown->SetAssociate(edit);
  };
  La_Pos = AddLabel(this, 8, 12, "Position:");
  field(84, 8, 48, 1, 9999, Ed_Meas, Sc_Meas);
  field(156, 8, 32, 1, 99, Ed_Beat, Sc_Beat);
  field(212, 8, 48, 0, 3839, Ed_Tick, Sc_Tick);
  La_Interval = AddLabel(this, 8, 40, "Interval:");
  field(84, 36, 48, 0, 3839, Ed_Pitch, Sc_Pitch);
  auto box = [this](int left, int top, const char* caption, bool checked) {
    auto* b = new vcl::TCheckBox(this);
    b->SetParent(this);
    b->SetBounds(left, top, 184, 17);
    b->SetCaption(caption);
    b->SetChecked(checked);
    return b;
  };
  vcl::TCheckBox** events[] = {&Ch_Patch, &Ch_ATT, &Ch_Pitch, &Ch_RAC, &Ch_TN, &Ch_Dev};
  // Only the first event box, Ch_Patch, starts ticked.
  for (int i = 0; i < 6; ++i) {
    *events[i] = box(8, 70 + 22 * i, initev::kEventBoxes[i].own, i == 0);
    (*events[i])->SetWidth(224);  // the device name box has the longest caption
  }
  // The mixer boxes in two columns right of the event boxes.
  for (int s = 0; s < 17; ++s) {
    // The first nine boxes go in the left column at rows 0 to 8, and the remaining eight start
    // again at row 0 in the right column.
    Mixer[static_cast<size_t>(s)] =
        box(s < 9 ? 236 : 424, 70 + 22 * (s < 9 ? s : s - 9), initev::kMixerOwn[s], initev::kMixerTicked[s]);
  }
  vcl::TCheckBox** mixers[] = {&Ch_Vol, &Ch_Pan, &Ch_Exp, &Ch_Rev, &Ch_Cho, &Ch_EFX, &Ch_Mod, &Ch_Brs, &Ch_FOT,
                               &Ch_F,   &Ch_Res, &Ch_Hld, &Ch_HL2, &Ch_STN, &Ch_SFT, &Ch_PRT, &Ch_TIM};
  // The named members and the Mixer array point to the same boxes, so either can be used to read
  // them.
  for (int s = 0; s < 17; ++s) *mixers[s] = Mixer[static_cast<size_t>(s)];
  const OkCancel buttons = AddOkCancel(this, 608, 284, false);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  CloseOnEscape(*this);
}

void TFo_InsIni::HideInterval() {
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(La_Interval), static_cast<vcl::TControl*>(Ed_Pitch),
                           static_cast<vcl::TControl*>(Sc_Pitch)}) {
    c->SetVisible(false);
  }
}

// Returns a reference: callers can propose a position before showing the dialog and read the
// chosen options after OK.
InsertSetupOptions& TFo_InsIni::SetupOptions() { return options_; }

// InsertTick and TrackInterval must already hold the dialog's values, which Bu_OKClick sets before
// calling this.
InsertSetupOptions TFo_InsIni::ReadOptions() const {
  InsertSetupOptions o;
  o.position = InsertTick;
  o.interval = TrackInterval;
  o.instrument = Ch_Patch->Checked();
  o.aftertouch = Ch_ATT->Checked();
  o.pitchBend = Ch_Pitch->Checked();
  o.resetControllers = Ch_RAC->Checked();
  o.trackName = Ch_TN->Checked();
  o.deviceName = Ch_Dev->Checked();
  for (size_t s = 0; s < Mixer.size(); ++s) o.mixer[s] = Mixer[s]->Checked();
  return o;
}

void TFo_InsIni::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(UITextOr(0x401A0000, Caption()));
  CaptionFromText(*La_Pos, 0x401A0001);
  CaptionFromText(*La_Interval, 0x401A0002);
  vcl::TCheckBox* events[] = {Ch_Patch, Ch_ATT, Ch_Pitch, Ch_RAC, Ch_TN, Ch_Dev};
  for (int i = 0; i < 6; ++i) CaptionFromText(*events[i], initev::kEventBoxes[i].id);
  for (int s = 0; s < 17; ++s) CaptionFromText(*Mixer[static_cast<size_t>(s)], 0x401A0009 + s);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  // Cancelled stays 1 unless OK is pressed, so closing by any other way reads as cancelled.
  Cancelled = 1;
  // A position proposed through the options (the main window's command).
  if (options_.position > 0) InsertTick = options_.position;
  int measure = 1, beat = 1, tick = 0;
  // A negative InsertTick is treated as tick 0 before being split into measure, beat and tick.
  song_.TickToMBT(std::max(0, InsertTick), measure, beat, tick);
  Sc_Meas->SetPosition(measure);
  Sc_Beat->SetPosition(beat);
  Sc_Tick->SetPosition(tick);
  // The interval always starts at 0 each time the dialog is shown.
  Sc_Pitch->SetPosition(0);
}

void TFo_InsIni::Bu_OKClick(vcl::TObject* /*Sender*/) {
  Cancelled = 0;
  // The values come from the edit texts, not the up-down positions, so typed numbers are read even
  // outside the up-down limits and clamped here.
  InsertTick = std::max(0, song_.MBTToTick(initev::FieldValue(Ed_Meas, 1, 9999), initev::FieldValue(Ed_Beat, 1, 99),
                                           initev::FieldValue(Ed_Tick, 0, 3839)));
  TrackInterval = initev::FieldValue(Ed_Pitch, 0, 3839);
  options_ = ReadOptions();
  SetModalResult(vcl::mrOk);
  Close();
}

void RegisterTrackInitDialog(WindowRegistry& windows) {
  windows.Register(WindowKind::InsertSetupDialog, [](const WindowRequest& r) -> vcl::TForm* {
    // Without an owner in the request, the form is owned by the application.
    return vcl::CreateForm<TFo_InsIni>(r.owner != nullptr ? r.owner : vcl::Application);
  });
}

}  // namespace tw
