#pragma once
// Captions and hints from the text table. Where the table has no text for an
// id yet, the caption or hint the form gave the control stays, so a window
// never shows an empty caption for a text that is still missing.

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {
namespace vcl {
class TControl;
class TMenuItem;
}  // namespace vcl

// The table's text of id; own when the table has none for it.
std::string UITextOr(int32_t id, std::string_view own);
// The table's text of id with its "*" replaced by arg; own when the table has
// none for it.
std::string UITextArgOr(int32_t id, std::string_view arg, std::string_view own);

void CaptionFromText(vcl::TControl& control, int32_t id);
void CaptionFromText(vcl::TMenuItem& item, int32_t id);
void HintFromText(vcl::TControl& control, int32_t id);
void HintFromText(vcl::TMenuItem& item, int32_t id);

// A hint as the status bar shows it: "$" and a hexadecimal id is that id's
// text (own when the table has none; "Ready" for what does not parse), any
// other hint as it is.
std::string HintText(std::string_view hint, std::string_view own);

// "$" + eight upper-case hexadecimal digits: the hint that names a text id.
std::string HintOfId(int32_t id);

}  // namespace tw
