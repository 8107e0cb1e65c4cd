#include "core/os/RunFolder.h"
#include "core/Logger.h"
#include "core/SystemReason.h"
#include "core/os/OS.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace talv::os
{

struct RunFolder::SKnown
{
    std::mutex m_Mutex;
    std::vector<std::string> m_Names;

    void Add(const std::string& file)
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (std::find(m_Names.begin(), m_Names.end(), file) == m_Names.end())
            m_Names.push_back(file);
    }
    std::vector<std::string> Names()
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Names;
    }
};

namespace
{

// Removes a run folder: the files it knows by name first, then the folder itself; neither needs a
// descriptor. Only a folder that still holds something else is listed (which needs one). The system's
// error when the folder stays; 0 when it is gone.
int RemoveRunFolder(const std::filesystem::path& folder, const std::vector<std::string>& known)
{
#ifndef _WIN32
    for (const std::string& file : known)
        ::unlink((folder / file).c_str());
    if (::rmdir(folder.c_str()) == 0 || errno == ENOENT)
        return 0;
#else
    (void)known;
#endif
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (!ec)
        return 0;
    // The listing may be what failed (no descriptor free): the folder is gone only if nothing was left.
    std::error_code gone;
    return std::filesystem::exists(std::filesystem::symlink_status(folder, gone)) ? ec.value() : 0;
}

} // namespace

RunFolder::RunFolder(const std::string& parent, const std::string& name, const std::string& program)
    : m_Program(program), m_Known(std::make_shared<SKnown>())
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::absolute(fs::path(parent.empty() ? "." : parent), ec);
    // Each name is this process's own and new; one that exists all the same (nothing this process made)
    // is left alone and another name taken.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const fs::path folder = base / OwnHiddenName(name, program);
        bool bMade = false;
        ec.clear();
        // Made and known to a stop at once, and only while no stop has come.
        const bool bNoStop = CreateUnlessStopped(
            [&]()
            {
                m_Stop = StopAction([folder, known = m_Known]() { RemoveRunFolder(folder, known->Names()); });
                bMade = fs::create_directory(folder, ec) && !ec;
                if (!bMade)
                    m_Stop.Release();
            });
        if (bMade)
        {
            m_Path = folder.string();
            return;
        }
        if (!bNoStop)
            return;
        if (ec)
        {
            LogErrorFmt("Could not make the working folder {} for the outside program {}: {}",
                        folder.string(), program, ec.message());
            return;
        }
    }
    LogErrorFmt("Could not make a working folder in {} for the outside program {}: every name tried exists",
                base.string(), program);
}

RunFolder::~RunFolder()
{
    if (m_Path.empty())
        return;
    if (const int error = RemoveRunFolder(m_Path, m_Known->Names()); error != 0)
        LogErrorFmt(
            "{}", RefusedText(fmt::format("Could not remove the working folder {} of the outside program {}",
                                          m_Path, m_Program),
                              error));
}

std::string RunFolder::File(const std::string& file) const
{
    Expect(file);
    return (std::filesystem::path(m_Path) / file).string();
}

void RunFolder::Expect(const std::string& file) const
{
    m_Known->Add(file);
}

bool RunFolder::Holds(const std::string& file) const
{
    std::error_code ec;
    return !m_Path.empty() &&
           std::filesystem::is_regular_file(std::filesystem::symlink_status(File(file), ec));
}

} // namespace talv::os
