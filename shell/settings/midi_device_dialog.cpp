/*
 * Edits the MIDI port assignments in the dialog's own copies (OutDevice, InDevice, ClockOut,
 * ClockInPort, DefaultPort) and applies them only on OK. FormShow fills the two device lists,
 * loads the copies from the live settings and draws both grids. Clicks on the grids either open a
 * device list over the clicked cell or change the default and clock flags directly. Co_OutDevClick
 * and Co_InDevClick write the picked device back. Bu_OKClick stops the transport, reassigns the
 * ports while they are closed, writes the keys and reopens the ports.
 */
#include "shell/settings/midi_device_dialog.h"

#include <algorithm>

#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/settings/sequencer_options.h"
#include "core/settings/settings_file.h"
#include "core/song/song_model.h"
#include "platform/os/platform_info.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

constexpr int32_t kMidiDeviceTitle = 0x40120000;
constexpr int32_t kReleaseOnDeactivate = 0x40120001;
constexpr int32_t kNoMidiDevice = 0x40120F00;
constexpr int32_t kDefaultLabel = 0x400C0008;
constexpr int32_t kClockOutLabel = 0x400B0002;
constexpr int32_t kClockInLabel = 0x400B0001;

// Row height in pixels shared by both port grids.
constexpr int kMidiGridRowHeight = 18;

}  // namespace

TFo_Device::TFo_Device(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetUpDialogFrame(*this, "MIDI Devices", 657, 385);
  SetPosition(vcl::poMainFormCenter);

  La_Out = NewControl<vcl::TLabel>(this, this, 8, 4, 120, 16, "MIDI Out");
  La_Default = NewControl<vcl::TLabel>(this, this, 449, 4, 100, 16, "Default:");
  La_ClockOut = NewControl<vcl::TLabel>(this, this, 549, 4, 100, 16, "Clock Out:");
  // The out grid has four columns (port, device, default, clock out) and one row per port; the in
  // grid below has three.
  Gr_MidiOut = NewCellGrid(this, 8, 22, 641, 166, kMidiPortCount, kMidiGridRowHeight, {25, 0, 100, 100});
  La_In = NewControl<vcl::TLabel>(this, this, 8, 194, 120, 16, "MIDI In");
  La_ClockIn = NewControl<vcl::TLabel>(this, this, 549, 194, 100, 16, "Clock In:");
  Gr_MidiIn = NewCellGrid(this, 8, 212, 641, 130, kMidiPortCount, kMidiGridRowHeight, {25, 0, 100});
  Co_OutDev = NewCellList(this);
  Co_InDev = NewCellList(this);
  Ch_CMOD = NewControl<vcl::TCheckBox>(this, this, 8, 354, 400, 18,
                                       "Release the MIDI devices while the program is inactive");
  const DialogButtons buttons = AddDialogButtons(*this, 491, 352);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  // These are handlers for the form, grid, list and button events; Cancel has no handler of its
  // own.
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Gr_MidiOut->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Gr_MidiOutMouseDown(s, b, sh, x, y);
  };
  Gr_MidiIn->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Gr_MidiInMouseDown(s, b, sh, x, y);
  };
  // OnExit also commits the list, so leaving it without clicking still stores the current pick.
  Co_OutDev->OnClick = [this](vcl::TObject* s) { Co_OutDevClick(s); };
  Co_OutDev->OnExit = [this](vcl::TObject* s) { Co_OutDevClick(s); };
  Co_InDev->OnClick = [this](vcl::TObject* s) { Co_InDevClick(s); };
  Co_InDev->OnExit = [this](vcl::TObject* s) { Co_InDevClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

// Fills the port number column once, 1-based and right-aligned to width 3, so row 0 shows "  1".
void TFo_Device::FormCreate(vcl::TObject* /*Sender*/) {
  for (int n = 0; n < kMidiPortCount; ++n) {
    Gr_MidiOut->SetCells(kColPort, n, RightAligned(n + 1, 3));
    Gr_MidiIn->SetCells(kColPort, n, RightAligned(n + 1, 3));
  }
}

void TFo_Device::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kMidiDeviceTitle);
  CaptionFromText(*Ch_CMOD, kReleaseOnDeactivate);
  CaptionFromText(*Bu_Cancel, kCancelTextId);
  CaptionFromText(*La_Default, kDefaultLabel);
  CaptionFromText(*La_ClockOut, kClockOutLabel);
  CaptionFromText(*La_ClockIn, kClockInLabel);

  // Item 0 of each list is the no-device entry, so device d sits at item d + 1, and -1 stands for
  // no device.
  const std::string none = UITextOr(kNoMidiDevice, "No device");
  for (vcl::TComboBox* list : {Co_OutDev, Co_InDev}) {
    vcl::TStrings* items = list->Items();
    items->BeginUpdate();
    items->Clear();
    items->Add(none);
    for (int d = 0; d < kMidiPortCount; ++d) {
      items->Add(list == Co_OutDev ? MIDIOutDeviceName(d) : MIDIInDeviceName(d));
    }
    items->EndUpdate();
  }

  // Loads the dialog's copies from the live state on each showing, so edits abandoned by Cancel
  // are gone next time.
  const Sequencer& seq = LiveSequencer();
  for (int n = 0; n < kMidiPortCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    InDevice[i] = GetInDevice(n);
    OutDevice[i] = GetOutDevice(n);
    ClockOut[i] = seq.output.GetClockOutPort(n);
  }
  ClockInPort = GetClockInPort();
  DefaultPort = GetDefaultMidiPort();
  Ch_CMOD->SetChecked(AppSetting->GetCloseMIDIOnDeactivate());
  RedrawGrids();
}

// Rewrites every row from the copies; this is the only place the default and clock columns are
// drawn.
void TFo_Device::RedrawGrids() {
  for (int n = 0; n < kMidiPortCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    Gr_MidiOut->SetCells(kColDevice, n, DeviceItemText(Co_OutDev, OutDevice[i]));
    Gr_MidiOut->SetCells(kColDefault, n, n == DefaultPort ? "Yes" : "");
    Gr_MidiOut->SetCells(kColClockOut, n, ClockOut[i] ? "ON" : "");
    Gr_MidiIn->SetCells(kColDevice, n, DeviceItemText(Co_InDev, InDevice[i]));
    Gr_MidiIn->SetCells(kColClockIn, n, n == ClockInPort ? "ON" : "");
  }
}

void TFo_Device::Gr_MidiOutMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                     vcl::TShiftState /*Shift*/, int X, int Y) {
  int col = -1;
  int row = -1;
  Gr_MidiOut->MouseToCell(X, Y, col, row);
  // Clicks outside the port rows, such as on the header or below the last row, are ignored.
  if (row < 0 || row >= kMidiPortCount) return;
  switch (col) {
    case kColDevice:
      outRow_ = row;
      // The row is remembered so the list handler knows which port to update; the list opens at
      // item device + 1.
      DropListOverCell(Gr_MidiOut, kColDevice, row, Co_OutDev, OutDevice[static_cast<size_t>(row)] + 1);
      return;
    case kColDefault:
      // Only one default port exists, so clicking a row moves the default there.
      DefaultPort = row;
      break;
    case kColClockOut:
      ClockOut[static_cast<size_t>(row)] = !ClockOut[static_cast<size_t>(row)];
      break;
    default:
      return;
  }
  RedrawGrids();
}

void TFo_Device::Gr_MidiInMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                    vcl::TShiftState /*Shift*/, int X, int Y) {
  int col = -1;
  int row = -1;
  Gr_MidiIn->MouseToCell(X, Y, col, row);
  if (row < 0 || row >= kMidiPortCount) return;
  if (col == kColDevice) {
    inRow_ = row;
    DropListOverCell(Gr_MidiIn, kColDevice, row, Co_InDev, InDevice[static_cast<size_t>(row)] + 1);
  } else if (col == kColClockIn) {
    // Clock in is a single port or -1: with ClockInPort 3, clicking row 3 gives -1 and clicking
    // row 5 gives 5.
    ClockInPort = ClockInPort == row ? -1 : row;
    RedrawGrids();
  }
}

void TFo_Device::Co_OutDevClick(vcl::TObject* /*Sender*/) {
  // outRow_ is cleared on the first call, so when a click is followed by the exit event the second
  // call returns at once.
  if (!Co_OutDev->Visible() || outRow_ < 0) return;
  const int row = outRow_;
  outRow_ = -1;
  // Maps the list item back to a device: item 3 gives device 2, and item 0 or no selection (-1,
  // raised to 0) gives -1.
  OutDevice[static_cast<size_t>(row)] = std::max(Co_OutDev->ItemIndex(), 0) - 1;
  Gr_MidiOut->SetCells(kColDevice, row, DeviceItemText(Co_OutDev, OutDevice[static_cast<size_t>(row)]));
  Co_OutDev->SetDroppedDown(false);
  Co_OutDev->SetVisible(false);
}

void TFo_Device::Co_InDevClick(vcl::TObject* /*Sender*/) {
  if (!Co_InDev->Visible() || inRow_ < 0) return;
  const int row = inRow_;
  inRow_ = -1;
  InDevice[static_cast<size_t>(row)] = std::max(Co_InDev->ItemIndex(), 0) - 1;
  Gr_MidiIn->SetCells(kColDevice, row, DeviceItemText(Co_InDev, InDevice[static_cast<size_t>(row)]));
  Co_InDev->SetDroppedDown(false);
  Co_InDev->SetVisible(false);
}

void TFo_Device::Bu_OKClick(vcl::TObject* /*Sender*/) {
  {
    // busy goes out of scope at the end of this block, before the modal result is set.
    HourGlass busy;
    Sequencer& seq = LiveSequencer();
    // The ports' setters ignore changes while the transport plays.
    if (seq.transport.GetPlaying()) seq.transport.SetPlaying(false);
    // The sequencer stays locked from here until the ports are reopened below.
    seq.song.LockSequencer(true);
    AppSetting->SetCloseMIDIOnDeactivate(Ch_CMOD->Checked());
    // Ports are closed before the new devices are assigned and reopened after the keys are
    // written.
    CloseMidiPorts(GetPlatformId() == kPlatformIdNt);
    SetDefaultMidiPort(DefaultPort);
    for (int n = 0; n < kMidiPortCount; ++n) {
      const size_t i = static_cast<size_t>(n);
      SetInDevice(n, InDevice[i]);
      SetOutDevice(n, OutDevice[i]);
      seq.output.SetClockOutPort(n, ClockOut[i]);
    }
    // Rereads the stored settings so that only the MIDI device fields change when they are written
    // back.
    SettingsValues v = ReadSettings(*IniFile);
    v.CloseMIDIOnDeactivate = Ch_CMOD->Checked();
    v.DefaultDevice = DefaultPort;
    v.InDevice = InDevice;
    v.OutDevice = OutDevice;
    v.ClockOutDev = ClockOut;
    v.ClockInDev = ClockInPort;
    WriteMidiDeviceSettings(*IniFile, v);
    OpenMidiPorts(AppStatus->MidiMessageWindow);
    // The clock input is set after the ports have been reopened.
    SetClockInPort(ClockInPort);
    seq.song.LockSequencer(false);
  }
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
