/*
 * Implements component ownership and the string-list base classes. A component adds itself to its
 * owner's list when it is built and takes itself out when it is destroyed. An owner's destructor
 * frees its components, last one first, through Free, which runs BeforeDestruction at most once
 * and then deletes the object. TStrings builds Add, IndexOf, Assign, Text and the rest on six
 * virtual primitives. Bulk edits are wrapped in a counted BeginUpdate/EndUpdate pair, so
 * SetUpdateState fires only at the outermost pair. TStringList keeps its strings in a vector and
 * calls OnChange after each successful edit; Clear on an empty list does not notify.
 */
#include "platform/vcl/classes.h"

#include <algorithm>

namespace tw::vcl {

// ------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set before the children go, so Destroying() reports true while they are freed. Deleting the
  // object with plain delete, instead of Free, never runs BeforeDestruction.
  destroying_ = true;
  DestroyComponents();
  // DestroyComponents on the owner clears owner_ before freeing, so a child freed by its owner
  // skips this step and leaves the owner's vector alone.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // The child is popped and its owner_ is cleared before Free, so its destructor does not search
    // the vector being drained.
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    c->Free();
  }
}

void TComponent::Free() {
  // A component already marked as destroying skips BeforeDestruction, so the hook runs at most
  // once.
  if (!destroying_) {
    destroying_ = true;
    BeforeDestruction();
  }
  // Deletes itself, so a component must have been created with new, and the pointer is dangling
  // after Free.
  delete this;
}

void TComponent::BeforeDestruction() {}

void TComponent::InsertComponent(TComponent* c) { components_.push_back(c); }

void TComponent::RemoveComponent(TComponent* c) {
  auto it = std::find(components_.begin(), components_.end(), c);
  // Only the first match is erased, and a pointer that is not in the list is ignored.
  if (it != components_.end()) components_.erase(it);
}

// --------------------------------------------------------------- TStrings

int TStrings::Add(const std::string& s) {
  // Appends at the end: with 3 strings this inserts at index 3 and returns 3.
  const int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::IndexOf(const std::string& s) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (Get(i) == s) return i;
  }
  return -1;
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  const std::vector<std::string> copy = source.ToVector();
  BeginUpdate();
  Clear();
  for (const std::string& s : copy) Add(s);
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& source) {
  // The snapshot makes AddStrings of the list itself double it once, instead of looping while it
  // grows.
  const std::vector<std::string> copy = source.ToVector();
  BeginUpdate();
  for (const std::string& s : copy) Add(s);
  EndUpdate();
}

void TStrings::Exchange(int a, int b) {
  const int n = Count();
  // Does nothing for an index out of range or for equal indices.
  if (a < 0 || b < 0 || a >= n || b >= n || a == b) return;
  const std::string sa = Get(a);
  const std::string sb = Get(b);
  BeginUpdate();
  Put(a, sb);
  Put(b, sa);
  EndUpdate();
}

std::string TStrings::Text() const {
  std::string text;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    text += Get(i);
    // Each line is terminated: ["a","b"] gives "a\nb\n", and an empty list gives "".
    text += '\n';
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // "\r\n" counts as one break, so "a\r\nb" gives ["a","b"], while "a\n\nb" keeps the empty
      // middle line.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // A trailing break adds no empty line, so SetText(Text()) round-trips: "a\nb\n" gives ["a","b"].
  if (!line.empty()) lines.push_back(line);
  BeginUpdate();
  Clear();
  for (const std::string& s : lines) Add(s);
  EndUpdate();
}

std::vector<std::string> TStrings::ToVector() const {
  std::vector<std::string> v;
  const int n = Count();
  v.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v.push_back(Get(i));
  return v;
}

void TStrings::BeginUpdate() {
  // Calls nest; only the 0-to-1 step reports the update state.
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the counter never drops below zero.
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

// ------------------------------------------------------------ TStringList

std::string TStringList::Get(int index) const {
  // An index out of range yields an empty string instead of failing.
  if (index < 0 || index >= Count()) return "";
  return items_[static_cast<size_t>(index)];
}

void TStringList::Put(int index, const std::string& s) {
  if (index < 0 || index >= Count()) return;
  items_[static_cast<size_t>(index)] = s;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) {
  // Out-of-range indices are clamped: Insert(-5, s) puts s first, and Insert(100, s) on 3 items
  // appends it at 3.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, s);
  Changed();
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void TStringList::Sort() {
  // Uses plain std::string ordering, which compares characters and is case-sensitive.
  std::sort(items_.begin(), items_.end());
  Changed();
}

void TStringList::Changed() {
  if (OnChange) OnChange(this);
}

}  // namespace tw::vcl
