#pragma once
// Opening a document or a web page with the desktop's default application:
// "xdg-open" found on the PATH, started directly with the path as its one
// argument (no shell sees it).

#include <string>

namespace tw {

// True for an address that starts "http://" or "https://".
bool IsWebAddress(const std::string& text);

// Opens a local file (which must exist) or a web address. False when the
// file does not exist, the opener could not be started, or it ended within
// its first moments reporting a failure. An opener still running after that
// counts as started; it is waited for in the background.
bool OpenDocument(const std::string& pathOrAddress);

}  // namespace tw
