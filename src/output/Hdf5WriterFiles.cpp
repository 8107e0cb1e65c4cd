// The files the HDF5 writers make, and the library's failures said in the writers' words: the system's
// reason read from the library's error stack, one error for one failure, nothing of the library's own
// on standard error.

#include "output/Hdf5Writer.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/SystemReason.h"
#include "core/os/AddressReserve.h"

#include <H5Cpp.h>
#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace talv
{

namespace
{

// The first reason a failure of the library gave on this thread since it was last taken (or reset when a
// file is made): the failure that started it, not the closes that fail after it on the same cause.
thread_local SHdf5Reason t_Noted;

// The library's automatic error handler, in place of the one that prints the stack: it prints nothing and
// keeps the reason for the writer that says the failure. Called as a failed call of the library returns,
// while its stack is whole (the next call clears it, and a writer's handles are closed before its handler
// runs).
herr_t NoteHdf5Failure(hid_t stack, void* /*data*/)
{
    if (t_Noted.m_Error == 0 && !t_Noted.m_bMemory)
        t_Noted = Hdf5StackReason(stack);
    return 0;
}

std::atomic<bool> g_bFileAbandoned{false};

// A file that could not be made, said where it was refused.
class FileNotMade : public H5::FileIException
{
public:
    FileNotMade() : H5::FileIException("WrittenHdf5File", "the file could not be created") {}
};

// The library opens its files without close-on-exec: the descriptor gets it as soon as the file is open,
// so that no program started later inherits it.
void CloseOnExec(const H5::H5File& file)
{
#ifndef _WIN32
    const hid_t access = H5Fget_access_plist(file.getId());
    if (access < 0)
        return;
    // The default driver's handle is its descriptor.
    const bool bDescriptor = H5Pget_driver(access) == H5FD_SEC2;
    H5Pclose(access);
    void* handle = nullptr;
    if (!bDescriptor || H5Fget_vfd_handle(file.getId(), H5P_DEFAULT, &handle) < 0 || handle == nullptr)
        return;
    const int fd = *static_cast<const int*>(handle);
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0)
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
#else
    (void)file;
#endif
}

std::unique_ptr<H5::H5File> MadeFile(const std::string& path, const std::string& name)
{
    QuietHdf5Library();
    TakeHdf5Reason();
    try
    {
        // Closing the file closes whatever of it is still open (a committed datatype, a group held
        // elsewhere), so that the file's last writes happen in Close, where a failure is said, and never
        // in the destructor of such an object, which prints on standard error.
        H5::FileAccPropList access;
        access.setFcloseDegree(H5F_CLOSE_STRONG);
        // The file is made while no stop can begin: a stop that came first finds nothing to remove, one
        // that comes later finds the file to remove. The library does not check every allocation of a
        // file it makes (its metadata cache): it is given the reserve's room for the call.
        std::unique_ptr<H5::H5File> made;
        if (CreateUnlessStopped(
                [&]()
                {
                    const os::AddressRoom room;
                    made = std::make_unique<H5::H5File>(path, H5F_ACC_TRUNC, H5::FileCreatPropList::DEFAULT,
                                                        access);
                    CloseOnExec(*made);
                }))
            return made;
    }
    catch (const H5::Exception&)
    {
        int error = TakeHdf5Reason().m_Error;
        if (error == 0)
            error = OpenErrorNow(PathFromName(path), true);
        LogErrorFmt("HDF5 output - {}", RefusedText(fmt::format("{} could not be created", name), error));
    }
    throw FileNotMade();
}

// The system's reason of a failed write for a message; ENOMEM where the library's own allocation was
// refused.
int ReasonError(const SHdf5Reason& reason)
{
    return reason.m_bMemory ? ENOMEM : reason.m_Error;
}

// A write refused for want of memory is a shortage of the run, not a failed output: once said, it takes
// the run's out-of-memory path.
void RaiseWhenMemory(const SHdf5Reason& reason)
{
    if (reason.m_bMemory)
        throw std::bad_alloc();
}

} // namespace

SHdf5Reason Hdf5StackReason(hid_t stack)
{
    SHdf5Reason reason;
    // From the innermost entry, where the failure was met first, out to the call that failed.
    H5Ewalk2(
        stack, H5E_WALK_UPWARD,
        [](unsigned, const H5E_error2_t* entry, void* data) -> herr_t
        {
            auto* found = static_cast<SHdf5Reason*>(data);
            // A file driver's failure: "…, errno = 27, error message = 'File too large', …".
            const char* at = entry->desc != nullptr ? std::strstr(entry->desc, "errno = ") : nullptr;
            if (at != nullptr && found->m_Error == 0)
            {
                char* end = nullptr;
                const long error = std::strtol(at + std::strlen("errno = "), &end, 10);
                if (end != at + std::strlen("errno = ") && error > 0 && error < 4096)
                    found->m_Error = static_cast<int>(error);
            }
            // An allocation the library could not make.
            if (entry->min_num == H5E_NOSPACE ||
                (entry->maj_num == H5E_RESOURCE && entry->min_num == H5E_CANTALLOC))
                found->m_bMemory = true;
            return 0;
        },
        &reason);
    // The system's number decides where the stack holds one: a write refused for a full disc may be
    // passed up through an entry that speaks of allocating file space.
    if (reason.m_Error != 0)
        reason.m_bMemory = reason.m_Error == ENOMEM;
    return reason;
}

void QuietHdf5Library()
{
    // The setting is the calling thread's own in a thread-safe library (process-wide otherwise); the
    // object API's switch (H5::Exception::dontPrint) sets the same one to nothing, which would lose the
    // reasons, so it is not used. The first call on a thread makes the thread's error stack, an allocation
    // the library does not check.
    const os::AddressRoom room;
    H5Eset_auto2(H5E_DEFAULT, NoteHdf5Failure, nullptr);
}

void ThrowWhenHdf5Memory()
{
    RaiseWhenMemory(TakeHdf5Reason());
}

SHdf5Reason TakeHdf5Reason()
{
    const SHdf5Reason reason = t_Noted;
    t_Noted = SHdf5Reason{};
    return reason;
}

WrittenHdf5File::WrittenHdf5File(const std::string& path, const std::string& name)
    : m_File(MadeFile(path, name)), m_Name(name)
{
}

void LogHdf5WriteError(const H5::Exception& e, const std::string& name, const char* words)
{
    const SHdf5Reason reason = TakeHdf5Reason();
    if (dynamic_cast<const FileNotMade*>(&e) != nullptr)
        return;
    LogErrorFmt(
        "{}",
        RefusedText(fmt::format("{} (writing {})",
                                fmt::format(fmt::runtime(words), e.getFuncName(), e.getDetailMsg()), name),
                    ReasonError(reason)));
    RaiseWhenMemory(reason);
}

WrittenHdf5File::~WrittenHdf5File()
{
    // Whichever way the writer leaves: a failure that made it leave is said by the writer, once.
    CloseFile(nullptr);
}

bool WrittenHdf5File::Close()
{
    if (!m_File)
        return false;
    TakeHdf5Reason();
    std::string failed;
    if (CloseFile(&failed))
        return true;
    const SHdf5Reason reason = TakeHdf5Reason();
    LogErrorFmt("HDF5 output - {}",
                RefusedText(fmt::format("{} could not be written to its end: {}", m_Name, failed),
                            ReasonError(reason)));
    RaiseWhenMemory(reason);
    return false;
}

bool WrittenHdf5File::CloseFile(std::string* failed)
{
    if (!m_File)
        return false;
    try
    {
        const os::AddressRoom room;
        m_File->close();
        m_File.reset();
        return true;
    }
    catch (const H5::Exception& e)
    {
        if (failed != nullptr)
            *failed = fmt::format("{}, {}", e.getFuncName(), e.getDetailMsg());
    }
    // Kept where the leak checker sees it reachable and never destroyed, so never closed again.
    static auto* s_Abandoned = new std::vector<std::unique_ptr<H5::H5File>>();
    s_Abandoned->push_back(std::move(m_File));
    g_bFileAbandoned = true;
    return false;
}

H5::H5File OpenedHdf5File(const std::string& path)
{
    // Opening a file makes its metadata cache, as making one does.
    const os::AddressRoom room;
    H5::H5File file(path, H5F_ACC_RDONLY);
    CloseOnExec(file);
    return file;
}

bool Hdf5FileAbandoned()
{
    return g_bFileAbandoned;
}

} // namespace talv
