// Common dialogs over Qt's dialogs; the test kit can answer them instead.

#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>

#include <filesystem>

#include "platform/os/wildcard.h"
#include "platform/vcl/impl/qt_common.h"

namespace tw::vcl {

using detail::FromQ;
using detail::ToQ;

namespace {

// Folds only the ASCII letters A to Z. Every other byte passes through unchanged, so letters in
// multibyte UTF-8 names keep their case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Keeps empty pieces, so "a||b" gives three parts. An empty input gives one empty part, never an
// empty vector.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// Strips spaces only, not tabs, and an all-space string gives "". For example, "  *.mid " gives
// a=2 and a last non-space index of 6, so the result is the five characters "*.mid".
std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A mask whose letters match in any case, for Qt's name filters: "*.mid" -> "*.[mM][iI][dD]".
QString AnyCase(const std::string& mask) {
  QString out;
  for (char c : mask) {
    const char l = Lower(c);
    // The lowered byte lies in a to z only for ASCII letters, so 'M' and 'm' both become "[mM]".
    // The characters '*', '?', '.' and ';' fall to the else branch and are copied as they are.
    if (l >= 'a' && l <= 'z') {
      out += QString("[%1%2]").arg(QChar(l)).arg(QChar(l - 'a' + 'A'));
    } else {
      out += QChar(c);
    }
  }
  return out;
}

// "Desc|*.a;*.b|All|*.*" -> Qt name filters, one per pair.
QStringList NameFilters(const std::string& filter) {
  QStringList out;
  const std::vector<std::string> parts = Split(filter, '|');
  // Parts are read as description then masks. An odd trailing description has no masks and is
  // dropped, so "A|*.a|B" gives one filter. "Songs|*.mid" gives "Songs (*.[mM][iI][dD])".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    QStringList masks;
    for (const std::string& m : Split(parts[i + 1], ';')) {
      // Blank masks from a stray ';' are skipped. The rest are joined with spaces because Qt
      // separates the patterns of one filter by spaces.
      if (!Trim(m).empty()) masks << AnyCase(Trim(m));
    }
    out << ToQ(parts[i]) + " (" + masks.join(' ') + ")";
  }
  return out;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Only the last path component is checked, so the dot in "a/b.c/song" does not count. A leading
// dot (".profile") or a trailing dot ("song.") also counts as no extension.
bool HasExtension(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

}  // namespace

// "*.*" is accepted outright, so names with no dot match it as well. Other masks go to
// MatchesWildcard. A mask that is empty or all blanks matches nothing.
bool MatchesMask(const std::string& fileName, const std::string& mask) {
  for (const std::string& m : Split(mask, ';')) {
    const std::string t = Trim(m);
    if (t.empty()) continue;
    if (t == "*.*" || MatchesWildcard(fileName, t)) return true;
  }
  return false;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute() { return Run(false); }

// Shared by TOpenDialog and TSaveDialog. When TakeFileAnswer supplies an answer, no Qt dialog is
// shown, but the request is recorded first on both paths. FileName, Files and FilterIndex change
// only when this returns true.
bool TOpenDialog::Run(bool save) {
  detail::EnsureQtApplication();
  detail::RecordFileDialog(save, title_, filter_, filterIndex_, initialDir_, fileName_, defaultExt_);
  std::vector<std::string> chosen;
  int chosenFilter = filterIndex_;
  detail::FileAnswer answer;
  if (detail::TakeFileAnswer(answer)) {
    // A supplied answer that is cancelled or lists no files counts as a cancel. Otherwise its
    // filterIndex is stored unchanged.
    if (answer.cancel || answer.files.empty()) return false;
    chosen = answer.files;
    chosenFilter = answer.filterIndex;
  } else {
    QFileDialog dlg(detail::DialogParent(), ToQ(title_), ToQ(initialDir_));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile
                    : (options_ & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                     : QFileDialog::ExistingFile);
    // Qt asks before overwriting only when ofOverwritePrompt is set.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(options_ & ofOverwritePrompt));
    QStringList filters = NameFilters(filter_);
    // A wildcard FileName becomes an extra filter at list position 0, labelled with the mask
    // itself, and its ';' become pattern-separating spaces. For example, "*.mid" yields "*.mid
    // (*.[mM][iI][dD])" ahead of the Filter entries.
    if (HasWildcard(fileName_)) filters.prepend(ToQ(fileName_) + " (" + AnyCase(fileName_).replace(';', ' ') + ")");
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      // With a mask, the mask filter is selected and FilterIndex is ignored. Otherwise the 1-based
      // FilterIndex maps to a 0-based position, and an out-of-range value such as 0 selects
      // nothing explicitly.
      const int index = HasWildcard(fileName_) ? 0 : filterIndex_ - 1;
      if (index >= 0 && index < filters.size()) dlg.selectNameFilter(filters[index]);
    }
    // Only a plain name is preselected, because a mask already serves as the filter.
    if (!fileName_.empty() && !HasWildcard(fileName_)) dlg.selectFile(ToQ(fileName_));
    if (!defaultExt_.empty()) dlg.setDefaultSuffix(ToQ(defaultExt_));
    if (dlg.exec() != QDialog::Accepted) return false;
    for (const QString& f : dlg.selectedFiles()) chosen.push_back(FromQ(f));
    const int picked = static_cast<int>(filters.indexOf(dlg.selectedNameFilter()));
    // indexOf gives -1 when no filter matches. Without a mask, position p becomes FilterIndex p+1,
    // so -1 gives 0. With the mask at position 0, Filter entry k sits at position k already, and
    // the mask or -1 becomes 1.
    chosenFilter = HasWildcard(fileName_) ? std::max(1, picked) : picked + 1;
  }
  if (chosen.empty()) return false;
  for (std::string& f : chosen) {
    // DefaultExt touches only names without an extension. Saving always appends it. Opening
    // appends it only when the bare name is missing and the extended one exists: "song" becomes
    // "song.mid" if only "song.mid" exists.
    if (defaultExt_.empty() || HasExtension(f)) continue;
    if (save) {
      f += "." + defaultExt_;
    } else if (!std::filesystem::exists(f) && std::filesystem::exists(f + "." + defaultExt_)) {
      f += "." + defaultExt_;
    }
  }
  // This runs after the extension step, so a resolved "song.mid" passes. One missing file rejects
  // the whole choice.
  if (!save && (options_ & ofFileMustExist)) {
    for (const std::string& f : chosen) {
      if (!std::filesystem::exists(f)) return false;
    }
  }
  files_.Clear();
  for (const std::string& f : chosen) files_.Add(f);
  // FileName receives the first chosen file, and Files receives all of them.
  fileName_ = chosen.front();
  filterIndex_ = chosenFilter;
  return true;
}

TSaveDialog::TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

bool TSaveDialog::Execute() { return Run(true); }

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TColorDialog::Execute() {
  detail::EnsureQtApplication();
  TColor answer = clNone;
  // A supplied answer of clNone means cancel. Any other colour is taken without showing a dialog.
  if (detail::TakeColorAnswer(answer)) {
    if (answer == clNone) return false;
    color_ = answer;
    return true;
  }
  const QColor c = QColorDialog::getColor(detail::ToQColor(color_), detail::DialogParent());
  // Qt returns an invalid colour on cancel, and Color is then left unchanged.
  if (!c.isValid()) return false;
  color_ = detail::FromQColor(c);
  return true;
}

bool SelectDirectory(const std::string& caption, const std::string& root, std::string& directory) {
  detail::EnsureQtApplication();
  std::string folder;
  if (!detail::TakeDirectoryAnswer(folder)) {
    // directory is both the starting folder (root is used when it is empty) and the result.
    const QString start = ToQ(directory.empty() ? root : directory);
    folder = FromQ(QFileDialog::getExistingDirectory(detail::DialogParent(), ToQ(caption), start,
                                                     QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog));
  }
  // An empty result means cancel and leaves directory untouched. Trailing slashes are then
  // stripped but a lone "/" is kept, so "/home/x//" becomes "/home/x".
  if (folder.empty()) return false;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  directory = folder;
  return true;
}

// Only these exact button sets choose a box style. Any other set, such as mbOK alone or
// mbYes|mbNo|mbAll, falls back to MB_OK. helpContext is ignored.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int /*helpContext*/) {
  int flags = MB_OK;
  if (buttons == (mbOK | mbCancel)) flags = MB_OKCANCEL;
  if (buttons == (mbYes | mbNo)) flags = MB_YESNO;
  if (buttons == (mbYes | mbNo | mbCancel)) flags = MB_YESNOCANCEL;
  if (buttons == (mbAbort | mbRetry | mbIgnore)) flags = MB_ABORTRETRYIGNORE;
  if (buttons == (mbRetry | mbCancel)) flags = MB_RETRYCANCEL;
  const char* caption = "";
  switch (type) {
    case mtWarning: flags |= MB_ICONWARNING; caption = "Warning"; break;
    case mtError: flags |= MB_ICONERROR; caption = "Error"; break;
    case mtInformation: flags |= MB_ICONINFORMATION; caption = "Information"; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; caption = "Confirm"; break;
    case mtCustom: break;
  }
  // mtCustom gets the application title and no icon. Every other type gets the fixed caption set
  // in the switch.
  const std::string title = type == mtCustom ? Application->Title() : std::string(caption);
  return Application->MessageBox(text, title, flags);
}

void ShowMessage(const std::string& text) { Application->MessageBox(text, Application->Title(), MB_OK); }

}  // namespace tw::vcl
