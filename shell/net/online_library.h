#pragma once
// The online program library TFo_ULib ("Network Library"): a modal window
// that exchanges the programs of one soft synth between the user's banks on
// this computer ("Local", left) and the synth's library on the library
// server ("Remote", right, filtered by user and category). A click on a
// program of either side loads it into the synth at once; programs are
// downloaded into the current bank, the synth's current state is uploaded
// under the name of a local program, and programs are deleted on the server.
//
// The track property window, the track sheet, the audio-track window and the
// audio mixer make it, call SetSlot with the strip and effect slot that holds
// the synth, show it modally and release it.
//
// What comes from the server only ever reaches the synth's own SetData or a
// program file inside the current bank; names that would lead elsewhere are
// left out of the list. The server is the setting LibraryHost; without one no
// request is made. User-interface thread only.

#include <string>
#include <vector>

#include "core/playback/plug_rec.h"
#include "core/settings/app_setting.h"
#include "platform/vcl/vcl.h"
#include "shell/net/library_protocol.h"

namespace tw {

class AudioProject;
class WindowRegistry;

// The program file a remote program is fetched into, in the program folder.
inline constexpr char kLibraryScratchFile[] = "lib.prg";

class TFo_ULib : public vcl::TForm {
 public:
  // On the audio project whose slots it serves and the settings file that
  // keeps LibraryHost and LibraryUser.
  TFo_ULib(vcl::TComponent* owner, AudioProject& project, TIniFileB& ini);
  ~TFo_ULib() override;

  // Strip >= 0 an audio track, < 0 a bus or master (bus strip + 8); slot 0..4.
  void SetSlot(int Strip, int Slot);

  // ---- controls
  vcl::TLabel *La_Local, *La_Bank, *La_LProgram, *La_Remote, *La_UserName, *La_User, *La_Category, *La_Program;
  vcl::TListBox *LB_LBank, *LB_LProg;       // banks, programs of the current bank
  vcl::TListBox *LB_User, *LB_Category;     // several selectable
  vcl::TListBox* LB_Prog;                   // the remote programs: sorted, several selectable
  vcl::TEdit *Ed_Store, *Ed_UserName;
  vcl::TButton *Bu_Store, *Bu_LDelete, *Bu_Download, *Bu_Upload, *Bu_Delete, *Bu_Refresh, *Bu_OK, *Bu_Cancel;
  vcl::TTimer* Ti_Check;  // 50 ms: the buttons' states

  // ---- state
  int Strip = 0;
  int Slot = 0;
  TPlugRec Plug;                        // the slot's soft synth; empty when there is none
  std::string LibName;                  // the synth's library on the server
  std::string LocalRoot;                // the folder of its banks, "/" at the end; "" without a synth
  std::string ProgExt;                  // the extension of its program files
  std::string BankPath;                 // the current bank's folder, "/" at the end; "" until one is chosen
  std::vector<std::string> RemoteList;  // the lines of the list file last fetched

  // ---- handlers
  void FormCreate(vcl::TObject* Sender);
  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormKeyDown(vcl::TObject* Sender, vcl::WORD& Key, vcl::TShiftState Shift);
  void Ti_CheckTimer(vcl::TObject* Sender);
  void Bu_RefreshClick(vcl::TObject* Sender);
  void LB_UserClick(vcl::TObject* Sender);
  void LB_CategoryClick(vcl::TObject* Sender);
  void LBProgClick(vcl::TObject* Sender);
  void Bu_DownloadClick(vcl::TObject* Sender);
  void Bu_UploadClick(vcl::TObject* Sender);
  void Bu_DeleteClick(vcl::TObject* Sender);
  void LB_LBankClick(vcl::TObject* Sender);
  void LB_LProgClick(vcl::TObject* Sender);
  void LB_LProgDblClick(vcl::TObject* Sender);
  void Bu_StoreClick(vcl::TObject* Sender);
  void Bu_LDeleteClick(vcl::TObject* Sender);

  // ---- operations
  // Takes the slot's synth and its library and folders (made when missing),
  // then both sides.
  void OpenLibrary();
  void RefreshLocal();
  void RefreshRemote();
  void FilterRemote();

  // The remote program behind each item of LB_Prog.
  const std::vector<RemoteProgram>& ShownRemote() const { return shown_; }
  // The file behind each item of LB_LProg, as it was found.
  const std::vector<std::string>& LocalFiles() const { return localFiles_; }

 private:
  void BuildControls();
  // The synth's state block (GetData), with the mix pass held off.
  bool TakeState(std::vector<uint8_t>& block);
  // Hands a block to the synth (SetData), with the mix pass held off. False
  // when the block was refused (a VST host block naming a path).
  bool GiveState(const uint8_t* data, size_t size);
  // The program a remote item names, fetched into the scratch file; true
  // when it arrived whole, block then holds what follows the 512-byte head
  // (nothing for a file of 512 bytes or less).
  bool FetchProgram(const RemoteProgram& program, std::vector<uint8_t>& block);
  // POSTs a body to the script behind the wait window; true for "OK".
  bool PostToScript(const std::string& body);
  void ShowFailed();
  std::string Host() const;
  std::vector<RemoteProgram> SelectedRemote() const;

  AudioProject& project_;
  TIniFileB& ini_;
  std::vector<RemoteProgram> shown_;
  std::vector<std::string> localFiles_;
};

// Registers the window's factory: made on the program's audio project and
// settings file for the request's track (or bus strip) and slot, shown
// modally by its caller.
void RegisterOnlineLibrary(WindowRegistry& windows);

}  // namespace tw
