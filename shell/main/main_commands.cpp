// The main window's commands: each area wires its own controls and items.

#include "core/song/song_model.h"
#include "shell/dialogs/range_dialog.h"
#include "shell/chain/play_list_commands.h"
#include "shell/main/main_window.h"

namespace tw {

void TMain::WireCommands() {
  WireTransport();
  WireEdit();
  WireFile();
  WireWindow();
  WireDo();
  WirePlayListCommands(*this);
}

bool TMain::AskPosition(int mode, int32_t& tick) {
  auto* dialog = vcl::CreateForm<TFo_Sel>(this, LiveSong());
  dialog->Mode = mode;
  // Tick 0 would read as a time: position 0 is time 0 all the same.
  dialog->LeftTick = tick;
  dialog->LeftTime = 0;
  dialog->ShowModal();
  const bool ok = !dialog->Canceled;
  if (ok) tick = dialog->LeftTick;
  dialog->Free();
  return ok;
}

}  // namespace tw
