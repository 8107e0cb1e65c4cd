#pragma once
// Collects the log entries written while it lives (the console stays quiet meanwhile).

#include "core/Logger.h"

#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

class LogCounter : public LoggerCallback
{
public:
    LogCounter()
    {
        m_bWasOnScreen = Logger::Instance().IsLoggingToScreen();
        Logger::Instance().ToScreen(false);
        Logger::Instance().RegisterCallback(this);
    }
    ~LogCounter() override
    {
        Logger::Instance().ClearCallback(this);
        Logger::Instance().ToScreen(m_bWasOnScreen);
    }
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;

    void Receive(eLogType kind, std::string text) override { m_Entries.emplace_back(kind, std::move(text)); }

    // Number of entries of a kind whose text contains the piece.
    int Count(eLogType kind, const std::string& piece) const
    {
        int n = 0;
        for (const auto& [k, text] : m_Entries)
        {
            n += k == kind && text.find(piece) != std::string::npos;
        }
        return n;
    }
    int Errors(const std::string& piece) const { return Count(eLogType::Error, piece); }
    int Warnings(const std::string& piece) const { return Count(eLogType::Warning, piece); }
    int Entries(const std::string& piece) const { return Count(eLogType::Normal, piece); }
    std::size_t Size() const { return m_Entries.size(); }

private:
    std::vector<std::pair<eLogType, std::string>> m_Entries;
    bool m_bWasOnScreen{true};
};

} // namespace talv::test
