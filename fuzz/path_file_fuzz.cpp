// Path-file reader on arbitrary bytes: a path of local poses, then the distances along it. Every
// accepted pose is finite with its depth not negative, and a path taken is the whole text: six words a
// pose and nothing else.
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "platform/MotionUserPath.h"
#include "platform/PathFile.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
bool FinitePose(const talv::Dof& p)
{
    return p.m_Pos.allFinite() && p.m_Direction.allFinite() && std::isfinite(p.m_Roll.rad()) &&
           std::isfinite(p.m_Pitch.rad()) && std::isfinite(p.m_Yaw.rad());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const std::vector<talv::Dof> path = talv::ReadPathStream(in, "fuzz.txt");
    TALV_FUZZ_CHECK(path.empty() || talv::fuzz::DataTextWords(data, size) == 6 * path.size());
    // Coordinates small enough that no distance between two of them overflows.
    bool modest = true;
    for (const talv::Dof& p : path)
    {
        TALV_FUZZ_CHECK(FinitePose(p));
        TALV_FUZZ_CHECK(p.m_Pos.z() >= 0.0);
        modest = modest && p.m_Pos.cwiseAbs().maxCoeff() <= 1e100;
    }
    talv::UserPathController motion;
    if (motion.SetPath(path) && motion.Init())
    {
        double t = 0.0;
        while (motion.SetCurPingTime(t))
        {
            const double d = motion.DistAtTime(t);
            TALV_FUZZ_CHECK(!modest || std::isfinite(d));
            t += 1.0;
        }
    }
    const double advance = talv::PathAdvance(path);
    TALV_FUZZ_CHECK(!modest || (std::isfinite(advance) && advance >= 0.0));
    return 0;
}
