#pragma once
// The log file "log.txt" in the program folder: emptied at every start,
// appended one line at a time (CR LF) while logging is switched on (key
// "Logging" of section "Global"). Each line is written and the file closed at
// once, so a line is on disk when WriteLog returns. Lines from several threads
// never interleave within a line.

#include <string>
#include <string_view>

namespace tw {

// Program folder + "log.txt".
std::string LogFileName();
// Deletes and recreates the log as an empty file.
void InitLogFile();
// Switches logging on or off (read once at start-up from the settings file).
void SetLoggingEnabled(bool on);
bool LoggingEnabled();
// Appends message + CR LF when logging is on; errors are not reported.
void WriteLog(std::string_view message);

}  // namespace tw
