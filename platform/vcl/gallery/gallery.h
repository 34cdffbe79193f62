#pragma once
// One form that shows every control of the layer, for a person to look at
// (build/bin/vcl_gallery) and for tests that grab it.

#include <string>

#include "platform/vcl/forms.h"

namespace tw::vcl {

// Creates the gallery form (owned by owner) with the given caption; it is not
// shown yet. Its label "La_Japanese" shows Japanese text.
TForm* CreateGalleryForm(TComponent* owner, const std::string& caption);

}  // namespace tw::vcl
