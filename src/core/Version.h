#pragma once
// Which build of TALVORIN is running: version, source revision, build date, and the texts
// made from them (the version entries of every log file, the welcome text).

#include <string>

namespace talv
{

/// major << 24 | minor << 16 | patch << 8 (1443328 for 0.22.6).
int GetVersionInt();
/// "TALVORIN v0.22.6".
std::string GetVersionString();
/// "v0.22.6".
std::string GetVersionNumberString();
/// The product's full name with its owner and product word, on one line.
std::string GetFullName();
/// The 40 lower-case hexadecimal digits of the source revision; forty "0" when unknown.
std::string GetGitHash();
/// "Mmm dd yyyy at hh:mm:ss", the day padded with a blank.
std::string GetBuildDate();
bool IsReleaseBuild();
bool IsGpuEnabled();

/// Writes the version entries ("-- TALVORIN v0.22.6 --", "git Hash: ...", "Built on ...").
void LogVersion();
/// Prints the banner, full name and release notice on standard output, unless the log is
/// kept off the screen (--silent).
void WelcomeMessage();

} // namespace talv
