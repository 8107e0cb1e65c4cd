// What a stop says, from where the run stands: the exit code it gives and the configurations it names as
// completed, running and not run, for a single run and a folder run in every phase.

#include "core/StopWords.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace
{

using talv::eLogType;
using talv::eRunPhase;

// One row of the table below: the state and the signal handed to StopWords, then the kind, exit
// code and text wanted back. Rows are filled by position, so a member moved or added here has to
// be moved or added in each row too.
struct SCase
{
    const char* m_Name;
    // Filled in the order configurations, how many have begun, phase, the run's own exit code. The
    // count includes the one at work: {kThree, 2, Working, 0} means a.cfg is done and b.cfg is
    // running. The rows for a single run leave the list empty and get the wording without "Batch".
    talv::SRunState m_State;
    // The wanted texts spell the number out (SIGHUP 1, SIGINT 2, SIGTERM 15, SIGXCPU 24), so they
    // hold on platforms that number these signals that way, as Linux on x86 does.
    int m_Signal;
    // Error where the stop cuts work short: a run still Working, or a folder run Settled with
    // files left over. Warning where nothing was left to do, even if the run itself had failed.
    eLogType m_Kind;
    // 128 plus the signal in the Error rows: 128 + 2 = 130, 128 + 15 = 143, 128 + 24 = 152. The
    // Warning rows want 0, also where the run had ended with 4: that code shows up in the text
    // alone and is not passed on as the stop's.
    int m_ExitCode;
    // Compared whole, character for character. Adjacent literals are joined without a blank, so a
    // sentence broken over two of them must keep its blank on one side of the break.
    std::string m_Text;
};

// Full paths on purpose of the check: the wanted texts name the files without "/runs/", so a
// folder left in the output fails a row. Three is the smallest count that can show a completed, a
// running and a not-run file in one sentence.
const std::vector<std::string> kThree{"/runs/a.cfg", "/runs/b.cfg", "/runs/c.cfg"};

} // namespace

// No signal is raised and no run is started here. Each state is built by hand and passed to
// StopWords with a signal number, so a row can describe a phase such as Gone without this process
// being in it.
TEST(StopWords, TheWordsAndTheExitCodeFollowTheRunsState)
{
    // How the count n splits kThree: while Working, file n is running, the n - 1 before it are
    // completed and the 3 - n after it are not run; once Settled, file n counts as completed as
    // well. So n = 2 Working gives a.cfg completed, b.cfg running, c.cfg not run, and n = 1
    // Settled gives a.cfg completed and two not run. With n = 0 all three are not run and no list
    // of completed files appears.
    const std::vector<SCase> cases = {
        {"a single run while it works",
         {{}, 1, eRunPhase::Working, 0},
         SIGINT,
         eLogType::Error,
         130,
         "Stopped by SIGINT (signal 2): the run's outside programs are ended and its unfinished files "
         "removed; "
         "every earlier result is kept (exit code 130)"},
        {"a single run once its outputs are in place",
         {{}, 1, eRunPhase::Settled, 0},
         SIGTERM,
         eLogType::Warning,
         0,
         "Stopped by SIGTERM (signal 15) after the run's outputs were in place: the run is complete, its "
         "results are kept and it ends with its own exit code"},
        {"a single run as it ends",
         {{}, 1, eRunPhase::Ending, 0},
         SIGTERM,
         eLogType::Warning,
         0,
         "Stopped by SIGTERM (signal 15) as the run ended: the run is complete, its results are kept and it "
         "ends with its own exit code 0"},
        {"a single run that had failed, as the process is torn down",
         {{}, 1, eRunPhase::Gone, 4},
         SIGHUP,
         eLogType::Warning,
         0,
         "Stopped by SIGHUP (signal 1) as the run ended: it had already ended with exit code 4, which it "
         "keeps"},
        {"a folder run before any configuration began",
         {kThree, 0, eRunPhase::Working, 0},
         SIGTERM,
         eLogType::Error,
         143,
         "Batch - The folder run was stopped by SIGTERM (signal 15) before any configuration ran; 3 files "
         "were "
         "not run: a.cfg, b.cfg, c.cfg (exit code 143)"},
        {"a folder run while its first configuration works",
         {kThree, 1, eRunPhase::Working, 0},
         SIGINT,
         eLogType::Error,
         130,
         "Batch - The folder run was stopped by SIGINT (signal 2) while a.cfg was running: its outside "
         "programs "
         "are ended, its unfinished files removed and its earlier results kept; 2 files were not run: b.cfg, "
         "c.cfg (exit code 130)"},
        {"a folder run while its second configuration works",
         {kThree, 2, eRunPhase::Working, 0},
         SIGINT,
         eLogType::Error,
         130,
         "Batch - The folder run was stopped by SIGINT (signal 2) while b.cfg was running: its outside "
         "programs "
         "are ended, its unfinished files removed and its earlier results kept; completed, with new results: "
         "a.cfg; 1 file was not run: c.cfg (exit code 130)"},
        {"a folder run while its last configuration works",
         {kThree, 3, eRunPhase::Working, 0},
         SIGTERM,
         eLogType::Error,
         143,
         "Batch - The folder run was stopped by SIGTERM (signal 15) while c.cfg was running: its outside "
         "programs are ended, its unfinished files removed and its earlier results kept; completed, with new "
         "results: a.cfg, b.cfg (exit code 143)"},
        {"a folder run once its first configuration is complete",
         {kThree, 1, eRunPhase::Settled, 0},
         SIGINT,
         eLogType::Error,
         130,
         "Batch - The folder run was stopped by SIGINT (signal 2) after a.cfg was complete; completed: "
         "a.cfg; "
         "2 files were not run: b.cfg, c.cfg (exit code 130)"},
        {"a folder run once its last configuration is complete",
         {kThree, 3, eRunPhase::Settled, 0},
         SIGINT,
         eLogType::Warning,
         0,
         "Batch - The folder run was stopped by SIGINT (signal 2) after its last configuration, c.cfg, was "
         "complete; completed: a.cfg, b.cfg, c.cfg; its results are kept and it ends with its own exit code"},
        {"a folder run as it ends",
         {kThree, 3, eRunPhase::Ending, 0},
         SIGTERM,
         eLogType::Warning,
         0,
         "Batch - The folder run was stopped by SIGTERM (signal 15) as it ended: every configuration is "
         "complete (a.cfg, b.cfg, c.cfg), its results are kept and it ends with its own exit code 0"},
        // The soft CPU-time limit's signal is a stop like the others, said as the limit it stands for.
        {"a single run at the CPU-time limit while it works",
         {{}, 1, eRunPhase::Working, 0},
         SIGXCPU,
         eLogType::Error,
         152,
         "Stopped by SIGXCPU (signal 24), the CPU-time limit: the run's outside programs are ended and its "
         "unfinished files removed; every earlier result is kept (exit code 152)"},
        {"a single run at the CPU-time limit once its outputs are in place",
         {{}, 1, eRunPhase::Settled, 0},
         SIGXCPU,
         eLogType::Warning,
         0,
         "Stopped by SIGXCPU (signal 24), the CPU-time limit, after the run's outputs were in place: the run "
         "is complete, its results are kept and it ends with its own exit code"},
        {"a single run that had failed, at the CPU-time limit as it ends",
         {{}, 1, eRunPhase::Ending, 4},
         SIGXCPU,
         eLogType::Warning,
         0,
         "Stopped by SIGXCPU (signal 24), the CPU-time limit, as the run ended: it had already ended with "
         "exit code 4, which it keeps"},
        {"a folder run at the CPU-time limit while its second configuration works",
         {kThree, 2, eRunPhase::Working, 0},
         SIGXCPU,
         eLogType::Error,
         152,
         "Batch - The folder run was stopped by SIGXCPU (signal 24), the CPU-time limit, while b.cfg was "
         "running: its outside programs are ended, its unfinished files removed and its earlier results "
         "kept; completed, with new results: a.cfg; 1 file was not run: c.cfg (exit code 152)"},
        {"a folder run at the CPU-time limit once its first configuration is complete",
         {kThree, 1, eRunPhase::Settled, 0},
         SIGXCPU,
         eLogType::Error,
         152,
         "Batch - The folder run was stopped by SIGXCPU (signal 24), the CPU-time limit, after a.cfg was "
         "complete; completed: a.cfg; 2 files were not run: b.cfg, c.cfg (exit code 152)"},
    };
    for (const SCase& c : cases)
    {
        // Adds the row's name to a failure message; without it a mismatch would not tell which row
        // it came from, as the checks below are the same lines for each.
        SCOPED_TRACE(c.m_Name);
        const talv::SStopWords words = talv::StopWords(c.m_State, c.m_Signal);
        // EXPECT rather than ASSERT, so a wrong text still lets the kind, the code and the
        // remaining rows be checked.
        EXPECT_EQ(words.m_Text, c.m_Text);
        EXPECT_EQ(words.m_Kind, c.m_Kind);
        EXPECT_EQ(words.m_ExitCode, c.m_ExitCode);
    }
}

// How a child that a signal ended is said: by the system's description of the signal, and a limit's signal
// by the limit it stands for, in the stop's form.
TEST(StopWords, AChildEndedByASignalIsSaidAsTheLimitItStandsFor)
{
    // The words in brackets are those glibc uses for these signals in English; a system that
    // describes them differently would need other texts here.
    EXPECT_EQ(talv::EndingSignalText(SIGKILL), "signal 9 (Killed)");
    EXPECT_EQ(talv::EndingSignalText(SIGSEGV), "signal 11 (Segmentation fault)");
    // A limit's signal takes the other form, name first and number in brackets, and has no system
    // description. It is the same phrase that the SIGXCPU rows of the table above contain.
    EXPECT_EQ(talv::EndingSignalText(SIGXCPU), "SIGXCPU (signal 24), the CPU-time limit");
    EXPECT_EQ(talv::EndingSignalText(SIGXFSZ), "SIGXFSZ (signal 25), the file-size limit");
    // SIGTERM stands for no limit, which fits its rows above: their text goes on after the number
    // without naming one.
    EXPECT_EQ(talv::SignalLimit(SIGTERM), "");
}

// The closing line of a folder run that stopped at a configuration, as an end for want of memory writes it
// into a buffer of its own: the configurations by their names within the folder, one whose outputs are in
// place named completed and stopped at by none, and a buffer too small for it holds its beginning.
TEST(StopWords, AFolderRunsClosingLineIsWrittenIntoTheBufferGiven)
{
    // One call of FolderRunStoppedLine and the text it should leave in the buffer, again filled by
    // position.
    struct SLine
    {
        const char* m_Name;
        std::vector<std::string> m_Names;
        // An index from 0, unlike the count in SRunState: 1 means b.cfg here, while a count of 1
        // there means a.cfg. An index equal to the number of names, as 3 with kThree, points at no
        // configuration and gives no line.
        std::size_t m_Current;
        // Moves the current file between the lists. At index 1, false gives "stopped at b.cfg"
        // with a.cfg completed; true gives "ended after b.cfg was complete" with a.cfg and b.cfg
        // completed. c.cfg is not run in both.
        bool m_bComplete;
        // Bytes in the buffer. 256 is ample for the lines here; the row with 20 forces the cut.
        std::size_t m_Size;
        std::string m_Line;
    };
    // The last three rows are the edges. With 20 bytes the wanted text is 20 characters long, so
    // the whole buffer is used and no room is kept for a terminating zero. A list of one file
    // gives no line even though its index is valid, and neither does an index past the end.
    const std::vector<SLine> lines = {
        {"the first of three", kThree, 0, false, 256,
         "Batch - The folder run stopped at a.cfg; 2 files were not run: b.cfg, c.cfg"},
        {"the middle one", kThree, 1, false, 256,
         "Batch - The folder run stopped at b.cfg; completed, with new results: a.cfg; 1 file was not run: "
         "c.cfg"},
        {"the last one", kThree, 2, false, 256,
         "Batch - The folder run stopped at c.cfg; completed, with new results: a.cfg, b.cfg"},
        {"the first one complete", kThree, 0, true, 256,
         "Batch - The folder run ended after a.cfg was complete; completed, with new results: a.cfg; 2 files "
         "were not run: b.cfg, c.cfg"},
        {"the middle one complete", kThree, 1, true, 256,
         "Batch - The folder run ended after b.cfg was complete; completed, with new results: a.cfg, b.cfg; "
         "1 "
         "file was not run: c.cfg"},
        {"the last one complete", kThree, 2, true, 256,
         "Batch - The folder run ended after its last configuration, c.cfg, was complete; completed, with "
         "new "
         "results: a.cfg, b.cfg, c.cfg"},
        {"names without a folder",
         {"x.cfg", "y.cfg"},
         1,
         false,
         256,
         "Batch - The folder run stopped at y.cfg; completed, with new results: x.cfg"},
        {"a buffer too small", kThree, 0, false, 20, "Batch - The folder r"},
        {"a single run", {"/runs/a.cfg"}, 0, true, 256, ""},
        {"no configuration of the run", kThree, 3, false, 256, ""},
    };
    for (const SLine& c : lines)
    {
        SCOPED_TRACE(c.m_Name);
        // Filled with '#' so that bytes the function did not write are visible: a returned length
        // that is too large would bring a '#' into the comparison.
        std::string out(c.m_Size, '#');
        // The result is the number of characters written; the text has to be read by that length
        // and not up to a terminating zero.
        const std::size_t n =
            talv::FolderRunStoppedLine(c.m_Names, c.m_Current, c.m_bComplete, out.data(), c.m_Size);
        EXPECT_EQ(out.substr(0, n), c.m_Line);
    }
}
