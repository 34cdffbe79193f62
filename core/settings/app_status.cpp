/*
 * Finds the instrument definition files (*.imd), maps each port/channel pair to one of them from
 * the settings file, loads the banks of just the definitions in use, and writes the map back.
 * FindDefinitions fills Definitions, DefinitionCount and the map's indexes, so it must run before
 * the others; LoadUsedDefinitions may run again after the map changes. OwnedOpenFlag ties a status
 * flag to the window that set it.
 */
#include "core/settings/app_status.h"

#include <sys/stat.h>


#include "core/edit/common_helpers.h"
#include "core/texts/effect_names.h"
#include "core/settings/settings_file.h"
#include "core/texts/ui_text.h"
#include "platform/os/ascii_case.h"
#include "platform/os/byte_io.h"
#include "platform/os/program_folder.h"

namespace tw {

TAppStatus* AppStatus = nullptr;

namespace {

constexpr int32_t kLoadingTextId = 0x40000F02;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TAppStatus::TAppStatus()
    : DefinitionMap(std::make_unique<DCGroupPack>()),
      InsertEffectCodes(InsertEffectCodesText()),
      SysEffectCodes(SysEffectCodesText()) {}

TAppStatus::~TAppStatus() = default;

int TAppStatus::FindDefinitions(const TIniFileB& settings) {
  const std::string program = ProgramFolder();
  ImdFolder = program + "imd";
  // Without an imd folder, the program folder minus its last character is searched.
  if (!IsFolder(ImdFolder)) ImdFolder = program.substr(0, program.size() - 1);

  std::vector<std::string> files;
  FindFiles(ImdFolder, "", "*.imd", files, false);
  if (files.size() > kMaxDefinitions) files.resize(kMaxDefinitions);
  Definitions.clear();
  int fallback = -1;
  for (const std::string& path : files) {
    const std::string found = ExtractFileName(path);
    auto def = std::make_unique<TImdDefinition>();
    def->FoundName = found;
    // The found name less its last four characters, upper-cased: "gm.imd" gives "GM".
    def->FileName = UpperAscii(found.substr(0, found.size() - 4));
    if (def->FileName == "GM" && fallback < 0) fallback = static_cast<int>(Definitions.size());
    Definitions.push_back(std::move(def));
  }
  // With no GM file the fallback is 0; with no files at all every index becomes 0, which
  // DefinitionFor rejects as out of range.
  if (fallback < 0) fallback = 0;
  DefinitionCount = static_cast<int32_t>(Definitions.size());

  for (int n = 0; n < kPortChannelCount; ++n) {
    std::string& name = DefinitionMap->Names[static_cast<size_t>(n)];
    // A missing key reads "gm", landing on GM or the fallback; Names is cleared after matching.
    name = UpperAscii(settings.ReadString(kImdSection, "DC" + std::to_string(n), "gm"));
    int index = fallback;
    for (int d = 0; d < DefinitionCount && !name.empty(); ++d) {
      if (Definitions[static_cast<size_t>(d)]->FileName == name) {
        index = d;
        break;
      }
    }
    DefinitionMap->DefIndex[static_cast<size_t>(n)] = index;
    name.clear();
  }

  for (auto& def : Definitions) {
    // Only titles are read here; banks wait for LoadUsedDefinitions.
    TIniFile file(ImdFolder + "/" + def->FoundName);
    def->Title = ImdDisplayName(file.ReadString(kImdSection, "Name", ""));
    def->Loaded = false;
  }
  return DefinitionCount;
}

// Marks each definition some pair references, then loads wanted ones not yet loaded and frees
// loaded ones no longer wanted.
void TAppStatus::LoadUsedDefinitions() {
  if (DefinitionCount == 0) return;
  for (auto& def : Definitions) def->Wanted = false;
  for (int n = 0; n < kPortChannelCount; ++n) {
    const int32_t index = DefinitionMap->DefIndex[static_cast<size_t>(n)];
    if (index >= 0 && index < DefinitionCount) Definitions[static_cast<size_t>(index)]->Wanted = true;
  }
  for (int d = 0; d < DefinitionCount; ++d) {
    TImdDefinition& def = *Definitions[static_cast<size_t>(d)];
    if (def.Wanted && !def.Loaded) {
      if (OnLoadingDefinition) OnLoadingDefinition(GetUIText(kLoadingTextId) + def.Title);
      std::vector<uint8_t> bytes;
      if (ReadWholeFile(ImdFolder + "/" + def.FoundName, bytes)) {
        ParseDefinitionBanks(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), def);
      } else {
        def.FreeBanks();  // a file that cannot be read has no banks
      }
      // Marked loaded even after a failed read, so the file is not retried while it stays wanted.
      def.Loaded = true;
    } else if (!def.Wanted && def.Loaded) {
      def.FreeBanks();
      def.Loaded = false;
    }
  }
  DefinitionsLoaded = true;
}

const TImdDefinition* TAppStatus::DefinitionFor(int portChannel) const {
  if (portChannel < 0 || portChannel >= kDcGroupEntries) return nullptr;
  const int32_t index = DefinitionMap->DefIndex[static_cast<size_t>(portChannel)];
  if (index < 0 || index >= DefinitionCount) return nullptr;
  return Definitions[static_cast<size_t>(index)].get();
}

const TImdPatch* TAppStatus::FindTrackPatch(int port, int channel, int32_t trackKey) const {
  if (port < 0 || port >= kMidiPortCount || channel < 0 || channel > 15) return nullptr;
  const TImdDefinition* def = DefinitionFor(port * 16 + channel);
  return def ? FindPatch(*def, trackKey) : nullptr;
}

void WriteImdMap(TIniFileB& settings, const TAppStatus& status) {
  IniBatch batch(settings);
  settings.EraseSection(kImdSection);
  for (int n = 0; n < kPortChannelCount; ++n) {
    const TImdDefinition* def = status.DefinitionFor(n);
    // GM entries are omitted since a missing key reads back as gm.
    if (def != nullptr && def->FileName != "GM") {
      settings.WriteString(kImdSection, "DC" + std::to_string(n), def->FileName);
    }
  }
}

// owner_ is recorded even when AppStatus is null; flag_ names the TAppStatus member to set.
void OwnedOpenFlag::Set(const void* window) {
  owner_ = window;
  if (AppStatus != nullptr) AppStatus->*flag_ = true;
}

// Only the window that last called Set may clear; any other, or null, gets false.
bool OwnedOpenFlag::Clear(const void* window) {
  if (owner_ != window || window == nullptr) return false;
  owner_ = nullptr;
  if (AppStatus != nullptr) AppStatus->*flag_ = false;
  return true;
}

}  // namespace tw
