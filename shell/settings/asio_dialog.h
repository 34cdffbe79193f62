#pragma once
// The ASIO channel dialog (TFo_ASIO): the driver, chosen at once (the engine
// reopens on it, and the choice stays after Cancel), and the map of the 64
// engine inputs and 64 engine outputs (32 stereo pairs each) onto the
// driver's channels with the default pair of each side for new tracks,
// applied by OK. Each driver keeps its map in a file of its own
// (core/settings/asio_map.h); LoadAsioAssignments and SaveAsioAssignments
// move it between that file and the bridge host.

#include <array>
#include <cstdint>
#include <string>

#include "platform/vcl/vcl.h"

namespace tw {

class AsioHost;

// No driver (""): every engine input and output without a channel.
// Otherwise the driver's file: input n from "InAssign"/n and output n from
// "OutAssign"/n (n when missing).
void LoadAsioAssignments(AsioHost& host, const std::string& driver);
// With a driver: the host's 64 input and 64 output assignments into the
// driver's file.
void SaveAsioAssignments(const AsioHost& host, const std::string& driver);
// Both for the program's host and the engine's current driver.
void LoadAsioAssignments();
void SaveAsioAssignments();

class TFo_ASIO : public vcl::TForm {
 public:
  explicit TFo_ASIO(vcl::TComponent* owner);
  ~TFo_ASIO() override;

  static constexpr int kChannels = 64;
  // The grids' columns: the pair and side, the driver channel, the default.
  static constexpr int kColPair = 0, kColChannel = 1, kColDefault = 2;

  vcl::TLabel* La_Driver;
  vcl::TComboBox* Co_Driver;
  vcl::TButton* Bu_ControlPanel;
  vcl::TStringGrid *SG_Out, *SG_In;  // row 0 the header, row r engine channel r - 1
  vcl::TPopupMenu *PP_Out, *PP_In;   // "No Assign" (tag -1), then every named channel (tag = channel)
  vcl::TButton *Bu_OK, *Bu_Cancel;

  // The working state: the driver channel of each engine channel (-1 none)
  // and the default pairs; applied by OK.
  std::array<int32_t, kChannels> InAssign{}, OutAssign{};
  int DefaultOut = 0, DefaultIn = 0;

  void FormShow(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void Co_DriverChange(vcl::TObject* Sender);
  void Bu_ControlPanelClick(vcl::TObject* Sender);
  void SG_OutMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void SG_InMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y);
  void PP_OutItemClick(vcl::TObject* Sender);
  void PP_InItemClick(vcl::TObject* Sender);
  void Bu_OKClick(vcl::TObject* Sender);

 private:
  // The channel menus and the working assignments from the host's names
  // and map (an assignment to a channel without a name is none); no
  // channels while no driver is chosen.
  void TakeDriverChannels();
  void RedrawGrids();
  // A grid's click: column 1 opens the menu at the cell, column 2 makes
  // the row's pair the default.
  void GridMouseDown(vcl::TStringGrid* grid, vcl::TPopupMenu* menu, int& menuRow, int& defaultPair, int X, int Y);
  // A menu's choice for the remembered row: the channel held by no other
  // engine channel of the grid.
  void TakeChannel(vcl::TObject* item, std::array<int32_t, kChannels>& assign, int row);

  std::array<std::string, kChannels> inNames_, outNames_;
  int outRow_ = -1, inRow_ = -1;
};

}  // namespace tw
