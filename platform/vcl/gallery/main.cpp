// vcl_gallery: shows one form with every control of the window layer.
// "vcl_gallery --grab picture.png" writes the form's picture and ends.

#include <cstring>
#include <string>

#include "platform/vcl/gallery/gallery.h"
#include "platform/vcl/testkit/testkit.h"
#include "platform/vcl/vcl.h"

using namespace tw::vcl;

int main(int argc, char** argv) {
  Application->Initialize();
  Application->SetTitle("Tonwerk");
  TForm* form = CreateGalleryForm(Application, "Tonwerk ギャラリー");
  Application->SetMainForm(form);
  if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
    form->Show();
    testkit::ProcessEvents();
    return testkit::GrabToPng(form, argv[2]) ? 0 : 1;
  }
  Application->Run();
  return 0;
}
