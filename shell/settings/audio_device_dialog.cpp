/*
 * Keeps working copies of the wave-device setup while the dialog is open and hands them to the
 * project, the engine and the settings file only on OK. FormShow fills the copies from the live
 * project, engine and recorder, and RedrawGrids rebuilds every grid cell from them. Grid clicks
 * either flip a value in place or open an editor over the cell. That editor is a device list
 * handled by TakeDevice, or the delay edit handled by Ed_DelayExit. Bu_OKClick pushes each copy
 * into the engine or project, reads it back, and writes what was read to the settings file.
 */
#include "shell/settings/audio_device_dialog.h"

#include <algorithm>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/settings/app_setting.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

constexpr int32_t kAudioDeviceTitle = 0x40050000;
constexpr int32_t kNoWaveDevice = 0x40050002;
constexpr int32_t kDeviceAssigned = 0x40050003;
constexpr int32_t kUseCardMixerText = 0x40050004;
constexpr int32_t kBufSizeLabel = 0x40020003;
constexpr int32_t kBufNumLabel = 0x40020004;
constexpr int32_t kDitherText = 0x40020008;
constexpr int32_t kDefaultDeviceLabel = 0x4002000A;
constexpr int32_t kNoSyncText = 0x4002000E;
constexpr int32_t kSyncWithOutText = 0x4002000F;
constexpr int32_t kSetSyncText = 0x40020010;
constexpr int32_t kSyncCorrectLabel = 0x40020011;
constexpr int32_t kSyncRefLabel = 0x40020015;
constexpr int32_t kWaveOutLabel = 0x40050001;
constexpr int32_t kWaveInLabel = 0x40020016;
constexpr int32_t kBufferGroup = 0x7F000034;
constexpr int32_t kSyncGroup = 0x7F000035;

constexpr int kWaveDeviceItems = 32;
constexpr int kWaveGridRowHeight = 18;
constexpr int kSyncCorrectLimit = 9999;

int BufferSizeItem(int samples) {
  constexpr int kExact = 20;  // items 0..19 by their size; anything else the last
  for (int i = 0; i < kExact; ++i) {
    if (samples == 2 * TFo_ADevice::kBufferFrames[i]) return i;
  }
  return kExact;
}

// Finds the Co_BufNum item for a buffer count, in the order of kBufferCounts. Counts of 3, 4 and 6
// give items 0..2; any other count, such as 5, gives item 3 (8 buffers).
int BufferCountItem(int count) {
  if (count == 3) return 0;
  if (count == 4) return 1;
  if (count == 6) return 2;
  return 3;
}

}  // namespace

TFo_ADevice::TFo_ADevice(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetUpDialogFrame(*this, "Audio Devices", 657, 482);
  SetFormStyle(vcl::fsStayOnTop);
  SetPosition(vcl::poMainFormCenter);

  La_Out = NewControl<vcl::TLabel>(this, this, 8, 4, 120, 16, "Wave Out");
  La_SyncRef = NewControl<vcl::TLabel>(this, this, 449, 4, 100, 16, "Sync reference");
  La_DefaultOut = NewControl<vcl::TLabel>(this, this, 549, 4, 100, 16, "Default:");
  // The height fits kWaveOutSlotCount rows of kWaveGridRowHeight plus one grid line each, plus 4
  // for the border.
  Gr_WaveOut = NewCellGrid(this, 8, 22, 641, kWaveOutSlotCount * (kWaveGridRowHeight + 1) + 4, kWaveOutSlotCount,
                           kWaveGridRowHeight, {17, 0, 32, 32, 100, 100});
  La_In = NewControl<vcl::TLabel>(this, this, 8, 180, 120, 16, "Wave In");
  La_DefaultIn = NewControl<vcl::TLabel>(this, this, 549, 180, 100, 16, "Default:");
  Gr_WaveIn = NewCellGrid(this, 8, 198, 641, 176, kWaveInSlotCount, kWaveGridRowHeight, {17, 0, 50, 32, 100});
  Co_OutDev = NewCellList(this);
  Co_InDev = NewCellList(this);
  // Ed_Delay stays hidden until a delay cell is clicked; Gr_WaveInMouseDown then moves it over
  // that cell.
  Ed_Delay = NewControl<vcl::TEdit>(this, this, 0, 0, 50, 18);
  Ed_Delay->SetVisible(false);
  // Bu_Enter sits outside the visible form. It is only used as the default button, so Enter
  // commits the delay edit instead of pressing OK.
  Bu_Enter = NewControl<vcl::TButton>(this, this, -200, -200, 75, 25, "Enter");

  GB_Buffer = NewControl<vcl::TGroupBox>(this, this, 8, 380, 250, 66, "Buffer");
  La_BufSize = NewControl<vcl::TLabel>(this, GB_Buffer, 10, 20, 120, 16, "Buffer size (frames):");
  Co_BufSize = NewControl<vcl::TComboBox>(this, GB_Buffer, 140, 16, 100, 20);
  Co_BufSize->SetStyle(vcl::csDropDownList);
  Co_BufSize->SetDropDownCount(21);
  La_BufNum = NewControl<vcl::TLabel>(this, GB_Buffer, 10, 42, 120, 16, "Buffers:");
  Co_BufNum = NewControl<vcl::TComboBox>(this, GB_Buffer, 140, 38, 100, 20);
  Co_BufNum->SetStyle(vcl::csDropDownList);

  GB_Sync = NewControl<vcl::TGroupBox>(this, this, 266, 380, 250, 96, "Sync correction");
  Ra_NoSync = NewControl<vcl::TRadioButton>(this, GB_Sync, 10, 16, 230, 18, "No synchronisation");
  Ra_SyncWithOut = NewControl<vcl::TRadioButton>(this, GB_Sync, 10, 34, 230, 18, "Follow the audio output");
  Ra_SetSync = NewControl<vcl::TRadioButton>(this, GB_Sync, 10, 52, 230, 18, "Fixed correction");
  La_Sync = NewControl<vcl::TLabel>(this, GB_Sync, 26, 74, 110, 16, "Correction:");
  Ed_Sync = NewControl<vcl::TEdit>(this, GB_Sync, 140, 70, 60, 20);
  // The up-down limits the sync correction to -9999..9999.
  Sc_Sync = AddUpDown(this, GB_Sync, Ed_Sync, -kSyncCorrectLimit, kSyncCorrectLimit, 0);

  Ch_NS = NewControl<vcl::TCheckBox>(this, this, 524, 386, 125, 18, "Dithering");
  Ch_UseAudioCardMixer = NewControl<vcl::TCheckBox>(this, this, 524, 408, 131, 18, "Sound card mixer");
  const DialogButtons buttons = AddDialogButtons(*this, 491, 450);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Gr_WaveOut->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Gr_WaveOutMouseDown(s, b, sh, x, y);
  };
  Gr_WaveIn->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    Gr_WaveInMouseDown(s, b, sh, x, y);
  };
  Co_OutDev->OnClick = [this](vcl::TObject* s) { Co_OutDevClick(s); };
  // Both clicking and leaving the list go to TakeDevice, so moving the focus away also commits the
  // chosen item. TakeDevice's row guard keeps the second call from doing anything.
  Co_OutDev->OnExit = [this](vcl::TObject* s) { Co_OutDevClick(s); };
  Co_InDev->OnClick = [this](vcl::TObject* s) { Co_InDevClick(s); };
  Co_InDev->OnExit = [this](vcl::TObject* s) { Co_InDevClick(s); };
  Ed_Delay->OnExit = [this](vcl::TObject* s) { Ed_DelayExit(s); };
  Bu_Enter->OnClick = [this](vcl::TObject* s) { Bu_EnterClick(s); };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

void TFo_ADevice::FormCreate(vcl::TObject* /*Sender*/) {
  Co_BufSize->Items()->Clear();
  // The items are added in array order, so each item index equals the array index. BufferSizeItem,
  // BufferCountItem and Bu_OKClick all depend on that.
  for (int frames : kBufferFrames) Co_BufSize->Items()->Add(std::to_string(frames));
  Co_BufNum->Items()->Clear();
  for (int count : kBufferCounts) Co_BufNum->Items()->Add(std::to_string(count));
  // Slot numbers are shown 1-based in the first column, right-aligned in two characters.
  for (int k = 0; k < kWaveOutSlotCount; ++k) Gr_WaveOut->SetCells(kOutColSlot, k, RightAligned(k + 1, 2));
  for (int n = 0; n < kWaveInSlotCount; ++n) Gr_WaveIn->SetCells(kInColSlot, n, RightAligned(n + 1, 2));
}

void TFo_ADevice::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kAudioDeviceTitle);
  CaptionFromText(*Bu_Cancel, kCancelTextId);
  CaptionFromText(*Ch_UseAudioCardMixer, kUseCardMixerText);
  CaptionFromText(*La_BufSize, kBufSizeLabel);
  CaptionFromText(*La_BufNum, kBufNumLabel);
  CaptionFromText(*Ch_NS, kDitherText);
  CaptionFromText(*Ra_NoSync, kNoSyncText);
  CaptionFromText(*Ra_SyncWithOut, kSyncWithOutText);
  CaptionFromText(*Ra_SetSync, kSetSyncText);
  CaptionFromText(*La_Sync, kSyncCorrectLabel);
  CaptionFromText(*La_SyncRef, kSyncRefLabel);
  CaptionFromText(*La_Out, kWaveOutLabel);
  CaptionFromText(*La_In, kWaveInLabel);
  CaptionFromText(*La_DefaultOut, kDefaultDeviceLabel);
  CaptionFromText(*La_DefaultIn, kDefaultDeviceLabel);
  CaptionFromText(*GB_Buffer, kBufferGroup);
  CaptionFromText(*GB_Sync, kSyncGroup);

  const AudioProject& project = LiveAudioProject();
  AudioEngine& engine = LiveAudioEngine();
  const std::string none = UITextOr(kNoWaveDevice, "No device");
  // Item 0 of each list means no device, and device d is item d + 1. A stored device of -1
  // therefore maps to item 0, and TakeDevice subtracts 1 again.
  for (vcl::TComboBox* list : {Co_OutDev, Co_InDev}) {
    vcl::TStrings* items = list->Items();
    items->BeginUpdate();
    items->Clear();
    items->Add(none);
    for (int d = 0; d < kWaveDeviceItems; ++d) {
      items->Add(list == Co_OutDev ? project.GetWaveOutDeviceName(d) : project.GetWaveInDeviceName(d));
    }
    items->EndUpdate();
  }

  AudioRecorder& recorder = engine.Takes().Recorder();
  // The working copies are taken fresh on every show, so edits left by a Cancel are thrown away.
  for (int n = 0; n < kWaveInSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    InDevice[i] = project.GetWaveInSlot(n);
    InDelay[i] = recorder.GetRecDeviceDelay(n);
    InBits[i] = project.GetWaveInSlotBits(n);
  }
  for (int k = 0; k < kWaveOutSlotCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    OutDevice[i] = project.GetWaveOutSlot(k);
    OutActive[i] = engine.GetWaveOutSlotActive(k);
    OutBits[i] = project.GetWaveOutSlotBits(k);
  }
  DefaultIn = project.GetDefaultAudioIn();
  DefaultOut = project.GetDefaultAudioOut();
  SyncRef = engine.GetSyncRefIdleDevice();
  Ch_UseAudioCardMixer->SetChecked(ReadSettings(*IniFile).UseAudioCardMixer);
  Ch_NS->SetChecked(engine.GetNoiseShape());
  // The modes 0, 1 and 2 check one radio button each. Any other value leaves all three unchecked,
  // and OK would then save mode 0.
  const int mode = engine.GetSyncMode();
  Ra_NoSync->SetChecked(mode == 0);
  Ra_SyncWithOut->SetChecked(mode == 1);
  Ra_SetSync->SetChecked(mode == 2);
  Sc_Sync->SetPosition(engine.GetSyncCorrect());
  Co_BufSize->SetItemIndex(BufferSizeItem(engine.GetPlayBufSize()));
  Co_BufNum->SetItemIndex(BufferCountItem(engine.GetPlayBufCount()));
  RedrawGrids();
}

// Every cell of both grids is rewritten from the working copies, so each edit only changes a copy
// and then calls this.
void TFo_ADevice::RedrawGrids() {
  for (int k = 0; k < kWaveOutSlotCount; ++k) {
    const size_t i = static_cast<size_t>(k);
    Gr_WaveOut->SetCells(kOutColDevice, k, DeviceItemText(Co_OutDev, OutDevice[i]));
    Gr_WaveOut->SetCells(kOutColActive, k, OutActive[i] ? "ON" : "OFF");
    Gr_WaveOut->SetCells(kOutColBits, k, std::to_string(OutBits[i]));
    Gr_WaveOut->SetCells(kOutColSyncRef, k, k == SyncRef ? "Yes" : "");
    Gr_WaveOut->SetCells(kOutColDefault, k, k == DefaultOut ? "Yes" : "");
  }
  for (int n = 0; n < kWaveInSlotCount; ++n) {
    const size_t i = static_cast<size_t>(n);
    Gr_WaveIn->SetCells(kInColDevice, n, DeviceItemText(Co_InDev, InDevice[i]));
    Gr_WaveIn->SetCells(kInColDelay, n, std::to_string(InDelay[i]));
    Gr_WaveIn->SetCells(kInColBits, n, std::to_string(InBits[i]));
    Gr_WaveIn->SetCells(kInColDefault, n, n == DefaultIn ? "Yes" : "");
  }
}

void TFo_ADevice::TakeDevice(vcl::TComboBox* list, int32_t* devices, int count, int& row) {
  // Both OnClick and OnExit arrive here. A row of -1 means the choice was already taken, and a
  // hidden list has no pending choice.
  if (!list->Visible() || row < 0) return;
  const int slot = row;
  row = -1;  // the message box takes the focus from the list: it is done with
  list->SetDroppedDown(false);
  // With no selection, ItemIndex is -1, which is clamped to item 0 (no device).
  int item = std::max(list->ItemIndex(), 0);
  if (item > 0) {
    for (int n = 0; n < count; ++n) {
      // Only the other slots of the same grid are compared. For example, if slot 0 holds device 2
      // and slot 3 picks item 3 (device 2), the message appears and slot 3 gets -1. Choosing item
      // 0 is never refused.
      if (n != slot && devices[n] == item - 1) {
        vcl::Application->MessageBox(UITextOr(kDeviceAssigned, "This device is assigned already"),
                                     UITextOr(kAudioDeviceTitle, Caption()), vcl::MB_OK);
        list->SetItemIndex(0);
        item = 0;
        break;
      }
    }
  }
  devices[slot] = item - 1;
  list->SetVisible(false);
  RedrawGrids();
}

void TFo_ADevice::Gr_WaveOutMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                      vcl::TShiftState /*Shift*/, int X, int Y) {
  int col = -1;
  int row = -1;
  Gr_WaveOut->MouseToCell(X, Y, col, row);
  if (row < 0 || row >= kWaveOutSlotCount) return;
  const size_t i = static_cast<size_t>(row);
  switch (col) {
    case kOutColDevice:
      outRow_ = row;
      // The slot is remembered for TakeDevice, and the list opens on the slot's current item,
      // which is device + 1.
      DropListOverCell(Gr_WaveOut, kOutColDevice, row, Co_OutDev, OutDevice[i] + 1);
      return;
    case kOutColActive:
      OutActive[i] = !OutActive[i];
      break;
    case kOutColBits:
      // This swaps 16 and 24 bits: 40 - 16 = 24 and 40 - 24 = 16.
      OutBits[i] = 40 - OutBits[i];
      break;
    case kOutColSyncRef:
      // Only one output is the sync reference and only one is the default, so a click moves the
      // mark to this row.
      SyncRef = row;
      break;
    case kOutColDefault:
      DefaultOut = row;
      break;
    default:
      return;
  }
  RedrawGrids();
}

void TFo_ADevice::Gr_WaveInMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/,
                                     vcl::TShiftState /*Shift*/, int X, int Y) {
  int col = -1;
  int row = -1;
  Gr_WaveIn->MouseToCell(X, Y, col, row);
  if (row < 0 || row >= kWaveInSlotCount) return;
  const size_t i = static_cast<size_t>(row);
  switch (col) {
    case kInColDevice:
      inRow_ = row;
      DropListOverCell(Gr_WaveIn, kInColDevice, row, Co_InDev, InDevice[i] + 1);
      return;
    case kInColDelay: {
      const vcl::TRect cell = Gr_WaveIn->CellRect(col, row);
      delayRow_ = row;
      // The cell rectangle is in grid coordinates; adding the grid's position places the edit on
      // the form exactly over the cell.
      Ed_Delay->SetBounds(Gr_WaveIn->Left() + cell.Left, Gr_WaveIn->Top() + cell.Top, cell.Width(), cell.Height());
      Ed_Delay->SetText(Gr_WaveIn->Cells(col, row));
      Ed_Delay->SetVisible(true);
      Ed_Delay->BringToFront();
      Ed_Delay->SetFocus();
      Ed_Delay->SelectAll();
      Bu_OK->SetDefault(false);
      // Enter now presses the hidden Bu_Enter, which commits the delay, instead of OK, which would
      // close the dialog.
      Bu_Enter->SetDefault(true);
      // The grid releases the mouse so that the edit can keep the focus it was just given.
      Gr_WaveIn->SetMouseCapture(false);
      return;
    }
    case kInColBits:
      InBits[i] = 40 - InBits[i];
      break;
    case kInColDefault:
      DefaultIn = row;
      break;
    default:
      return;
  }
  RedrawGrids();
}

void TFo_ADevice::Co_OutDevClick(vcl::TObject* /*Sender*/) {
  TakeDevice(Co_OutDev, OutDevice.data(), kWaveOutSlotCount, outRow_);
}

void TFo_ADevice::Co_InDevClick(vcl::TObject* /*Sender*/) {
  TakeDevice(Co_InDev, InDevice.data(), kWaveInSlotCount, inRow_);
}

void TFo_ADevice::Ed_DelayExit(vcl::TObject* /*Sender*/) {
  if (delayRow_ < 0) return;
  const int row = delayRow_;
  // delayRow_ is cleared before anything else. When Bu_Enter's click is followed by the edit's
  // exit, the second call therefore returns at once.
  delayRow_ = -1;
  // Text that is not a number stores a delay of 0.
  InDelay[static_cast<size_t>(row)] = NumberOr(Ed_Delay->Text(), 0);
  Ed_Delay->SetVisible(false);
  Bu_Enter->SetDefault(false);
  Bu_OK->SetDefault(true);
  RedrawGrids();
}

void TFo_ADevice::Bu_EnterClick(vcl::TObject* Sender) { Ed_DelayExit(Sender); }

void TFo_ADevice::Bu_OKClick(vcl::TObject* /*Sender*/) {
  {
    HourGlass busy;
    AudioProject& project = LiveAudioProject();
    AudioEngine& engine = LiveAudioEngine();
    AudioRecorder& recorder = engine.Takes().Recorder();
    SettingsValues v = ReadSettings(*IniFile);
    for (int n = 0; n < kWaveInSlotCount; ++n) {
      const size_t i = static_cast<size_t>(n);
      // Each value is set on the project or recorder first and then read back into the settings.
      // The file therefore holds what the project and recorder actually kept, not just the
      // dialog's copy.
      project.SetWaveInSlot(n, InDevice[i]);
      recorder.SetRecDeviceDelay(n, InDelay[i]);
      project.SetWaveInSlotBits(n, InBits[i]);
      v.WInDevice[i] = InDevice[i];
      v.ARecDeviceDelay[i] = recorder.GetRecDeviceDelay(n);
      v.WInBit[i] = project.GetWaveInSlotBits(n);
    }
    project.SetDefaultAudioIn(DefaultIn);
    for (int k = 0; k < kWaveOutSlotCount; ++k) {
      const size_t i = static_cast<size_t>(k);
      project.SetWaveOutSlot(k, OutDevice[i]);
      engine.SetWaveOutSlotActive(k, OutActive[i]);
      project.SetWaveOutSlotBits(k, OutBits[i]);
      v.WOutDevice[i] = OutDevice[i];
      v.ActiveCard[i] = engine.GetWaveOutSlotActive(k);
      v.WOutBit[i] = project.GetWaveOutSlotBits(k);
    }
    project.SetDefaultAudioOut(DefaultOut);
    // One output serves as the sync reference both while idle and during playback.
    engine.SetSyncRefIdleDevice(SyncRef);
    engine.SetSyncRefPlayDevice(SyncRef);
    engine.SetUseAudioCardMixer(Ch_UseAudioCardMixer->Checked());
    engine.SetNoiseShape(Ch_NS->Checked());
    // The indexes are clamped, so a combo with no selection (-1) saves item 0. The buffer size is
    // stored as twice the frames, matching BufferSizeItem.
    const int sizeItem = std::clamp(Co_BufSize->ItemIndex(), 0, static_cast<int>(std::size(kBufferFrames)) - 1);
    const int countItem = std::clamp(Co_BufNum->ItemIndex(), 0, static_cast<int>(std::size(kBufferCounts)) - 1);
    engine.SetPlayBufSize(2 * kBufferFrames[sizeItem]);
    engine.SetPlayBufCount(kBufferCounts[countItem]);
    // If several buttons were checked, the fixed correction wins over following the output, which
    // wins over no synchronisation.
    engine.SetSyncMode(Ra_SetSync->Checked() ? 2 : Ra_SyncWithOut->Checked() ? 1 : 0);
    engine.SetSyncCorrect(UpDownValue(*Sc_Sync));

    v.UseAudioCardMixer = engine.GetUseAudioCardMixer();
    v.NoiseShape = engine.GetNoiseShape();
    v.PlayBufSize = engine.GetPlayBufSize();
    v.PlayBufNum = engine.GetPlayBufCount();
    // The file buffer size is not edited in this dialog; the engine's current value is written
    // along with the rest.
    v.FileBufSize = engine.Takes().FileBufSize();
    v.ASyncRefDevice = engine.GetSyncRefIdleDevice();
    v.ASyncMode = engine.GetSyncMode();
    v.SyncCorrect = engine.GetSyncCorrect();
    v.DefaultAPDevice = project.GetDefaultAudioOut();
    v.DefaultARDevice = project.GetDefaultAudioIn();
    WriteAudioDeviceSettings(*IniFile, v);
  }
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
