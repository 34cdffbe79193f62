// The audio entry window's frame: its controls and menus, the layout, the
// list and waveform pictures, the polling timer, the mouse, keys and wheel,
// the in-place editors and the selection commands of the main window.

#include "audioedit/entries/audio_entry_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/audio_project.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "audio/peak_cache.h"
#include "audio/takes/take_entries.h"
#include "audioedit/audio_window_common.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/app_status.h"
#include "core/song/song_model.h"
#include "core/texts/ui_text.h"
#include "platform/os/cp932.h"
#include "shell/common/interface_helpers.h"
#include "shell/fonts.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// AppStatus->WaveWindowOpen, cleared only by the window that set it last.
OwnedOpenFlag waveOpenFlag{&TAppStatus::WaveWindowOpen};

// The text id of the window caption, set in FormShow.
constexpr int32_t kAETitle = 0x40340000;
// The height the tool bar panel is created with; the layout then reads the panel's actual height.
constexpr int kAEToolBarHeight = 31;
// The width of the vertical scroll bar at the right edge; the waveform picture ends where it
// begins.
constexpr int kAEScrollWidth = 17;
// The height of the header band at the top of both pictures; rows start below it.
constexpr int kAEHeader = 18;
// List picture widths for the Size button up (narrow) and down (wide).
constexpr int kAENarrowList = 293;
constexpr int kAEWideList = 479;

// Makes a 34x25 speed button on bar at left; a hint text id of 0 means no hint.
vcl::TSpeedButton* AETool(vcl::TForm* form, vcl::TWinControl* bar, int left, const char* caption, int32_t hint) {
  auto* b = NewControl<vcl::TSpeedButton>(form, bar, left, 3, 34, 25, caption);
  if (hint == 0) return b;
  HintFromText(*b, hint);
  b->SetShowHint(true);
  return b;
}

// Pads to at least two digits: 7 gives "07", and 123 stays "123".
std::string TwoDigits(int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

}  // namespace

// Formats an entry's length as 0H:MM:SS.ffff, followed by its byte count with commas. 24-bit data
// counts 3 bytes a frame and any other width 2; a rate of 0 or less counts as 44100. For example,
// 441000 bytes at 16 bits and 44100 Hz is 220500 frames, or 5 s, giving "00:00:05.0000(441,000)".
std::string EntrySizeText(int32_t dataBytes, int32_t bits, int32_t rate) {
  const int64_t frames = bits == 24 ? dataBytes / 3 : dataBytes / 2;
  const int64_t r = rate > 0 ? rate : 44100;
  const int64_t s = frames / r;
  char fraction[24];
  // The fraction is in ten-thousandths of a second: 22050 leftover frames at 44100 give 5000.
  std::snprintf(fraction, sizeof fraction, "%04lld", static_cast<long long>((frames % r) * 10000 / r));
  std::string text = "0" + std::to_string(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60) + "." +
                     fraction;
  std::string bytes = std::to_string(dataBytes);
  // 1234567 becomes 1,234,567: the first comma goes three digits from the end, the second seven
  // characters from the end.
  if (bytes.size() > 3) {
    bytes.insert(bytes.size() - 3, ",");
    if (bytes.size() > 7) bytes.insert(bytes.size() - 7, ",");
  }
  return text + "(" + bytes + ")";
}

// ------------------------------------------------------------------ creation

TFo_Wave::TFo_Wave(vcl::TComponent* owner, AudioEngine& engine, WindowRegistry* windows)
    : vcl::TForm(owner), engine_(engine), project_(engine.Project()), windows_(windows) {
  // Builds the controls and menus, then routes each form event to its handler; the wheel goes
  // through RouteWheelTo, so every kind of wheel input scrolls the list.
  BuildControls();
  BuildMenus();
  OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
  OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
  // Leaving the window commits any open name or file name editor.
  OnDeactivate = [this](vcl::TObject*) { EraseInputBoxes(); };
  OnResize = [this](vcl::TObject* s) { FormResize(s); };
  OnPaint = [this](vcl::TObject* s) { FormPaint(s); };
  // A click on the form does what activation does.
  OnClick = [this](vcl::TObject* s) { FormActivate(s); };
  OnKeyDown = [this](vcl::TObject* s, vcl::WORD& k, vcl::TShiftState sh) { FormKeyDown(s, k, sh); };
  OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseDown(s, b, sh, x, y);
  };
  OnMouseMove = [this](vcl::TObject* s, vcl::TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    FormMouseUp(s, b, sh, x, y);
  };
  OnDblClick = [this](vcl::TObject* s) { FormDblClick(s); };
  RouteWheelTo(*this, [this](int delta) { FormMouseWheel(delta); });
  // Files dropped on the window are added as entries through WMDropFiles.
  SetAcceptFiles(true);
  OnDropFiles = [this](vcl::TObject*, const std::vector<std::string>& files, vcl::TPoint) { WMDropFiles(files); };
}

// Closing makes FormResize, FormPaint2, RefreshWave and the timer return at once; the open flag is
// cleared only when this window set it.
TFo_Wave::~TFo_Wave() {
  Closing = true;
  Ti_Check->SetEnabled(false);
  waveOpenFlag.Clear(this);
}

void TFo_Wave::BuildControls() {
  SetName("Fo_Wave");
  SetCaption("Audio Entry");
  SetFormStyle(vcl::fsMDIChild);
  SetTag(255);
  SetClientSize(618, 330);
  SetKeyPreview(true);

  Pa_Wave = NewControl<vcl::TPanel>(this, this, 0, 0, 618, kAEToolBarHeight);
  Pa_Wave->SetAlign(vcl::alTop);
  Pa_Wave->SetBevelOuter(vcl::bvNone);
  Bu_Add = AETool(this, Pa_Wave, 2, "Add", 0x40340800);
  Bu_Del = AETool(this, Pa_Wave, 38, "Del", 0x40340801);
  Bu_Backup = AETool(this, Pa_Wave, 74, "Bak", 0x40340802);
  Bu_Do = AETool(this, Pa_Wave, 110, "Do", 0x40350803);
  Bu_Import = AETool(this, Pa_Wave, 154, "Imp", 0x40340803);
  Bu_Export = AETool(this, Pa_Wave, 190, "Exp", 0x40340804);
  Bu_Edit = AETool(this, Pa_Wave, 234, "Edit", 0x40340805);
  Bu_Play = AETool(this, Pa_Wave, 270, "Play", 0x40340806);
  Bu_SizeView = AETool(this, Pa_Wave, 314, "Size", 0);
  // Group index 1 with all-up allowed makes Size a toggle; down selects the wide list.
  Bu_SizeView->SetGroupIndex(1);
  Bu_SizeView->SetAllowAllUp(true);

  Sc_Track = NewControl<vcl::TScrollBar>(this, this, 601, kAEToolBarHeight, kAEScrollWidth, 299);
  Sc_Track->SetKind(vcl::sbVertical);
  Sc_Track->SetParams(0, 0, 0);
  Bu_TDetail = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "-");
  Bu_TRough = NewControl<vcl::TButton>(this, this, 0, 0, 17, 17, "+");
  Ed_Name = NewControl<vcl::TEdit>(this, this, 0, 0, 122, 21);
  Ed_FName = NewControl<vcl::TEdit>(this, this, 0, 0, 122, 21);
  // Entries keep names and file names of at most 255 bytes.
  Ed_Name->SetMaxLength(255);
  Ed_FName->SetMaxLength(255);
  Ed_Name->SetVisible(false);
  Ed_FName->SetVisible(false);
  Bu_Enter = NewControl<vcl::TButton>(this, this, 0, 0, 40, 20);
  // The default button, so Enter in an open editor commits it through EraseInputBoxes.
  Bu_Enter->SetDefault(true);

  Ti_Check = new vcl::TTimer(this);
  // 30 ms until the first tick, which reads the redraw delay setting.
  Ti_Check->SetInterval(30);
  Ti_Check->OnTimer = [this](vcl::TObject* s) { Ti_CheckTimer(s); };

  Bu_Add->OnClick = [this](vcl::TObject* s) { Bu_AddClick(s); };
  Bu_Del->OnClick = [this](vcl::TObject* s) { Bu_DelClick(s); };
  Bu_Backup->OnClick = [this](vcl::TObject* s) { Bu_BackupClick(s); };
  Bu_Import->OnClick = [this](vcl::TObject* s) { Bu_ImportClick(s); };
  Bu_Export->OnClick = [this](vcl::TObject* s) { Bu_ExportClick(s); };
  Bu_Edit->OnClick = [this](vcl::TObject*) { OpenInWaveEditor(false); };
  Bu_Play->OnClick = [this](vcl::TObject*) { OpenInWaveEditor(true); };
  Bu_SizeView->OnClick = [this](vcl::TObject* s) { FormResize(s); };
  // Do opens its menu just below the button; Po_Do does not pop up by itself, so it shows only
  // from here.
  Bu_Do->OnClick = [this](vcl::TObject*) {
    const vcl::TPoint at = Pa_Wave->ClientToScreen(vcl::TPoint{Bu_Do->Left(), Bu_Do->Top() + Bu_Do->Height()});
    Po_Do->Popup(at.X, at.Y);
  };
  Sc_Track->OnChange = [this](vcl::TObject*) { FormPaint2(this, true); };
  Bu_TDetail->OnClick = [this](vcl::TObject* s) { Bu_TDetailClick(s); };
  Bu_TRough->OnClick = [this](vcl::TObject* s) { Bu_TRoughClick(s); };
  // Leaving either editor commits it.
  Ed_Name->OnExit = Ed_FName->OnExit = [this](vcl::TObject*) { EraseInputBoxes(); };
  Bu_Enter->OnClick = [this](vcl::TObject*) { EraseInputBoxes(); };
}

// Builds the context menu and the Do menu. add creates an item owned by the form, sets its handler
// and appends it; a separator is an item with caption "-" and no handler.
void TFo_Wave::BuildMenus() {
  auto add = [this](vcl::TPopupMenu* menu, vcl::TNotifyEvent click) {
    auto* item = new vcl::TMenuItem(this);
    item->OnClick = std::move(click);
    menu->Items()->Add(item);
    return item;
  };
  auto separator = [&add](vcl::TPopupMenu* menu) { add(menu, {})->SetCaption("-"); };
  Po_Wave = new vcl::TPopupMenu(this);
  PW_Undo = add(Po_Wave, [this](vcl::TObject*) { project_.AudioUndoRedo(false); });
  PW_Redo = add(Po_Wave, [this](vcl::TObject*) { project_.AudioUndoRedo(true); });
  separator(Po_Wave);
  PW_Copy = add(Po_Wave, [this](vcl::TObject*) { AECopy(); });
  PW_Add = add(Po_Wave, [this](vcl::TObject* s) { Bu_AddClick(s); });
  PW_Delete = add(Po_Wave, [this](vcl::TObject*) { AEDelete(); });
  // Delete removes entries from the project only; this item goes through Bu_DelClick, which asks
  // first and removes the files too.
  PW_HDDDelete = add(Po_Wave, [this](vcl::TObject* s) { Bu_DelClick(s); });
  separator(Po_Wave);
  PW_SelAll = add(Po_Wave, [this](vcl::TObject* s) { PW_SelAllClick(s); });
  PW_ClearSel = add(Po_Wave, [this](vcl::TObject* s) { PW_ClearSelClick(s); });
  PW_SelCha = add(Po_Wave, [this](vcl::TObject* s) { PW_SelChaClick(s); });
  PW_SelectUnUsed = add(Po_Wave, [this](vcl::TObject*) {
    SelectUnusedAudioEntries(project_);
    FormPaint2(this, true);
  });
  // A list drag still running when the menu opens ends as a release.
  Po_Wave->OnPopup = [this](vcl::TObject*) {
    if (ListDragging) FormMouseUp(this, vcl::mbLeft, 0, 0, 0);
  };
  SetPopupMenu(Po_Wave);

  Po_Do = new vcl::TPopupMenu(this);
  Po_Do->SetAutoPopup(false);
  PD_Reverse = add(Po_Do, [this](vcl::TObject*) { ProcessSelected(TakeOperation::Reverse); });
  PD_F = add(Po_Do, [this](vcl::TObject*) { ProcessSelected(TakeOperation::InvertPhase); });
  PD_Norm = add(Po_Do, [this](vcl::TObject*) { ProcessSelected(TakeOperation::Normalize); });
  // The pitch item has no handler and stays hidden.
  PD_Pitch = add(Po_Do, {});
  PD_Pitch->SetVisible(false);
}

// Sets the font, 18-pixel rows and 8 peak groups per pixel, and creates 1x1 pictures for
// FormResize to size. It marks the window open and records the current change and entry counts.
void TFo_Wave::FormCreate(vcl::TObject* /*Sender*/) {
  SetFixedFont(*Font());
  RowHeight = 18;
  PeaksPerPixel = 8;
  ListBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  WaveBitmap = std::make_unique<vcl::TBitmap>(1, 1);
  ListBitmap->Canvas()->Font()->Assign(*Font());
  WaveBitmap->Canvas()->Font()->Assign(*Font());
  waveOpenFlag.Set(this);
  DblClickPending = false;
  // Starting from the current count keeps the first timer tick from rebuilding for changes made
  // before the window opened.
  AEventChangeSeen = project_.GetAudioEventChangeCount();
  EntryCountSeen = project_.GetAudioEntryCount();
  FormResize(this);
}

void TFo_Wave::FormShow(vcl::TObject* /*Sender*/) {
  SetCaption(GetUIText(kAETitle));
  // Undo and redo start with an empty operation name; the timer fills it in when the operation
  // code changes.
  PW_Undo->SetCaption(GetUITextArg(0x101, ""));
  PW_Redo->SetCaption(GetUITextArg(0x102, ""));
  const std::string suffix = GetUIText(0x135);
  PW_Copy->SetCaption(GetUITextArg(0x111, suffix));
  PW_SelAll->SetCaption(GetUITextArg(0x120, suffix));
  PW_ClearSel->SetCaption(GetUITextArg(0x121, suffix));
  PW_SelCha->SetCaption(GetUITextArg(0x122, suffix));
  CaptionFromText(*PW_Add, 0x40340E00);
  CaptionFromText(*PW_Delete, 0x40340E01);
  CaptionFromText(*PW_HDDDelete, 0x40340E02);
  CaptionFromText(*PW_SelectUnUsed, 0x40340E03);
  CaptionFromText(*PD_Reverse, 0x40350E02);
  CaptionFromText(*PD_F, 0x40350E03);
  CaptionFromText(*PD_Norm, 0x40350E04);
  CaptionFromText(*PD_Pitch, 0x40350E05);
  // The default button only takes Enter; it stays off the window.
  Bu_Enter->SetLeft(-Bu_Enter->Width());
  FormResize(this);
}

void TFo_Wave::FormActivate(vcl::TObject* /*Sender*/) { engine_.SetAudioEditTarget(2); }

// Commits any open editor, clears the selection, releases the open flag and stops the timer;
// caFree frees the form once it has closed.
void TFo_Wave::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) {
  EraseInputBoxes();
  ClearAudioEntrySelection(project_);
  waveOpenFlag.Clear(this);
  Ti_Check->SetEnabled(false);
  Action = vcl::caFree;
}

// ------------------------------------------------------------------ layout

int TFo_Wave::ToolBarHeight() const { return Pa_Wave->Height(); }

// Counts the full rows below the header, never fewer than 0. At the starting size the picture is
// 330 - 31 = 299 high, and (299 - 18) / 18 gives 15 rows.
int TFo_Wave::VisibleRows() const { return std::max(0, (ListBitmap->Height() - kAEHeader) / RowHeight); }

// Puts the scroll bar at the right edge under the tool bar and sets its range to 0..entry count;
// with no entries it is disabled.
void TFo_Wave::LayoutScrollBar() {
  RefreshScrollBar(*Sc_Track);
  const int top = ToolBarHeight();
  int height = ClientHeight() - top;
  // When the list leaves room beside it, the bar is 33 pixels shorter, which leaves room for the
  // two 17-pixel zoom buttons below it.
  if (ListBitmap->Width() < ClientWidth() - kAEScrollWidth) height -= 33;
  Sc_Track->SetBounds(ClientWidth() - kAEScrollWidth, top, kAEScrollWidth, std::max(0, height));
  Sc_Track->SetPageSize(0);
  const int count = project_.GetAudioEntryCount();
  if (count == 0) {
    Sc_Track->SetParams(0, 0, 0);
    Sc_Track->SetEnabled(false);
  } else {
    Sc_Track->SetEnabled(true);
    // The position is kept, but pulled back to the new count after entries were removed.
    Sc_Track->SetParams(std::min(Sc_Track->Position(), count), 0, count);
  }
}

// Gives the list picture the width the Size button selects and the waveform picture the rest, up
// to the scroll bar. A width or height of 0 or less keeps the old size. It then rebuilds
// everything.
void TFo_Wave::FormResize(vcl::TObject* /*Sender*/) {
  if (Closing || ListBitmap == nullptr) return;
  const int listWidth = Bu_SizeView->Down() ? kAEWideList : kAENarrowList;
  const int height = ClientHeight() - ToolBarHeight();
  const int waveWidth = ClientWidth() - listWidth - kAEScrollWidth;
  ListBitmap->SetWidth(listWidth);
  if (waveWidth > 0) WaveBitmap->SetWidth(waveWidth);
  if (height > 0) {
    ListBitmap->SetHeight(height);
    WaveBitmap->SetHeight(height);
  }
  // With both columns at 120, the Size column's line falls at x 292, the narrow list's last pixel,
  // so only the wide list shows sizes.
  NameWidth = FileNameWidth = 120;
  LayoutScrollBar();
  // The zoom buttons show only when the waveform picture has room beside the list.
  const bool buttons = listWidth < ClientWidth() - kAEScrollWidth;
  Bu_TDetail->SetVisible(buttons);
  Bu_TRough->SetVisible(buttons);
  if (buttons) {
    Bu_TDetail->SetBounds(ClientWidth() - kAEScrollWidth, ClientHeight() - 33, 17, 17);
    Bu_TRough->SetBounds(ClientWidth() - kAEScrollWidth, ClientHeight() - 17, 17, 17);
  }
  FormPaint2(this, true);
  // Set after the rebuild, which cleared it, so the next paint message rebuilds once more.
  RepaintAll = true;
}

// ------------------------------------------------------------------ painting

void TFo_Wave::DrawHeader(vcl::TCanvas& c, int width) {
  // Draws 18 lines that blend from button face to shadow, as i / 17 runs from 0 to 1 over the
  // band.
  for (int i = 0; i < kAEHeader; ++i) {
    c.Pen()->SetColor(BlendColors(vcl::clBtnFace, vcl::clBtnShadow, i / 17.0));
    c.MoveTo(0, i);
    c.LineTo(width, i);
  }
}

void TFo_Wave::DrawRowLines(vcl::TCanvas& c, int y) {
  c.Pen()->SetColor(vcl::clBtnShadow);
  c.MoveTo(0, y);
  c.LineTo(ListBitmap->Width(), y);
}

// A three-digit row number counted from 1: index 4 gives "005", and index 1233 gives "234",
// keeping only the last three digits.
std::string TFo_Wave::NumberText(int index) {
  const std::string n = "000" + std::to_string(index + 1);
  return n.substr(n.size() - 3);
}

// Draws one row's texts at the column lefts the grid lines use: a marker box when the row is
// selected, the number, the name and file name cut to their column widths, and the size text.
void TFo_Wave::DrawRowText(vcl::TCanvas& c, int index, int top) {
  TAudioEntry& e = project_.Live().Entries.Get(index);
  c.Brush()->SetStyle(vcl::bsClear);
  c.Font()->SetColor(vcl::clBlack);
  const int y = top + 3;
  if (e.Selected != 0) DrawMarkerBox(c, 5, top + 5);
  c.TextOut(21, y, NumberText(index));
  c.TextOut(53, y, TruncateToWidth(Cp932ToUtf8(e.Name.View()), c, NameWidth));
  c.TextOut(NameWidth + 54, y, TruncateToWidth(Cp932ToUtf8(e.FileName.View()), c, FileNameWidth));
  c.TextOut(NameWidth + FileNameWidth + 55, y, EntrySizeText(e.DataBytes, e.Bits, project_.GetSampleRate()));
  c.Brush()->SetStyle(vcl::bsSolid);
}

// Draws a take's waveform from its peak file. Each pixel column draws a vertical line from the
// largest max to the smallest min of its PeaksPerPixel groups, scaled to half a row. A silver
// centre line and end mark show the take's length; without a peak file nothing is drawn.
void TFo_Wave::DrawWaveRow(vcl::TCanvas& c, int index, int top) {
  std::string path = FullPathOf(index);
  if (!OverviewExists(path)) return;
  Overview o;
  if (!ReadOverview(OverviewPathOf(path), o)) return;  // missing, short or of another version
  // With normalize on, the file's own peak fills the row; otherwise the full 16-bit scale of 32768
  // does. For example, h = 8, scale 32768 and hi = 16384 put the line's top 4 pixels above the
  // centre.
  const int scale = AppSetting != nullptr && AppSetting->GetNormalizeWave() && o.Peak != 0 ? o.Peak : 32768;
  const int h = (RowHeight - 1) / 2;
  const int width = WaveBitmap->Width();
  const size_t groups = o.Groups();
  // Groups are rounded up to whole pixels, at most the picture width; 100 groups at 8 per pixel
  // give 13 pixels.
  const int end = static_cast<int>(std::min<size_t>(width, (groups + PeaksPerPixel - 1) / PeaksPerPixel));
  c.Pen()->SetColor(vcl::clSilver);
  c.MoveTo(0, top + h);
  c.LineTo(end, top + h);
  c.MoveTo(end, top);
  c.LineTo(end, top + RowHeight - 1);
  c.Pen()->SetColor(AppSetting != nullptr ? AppSetting->GetWaveColor() : vcl::clBlack);
  for (int x = 0; x < end; ++x) {
    // hi and lo start at 0, so every line reaches the centre.
    int hi = 0;
    int lo = 0;
    for (int k = 0; k < PeaksPerPixel; ++k) {
      const size_t g = static_cast<size_t>(x) * PeaksPerPixel + k;
      if (g >= groups) break;
      hi = std::max<int>(hi, o.MaxMin[2 * g]);
      lo = std::min<int>(lo, o.MaxMin[2 * g + 1]);
    }
    c.MoveTo(x, top + h - hi * h / scale);
    c.LineTo(x, top + h - lo * h / scale + 1);
  }
}

// With Rebuild it redraws both off-screen pictures: backgrounds, header, the current-row
// highlight, grid and column titles, then the text and waveform of each visible row plus the
// partial row at the bottom. Either way it copies the pictures to the form.
void TFo_Wave::FormPaint2(vcl::TObject* /*Sender*/, bool Rebuild) {
  if (Closing || ListBitmap == nullptr) return;
  if (Rebuild) {
    const int count = project_.GetAudioEntryCount();
    // A changed entry count resets the scroll bar's range first, because first and the rows drawn
    // depend on it.
    if (Sc_Track->Max() != count) LayoutScrollBar();
    const int rows = VisibleRows();
    // Page clicks on the bar and Page Up/Down move by one screenful of rows.
    Sc_Track->SetLargeChange(std::max(1, rows));
    const int first = Sc_Track->Position();
    vcl::TCanvas& c = *ListBitmap->Canvas();
    const int lw = ListBitmap->Width();
    const int lh = ListBitmap->Height();
    c.Brush()->SetColor(BlendColors(vcl::clWindow, vcl::clBtnFace, 0.5));
    c.FillRect(vcl::Rect(0, 0, lw, lh));
    DrawHeader(c, lw);
    // first + rows includes the partial row below the last full one.
    if (CurrentRow >= first && CurrentRow <= first + rows) {
      c.Brush()->SetColor(vcl::clWhite);
      const int top = kAEHeader + (CurrentRow - first) * RowHeight;
      c.FillRect(vcl::Rect(0, top, lw, top + RowHeight));
    }
    c.Pen()->SetColor(vcl::clBtnShadow);
    for (int x : {0, 18, 50, NameWidth + 51, NameWidth + FileNameWidth + 52, lw - 1}) {
      c.MoveTo(x, 0);
      c.LineTo(x, lh);
    }
    DrawRowLines(c, 0);
    for (int k = 0; k <= rows; ++k) DrawRowLines(c, kAEHeader + k * RowHeight);
    c.Brush()->SetStyle(vcl::bsClear);
    c.Font()->SetColor(vcl::clWhite);
    c.TextOut(21, 3, "NO.");
    c.TextOut(53, 3, "Name");
    c.TextOut(NameWidth + 54, 3, "File name");
    c.TextOut(NameWidth + FileNameWidth + 55, 3, "Size");
    c.Brush()->SetStyle(vcl::bsSolid);
    // Records which row is highlighted, so the timer and the keys can redraw just the old and new
    // rows.
    CurrentRowDrawn = CurrentRow;

    vcl::TCanvas& w = *WaveBitmap->Canvas();
    const int ww = WaveBitmap->Width();
    w.Brush()->SetColor(BlendColors(vcl::clWindow, vcl::clBtnFace, 0.5));
    w.FillRect(vcl::Rect(0, 0, ww, WaveBitmap->Height()));
    DrawHeader(w, ww);
    w.Brush()->SetStyle(vcl::bsClear);
    w.Font()->SetColor(vcl::clWhite);
    w.TextOut(3, 3, "Wave form");
    w.Brush()->SetStyle(vcl::bsSolid);
    w.Pen()->SetColor(vcl::clBtnShadow);
    for (int k = 0; k <= rows; ++k) {
      w.MoveTo(0, kAEHeader + k * RowHeight);
      w.LineTo(ww, kAEHeader + k * RowHeight);
    }
    // Draws rows + 1 rows, the full rows and the partial one, stopping at the last entry.
    for (int k = 0; k < rows + 1 && first + k < count; ++k) {
      DrawRowText(c, first + k, kAEHeader + k * RowHeight);
      // Waveform rows start one pixel lower, below the row line.
      DrawWaveRow(w, first + k, kAEHeader + 1 + k * RowHeight);
    }
    RepaintAll = false;
  }
  ShowBitmaps();
}

// Copies the list picture to the left and the waveform picture beside it, both below the tool bar.
void TFo_Wave::ShowBitmaps() {
  const int top = ToolBarHeight();
  const int lw = ListBitmap->Width();
  const int lh = ListBitmap->Height();
  Canvas()->CopyRect(vcl::Rect(0, top, lw, top + lh), ListBitmap->Canvas(), vcl::Rect(0, 0, lw, lh));
  const int ww = WaveBitmap->Width();
  Canvas()->CopyRect(vcl::Rect(lw, top, lw + ww, top + WaveBitmap->Height()), WaveBitmap->Canvas(),
                     vcl::Rect(0, 0, ww, WaveBitmap->Height()));
}

// A paint message rebuilds only when RepaintAll is set; otherwise the pictures are copied as they
// are.
void TFo_Wave::FormPaint(vcl::TObject* Sender) { FormPaint2(Sender, RepaintAll); }

// Redraws one list row in the list picture and copies only that row to the screen, for selection
// and highlight changes that need no full rebuild. Rows out of view change nothing on screen, and
// the waveform picture is left alone.
void TFo_Wave::RefreshWave(int Index) {
  if (Closing || Index < 0 || Index >= project_.GetAudioEntryCount()) return;
  TAudioEntry& e = project_.Live().Entries.Get(Index);
  // An entry with no bit width is treated as 16 bits from now on.
  if (e.Bits == 0) e.Bits = 16;
  const int first = Sc_Track->Position();
  // Accepts one row past the full rows, which is the partial row.
  if (Index < first || Index > first + VisibleRows()) return;
  vcl::TCanvas& c = *ListBitmap->Canvas();
  const int top = kAEHeader + (Index - first) * RowHeight;
  const int lw = ListBitmap->Width();
  c.Brush()->SetColor(Index == CurrentRow ? vcl::clWhite : BlendColors(vcl::clWindow, vcl::clBtnFace, 0.5));
  c.FillRect(vcl::Rect(1, top + 1, lw - 1, top + RowHeight));
  c.Pen()->SetColor(vcl::clBtnShadow);
  for (int x : {0, 18, 50, NameWidth + 51, NameWidth + FileNameWidth + 52, lw - 1}) {
    c.MoveTo(x, top);
    c.LineTo(x, top + RowHeight);
  }
  DrawRowLines(c, top);
  DrawRowLines(c, top + RowHeight);
  DrawRowText(c, Index, top);
  const int y = ToolBarHeight() + top;
  Canvas()->CopyRect(vcl::Rect(0, y, lw, y + RowHeight + 1), &c, vcl::Rect(0, top, lw, top + RowHeight + 1));
}

void TFo_Wave::RedrawRowIfShown(int index) {
  const int first = Sc_Track->Position();
  // The same visible range RefreshWave accepts: the full rows and the partial one.
  if (index >= first && index < first + VisibleRows() + 1) RefreshWave(index);
}

// ------------------------------------------------------------------ polling

void TFo_Wave::Ti_CheckTimer(vcl::TObject* /*Sender*/) {
  // Returns while closing, stopped or minimized, and waits while the sequencer is busy. It follows
  // the redraw delay setting, rebuilds on any audio event change, redraws the old and new current
  // rows when they differ, enables buttons by selection count and renames Undo and Redo when their
  // codes change.
  if (Closing || !Ti_Check->Enabled() || WindowState() == vcl::wsMinimized) return;
  if (project_.GetSequencer() != nullptr && project_.GetSequencer()->song.IsSequencerBusy()) return;
  const int delay = AppSetting != nullptr ? AppSetting->GetRedrawDelay() : 30;
  // A delay of 0 or less keeps the current interval.
  if (delay > 0 && Ti_Check->Interval() != static_cast<unsigned>(delay)) Ti_Check->SetInterval(delay);
  const int count = project_.GetAudioEntryCount();
  if (project_.GetAudioEventChangeCount() != AEventChangeSeen) {
    AEventChangeSeen = project_.GetAudioEventChangeCount();
    // After a change, a current row past the end goes back to row 0.
    if (CurrentRow >= count) CurrentRow = CurrentRowDrawn = 0;
    EntryCountSeen = count;
    FormPaint2(this, true);
  }
  if (CurrentRow != CurrentRowDrawn) {
    const int old = CurrentRowDrawn;
    CurrentRowDrawn = CurrentRow;
    RedrawRowIfShown(old);
    RedrawRowIfShown(CurrentRow);
  }
  const int selected = SelectedCount();
  Bu_Backup->SetEnabled(selected > 0);
  Bu_Do->SetEnabled(selected > 0);
  // Export, Edit and Play need 1 to 15 selected entries.
  for (vcl::TSpeedButton* b : {Bu_Export, Bu_Edit, Bu_Play}) b->SetEnabled(selected >= 1 && selected <= 15);
  const int32_t undo = project_.GetAudioUndoOpCode();
  if (undo != UndoCodeSeen) {
    UndoCodeSeen = undo;
    PW_Undo->SetCaption(GetUITextArg(0x101, undo != 0 ? AudioUndoCaption(undo) : ""));
    PW_Undo->SetEnabled(undo != 0);
  }
  const int32_t redo = project_.GetAudioRedoOpCode();
  if (redo != RedoCodeSeen) {
    RedoCodeSeen = redo;
    PW_Redo->SetCaption(GetUITextArg(0x102, redo != 0 ? AudioUndoCaption(redo) : ""));
    PW_Redo->SetEnabled(redo != 0);
  }
}

// ------------------------------------------------------------------ selection

int TFo_Wave::SelectedCount() const {
  int n = 0;
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) n += project_.GetAudioEntry(i).Selected != 0 ? 1 : 0;
  return n;
}

// Selected entry indexes in ascending order; ProcessSelected's count of entries left after a
// failure depends on this order.
std::vector<int> TFo_Wave::SelectedIndexes() const {
  std::vector<int> out;
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    if (project_.GetAudioEntry(i).Selected != 0) out.push_back(i);
  }
  return out;
}

void TFo_Wave::ResetSelect() { ClearAudioEntrySelection(project_); }

void TFo_Wave::SelectOnly(int index) {
  ClearAudioEntrySelection(project_);
  SetAudioEntrySelected(project_, index, true);
}

void TFo_Wave::PW_SelAllClick(vcl::TObject* /*Sender*/) {
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) SetAudioEntrySelected(project_, i, true);
  FormPaint2(this, true);
}

void TFo_Wave::PW_ClearSelClick(vcl::TObject* /*Sender*/) {
  ClearAudioEntrySelection(project_);
  FormPaint2(this, true);
}

void TFo_Wave::PW_SelChaClick(vcl::TObject* /*Sender*/) {
  for (int i = 0; i < project_.GetAudioEntryCount(); ++i) {
    SetAudioEntrySelected(project_, i, !IsAudioEntrySelected(project_, i));
  }
  FormPaint2(this, true);
}

// Runs the main window's edit commands on the entries; other commands, and target, are ignored.
void TFo_Wave::RunEditCommand(EditCommand command, int /*target*/) {
  switch (command) {
    case EditCommand::Copy: AECopy(); break;
    case EditCommand::Delete: AEDelete(); break;
    case EditCommand::SelectAll: PW_SelAllClick(this); break;
    case EditCommand::ClearSelection: PW_ClearSelClick(this); break;
    case EditCommand::ToggleSelection: PW_SelChaClick(this); break;
    default: break;
  }
}

// ------------------------------------------------------------------ mouse

int TFo_Wave::ColumnAt(int x) const {
  // Columns by x: 0 is the marker box, 1 the number, 2 the name, 3 the file name and 4 the size;
  // each boundary sits just left of a grid line. With 120-pixel columns, x = 171 is column 3.
  if (x <= 17) return 0;
  if (x <= 49) return 1;
  if (x <= NameWidth + 50) return 2;
  if (x <= NameWidth + FileNameWidth + 51) return 3;
  return 4;
}

// Places an editor over row index at x, 21 pixels high and one pixel above the row. It fills in
// text and keeps the entry index in Tag, so EraseInputBoxes knows which entry to update.
void TFo_Wave::OpenEditor(vcl::TEdit* edit, int index, int x, int width, const std::string& text) {
  const int top = ToolBarHeight() + kAEHeader + (index - Sc_Track->Position()) * RowHeight - 1;
  edit->SetBounds(x, top, width, 21);
  edit->SetText(text);
  edit->SetTag(index);
  edit->SetVisible(true);
  if (edit->CanFocus()) edit->SetFocus();
  edit->SelectAll();
}

// Applies a press, or a drag step when moving, to one cell. The marker column, and the number
// column while dragging, toggle the row. A number click selects using Shift for ranges and Ctrl
// for additions. A name or file name click selects only that row and opens its editor; the size
// column only selects.
void TFo_Wave::PressCell(int column, int row, vcl::TShiftState shift, bool moving) {
  const int oldRow = CurrentRowDrawn;
  CurrentRow = row;
  if (AppStatus != nullptr) AppStatus->ClickedEntry = row;
  if (column == 0 || (moving && column == 1)) {
    SetAudioEntrySelected(project_, row, !IsAudioEntrySelected(project_, row));
    CurrentRowDrawn = CurrentRow;
    RedrawRowIfShown(oldRow);
    RedrawRowIfShown(row);
  } else if (column == 1) {
    // On a number that is already selected, Ctrl deselects it and a plain click makes it the only
    // selection.
    if (IsAudioEntrySelected(project_, row)) {
      if ((shift & vcl::ssCtrl) != 0) {
        SetAudioEntrySelected(project_, row, false);
        CurrentRowDrawn = CurrentRow;
        RedrawRowIfShown(oldRow);
        RedrawRowIfShown(row);
      } else {
        SelectOnly(row);
        FormPaint2(this, true);
      }
    } else {
      // LastRow holds the last pressed row plus one, or 0 before any press, so LastRow - 1 is the
      // anchor; with anchor 2, a Shift click on row 5 selects rows 2 to 5.
      if ((shift & vcl::ssShift) != 0 && LastRow > 0) {
        const int from = std::min(LastRow - 1, row);
        const int to = std::max(LastRow - 1, row);
        for (int i = from; i <= to; ++i) SetAudioEntrySelected(project_, i, true);
      } else if ((shift & vcl::ssCtrl) != 0) {
        SetAudioEntrySelected(project_, row, true);
      } else {
        SelectOnly(row);
      }
      FormPaint2(this, true);
    }
  } else {
    SelectOnly(row);
    FormPaint2(this, true);
    const TAudioEntry& e = project_.GetAudioEntry(row);
    if (column == 2) OpenEditor(Ed_Name, row, 50, NameWidth + 2, Cp932ToUtf8(e.Name.View()));
    if (column == 3) OpenEditor(Ed_FName, row, NameWidth + 51, FileNameWidth + 2, Cp932ToUtf8(e.FileName.View()));
  }
}

void TFo_Wave::FormMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                             int Y) {
  if (Button != vcl::mbLeft) return;
  const int rel = Y - ToolBarHeight() - kAEHeader;
  if (rel < 0) return;  // the header band
  // With 18-pixel rows, rel 40 at scroll position 10 is row 12.
  const int row = rel / RowHeight + Sc_Track->Position();
  const int column = ColumnAt(X);
  // The drag starts even below the last entry; capturing the mouse keeps moves outside the window
  // arriving.
  ListDragging = true;
  SetMouseCapture(true);
  EraseInputBoxes();
  if (row < 0 || row >= project_.GetAudioEntryCount()) return;
  PressCell(column, row, Shift, false);
  LastColumn = column;
  LastRow = row + 1;
}

// While dragging, moving into a new cell acts as a press with moving set and Shift and Ctrl
// removed, so dragging down the marker or number column toggles each row crossed.
void TFo_Wave::FormMouseMove(vcl::TObject* /*Sender*/, vcl::TShiftState Shift, int X, int Y) {
  if (!ListDragging) return;
  const int rel = Y - ToolBarHeight() - kAEHeader;
  const int row = rel < 0 ? -1 : rel / RowHeight + Sc_Track->Position();
  const int column = ColumnAt(X);
  // Still in the same cell, so nothing to do; row + 1 matches LastRow's encoding.
  if (column == LastColumn && row + 1 == LastRow) return;
  EraseInputBoxes();
  if (row < 0 || row >= project_.GetAudioEntryCount()) return;
  PressCell(column, row, Shift & ~(vcl::ssShift | vcl::ssCtrl), true);
  LastColumn = column;
  LastRow = row + 1;
}

// Ends the drag. After a double-click, the clicked row becomes the only selection, and the next
// entry joins it when its bit width and data size match. Then the wave editor opens, and the
// setting decides whether it plays.
void TFo_Wave::FormMouseUp(vcl::TObject* /*Sender*/, vcl::TMouseButton Button, vcl::TShiftState /*Shift*/, int /*X*/,
                           int /*Y*/) {
  if (Button != vcl::mbLeft) return;
  SetMouseCapture(false);
  ListDragging = false;
  // The double-click only sets the flag; the editor opens here on release, once the drag has
  // ended.
  if (!DblClickPending) return;
  DblClickPending = false;
  const int row = CurrentRowDrawn;
  if (row < 0 || row >= project_.GetAudioEntryCount()) return;
  SelectOnly(row);
  if (row + 1 < project_.GetAudioEntryCount()) {
    const TAudioEntry& a = project_.GetAudioEntry(row);
    const TAudioEntry& b = project_.GetAudioEntry(row + 1);
    if (a.Bits == b.Bits && a.DataBytes == b.DataBytes) SetAudioEntrySelected(project_, row + 1, true);
  }
  FormPaint2(this, true);
  OpenInWaveEditor(AppSetting != nullptr && AppSetting->GetWOpenWindowOnDblClick() == 1);
}

void TFo_Wave::FormDblClick(vcl::TObject* /*Sender*/) {
  if (AppSetting != nullptr && AppSetting->GetWOpenOnDblClick()) DblClickPending = true;
}

// Each 40 units of delta scroll one row, so a 120-unit notch scrolls 3 and smaller deltas are
// ignored. A negative delta moves down; both directions stay within the bar's range.
void TFo_Wave::FormMouseWheel(int Delta) {
  EraseInputBoxes();
  const int steps = std::abs(Delta) / 40;
  if (steps == 0) return;
  if (Delta < 0) {
    Sc_Track->SetPosition(std::min(Sc_Track->Max(), Sc_Track->Position() + steps));
  } else {
    Sc_Track->SetPosition(std::max(Sc_Track->Min(), Sc_Track->Position() - steps));
  }
}

// ------------------------------------------------------------------ editing

void TFo_Wave::EraseInputBoxes() {
  if (Ed_Name->Visible()) {
    Ed_Name->SetVisible(false);
    SetAudioEntryName(project_, Ed_Name->Tag(), Utf8ToCp932Field(Ed_Name->Text(), 255));
    FormPaint2(this, true);
  }
  if (Ed_FName->Visible()) {
    Ed_FName->SetVisible(false);
    const std::string name = Utf8ToCp932(Ed_FName->Text());
    const int index = Ed_FName->Tag();
    // Tag holds the entry index from OpenEditor; the range test covers entries removed since.
    if (project_.Live().Entries.InRange(index) && project_.GetAudioEntry(index).FileName != name) {
      RenameAudioEntryFile(project_, index, name);
    }
    FormPaint2(this, true);
  }
}

// Space toggles the current row, Delete removes the selected entries from the project, and Page
// Up/Down and the arrows move the current row. All of them are left to an open editor. Handled
// keys are set to 0 so they go no further.
void TFo_Wave::FormKeyDown(vcl::TObject* /*Sender*/, vcl::WORD& Key, vcl::TShiftState /*Shift*/) {
  const bool editing = Ed_Name->Visible() || Ed_FName->Visible();
  const int count = project_.GetAudioEntryCount();
  switch (Key) {
    case vcl::VK_SPACE:
      if (editing) return;
      if (CurrentRowDrawn < count) {
        SetAudioEntrySelected(project_, CurrentRowDrawn, !IsAudioEntrySelected(project_, CurrentRowDrawn));
        RefreshWave(CurrentRowDrawn);
      }
      Key = 0;
      return;
    case vcl::VK_DELETE:
      if (editing) return;
      AEDelete();
      Key = 0;
      return;
    case vcl::VK_PRIOR:
    case vcl::VK_NEXT:
    case vcl::VK_UP:
    case vcl::VK_DOWN: {
      if (editing || count == 0) return;
      const int page = Sc_Track->LargeChange();
      const int step = Key == vcl::VK_PRIOR ? -page : Key == vcl::VK_NEXT ? page : Key == vcl::VK_UP ? -1 : 1;
      // The scroll bar's max is the entry count, so rows stay within 0..count - 1, and Down on the
      // last row stays there.
      const int row = std::clamp(CurrentRow + step, Sc_Track->Min(), std::max(Sc_Track->Min(), Sc_Track->Max() - 1));
      const int first = Sc_Track->Position();
      CurrentRow = row;
      if (AppStatus != nullptr) AppStatus->ClickedEntry = row;
      // A row still on the page redraws just the old and new rows. Otherwise the list scrolls,
      // putting the row at the top when going up or at the bottom when going down.
      if (row >= first && row <= first + page - 1) {
        const int old = CurrentRowDrawn;
        CurrentRowDrawn = row;
        RedrawRowIfShown(old);
        RedrawRowIfShown(row);
      } else {
        // For example, with a page of 15, moving down to row 20 sets position 6, which shows rows
        // 6 to 20.
        Sc_Track->SetPosition(step < 0 ? row : std::max(0, row - (page - 1)));
      }
      Key = 0;
      return;
    }
    default: return;
  }
}

// Makes rows taller: 18 becomes 35, 35 becomes 69 and 69 becomes 137, where it stops because 2 *
// 137 - 2 exceeds 136.
void TFo_Wave::Bu_TRoughClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  if (2 * RowHeight - 2 > 136) return;
  RowHeight = 2 * RowHeight - 1;
  FormResize(this);
}

// Undoes Rough: 137 becomes 69, 69 becomes 35 and 35 becomes 18. At 18, (18 - 1) / 2 = 8 is 16 or
// less, so rows stay 18.
void TFo_Wave::Bu_TDetailClick(vcl::TObject* /*Sender*/) {
  EraseInputBoxes();
  if ((RowHeight - 1) / 2 <= 16) return;
  RowHeight = (RowHeight - 1) / 2 + 1;
  FormResize(this);
}

// ------------------------------------------------------------------ registration

void RegisterAudioEntryWindow(WindowRegistry& windows) {
  // Each open of this kind makes a new entry window on the live engine and shows it.
  RegisterShownAudioWindow<TFo_Wave>(windows, WindowKind::AudioEntries);
}

}  // namespace tw
