/*
 * Supplies the program's version, revision and build texts and writes them to the log or the
 * console. The numbers and the hash come from generated headers as macros, fixed at compile time.
 * LogVersion and WelcomeMessage compose their output from the getters, so a changed text shows in
 * both the getter and what is printed.
 */
#include "core/Version.h"

#include "core/Console.h"
#include "core/Logger.h"
#include "core/os/OS.h"
#include "generated/BuildInfo.h"
#include "generated/VersionNumbers.h"

#include <fmt/core.h>

namespace talv
{

namespace
{

// The product word in large letters: six rows, joined by line feeds.
constexpr const char* s_Banner = "  _____    _     _   __     __  ___   ____   ___  _   _  \n"
                                 " |_   _|  / \\   | |  \\ \\   / / / _ \\ |  _ \\ |_ _|| \\ | | \n"
                                 "   | |   / _ \\  | |   \\ \\ / / | | | || |_) | | | |  \\| | \n"
                                 "   | |  / ___ \\ | |___ \\ V /  | |_| ||  _ <  | | | |\\  | \n"
                                 "   |_| /_/   \\_\\|_____| \\_/    \\___/ |_| \\_\\|___||_| \\_| \n"
                                 " ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~ ";

constexpr const char* s_ReleaseNotice =
    "Release build: check results against independent references before relying on them.";

} // namespace

int GetVersionInt()
{
    // One byte per part, the lowest left at zero: 0.22.6 gives 22 * 65536 + 6 * 256 = 1443328.
    // Such numbers sort by version while minor and patch stay below 256.
    return (TALV_VERSION_MAJOR << 24) | (TALV_VERSION_MINOR << 16) | (TALV_VERSION_PATCH << 8);
}

std::string GetVersionString()
{
    return "TALVORIN " + GetVersionNumberString();
}

std::string GetVersionNumberString()
{
    return "v" TALV_VERSION_TEXT;
}

std::string GetFullName()
{
    return "Talvorin Sound Modelling Suite, by the TALVORIN developers (TALVORIN)";
}

std::string GetGitHash()
{
    return TALV_GIT_HASH;
}

std::string GetBuildDate()
{
    // The compiler fills these in when it compiles this source, so a build that reuses its object
    // file keeps the earlier date.
    return __DATE__ " at " __TIME__;
}

bool IsReleaseBuild()
{
    return true;
}

bool IsGpuEnabled()
{
    return false;
}

void LogVersion()
{
    LogEntryFmt("-- {} --", GetVersionString());
    LogEntryFmt("git Hash: {}", GetGitHash());
    LogEntryFmt("Built on {}", GetBuildDate());
}

void WelcomeMessage()
{
    if (!Logger::Instance().IsLoggingToScreen())
        return;
    if (os::CanUseFmtColors())
    {
        // The texts are passed as arguments, not as the format, so a brace in them would print as
        // it is.
        talv::ConsolePrint("{}\n\n{}\n{}\n\n", ColourLines(s_Banner, 0x1E90FF),
                           ColourLines(GetFullName(), 0xF5F5F5), ColourLines(s_ReleaseNotice, 0xF5F5F5));
    }
    else
    {
        talv::ConsolePrint("{}\n\n{}\n{}\n\n", s_Banner, GetFullName(), s_ReleaseNotice);
    }
}

} // namespace talv
