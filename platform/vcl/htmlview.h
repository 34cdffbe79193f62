#pragma once
// An HTML view of a page kept in a local file, in place of the web browser
// control: it shows the page's text, its formatting and the pictures inline
// in it ("data:" URLs), runs no script, and reads nothing else: a picture,
// style sheet, frame or script the page names, in a local file or on another
// machine, is left out, never read or requested (the page may come from
// anyone on the network's path). A link that is clicked leads nowhere.

#include <string>
#include <vector>

#include "platform/vcl/controls.h"

namespace tw::vcl {

class THtmlView : public TWinControl {
 public:
  explicit THtmlView(TComponent* AOwner);

  // Shows the page of a local file (a regular file of at most 256 KB); an
  // empty name clears the view. False, and the view cleared, when the file
  // cannot be read or is not such a file.
  bool Navigate(const std::string& fileName);
  // The file shown ("" when none).
  const std::string& FileName() const { return fileName_; }
  // The page's text as the view shows it, without markup.
  std::string PlainText() const;
  // What the page named and the view left out (local files and other
  // machines' addresses), each once, in the order it met them.
  const std::vector<std::string>& Refused() const;

 private:
  std::string fileName_;
};

}  // namespace tw::vcl
