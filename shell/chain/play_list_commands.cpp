/*
 * Routes the main window's play-list menu items and tool-bar buttons to the chain player. Each
 * command first gets the player through the window registry, which opens it if needed. Where the
 * list is replaced, it asks the player to save a modified list, then runs a file dialog and calls
 * NewPL, OpenPL, SavePL or OWSPL. The list's file name comes from the status object and seeds the
 * dialogs' folder and name. After a successful open or save, the file name is passed to the main
 * window's UpdateRO.
 */
#include "shell/chain/play_list_commands.h"

#include <filesystem>
#include <string>

#include "core/settings/app_status.h"
#include "shell/chain/chain_player.h"
#include "shell/main/main_window.h"
#include "shell/main/ui_captions.h"
#include "shell/main/window_registry.h"

namespace tw {

namespace {

constexpr int32_t kNewListCaption = 0x40000F12;
constexpr int32_t kOpenListCaption = 0x40000F13;
constexpr char kMainListFilter[] = "Play List File(*.plf)|*.plf|All Files(*.*)|*.*";

// Empty without a status object, which makes Save fall through to Save As.
std::string ListName() { return AppStatus != nullptr ? AppStatus->PlayListFileName : std::string(); }

std::string ListFolder() {
  const std::string name = ListName();
  return name.empty() ? std::string() : std::filesystem::path(name).parent_path().string();
}

void SetUpDialog(vcl::TOpenDialog& dialog) {
  dialog.SetDefaultExt("plf");
  dialog.SetFilter(kMainListFilter);
  dialog.SetInitialDir(ListFolder());
}

}  // namespace

TFo_CPlay* OpenChainPlayer(TMain& main) {
  WindowRequest request;
  request.owner = &main;
  // The cast gives nullptr both when the registry makes no window and when it returns one of
  // another class.
  return dynamic_cast<TFo_CPlay*>(main.Windows().Open(WindowKind::ChainPlayer, request));
}

void NewPlayListCommand(TMain& main) {
  TFo_CPlay* player = OpenChainPlayer(main);
  if (player == nullptr || !player->AskSaveList(UITextOr(kNewListCaption, "New"))) return;
  player->NewPL();
}

void OpenPlayListCommand(TMain& main) {
  TFo_CPlay* player = OpenChainPlayer(main);
  if (player == nullptr || !player->AskSaveList(UITextOr(kOpenListCaption, "Open"))) return;
  vcl::TOpenDialog dialog(&main);
  SetUpDialog(dialog);
  dialog.SetFileName("*.PLF");
  if (!dialog.Execute()) return;
  // UpdateRO runs only when the load succeeded.
  if (player->OpenPL(dialog.FileName())) main.UpdateRO(dialog.FileName());
}

OpenOutcome OpenPlayListFile(TMain& main, const std::string& path, bool askSave) {
  TFo_CPlay* player = OpenChainPlayer(main);
  if (player == nullptr) return OpenOutcome::Failed;
  if (askSave && !player->AskSaveList(UITextOr(kOpenListCaption, "Open"))) return OpenOutcome::Cancelled;
  // Failed means no player exists at all; Reported means the player itself showed why the file
  // could not be read.
  return player->OpenPL(path) ? OpenOutcome::Opened : OpenOutcome::Reported;
}

void SavePlayListCommand(TMain& main) {
  // With no file name there is nothing to overwrite, so the Save As dialog runs instead.
  if (ListName().empty()) {
    SavePlayListAsCommand(main);
    return;
  }
  TFo_CPlay* player = OpenChainPlayer(main);
  if (player != nullptr && player->OWSPL()) main.UpdateRO(ListName());
}

void SavePlayListAsCommand(TMain& main) {
  TFo_CPlay* player = OpenChainPlayer(main);
  if (player == nullptr) return;
  vcl::TSaveDialog dialog(&main);
  SetUpDialog(dialog);
  const std::string name = ListName();
  // The dialog starts on the list's own name, e.g. "C:/lists/a.plf" gives "a.plf", in the folder
  // SetUpDialog chose.
  dialog.SetFileName(name.empty() ? std::string("*.PLF") : std::filesystem::path(name).filename().string());
  if (!dialog.Execute()) return;
  if (player->SavePL(dialog.FileName())) main.UpdateRO(dialog.FileName());
}

void WirePlayListCommands(TMain& main) {
  // The chained assignment gives the menu item and the tool-bar button one handler; main is
  // captured by reference, so it must outlive both controls.
  main.MF_NewPlaylist->OnClick = main.Bu_NewPL->OnClick = [&main](vcl::TObject*) { NewPlayListCommand(main); };
  main.MF_OpenPlayList->OnClick = main.Bu_OpenPL->OnClick = [&main](vcl::TObject*) { OpenPlayListCommand(main); };
  main.MF_SavePlayList->OnClick = main.Bu_OWSPL->OnClick = [&main](vcl::TObject*) { SavePlayListCommand(main); };
  main.MF_SaveAsPlayList->OnClick = main.Bu_SavePL->OnClick = [&main](vcl::TObject*) {
    SavePlayListAsCommand(main);
  };
}

}  // namespace tw
