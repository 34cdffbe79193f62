#pragma once
// Dynamic libraries and the file operations that go with running them from
// private copies. The program loads plug-in libraries only through these, so
// nothing above this layer calls the dynamic loader directly.

#include <string>

namespace tw {

// Opens a shared library with every symbol resolved at once and none made
// visible to later loads (each copy keeps its own symbols). Null on failure,
// with the loader's text in *error when given.
void* OpenLibrary(const std::string& path, std::string* error = nullptr);
// The address of an exported symbol, null when the library lacks it.
void* LibrarySymbol(void* library, const char* name);
// Releases a library opened by OpenLibrary; null is ignored.
void CloseLibrary(void* library);

// Copies a file, replacing a file of the target's name. The copy is written
// beside the target under a temporary name and renamed over it, so a library
// that is still mapped under the target's name is never written into. A link
// of the target's or the temporary name is replaced, never written through.
// On failure *why (when given) holds the system's reason.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string* why = nullptr);
// Deletes a file; false when it could not be deleted (also when it is missing).
bool DeleteFilePath(const std::string& path);
// Creates a folder (and its parents) when it is missing; false on failure.
bool EnsureFolder(const std::string& path);

}  // namespace tw
