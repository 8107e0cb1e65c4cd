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

private:
    std::vector<std::pair<eLogType, std::string>> m_Entries;
};

} // namespace talv::test
