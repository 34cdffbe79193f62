/*
 * Maps each window kind to a factory and to the handles of the windows that factory made, and
 * tracks effect editors the same way. Handles are resolved through LiveForm on each use, so a
 * window that frees itself stops resolving and is pruned on the next Open or Add. ShowModal builds
 * on Open and frees the dialog afterwards if it still exists.
 */
#include "shell/main/window_registry.h"

#include <algorithm>

namespace tw {

namespace {

size_t KindIndex(WindowKind kind) { return static_cast<size_t>(kind); }

// Drops the handles of windows that are gone.
void PruneHandles(std::vector<vcl::HWND>& handles) {
  handles.erase(std::remove_if(handles.begin(), handles.end(), [](vcl::HWND h) { return LiveForm(h) == nullptr; }),
                handles.end());
}

std::vector<vcl::TForm*> LiveForms(const std::vector<vcl::HWND>& handles) {
  std::vector<vcl::TForm*> forms;
  for (vcl::HWND h : handles) {
    if (vcl::TForm* f = LiveForm(h)) forms.push_back(f);
  }
  return forms;
}

}  // namespace

vcl::TForm* LiveForm(vcl::HWND handle) {
  if (handle == nullptr) return nullptr;
  auto* form = dynamic_cast<vcl::TForm*>(vcl::FindControl(handle));
  // A form already being destroyed counts as gone, so its handle is pruned even before it stops
  // resolving.
  return form != nullptr && !form->Destroying() ? form : nullptr;
}

// Relies on declaration order: the tool kinds come first, ending at SoundCardMixer.
bool WindowRegistry::IsTool(WindowKind kind) { return kind <= WindowKind::SoundCardMixer; }

bool WindowRegistry::IsEffectEditor(WindowKind kind) {
  return kind == WindowKind::InsertEffectEditor || kind == WindowKind::SystemEffectEditor;
}

bool WindowRegistry::IsModalDialog(WindowKind kind) {
  // A range in declaration order, so every kind from SettingsDialog through AudioRecordDialog
  // counts, OnlineLibrary and the Do and editor dialogs included.
  return kind >= WindowKind::SettingsDialog && kind <= WindowKind::AudioRecordDialog;
}

bool WindowRegistry::IsSingle(WindowKind kind) {
  return IsTool(kind) || kind == WindowKind::SoftKeyboard || kind == WindowKind::AudioSpectrum ||
         kind == WindowKind::SongDialog || kind == WindowKind::ProjectDialog || IsModalDialog(kind);
}

void WindowRegistry::Register(WindowKind kind, WindowFactory factory) {
  entries_[KindIndex(kind)].factory = std::move(factory);
}

bool WindowRegistry::Registered(WindowKind kind) const { return static_cast<bool>(entries_[KindIndex(kind)].factory); }

vcl::TForm* WindowRegistry::Open(WindowKind kind, const WindowRequest& request) {
  Entry& entry = entries_[KindIndex(kind)];
  if (!entry.factory) return nullptr;
  // Pruning first means a closed single window no longer blocks a new one, and the list does not
  // keep dead handles.
  PruneHandles(entry.open);
  if (IsSingle(kind) && !entry.open.empty()) {
    vcl::TForm* form = LiveForm(entry.open.back());
    if (form->WindowState() == vcl::wsMinimized) form->SetWindowState(vcl::wsNormal);
    form->BringToFront();
    return form;
  }
  vcl::TForm* form = entry.factory(request);
  if (form == nullptr) return nullptr;
  entry.open.push_back(form->Handle());
  return form;
}

vcl::TModalResult WindowRegistry::ShowModal(WindowKind kind, const WindowRequest& request,
                                            const std::function<void(vcl::TForm&)>& read,
                                            const std::function<void(vcl::TForm&)>& prepare) {
  // Modal kinds are single, so without this check Open would hand back the window already up and
  // it would be shown modally a second time.
  if (!Registered(kind) || IsOpen(kind)) return vcl::mrNone;
  vcl::TForm* form = Open(kind, request);
  if (form == nullptr) return vcl::mrNone;
  // Taken before showing, because the form may free itself during ShowModal and leave the pointer
  // dangling.
  const vcl::HWND handle = form->Handle();
  if (prepare) prepare(*form);
  const vcl::TModalResult result = form->ShowModal();
  // A dialog that freed itself while it was up is gone already.
  if (vcl::TForm* still = LiveForm(handle)) {
    if (read) read(*still);
    still->Free();
  }
  return result;
}

std::vector<vcl::TForm*> WindowRegistry::OpenWindows(WindowKind kind) const {
  return LiveForms(entries_[KindIndex(kind)].open);
}

vcl::TForm* WindowRegistry::Find(WindowKind kind) const {
  const std::vector<vcl::TForm*> open = OpenWindows(kind);
  return open.empty() ? nullptr : open.back();
}

void EffectEditorList::Add(vcl::TForm* editor) {
  if (editor == nullptr) return;
  PruneHandles(editors_);
  const vcl::HWND h = editor->Handle();
  if (std::find(editors_.begin(), editors_.end(), h) == editors_.end()) editors_.push_back(h);
}

void EffectEditorList::Remove(vcl::TForm* editor) {
  if (editor == nullptr) return;
  const vcl::HWND h = editor->Handle();
  editors_.erase(std::remove(editors_.begin(), editors_.end(), h), editors_.end());
}

std::vector<vcl::TForm*> EffectEditorList::Editors() const { return LiveForms(editors_); }

void EffectEditorList::CloseAll() {
  std::vector<vcl::HWND> editors;
  // Swapping first empties the member, so a Remove made while an editor closes works on the
  // emptied list rather than on the vector being walked.
  editors.swap(editors_);
  for (auto it = editors.rbegin(); it != editors.rend(); ++it) {
    if (vcl::TForm* form = LiveForm(*it)) form->Close();
  }
}

}  // namespace tw
