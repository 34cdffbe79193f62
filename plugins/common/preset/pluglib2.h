#pragma once
// The file preset Library of the synths that keep their programs as files
// (Kalvex, Dorine, Noramb). A program is one file that holds the synth's state
// block and nothing else; programs are grouped in banks, a bank being a
// sub-folder (with no dot in its name) of the synth's programs folder. The
// modal dialog "Library" lists the banks and the programs of the current bank,
// recalls a program by a single click, stores the synth's state under a typed
// name, deletes a program, and on Cancel or Escape gives the synth back the
// state it had when the dialog opened. It knows nothing of the block: it moves
// bytes through the plug-in's own SetData and GetData.
//
// GetData is asked in either of its two forms: a synth of fixed block size
// hands back a pointer to its live block; one of variable size (Noramb), asked
// with no block, gives only the size and fills a buffer of that size when asked
// again.
//
// Safety. A typed program name becomes a file name inside the current bank and
// nothing else: a name that is empty, ".", "..", holds a path separator or a
// control character, or whose file name would pass the byte limit is refused
// with a message. A program file is recalled only when it is a plain file
// that is not empty and that the synth's own check takes (when it gives one);
// any other is refused with a message and the synth keeps its state. A synth
// of fixed size takes its block from the file's start, as its window's Load
// does: a longer file as far as the block goes, a shorter one as far as it
// goes over the block the synth holds (the rest of the block stays). Stores
// go through a temporary file that replaces the program only once it is
// fully written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/plugin_abi.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace tw::plug::files {

using TSetDataProc = TPlugSetDataProc;  // the plug-in's SetData(block, size)
using TGetDataProc = TPlugGetDataProc;  // the plug-in's GetData(&block, &size)
// Whether a block read from a program file is one the synth takes (optional).
using TCheckDataProc = bool (*)(const void* block, int32_t size);

// The longest program or bank file name, extension included, in bytes of
// code page 932 (and of the UTF-8 name on disk).
inline constexpr size_t kProgramFileNameBytes = 255;

// Whether name (UTF-8, as typed) may name a program with this extension: not
// empty, not "." or "..", no "/", "\" or control character, and name plus
// extension within kProgramFileNameBytes.
bool ValidProgramName(std::string_view name, std::string_view extension);

// The banks of a programs folder: its sub-folders whose names hold no dot,
// sorted as the list shows them.
std::vector<std::string> ListBanks(const std::string& folder);
// The programs of a bank folder: its plain files ending in extension (in any
// case), without the extension, sorted.
std::vector<std::string> ListPrograms(const std::string& bankFolder, std::string_view extension);
// The same, as the files' whole names (the extension in the case it has on
// disk), in the same order.
std::vector<std::string> ListProgramFiles(const std::string& bankFolder, std::string_view extension);

class TFo_PlugLib : public vcl::TForm {
 public:
  explicit TFo_PlugLib(vcl::TComponent* owner);
  ~TFo_PlugLib() override;

  // Takes the snapshot of the synth's block and keeps the callbacks; folder
  // ends in "/" (a trailing "\" is taken as "/"); no bank is current yet.
  void InitFolder(const std::string& folder, const std::string& extension, TSetDataProc setData,
                  TGetDataProc getData, TCheckDataProc check = nullptr);
  // Fills both lists (the first bank becomes current when none is).
  void RefreshBanks();

  const std::string& Folder() const { return FFolder; }
  // The current bank's folder, ending in "/"; "*" while there is none.
  const std::string& Bank() const { return FBank; }
  const std::vector<uint8_t>& Snapshot() const { return FSnapshot; }

  vcl::TLabel* Label1;
  vcl::TLabel* Label2;
  vcl::TListBox* Li_Bank;
  vcl::TListBox* Li_Recall;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  vcl::TEdit* Ed_Store;
  vcl::TButton* Bu_Store;
  vcl::TButton* Bu_Delete;

 private:
  void Li_BankClick();
  void Li_RecallClick();
  void Bu_StoreClick();
  void Bu_DeleteClick();
  void Bu_CancelClick();
  void StoreIsDefault(bool store);
  // The block the synth holds now (both forms of GetData).
  std::vector<uint8_t> CurrentBlock() const;
  void Refuse(const std::string& text);

  std::string FFolder;
  std::string FBank = "*";
  std::string FExtension;
  std::vector<uint8_t> FSnapshot;
  bool FFixedSize = false;  // GetData hands back the live block
  TSetDataProc FSetData = nullptr;
  TGetDataProc FGetData = nullptr;
  TCheckDataProc FCheck = nullptr;
  std::vector<std::string> banks_;     // list order
  std::vector<std::string> programs_;  // list order
  std::vector<std::string> programFiles_;  // their file names, list order
};

// Creates the dialog, runs InitFolder, places it at left and top (the synth
// window's), shows it modally and releases it when it closes. OK, a double
// click and the close box keep the last recalled program; Cancel and Escape
// put the snapshot back. User-interface thread only.
void ShowPlugLibrary2(const std::string& folder, const std::string& extension, TSetDataProc setData,
                      TGetDataProc getData, int left, int top, TCheckDataProc check = nullptr);

}  // namespace tw::plug::files
