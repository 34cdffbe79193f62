#pragma once
// The main window's menu items as its form describes them, for the code that
// captions them from the text table.

#include <cstdint>
#include <vector>

namespace tw {
namespace vcl {
class TMenuItem;
}
class TMain;

// The text id of an item's caption: the id its hint "$4000nnnn" names, or
// the fixed id of the menus and of the items whose hint names another text or
// none; -1 for separators, the hidden short-cut items and the items without
// a text.
int32_t MainMenuCaptionId(const TMain& main, const vcl::TMenuItem* item);
// True for the items whose caption id is fixed rather than named by a hint.
bool MainMenuIdIsFixed(const TMain& main, const vcl::TMenuItem* item);
// Every item of the form's menus, in menu order (items made at start-up not
// included).
std::vector<vcl::TMenuItem*> MainMenuItems(const TMain& main);

}  // namespace tw
