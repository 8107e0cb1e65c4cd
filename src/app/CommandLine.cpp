// The process entry: command line, the configuration file or folder to run, exit codes.

#include "app/CommandLine.h"

#include "app/BatchDriver.h"
#include "config/UserConfig.h"
#include "core/Console.h"
#include "core/Dialogs.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutOfMemory.h"
#include "core/Resources.h"
#include "core/Stop.h"
#include "core/StringUtilities.h"
#include "core/Version.h"
#include "core/os/OS.h"
#include "simulation/Factory.h"

#include <GLFW/glfw3.h>
#include <args.hxx>
#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <iostream>
#include <thread>
#include <vector>

namespace
{

// Kept for a simulation thread of a desktop GUI; never started in this build.
std::thread g_SimThread;

constexpr const char* DEFAULT_CONFIG_FILE = "TALVORIN.cfg";

// The steps after a successful batch or the start-up test.
void ClosingSteps()
{
    talv::os::CheckMemory();
    ShutdownGui();
    talv::ShutdownCuda();
    talv::CloseLog();
    std::cout.flush();
}

// The configuration file or folder to run: the positional, else "TALVORIN.cfg", else the one a file-open
// dialog gives. The dialog is offered only where one can open and a user may answer it (a desktop with a
// dialog program, and not a silent run); elsewhere one message says why nothing runs. Throws 2 when
// nothing usable is found.
std::string ChooseConfiguration(const std::string& given)
{
    const std::string named = given.empty() ? DEFAULT_CONFIG_FILE : given;
    if (talv::FileExists(named))
        return named;
    // A file the dialog then gives runs: the missing one was only a warning on the way to it.
    const bool bDialog = talv::Logger::Instance().IsLoggingToScreen() && talv::gui::DialogsAvailable();
    if (!given.empty() && bDialog)
        talv::LogWarningFmt("Cannot open configuration file \"{}\"", given);
    else if (!given.empty())
        talv::LogErrorFmt("Cannot open configuration file \"{}\"", given);
    if (!bDialog)
    {
        if (given.empty())
            talv::LogErrorFmt("Configuration file not chosen: none was named, there is no {} in the working "
                              "folder and no file-open dialog can be shown (a silent run, or no desktop or "
                              "dialog program)",
                              DEFAULT_CONFIG_FILE);
        throw 2;
    }
    std::string name;
    if (const std::optional<std::string> chosen =
            talv::gui::GetOpenFile(".", "Select configuration file",
                                   {"Configuration Files (*.cfg)", "*.cfg", "All Files (*.*)", "*"}))
        name = talv::StripEnclosingQuotes(*chosen);
    else
        talv::LogErrorFmt("Configuration file not chosen");
    if (name.empty() || !talv::FileExists(name))
    {
        talv::LogErrorFmt("Invalid file or folder name of {}", name);
        throw 2;
    }
    return name;
}

// Logs the failure that left the run and gives its exit code: a shortage (ClassifyShortage) in its words,
// which `shortage` receives; anything else (a file-system error from a folder that cannot be listed, for
// instance) with its message, instead of an abort.
int LogFailure(const std::exception_ptr& thrown, std::string& shortage)
{
    if (const talv::SShortage found = talv::ClassifyShortage(thrown); found.m_Kind != talv::eShortage::None)
    {
        // This thread ends the process on it: a refusal any other thread meets now says nothing more.
        talv::TakeShortageEnd(found.m_Kind, found.m_Code);
        shortage = talv::ShortageText(found.m_Kind);
        talv::LogErrorFmt("{}", shortage);
        // Met in a folder run before the configuration's log opened: no log holds the words, and standard
        // error names where they were met (with a silent run's failure line, SayFailedRun).
        if (const std::string named = FolderRunShortageLines();
            !named.empty() && talv::Logger::Instance().IsLoggingToScreen())
            talv::ConsoleWrite(named, stderr);
        return found.m_Code;
    }
    try
    {
        std::rethrow_exception(thrown);
    }
    catch (const std::exception& e)
    {
        talv::LogErrorFmt("{}", e.what());
    }
    catch (...)
    {
        talv::LogErrorFmt("Unknown failure");
    }
    return UnhandledExceptionExitCode();
}

} // namespace

bool SilentAsked(int argc, char* const* argv)
{
    // The parser's rules for this command line: "--" ends the options, a long option is named whole, and
    // short flags may be joined ("-sv"); every flag takes no value, so no argument is an option's value.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i)
    {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0')
            continue;
        if (arg[1] == '-')
        {
            if (arg[2] == '\0')
                return false;
            if (std::strcmp(arg + 2, "silent") == 0)
                return true;
            continue;
        }
        if (std::strchr(arg + 1, 's') != nullptr)
            return true;
    }
    return false;
}

void SayFailedRun(int code, const std::string& shortage)
{
    // A silent run that fails says so in one line; its entries are in the log. The errors no log file
    // holds (a log that could not be opened or written) come first, as the reason, and the words of a
    // shortage always.
    if (talv::Logger::Instance().IsLoggingToScreen())
        return;
    std::string text;
    bool bShortageSaid = shortage.empty();
    const std::string shortageLine = talv::EntryPrefix(talv::eLogType::Error) + shortage;
    for (const std::string& error : talv::Logger::Instance().UnfiledErrors())
    {
        text += error + '\n';
        bShortageSaid = bShortageSaid || error == shortageLine;
    }
    if (!bShortageSaid)
        text += shortageLine + '\n';
    if (!shortage.empty())
        text += FolderRunShortageLines();
    char line[talv::kFailedRunLineSize];
    text.append(line, talv::FailedRunLine(code, line, sizeof(line)));
    if (shortage.empty())
    {
        talv::ConsoleWrite(text, stderr);
        return;
    }
    // A shortage's words are said however the run ends: as an end's words, which a stop that comes now
    // does not drop, and written here where the console's writer has not taken them in time.
    talv::ConsoleSayOffered(stderr, talv::ConsoleOffer(text, stderr), std::chrono::milliseconds(1000));
}

void Startup()
{
    talv::LogVersion();
    talv::LocateFolders();
    talv::config::UserConfig::Load("User.cfg");
}

void ShowVersion()
{
    std::cout << talv::GetVersionString() << std::endl;
}

void PrintTargetNames()
{
    std::vector<std::string> names;
    talv::Factory::GetListOfModels("Target", names);
    std::cout << "\nAvailable targets:\n";
    for (const std::string& name : names)
        std::cout << ' ' << name << '\n';
    std::cout << '\n' << std::flush;
}

void UseGUI(bool, std::string) {}

bool RunGui(bool)
{
    return true;
}

void ShutdownGui()
{
    // Nothing opens a window yet; terminating an uninitialised library does nothing.
    glfwTerminate();
}

void WaitForKeypress(double) {}
void DebugFloatingPoint() {}
void TestReading() {}
void TestBed() {}
void TestMatlab() {}

int TalvorinMain(int argc, char* argv[])
{
    std::ios::sync_with_stdio(false);

    args::ArgumentParser parser("TALVORIN - Talvorin Sound Modelling Suite:", "");
    // The usage line as the README gives it, whatever path the program was started by.
    parser.Prog("talvorin");
    parser.helpParams.showProglineOptions = false;
    parser.ProglinePostfix("[options] [configuration file or folder]");
    args::HelpFlag help(parser, "help", "Display this help menu", {'h', "help"});
    args::Group optional(parser, "Optional arguments:");
    args::Flag silent(optional, "silent", "Suppress output", {'s', "silent"});
    args::Flag quickViz(optional, "quickviz", "3-D visualization of imaging sonar scene without computation",
                        {"quickviz"});
    args::Flag enableGui(optional, "enableGui", "Accepted and does nothing: this version has no GUI",
                         {'g', "enableGui"});
    args::Flag version(optional, "version", "Show the version number", {'v', "version"});
    args::Positional<std::string> configFile(optional, "configuration file",
                                             "A configuration file, or a folder whose .cfg files run one "
                                             "after the other",
                                             std::string(), args::Options::HiddenFromUsage);

    const bool bGuiTest = argc > 1 && std::string(argv[1]) == "--guitest";
    if (!bGuiTest)
    {
        try
        {
            parser.ParseCLI(argc, argv);
        }
        catch (const args::Help&)
        {
            std::cout << parser;
            std::cout.flush();
            return 0;
        }
        catch (const args::Error& e)
        {
            std::cerr << e.what() << std::endl;
            std::cerr << parser;
            return 2;
        }
        if (version)
        {
            ShowVersion();
            return 0;
        }
    }

    int code = 0;
    // The words of a shortage that ended the run, for a silent run's standard error.
    std::string shortage;
    try
    {
        if (bGuiTest)
        {
            // The start-up's entries go to the default log, as a run's go to its own.
            talv::Logger::Instance().Create();
            talv::Logger::Instance().SetIsVerbose(false);
            talv::WelcomeMessage();
            Startup();
            ClosingSteps();
            return 0;
        }
        UseGUI(enableGui.Get(), configFile.Get());
        // As the pre-initialisation read it from the command line (SilentAsked).
        talv::LogToScreen(!silent);
        // Nothing is written before a configuration is chosen: the entries are held for its log.
        talv::Logger::Instance().HoldEntries();
        const std::string name = ChooseConfiguration(configFile.Get());
        RunSims(name, quickViz.Get());
    }
    catch (int thrown)
    {
        code = thrown;
    }
    catch (...)
    {
        code = LogFailure(std::current_exception(), shortage);
    }
    // A stop whose words gave the exit code (a folder run stopped once a configuration was complete) has
    // said so on standard error: the run ends with that code and says nothing more.
    if (const int stopped = talv::StopExitCode(); stopped != 0)
    {
        talv::EndRunLife(stopped);
        return stopped;
    }
    if (code != 0)
    {
        // The run has ended: a stop from now on leaves the exit code the run's own.
        talv::EndRunLife(code);
        SayFailedRun(code, shortage);
        return code;
    }
    ClosingSteps();
    return 0;
}
