#pragma once
// Test helper: records every entry of the process-wide logger while it exists.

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

    void Receive(eLogType kind, std::string text) override { m_Entries.emplace_back(kind, std::move(text)); }

    const std::vector<std::pair<eLogType, std::string>>& Entries() const { return m_Entries; }
    std::size_t Size() const { return m_Entries.size(); }
    bool Empty() const { return m_Entries.empty(); }

    /// Whether an entry of this kind has exactly this text.
    bool Has(eLogType kind, const std::string& text) const
    {
        return std::any_of(m_Entries.begin(), m_Entries.end(),
                           [&](const auto& e) { return e.first == kind && e.second == text; });
    }
    bool HasError(const std::string& text) const { return Has(eLogType::Error, text); }
    bool HasWarning(const std::string& text) const { return Has(eLogType::Warning, text); }

    /// Number of entries of this kind.
    int Count(eLogType kind) const
    {
        return static_cast<int>(std::count_if(m_Entries.begin(), m_Entries.end(),
                                              [&](const auto& e) { return e.first == kind; }));
    }
    /// Number of entries of this kind whose text contains `part`.
    int Count(eLogType kind, const std::string& part) const
    {
        return static_cast<int>(std::count_if(
            m_Entries.begin(), m_Entries.end(),
            [&](const auto& e) { return e.first == kind && e.second.find(part) != std::string::npos; }));
    }
    /// Texts of the entries of this kind, in order.
    std::vector<std::string> Texts(eLogType kind) const
    {
        std::vector<std::string> out;
        for (const auto& [k, text] : m_Entries)
            if (k == kind)
                out.push_back(text);
        return out;
    }

private:
    std::vector<std::pair<eLogType, std::string>> m_Entries;
};

// Whether the log holds an entry of this kind whose text contains `part`.
inline bool HasPart(const LogCapture& log, eLogType kind, const std::string& part)
{
    return log.Count(kind, part) > 0;
}

} // namespace talv::test
