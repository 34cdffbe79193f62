#pragma once
// The settings and device dialogs in the program's world: a fresh program
// folder with a settings file of the test's keys, the main window started
// over it (settings read, sequencer on the virtual MIDI and wave devices, the
// live engine open), the dialogs registered in its window registry and run
// modally through it, driven by the test kit inside their modal loop. The
// settings file is read back from the disk.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/settings/settings_file.h"
#include "platform/vcl/testkit/testkit.h"
#include "shell/main/window_registry.h"
#include "tests/shell/main_window_fixture.h"
#include "tests/support/temp_home.h"

namespace tw::test {

class SettingsDialogWorld {
 public:
  // keys: lines of section "Tonwerk" beyond Version and LoadSuccessful (a
  // settings file of this release that ended cleanly); more: whole further
  // sections.
  explicit SettingsDialogWorld(const std::string& keys = "", const std::string& more = "");
  ~SettingsDialogWorld();
  SettingsDialogWorld(const SettingsDialogWorld&) = delete;
  SettingsDialogWorld& operator=(const SettingsDialogWorld&) = delete;

  // Shows the dialog of kind modally through the registry; steps run inside
  // its modal loop and end it (a step that leaves it open fails the test,
  // and the dialog is cancelled). The dialog's modal result.
  template <class D>
  vcl::TModalResult Run(WindowKind kind, const std::function<void(D&)>& steps, WindowRequest request = {}) {
    bool ran = false;
    vcl::testkit::WhenModal([&](vcl::TForm* form) {
      ran = true;
      auto* dialog = dynamic_cast<D*>(form);
      if (dialog == nullptr) {
        ADD_FAILURE() << "another dialog came up";
        form->SetModalResult(vcl::mrAbort);
        return;
      }
      // The dialog becomes the active window first, as it does for a hand.
      vcl::testkit::ProcessEvents();
      steps(*dialog);
      if (dialog->ModalResult() == vcl::mrNone) {
        ADD_FAILURE() << "the steps left the dialog open";
        dialog->SetModalResult(vcl::mrAbort);
      }
    });
    if (request.owner == nullptr) request.owner = harness_->main();
    const vcl::TModalResult result = harness_->windows.ShowModal(kind, request);
    EXPECT_TRUE(ran) << "the dialog did not come up";
    return result;
  }

  MainHarness& harness() { return *harness_; }
  const TempHome& home() const { return home_; }
  // The settings file as it is on the disk now.
  std::string FileBytes() const;
  SettingsValues Reread() const;
  // A key's text in the file, nothing when it is not there.
  std::optional<std::string> Key(const std::string& section, const std::string& key) const;
  std::optional<std::string> MainKey(const std::string& key) const { return Key(kMainSection, key); }

 private:
  TempHome home_;
  std::unique_ptr<MainHarness> harness_;
};

// Clicks the middle of a list's row (with shift keys held).
void ClickRow(vcl::TListBox* list, int row, vcl::TShiftState shift = 0);
// Clicks the middle of a grid's cell, scrolled into view.
void ClickCell(vcl::TStringGrid* grid, int col, int row);
// Clicks a grid's cell that brings up a list over it and chooses item there;
// the list goes again.
void ChooseInCellList(vcl::TStringGrid* grid, int col, int row, vcl::TComboBox* list, int item);

}  // namespace tw::test
