// vcl_gallery: shows one form with every control of the window layer.
// "vcl_gallery --grab picture.png" writes the form's picture and ends;
// "vcl_gallery --window-system" prints the window system it started on.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/vcl/gallery/gallery.h"
#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"

using namespace tw::vcl;

int main(int argc, char** argv) {
  Application->Initialize();
  if (argc == 2 && std::strcmp(argv[1], "--window-system") == 0) {
    std::printf("%s\n", Application->WindowSystem().c_str());
    return 0;
  }
  Application->SetTitle("Tonwerk");
  TForm* form = CreateGalleryForm(Application, "Tonwerk Gallery");
  Application->SetMainForm(form);
  if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
    form->Show();
    testkit::ProcessEvents();
    return testkit::GrabToPng(form, argv[2]) ? 0 : 1;
  }
  Application->Run();
  return 0;
}
