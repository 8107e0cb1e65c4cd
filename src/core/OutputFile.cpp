// Outputs written aside and renamed into place when complete.

#include "core/OutputFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/StepHook.h"
#include "core/SystemReason.h"
#include "core/WriteStream.h"
#include "core/os/OS.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <utility>

namespace talv
{

namespace fs = std::filesystem;

namespace
{

std::mutex g_HeldMutex;
HeldOutputs* g_Held = nullptr;

// The folders the run makes for its outputs where they are missing (those of `output.file`), made or
// found at set-up; never destroyed, as the other process-wide records here.
std::vector<fs::path>& OutputFolders()
{
    static auto* s_Folders = new std::vector<fs::path>();
    return *s_Folders;
}

fs::path FolderKey(const fs::path& folder)
{
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return (ec ? folder : p).lexically_normal();
}

bool IsOutputFolder(const fs::path& folder)
{
    const fs::path key = FolderKey(folder);
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    const std::vector<fs::path>& folders = OutputFolders();
    return std::find(folders.begin(), folders.end(), key) != folders.end();
}

} // namespace

fs::path OutputTarget(const std::string& name)
{
    return ResolvedFile(name);
}

fs::path PartialFileFor(const fs::path& target)
{
    return target.parent_path() /
           os::OwnHiddenName(target.stem().string(), "partial", target.extension().string());
}

namespace
{

// Whether an output's file of this status may be replaced: it does not exist or is a regular file.
bool IsReplaceable(const fs::file_status& status)
{
    return !fs::exists(status) || fs::is_regular_file(status);
}

// False, logged, when the output's file exists (with this status) and is not a regular file.
bool Replaceable(const fs::file_status& status, const std::string& name)
{
    if (IsReplaceable(status))
        return true;
    LogErrorFmt("Output files - {} is not a regular file and is not replaced", name);
    return false;
}

} // namespace

bool OutputReplaceable(const std::string& name)
{
    std::error_code ec;
    if (Replaceable(fs::status(OutputTarget(name), ec), name))
        return true;
    HeldOutputs::NoteFailed(name);
    return false;
}

bool MoveIntoPlace(const fs::path& made, const std::string& name)
{
    const fs::path target = OutputTarget(name);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (!Replaceable(status, name))
        return false;
    // The new file takes the permissions the old one had.
    if (fs::exists(status))
        fs::permissions(made, status.permissions(), ec);
    if (!CreateUnlessStopped([&]() { fs::rename(made, target, ec); }))
        return false;
    if (ec)
    {
        LogErrorFmt("Output files - the finished {} could not be moved into place: {}", name, ec.message());
        return false;
    }
    return true;
}

bool CommitMadeFile(const fs::path& made, const std::string& name)
{
    OutputFile output(name);
    const fs::path partial = PathFromName(output.PartialName());
    std::error_code ec;
    fs::rename(made, partial, ec);
    // Across file systems (an output named through a link to another one) the file is copied beside
    // the output, so that its last step is a rename like every other output's.
    if (ec == std::errc::cross_device_link)
    {
        ec.clear();
        if (fs::copy_file(made, partial, fs::copy_options::overwrite_existing, ec))
            fs::remove(made, ec);
    }
    if (ec)
    {
        LogErrorFmt("Output files - the finished {} could not be moved into place: {}", name, ec.message());
        return false;
    }
    return output.Commit();
}

OutputFile::OutputFile(const std::string& name) : m_Name(name)
{
    if (m_Name.empty())
        return;
    m_Partial = PartialFileFor(OutputTarget(m_Name));
    m_Stop = StopAction(
        [partial = m_Partial]()
        {
            std::error_code ec;
            fs::remove(partial, ec);
        });
}

OutputFile::~OutputFile()
{
    Discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_Name(std::move(other.m_Name)), m_Partial(std::move(other.m_Partial)), m_bDone(other.m_bDone),
      m_bCommitted(other.m_bCommitted), m_Stop(std::move(other.m_Stop))
{
    other.m_Name.clear();
    other.m_Partial.clear();
    other.m_bDone = true;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept
{
    if (this != &other)
    {
        Discard();
        m_Name = std::move(other.m_Name);
        m_Partial = std::move(other.m_Partial);
        m_bDone = other.m_bDone;
        m_bCommitted = other.m_bCommitted;
        m_Stop = std::move(other.m_Stop);
        other.m_Name.clear();
        other.m_Partial.clear();
        other.m_bDone = true;
    }
    return *this;
}

std::string OutputFile::PartialName() const
{
    // A writer asks for the name just before it creates the file: once a stop has come it waits here
    // for the end of the process instead of making a file the stop has already cleared.
    CreateUnlessStopped([]() {});
    // A folder the run makes for its outputs was there when the run was set up, but may have been
    // removed since, empty, by another run that made it and was stopped. It is made again (and is this
    // run's to remove).
    std::error_code ec;
    if (!m_Partial.empty() && !fs::exists(m_Partial.parent_path(), ec) &&
        IsOutputFolder(m_Partial.parent_path()))
    {
        try
        {
            MakeOutputFolders(m_Partial.parent_path());
        }
        catch (const fs::filesystem_error&)
        {
            // The writer's open fails and says so in its own words.
        }
    }
    return m_Partial.string();
}

bool OutputFile::Commit()
{
    return CommitAs(m_Name);
}

bool OutputFile::CommitAs(const std::string& name)
{
    if (!IsOpen())
        return m_bCommitted;
    std::error_code ec;
    if (!fs::is_regular_file(m_Partial, ec))
    {
        m_bDone = true;
        LogErrorFmt("Output files - {} was not written", name);
        HeldOutputs::NoteFailed(name);
        return false;
    }
    // Held, the scope's copy removes the partial file on a stop from now on; moved, there is none. Until
    // then the file is this object's: memory refused on the way leaves it to the destructor to remove.
    const bool bCommitted = HeldOutputs::Hold(name, m_Partial) || MoveIntoPlace(m_Partial, name);
    m_bDone = true;
    if (!bCommitted)
        fs::remove(m_Partial, ec);
    m_Stop.Release();
    m_bCommitted = bCommitted;
    return bCommitted;
}

void OutputFile::Discard()
{
    if (!IsOpen())
        return;
    m_bDone = true;
    std::error_code ec;
    fs::remove(m_Partial, ec);
    m_Stop.Release();
}

bool WriteOutputFile(const std::string& name, const SWriteFailure& failure,
                     const std::function<bool(std::ostream&)>& write, bool bAppend)
{
    const ScopedRunStep step("Writing ", name);
    // However it fails, the run learns that an output was not written.
    bool bCommitted = false;
    struct SFailureNote
    {
        const std::string& m_Name;
        const bool& m_bDone;
        ~SFailureNote()
        {
            if (!m_bDone)
                HeldOutputs::NoteFailed(m_Name);
        }
    } note{name, bCommitted};
    std::error_code ec;
    const fs::path target = OutputTarget(name);
    const fs::file_status status = fs::status(target, ec);
    if (!IsReplaceable(status))
    {
        LogErrorFmt("{}", failure.m_OpenFailed);
        Replaceable(status, name);
        return false;
    }
    OutputFile output(name);
    if (bAppend)
    {
        // What the output holds so far: this run's part of it while the run holds it, else the earlier
        // file.
        const fs::path held = HeldOutputs::HeldPartial(name);
        const fs::path& from = held.empty() ? target : held;
        bool bCopied = true;
        // Made while no stop can begin, as every partial file is.
        CreateUnlessStopped(
            [&]() {
                bCopied = !fs::is_regular_file(from, ec) ||
                          fs::copy_file(from, PathFromName(output.PartialName()), ec);
            });
        if (!bCopied)
        {
            LogErrorFmt("{}", RefusedText(failure.m_OpenFailed, ec.value()));
            return false;
        }
    }
    WriteStream out;
    CreateUnlessStopped(
        [&]()
        {
            out.open(PathFromName(output.PartialName()),
                     std::ios::out | std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
        });
    if (!out.is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(failure.m_OpenFailed, output.PartialName(), true, out.Error()));
        return false;
    }
    // A writer that fails has said why.
    if (!write(out))
        return false;
    out.close();
    if (out.fail())
    {
        LogErrorFmt("{}", RefusedText(failure.m_WriteFailed, out.Error()));
        return false;
    }
    bCommitted = output.Commit();
    return bCommitted;
}

void LogNotWritten(const char* part, const std::string& name)
{
    std::error_code ec;
    if (fs::exists(OutputTarget(name), ec))
        LogEntryFmt("{} - {} was not written; the earlier file is kept", part, name);
    else
        LogEntryFmt("{} - {} was not written", part, name);
}

HeldOutputs::HeldOutputs()
{
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    m_Outer = g_Held;
    g_Held = this;
}

HeldOutputs::~HeldOutputs()
{
    DiscardAll();
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    if (g_Held == this)
    {
        g_Held = m_Outer;
        return;
    }
    // A scope that ends before one opened after it: the later one's outer scope becomes this one's.
    for (HeldOutputs* scope = g_Held; scope != nullptr; scope = scope->m_Outer)
    {
        if (scope->m_Outer == this)
        {
            scope->m_Outer = m_Outer;
            break;
        }
    }
}

bool HeldOutputs::Hold(const std::string& name, const fs::path& partial)
{
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    if (g_Held == nullptr)
        return false;
    // An output finished again replaces the copy held before.
    std::vector<OutputFile>& files = g_Held->m_Files;
    files.erase(
        std::remove_if(files.begin(), files.end(), [&name](const OutputFile& f) { return f.m_Name == name; }),
        files.end());
    OutputFile held;
    held.m_Name = name;
    held.m_Partial = partial;
    held.m_Stop = StopAction(
        [partial]()
        {
            std::error_code ec;
            fs::remove(partial, ec);
        });
    g_Held->m_Files.push_back(std::move(held));
    return true;
}

fs::path HeldOutputs::HeldPartial(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    if (g_Held == nullptr)
        return fs::path();
    const std::vector<OutputFile>& files = g_Held->m_Files;
    const auto it =
        std::find_if(files.begin(), files.end(), [&name](const OutputFile& f) { return f.m_Name == name; });
    return it == files.end() ? fs::path() : it->m_Partial;
}

void HeldOutputs::NoteFailed(const std::string& name)
{
    const std::lock_guard<std::mutex> lock(g_HeldMutex);
    if (g_Held != nullptr)
        g_Held->m_Failed.push_back(name);
}

namespace
{

// One output on its way into place: the finished partial file, the file it replaces and the earlier
// file's second name while the moves are not all done. Every name is made before the change it serves:
// undoing the moves (UndoMoves) needs no memory.
struct SMove
{
    fs::path m_Partial;
    std::string m_Name;
    fs::path m_Target;
    fs::path m_Earlier;
    bool m_bKept = false;    ///< m_Earlier may be this run's second name of the earlier file
    bool m_bMoved = false;   ///< the finished file is under the output's name
    std::error_code m_Stuck; ///< why the earlier file could not be put back
};

std::string NameList(const std::vector<SMove>& moves, bool bMoved)
{
    std::string list;
    for (const SMove& move : moves)
    {
        if (move.m_bMoved == bMoved)
            list += (list.empty() ? "" : ", ") + move.m_Name;
    }
    return list.empty() ? std::string("none") : list;
}

// Keeps the earlier file under a second, hidden name in its folder: a second link to it where the file
// system allows, else a copy. The output's name keeps the earlier file meanwhile. A name that exists
// (nothing this process made) is left alone and another one taken. The name is the move's before the
// link or copy is made, so that a failure on the way (memory refused in a copy) leaves nothing the undo
// does not know of.
bool KeepEarlier(SMove& move, std::error_code& ec)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ec.clear();
        move.m_Earlier =
            move.m_Target.parent_path() /
            os::OwnHiddenName(move.m_Target.stem().string(), "earlier", move.m_Target.extension().string());
        fs::create_hard_link(move.m_Target, move.m_Earlier, ec);
        if (!ec)
        {
            move.m_bKept = true;
            return true;
        }
        if (ec == std::errc::file_exists)
            continue;
        ec.clear();
        // The copy never replaces a file: one of that name is someone else's, and stays.
        if (fs::exists(move.m_Earlier, ec))
            continue;
        move.m_bKept = true;
        if (fs::copy_file(move.m_Target, move.m_Earlier, fs::copy_options::none, ec) && !ec)
            return true;
        std::error_code ignored;
        if (ec != std::errc::file_exists)
            fs::remove(move.m_Earlier, ignored);
        move.m_bKept = false;
        if (ec != std::errc::file_exists)
            return false;
    }
    return false;
}

// Puts every output back as it was before the run, with the names made beforehand and nothing allocated:
// moved ones get their earlier file again (or are removed where there was none), the earlier files' second
// names and the partial files go. Used where the moves are left by a refused allocation, and by a stop;
// an output that cannot be put back stays marked moved.
void UndoMoves(std::vector<SMove>& moves) noexcept
{
    for (SMove& move : moves)
    {
        std::error_code ec;
        if (move.m_bMoved)
        {
            if (move.m_bKept)
                fs::rename(move.m_Earlier, move.m_Target, ec);
            else
                fs::remove(move.m_Target, ec);
            if (!ec)
                move.m_bMoved = move.m_bKept = false;
            move.m_Stuck = ec;
        }
        else if (move.m_bKept)
        {
            fs::remove(move.m_Earlier, ec);
            move.m_bKept = false;
        }
        fs::remove(move.m_Partial, ec);
    }
}

// Puts every output back as it was before the run (UndoMoves). Names the outputs that could not be put
// back.
std::vector<std::string> PutBack(std::vector<SMove>& moves)
{
    UndoMoves(moves);
    std::vector<std::string> stuck;
    for (const SMove& move : moves)
    {
        if (move.m_bMoved)
            stuck.push_back(fmt::format("{} ({})", move.m_Name, move.m_Stuck.message()));
    }
    return stuck;
}

// Moves every output into place or none (see HeldOutputs::CommitAll). Whatever leaves it on the way (a
// refused allocation) leaves the outputs as they were: the moves are undone as the exception passes, and
// by a stop's action should the process end without passing it.
bool MoveAll(const std::shared_ptr<std::vector<SMove>>& held)
{
    std::vector<SMove>& moves = *held;
    StopAction undoOnStop([held]() { UndoMoves(*held); });
    struct SUndoUnlessSettled
    {
        std::vector<SMove>& m_Moves;
        bool m_bSettled = false;
        ~SUndoUnlessSettled()
        {
            if (!m_bSettled)
                UndoMoves(m_Moves);
        }
    } undo{moves};
    std::string failure;
    for (SMove& move : moves)
    {
        std::error_code ec;
        const fs::file_status status = fs::status(move.m_Target, ec);
        if (!Replaceable(status, move.m_Name))
        {
            failure = fmt::format("{} is not a regular file", move.m_Name);
            break;
        }
        if (fs::exists(status))
        {
            // The new file takes the permissions the old one had.
            fs::permissions(move.m_Partial, status.permissions(), ec);
            if (!KeepEarlier(move, ec))
            {
                failure = fmt::format("the earlier {} could not be kept while the outputs are moved: {}",
                                      move.m_Name, ec.message());
                break;
            }
        }
    }
    if (failure.empty() && !moves.empty())
        StepReached("outputs moving", moves.front().m_Name);
    for (SMove& move : moves)
    {
        if (!failure.empty())
            break;
        std::error_code ec;
        fs::rename(move.m_Partial, move.m_Target, ec);
        if (ec)
            failure =
                fmt::format("the finished {} could not be moved into place: {}", move.m_Name, ec.message());
        else
            move.m_bMoved = true;
    }
    if (failure.empty())
    {
        for (SMove& move : moves)
        {
            std::error_code ec;
            if (move.m_bKept)
                fs::remove(move.m_Earlier, ec);
            move.m_bKept = false;
        }
        undo.m_bSettled = true;
        return true;
    }
    const std::vector<std::string> stuck = PutBack(moves);
    undo.m_bSettled = true;
    if (stuck.empty())
    {
        LogErrorFmt("Output files - {}; no output of the run was moved into place, every earlier file is as "
                    "it was",
                    failure);
        return false;
    }
    std::string list;
    for (const std::string& name : stuck)
        list += (list.empty() ? "" : ", ") + name;
    LogErrorFmt("Output files - {}; {} could not be put back. New from this run: {}; as before the run: {}",
                failure, list, NameList(moves, true), NameList(moves, false));
    return false;
}

} // namespace

bool HeldOutputs::CommitAll()
{
    std::vector<OutputFile> files;
    std::vector<std::string> failed;
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        files.swap(m_Files);
        failed.swap(m_Failed);
    }
    if (!failed.empty())
    {
        std::vector<std::string> names;
        for (const std::string& name : failed)
        {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        const std::string list = fmt::format("{}", fmt::join(names, ", "));
        LogErrorFmt("Output files - {} could not be written; no output of the run is moved into place", list);
        for (const OutputFile& file : files)
            LogNotWritten("Output files", file.Name());
        RemoveMadeFolders();
        return false; // the partial files go with the objects
    }
    const auto held = std::make_shared<std::vector<SMove>>();
    std::vector<SMove>& moves = *held;
    for (OutputFile& file : files)
    {
        SMove move;
        move.m_Partial = file.m_Partial;
        move.m_Name = file.m_Name;
        move.m_Target = OutputTarget(file.m_Name);
        moves.push_back(std::move(move));
    }
    bool bMoved = false;
    // A stop waits until every output is in place or put back; once one has come, nothing is moved.
    CreateUnlessStopped(
        [&]()
        {
            bMoved = MoveAll(held);
            // Once an output of the run is in place the run's outcome is fixed: a stop no longer undoes it.
            if (bMoved ||
                std::any_of(moves.begin(), moves.end(), [](const SMove& move) { return move.m_bMoved; }))
                SettleRun();
            for (OutputFile& file : files)
            {
                // Moved or not, the partial file's fate is settled here, not by the object.
                file.m_bDone = true;
                file.m_Stop.Release();
            }
        });
    if (bMoved)
    {
        // The folders made for the outputs hold them now.
        m_MadeFolders.clear();
        m_RemoveFolders.Release();
    }
    else
        RemoveMadeFolders();
    return bMoved;
}

void HeldOutputs::DiscardAll()
{
    std::vector<OutputFile> files;
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        files.swap(m_Files);
        m_Failed.clear();
    }
    for (const OutputFile& file : files)
        LogNotWritten("Output files", file.Name());
    // The partial files go with the objects.
    files.clear();
    RemoveMadeFolders();
}

void HeldOutputs::RemoveMadeFolders()
{
    std::vector<fs::path> folders;
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        folders.swap(m_MadeFolders);
    }
    m_RemoveFolders.Release();
    // Made from the top down: removed from the bottom up, each only when empty.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    {
        std::error_code ec;
        fs::remove(*it, ec);
    }
}

bool MakeOutputFolders(const fs::path& folder)
{
    std::error_code ec;
    if (folder.empty())
        return true;
    if (!IsOutputFolder(folder))
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        OutputFolders().push_back(FolderKey(folder));
    }
    if (fs::exists(folder, ec))
        return true;
    // The folders that do not exist yet, from the top down.
    std::vector<fs::path> missing;
    for (fs::path p = fs::absolute(folder, ec).lexically_normal(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path())
    {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path())
            break;
    }
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        HeldOutputs* scope = g_Held;
        if (scope != nullptr)
        {
            scope->m_MadeFolders.insert(scope->m_MadeFolders.end(), missing.begin(), missing.end());
            scope->m_RemoveFolders = StopAction(
                [folders = scope->m_MadeFolders]()
                {
                    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
                    {
                        std::error_code ignored;
                        fs::remove(*it, ignored);
                    }
                });
        }
    }
    bool bMade = false;
    CreateUnlessStopped([&]() { bMade = CreateFolders(folder); });
    return bMade;
}

} // namespace talv
