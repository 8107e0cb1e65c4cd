// Path-file reader on arbitrary bytes: a path of local poses, then the distances along it.
#include "core/Logger.h"
#include "platform/MotionUserPath.h"
#include "platform/PathFile.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<talv::Dof> path = talv::ReadPathStream(in, "fuzz.txt");
    talv::UserPathController motion;
    if (motion.SetPath(path) && motion.Init())
    {
        double t = 0.0;
        while (motion.SetCurPingTime(t))
        {
            (void)motion.DistAtTime(t);
            t += 1.0;
        }
    }
    (void)talv::PathAdvance(path);
    return 0;
}
