// The MIDI device dialog on the virtual MIDI devices: the grids and their
// device lists, the default, clock-out and clock-in cells, what OK hands the
// ports and writes, OK during playback, and Cancel.

#include <gtest/gtest.h>

#include "core/playback/transport.h"
#include "core/ports/midi_ports.h"
#include "core/sequencer.h"
#include "core/settings/app_setting.h"
#include "core/settings/sequencer_options.h"
#include "platform/mm/virtual_midi.h"
#include "shell/settings/midi_device_dialog.h"
#include "tests/shell/settings_dialog_fixture.h"

namespace tw {
namespace {

using test::ClickCell;
using test::SettingsDialogWorld;
using vcl::testkit::Click;

// Chooses device (-1: none) for port row of a grid through its list.
void ChooseMidiDevice(TFo_Device& d, bool out, int row, int device) {
  // ChooseInCellList gets device + 1 because item 0 of the device list is the "no device" entry.
  // So -1 picks item 0, and device 1 picks item 2, "Virtual MIDI Out 2".
  test::ChooseInCellList(out ? d.Gr_MidiOut : d.Gr_MidiIn, TFo_Device::kColDevice, row, out ? d.Co_OutDev : d.Co_InDev,
                         device + 1);
}

// Settings the world starts from. Ports 0 and 5 are on devices 0 and 1 in both directions,
// clock-in is port 2, clock-out is on for port 3, and the default port is 4. The tests below check
// these cells and what OK and Cancel leave of these keys.
constexpr char kDevices[] =
    "InDevice0=0\r\nOutDevice0=0\r\nInDevice5=1\r\nOutDevice5=1\r\nClockInDev=2\r\nClockOutDev3=1\r\nDefaultDevice=4";

// Cells take the column first, then the row. Column 0 numbers the 64 ports from 1, so row 9 reads
// " 10", and column 1 holds each port's device. The out grid adds the default and clock-out
// columns; the in grid adds only clock-in.
TEST(MidiDeviceDialog, ShowsThePortsAsTheCoreHoldsThemAndItsListsOverTheCells) {
  SettingsDialogWorld world(kDevices);
  world.Run<TFo_Device>(WindowKind::MidiDeviceDialog, [](TFo_Device& d) {
    EXPECT_EQ(d.Gr_MidiOut->RowCount(), 64);
    EXPECT_EQ(d.Gr_MidiOut->ColCount(), 4);
    EXPECT_EQ(d.Gr_MidiIn->ColCount(), 3);
    EXPECT_EQ(d.Gr_MidiOut->Cells(0, 9), " 10");
    EXPECT_EQ(d.Gr_MidiOut->Cells(1, 0), "Virtual MIDI Out 1");
    EXPECT_EQ(d.Gr_MidiOut->Cells(1, 5), "Virtual MIDI Out 2");
    EXPECT_EQ(d.Gr_MidiIn->Cells(1, 5), "Virtual MIDI In 2");
    EXPECT_EQ(d.Gr_MidiOut->Cells(1, 6), d.Co_OutDev->Items()->Get(0)) << "no device";
    EXPECT_EQ(d.Gr_MidiOut->Cells(2, 4), "Yes");
    EXPECT_EQ(d.Gr_MidiOut->Cells(2, 0), "");
    EXPECT_EQ(d.Gr_MidiOut->Cells(3, 3), "ON");
    EXPECT_EQ(d.Gr_MidiIn->Cells(2, 2), "ON");
    EXPECT_EQ(d.La_ClockIn->Caption(), "Clock In:");
    // The list holds the "no device" entry and 64 more, and entries past the installed devices
    // read "----".
    ASSERT_EQ(d.Co_OutDev->Items()->Count(), 65);
    EXPECT_EQ(d.Co_OutDev->Items()->Get(2), "Virtual MIDI Out 2");
    EXPECT_EQ(d.Co_OutDev->Items()->Get(64), "----") << "beyond the installed devices";

    // Clicking port 5's device cell shows the list on that cell, preselected at item 2: device 1
    // plus the "no device" entry.
    ClickCell(d.Gr_MidiOut, TFo_Device::kColDevice, 5);
    vcl::testkit::ProcessEvents();  // the list has the focus
    ASSERT_TRUE(d.Co_OutDev->Visible());
    EXPECT_EQ(d.Co_OutDev->ItemIndex(), 2);
    const vcl::TRect cell = d.Gr_MidiOut->CellRect(1, 5);
    // The list covers the cell's rectangle in the grid's parent coordinates, one pixel higher and
    // two pixels wider.
    EXPECT_EQ(d.Co_OutDev->Left(), d.Gr_MidiOut->Left() + cell.Left);
    EXPECT_EQ(d.Co_OutDev->Top(), d.Gr_MidiOut->Top() + cell.Top - 1);
    EXPECT_EQ(d.Co_OutDev->Width(), cell.Width() + 2);
    // Leaving the list takes its item, as choosing does.
    d.Co_OutDev->SetItemIndex(1);
    d.Co_OutDev->SetDroppedDown(false);
    vcl::testkit::ProcessEvents();
    // Clicking into the other grid takes the focus from the list. That hides it and commits item
    // 1, device 0, to port 5.
    ClickCell(d.Gr_MidiIn, TFo_Device::kColPort, 0);
    vcl::testkit::ProcessEvents();
    EXPECT_FALSE(d.Co_OutDev->Visible());
    EXPECT_EQ(d.OutDevice[5], 0);
    EXPECT_EQ(d.Gr_MidiOut->Cells(1, 5), "Virtual MIDI Out 1");
    Click(d.Bu_Cancel);
  });
}

// Port 0 and port 5 are cleared in both directions. The key checks below expect port 0 written as
// "-1" and port 5's keys removed.
TEST(MidiDeviceDialog, OkHandsThePortsTheirDevicesAndWritesOnlyTheAssignedKeys) {
  SettingsDialogWorld world(kDevices);
  const vcl::TModalResult result = world.Run<TFo_Device>(WindowKind::MidiDeviceDialog, [](TFo_Device& d) {
    ChooseMidiDevice(d, true, 5, -1);
    ChooseMidiDevice(d, false, 5, -1);
    ChooseMidiDevice(d, true, 0, -1);
    ChooseMidiDevice(d, false, 0, -1);
    // Two ports on one device.
    ChooseMidiDevice(d, true, 1, 1);
    ChooseMidiDevice(d, true, 2, 1);
    // Only one port holds the default, so choosing port 7 clears "Yes" from port 4.
    ClickCell(d.Gr_MidiOut, TFo_Device::kColDefault, 7);
    // The clock-out cell toggles: port 3 was on from the settings, so this click turns it off.
    ClickCell(d.Gr_MidiOut, TFo_Device::kColClockOut, 3);   // off again
    ClickCell(d.Gr_MidiOut, TFo_Device::kColClockOut, 10);
    EXPECT_EQ(d.Gr_MidiOut->Cells(2, 7), "Yes");
    EXPECT_EQ(d.Gr_MidiOut->Cells(2, 4), "");
    // The clock-in port clicked again: none.
    ClickCell(d.Gr_MidiIn, TFo_Device::kColClockIn, 2);
    EXPECT_EQ(d.Gr_MidiIn->Cells(2, 2), "");
    // The effect of this check box is checked both through AppSetting and through the
    // CloseMIDIOnDeactivate key.
    Click(d.Ch_CMOD);
    Click(d.Bu_OK);
  });
  EXPECT_EQ(result, vcl::mrOk);

  // After OK the ports are open again on the new assignments.
  EXPECT_TRUE(LiveMidiPorts().IsOpen());
  EXPECT_EQ(GetOutDevice(1), 1);
  EXPECT_EQ(GetOutDevice(2), 1);
  EXPECT_EQ(GetOutDevice(5), -1);
  EXPECT_EQ(GetInDevice(0), -1);
  EXPECT_EQ(GetDefaultMidiPort(), 7);
  EXPECT_EQ(GetClockInPort(), -1);
  EXPECT_FALSE(LiveSequencer().output.GetClockOutPort(3));
  EXPECT_TRUE(LiveSequencer().output.GetClockOutPort(10));
  EXPECT_TRUE(AppSetting->GetCloseMIDIOnDeactivate());
  // Both ports reach the one device they share.
  EXPECT_TRUE(IsMidiOutDeviceOpen(1));
  EXPECT_FALSE(IsMidiOutDeviceOpen(0));
  // The recording of virtual out 1 is emptied first, so only the two messages sent here are
  // counted.
  ClearVirtualMidiOut(1);
  // ShortMsg packs the status into the low byte, then the note, then the velocity. So 0x403C90
  // goes out as 0x90, 0x3C, 0x40, and both ports 1 and 2 reach device 1.
  LiveSequencer().ports.ShortMsg(1, 0x403C90);
  LiveSequencer().ports.ShortMsg(2, 0x403E90);
  const std::vector<RecordedMidi> got = TakeVirtualMidiOut(1);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_EQ(got[1].bytes, (std::vector<uint8_t>{0x90, 0x3E, 0x40}));

  // MainKey yields an empty result for a key absent from the file, so EXPECT_FALSE means the key
  // was removed.
  EXPECT_FALSE(world.MainKey("InDevice5"));
  EXPECT_FALSE(world.MainKey("OutDevice5"));
  EXPECT_EQ(world.MainKey("InDevice0"), "-1");
  EXPECT_EQ(world.MainKey("OutDevice0"), "-1");
  EXPECT_EQ(world.MainKey("OutDevice1"), "1");
  EXPECT_EQ(world.MainKey("ClockInDev"), "-1");
  EXPECT_FALSE(world.MainKey("ClockOutDev3"));
  EXPECT_EQ(world.MainKey("ClockOutDev10"), "1");
  EXPECT_EQ(world.MainKey("DefaultDevice"), "7");
  EXPECT_EQ(world.MainKey("CloseMIDIOnDeactivate"), "1");
  // Reread parses the written file anew, so these values come from disk rather than from the
  // dialog's memory.
  const SettingsValues v = world.Reread();
  EXPECT_EQ(v.OutDevice[2], 1);
  EXPECT_EQ(v.InDevice[5], -1);
}

TEST(MidiDeviceDialog, OkDuringPlaybackStopsItBeforeThePortsTakeTheirDevices) {
  SettingsDialogWorld world(kDevices);
  Transport& transport = LiveSequencer().transport;
  // Playback runs when OK is clicked; the test then expects it stopped and the new devices taken.
  transport.SetPlaying(true);
  ASSERT_TRUE(transport.GetPlaying());
  world.Run<TFo_Device>(WindowKind::MidiDeviceDialog, [](TFo_Device& d) {
    ChooseMidiDevice(d, true, 3, 1);
    ChooseMidiDevice(d, false, 3, 1);
    Click(d.Bu_OK);
  });
  EXPECT_FALSE(transport.GetPlaying());
  // While playing the ports' setters would have refused the new devices.
  EXPECT_EQ(GetOutDevice(3), 1);
  EXPECT_EQ(GetInDevice(3), 1);
  EXPECT_TRUE(LiveMidiPorts().IsOpen());
  EXPECT_TRUE(IsMidiOutDeviceOpen(1));
}

// Before Cancel the dialog changes port 0's device, clears the clock-in port and moves the
// default. None of this may reach the ports or the file, which is compared byte for byte.
TEST(MidiDeviceDialog, CancelLeavesThePortsOpenAsTheyWereAndTheFileAlone) {
  SettingsDialogWorld world(kDevices);
  const std::string before = world.FileBytes();
  ASSERT_TRUE(LiveMidiPorts().IsOpen());
  const vcl::TModalResult result = world.Run<TFo_Device>(WindowKind::MidiDeviceDialog, [](TFo_Device& d) {
    ChooseMidiDevice(d, true, 0, 1);
    ClickCell(d.Gr_MidiIn, TFo_Device::kColClockIn, 2);
    ClickCell(d.Gr_MidiOut, TFo_Device::kColDefault, 9);
    Click(d.Bu_Cancel);
  });
  EXPECT_EQ(result, vcl::mrCancel);
  EXPECT_TRUE(LiveMidiPorts().IsOpen());
  EXPECT_TRUE(IsMidiOutDeviceOpen(0));
  EXPECT_EQ(GetOutDevice(0), 0);
  EXPECT_EQ(GetClockInPort(), 2);
  EXPECT_EQ(GetDefaultMidiPort(), 4);
  EXPECT_EQ(world.FileBytes(), before);
}

}  // namespace
}  // namespace tw
