/*
 * Turns requests for file choosers, notices and message boxes into command lines for an installed
 * dialog program and reads the answer from its output. FindDialogProgram picks the program and its
 * argument style, and the callers then build an argument list whose first entry is the program's
 * path. The open dialogs share OpenDialog, which passes the list to Ask and cuts the answer with
 * SplitLines; GetSaveFile also uses Ask but trims a single path itself. NotifyDialog and
 * MessageDialog run their program directly and drop its output. No lookup is cached, so a change
 * of DISPLAY or of the installed programs shows at the next call.
 */
#include "core/Dialogs.h"

#include "core/os/OS.h"

#include <cstdlib>
#include <sstream>

namespace talv::gui
{

namespace
{

// Selects the argument style, not the exact program: matedialog and qarma count as Zenity.
enum class eDialogKind
{
    Zenity,  // zenity and the programs that take its arguments
    KDialog, // KDE's kdialog
};

struct SDialogProgram
{
    eDialogKind m_Kind;
    std::string m_Path;
};

// The dialog program to use, or nothing when no desktop can be reached or none is installed.
std::optional<SDialogProgram> FindDialogProgram()
{
    // An empty DISPLAY counts the same as an unset one, and the check comes before any program
    // search.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return std::nullopt;
    // The order is the preference: the first name found wins, and kdialog is tried only when all
    // three are missing.
    for (const char* name : {"zenity", "matedialog", "qarma"})
        if (auto path = os::FindProgram(name))
            return SDialogProgram{eDialogKind::Zenity, *path};
    if (auto path = os::FindProgram("kdialog"))
        return SDialogProgram{eDialogKind::KDialog, *path};
    return std::nullopt;
}

} // namespace

bool DialogsAvailable()
{
    // The program found here is not kept; a later dialog call searches again and can still come
    // back with nothing.
    return FindDialogProgram().has_value();
}

namespace
{

// Runs the dialog program; its answer on standard output, or nothing when it was cancelled
// (non-zero exit) or could not run.
std::optional<std::string> Ask(const std::vector<std::string>& args)
{
    std::string answer;
    if (!os::RunExternal(args, answer, true))
        return std::nullopt;
    // A successful run that printed nothing gives an empty string, not nullopt, so callers must
    // handle empty text too.
    return answer;
}

// Cuts program output into file names, dropping a carriage return at a line's end and skipping
// blank lines: "a\r\n\nb\n" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

void AddFilters(const SDialogProgram& program, const Filters& filters, std::vector<std::string>& args)
{
    if (program.m_Kind == eDialogKind::Zenity)
    {
        // Steps by pairs; the bound i + 1 keeps a label without patterns at the end from reading
        // past the list.
        for (std::size_t i = 0; i + 1 < filters.size(); i += 2)
            args.push_back("--file-filter=" + filters[i] + " | " + filters[i + 1]);
    }
    else
    {
        // kdialog takes one argument: "Label (patterns)" entries on separate lines.
        std::string joined;
        // The pairs {"A", "*.a", "B", "*.b *.c"} become "A (*.a)", a line feed, then "B (*.b
        // *.c)".
        for (std::size_t i = 0; i + 1 < filters.size(); i += 2)
        {
            if (!joined.empty())
                joined += '\n';
            joined += filters[i] + " (" + filters[i + 1] + ")";
        }
        args.push_back(joined);
    }
}

// Open dialog; `startFolder` empty means the program's default place.
std::vector<std::string> OpenDialog(const std::string& startFolder, const std::string& title,
                                    const Filters& filters, bool multiple)
{
    const auto program = FindDialogProgram();
    if (!program)
        return {};

    std::vector<std::string> args{program->m_Path};
    if (program->m_Kind == eDialogKind::Zenity)
    {
        args.insert(args.end(), {"--file-selection", "--title=" + title});
        // A line feed as separator replaces Zenity's own "|", so that SplitLines can cut the
        // answer.
        if (multiple)
            args.insert(args.end(), {"--multiple", "--separator=\n"});
        // The ending "/" marks the path as a folder to open in, not a file to preselect: "/home/a"
        // is sent as "/home/a/".
        if (!startFolder.empty())
            args.push_back("--filename=" + startFolder + (startFolder.back() == '/' ? "" : "/"));
        AddFilters(*program, filters, args);
    }
    else
    {
        args.insert(args.end(), {"--title", title});
        if (multiple)
            args.insert(args.end(), {"--multiple", "--separate-output"});
        // The start folder is positional and the filter follows it, so "." holds the place when
        // none is given; otherwise the filter would be read as the folder.
        args.insert(args.end(), {"--getopenfilename", startFolder.empty() ? "." : startFolder});
        if (!filters.empty())
            AddFilters(*program, filters, args);
    }

    const auto answer = Ask(args);
    if (!answer)
        return {};
    std::vector<std::string> files = SplitLines(*answer);
    if (!multiple && files.size() > 1)
        files.resize(1);
    return files;
}

} // namespace

std::optional<std::string> GetOpenFile(const std::string&, const std::string& title, const Filters& filters)
{
    auto files = OpenDialog(std::string(), title, filters, false);
    if (files.empty())
        return std::nullopt;
    return files.front();
}

std::optional<std::string> GetOpenFile(const std::string& startFolder, void*, const std::string& title,
                                       const Filters& filters)
{
    return GetOpenFile(startFolder, title, filters);
}

std::vector<std::string> GetOpenFiles(const std::string& startFolder, const std::string& title,
                                      const Filters& filters)
{
    return OpenDialog(startFolder, title, filters, true);
}

std::vector<std::string> GetOpenFiles(const std::string& startFolder, void*, const std::string& title,
                                      const Filters& filters)
{
    return GetOpenFiles(startFolder, title, filters);
}

std::optional<std::string> GetSaveFile(const std::string& startPath)
{
    const auto program = FindDialogProgram();
    if (!program)
        return std::nullopt;

    const std::string title = "Choose file to save";
    const Filters filters{"All Files", "*"};
    std::vector<std::string> args{program->m_Path};
    if (program->m_Kind == eDialogKind::Zenity)
    {
        args.insert(args.end(), {"--file-selection", "--save", "--confirm-overwrite", "--title=" + title});
        // Passed without an added "/", unlike in OpenDialog, because the path may end in a
        // proposed file name.
        if (!startPath.empty())
            args.push_back("--filename=" + startPath);
    }
    else
    {
        args.insert(args.end(), {"--title", title, "--getsavefilename", startPath.empty() ? "." : startPath});
    }
    AddFilters(*program, filters, args);

    auto answer = Ask(args);
    if (!answer)
        return std::nullopt;
    std::string path = *answer;
    // Removes the line end the program prints: "/tmp/a.cfg\n" becomes "/tmp/a.cfg". An answer of
    // only "/" and line ends becomes empty and counts as nothing chosen.
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r' || path.back() == '/'))
        path.pop_back();
    if (path.empty())
        return std::nullopt;
    return path;
}

std::optional<std::string> GetSaveFile(const std::string& startPath, void*, const Filters&)
{
    return GetSaveFile(startPath);
}

void NotifyDialog(const std::string& text, bool error)
{
    // Checked here as well because notify-send is tried before FindDialogProgram, which has its
    // own check.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return;

    const std::string title = "TALVORIN";
    std::string ignored;
    // notify-send is the desktop's own notifier; "--" ends its options so any text is shown.
    if (auto notifySend = os::FindProgram("notify-send"))
    {
        os::RunExternal(
            {*notifySend, error ? "--icon=dialog-error" : "--icon=dialog-information", "--", title, text},
            ignored, true);
        // The dialog programs are a fallback for a missing notify-send only; its result is not
        // looked at.
        return;
    }
    const auto program = FindDialogProgram();
    if (!program)
        return;
    if (program->m_Kind == eDialogKind::Zenity)
        os::RunExternal({program->m_Path, "--notification",
                         error ? "--window-icon=error" : "--window-icon=info",
                         "--text=" + title + ": " + text},
                        ignored, true);
    else
        os::RunExternal({program->m_Path, "--title", title, "--icon",
                         error ? "dialog-error" : "dialog-information", "--passivepopup", text, "5"},
                        ignored, true);
}

void MessageDialog(const std::string& title, const std::string& text, bool error)
{
    const auto program = FindDialogProgram();
    if (!program)
        return;
    std::string ignored;
    // With --no-markup Zenity shows characters such as "<" and "&" in the text as they are.
    if (program->m_Kind == eDialogKind::Zenity)
        os::RunExternal({program->m_Path, error ? "--error" : "--info", "--no-markup", "--title=" + title,
                         "--text=" + text},
                        ignored, true);
    else
        os::RunExternal({program->m_Path, "--title", title, error ? "--error" : "--msgbox", text}, ignored,
                        true);
}

} // namespace talv::gui
