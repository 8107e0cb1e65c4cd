#include "app/CommandLine.h"
#include "core/CallerSignals.h"
#include "core/Console.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/StepHook.h"
#include "core/Stop.h"
#include "core/os/StartRoom.h"
#include "output/Hdf5Writer.h"
#include "viewer/Viewers.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__linux__)
namespace
{
// Runs from the program's pre-initialisation array, before the start-up code of any library: a closed
// standard stream is opened on the null device before anything else can take its number, a stop signal
// from here on waits, pending, until the stop thread takes it in main, and an allocation refused while the
// static objects are made ends the process as out of memory, not as an abort. A silent run (-s) is known
// from here, and the log holds its entries until the run's own log opens, so that a refusal met at any
// step after this is said on standard error with the run's failure line, and over no file. An
// address-space limit that leaves the libraries no room to start ends the process here, said, before any
// of them can crash on it.
void BlockStopSignalsAtExec(int argc, char** argv, char**)
{
    talv::OpenClosedStandardStreams();
    talv::StartLogForProgram(SilentAsked(argc, argv));
    talv::os::EnsureRoomToStart();
    talv::BlockStopSignals();
    talv::EndTerminationsForMemory();
    talv::StepReached("first instant");
}
} // namespace

__attribute__((section(".preinit_array"),
               used)) static void (*const g_BlockStopSignals)(int, char**, char**) = BlockStopSignalsAtExec;
#endif

#ifdef TALV_RECORD_START_MADE
// The build for the tests that refuses a chosen allocation (tests/refusing) records its count here.
extern "C" void TalvRecordStartMade();
#endif

int main(int argc, char* argv[])
{
    // First, before any thread exists: a stop by SIGINT, SIGTERM, SIGHUP or SIGXCPU undoes what the run left
    // unfinished and ends the process with 128 + the signal's number, until the run's outputs are in
    // place. SIGPIPE and SIGXFSZ are ignored, SIGCHLD at its default.
    talv::TakeOverCallerSignals();
    // An allocation refused where its exception cannot reach TalvorinMain (a thread of a parallel loop, a
    // destructor) ends the run as out of memory, never as an abort.
    talv::EndTerminationsForMemory();
    talv::HandleStopSignals();
#ifdef TALV_RECORD_START_MADE
    // Everything the end uses is made by now (the console's state and writers, the stop's state and
    // thread, the log).
    TalvRecordStartMade();
#endif
    // The HDF5 library prints nothing of its own on standard error: its failures reach the log in the
    // writers' and readers' words, with the system's reason.
    talv::QuietHdf5Library();
    talv::gl::RegisterViewers();
    const int code = TalvorinMain(argc, argv);
    talv::EndRunLife(code);
    // A terminal is left on a line of its own (after a progress percentage). The words of a stop in the
    // process's last instant are made while the run's log is open: a refusal met there is said in it.
    try
    {
        talv::MakeLastInstantWords();
        talv::ConsoleEndLines();
    }
    catch (...)
    {
        talv::EndShortage(talv::ClassifyShortage(std::current_exception()));
    }
    // The process's last check: a refusal anything took as something else since the program began (a
    // stream that set its bad bit), not yet ended on, ends the process as out of memory. A run that failed
    // otherwise keeps its own exit code.
    if (code == 0)
        talv::EndIfRefusalNoted();
    // The process tears its objects down: a stop from now on is said on standard error only.
    talv::BeginTeardown();
    // Every write waited for its text but the stop's words: the console gets a moment for them, not more.
    for (std::FILE* stream : {stdout, stderr})
        talv::ConsoleDrain(stream, std::chrono::milliseconds(1000));
    // Out of memory, or an HDF5 file let go open after its close failed (a full disc, the file-size
    // limit): the process ends at once once its output is flushed. The teardown of static objects could
    // itself need memory or threads (the occlusion library's workers), and the HDF5 library's clean-up
    // would crash on the file left open.
    if (code == 100 || code == 101 || talv::Hdf5FileAbandoned())
    {
        talv::Logger::Instance().Flush();
        talv::EndProcess(code);
    }
    return code;
}
