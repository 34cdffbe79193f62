/*
 * Sets up a fresh program folder, writes a settings file holding the test's keys into it, and
 * starts the main window over it with the settings dialogs registered. The world then reads the
 * settings file back from the disk, and the free helpers click list rows and grid cells at their
 * on-screen positions.
 */
#include "tests/shell/settings_dialog_fixture.h"

#include "platform/os/ini_file.h"
#include "shell/settings/settings_dialogs.h"

namespace tw::test {

// The keys are followed by CRLF only when there are keys, so keys "A=1" and more "" give
// "...LoadSuccessful=1\r\nA=1\r\n". The file is written before the harness exists, so the main
// window reads it when it starts.
SettingsDialogWorld::SettingsDialogWorld(const std::string& keys, const std::string& more) {
  vcl::testkit::EnsureApplication();
  vcl::testkit::TakeMessageBoxes();
  WriteFile(home_.File(kSettingsFileName),
            "[Tonwerk]\r\nVersion=403\r\nLoadSuccessful=1\r\n" + keys + (keys.empty() ? "" : "\r\n") + more);
  harness_ = std::make_unique<MainHarness>();
  RegisterSettingsDialogs(harness_->windows);
  harness_->Show();
}

// The harness goes first, so that boxes shown while the main window closes are recorded, then
// taken and dropped before the next test.
SettingsDialogWorld::~SettingsDialogWorld() {
  harness_.reset();
  vcl::testkit::TakeMessageBoxes();
}

std::string SettingsDialogWorld::FileBytes() const { return ReadFile(home_.File(kSettingsFileName)); }

SettingsValues SettingsDialogWorld::Reread() const { return ReadSettings(TIniFileB(home_.File(kSettingsFileName))); }

// The file's current bytes are parsed again on each call, so a key written by a dialog shows up
// without reopening anything.
std::optional<std::string> SettingsDialogWorld::Key(const std::string& section, const std::string& key) const {
  return IniDocument(FileBytes()).Get(section, key);
}

void ClickRow(vcl::TListBox* list, int row, vcl::TShiftState shift) {
  // The top index is clamped to 0..Count-1: with 5 rows, row 12 gives 4, and an empty list gives
  // 0.
  list->SetTopIndex(std::max(0, std::min(row, list->Count() - 1)));
  const vcl::TRect r = list->ItemRect(row);
  vcl::testkit::Click(list, r.Left + 4, (r.Top + r.Bottom) / 2, vcl::mbLeft, shift);
}

void ClickCell(vcl::TStringGrid* grid, int col, int row) {
  if (row < grid->TopRow() || row >= grid->TopRow() + grid->VisibleRowCount()) {
    // Scrolls only when the row is outside the view. The new top is kept between FixedRows and
    // RowCount-VisibleRowCount, so RowCount 20, 5 visible, 1 fixed and row 18 give top 15.
    grid->SetTopRow(std::max(grid->FixedRows(), std::min(row, grid->RowCount() - grid->VisibleRowCount())));
  }
  const vcl::TRect r = grid->CellRect(col, row);
  vcl::testkit::Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void ChooseInCellList(vcl::TStringGrid* grid, int col, int row, vcl::TComboBox* list, int item) {
  ClickCell(grid, col, row);
  ASSERT_TRUE(list->Visible());
  vcl::testkit::ChooseComboItem(list, item);
  EXPECT_FALSE(list->Visible());
}

}  // namespace tw::test
