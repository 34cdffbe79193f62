/*
 * The ASIO channel dialog picks the ASIO driver, maps each engine channel of the output and input
 * grids to a driver channel through popup menus, and marks one default channel pair per direction.
 * FormShow fills the driver list and reads the project's defaults. TakeDriverChannels then
 * rebuilds both menus and the name arrays and filters the host's assignments against them, and it
 * must run before RedrawGrids, which shows those names. Choosing a driver switches the engine at
 * once and reloads that driver's stored map. Grid edits stay in InAssign, OutAssign, DefaultIn and
 * DefaultOut until OK stores them in the host, the per-driver map and the settings file.
 */
#include "shell/settings/asio_dialog.h"

#include "audio/audio_project.h"
#include "audio/devices/asio_host.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/live_engine.h"
#include "core/playback/transport.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/asio_map.h"
#include "core/settings/settings_file.h"
#include "shell/main/ui_captions.h"
#include "shell/settings/dialog_kit.h"

namespace tw {

namespace {

// Text id that FormShow passes to CaptionFromText for the window caption.
constexpr int32_t kAsioTitle = 0x40380000;
// The bridge lists it, but it plays through the wave devices: not offered.
constexpr char kMultimediaDriver[] = "ASIO Multimedia Driver";
// Caption of the menu item tagged -1, and the grid text for any slot whose channel lies outside
// 0..kChannels-1.
constexpr char kNoAssign[] = "No Assign";
constexpr int kGridRowHeight = 16;

// "1-L", "1-R", "2-L" ... for engine channel c.
std::string PairSide(int c) { return std::to_string(c / 2 + 1) + (c % 2 == 0 ? "-L" : "-R"); }

}  // namespace

// With no driver name every slot is set to -1 and no map is read. Otherwise each slot
// 0..kAsioMapChannels-1 takes the value stored for that driver.
void LoadAsioAssignments(AsioHost& host, const std::string& driver) {
  if (driver.empty()) {
    for (int n = 0; n < kAsioMapChannels; ++n) {
      host.SetAsioInAssign(n, -1);
      host.SetAsioOutAssign(n, -1);
    }
    return;
  }
  const AsioChannelMap map = ReadAsioMap(driver);
  for (int n = 0; n < kAsioMapChannels; ++n) {
    host.SetAsioInAssign(n, map.In[static_cast<size_t>(n)]);
    host.SetAsioOutAssign(n, map.Out[static_cast<size_t>(n)]);
  }
}

// An empty driver name writes nothing, so assignments made without a driver are not kept.
void SaveAsioAssignments(const AsioHost& host, const std::string& driver) {
  if (driver.empty()) return;
  AsioChannelMap map;
  for (int n = 0; n < kAsioMapChannels; ++n) {
    map.In[static_cast<size_t>(n)] = host.GetAsioInAssign(n);
    map.Out[static_cast<size_t>(n)] = host.GetAsioOutAssign(n);
  }
  WriteAsioMap(driver, map);
}

// These overloads act on the live host and the driver the engine currently uses.
void LoadAsioAssignments() { LoadAsioAssignments(LiveAsioHost(), LiveAudioEngine().GetAsioDriver()); }

void SaveAsioAssignments() { SaveAsioAssignments(LiveAsioHost(), LiveAudioEngine().GetAsioDriver()); }

TFo_ASIO::TFo_ASIO(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetUpDialogFrame(*this, "ASIO Channels", 656, 481);
  SetPosition(vcl::poMainFormCenter);

  La_Driver = NewControl<vcl::TLabel>(this, this, 8, 12, 60, 16, "Driver:");
  Co_Driver = NewControl<vcl::TComboBox>(this, this, 72, 8, 300, 20);
  Co_Driver->SetStyle(vcl::csDropDownList);
  Bu_ControlPanel = NewControl<vcl::TButton>(this, this, 380, 6, 120, 25, "Control Panel");
  // Each grid has kChannels+1 rows. Row 0 is the fixed header, and row r shows engine channel r-1
  // with its PairSide label.
  SG_Out = NewCellGrid(this, 8, 38, 640, 200, kChannels + 1, kGridRowHeight, {80, 0, 80});
  SG_In = NewCellGrid(this, 8, 244, 640, 200, kChannels + 1, kGridRowHeight, {80, 0, 80});
  for (vcl::TStringGrid* grid : {SG_Out, SG_In}) {
    grid->SetFixedRows(1);
    grid->SetCells(kColPair, 0, grid == SG_Out ? "ASIO Outputs" : "ASIO Inputs");
    grid->SetCells(kColDefault, 0, "Default");
    for (int c = 0; c < kChannels; ++c) grid->SetCells(kColPair, c + 1, PairSide(c));
  }
  PP_Out = new vcl::TPopupMenu(this);
  PP_In = new vcl::TPopupMenu(this);
  const DialogButtons buttons = AddDialogButtons(*this, 490, 450);
  Bu_OK = buttons.ok;
  Bu_Cancel = buttons.cancel;

  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  Co_Driver->OnChange = [this](vcl::TObject* s) { Co_DriverChange(s); };
  Bu_ControlPanel->OnClick = [this](vcl::TObject* s) { Bu_ControlPanelClick(s); };
  SG_Out->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    SG_OutMouseDown(s, b, sh, x, y);
  };
  SG_In->OnMouseDown = [this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState sh, int x, int y) {
    SG_InMouseDown(s, b, sh, x, y);
  };
  Bu_OK->OnClick = [this](vcl::TObject* s) { Bu_OKClick(s); };
}

// The destructor empties both popup menus through FormDestroy.
TFo_ASIO::~TFo_ASIO() { FormDestroy(this); }

void TFo_ASIO::FormDestroy(vcl::TObject* /*Sender*/) {
  PP_Out->Items()->Clear();
  PP_In->Items()->Clear();
}

void TFo_ASIO::FormShow(vcl::TObject* /*Sender*/) {
  CaptionFromText(*this, kAsioTitle);
  CaptionFromText(*Bu_Cancel, kCancelTextId);

  AsioHost& host = LiveAsioHost();
  AudioEngine& engine = LiveAudioEngine();
  host.ReadDriverList();
  vcl::TStrings* items = Co_Driver->Items();
  items->BeginUpdate();
  items->Clear();
  for (int d = 0; d < host.ASIODriverCount(); ++d) {
    const std::string name = host.ASIODriverName(d);
    if (name != kMultimediaDriver) items->Add(name);
  }
  items->EndUpdate();
  // IndexOf gives -1 when the engine's driver is not in the list, for example when it is the
  // filtered multimedia driver. The Control Panel button then stays disabled, and
  // TakeDriverChannels treats the dialog as having no driver.
  Co_Driver->SetItemIndex(items->IndexOf(engine.GetAsioDriver()));
  Bu_ControlPanel->SetEnabled(Co_Driver->ItemIndex() >= 0);

  const AudioProject& project = LiveAudioProject();
  DefaultOut = project.GetDefaultAudioOut();
  DefaultIn = project.GetDefaultAudioIn();
  TakeDriverChannels();
  RedrawGrids();
  Transport& transport = LiveSequencer().transport;
  // Opening the dialog stops the transport if it is playing.
  if (transport.GetPlaying()) transport.SetPlaying(false);
}

void TFo_ASIO::TakeDriverChannels() {
  const AsioHost& host = LiveAsioHost();
  // Without a driver there are no channels, whatever names the host kept of
  // a driver it ran before.
  const bool driver = Co_Driver->ItemIndex() >= 0;
  PP_Out->Items()->Clear();
  PP_In->Items()->Clear();
  for (vcl::TPopupMenu* menu : {PP_Out, PP_In}) {
    // One handler per menu, dispatched by the menu it captured. Item tags are -1 for kNoAssign and
    // i for driver channel i. Only named channels get an item, so the tags can skip numbers.
    auto click = [this, menu](vcl::TObject* s) {
      if (menu == PP_Out) {
        PP_OutItemClick(s);
      } else {
        PP_InItemClick(s);
      }
    };
    menu->Items()->Add(vcl::NewItem(this, kNoAssign, vcl::scNone, false, true, click, -1));
    for (int i = 0; i < kChannels; ++i) {
      const std::string name = !driver          ? std::string()
                               : menu == PP_Out ? host.ASIOOutputName(i)
                                                : host.ASIOInputName(i);
      (menu == PP_Out ? outNames_ : inNames_)[static_cast<size_t>(i)] = name;
      if (!name.empty()) menu->Items()->Add(vcl::NewItem(this, name, vcl::scNone, false, true, click, i));
    }
  }
  // A host assignment is kept only if it is in range and has a name. For example, output slot 0
  // set to 5 while channel 5 has no name becomes -1.
  auto named = [](const std::array<std::string, kChannels>& names, int channel) {
    return channel >= 0 && channel < kChannels && !names[static_cast<size_t>(channel)].empty() ? channel : -1;
  };
  for (int n = 0; n < kChannels; ++n) {
    InAssign[static_cast<size_t>(n)] = named(inNames_, host.GetAsioInAssign(n));
    OutAssign[static_cast<size_t>(n)] = named(outNames_, host.GetAsioOutAssign(n));
  }
}

void TFo_ASIO::RedrawGrids() {
  auto name = [](const std::array<std::string, kChannels>& names, int channel) {
    return channel >= 0 && channel < kChannels ? names[static_cast<size_t>(channel)] : std::string(kNoAssign);
  };
  for (int c = 0; c < kChannels; ++c) {
    const size_t i = static_cast<size_t>(c);
    SG_Out->SetCells(kColChannel, c + 1, name(outNames_, OutAssign[i]));
    SG_In->SetCells(kColChannel, c + 1, name(inNames_, InAssign[i]));
    // Only the first row of the default pair is marked. DefaultOut 1 marks c = 2, the "2-L" row,
    // and leaves "2-R" blank.
    SG_Out->SetCells(kColDefault, c + 1, c == 2 * DefaultOut ? "Yes" : "");
    SG_In->SetCells(kColDefault, c + 1, c == 2 * DefaultIn ? "Yes" : "");
  }
}

void TFo_ASIO::Co_DriverChange(vcl::TObject* /*Sender*/) {
  const int item = Co_Driver->ItemIndex();
  // With no selection nothing changes.
  if (item < 0) return;
  AudioEngine& engine = LiveAudioEngine();
  engine.SuspendPlaying(true);
  engine.SetAsioDriver(Co_Driver->Items()->Get(item));
  WriteAsioDriverName(*IniFile, engine.GetAsioDriver());
  engine.APlayInitialize();
  vcl::Application->ProcessMessages();
  // The driver's stored map is loaded only after the engine has switched, and then it is filtered
  // against the new driver's names. Unsaved grid edits are lost because InAssign and OutAssign are
  // rebuilt from the host.
  LoadAsioAssignments(LiveAsioHost(), engine.GetAsioDriver());
  TakeDriverChannels();
  RedrawGrids();
  Bu_ControlPanel->SetEnabled(true);
}

void TFo_ASIO::Bu_ControlPanelClick(vcl::TObject* /*Sender*/) {
  LiveAsioHost().ASIOControlPanel();
  // Opening the control panel closes the dialog as Cancel, so grid edits are not applied.
  SetModalResult(vcl::mrCancel);
}

void TFo_ASIO::GridMouseDown(vcl::TStringGrid* grid, vcl::TPopupMenu* menu, int& menuRow, int& defaultPair, int X,
                             int Y) {
  int col = -1;
  int row = -1;
  grid->MouseToCell(X, Y, col, row);
  // Clicks on the header row or outside the channel rows are ignored.
  if (row < 1 || row > kChannels) return;
  if (col == kColChannel) {
    // The row is remembered so the later menu click knows which slot to fill. The menu opens at
    // the cell's top-left corner in screen coordinates.
    menuRow = row;
    const vcl::TRect cell = grid->CellRect(col, row);
    const vcl::TPoint at = grid->ClientToScreen(vcl::TPoint{cell.Left, cell.Top});
    grid->SetMouseCapture(false);
    menu->Popup(at.X, at.Y);
  } else if (col == kColDefault) {
    // Row r selects pair (r-1)/2. For example, row 3 gives pair 1, shown as "2-L".
    defaultPair = (row - 1) / 2;
    RedrawGrids();
  }
}

void TFo_ASIO::SG_OutMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                               int X, int Y) {
  GridMouseDown(SG_Out, PP_Out, outRow_, DefaultOut, X, Y);
}

void TFo_ASIO::SG_InMouseDown(vcl::TObject* /*Sender*/, vcl::TMouseButton /*Button*/, vcl::TShiftState /*Shift*/,
                              int X, int Y) {
  GridMouseDown(SG_In, PP_In, inRow_, DefaultIn, X, Y);
}

// A sender that is not a menu item, or a remembered row outside 1..kChannels, is ignored.
void TFo_ASIO::TakeChannel(vcl::TObject* item, std::array<int32_t, kChannels>& assign, int row) {
  const auto* menuItem = dynamic_cast<vcl::TMenuItem*>(item);
  if (menuItem == nullptr || row < 1 || row > kChannels) return;
  const int channel = menuItem->Tag();
  // A real channel is first removed from every slot, so each driver channel is assigned at most
  // once. For example, if channel 4 sits in slot 0 and is picked for row 3, slot 0 becomes -1 and
  // slot 2 becomes 4. kNoAssign, tag -1, only clears the row.
  if (channel >= 0) {
    for (int32_t& a : assign) {
      if (a == channel) a = -1;
    }
  }
  assign[static_cast<size_t>(row - 1)] = channel >= 0 ? channel : -1;
  RedrawGrids();
}

void TFo_ASIO::PP_OutItemClick(vcl::TObject* Sender) { TakeChannel(Sender, OutAssign, outRow_); }

void TFo_ASIO::PP_InItemClick(vcl::TObject* Sender) { TakeChannel(Sender, InAssign, inRow_); }

void TFo_ASIO::Bu_OKClick(vcl::TObject* /*Sender*/) {
  AsioHost& host = LiveAsioHost();
  AudioEngine& engine = LiveAudioEngine();
  AudioProject& project = LiveAudioProject();
  for (int n = 0; n < kChannels; ++n) {
    host.SetAsioInAssign(n, InAssign[static_cast<size_t>(n)]);
    host.SetAsioOutAssign(n, OutAssign[static_cast<size_t>(n)]);
  }
  // The map is saved under the engine's current driver, and nothing is saved when there is none.
  // The ini file receives the defaults read back from the project after they are set.
  SaveAsioAssignments(host, engine.GetAsioDriver());
  project.SetDefaultAudioIn(DefaultIn);
  project.SetDefaultAudioOut(DefaultOut);
  WriteDefaultAudioDevices(*IniFile, project.GetDefaultAudioOut(), project.GetDefaultAudioIn());
  SetModalResult(vcl::mrOk);
}

}  // namespace tw
