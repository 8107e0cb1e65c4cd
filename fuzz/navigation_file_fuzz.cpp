// Navigation-file reader on arbitrary bytes, then the conversion of its records to local poses with
// the origin set from the track.
#include "core/Logger.h"
#include "numerics/GeoLocation.h"
#include "platform/NavigationFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<talv::MotionWorld> records;
    if (!talv::ReadNavigationStream(in, "fuzz.txt", -1, true, records))
        return 0;
    talv::GeoLocation geo;
    talv::SetNavigationOrigin(records, geo);
    (void)talv::NavToPath(records, &geo);
    return 0;
}
