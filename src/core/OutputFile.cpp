// Outputs written aside and renamed into place when complete.

#include "core/OutputFile.h"

#include "core/Files.h"
#include "core/Logger.h"

#include <atomic>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace talv
{

namespace fs = std::filesystem;

namespace
{

long ProcessNumber()
{
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

// A file name stays within the 255 bytes most file systems allow once the partial file's prefix and
// suffix are added.
constexpr std::size_t kMaxStemBytes = 200;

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

fs::path PartialFileFor(const fs::path& target, const std::string& tag)
{
    static std::atomic<unsigned> s_Count{0};
    std::string stem = target.stem().string();
    if (stem.size() > kMaxStemBytes)
        stem.resize(kMaxStemBytes);
    const std::string name = "." + stem + ".partial-" + std::to_string(ProcessNumber()) + "-" +
                             std::to_string(++s_Count) + tag + target.extension().string();
    return target.parent_path() / name;
}

bool MoveIntoPlace(const fs::path& made, const std::string& name)
{
    const fs::path target = OutputTarget(name);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status))
    {
        if (!fs::is_regular_file(status))
        {
            LogErrorFmt("Output files - {} is not a regular file and is not replaced", name);
            return false;
        }
        // The new file takes the permissions the old one had.
        fs::permissions(made, status.permissions(), ec);
    }
    fs::rename(made, target, ec);
    if (ec)
    {
        LogErrorFmt("Output files - the finished {} could not be moved into place: {}", name, ec.message());
        return false;
    }
    return true;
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
    if (!IsOpen())
        return m_bCommitted;
    m_bDone = true;
    std::error_code ec;
    if (!fs::is_regular_file(m_Partial, ec))
    {
        LogErrorFmt("Output files - {} was not written", m_Name);
        return false;
    }
    if (!MoveIntoPlace(m_Partial, m_Name))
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

} // namespace talv
