/*
 * Builds the about box and the device information dialog in code and fills them each time they are
 * shown; ShowAboutBox and ShowDeviceInformation make one, run it modally and free it. The device
 * dialog holds four three-column grids, MIDI in and out above and wave in and out below. One
 * routine fills every grid from a name callback and an open-state callback: the MIDI grids get the
 * port module's functions, and the wave grids get lambdas over the live sequencer's engine.
 */
#include "shell/dialogs/info_dialogs.h"

#include <functional>

#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/services.h"
#include "shell/dialogs/splash_window.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

constexpr int kGridWidth = 300;
constexpr int kGridHeight = 140;

// Every grid has the same fixed size, no fixed rows or columns, a vertical scroll bar only, and
// whole-row selection.
vcl::TStringGrid* NewDeviceGrid(vcl::TForm* form, int left, int top, int rows) {
  auto* grid = NewControl<vcl::TStringGrid>(form, form, left, top, kGridWidth, kGridHeight);
  grid->SetColCount(3);
  grid->SetRowCount(rows);
  grid->SetFixedCols(0);
  grid->SetFixedRows(0);
  grid->SetDefaultRowHeight(16);
  grid->SetScrollBars(vcl::ssVertical);
  grid->SetOptions(grid->Options() | vcl::goRowSelect);
  grid->SetColWidths(0, 17);
  grid->SetColWidths(1, 200);
  // The third column gets 300 - 17 - 200 - 24 = 59 pixels, which leaves 24 pixels of the grid's
  // width outside the columns.
  grid->SetColWidths(2, kGridWidth - 17 - 200 - 24);
  return grid;
}

// Fills a grid's rows with the devices' numbers, names ("----" past the
// devices there are) and use, and its label with the count in use.
void FillDeviceGrid(vcl::TStringGrid* grid, vcl::TLabel* label, int rows, int32_t labelId, const char* own,
                    const std::function<std::string(int)>& name, const std::function<bool(int)>& open) {
  // The grid always gets exactly rows rows, however many devices exist; name decides what an empty
  // row shows.
  int inUse = 0;
  for (int r = 0; r < rows; ++r) {
    const std::string number = std::to_string(r + 1);
    // Numbers below 10 get a leading space so that they line up with two-digit ones: row 0 shows "
    // 1" and row 9 shows "10".
    grid->SetCells(0, r, (r + 1 < 10 ? " " : "") + number);
    grid->SetCells(1, r, name(r));
    const bool used = open(r);
    if (used) ++inUse;
    grid->SetCells(2, r, used ? UITextOr(0x40320F00, "In use") : UITextOr(0x40320F01, "Not in use"));
  }
  // The caption comes from labelId and own, with the in-use count counted above filled in.
  label->SetCaption(UITextArgOr(labelId, std::to_string(inUse), own));
}

// Indexes at or past count never reach name; with count 2, row 5 shows "----".
std::string WaveName(int device, int count, const std::function<std::string(int)>& name) {
  return device < count ? name(device) : "----";
}

}  // namespace

// ---------------------------------------------------------------- about

TFo_About::TFo_About(vcl::TComponent* owner, const std::string& title, const std::string& version)
    : vcl::TForm(owner), title_(title), version_(version) {
  SetUpDialogFrame(*this, "About", 360, 190);
  SetPosition(vcl::poOwnerFormCenter);
  Im_Icon = NewControl<vcl::TImage>(this, this, 16, 16, 32, 32);
  La_AppTitle = NewControl<vcl::TLabel>(this, this, 64, 16, 280, 16);
  La_AppCopyright = NewControl<vcl::TLabel>(this, this, 64, 40, 280, 16);
  La_AppURL = NewControl<vcl::TLabel>(this, this, 64, 60, 280, 16);
  La_VST = NewControl<vcl::TLabel>(this, this, 64, 92, 280, 16, "VST Plug-In Technology by Steinberg.");
  La_ASIO = NewControl<vcl::TLabel>(this, this, 64, 112, 280, 16, "ASIO Technology by Steinberg.");
  Bu_OK = NewControl<vcl::TButton>(this, this, 142, 150, 75, 25, "OK");
  Bu_OK->SetDefault(true);
  // OK is both the default and the cancel button, so Enter and Escape both close the box with
  // mrOk.
  Bu_OK->SetCancel(true);
  Bu_OK->SetModalResult(vcl::mrOk);
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_About::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40010000);
  // The program's mark: its title's first letter on a plate.
  vcl::TBitmap* icon = Im_Icon->Picture()->Bitmap();
  icon->SetPixelFormat(vcl::pf32bit);
  icon->SetSize(32, 32);
  vcl::TCanvas& c = *icon->Canvas();
  c.Brush()->SetColor(vcl::RGB(0x20, 0x40, 0x80));
  c.FillRect(vcl::Rect(0, 0, 32, 32));
  c.Font()->SetColor(vcl::clWhite);
  c.Font()->SetStyle(vcl::fsBold);
  c.Font()->SetSize(16);
  // The title's first character is drawn centred on the 32 by 32 plate; an empty title gives an
  // empty string here, leaving a bare plate.
  c.TextCentered(vcl::Rect(0, 0, 32, 32), title_.substr(0, 1));
  // The drawn bitmap is assigned back so the image shows it.
  Im_Icon->Picture()->Assign(icon);
  La_AppTitle->SetCaption(title_ + " " + version_);
  La_AppCopyright->SetCaption(kCopyrightNotice);
  La_AppURL->SetCaption(kWebAddress);
}

// ---------------------------------------------------- device information

TFo_SysInfo::TFo_SysInfo(vcl::TComponent* owner) : vcl::TForm(owner) {
  // The client area is 2 * 300 + 24 = 624 wide and 2 * (140 + 48) + 40 = 416 high, room for two
  // rows of two grids plus the OK button.
  SetUpDialogFrame(*this, "Device Information", 2 * kGridWidth + 24, 2 * (kGridHeight + 48) + 40);
  SetPosition(vcl::poOwnerFormCenter);
  const int left = 8;
  const int right = kGridWidth + 16;
  // The lower pair's headings start at 188 + 8, its grids at 214, and its count labels at 214 +
  // 140 + 4 = 358.
  const int row2 = kGridHeight + 48;
  NewControl<vcl::TLabel>(this, this, left, 8, 200, 16, "MIDI In");
  NewControl<vcl::TLabel>(this, this, right, 8, 200, 16, "MIDI Out");
  NewControl<vcl::TLabel>(this, this, left, row2 + 8, 200, 16, "Wave In");
  NewControl<vcl::TLabel>(this, this, right, row2 + 8, 200, 16, "Wave Out");
  Gr_MidiIn = NewDeviceGrid(this, left, 26, kMidiDeviceRows);
  Gr_MidiOut = NewDeviceGrid(this, right, 26, kMidiDeviceRows);
  Gr_WaveIn = NewDeviceGrid(this, left, row2 + 26, kWaveDeviceRows);
  Gr_WaveOut = NewDeviceGrid(this, right, row2 + 26, kWaveDeviceRows);
  La_MidiIn = NewControl<vcl::TLabel>(this, this, left, 26 + kGridHeight + 4, kGridWidth, 16);
  La_MidiOut = NewControl<vcl::TLabel>(this, this, right, 26 + kGridHeight + 4, kGridWidth, 16);
  La_WaveIn = NewControl<vcl::TLabel>(this, this, left, row2 + 26 + kGridHeight + 4, kGridWidth, 16);
  La_WaveOut = NewControl<vcl::TLabel>(this, this, right, row2 + 26 + kGridHeight + 4, kGridWidth, 16);
  // This reads the client size that SetUpDialogFrame set, so it must come after it; OK sits about
  // centred (37 is about half of 75) and 32 pixels above the bottom.
  Bu_OK = NewControl<vcl::TButton>(this, this, ClientWidth() / 2 - 37, ClientHeight() - 32, 75, 25, "OK");
  Bu_OK->SetDefault(true);
  Bu_OK->SetCancel(true);
  Bu_OK->SetModalResult(vcl::mrOk);
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

void TFo_SysInfo::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, 0x40320000);
  const char* inText = "Inputs in use: *";
  const char* outText = "Outputs in use: *";
  FillDeviceGrid(Gr_MidiIn, La_MidiIn, kMidiDeviceRows, 0x40320F02, inText, MIDIInDeviceName, IsMidiInDeviceOpen);
  FillDeviceGrid(Gr_MidiOut, La_MidiOut, kMidiDeviceRows, 0x40320F03, outText, MIDIOutDeviceName,
                 IsMidiOutDeviceOpen);
  // The engine's device counts are read once per show and bound the wave rows, so later rows show
  // "----" and "Not in use".
  SequencerEngine& engine = LiveSequencer().Engine();
  const int inCount = engine.WaveInDeviceCount();
  const int outCount = engine.WaveOutDeviceCount();
  // The lambdas capture engine and the counts by reference; this is sound only because
  // FillDeviceGrid uses them before FormShow returns.
  FillDeviceGrid(
      Gr_WaveIn, La_WaveIn, kWaveDeviceRows, 0x40320F02, inText,
      [&](int d) { return WaveName(d, inCount, [&](int i) { return engine.WaveInDeviceName(i); }); },
      [&](int d) { return d < inCount && engine.IsWaveInDeviceOpen(d); });
  FillDeviceGrid(
      Gr_WaveOut, La_WaveOut, kWaveDeviceRows, 0x40320F03, outText,
      [&](int d) { return WaveName(d, outCount, [&](int i) { return engine.WaveOutDeviceName(i); }); },
      [&](int d) { return d < outCount && engine.IsWaveOutDeviceOpen(d); });
}

void ShowAboutBox(vcl::TComponent* owner) {
  // Without a main window, the product's constants stand in for the title and the version.
  const std::string title = Main != nullptr ? Main->DisplayName() : kProductName;
  const std::string version = Main != nullptr ? Main->VersionText() : kProductVersion;
  auto* box = vcl::CreateForm<TFo_About>(owner, title, version);
  box->ShowModal();
  // Each box lives only for one ShowModal call and is freed as soon as it closes.
  box->Free();
}

void ShowDeviceInformation(vcl::TComponent* owner) {
  auto* info = vcl::CreateForm<TFo_SysInfo>(owner);
  info->ShowModal();
  info->Free();
}

}  // namespace tw
