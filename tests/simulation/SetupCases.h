#pragma once
// Shared checks of the set-up tables: the log entries a case expects and the values it expects
// written back into the configuration, each with its setting kind.

#include "config/Config.h"
#include "core/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace talv::test
{

using SLogged = std::pair<eLogType, std::string>;

/// A key and the value it must hold afterwards: an int is an integer setting, a double a
/// floating-point setting, a text a string setting.
struct SWritten
{
    std::string key;
    std::variant<int, double, std::string> value;
};

inline void ExpectLogged(const LogCapture& log, const std::vector<SLogged>& entries, const std::string& label)
{
    for (const auto& [kind, text] : entries)
        EXPECT_TRUE(log.Has(kind, text)) << label << ": missing log entry \"" << text << "\"";
}

/// A failed set-up logged at least one error; a successful one only the errors the case lists (a
/// factory reports an unknown name even where the set-up then falls back to a default).
inline void ExpectErrors(const LogCapture& log, bool succeeded, const std::vector<SLogged>& listed)
{
    if (!succeeded)
    {
        EXPECT_GT(log.Count(eLogType::Error), 0);
        return;
    }
    const auto errors = std::count_if(listed.begin(), listed.end(),
                                      [](const SLogged& e) { return e.first == eLogType::Error; });
    EXPECT_EQ(log.Count(eLogType::Error), errors);
}

inline void ExpectWritten(const config::Config& config, const std::vector<SWritten>& keys,
                          const std::string& label)
{
    for (const SWritten& w : keys)
    {
        SCOPED_TRACE(label + ": " + w.key);
        if (const int* i = std::get_if<int>(&w.value))
        {
            EXPECT_EQ(config.GetKeyType(w.key), 1);
            EXPECT_EQ(config.GetKeyInt(w.key), *i);
        }
        else if (const double* d = std::get_if<double>(&w.value))
        {
            EXPECT_EQ(config.GetKeyType(w.key), 2);
            EXPECT_EQ(config.GetKeyFloat(w.key), *d);
        }
        else
        {
            EXPECT_EQ(config.GetKeyString(w.key), std::get<std::string>(w.value));
        }
    }
}

} // namespace talv::test
