#pragma once

// Collects the log entries written while it lives (tests of the boundary models).

#include "core/Logger.h"

#include <string>
#include <utility>
#include <vector>

namespace talv::test
{

// Entry kinds by their numbers: error and note.
constexpr int kLogError = 3;
constexpr int kLogNote = 4;

class BoundaryLogCapture : public LoggerCallback
{
public:
    BoundaryLogCapture() { Logger::Instance().RegisterCallback(this); }
    ~BoundaryLogCapture() override { Logger::Instance().ClearCallback(this); }
    BoundaryLogCapture(const BoundaryLogCapture&) = delete;
    BoundaryLogCapture& operator=(const BoundaryLogCapture&) = delete;

    void Receive(eLogType type, std::string text) override
    {
        m_Entries.emplace_back(static_cast<int>(type), std::move(text));
    }

    // Texts of the entries of one kind, in order.
    std::vector<std::string> Texts(int type) const
    {
        std::vector<std::string> out;
        for (const auto& [t, s] : m_Entries)
        {
            if (t == type)
            {
                out.push_back(s);
            }
        }
        return out;
    }
    std::size_t Count() const { return m_Entries.size(); }

private:
    std::vector<std::pair<int, std::string>> m_Entries;
};

} // namespace talv::test
