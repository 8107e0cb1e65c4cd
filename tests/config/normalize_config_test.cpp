// Deprecated key names: the warning for run configurations and the renaming in presets.

#include "config/NormalizeConfig.h"

#include "config/Config.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using talv::config::Config;
using talv::test::ConfigFromText;
using talv::test::LogCapture;

TEST(DeprecatedKeys, WarningListsTheOldNamesAsProse)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_List;
    };
    const SCase cases[] = {
        {"platforms = { npings = 3; }; sonars = { receiver = { fs = 1.0; }; };",
         "platforms.npings and sonars.receiver.fs"},
        {"platforms = { npings = 3; }; sonars = { receiver = { fs = 1.0; }; }; tl = { dim = 2; };",
         "platforms.npings, sonars.receiver.fs, and tl.dim"},
        // The two receiver names are listed sample_freq first, although pos comes first in the table.
        {"sonars = { receiver = { pos = [0, 0, 0]; sample_freq = 1.0; }; };",
         "sonars.receiver.sample_freq and sonars.receiver.pos"},
        {"calc = { target = true; };", "calc.target"},
    };
    for (const SCase& c : cases)
    {
        const Config config = ConfigFromText(c.m_Text);
        EXPECT_EQ(talv::config::FindDeprecatedKeys(&config), c.m_List);
        LogCapture log;
        talv::config::WarnDeprecatedKeys(&config);
        EXPECT_TRUE(log.HasWarning(std::string("Configuration file - The following key name aliases are "
                                               "deprecated: ") +
                                   c.m_List +
                                   ". Update your configuration file, as these will be removed from a "
                                   "future version of TALVORIN."));
    }
}

TEST(DeprecatedKeys, CurrentNamesGiveNoWarning)
{
    const Config config =
        ConfigFromText("platforms = { num_pings = 3; }; targets = { target_list = \"t.cfg\"; "
                       "target1 = { model2 = 1; }; };");
    LogCapture log;
    talv::config::WarnDeprecatedKeys(&config);
    EXPECT_TRUE(log.Empty());
}

TEST(DeprecatedKeys, TableHasNoRunTogetherJunkName)
{
    // Every old name is a real key: it lies under one of the configuration's top-level groups and
    // appears once.
    const std::set<std::string> groups{"calc",       "environment", "numerical", "platforms",
                                       "simulation", "sonars",      "targets",   "tl"};
    std::set<std::string> seen;
    for (const auto& rename : talv::config::DeprecatedKeyTable())
    {
        const std::string old = rename.m_OldName;
        EXPECT_TRUE(groups.count(old.substr(0, old.find('.'))) == 1) << old;
        EXPECT_TRUE(seen.insert(old).second) << old;
        EXPECT_EQ(old.find("target_list"), std::string::npos) << old;
    }
    EXPECT_EQ(seen.size(), 29u);
}

TEST(NormalizeConfig, MovesOldKeysToCurrentNames)
{
    Config c = ConfigFromText(
        "sonars = { projector = { freq = 200000.0; pos = [1, 2, 3]; }; };"
        "environment = { bottom = { bathymetry = { file = \"a.txt\"; filename = \"b.txt\"; }; }; };");
    EXPECT_TRUE(talv::config::NormalizeConfig(&c));
    EXPECT_EQ(c.GetKeyFloat("sonars.projector.frequency"), 200000.0);
    EXPECT_FALSE(c.KeyExists("sonars.projector.freq"));
    // A list of integers is moved through the list-of-doubles form.
    EXPECT_EQ(c.GetKeyType("sonars.projector.position"), 5);
    EXPECT_EQ(c.GetKeyFloatVector("sonars.projector.position"), std::vector<double>({1.0, 2.0, 3.0}));
    EXPECT_FALSE(c.KeyExists("sonars.projector.pos"));
    // The first old name present supplies the value; the later one is deleted.
    EXPECT_EQ(c.GetKeyString("environment.bottom.bathymetry.infile"), std::string("a.txt"));
    EXPECT_FALSE(c.KeyExists("environment.bottom.bathymetry.filename"));
}

TEST(NormalizeConfig, ExistingCurrentKeyWins)
{
    Config c = ConfigFromText("sonars = { receiver = { fs = 1.0; sample_frequency = 2.0; }; };");
    EXPECT_TRUE(talv::config::NormalizeConfig(&c));
    EXPECT_EQ(c.GetKeyFloat("sonars.receiver.sample_frequency"), 2.0);
    EXPECT_FALSE(c.KeyExists("sonars.receiver.fs"));
}

TEST(NormalizeConfig, GroupUnderAnOldNameStopsTheRenaming)
{
    Config c = ConfigFromText("calc = { target = { a = 1; }; }; tl = { dim = 2; };");
    EXPECT_FALSE(talv::config::NormalizeConfig(&c));
    EXPECT_TRUE(c.KeyExists("calc.target.a"));
    EXPECT_TRUE(c.KeyExists("tl.dim")) << "later pairs are not applied";
    EXPECT_FALSE(c.KeyExists("tl.dimension"));
}

TEST(RenameKeySafe, RefusesWithoutChangingAnything)
{
    Config c = ConfigFromText("a = 1; b = 2; g = { x = 1; };");
    EXPECT_FALSE(talv::config::RenameKeySafe(&c, "missing", "n"));
    EXPECT_FALSE(talv::config::RenameKeySafe(&c, "a", "b"));
    EXPECT_FALSE(talv::config::RenameKeySafe(&c, "g", "n"));
    EXPECT_EQ(c.GetKeyInt("a"), 1);
    EXPECT_EQ(c.GetKeyInt("b"), 2);
    EXPECT_FALSE(c.KeyExists("n"));

    EXPECT_TRUE(talv::config::RenameKeySafe(&c, "a", "deep.n"));
    EXPECT_EQ(c.GetKeyInt("deep.n"), 1);
    EXPECT_FALSE(c.KeyExists("a"));
}

TEST(DeprecatedKeys, OldNamesOfACurrentKey)
{
    EXPECT_EQ(talv::config::DeprecatedNamesOf("sonars.receiver.sample_frequency"),
              std::vector<std::string>({"sonars.receiver.fs", "sonars.receiver.sample_freq"}));
    EXPECT_TRUE(talv::config::DeprecatedNamesOf("sonars.receiver.fs").empty());
}

TEST(DeprecatedKeys, GivenNameIsTheCurrentNameElseTheFirstOldNamePresent)
{
    const std::string infile = "environment.bottom.bathymetry.infile";
    struct SCase
    {
        const char* m_Text;
        const char* m_Given;
    };
    const SCase cases[] = {
        {"", "environment.bottom.bathymetry.infile"},
        {"environment = { bottom = { bathymetry = { file = \"a.txt\"; }; }; };", "environment.bottom.bathymetry.file"},
        {"environment = { bottom = { bathymetry = { filename = \"a.txt\"; }; }; };",
         "environment.bottom.bathymetry.filename"},
        // Both old names: the first of the table.
        {"environment = { bottom = { bathymetry = { filename = \"a.txt\"; file = \"b.txt\"; }; }; };",
         "environment.bottom.bathymetry.file"},
        // The current name wins over any old one.
        {"environment = { bottom = { bathymetry = { file = \"a.txt\"; infile = \"b.txt\"; }; }; };",
         "environment.bottom.bathymetry.infile"},
    };
    for (const SCase& c : cases)
    {
        const Config config = ConfigFromText(c.m_Text);
        EXPECT_EQ(talv::config::GivenName(config, infile), c.m_Given) << c.m_Text;
    }
    // A key without old names is its own name, given or not.
    EXPECT_EQ(talv::config::GivenName(ConfigFromText(""), "noise.seed"), "noise.seed");
}

// Two names of one key given together: the run reads the one its reader takes first and the other is
// set aside, named once with the one taken; a name given alone, or a current name alone, is left as it is.
TEST(DeprecatedKeys, OtherNameGivenBesideTheOneTakenIsSetAside)
{
    struct SCase
    {
        const char* m_Text;
        std::vector<std::string> m_Aside; // the keys set aside
        const char* m_Taken;              // the name taken beside them
    };
    const SCase cases[] = {
        {"platforms = { num_pings = 1; npings = 0; };", {"platforms.npings"}, "platforms.num_pings"},
        {"platforms = { npings = 2; };", {}, "platforms.npings"},
        {"platforms = { projector = { num_pings = 1; npings = 2; }; };",
         {"platforms.projector.npings"},
         "platforms.projector.num_pings"},
        // Two old names beside the current one: both set aside.
        {"environment = { bottom = { bathymetry = { infile = \"a\"; file = \"b\"; filename = \"c\"; }; }; };",
         {"environment.bottom.bathymetry.file", "environment.bottom.bathymetry.filename"},
         "environment.bottom.bathymetry.infile"},
        // The receiver's sample frequency is read under its oldest name first.
        {"sonars = { receiver = { sample_frequency = 1.0; fs = 2.0; }; };",
         {"sonars.receiver.sample_frequency"},
         "sonars.receiver.fs"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        const Config config = ConfigFromText(c.m_Text);
        talv::config::SetAsideOtherNamesGiven(config);
        // Choosing between the names reads none of them: a name the run then leaves idle is still named
        // as not used.
        EXPECT_FALSE(config.WasKeyRead(c.m_Taken));
        for (const std::string& key : c.m_Aside)
            EXPECT_FALSE(config.WasKeyRead(key)) << key;
        EXPECT_TRUE(config.KeyExists(c.m_Taken));
        for (const std::string& key : c.m_Aside)
        {
            EXPECT_FALSE(config.KeyExists(key)) << key;
            EXPECT_EQ(config.SetAsideWarning(key), "Configuration file - " + key +
                                                       " is not used: " + c.m_Taken +
                                                       ", another name of it, is given and taken");
        }
        EXPECT_TRUE(config.SetAsideWarning(c.m_Taken).empty());
    }
}
