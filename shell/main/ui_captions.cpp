/*
 * Caption and hint setters take texts from the text table, keeping the control's current caption
 * or hint when the table has none for an id. HintText resolves only "$" hints, the form HintOfId
 * builds.
 */
#include "shell/main/ui_captions.h"

#include <cstdio>

#include "core/texts/ui_text.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

namespace tw {

std::string UITextOr(int32_t id, std::string_view own) {
  std::string text = GetUIText(id);
  return text.empty() ? std::string(own) : text;
}

std::string UITextArgOr(int32_t id, std::string_view arg, std::string_view own) {
  // Tests the plain text first, so a missing id yields own rather than GetUITextArg's result.
  if (GetUIText(id).empty()) return std::string(own);
  return GetUITextArg(id, arg);
}

void CaptionFromText(vcl::TControl& control, int32_t id) { control.SetCaption(UITextOr(id, control.Caption())); }

void CaptionFromText(vcl::TMenuItem& item, int32_t id) { item.SetCaption(UITextOr(id, item.Caption())); }

void HintFromText(vcl::TControl& control, int32_t id) { control.SetHint(UITextOr(id, control.Hint())); }

void HintFromText(vcl::TMenuItem& item, int32_t id) { item.SetHint(UITextOr(id, item.Hint())); }

std::string HintText(std::string_view hint, std::string_view own) {
  // Empty hints and hints without "$" are returned unchanged.
  if (hint.empty() || hint.front() != '$') return std::string(hint);
  std::string text = ResolveHint(hint);
  return text.empty() ? std::string(own) : text;
}

std::string HintOfId(int32_t id) {
  char buf[16];
  // Id 26 gives "$0000001A".
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(id));
  return buf;
}

}  // namespace tw
