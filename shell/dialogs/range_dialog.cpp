/*
 * Builds and runs the range dialog. It has a start row and an end row in measure, beat and tick
 * units, and another pair of rows in hour, minute, second and millisecond units; each field is an
 * edit tied to an up-down. FormShow turns the caller's ticks or times into both unit sets through
 * the song's maps, then picks the range or single-position layout and the focus from Mode. While
 * the user types, each start field is copied into the matching end field. Bu_OKClick reads the
 * checked unit set and converts it to both ticks and time.
 */
#include "shell/dialogs/range_dialog.h"

#include <algorithm>
#include <string>

#include "shell/dialogs/dialog_parts.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// The shape and limits of one column of fields. x is the start column's left edge inside its group
// box; the end column has the same shape, shifted right by kEndOffset.
struct FieldSpec {
  int x;       // left edge in the group
  int width;   // edit and up-down together
  int min;
  int max;
  int chars;   // the most characters typed
};

// Measure, beat, tick; hours, minutes, seconds, milliseconds.
constexpr FieldSpec kMbtFields[3] = {{8, 58, 1, 9999, 4}, {70, 44, 1, 99, 2}, {118, 54, 0, 3839, 4}};
// The up-down limits are also the value ranges: hours 0..23, minutes and seconds 0..59,
// milliseconds 0..999.
constexpr FieldSpec kHmsFields[4] = {{8, 40, 0, 23, 2}, {52, 40, 0, 59, 2}, {96, 40, 0, 59, 2}, {140, 48, 0, 999, 3}};
// With this offset the end measure edit starts at 8 + 204 = 212, clear of the start tick edit,
// which ends at 118 + 54 = 172, with the "to" label at 182 between them. In the time group the
// start milliseconds edit ends at 188 and its label sits at 192.
constexpr int kEndOffset = 204;    // the end fields sit this far right of the start fields
constexpr int kSepX = 182;         // the "to" label
constexpr int kUpDownWidth = 16;
constexpr int kGroupFull = 400;
constexpr int kGroupSingle = 200;
constexpr int kFieldTop = 16;

}  // namespace

TFo_Sel::TFo_Sel(vcl::TComponent* owner, Song& song) : vcl::TForm(owner), song_(song) {
  SetBorderStyle(vcl::bsDialog);
  SetPosition(vcl::poOwnerFormCenter);
  SetCaption("Select Range");

  Ra_MBT = new vcl::TRadioButton(this);
  Ra_MBT->SetCaption("By measure");
  Ra_HMS = new vcl::TRadioButton(this);
  Ra_HMS->SetCaption("By time");
  Gr_MBT = new vcl::TGroupBox(this);
  Gr_HMS = new vcl::TGroupBox(this);

  // Makes one edit and its up-down inside group at left edge x. The up-down is associated with the
  // edit, so its arrows and the typed text share one value limited to shape's min..max. Focusing
  // the edit ticks the radio button of its units, so OK reads the group the user last worked in.
  auto makeField = [this](vcl::TGroupBox* group, const FieldSpec& shape, int x, bool time) {
    Field f;
    f.edit = new vcl::TEdit(this);
    f.edit->SetParent(group);
    f.edit->SetBounds(x, kFieldTop, shape.width, 21);
    f.edit->SetMaxLength(shape.chars);
    f.updown = new vcl::TUpDown(this);
    f.updown->SetParent(group);
    f.updown->SetWidth(kUpDownWidth);
    f.updown->SetMin(shape.min);
    f.updown->SetMax(shape.max);
    f.updown->SetAssociate(f.edit);
    // Entering a field chooses its units.
    f.edit->OnEnter = [this, time](vcl::TObject*) { (time ? Ra_HMS : Ra_MBT)->SetChecked(true); };
    return f;
  };
  // end 0 is the start row and end 1 the end row. Both rows are made for both unit sets, so
  // FormShow can fill all fourteen fields whatever Mode is.
  for (int end = 0; end < 2; ++end) {
    for (int i = 0; i < 3; ++i) {
      MBT[end][i] = makeField(Gr_MBT, kMbtFields[i], kMbtFields[i].x + end * kEndOffset, false);
    }
    for (int i = 0; i < 4; ++i) {
      HMS[end][i] = makeField(Gr_HMS, kHmsFields[i], kHmsFields[i].x + end * kEndOffset, true);
    }
  }
  // Only the start fields get OnChange, so editing an end field never feeds back into the start.
  for (int i = 0; i < 3; ++i) MBT[0][i].edit->OnChange = [this, i](vcl::TObject*) { StartFieldChanged(false, i); };
  for (int i = 0; i < 4; ++i) HMS[0][i].edit->OnChange = [this, i](vcl::TObject*) { StartFieldChanged(true, i); };

  La_MBTSep = new vcl::TLabel(this);
  La_MBTSep->SetParent(Gr_MBT);
  La_MBTSep->SetCaption("to");
  La_MBTSep->SetLeft(kSepX);
  La_MBTSep->SetTop(kFieldTop + 3);
  La_HMSSep = new vcl::TLabel(this);
  La_HMSSep->SetParent(Gr_HMS);
  La_HMSSep->SetCaption("to");
  La_HMSSep->SetLeft(kSepX + 10);
  La_HMSSep->SetTop(kFieldTop + 3);

  const OkCancel buttons = AddOkCancel(this, kGroupFull + 16, 0);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };

  LayOut(false);
  OnCreate = [this](vcl::TObject*) { SetDialogFont(*Font()); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

// For a range (single false) both columns and the "to" labels show. For one position the end
// columns and labels are hidden and the groups narrowed. The client width and the button row
// follow the group width.
void TFo_Sel::LayOut(bool single) {
  const int groupWidth = single ? kGroupSingle : kGroupFull;
  Ra_MBT->SetBounds(8, 6, 160, 18);
  Gr_MBT->SetBounds(8, 26, groupWidth, 46);
  Ra_HMS->SetBounds(8, 78, 160, 18);
  Gr_HMS->SetBounds(8, 98, groupWidth, 46);
  for (const Field& f : MBT[1]) {
    f.edit->SetVisible(!single);
    f.updown->SetVisible(!single);
  }
  for (const Field& f : HMS[1]) {
    f.edit->SetVisible(!single);
    f.updown->SetVisible(!single);
  }
  La_MBTSep->SetVisible(!single);
  La_HMSSep->SetVisible(!single);
  // For a range the client is 400 + 16 = 416 wide and Cancel's left edge is 408 minus the button
  // width. For one position the client is 216 wide. OK sits 6 pixels left of Cancel.
  const int width = groupWidth + 16;
  SetClientSize(width, 186);
  Bu_Cancel->SetBounds(width - 8 - kDialogButtonWidth, 154, kDialogButtonWidth, kDialogButtonHeight);
  Bu_OK->SetBounds(Bu_Cancel->Left() - 6 - kDialogButtonWidth, 154, kDialogButtonWidth, kDialogButtonHeight);
}

void TFo_Sel::SetField(const Field& f, int value) {
  f.updown->SetPosition(value);  // clamped to its range; writes the edit
}

int TFo_Sel::FieldValue(const Field& f) const { return UpDownValue(*f.updown); }

// Runs on every show. It resets Canceled, completes the caller's ends so each has both ticks and
// time, loads all fields, then picks the layout and the focus from Mode.
void TFo_Sel::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40260000);
  CaptionFromText(*Ra_MBT, 0x40260001);
  CaptionFromText(*Ra_HMS, 0x40260002);
  CaptionFromText(*Bu_Cancel, 0x7F000000);
  Canceled = true;

  // A nonzero tick wins and the time is derived from it; only a tick of 0 makes the caller's time
  // the source.
  if (LeftTick != 0) {
    LeftTime = static_cast<int32_t>(song_.TickToTime(LeftTick));
  } else {
    LeftTick = song_.TimeToTick(LeftTime);
  }
  if (RightTick != 0) {
    RightTime = static_cast<int32_t>(song_.TickToTime(RightTick));
  } else {
    RightTick = song_.TimeToTick(RightTime);
  }

  // Setting the start fields fires their OnChange. loading_ makes StartFieldChanged ignore it, so
  // loading neither copies start values over the end row nor resets the finer start fields in
  // single mode.
  loading_ = true;
  const int32_t ticks[2] = {LeftTick, RightTick};
  const int32_t times[2] = {LeftTime, RightTime};
  for (int end = 0; end < 2; ++end) {
    int measure = 1, beat = 1, tick = 0;
    song_.TickToMBT(ticks[end], measure, beat, tick);
    SetField(MBT[end][kMeasure], measure);
    SetField(MBT[end][kBeat], beat);
    SetField(MBT[end][kTick], tick);
    const int64_t t = times[end];
    // Time is in units of 0.1 ms, so an hour is 36,000,000 units. For t = 37,234,560 the fields
    // get 1 hour, 62 % 60 = 2 minutes, 3,723 % 60 = 3 seconds and 4,560 / 10 = 456 ms.
    SetField(HMS[end][kHours], static_cast<int>(t / 36000000));
    SetField(HMS[end][kMinutes], static_cast<int>(t / 600000 % 60));
    SetField(HMS[end][kSeconds], static_cast<int>(t / 10000 % 60));
    SetField(HMS[end][kMilliseconds], static_cast<int>(t % 10000 / 10));
  }
  loading_ = false;

  // Mode 0 and 1 are ranges; any Mode above 1 shows one position under the single-position
  // caption.
  const bool single = Mode > 1;
  if (single) CaptionFromText(*this, 0x40260F00);
  LayOut(single);

  vcl::TEdit* focus = nullptr;
  // 0 focuses measure, and 100..102 focus measure, beat or tick (101 - 100 = kBeat). 1 focuses
  // hours, and 200..203 focus hours to milliseconds (202 - 200 = kSeconds). Any other Mode checks
  // no radio button and sets no focus here.
  if (Mode == 0 || (Mode >= 100 && Mode <= 102)) {
    Ra_MBT->SetChecked(true);
    focus = MBT[0][Mode == 0 ? kMeasure : Mode - 100].edit;
  } else if (Mode == 1 || (Mode >= 200 && Mode <= 203)) {
    Ra_HMS->SetChecked(true);
    focus = HMS[0][Mode == 1 ? kHours : Mode - 200].edit;
  }
  if (focus != nullptr) {
    SetActiveControl(focus);
    focus->SelectAll();
  }
}

// Keeps the end row equal to the start row field by field, so typing a start gives a zero-length
// range until the end is edited. In single mode, typing a measure sets beat to "1", whose own
// change then sets tick to "0".
void TFo_Sel::StartFieldChanged(bool time, int index) {
  if (loading_) return;
  const Field& start = time ? HMS[0][static_cast<size_t>(index)] : MBT[0][static_cast<size_t>(index)];
  const Field& end = time ? HMS[1][static_cast<size_t>(index)] : MBT[1][static_cast<size_t>(index)];
  end.edit->SetText(start.edit->Text());
  // One position: a coarser field resets the next finer one, which resets
  // the one after it in turn.
  if (Mode > 1) {
    if (!time && index == kMeasure) MBT[0][kBeat].edit->SetText("1");
    if (!time && index == kBeat) MBT[0][kTick].edit->SetText("0");
    if (time && index < kMilliseconds) HMS[0][static_cast<size_t>(index + 1)].edit->SetText("0");
  }
}

// The checked unit set is the source; the other units are derived through the song, so all four
// ends agree. Mode becomes 0 or 1 even when one position was asked for.
void TFo_Sel::Bu_OKClick(vcl::TObject* /*Sender*/) {
  Canceled = false;
  if (Ra_MBT->Checked()) {
    Mode = 0;
    LeftTick = song_.MBTToTick(FieldValue(MBT[0][kMeasure]), FieldValue(MBT[0][kBeat]), FieldValue(MBT[0][kTick]));
    RightTick = song_.MBTToTick(FieldValue(MBT[1][kMeasure]), FieldValue(MBT[1][kBeat]), FieldValue(MBT[1][kTick]));
    LeftTime = static_cast<int32_t>(song_.TickToTime(LeftTick));
    RightTime = static_cast<int32_t>(song_.TickToTime(RightTick));
  } else {
    Mode = 1;
    // The inverse of FormShow's split, in 0.1 ms units: 1 h 2 min 3 s 456 ms gives 36,000,000 +
    // 1,200,000 + 30,000 + 4,560 = 37,234,560.
    auto timeOf = [this](const std::array<Field, 4>& f) {
      return FieldValue(f[kHours]) * 36000000 + FieldValue(f[kMinutes]) * 600000 + FieldValue(f[kSeconds]) * 10000 +
             FieldValue(f[kMilliseconds]) * 10;
    };
    LeftTime = timeOf(HMS[0]);
    RightTime = timeOf(HMS[1]);
    LeftTick = song_.TimeToTick(LeftTime);
    RightTick = song_.TimeToTick(RightTime);
  }
}

}  // namespace tw
