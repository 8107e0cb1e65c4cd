// Outputs written aside and renamed into place when complete.

#include "core/OutputFile.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OS.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <utility>

namespace talv
{

namespace fs = std::filesystem;

namespace
{

std::mutex g_HeldMutex;
HeldOutputs* g_Held = nullptr;

} // namespace

fs::path OutputTarget(const std::string& name)
{
    if (name.empty())
        return fs::path();
    std::error_code ec;
    fs::path p = fs::absolute(PathFromName(name), ec);
    if (ec)
        return PathFromName(name);
    // The name itself may be a link, also one whose file does not exist yet; a loop of links ends
    // after as many steps as the system follows.
    for (int step = 0; step < 40 && fs::is_symlink(p, ec); ++step)
    {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    // Links among the folders above it.
    const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
    return (ec ? p.parent_path() : folder) / p.filename();
}

fs::path PartialFileFor(const fs::path& target)
{
    return target.parent_path() /
           os::OwnHiddenName(target.stem().string(), "partial", target.extension().string());
}

namespace
{

// False, logged, when the output's file exists (with this status) and is not a regular file.
bool Replaceable(const fs::file_status& status, const std::string& name)
{
    if (!fs::exists(status) || fs::is_regular_file(status))
        return true;
    LogErrorFmt("Output files - {} is not a regular file and is not replaced", name);
    return false;
}

} // namespace

bool OutputReplaceable(const std::string& name)
{
    std::error_code ec;
    return Replaceable(fs::status(OutputTarget(name), ec), name);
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
    fs::rename(made, target, ec);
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
    std::error_code ec;
    fs::rename(made, PathFromName(output.PartialName()), ec);
    if (ec)
    {
        LogErrorFmt("Output files - the finished {} could not be moved into place: {}", name, ec.message());
        return false;
    }
    return output.Commit();
}

OutputFile::OutputFile(const std::string& name) : m_Name(name)
{
    if (!m_Name.empty())
        m_Partial = PartialFileFor(OutputTarget(m_Name));
}

OutputFile::~OutputFile()
{
    Discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : m_Name(std::move(other.m_Name)), m_Partial(std::move(other.m_Partial)), m_bDone(other.m_bDone),
      m_bCommitted(other.m_bCommitted)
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
        other.m_Name.clear();
        other.m_Partial.clear();
        other.m_bDone = true;
    }
    return *this;
}

std::string OutputFile::PartialName() const
{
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
    m_bDone = true;
    std::error_code ec;
    if (!fs::is_regular_file(m_Partial, ec))
    {
        LogErrorFmt("Output files - {} was not written", name);
        return false;
    }
    if (!HeldOutputs::Hold(name, m_Partial) && !MoveIntoPlace(m_Partial, name))
    {
        fs::remove(m_Partial, ec);
        return false;
    }
    m_bCommitted = true;
    return true;
}

void OutputFile::Discard()
{
    if (!IsOpen())
        return;
    m_bDone = true;
    std::error_code ec;
    fs::remove(m_Partial, ec);
}

bool WriteOutputFile(const std::string& name, const char* part,
                     const std::function<bool(std::ostream&)>& write, bool bAppend)
{
    if (!OutputReplaceable(name))
        return false;
    OutputFile output(name);
    std::error_code ec;
    const fs::path target = OutputTarget(name);
    if (bAppend && fs::is_regular_file(target, ec) &&
        !fs::copy_file(target, PathFromName(output.PartialName()), ec))
    {
        LogErrorFmt("{} - Could not open output file {}", part, name);
        return false;
    }
    std::ofstream out(PathFromName(output.PartialName()),
                      std::ios::out | std::ios::binary | (bAppend ? std::ios::app : std::ios::trunc));
    if (!out.is_open())
    {
        LogErrorFmt("{} - Could not open output file {}", part, name);
        return false;
    }
    // A writer that fails has said why.
    if (!write(out))
        return false;
    out.close();
    if (out.fail())
    {
        LogErrorFmt("{} - Could not write output file {}", part, name);
        return false;
    }
    return output.Commit();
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
    g_Held->m_Files.push_back(std::move(held));
    return true;
}

bool HeldOutputs::CommitAll()
{
    std::vector<OutputFile> files;
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        files.swap(m_Files);
    }
    bool bAll = true;
    for (OutputFile& file : files)
    {
        // Moved or not, the partial file's fate is settled here, not by the object.
        file.m_bDone = true;
        if (!MoveIntoPlace(file.m_Partial, file.m_Name))
        {
            bAll = false;
            std::error_code ec;
            fs::remove(file.m_Partial, ec);
        }
    }
    return bAll;
}

void HeldOutputs::DiscardAll()
{
    std::vector<OutputFile> files;
    {
        const std::lock_guard<std::mutex> lock(g_HeldMutex);
        files.swap(m_Files);
    }
    for (const OutputFile& file : files)
        LogNotWritten("Output files", file.Name());
    // The partial files go with the objects.
}

} // namespace talv
