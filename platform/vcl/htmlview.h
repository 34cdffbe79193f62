#pragma once
// An HTML view of a page kept in a local file, in place of the web browser
// control: it shows the page's text, its formatting and the pictures it names
// in local files, runs no script, and loads nothing from the network (a
// picture, style sheet or script the page names on another machine is left
// out, never requested). A link that is clicked leads nowhere.

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

namespace tw::vcl {

class THtmlView : public TWinControl {
 public:
  explicit THtmlView(TComponent* AOwner);

  // Shows the page of a local file; an empty name clears the view. False,
  // and the view cleared, when the file cannot be read.
  bool Navigate(const std::string& fileName);
  // The file shown ("" when none).
  const std::string& FileName() const { return fileName_; }
  // The page's text as the view shows it, without markup.
  std::string PlainText() const;
  // The addresses of other machines the page named and the view left out,
  // in the order it met them.
  const std::vector<std::string>& Refused() const;

 private:
  std::string fileName_;
};

}  // namespace tw::vcl
