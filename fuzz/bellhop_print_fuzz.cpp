// Bellhop print files, scanned line by line: a run failed when "FATAL ERROR" stands on a line before
// the first line that holds "CPU Time" (or on that line itself).
#include "propagation/BellhopPrint.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    const bool bPassed = talv::prop::CheckPrtStream(in);

    // The same verdict from where the two texts first stand: neither holds a line break, so each first
    // occurrence lies within one line, and the line numbers decide.
    const std::string_view text(bytes);
    const std::size_t fatal = text.find("FATAL ERROR");
    const std::size_t timing = text.find("CPU Time");
    const auto lineOf = [&](std::size_t pos) { return std::count(text.begin(), text.begin() + pos, '\n'); };
    const bool bExpected = fatal == std::string_view::npos ||
                           (timing != std::string_view::npos && lineOf(timing) < lineOf(fatal));
    TALV_FUZZ_CHECK(bPassed == bExpected);
    return 0;
}
