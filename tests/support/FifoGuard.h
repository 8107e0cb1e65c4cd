#pragma once
// A named pipe for tests of readers that must refuse it without opening it. A reader that opens it
// anyway waits for a writer for ever; the guard then opens the writing end (after a while, and again
// and again until it is destroyed) and closes it, so that the reader sees an empty file and the test
// fails instead of hanging. Unblocked() tells whether that ever happened.

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace talv::test
{

class FifoGuard
{
public:
    explicit FifoGuard(std::filesystem::path path, std::chrono::seconds after = std::chrono::seconds(20))
        : m_Path(std::move(path)), m_bMade(::mkfifo(m_Path.c_str(), 0644) == 0)
    {
        if (m_bMade)
            m_Thread = std::thread([this, after] { Watch(after); });
    }
    ~FifoGuard()
    {
        {
            const std::lock_guard<std::mutex> lock(m_Mutex);
            m_bStop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool Made() const { return m_bMade; }
    bool Unblocked() const { return m_bUnblocked; }

private:
    void Watch(std::chrono::seconds after)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Wake.wait_for(lock, after, [this] { return m_bStop; }))
            return;
        while (!m_Wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_bStop; }))
        {
            // Opening the writing end without waiting succeeds only while a reader has the pipe open.
            const int fd = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
            {
                ::close(fd);
                m_bUnblocked = true;
            }
        }
    }

    std::filesystem::path m_Path;
    bool m_bMade = false;
    std::atomic<bool> m_bUnblocked{false};
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_bStop = false;
    std::thread m_Thread;
};

} // namespace talv::test
