#pragma once
// What a menu shows a user, checked for the one interface language: every
// visible item that is not a separator has a caption, no caption or hint holds
// Japanese, a caption has at most one accelerator, and the accelerators of the
// items of one menu differ. A hint that names a text id ("$" and hexadecimal
// digits) is read through the text table. Items that show the user's data
// (file names, plug-in names) are left to the caller's predicate.

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/texts/ui_text.h"
#include "platform/vcl/menus.h"
#include "tests/support/cjk.h"

namespace tw::test {

// The accelerators of a caption: the characters after a single "&" ("&&" is
// an ampersand), in lower case.
inline std::string Accelerators(const std::string& caption) {
  std::string keys;
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    keys += static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
  }
  return keys;
}

// Appends one line per problem of the items below menu (submenus included)
// to problems; where names the menu in those lines.
inline void CheckMenuTexts(const vcl::TMenuItem& menu, const std::string& where, std::vector<std::string>& problems,
                           const std::function<bool(const vcl::TMenuItem&)>& userData = {}) {
  std::map<char, std::string> taken;
  for (int i = 0; i < menu.Count(); ++i) {
    const vcl::TMenuItem& item = *menu.Items(i);
    if (!item.Visible() || item.IsLine()) continue;
    const std::string name = where + " > " + (item.Name().empty() ? item.Caption() : item.Name());
    const bool data = userData && userData(item);
    if (item.Caption().empty()) problems.push_back(name + ": empty caption");
    if (!data && HoldsCjk(item.Caption())) problems.push_back(name + ": Japanese caption \"" + item.Caption() + "\"");
    const std::string hint = item.Hint().starts_with("$") ? ResolveHint(item.Hint()) : item.Hint();
    if (item.Hint().starts_with("$") && hint.empty()) {
      problems.push_back(name + ": hint " + item.Hint() + " has no text");
    }
    if (HoldsCjk(hint)) problems.push_back(name + ": Japanese hint \"" + hint + "\"");
    const std::string keys = Accelerators(item.Caption());
    if (keys.size() > 1) problems.push_back(name + ": more than one accelerator in \"" + item.Caption() + "\"");
    if (!keys.empty() && !data) {
      auto [at, fresh] = taken.emplace(keys[0], item.Caption());
      if (!fresh) {
        problems.push_back(name + ": accelerator '" + std::string(1, keys[0]) + "' of \"" + item.Caption() +
                           "\" is taken by \"" + at->second + "\"");
      }
    }
    if (item.Count() > 0) CheckMenuTexts(item, name, problems, userData);
  }
}

}  // namespace tw::test
