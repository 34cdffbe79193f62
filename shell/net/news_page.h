#pragma once
// The news page: the last step of the main window's start-up fetches the
// page "/tonwerk/info.html" from the news server (setting NewsHost) into
// "info.html" in the program folder and, when its size differs from the one
// last shown (setting InfoSize), shows it in the news window.
//
// The page file is replaced only by a page that arrived whole and within
// kNewsPageMaxBytes: a failed fetch keeps the last page and InfoSize, and
// shows nothing. The news window shows the page's own text and the pictures
// inline in it, and nothing it would have to fetch, local or remote. Without a news
// server, with CheckNew off or while the machine is offline, no request is
// made.
//
// User-interface thread only.

#include <cstddef>
#include <string>

#include "core/settings/app_setting.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/htmlview.h"

namespace tw {

inline constexpr char kNewsFileName[] = "info.html";
inline constexpr char kNewsPath[] = "/tonwerk/info.html";
// The longest news page taken: a longer reply is a failed fetch. The news
// window shows no longer page either (a long page would hold the program up
// while it is laid out).
inline constexpr size_t kNewsPageMaxBytes = 256u << 10;

// "http://" + host + "/tonwerk/info.html"; "" without a host.
std::string NewsUrl(const std::string& host);

// The news window: an MDI child captioned "Information", single border, an
// HTML view filling its client area that shows "info.html" of the program
// folder when the window is shown. Closing frees it.
class TFo_Information : public vcl::TForm {
 public:
  explicit TFo_Information(vcl::TComponent* owner);

  vcl::THtmlView* WB_Web;

  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
};

// The start-up step: with checkNew on, a news server set in ini and the
// machine online, fetches the page; when it arrived whole and its size in
// bytes differs from InfoSize, writes the size as InfoSize and creates and
// shows the news window owned by owner, which it returns. nullptr when no
// window was shown.
TFo_Information* CheckNewsPage(vcl::TComponent* owner, TIniFileB& ini, bool checkNew);

}  // namespace tw
