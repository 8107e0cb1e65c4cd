#pragma once
// Test helper: records every entry of the process-wide logger while it exists.

#include "core/Logger.h"

#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

class LogCapture : public LoggerCallback
{
public:
    LogCapture() { Logger::Instance().RegisterCallback(this); }
    ~LogCapture() override { Logger::Instance().ClearCallback(this); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void Receive(eLogType kind, std::string text) override { m_Entries.emplace_back(kind, std::move(text)); }

    const std::vector<std::pair<eLogType, std::string>>& Entries() const { return m_Entries; }

    bool Has(eLogType kind, const std::string& text) const
    {
        for (const auto& [k, t] : m_Entries)
            if (k == kind && t == text)
                return true;
        return false;
    }
    bool HasError(const std::string& text) const { return Has(eLogType::Error, text); }
    bool HasWarning(const std::string& text) const { return Has(eLogType::Warning, text); }
    int Count(eLogType kind) const
    {
        int n = 0;
        for (const auto& entry : m_Entries)
            n += entry.first == kind ? 1 : 0;
        return n;
    }
    bool Empty() const { return m_Entries.empty(); }

private:
    std::vector<std::pair<eLogType, std::string>> m_Entries;
};

} // namespace talv::test
