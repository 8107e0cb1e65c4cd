// Choice keys: the look-up of a name among a key's names, the nearest name to a misspelt one, and the
// one form in which a name that is none of them is refused.

#include "config/Choices.h"
#include "config/Config.h"
#include "config/KnownKeys.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using talv::eLogType;
using talv::config::ChoiceIndex;
using talv::config::Config;
using talv::config::NearestName;
using talv::config::RefuseChoice;
using talv::test::LogCapture;

TEST(Choices, IndexFoldsAsciiCaseUnlessExact)
{
    const std::vector<std::string> names = {"Fine Sand", "fine sand x", "Rock"};
    EXPECT_EQ(ChoiceIndex("FINE SAND", names, false), 0u);
    EXPECT_EQ(ChoiceIndex("rock", names, false), 2u);
    EXPECT_EQ(ChoiceIndex("rock", names, true), std::nullopt);
    EXPECT_EQ(ChoiceIndex("Rock", names, true), 2u);
    EXPECT_EQ(ChoiceIndex("Fine Sand ", names, false), std::nullopt) << "a trailing blank is another name";
    EXPECT_EQ(ChoiceIndex("", names, false), std::nullopt);
    EXPECT_EQ(ChoiceIndex("Rock", {}, false), std::nullopt);
}

TEST(Choices, NearestNameIsAPlausibleMisspelling)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<std::string> m_Names;
        bool m_bFoldCase;
        std::optional<std::string> m_Nearest;
    };
    const SCase cases[] = {
        {"Lnear", {"Linear", "Stationary"}, true, "Linear"},         // one letter left out
        {"LINAER", {"Linear", "Stationary"}, true, "Linear"},        // two letters swapped, any case
        {"LINAER", {"Linear", "Stationary"}, false, std::nullopt},   // five letters differ in case
        {"Coherent", {"coherent", "incoherent"}, false, "coherent"}, // only the case differs
        {"Uniform Distnce", {"Uniform Time", "Uniform Distance"}, true, "Uniform Distance"},
        {"3D", {"None", "1D", "2D"}, true, "1D"},                               // the first of two as near
        {"B", {"A"}, true, std::nullopt},                                       // every letter replaced
        {"", {"CW"}, true, std::nullopt},                                       // nothing given
        {"Helical", {"Linear", "Stationary", "User Path"}, true, std::nullopt}, // too far
        // Up to a third of the text's length may differ: 4 of 12 letters, not 5.
        {"abcdefghijkl", {"abcdefghWXYZ"}, false, "abcdefghWXYZ"},
        {"abcdefghijkl", {"abcdefgVWXYZ"}, false, std::nullopt},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(NearestName(c.m_Text, c.m_Names, c.m_bFoldCase), c.m_Nearest) << '"' << c.m_Text << '"';
}

TEST(Choices, RefusalNamesKeyTextNamesAndTheNearestOnce)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<std::string> m_Names;
        bool m_bExactCase;
        const char* m_Error;
    };
    const SCase cases[] = {
        {"Lnear",
         {"Linear", "Stationary"},
         false,
         "Motion - Lnear is none (p.m); the motions are \"Linear\", \"Stationary\"; did you mean "
         "\"Linear\"?"},
        {"Spiral",
         {"Linear", "Stationary"},
         false,
         "Motion - Spiral is none (p.m); the motions are \"Linear\", \"Stationary\""},
        {"Linear ",
         {"linear"},
         true,
         "Motion - Linear  is none (p.m); the motions are \"linear\", written exactly so; did you mean "
         "\"linear\"?"},
        {"Spiral", {}, false, "Motion - Spiral is none (p.m); there are no motions"},
    };
    for (const SCase& c : cases)
    {
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString("p = { m = \"x\"; };"));
        LogCapture log;
        EXPECT_FALSE(RefuseChoice(&config, "p.m", c.m_Text, std::string("Motion - ") + c.m_Text + " is none",
                                  "motions", c.m_Names, c.m_bExactCase));
        EXPECT_EQ(log.Count(eLogType::Error), 1) << c.m_Text;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Text;
        // The key is marked as refused and reported: the check of unreadable keys fails on it, silently.
        ASSERT_EQ(config.UnreadableKeys().size(), 1u) << c.m_Text;
        EXPECT_EQ(config.UnreadableKeys().front().first, "p.m");
        EXPECT_TRUE(config.UnreadableKeys(true).empty()) << c.m_Text;
    }
    LogCapture log;
    EXPECT_FALSE(RefuseChoice(nullptr, "p.m", "x", "Motion - x is none", "motions", {"Linear"}));
    EXPECT_TRUE(log.HasError("Motion - x is none (p.m); the motions are \"Linear\""));
}

TEST(RefuseChoice, WordsComeFirstWholeAndTheTextIsAddedWhereTheyLackIt)
{
    struct SWordsCase
    {
        const char* m_Words;
        const char* m_What;
        const char* m_Error;
    };
    const SWordsCase cases[] = {
        // Words without the text: the key is named with it.
        {"Motion type not known", "motions",
         "Motion type not known (p.m = \"Lnear\"); the motions are \"Linear\", \"Stationary\"; did you mean "
         "\"Linear\"?"},
        // Words that list the names themselves: no second list.
        {"Motion Lnear unknown. Valid motions are Linear and Stationary", nullptr,
         "Motion Lnear unknown. Valid motions are Linear and Stationary (p.m); did you mean \"Linear\"?"},
        {"Motion unknown. Valid motions are Linear and Stationary", nullptr,
         "Motion unknown. Valid motions are Linear and Stationary (p.m = \"Lnear\"); did you mean "
         "\"Linear\"?"},
    };
    for (const SWordsCase& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(RefuseChoice(nullptr, "p.m", "Lnear", c.m_Words, c.m_What, {"Linear", "Stationary"}));
        EXPECT_EQ(log.Count(eLogType::Error), 1) << c.m_Words;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Words;
    }
}
