#pragma once
// The registry preset Library that the effect libraries and the analog synths
// open from their editor's library button. It keeps named copies of the
// plug-in's state block in the registry of the current user, key
// "Software\Osmerk\" + section, sub-key section, one value per preset: the
// block as hexadecimal text, two upper-case digits a byte. It knows nothing of
// the block: it moves bytes through the plug-in's own SetData and GetData, so
// every recalled block passes the library's own check and size test.
//
// The dialog is modal; Store and Delete write the registry at once; a click on
// a name recalls it at once (the plug-in sounds it while the dialog stays
// open); OK keeps the last recalled settings, Cancel, Escape or closing the
// window return to the settings the plug-in had when the dialog opened.
//
// Factory presets: a library whose presets come with it calls
// WriteFactoryPresets where its window is first created or shown; they are
// written once, marked by the value "Exists" under the sub-key "Preset".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/plugin_abi.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace tw {
class TRegIniFile;
}

namespace tw::plug {

using TSetDataProc = TPlugSetDataProc;  // the plug-in's SetData(block, size)
using TGetDataProc = TPlugGetDataProc;  // the plug-in's GetData(&block, &size): its live block

// "Software\Osmerk\" + section.
std::string PresetKey(std::string_view section);

// A block as hexadecimal text: two upper-case digits a byte, in memory order.
std::string BlockToHex(const void* block, size_t size);
// And back: half as many bytes as characters (an odd last digit is dropped);
// a pair that is not two hexadecimal digits gives 0.
std::vector<uint8_t> HexToBlock(std::string_view text);

struct TFactoryPreset {
  const char* Name;  // the value name (code page 932)
  const char* Hex;   // the whole state block as hexadecimal text
};

// Whether the factory flag of the section is set.
bool FactoryPresetsWritten(std::string_view section);
// When the flag is not set: writes the presets into the sub-key section, then
// sets the flag (with no presets only the flag). True when it wrote.
bool WriteFactoryPresets(std::string_view section, std::span<const TFactoryPreset> presets);

// The dialog "Library".
class TFo_PlugLib : public vcl::TForm {
 public:
  explicit TFo_PlugLib(vcl::TComponent* owner);
  ~TFo_PlugLib() override;

  // Takes a snapshot of the plug-in's block (through getData), keeps the
  // callbacks and the section, and opens the section's registry key.
  void Init(std::string_view section, TSetDataProc setData, TGetDataProc getData);
  // Fills the list with the names of the section's presets, sorted, and
  // disables Delete.
  void RefreshList();
  // Hands the snapshot back to the plug-in (Cancel).
  void RestoreSnapshot();

  const std::string& Section() const { return FSection; }
  // The stored (code page 932) name of a list item; "" out of range.
  std::string StoredName(int index) const;

  vcl::TEdit* Ed_Store;
  vcl::TButton* Bu_Store;
  vcl::TListBox* Li_Recall;
  vcl::TButton* Bu_OK;
  vcl::TButton* Bu_Cancel;
  vcl::TButton* Bu_Delete;

 private:
  void Store();
  void Recall();
  void DeleteSelected();
  void StoreIsDefault(bool store);

  std::string FSection;
  std::vector<uint8_t> FSnapshot;
  TSetDataProc FSetData = nullptr;
  TGetDataProc FGetData = nullptr;
  std::unique_ptr<TRegIniFile> FRegistry;
  std::vector<std::string> names_;  // the stored names, in list order
};

// Creates the dialog, runs Init, places it at left and top (the editor
// window's), shows it modally and releases it when it closes; restores the
// snapshot unless it closed with OK. User-interface thread only.
void ShowPlugLibrary(std::string_view section, TSetDataProc setData, TGetDataProc getData,
                     int left, int top);

}  // namespace tw::plug
