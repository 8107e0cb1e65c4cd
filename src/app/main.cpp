#include "app/CommandLine.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "output/Hdf5Writer.h"
#include "viewer/Viewers.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    // First, before any thread exists: a stop by SIGINT, SIGTERM or SIGHUP undoes what the run left
    // unfinished and ends the process with 128 + the signal's number, until the run's outputs are in
    // place; SIGPIPE is ignored.
    talv::HandleStopSignals(SayFailedRun);
    talv::gl::RegisterViewers();
    const int code = TalvorinMain(argc, argv);
    // The process is ending: a stop from now on is kept and touches nothing the teardown destroys.
    talv::EndRunLife();
    // Out of memory, or an HDF5 file let go open after its close failed (a full disc): the process
    // ends at once once its output is flushed. The teardown of static objects could itself need
    // memory or threads (the occlusion library's workers), and the HDF5 library's clean-up would
    // crash on the file left open.
    if (code == 100 || code == 101 || talv::Hdf5FileAbandoned())
    {
        talv::Logger::Instance().Flush();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
