/*
 * Keeps named copies of a plug-in's state block as registry values and runs the modal dialog that
 * stores, recalls and deletes them. The free functions turn blocks into hexadecimal text and back,
 * and write a section's factory presets once. ShowPlugLibrary runs the dialog: Init takes the
 * snapshot, keeps the callbacks and opens the registry key, then OnShow calls RefreshList. After
 * that, Store, Recall and DeleteSelected all work on names_, which must stay in the same order as
 * the list box items because both are indexed by the list's ItemIndex. When the modal loop ends
 * with anything but OK, the snapshot goes back through SetData.
 */
#include "plugins/common/preset/pluglib.h"

#include <algorithm>
#include <cstring>

#include "platform/os/cp932.h"
#include "platform/os/registry.h"

namespace tw::plug {

namespace {

// The flag is a value in the sub-key "Preset", while the presets are values in the sub-key named
// after the section, which is the one RefreshList lists.
constexpr const char* kFactorySubKey = "Preset";
constexpr const char* kFactoryValue = "Exists";

// Value of one hexadecimal digit of either case, 0 to 15; -1 for any other character, which
// HexToBlock turns into a zero byte.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Upper-cases a to z only; every other byte, including those above 0x7F, passes unchanged.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The list's order: names compared without regard to case, then by bytes.
bool ListOrder(const std::string& a, const std::string& b) {
  // Example: "abc" and "ABD" fold to ABC and ABD and differ at the third byte, so "abc" comes
  // first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  // A name that is a prefix of another, after folding, sorts before it.
  if (a.size() != b.size()) return a.size() < b.size();
  // Same length and equal after folding: byte order breaks the tie, so only identical names
  // compare equal and std::unique in RefreshList drops nothing but true duplicates.
  return a < b;
}

}  // namespace

std::string PresetKey(std::string_view section) {
  // The fixed prefix followed by the section unchanged; Init and both factory functions open this
  // key.
  return std::string("Software\\Osmerk\\") + std::string(section);
}

std::string BlockToHex(const void* block, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The text is exactly twice the block size; a size of zero gives an empty string.
  std::string text(size * 2, '0');
  const auto* bytes = static_cast<const uint8_t*>(block);
  for (size_t i = 0; i < size; ++i) {
    // High nibble first: a byte of 60 (0x3C) becomes '3' then 'C'.
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

std::vector<uint8_t> HexToBlock(std::string_view text) {
  // Integer division drops an odd last digit: five characters give two bytes.
  std::vector<uint8_t> block(text.size() / 2);
  for (size_t k = 0; k < block.size(); ++k) {
    const int hi = HexDigitValue(text[2 * k]);
    const int lo = HexDigitValue(text[2 * k + 1]);
    // Example: "3C" gives 3*16+12 = 60; "G1" gives 0 because G is no hexadecimal digit.
    block[k] = (hi < 0 || lo < 0) ? 0 : static_cast<uint8_t>(hi * 16 + lo);
  }
  return block;
}

bool FactoryPresetsWritten(std::string_view section) {
  TRegIniFile registry(PresetKey(section));
  // An absent flag reads as false, so a section never written counts as not yet filled.
  return registry.ReadBool(kFactorySubKey, kFactoryValue, false);
}

bool WriteFactoryPresets(std::string_view section, std::span<const TFactoryPreset> presets) {
  TRegIniFile registry(PresetKey(section));
  // Refuses when the key can't be opened or the flag is already set, so the presets are written at
  // most once per section and later stores under the same names are not overwritten by them.
  if (!registry.Valid() || registry.ReadBool(kFactorySubKey, kFactoryValue, false)) return false;
  // Each preset becomes one value named p.Name in the sub-key named after the section, holding
  // p.Hex unchanged.
  for (const TFactoryPreset& p : presets) registry.WriteString(section, p.Name, p.Hex);
  // The flag is written after the loop, so it is set only once every preset's WriteString has been
  // issued.
  registry.WriteBool(kFactorySubKey, kFactoryValue, true);
  return true;
}

// ---- the dialog -------------------------------------------------------------------

TFo_PlugLib::TFo_PlugLib(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetCaption("Library");
  SetFormStyle(vcl::fsStayOnTop);
  SetBorderStyle(vcl::bsToolWindow);
  // KeyPreview lets the form see keys before the focused control does.
  SetKeyPreview(true);
  SetClientSize(209, 184);

  Ed_Store = new vcl::TEdit(this);
  Ed_Store->SetParent(this);
  Ed_Store->SetBounds(8, 8, 113, 20);

  Bu_Store = new vcl::TButton(this);
  Bu_Store->SetParent(this);
  Bu_Store->SetBounds(128, 8, 75, 25);
  Bu_Store->SetCaption("Store");
  // Store stays disabled until the edit holds text (see OnChange below).
  Bu_Store->SetEnabled(false);

  Li_Recall = new vcl::TListBox(this);
  Li_Recall->SetParent(this);
  Li_Recall->SetBounds(8, 40, 113, 137);
  Li_Recall->SetItemHeight(12);

  Bu_OK = new vcl::TButton(this);
  Bu_OK->SetParent(this);
  Bu_OK->SetBounds(128, 40, 75, 25);
  Bu_OK->SetCaption("OK");
  Bu_OK->SetDefault(true);
  // Default makes Enter press OK; its ModalResult ends ShowModal with mrOk.
  Bu_OK->SetModalResult(vcl::mrOk);

  Bu_Cancel = new vcl::TButton(this);
  Bu_Cancel->SetParent(this);
  Bu_Cancel->SetBounds(127, 72, 75, 25);
  Bu_Cancel->SetCaption("Cancel");
  // Cancel makes Escape press this button, which ends ShowModal with mrCancel and so leads
  // ShowPlugLibrary to restore the snapshot.
  Bu_Cancel->SetCancel(true);
  Bu_Cancel->SetModalResult(vcl::mrCancel);

  Bu_Delete = new vcl::TButton(this);
  Bu_Delete->SetParent(this);
  Bu_Delete->SetBounds(127, 152, 75, 25);
  Bu_Delete->SetCaption("Delete");
  // Delete is enabled only after a recall, so it acts on a name the list has selected.
  Bu_Delete->SetEnabled(false);

  // The list is read from the registry each time the form is shown, after Init has opened
  // FRegistry.
  OnShow = [this](vcl::TObject*) { RefreshList(); };
  Ed_Store->OnChange = [this](vcl::TObject*) { Bu_Store->SetEnabled(!Ed_Store->Text().empty()); };
  // Enter in the edit stores; anywhere else it is OK.
  Ed_Store->OnEnter = [this](vcl::TObject*) { StoreIsDefault(true); };
  // Leaving the edit or the Store button gives Enter back to OK.
  Ed_Store->OnExit = [this](vcl::TObject*) { StoreIsDefault(false); };
  Bu_Store->OnExit = [this](vcl::TObject*) { StoreIsDefault(false); };
  Bu_Store->OnClick = [this](vcl::TObject*) { Store(); };
  Li_Recall->OnClick = [this](vcl::TObject*) { Recall(); };
  // A double click closes with OK, which keeps the settings last recalled.
  Li_Recall->OnDblClick = [this](vcl::TObject*) { SetModalResult(vcl::mrOk); };
  Bu_Delete->OnClick = [this](vcl::TObject*) { DeleteSelected(); };
}

TFo_PlugLib::~TFo_PlugLib() = default;

void TFo_PlugLib::Init(std::string_view section, TSetDataProc setData, TGetDataProc getData) {
  FSection = std::string(section);
  FSetData = setData;
  FGetData = getData;
  // Cleared first so that a GetData giving nothing leaves it empty, and RestoreSnapshot then does
  // nothing.
  FSnapshot.clear();
  if (FGetData != nullptr) {
    void* block = nullptr;
    int32_t size = 0;
    FGetData(&block, &size);
    if (block != nullptr && size > 0) {
      const auto* bytes = static_cast<const uint8_t*>(block);
      // The live block's bytes are copied at once, so later edits in the plug-in don't change the
      // snapshot.
      FSnapshot.assign(bytes, bytes + size);
    }
  }
  // Opened after the snapshot; RefreshList, Store, Recall and DeleteSelected all check FRegistry
  // before use.
  FRegistry = std::make_unique<TRegIniFile>(PresetKey(FSection));
}

void TFo_PlugLib::StoreIsDefault(bool store) {
  // Exactly one of the two buttons is the default, so Enter stores while the edit has focus and
  // confirms otherwise.
  Bu_Store->SetDefault(store);
  Bu_OK->SetDefault(!store);
}

std::string TFo_PlugLib::StoredName(int index) const {
  if (index < 0 || index >= static_cast<int>(names_.size())) return {};
  return names_[static_cast<size_t>(index)];
}

void TFo_PlugLib::RefreshList() {
  names_.clear();
  // Value names come back in their stored code page 932 form; without FRegistry the list stays
  // empty.
  if (FRegistry) names_ = FRegistry->ReadSection(FSection);
  std::sort(names_.begin(), names_.end(), ListOrder);
  // unique relies on the sort above having put identical names next to each other.
  names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
  vcl::TStrings* items = Li_Recall->Items();
  items->BeginUpdate();
  Li_Recall->Clear();
  // Items are converted to UTF-8 for display while names_ keeps the stored bytes, so Recall and
  // DeleteSelected use the exact value name.
  for (const std::string& name : names_) items->Add(Cp932ToUtf8(name));
  items->EndUpdate();
  // The rebuild drops the selection, so Delete goes off until the next recall.
  Bu_Delete->SetEnabled(false);
}

void TFo_PlugLib::Store() {
  const std::string typed = Ed_Store->Text();
  // Nothing is written without a name, an open key and a GetData callback.
  if (typed.empty() || !FRegistry || FGetData == nullptr) return;
  void* block = nullptr;
  int32_t size = 0;
  FGetData(&block, &size);
  // A missing or empty block is not stored.
  if (block == nullptr || size <= 0) return;
  // The typed UTF-8 name is converted to code page 932 to become the value name; the block is
  // stored as hexadecimal text.
  FRegistry->WriteString(FSection, Utf8ToCp932(typed), BlockToHex(block, static_cast<size_t>(size)));
  // Refreshing shows the new name and keeps names_ in step with the list.
  RefreshList();
}

void TFo_PlugLib::Recall() {
  const int index = Li_Recall->ItemIndex();
  // ItemIndex indexes names_ because RefreshList filled the list from names_ in order; -1 (no
  // selection) returns.
  if (index < 0 || index >= static_cast<int>(names_.size()) || !FRegistry) return;
  const std::string text = FRegistry->ReadString(FSection, names_[static_cast<size_t>(index)], "");
  // A missing or empty value leaves the plug-in's state as it is.
  if (text.empty()) return;
  std::vector<uint8_t> block = HexToBlock(text);
  if (FSetData != nullptr) FSetData(block.data(), static_cast<int32_t>(block.size()));
  // Delete becomes available only once a name has been recalled.
  Bu_Delete->SetEnabled(true);
}

void TFo_PlugLib::DeleteSelected() {
  const int index = Li_Recall->ItemIndex();
  if (index < 0 || index >= static_cast<int>(names_.size()) || !FRegistry) return;
  // Removes the selected preset's value by its stored name from the section's sub-key.
  FRegistry->DeleteKey(FSection, names_[static_cast<size_t>(index)]);
  RefreshList();
}

void TFo_PlugLib::RestoreSnapshot() {
  // An empty snapshot, from a GetData that gave nothing, leaves the plug-in as it is.
  if (FSetData != nullptr && !FSnapshot.empty())
    FSetData(FSnapshot.data(), static_cast<int32_t>(FSnapshot.size()));
}

void ShowPlugLibrary(std::string_view section, TSetDataProc setData, TGetDataProc getData,
                     int left, int top) {
  // Created without an owner, so the Free below is what releases it.
  TFo_PlugLib* dialog = vcl::CreateForm<TFo_PlugLib>(nullptr);
  dialog->Init(section, setData, getData);
  dialog->SetLeft(left);
  dialog->SetTop(top);
  const vcl::TModalResult result = dialog->ShowModal();
  // Any result other than mrOk hands the snapshot back.
  if (result != vcl::mrOk) dialog->RestoreSnapshot();
  dialog->Free();
}

}  // namespace tw::plug
