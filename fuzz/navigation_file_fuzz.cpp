// Navigation-file reader on arbitrary bytes, then the conversion of its records to local poses with
// the origin set from the track. Every accepted record is finite, with a latitude within +-90 degrees
// and a depth not negative; the local poses made from them are finite.
#include "core/Logger.h"
#include "numerics/GeoLocation.h"
#include "platform/NavigationFile.h"
#include "support/FuzzSupport.h"

#include <cmath>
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
    {
        TALV_FUZZ_CHECK(records.empty());
        return 0;
    }
    for (const talv::MotionWorld& r : records)
    {
        TALV_FUZZ_CHECK(std::isfinite(r.m_LatLong.lat) && std::isfinite(r.m_LatLong.lon));
        TALV_FUZZ_CHECK(std::fabs(r.m_LatLong.lat) <= 90.0);
        TALV_FUZZ_CHECK(std::isfinite(r.m_Depth) && r.m_Depth >= 0.0);
        TALV_FUZZ_CHECK(std::isfinite(r.m_Roll.rad()) && std::isfinite(r.m_Pitch.rad()) &&
                        std::isfinite(r.m_Heading.rad()));
    }
    talv::GeoLocation geo;
    talv::SetNavigationOrigin(records, geo);
    TALV_FUZZ_CHECK(std::isfinite(geo.Bearing().rad()));
    for (const talv::Dof& p : talv::NavToPath(records, &geo))
    {
        TALV_FUZZ_CHECK(p.m_Pos.allFinite() && p.m_Direction.allFinite());
        TALV_FUZZ_CHECK(std::isfinite(p.m_Roll.rad()) && std::isfinite(p.m_Pitch.rad()) &&
                        std::isfinite(p.m_Yaw.rad()));
    }
    return 0;
}
