#pragma once

// Bellhop's print file (".prt"): the run failed when it reports a fatal error before its timing line.

#include <istream>
#include <string>

namespace talv::prop
{

/// Scans a print file line by line: a line holding "FATAL ERROR" fails (error, false), one holding
/// "CPU Time" ends the scan with true, as does the end of the file. An unopenable file fails.
bool CheckPrtFile(const std::string& fileName);
/// The same scan over an open stream.
bool CheckPrtStream(std::istream& in);

} // namespace talv::prop
