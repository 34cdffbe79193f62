/*
 * Fetches the news page at start-up and shows it in an MDI child when its byte size differs from
 * the size last stored in the settings. CheckNewsPage does the fetch and the comparison;
 * TFo_Information loads the local file when shown and frees itself on close.
 */
#include "shell/net/news_page.h"

#include <filesystem>
#include <system_error>

#include "core/settings/settings_file.h"
#include "platform/net/http_client.h"
#include "platform/os/program_folder.h"
#include "shell/main/main_window.h"

namespace tw {

std::string NewsUrl(const std::string& host) { return host.empty() ? std::string() : "http://" + host + kNewsPath; }

TFo_Information::TFo_Information(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetName("Fo_Information");
  SetCaption("Information");
  SetBorderStyle(vcl::bsSingle);
  SetClientSize(600, 420);
  SetFormStyle(vcl::fsMDIChild);
  WB_Web = new vcl::THtmlView(this);
  WB_Web->SetName("WB_Web");
  WB_Web->SetAlign(vcl::alClient);
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  OnClose = [this](vcl::TObject* s, vcl::TCloseAction& a) { FormClose(s, a); };
}

void TFo_Information::FormShow(vcl::TObject* /*Sender*/) {
  WB_Web->SetAlign(vcl::alClient);
  WB_Web->Navigate(ProgramFolder() + kNewsFileName);
}

// caFree makes closing destroy the form, so no other code has to free it.
void TFo_Information::FormClose(vcl::TObject* /*Sender*/, vcl::TCloseAction& Action) { Action = vcl::caFree; }

TFo_Information* CheckNewsPage(vcl::TComponent* owner, TIniFileB& ini, bool checkNew) {
  if (!checkNew) return nullptr;
  const std::string url = NewsUrl(ReadNewsHost(ini));
  if (url.empty() || !IsOnline()) return nullptr;
  const std::string file = ProgramFolder() + kNewsFileName;
  if (!DownloadToFile(file, url, kNewsPageMaxBytes)) return nullptr;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return nullptr;
  // Only the size is compared: a new page with the same size as the last one shown is not shown.
  if (static_cast<int64_t>(size) == ReadInfoSize(ini)) return nullptr;
  // Stored before the window opens, so the page counts as shown even if it is closed at once.
  WriteInfoSize(ini, static_cast<int32_t>(size));
  auto* window = vcl::CreateForm<TFo_Information>(owner);
  window->Show();
  return window;
}

void TMain::CheckNews() { CheckNewsPage(this, *IniFile, AppSetting != nullptr && AppSetting->GetCheckNew()); }

}  // namespace tw
