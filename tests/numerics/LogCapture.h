#pragma once
// Collects the log entries written while it lives, for tests that check messages.

#include "core/Logger.h"

#include <algorithm>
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

    void Receive(eLogType type, std::string text) override { m_Entries.emplace_back(type, std::move(text)); }

    // Number of entries of this kind whose text contains `part`.
    int Count(eLogType type, const std::string& part) const
    {
        return static_cast<int>(std::count_if(
            m_Entries.begin(), m_Entries.end(),
            [&](const auto& e) { return e.first == type && e.second.find(part) != std::string::npos; }));
    }
    std::size_t Size() const { return m_Entries.size(); }
    // Texts of the entries of this kind, in order.
    std::vector<std::string> Texts(eLogType type) const
    {
        std::vector<std::string> out;
        for (const auto& [t, text] : m_Entries)
        {
            if (t == type)
            {
                out.push_back(text);
            }
        }
        return out;
    }

private:
    std::vector<std::pair<eLogType, std::string>> m_Entries;
};

} // namespace talv::test
