// Print files (".prt") that the BOUNCE program writes: a failure is "FATAL ERROR" on a line before
// the first line that holds "Reference sound speed".

#include "environment/BottomBounce.h"
#include "support/FuzzSupport.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "run.prt");
    const talv::BottomBOUNCE bottom;
    const bool bAccepted = bottom.CheckPrtFile(file.str());

    // The same verdict worked out line by line from the bytes.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool bExpected = true;
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.find("FATAL ERROR") != std::string_view::npos)
        {
            bExpected = false;
            break;
        }
        if (line.find("Reference sound speed") != std::string_view::npos)
        {
            break;
        }
        start = end + 1;
    }
    TALV_FUZZ_CHECK(bAccepted == bExpected);
    return 0;
}
