// The set-up's readers of counts and names: a key that is absent keeps its default, one that is given
// and not accepted ends the set-up with a message naming the key, reported once.

#include "simulation/setup/KeyReaders.h"

#include "config/Config.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using talv::eLogType;
using talv::config::Config;
using talv::test::LogCapture;

namespace
{

// A count of at least 1 under "n": the text given, the value taken (or none), and the error of a
// refused one.
struct SCountCase
{
    const char* m_Text;
    bool m_bAccepted;
    std::optional<int> m_Value;
    const char* m_Error;
};

// One name of "up" and "down" under "dir": the text given, the index taken (or none), accepted or not.
struct SChoiceCase
{
    const char* m_Text;
    bool m_bExactCase;
    bool m_bAccepted;
    std::optional<std::size_t> m_Choice;
};

} // namespace

TEST(KeyReaders, CountKeyRefusesWhatIsNotAWholeNumberOfAtLeastTheMinimum)
{
    const SCountCase cases[] = {
        {"", true, std::nullopt, nullptr},
        {"n = 1;", true, 1, nullptr},
        {"n = 65536;", true, 65536, nullptr},
        {"n = 3.0;", true, 3, nullptr}, // a whole number written with a point
        {"n = 0;", false, std::nullopt, "Part - Count of 0 is below 1 (n)"},
        {"n = -1;", false, std::nullopt, "Part - Count of -1 is below 1 (n)"},
        {"n = 1.5;", false, std::nullopt, "Configuration file - n = 1.5 is not a whole number"},
        {"n = -0.5;", false, std::nullopt, "Configuration file - n = -0.5 is not a whole number"},
        {"n = 1e30;", false, std::nullopt, "Configuration file - n = 1e+30 is given but cannot be read"},
        {"n = \"4\";", false, std::nullopt, "Configuration file - n = \"4\" is given but cannot be read"},
        {"n = true;", false, std::nullopt, "Configuration file - n = true is given but cannot be read"},
    };
    for (const SCountCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(c.m_Text));
        LogCapture log;
        std::optional<int> value = 99;
        EXPECT_EQ(talv::ReadCountKey(&config, "n", 1, "Part", "Count", value), c.m_bAccepted);
        EXPECT_EQ(value, c.m_Value);
        if (c.m_Error != nullptr)
            EXPECT_EQ(log.Count(eLogType::Error, c.m_Error), 1) << "reported once";
        else
            EXPECT_EQ(log.Count(eLogType::Error), 0);
        // The set-up's last check ends on a refused key without saying it again.
        LogCapture later;
        EXPECT_EQ(talv::KeysReadable(config), c.m_bAccepted);
        EXPECT_EQ(later.Count(eLogType::Error), 0);
    }
}

TEST(KeyReaders, ChoiceKeyTakesTheNamesAndRefusesAnyOther)
{
    const SChoiceCase cases[] = {
        {"", false, true, std::nullopt},
        {"dir = \"up\";", false, true, 0},
        {"dir = \"DOWN\";", false, true, 1},
        {"dir = \"Down\";", true, false, std::nullopt}, // matched exactly as written
        {"dir = \"down\";", true, true, 1},
        {"dir = \"dwn\";", false, false, std::nullopt},
        {"dir = \"\";", false, false, std::nullopt},
        {"dir = \"up \";", false, false, std::nullopt},
        {"dir = 1;", false, false, std::nullopt},
    };
    for (const SChoiceCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(c.m_Text));
        LogCapture log;
        std::optional<std::size_t> choice = 7;
        EXPECT_EQ(
            talv::ReadChoice(&config, "dir", {"up", "down"}, c.m_bExactCase, "Part", "directions", choice),
            c.m_bAccepted);
        EXPECT_EQ(choice, c.m_Choice);
        EXPECT_EQ(log.Count(eLogType::Error), c.m_bAccepted ? 0 : 1);
        EXPECT_EQ(talv::KeysReadable(config), c.m_bAccepted);
    }
}

TEST(KeyReaders, RefusedNameNamesTheKeyAndTheAcceptedNames)
{
    Config config;
    ASSERT_TRUE(config.LoadConfigFromString("tl = { type = \"Coherent\"; };"));
    LogCapture log;
    std::optional<std::size_t> choice;
    EXPECT_FALSE(talv::ReadChoice(&config, "tl.type", {"coherent", "incoherent"}, true, "Transmission Loss",
                                  "types", choice));
    EXPECT_TRUE(
        log.HasError("Transmission Loss - \"Coherent\" is not one of the types (tl.type); the types are "
                     "\"coherent\", \"incoherent\", written exactly so; did you mean \"coherent\"?"));
    Config loose;
    ASSERT_TRUE(loose.LoadConfigFromString("mode = \"accuratex\";"));
    EXPECT_FALSE(talv::ReadChoice(&loose, "mode", {"fast", "accurate"}, false, "Reverb", "modes", choice));
    EXPECT_TRUE(log.HasError("Reverb - \"accuratex\" is not one of the modes (mode); the modes are \"fast\", "
                             "\"accurate\"; did you mean \"accurate\"?"));
}

// A model key takes any name the factory's family accepts, an alias as well as a shown name, in any
// case; another name is refused once, listing only the shown names, and a value of another form is left
// to the report of unreadable keys.
TEST(KeyReaders, ModelKeyTakesTheFamilysNamesAndRefusesAnyOther)
{
    struct SModelCase
    {
        const char* m_Text;
        bool m_bAccepted;
        std::optional<std::string> m_Name;
        const char* m_Error; // the refusal, when there is one
    };
    const SModelCase cases[] = {
        {"", true, std::nullopt, nullptr},
        {"m = \"Linear\";", true, "Linear", nullptr},
        {"m = \"user-defined PATH\";", true, "user-defined PATH", nullptr}, // an alias that is not shown
        {"m = \"Lnear\";", false, std::nullopt,
         "Motion - \"Lnear\" is none (m); the motions are \"Linear\", \"Stationary\", \"User Path\"; did you "
         "mean "
         "\"Linear\"?"},
        {"m = \"Helical\";", false, std::nullopt,
         "Motion - \"Helical\" is none (m); the motions are \"Linear\", \"Stationary\", \"User Path\""},
        {"m = 3;", false, std::nullopt, nullptr},
    };
    for (const SModelCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(c.m_Text));
        LogCapture log;
        std::optional<std::string> name = "stale";
        EXPECT_EQ(talv::ReadModelKey(&config, "m", "Motion", "Motion - {} is none", "motions", name),
                  c.m_bAccepted);
        EXPECT_EQ(name, c.m_Name);
        EXPECT_EQ(log.Count(eLogType::Error), c.m_bAccepted ? 0 : 1);
        if (c.m_Error != nullptr)
        {
            EXPECT_TRUE(log.HasError(c.m_Error));
        }
        EXPECT_EQ(talv::KeysReadable(config), c.m_bAccepted);
    }
}

// A name the factory does not make is refused once, in the part's words, naming the key and listing the
// family's names; the factory says nothing of its own first.
TEST(KeyReaders, ModelKeyIsRefusedOnceNamingTheKey)
{
    Config config;
    ASSERT_TRUE(config.LoadConfigFromString("m = \"Lnear\";"));
    LogCapture log;
    std::optional<std::string> name;
    EXPECT_FALSE(talv::ReadModelKey(
        &config, "m", "Motion", "Configuration file - Invalid motion type ({}) specified", "motions", name));
    EXPECT_EQ(
        log.Texts(eLogType::Error),
        (std::vector<std::string>{
            "Configuration file - Invalid motion type (\"Lnear\") specified (m); the motions are \"Linear\", "
            "\"Stationary\", \"User Path\"; did you mean \"Linear\"?"}));
}
