#pragma once
// The start-up splash TFo_First: a borderless stay-on-top window whose
// picture is drawn at run time with the widget kit, with a line under it
// that mirrors the application's hint while the start-up reports its steps.
// It drops behind other programs while the user works elsewhere and comes
// to the front again when the program is activated. CloseLater frees it a
// second later.
//
// The main window shows it (TMain::ShowSplash), asks it to close
// (CloseSplashLater) and frees what is left at shutdown (ReleaseSplash).
//
// User-interface thread only.

#include <memory>
#include <string>

#include "platform/vcl/vcl.h"
#include "widgets/guidib.h"

namespace tw {

// The texts the splash and the about box show besides the program's title
// and version.
extern const char kCopyrightNotice[];
extern const char kWebAddress[];

constexpr int kSplashWidth = 512;
constexpr int kSplashHeight = 184;

// The splash picture (512 x 184) for the program's title and version text,
// its noise drawn from rng.
void BuildSplashPicture(TGUIDIB& picture, const std::string& title, const std::string& version, TKitRandom& rng);

// True while a splash exists.
extern bool SplashExists;

class TFo_First : public vcl::TForm {
 public:
  TFo_First(vcl::TComponent* owner, const std::string& title, const std::string& version);
  ~TFo_First() override;

  vcl::TImage* Im_Pict;
  vcl::TLabel* La_First;
  vcl::TTimer* Ti_Check;  // 50 ms: stay-on-top follows the application's activation
  vcl::TTimer* Ti_Free;   // CloseLater: frees the splash at its first tick

  void FormShow(vcl::TObject* Sender);
  void Ti_CheckTimer(vcl::TObject* Sender);
  // The hint mirrored into La_First, then pending messages handled so that
  // it shows at once.
  void AppHint(vcl::TObject* Sender);
  void CloseLater();

 private:
  std::string title_;
  std::string version_;
  // Tells the hint handler, which outlives the splash, that it is gone.
  std::shared_ptr<bool> alive_;
};

}  // namespace tw
