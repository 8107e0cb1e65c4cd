#pragma once
// Counts the log entries written while it lives, by kind and piece of text; the console stays
// quiet meanwhile.

#include "support/LogCapture.h"

#include <string>

namespace talv::test
{

class LogCounter : public LogCapture
{
public:
    LogCounter() : m_bWasOnScreen(Logger::Instance().IsLoggingToScreen()) { Logger::Instance().ToScreen(false); }
    ~LogCounter() override { Logger::Instance().ToScreen(m_bWasOnScreen); }
    LogCounter(const LogCounter&) = delete;
    LogCounter& operator=(const LogCounter&) = delete;

    // Number of entries of a kind whose text contains the piece.
    int Count(eLogType kind, const std::string& piece) const
    {
        int n = 0;
        for (const auto& [k, text] : Entries())
        {
            n += k == kind && text.find(piece) != std::string::npos;
        }
        return n;
    }
    int Errors(const std::string& piece) const { return Count(eLogType::Error, piece); }
    int Warnings(const std::string& piece) const { return Count(eLogType::Warning, piece); }
    int Notes(const std::string& piece) const { return Count(eLogType::Normal, piece); }

private:
    bool m_bWasOnScreen;
};

} // namespace talv::test
