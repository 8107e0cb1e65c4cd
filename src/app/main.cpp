#include "app/CommandLine.h"
#include "core/Logger.h"
#include "viewer/Viewers.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    talv::gl::RegisterViewers();
    const int code = TalvorinMain(argc, argv);
    if (code == 100 || code == 101)
    {
        // Out of memory: the process ends at once once its output is flushed. The teardown of static
        // objects could itself need memory or threads (the occlusion library's workers) and abort.
        talv::Logger::Instance().Flush();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
