// A read that gave nothing is told apart: no key given (the caller may call it missing or take its
// default), or a key given that cannot be read (refused once, and the caller says nothing more).

#include "config/Config.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::test::ConfigFromText;
using talv::test::LogCapture;

namespace
{

enum class eRead
{
    Number,
    Whole,
    Text,
};

struct SNoneGivenCase
{
    const char* m_Text;
    eRead m_Read;
    bool m_bNoneGiven;
    // The errors said by the read and NoneGiven together, in order.
    std::vector<std::string> m_Errors;
};

const std::vector<SNoneGivenCase> kCases = {
    {"b = 1.0;", eRead::Number, true, {}},
    {"a = \"wide\";", eRead::Number, false, {"Configuration file - a = \"wide\" is given but cannot be read"}},
    {"a = 5;", eRead::Text, false, {"Configuration file - a = 5 is given but cannot be read"}},
    {"a = 2.5;", eRead::Whole, false, {"Configuration file - a = 2.5 is not a whole number"}},
    {"a = true;", eRead::Number, false, {"Configuration file - a = true is given but cannot be read"}},
    {"a = { b = 1; };", eRead::Text, false, {"Configuration file - a = a group is given but cannot be read"}},
    {"a = [\"x\", \"y\"];", eRead::Number, false,
     {"Configuration file - List has a non-numeric element (a)",
      "Configuration file - a = a list of 2 has an element that is not a number"}},
};

} // namespace

TEST(NoneGiven, TellsAMissingKeyFromOneGivenThatCannotBeRead)
{
    for (const SNoneGivenCase& c : kCases)
    {
        SCOPED_TRACE(c.m_Text);
        LogCapture log;
        const talv::config::Config config = ConfigFromText(c.m_Text);
        bool bRead = false;
        switch (c.m_Read)
        {
        case eRead::Number:
            bRead = config.GetKeyFloat("a").has_value();
            break;
        case eRead::Whole:
            bRead = config.GetKeyInt("a").has_value();
            break;
        case eRead::Text:
            bRead = config.GetKeyString("a").has_value();
            break;
        }
        ASSERT_FALSE(bRead);
        EXPECT_EQ(talv::config::NoneGiven(config, {"a"}), c.m_bNoneGiven);
        // Asked again, or reported with the other unreadable keys, the key is not said again.
        EXPECT_EQ(talv::config::NoneGiven(&config, {"z", "a"}), c.m_bNoneGiven);
        EXPECT_EQ(talv::config::ReportUnreadableKeys(config), c.m_bNoneGiven);
        EXPECT_EQ(log.Texts(talv::eLogType::Error), c.m_Errors);
    }
    EXPECT_TRUE(talv::config::NoneGiven(nullptr, {"a"}));
}

// A value a reader refused in its own words, and marked as said, is not said again.
TEST(NoneGiven, SaysNothingOfAValueItsReaderRefused)
{
    const talv::config::Config config = ConfigFromText("a = \"3 Hz\";");
    LogCapture log;
    talv::config::RefuseUnreadable(config, "a", "is given but cannot be read (Hz is not a unit of m)");
    EXPECT_FALSE(talv::config::NoneGiven(config, {"a"}));
    EXPECT_FALSE(talv::config::ReportUnreadableKeys(config));
    EXPECT_EQ(log.Texts(talv::eLogType::Error),
              std::vector<std::string>{
                  "Configuration file - a = \"3 Hz\" is given but cannot be read (Hz is not a unit of m)"});
}
