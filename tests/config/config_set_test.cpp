// Writing and deleting keys of the configuration store.

#include "config/Config.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

using talv::config::Config;
using talv::config::ConfigValue;
using talv::test::LogCapture;

// A dotted key names a path. Groups missing on the way are created, and the scalar setters store
// the path in lower case, so Sonar.NPings is listed as sonar.npings.
TEST(ConfigSet, ScalarSetterCreatesGroupsAndLowerCasesTheKey)
{
    Config c;
    ASSERT_TRUE(c.SetKeyInt("Sonar.NPings", 5));
    EXPECT_EQ(c.GetKeyInt("sonar.npings"), 5);
    EXPECT_EQ(c.GetAllKeys().at(0).first, "sonar.npings");

    ASSERT_TRUE(c.SetKeyString("a.b.c", "deep"));
    EXPECT_EQ(c.GetKeyString("a.b.c"), std::string("deep"));
    // KeyExists is true for groups as well as values, while GetKeyType gives an answer for values
    // alone. Use the two together to tell a group from a missing key.
    EXPECT_TRUE(c.KeyExists("a.b"));
    EXPECT_FALSE(c.GetKeyType("a.b")) << "a.b is a group";
}

TEST(ConfigSet, SetKeyOverloadsForwardToTheTypedSetters)
{
    Config c;
    ASSERT_TRUE(c.SetKey("b", true));
    ASSERT_TRUE(c.SetKey("i", 3));
    ASSERT_TRUE(c.SetKey("d", 0.5));
    // A literal needs an overload of its own: C++ prefers turning a char pointer into bool over
    // building a std::string, so without it this call would store true.
    ASSERT_TRUE(c.SetKey("cs", "literal"));
    ASSERT_TRUE(c.SetKey("s", std::string("text")));
    ASSERT_TRUE(c.SetKey("p", Eigen::Vector3d(1, 2, 3)));
    // The type numbers are 0 for bool, 1 for int and 2 for floating point; a matrix gives 5, as
    // checked further down.
    EXPECT_EQ(c.GetKeyType("b"), 0);
    EXPECT_EQ(c.GetKeyType("i"), 1);
    EXPECT_EQ(c.GetKeyType("d"), 2);
    EXPECT_EQ(c.GetKeyString("cs"), std::string("literal"));
    EXPECT_EQ(c.GetKeyString("s"), std::string("text"));
    EXPECT_EQ(c.GetKeyVector3D("p"), Eigen::Vector3d(1, 2, 3));
}

TEST(ConfigSet, FloatIntoLoadedIntegerIsTruncatedButReplacesInAFreshStore)
{
    Config loaded;
    ASSERT_TRUE(loaded.LoadConfigFromString("a = 1;"));
    ASSERT_TRUE(loaded.SetKeyFloat("a", 2.7));
    EXPECT_EQ(loaded.GetKeyType("a"), 1);
    EXPECT_EQ(loaded.GetKeyInt("a"), 2);

    Config fresh;
    ASSERT_TRUE(fresh.SetKeyInt("a", 1));
    ASSERT_TRUE(fresh.SetKeyFloat("a", 2.7));
    EXPECT_EQ(fresh.GetKeyType("a"), 2);
    EXPECT_EQ(fresh.GetKeyFloat("a"), 2.7);
}

// A bool over a loaded integer changes the type, unlike the floating-point number in the test
// above, which is fitted to the integer.
TEST(ConfigSet, SettingOfAnotherKindIsReplaced)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("a = 1; g = { x = 1; y = 2; };"));
    ASSERT_TRUE(c.SetKeyBool("a", true));
    EXPECT_EQ(c.GetKeyType("a"), 0);
    EXPECT_EQ(c.GetKeyBool("a"), true);
    ASSERT_TRUE(c.SetKeyString("g", "flat")); // a leaf over a group replaces the whole group
    EXPECT_EQ(c.GetKeyString("g"), std::string("flat"));
    EXPECT_FALSE(c.KeyExists("g.x"));
}

// The number a cannot have members, and it is not replaced by a group to make room for a.b. The
// scalar, vector and matrix setters all refuse and leave a at 1.
TEST(ConfigSet, WritingThroughANonGroupFails)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("a = 1;"));
    LogCapture log;
    EXPECT_FALSE(c.SetKeyInt("a.b", 2));
    EXPECT_FALSE(c.SetKeyFloatVector("a.b", {1.0}));
    EXPECT_FALSE(c.SetKeyMatrix("a.b", Eigen::MatrixXd::Ones(1, 1)));
    EXPECT_EQ(c.GetKeyInt("a"), 1);
    // At least one warning for each refused call; further ones are allowed.
    EXPECT_GE(log.Count(talv::eLogType::Warning), 3);
}

// Two kinds of bad key are refused: one with an empty part, which fails when the key is split, and
// one with a part that is no valid libconfig name, wherever in the path it stands.
TEST(ConfigSet, InvalidKeysAreRefused)
{
    Config c;
    LogCapture log;
    EXPECT_FALSE(c.SetKeyInt("a..b", 1));
    EXPECT_TRUE(log.HasError("Splitting key value failed"));
    EXPECT_FALSE(c.SetKeyInt(".a", 1));
    EXPECT_FALSE(c.SetKeyInt("", 1));
    EXPECT_FALSE(c.SetKeyInt("1bad", 1)); // libconfig names start with a letter
    EXPECT_FALSE(c.SetKeyInt("g.2x", 1));
    // The store need not be empty at this point: whether the failed g.2x leaves a group g behind
    // is left open, and it is enough that 1bad is absent.
    EXPECT_TRUE(c.IsEmpty() || !c.KeyExists("1bad"));
    EXPECT_TRUE(c.SetKeyInt("a.b.", 4)) << "a trailing dot adds no component";
    EXPECT_EQ(c.GetKeyInt("a.b"), 4);
    EXPECT_TRUE(c.SetKeyInt("a.b.", 5)) << "also when the key exists";
    EXPECT_EQ(c.GetKeyInt("a.b"), 5);
    EXPECT_TRUE(c.SetKeyString("a.b.", "text")) << "or holds another kind";
    EXPECT_EQ(c.GetKeyString("a.b."), std::string("text"));
}

// An empty result means failure and comes with an error. An empty part in the middle or an empty
// key fails, while a separator at the end is ignored, so a.b. gives the same parts as a.b.
TEST(ConfigSet, SplitKeys)
{
    // The separator is a regular expression. A bare dot would match any character, hence the
    // escaped dot inside a class.
    EXPECT_EQ(talv::config::SplitKeys("a.b.c", "[\\.]"), (std::deque<std::string>{"a", "b", "c"}));
    EXPECT_EQ(talv::config::SplitKeys("single", "[\\.]"), (std::deque<std::string>{"single"}));
    EXPECT_EQ(talv::config::SplitKeys("a.b.", "[\\.]"), (std::deque<std::string>{"a", "b"}));
    LogCapture log;
    EXPECT_TRUE(talv::config::SplitKeys("a..b", "[\\.]").empty());
    EXPECT_TRUE(talv::config::SplitKeys("", "[\\.]").empty());
    EXPECT_EQ(log.Count(talv::eLogType::Error), 2);
}

// Nothing to store is an error and does not act as a deletion: v still holds {1, 2} after the
// refused write.
TEST(ConfigSet, EmptyVectorsAndMatricesAreRefused)
{
    Config c;
    ASSERT_TRUE(c.SetKeyIntVector("v", {1, 2}));
    LogCapture log;
    EXPECT_FALSE(c.SetKeyIntVector("v", {}));
    EXPECT_FALSE(c.SetKeyFloatVector("w", {}));
    EXPECT_FALSE(c.SetKeyComplexVector("z", {}));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 3);
    EXPECT_TRUE(log.HasError("Config - Vector size is 0"));
    // Zero rows by four columns still makes zero elements, so one empty dimension is enough for
    // the refusal.
    EXPECT_FALSE(c.SetKeyMatrix("m", Eigen::MatrixXd(0, 4)));
    EXPECT_TRUE(log.HasError("Config - Matrix size is 0"));
    EXPECT_EQ(c.GetKeyIntVector("v"), (std::vector<int>{1, 2})) << "the store is not touched";
    EXPECT_FALSE(c.KeyExists("w"));
    EXPECT_FALSE(c.KeyExists("m"));
}

TEST(ConfigSet, VectorsAndMatricesReadBackUnchanged)
{
    Config c;
    Eigen::MatrixXd m(2, 3);
    // Eigen fills row by row: the first row is 1, 2, 3 and the second 4, 5, 6.5.
    m << 1, 2, 3, 4, 5, 6.5;
    ASSERT_TRUE(c.SetKeyMatrix("m", m));
    EXPECT_EQ(c.GetKeyMatrix("m"), m);
    EXPECT_EQ(c.GetKeyType("m"), 5);

    ASSERT_TRUE(c.SetKeyVector3D("p", Eigen::Vector3d(0.1, -2, 3e5)));
    EXPECT_EQ(c.GetKeyVector3D("p"), Eigen::Vector3d(0.1, -2, 3e5));

    const std::vector<std::complex<double>> z{{1, -2}, {0.5, 4}};
    ASSERT_TRUE(c.SetKeyComplexVector("z", z));
    EXPECT_EQ(c.GetKeyComplexVector("z"), z);
    // Complex numbers are stored flat, real part before imaginary part, so two of them read back
    // as four plain numbers: 1, -2, 0.5, 4.
    EXPECT_EQ(c.GetKeyFloatVector("z"), (std::vector<double>{1, -2, 0.5, 4}));

    ASSERT_TRUE(c.SetKeyFloatVector("Upper.Case", {1.5}));
    EXPECT_TRUE(c.GetKeyFloatVector("Upper.Case")) << "vector setters keep the key as given";
}

// Each alternative of the variant has to reach the setter of its own type. Comparing whole
// variants afterwards checks the type along with the value, so an int stored as a double would not
// pass.
TEST(ConfigSet, SetKeyVariantDispatchesOnTheAlternative)
{
    Eigen::MatrixXd m(1, 2);
    m << 3, 4;
    const std::vector<std::pair<std::string, ConfigValue>> values = {{"b", true},
                                                                     {"i", 7},
                                                                     {"d", 1.25},
                                                                     {"s", std::string("x")},
                                                                     {"vi", std::vector<int>{1, 2}},
                                                                     {"vd", std::vector<double>{0.5}},
                                                                     {"m", m}};
    Config c;
    for (const auto& [key, value] : values)
        ASSERT_TRUE(c.SetKeyVariant(key, value)) << key;
    const auto all = c.GetAllKeys();
    // The sizes must agree before the loop, which indexes both lists with the same k. It also
    // relies on GetAllKeys listing the keys in the order they were set.
    ASSERT_EQ(all.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        EXPECT_EQ(all[k].first, values[k].first);
        EXPECT_TRUE(all[k].second == values[k].second) << values[k].first;
    }
}

// DeleteKey treats a missing key as a failure with a warning; DeleteKeyIfExists takes it as done,
// returns true and logs nothing.
TEST(ConfigSet, DeleteKeys)
{
    Config c;
    ASSERT_TRUE(
        c.LoadConfigFromString("a = 1; g = { x = 1; h = { y = 2; }; }; pre = { one = 1; two = 2; }; k = 3;"));
    {
        LogCapture log;
        EXPECT_FALSE(c.DeleteKey("nothere"));
        ASSERT_EQ(log.Count(talv::eLogType::Warning), 1);
        // rfind with start position 0 can match at the very beginning only, so this tests how the
        // entry starts and leaves the rest of it free.
        EXPECT_EQ(log.Entries()[0].second.rfind("Configuration file - Could not delete key nothere", 0), 0u);
    }
    {
        LogCapture log;
        EXPECT_TRUE(c.DeleteKeyIfExists("nothere"));
        EXPECT_TRUE(log.Empty());
    }
    EXPECT_TRUE(c.DeleteKey("A"));
    EXPECT_FALSE(c.KeyExists("a"));
    EXPECT_TRUE(c.DeleteKey("g")); // a group goes with everything below it
    EXPECT_FALSE(c.KeyExists("g.h.y"));
    EXPECT_TRUE(c.DeleteKeyIfExists("k"));
    EXPECT_FALSE(c.KeyExists("k"));

    // The prefix is matched without regard to case and includes the dot, so pre.one and pre.two go
    // while the group pre itself does not match.
    talv::config::DeleteKeysBeginningWith(&c, "PRE.");
    EXPECT_FALSE(c.KeyExists("pre.one"));
    EXPECT_FALSE(c.KeyExists("pre.two"));
    EXPECT_TRUE(c.KeyExists("pre")) << "emptied groups stay";
}

// Keys are found without walking each group's members; what is found must follow every change of the
// tree: members added, replaced by another kind, deleted with what lies below them, the tree emptied,
// loaded or copied.
TEST(ConfigSet, KeysAreFoundAfterEveryChangeOfTheTree)
{
    // One change of the tree and what must be found after it. A step works on the tree left by the
    // steps before, so their order matters.
    struct SStep
    {
        const char* m_Name;
        std::function<void(Config&)> m_Change;
        // Keys and whether each is found afterwards.
        std::vector<std::pair<const char*, bool>> m_Found;
    };
    const std::vector<SStep> steps = {
        {"groups made on the way",
         [](Config& c) { c.SetKeyInt("a.b.c", 1); },
         {{"a", true}, {"a.b", true}, {"a.b.c", true}, {"a.b.", true}, {"a..b", false}, {".a", false}}},
        {"group replaced by a number",
         [](Config& c) { c.SetKeyFloat("a.b", 2.5); },
         {{"a.b", true}, {"a.b.c", false}}},
        {"number replaced by a list",
         [](Config& c) {
             c.SetKeyIntVector("a.b", {1, 2});
         },
         {{"a.b", true}}},
        {"list under a trailing dot replaced by a string",
         [](Config& c) { c.SetKeyString("a.b.", "s"); },
         {{"a.b", true}, {"a.b.", true}}},
        {"group deleted with its members",
         [](Config& c) { c.DeleteKey("a"); },
         {{"a", false}, {"a.b", false}}},
        {"made again after its deletion",
         [](Config& c) { c.SetKeyBool("a.b.d", true); },
         {{"a.b.d", true}, {"a.b.c", false}}},
        {"emptied", [](Config& c) { c.Clear(); }, {{"a", false}, {"a.b.d", false}}},
        {"loaded",
         [](Config& c) { c.LoadConfigFromString("A = { B = 3; };\nm = ((1, 2), (3, 4));\n"); },
         {{"a.b", true}, {"A.B", true}, {"m", true}}},
        {"copied", [](Config& c) { c = Config(c); }, {{"a.b", true}, {"m", true}, {"x", false}}},
    };
    // One store goes through every step, so a lookup entry left over from an earlier step would
    // show. After a.b.d is made again, for example, a.b.c from the deleted tree must stay unknown.
    Config c;
    for (const SStep& step : steps)
    {
        SCOPED_TRACE(step.m_Name);
        step.m_Change(c);
        for (const auto& [key, bFound] : step.m_Found)
            EXPECT_EQ(c.KeyExists(key), bFound) << key;
    }
    // Finding a key does not prove that it leads to the right setting, so values are read from the
    // final copy too: 3 from the loaded text, and 1 + 2 + 3 + 4 = 10 for the matrix.
    EXPECT_EQ(c.GetKeyInt("a.b"), 3);
    EXPECT_EQ(c.GetKeyMatrix("m", 2)->sum(), 10.0);
}
