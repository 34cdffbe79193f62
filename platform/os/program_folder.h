#pragma once
#include <string>

namespace tw {

// The folder everything "beside the program" lives in: $TONWERK_HOME when it is
// set and not empty, else the folder of the running executable. The result
// always ends with "/", so callers append file names directly
// (ProgramFolder() + "tonwerk.ini").
std::string ProgramFolder();

// The folder of the running executable, ending with "/", whatever
// $TONWERK_HOME says (helper programs are installed beside it).
std::string ExecutableFolder();

// Appends a relative path to a folder, inserting "/" when needed. A stored
// "folder\file" means the same relative path: backslashes become slashes.
std::string JoinPath(const std::string& folder, const std::string& relative);

// "a/b/c.txt" -> "a/b/"; "c.txt" -> "".
std::string ExtractFilePath(const std::string& path);
// "a/b/c.txt" -> "c.txt".
std::string ExtractFileName(const std::string& path);
// "a/b/c.txt" -> ".txt"; no extension -> "".
std::string ExtractFileExt(const std::string& path);
// The extension as std::filesystem finds it, its ASCII letters upper-cased:
// "a/b/c.Twf" -> ".TWF"; a name whose only dot is its first character, like
// ".mid", has none.
std::string UpperFileExtension(const std::string& path);

}  // namespace tw
