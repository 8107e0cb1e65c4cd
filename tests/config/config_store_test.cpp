// Reading the configuration store: typed getters, alias lists and the classification of settings.

#include "config/Config.h"
#include "core/DateTime.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::config::Config;
using talv::config::ConfigValue;
using talv::test::LogCapture;

// Config is not copyable; build in place.
#define LOADED(name, text)                                                                                   \
    Config name;                                                                                             \
    ASSERT_TRUE(name.LoadConfigFromString(text))

TEST(ConfigStore, ScalarGettersAcceptTheirKindsAndRefuseOthers)
{
    LOADED(c, "n = 5; x = 2.7; w = 3.0; b = true; s = \"text\"; g = { i = 1; };");
    LogCapture log;
    EXPECT_EQ(c.GetKeyFloat("n"), 5.0);
    EXPECT_EQ(c.GetKeyInt("n"), 5);
    EXPECT_EQ(c.GetKeyInt("w"), 3); // a loaded store converts a whole number written with a point
    EXPECT_FALSE(c.GetKeyInt("x")) << "a fraction is not cut to its whole part";
    EXPECT_EQ(c.GetKeyFloat("x"), 2.7);
    EXPECT_EQ(c.GetKeyBool("b"), true);
    EXPECT_EQ(c.GetKeyString("s"), std::string("text"));
    EXPECT_FALSE(c.GetKeyBool("n"));
    EXPECT_FALSE(c.GetKeyString("n"));
    EXPECT_FALSE(c.GetKeyInt("s"));
    EXPECT_FALSE(c.GetKeyFloat("b"));
    EXPECT_FALSE(c.GetKeyInt("g"));
    EXPECT_FALSE(c.GetKeyInt("missing"));
    EXPECT_FALSE(c.GetKeyInt("n.deeper"));
    EXPECT_EQ(c.GetKeyInt("G.I"), 1); // scalar getters lower-case their key
    EXPECT_TRUE(log.Empty()) << "getters log nothing in a silent store";
}

TEST(ConfigStore, FractionReadAsAWholeNumberIsRefusedWithItsReason)
{
    LOADED(c,
           "x = -2.7; half = 0.5; neg = -4.0; big = 1e30; v = (1, 2.5); w = [1.0, 2.0]; m = (1.0, \"2 m\");"
           " later = 8.5;");
    EXPECT_FALSE(c.GetKeyInt("x"));
    EXPECT_FALSE(c.GetKeyInt("half"));
    EXPECT_EQ(c.GetKeyInt("neg"), -4);
    EXPECT_FALSE(c.GetKeyInt("big")) << "a float outside the int range is refused, not wrapped";
    EXPECT_FALSE(c.GetKeyIntVector("v"));
    EXPECT_EQ(c.GetKeyIntVector("w"), (std::vector<int>{1, 2}));
    EXPECT_FALSE(c.GetKeyFloatVector("m"));
    // A fraction refused as a whole number and then taken as a number is readable.
    EXPECT_FALSE(c.GetKeyInt("later"));
    EXPECT_EQ(c.GetKeyFloat("later"), 8.5);

    const std::vector<std::pair<std::string, std::string>> expected{
        {"big", "1e+30"}, {"half", "0.5"}, {"m", "a list of 2"}, {"v", "a list of 2"}, {"x", "-2.7"}};
    EXPECT_EQ(c.UnreadableKeys(), expected);
    EXPECT_EQ(c.UnreadableReason("x"), "is not a whole number");
    EXPECT_EQ(c.UnreadableReason("HALF"), "is not a whole number");
    EXPECT_EQ(c.UnreadableReason("v"), "has an element that is not a whole number");
    EXPECT_EQ(c.UnreadableReason("m"), "has an element that is not a number");
    EXPECT_EQ(c.UnreadableReason("big"), "") << "out of range: the form says it";
}

TEST(ConfigStore, NeverLoadedStoreDoesNotConvertFloatsToInts)
{
    Config c;
    ASSERT_TRUE(c.SetKeyFloat("x", 2.7));
    ASSERT_TRUE(c.SetKeyInt("n", 5));
    EXPECT_FALSE(c.GetKeyInt("x"));
    EXPECT_EQ(c.GetKeyFloat("n"), 5.0); // integer fallback
    EXPECT_FALSE(static_cast<bool>(c));
}

TEST(ConfigStore, VerboseStoreReportsMissingKeys)
{
    Config c;
    {
        LogCapture log;
        EXPECT_FALSE(c.GetKeyInt("Missing.Key"));
        EXPECT_TRUE(log.Empty());
    }
    c.SetIsVerbose(true);
    LogCapture log;
    EXPECT_FALSE(c.GetKeyInt("Missing.Key"));
    EXPECT_TRUE(log.HasWarning("Configuration file - No key missing.key found"));

    // In a loaded store an integer is a valid float: no wrong-format warning on the way.
    Config loaded;
    ASSERT_TRUE(loaded.LoadConfigFromString("n = 5;"));
    loaded.SetIsVerbose(true);
    LogCapture quiet;
    EXPECT_EQ(loaded.GetKeyFloat("n"), 5.0);
    EXPECT_TRUE(quiet.Empty());
}

TEST(ConfigStore, VectorGettersUseTheKeyAsGiven)
{
    LOADED(c, "Sonars = { Receiver = { NElem = 4; Position = (1.0, 2.0, 3.0); }; };");
    EXPECT_EQ(c.GetKeyInt("Sonars.Receiver.NElem"), 4);
    EXPECT_FALSE(c.GetKeyFloatVector("Sonars.Receiver.Position"));
    EXPECT_EQ(c.GetKeyFloatVector("sonars.receiver.position"), (std::vector<double>{1, 2, 3}));
}

TEST(ConfigStore, VectorGetters)
{
    LOADED(c, "vi = (1, 2); vd = (1, 2.5); one = 7; s = \"x\";");
    EXPECT_EQ(c.GetKeyIntVector("vi"), (std::vector<int>{1, 2}));
    EXPECT_EQ(c.GetKeyFloatVector("vi"), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(c.GetKeyFloatVector("vd"), (std::vector<double>{1.0, 2.5}));
    EXPECT_FALSE(c.GetKeyFloatVector("one")) << "a scalar has no elements";
    EXPECT_FALSE(c.GetKeyIntVector("s"));
    EXPECT_FALSE(c.GetKeyFloatVector("missing"));

    Config raw; // no automatic conversion: floats do not read as ints
    ASSERT_TRUE(raw.SetKeyFloatVector("v", {1.5, 2.0}));
    EXPECT_FALSE(raw.GetKeyIntVector("v"));
    ASSERT_TRUE(raw.SetKeyIntVector("w", {3, 4}));
    EXPECT_EQ(raw.GetKeyFloatVector("w"), (std::vector<double>{3.0, 4.0}));
}

TEST(ConfigStore, Vector3DAndComplexVector)
{
    LOADED(c, "p = (1.5, -2, 3); q = (1, 2); z = (1, 2, 3, 4); odd = (1, 2, 3);");
    LogCapture log;
    auto p = c.GetKeyVector3D("p");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, Eigen::Vector3d(1.5, -2, 3));
    EXPECT_FALSE(c.GetKeyVector3D("q"));
    EXPECT_TRUE(log.HasError("q should be a three-dimensional vector"));
    EXPECT_FALSE(c.GetKeyVector3D("missing"));

    auto z = c.GetKeyComplexVector("z");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->size(), 2u);
    EXPECT_EQ((*z)[0], std::complex<double>(1, 2));
    EXPECT_EQ((*z)[1], std::complex<double>(3, 4));
    EXPECT_FALSE(c.GetKeyComplexVector("odd"));
    EXPECT_TRUE(log.HasError("Config key odd is not the correct size for a complex vector"));
}

TEST(ConfigStore, MatrixGetters)
{
    LOADED(c, "m = ((1, 2, 3), (4, 5, 6)); v = (1, 2, 3, 4, 5, 6); w = (1, 2, 3, 4); s = 5;");
    Eigen::MatrixXd expected(2, 3);
    expected << 1, 2, 3, 4, 5, 6;
    LogCapture log;

    EXPECT_EQ(c.GetKeyMatrix("m"), expected);
    EXPECT_EQ(c.GetKeyMatrix("m", 3), expected);
    EXPECT_FALSE(c.GetKeyMatrix("m", 2));
    EXPECT_TRUE(log.HasError("Matrix in config key m has the wrong dimensions (3 instead of 2)"));

    auto row = c.GetKeyMatrix("v");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->rows(), 1);
    EXPECT_EQ(row->cols(), 6);
    EXPECT_EQ(c.GetKeyMatrix("v", 3), expected); // a flat list is cut into rows of 3
    EXPECT_FALSE(c.GetKeyMatrix("w", 3));
    EXPECT_TRUE(
        log.HasError("Matrix in config key w has the wrong number of elements (must be divisible by 3)"));
    EXPECT_FALSE(c.GetKeyMatrix("s"));
    EXPECT_FALSE(c.GetKeyMatrix("missing"));
}

TEST(ConfigStore, GetKeyTypeGivesTheValueIndex)
{
    LOADED(c, "b = false; i = 1; f = 1.5; s = \"x\"; v = (1, 2); g = { x = 1; };");
    EXPECT_EQ(c.GetKeyType("b"), 0);
    EXPECT_EQ(c.GetKeyType("i"), 1);
    EXPECT_EQ(c.GetKeyType("f"), 2);
    EXPECT_EQ(c.GetKeyType("s"), 3);
    EXPECT_EQ(c.GetKeyType("v"), 5);
    EXPECT_FALSE(c.GetKeyType("g"));
    EXPECT_FALSE(c.GetKeyType("missing"));
    EXPECT_TRUE(c.KeyExists("G"));
    EXPECT_TRUE(c.KeyExists("g.X"));
    EXPECT_FALSE(c.KeyExists("g.y"));
    EXPECT_FALSE(c.KeyExists(""));
}

TEST(ConfigStore, AliasListsPreferTheCurrentNameAndPassOverRefusedKinds)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"old = { name = 2.0; };", 2.0},                          // only the old name
        {"new = { name = 1.0; }; old = { name = 2.0; };", 1.0},   // both: the current name wins
        {"new = { name = \"x\"; }; old = { name = 3.5; };", 3.5}, // refused kind passed over
        {"other = 1;", std::nullopt},                             // neither
    };
    for (const Case& tc : cases)
    {
        Config c;
        ASSERT_TRUE(c.LoadConfigFromString(tc.text));
        EXPECT_EQ(c.GetKey<double>("new.name", "old.name"), tc.expected) << tc.text;
        EXPECT_EQ(c.GetKeyDefault(-1.0, "new.name", std::string("old.name")), tc.expected.value_or(-1.0))
            << tc.text;
    }
}

TEST(ConfigStore, GetKeyCoversEveryResultType)
{
    LOADED(c, "b = true; i = 3; d = 0.25; s = \"str\"; p = (1, 2, 3); vi = (4, 5);");
    EXPECT_EQ(c.GetKey<bool>("b"), true);
    EXPECT_EQ(c.GetKey<int>("i"), 3);
    EXPECT_EQ(c.GetKey<double>("d"), 0.25);
    EXPECT_EQ(c.GetKey<std::string>("s"), std::string("str"));
    EXPECT_EQ(c.GetKey<Eigen::Vector3d>("p"), Eigen::Vector3d(1, 2, 3));
    EXPECT_EQ(c.GetKey<std::vector<double>>("vi"), (std::vector<double>{4, 5}));
    EXPECT_EQ(c.GetKey<std::vector<int>>("vi"), (std::vector<int>{4, 5}));
    EXPECT_EQ(c.GetKeyDefault<std::string>("dflt", "missing"), "dflt");
    EXPECT_EQ(c.GetKeyDefault(7, "missing", "i"), 3);
}

TEST(ConfigStore, FilenamesRestoreEscapes)
{
    // The parser turns \t and \n of a Windows path into TAB and line feed; the filename getter
    // gives the backslash sequences back.
    LOADED(c, "f = \"C:\\temp\\new\"; g = \"plain/name.txt\";");
    EXPECT_EQ(c.GetKeyString("f"), std::string("C:\temp\new")); // TAB, line feed
    EXPECT_EQ(c.GetKeyFilenameNoCheck("f"), std::string("C:\\temp\\new"));
    EXPECT_EQ(c.GetKeyFilenameNoCheck("missing", "g"), std::string("plain/name.txt"));
    EXPECT_EQ(talv::config::ReplaceEscapes("a\tb\nc\fd\re"), "a\\tb\\nc\\fd\\re");
}

TEST(ConfigStore, FilenameCheckReportsMissingFiles)
{
    Config c;
    ASSERT_TRUE(c.SetKeyString("exists", TALV_TEST_DATA_DIR));
    ASSERT_TRUE(c.SetKeyString("gone", "no/such/file.cfg"));
    LogCapture log;
    EXPECT_EQ(c.GetKeyFilenameCheck("exists", true), std::string(TALV_TEST_DATA_DIR));
    EXPECT_FALSE(c.GetKeyFilenameCheck("gone", true));
    EXPECT_TRUE(log.HasError("File or folder no/such/file.cfg specified in key gone does not exist"));
    EXPECT_FALSE(c.GetKeyFilenameCheck("gone", false));
    EXPECT_TRUE(log.HasWarning("File or folder no/such/file.cfg specified in key gone does not exist"));

    // A name too long for the file system cannot be looked up; the getter still only reports it.
    const std::string tooLong(5000, 'n');
    ASSERT_TRUE(c.SetKeyString("long", tooLong));
    EXPECT_FALSE(c.GetKeyFilenameCheck("long", true));
    EXPECT_TRUE(log.HasError("File or folder " + tooLong + " specified in key long does not exist"));
}

TEST(ConfigStore, ClassificationOfLists)
{
    // key, configuration text, expected value (index and content)
    Eigen::MatrixXd m23(2, 3);
    m23 << 1, 2, 3, 4, 5, 6;
    Eigen::MatrixXd m22(2, 2);
    m22 << 1, 2.5, 3, 4;
    struct Case
    {
        const char* text;
        ConfigValue expected;
    };
    const Case cases[] = {
        {"v = (1, 2.5);", std::vector<double>{1.0, 2.5}},
        {"v = (1, 2);", std::vector<int>{1, 2}},
        {"v = [1, 2, 3];", std::vector<int>{1, 2, 3}},
        {"v = ((1, 2), (3, 4, 5, 6));", m23},                 // ragged rows, divisible count: matrix
        {"v = ((1, 2), (3));", std::vector<double>{1, 2, 3}}, // not divisible: flat vector
        {"v = ([1.0, 2.5], [3.0, 4.0]);", m22},
        {"v = (1, (2, 3));", std::vector<double>{1, 2, 3}},
        {"v = (1, 5000000000L);", std::vector<double>{1, 5e9}}, // a wide integer is kept exact
    };
    for (const Case& tc : cases)
    {
        Config c;
        ASSERT_TRUE(c.LoadConfigFromString(tc.text)) << tc.text;
        const auto all = c.GetAllKeys();
        ASSERT_EQ(all.size(), 1u) << tc.text;
        EXPECT_EQ(all[0].first, "v");
        EXPECT_EQ(all[0].second.index(), tc.expected.index()) << tc.text;
        EXPECT_TRUE(all[0].second == tc.expected) << tc.text;
    }
}

TEST(ConfigStore, NonNumericAndEmptyListsAreDropped)
{
    LogCapture log;
    LOADED(c,
           "s = (\"a\", \"b\"); e = (); g = { }; b = (true); keep = 1; m = { p = ((1, 2), (3, \"x\")); };");
    EXPECT_FALSE(c.KeyExists("s"));
    EXPECT_FALSE(c.KeyExists("e"));
    EXPECT_FALSE(c.KeyExists("g"));
    EXPECT_FALSE(c.KeyExists("b"));
    EXPECT_EQ(c.GetKeyInt("keep"), 1);
    EXPECT_FALSE(c.KeyExists("m.p"));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 3); // one per non-numeric list, none for empty ones
    EXPECT_TRUE(log.HasError("Configuration file - List has a non-numeric element (s)"));
    EXPECT_TRUE(log.HasError("Configuration file - List has a non-numeric element (b)"));
    // A list given with an element that is not a number, at any depth, was given all the same: a read
    // that asks for it (the KeyExists calls above) finds it unreadable, so the set-up ends on it. An
    // empty list is nothing given.
    const std::vector<std::pair<std::string, std::string>> dropped{
        {"b", "a list of 1"}, {"m.p", "a list of 2"}, {"s", "a list of 2"}};
    EXPECT_EQ(c.DroppedLists(), dropped);
    EXPECT_EQ(c.UnreadableKeys(), dropped);
    EXPECT_EQ(c.UnreadableReason("s"), "has an element that is not a number");
    // Loaded again from numbers only, the store holds nothing unreadable.
    ASSERT_TRUE(c.LoadConfigFromString("keep = 2;"));
    EXPECT_TRUE(c.UnreadableKeys().empty());
    EXPECT_TRUE(c.DroppedLists().empty());
}

TEST(ConfigStore, DroppedListIsUnreadableOnlyWhenAskedForOrAKnownKey)
{
    LogCapture log;
    LOADED(c, "notes = (\"a\", \"b\"); other = (1, \"x\"); alias = (\"y\"); "
              "targets = { Target1 = { position = (20.0, 0.5, \"10 m\"); zref = \"bottom\"; }; };");
    EXPECT_TRUE(log.HasError("Configuration file - List has a non-numeric element (notes)"));
    EXPECT_EQ(c.GetKeyString("targets.target1.zref"), std::string("bottom"));
    // Nothing asked for the unknown names: only the known one, a target's position, is unreadable.
    const std::vector<std::pair<std::string, std::string>> position{
        {"targets.target1.position", "a list of 3"}};
    EXPECT_EQ(c.UnreadableKeys(), position);
    EXPECT_EQ(c.UnreadableReason("targets.target1.position"), "has an element that is not a number");

    // Each way of asking makes a dropped key unreadable: a typed read, a presence test, an alias list
    // in which it is an older name.
    EXPECT_FALSE(c.GetKeyFloatVector("notes"));
    EXPECT_FALSE(c.KeyExists("OTHER"));
    EXPECT_EQ(c.GetKeyDefault<double>(1.5, "current", "alias"), 1.5);
    const std::vector<std::pair<std::string, std::string>> all{{"alias", "a list of 1"},
                                                               {"notes", "a list of 2"},
                                                               {"other", "a list of 2"},
                                                               {"targets.target1.position", "a list of 3"}};
    EXPECT_EQ(c.UnreadableKeys(), all);
    EXPECT_EQ(c.UnreadableReason("notes"), "has an element that is not a number");
}

TEST(ConfigStore, GetAllKeysListsLeavesInDocumentOrder)
{
    LOADED(c, "a = { b = 1; c = { }; }; z = 2.5; m = { n = { o = \"x\"; }; };");
    const auto all = c.GetAllKeys();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, "a.b");
    EXPECT_TRUE(all[0].second == ConfigValue(1));
    EXPECT_EQ(all[1].first, "z");
    EXPECT_TRUE(all[1].second == ConfigValue(2.5));
    EXPECT_EQ(all[2].first, "m.n.o");
    EXPECT_TRUE(all[2].second == ConfigValue(std::string("x")));
}

TEST(ConfigStore, ConvertVecToMatFillsRowByRow)
{
    const Eigen::MatrixXd m = talv::config::ConvertVecToMat({1, 2, 3, 4, 5, 6}, 3);
    ASSERT_EQ(m.rows(), 3);
    ASSERT_EQ(m.cols(), 2);
    EXPECT_EQ(m(0, 1), 2);
    EXPECT_EQ(m(2, 0), 5);
}

TEST(ConfigStore, EpochTimeFromSecondsOrText)
{
    LOADED(c, "t = 1.5; n = 2; d = \"2020-01-02 03:04:05\"; bad = \"yesterday\";");
    auto t = c.GetKeyEpochTime("t");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count(), 1500);
    EXPECT_EQ(c.GetKeyEpochTime("n")->count(), 2000);
    // 2020-01-01 is 1577836800 s after the epoch; one day and 3 h 4 min 5 s later
    EXPECT_EQ(c.GetKeyEpochTime("d")->count(), (1577836800LL + 86400 + 3 * 3600 + 4 * 60 + 5) * 1000);
    LogCapture log;
    EXPECT_FALSE(c.GetKeyEpochTime("bad"));
    EXPECT_TRUE(log.HasWarning("Provided yesterday in bad is invalid."));
    EXPECT_FALSE(c.GetKeyEpochTime("missing"));
}

TEST(ConfigStore, PresentKeysNoReadCouldTakeAreUnreadable)
{
    LOADED(c, "on = 1; depth = \"50 m\"; pos = [1.0, 2.0]; name = 5; model = 3; n = 4; gone = \"x\";");
    // A probe of the wrong kind followed by a read that takes the value: readable.
    EXPECT_FALSE(c.GetKeyFloat("depth"));
    EXPECT_EQ(c.GetKeyString("depth"), std::string("50 m"));
    EXPECT_FALSE(c.GetKeyString("n"));
    EXPECT_EQ(c.GetKeyInt("n"), 4);
    // Refused only, never taken.
    EXPECT_FALSE(c.GetKeyBool("on"));
    EXPECT_FALSE(c.GetKeyString("name"));
    // Taken, then refused by its reader (a list of the wrong length).
    EXPECT_FALSE(c.GetKeyVector3D("pos"));
    // Refused, then replaced by a default: the value given stays unreadable though the default reads.
    EXPECT_FALSE(c.GetKeyString("model"));
    ASSERT_TRUE(c.SetKeyString("model", "geometric"));
    EXPECT_EQ(c.GetKeyString("model"), std::string("geometric"));
    // A missing key is not unreadable.
    EXPECT_FALSE(c.GetKeyBool("missing"));

    const std::vector<std::pair<std::string, std::string>> expected{
        {"model", "3"}, {"name", "5"}, {"on", "1"}, {"pos", "a list of 2"}};
    EXPECT_EQ(c.UnreadableKeys(), expected);
    // Each is given out once to the reports, and stays unreadable.
    EXPECT_EQ(c.UnreadableKeys(true), expected);
    EXPECT_TRUE(c.UnreadableKeys(true).empty());
    EXPECT_EQ(c.UnreadableKeys(), expected);
    c.MarkUnreadable("GONE");
    EXPECT_EQ(c.UnreadableKeys(true), (std::vector<std::pair<std::string, std::string>>{{"gone", "\"x\""}}));
    // A key its reader has already reported counts, but is not given out again.
    LOADED(d, "given = \"slow\";");
    d.MarkUnreadable("given", true);
    EXPECT_EQ(d.UnreadableKeys(), (std::vector<std::pair<std::string, std::string>>{{"given", "\"slow\""}}));
    EXPECT_TRUE(d.UnreadableKeys(true).empty());
}
