// Which keys a run used, the table of known keys, the suggestions for misspelt keys, and the
// warning for keys a run never used.

#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/LoadSystem.h"
#include "config/NormalizeConfig.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using talv::config::Config;
using talv::test::LogCapture;
namespace fs = std::filesystem;

namespace
{

const char* const kTrackedText =
    "a = { i = 1; f = 2.5; b = true; s = \"x\"; v = (1, 2); m = ((1, 2), (3, 4)); };"
    "unread = 1; other = { deep = { k = 3; }; };";

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// --- Tracking ---

TEST(KeyUse, EveryKindOfReadIsRecordedAndOnlyUnreadLeavesRemain)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString(kTrackedText));
    EXPECT_EQ(c.UnusedKeys(),
              (std::vector<std::string>{"a.i", "a.f", "a.b", "a.s", "a.v", "a.m", "unread", "other.deep.k"}))
        << "nothing is read by loading";

    EXPECT_TRUE(c.GetKeyInt("A.I")); // recorded lower-cased, as the store holds it
    EXPECT_TRUE(c.GetKeyFloat("a.f"));
    EXPECT_TRUE(c.KeyExists("a.b"));
    EXPECT_TRUE(c.GetKeyType("a.s"));
    EXPECT_TRUE(c.GetKeyIntVector("a.v"));
    EXPECT_TRUE(c.GetKeyMatrix("a.m"));
    // A read of a group marks none of its keys.
    EXPECT_TRUE(c.KeyExists("other.deep"));
    EXPECT_EQ(c.UnusedKeys(), (std::vector<std::string>{"unread", "other.deep.k"}));

    // A key asked for and missing is recorded too: it was looked for.
    EXPECT_FALSE(c.GetKeyBool("not.there"));
    EXPECT_TRUE(c.WasKeyRead("not.there"));
    EXPECT_FALSE(c.WasKeyRead("unread"));
}

TEST(KeyUse, AliasListRecordsEveryNameItTried)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("g = { old = 4; newer = \"text\"; };"));
    // The current name holds a refused kind: both names are tried and both count as read.
    EXPECT_EQ(c.GetKey<int>("g.newer", "g.old"), 4);
    EXPECT_TRUE(c.WasKeyRead("g.newer"));
    EXPECT_TRUE(c.WasKeyRead("g.old"));
    EXPECT_TRUE(c.UnusedKeys().empty());

    // The first name that yields stops the list: a later alias is not read.
    Config d;
    ASSERT_TRUE(d.LoadConfigFromString("g = { old = 4; newer = 5; };"));
    EXPECT_EQ(d.GetKey<int>("g.newer", "g.old"), 5);
    EXPECT_EQ(d.UnusedKeys(), (std::vector<std::string>{"g.old"}));
}

TEST(KeyUse, SettersRecordWritesButLoadingMergingAndCopyingDoNot)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("a = 1; b = 2;"));
    EXPECT_FALSE(c.WasKeyWritten("a")) << "loading rebuilds every key without recording it";

    ASSERT_TRUE(c.SetKeyInt("B", 3));
    ASSERT_TRUE(c.SetKeyFloatVector("c.list", {1.0, 2.0}));
    EXPECT_TRUE(c.WasKeyWritten("b"));
    EXPECT_TRUE(c.WasKeyWritten("c.list"));
    EXPECT_EQ(c.UnusedKeys(), (std::vector<std::string>{"a"}));

    // Keys merged from another store (an extra file, a preset) are the user's, not the program's.
    Config extra;
    ASSERT_TRUE(extra.LoadConfigFromString("d = 4; e = { f = 5; };"));
    ASSERT_TRUE(c.AddConfigForceOverwrite(extra));
    ASSERT_TRUE(c.AddConfigNoOverwrite(extra));
    EXPECT_EQ(c.UnusedKeys(), (std::vector<std::string>{"a", "d", "e.f"}));

    // A copy starts with nothing read or written.
    Config copy(c);
    EXPECT_EQ(Sorted(copy.UnusedKeys()), (std::vector<std::string>{"a", "b", "c.list", "d", "e.f"}));

    // Reloading starts afresh.
    ASSERT_TRUE(c.LoadConfigFromString("a = 1;"));
    EXPECT_FALSE(c.WasKeyWritten("b"));
    EXPECT_EQ(c.UnusedKeys(), (std::vector<std::string>{"a"}));
}

TEST(KeyUse, ReadsFromSeveralThreadsAreAllRecorded)
{
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += "k" + std::to_string(i) + " = " + std::to_string(i) + ";";
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString(text));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&c, t]
            {
                for (int round = 0; round < 50; ++round)
                    for (int i = t; i < 64; i += 4)
                        EXPECT_EQ(c.GetKeyInt("k" + std::to_string(i)), i);
            });
    for (std::thread& th : threads)
        th.join();
    EXPECT_TRUE(c.UnusedKeys().empty());
}

// --- Suggestions ---

TEST(KnownKeys, EditDistanceCountsEachEditOnce)
{
    struct SCase
    {
        const char* a;
        const char* b;
        std::size_t distance;
    };
    const SCase cases[] = {
        {"", "", 0},           {"range", "range", 0},
        {"", "abc", 3},        {"rnage", "range", 1}, // swap
        {"rang", "range", 1},  {"rangex", "range", 1},
        {"ronge", "range", 1}, {"kitten", "sitting", 3},
        {"ca", "abc", 3},      {"propagaton", "propagation", 1},
    };
    for (const SCase& c : cases)
    {
        EXPECT_EQ(talv::config::EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(talv::config::EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(KnownKeys, MisspeltKeysAndGroupsGetTheKnownNameTheyResemble)
{
    using talv::config::SuggestGroup;
    using talv::config::SuggestKey;
    EXPECT_EQ(SuggestKey("propagation.rnage_max"), std::string("propagation.range_max"));
    EXPECT_EQ(SuggestKey("Propagation.Range_Mx"), std::string("propagation.range_max"));
    EXPECT_EQ(SuggestKey("sonars.receiver.elem_spacing"), std::string("sonars.receiver.elem_spacing_hor"));
    // A target's name is the user's: it stays as written in the suggestion.
    EXPECT_EQ(SuggestKey("targets.wreck.postion"), std::string("targets.wreck.position"));
    // Nothing close: no suggestion rather than a wild one.
    EXPECT_FALSE(SuggestKey("propagation.colour_of_the_sea"));
    EXPECT_FALSE(SuggestKey("zzz"));

    EXPECT_EQ(SuggestGroup("propagaton"), std::string("propagation"));
    EXPECT_EQ(SuggestGroup("sonars.recevier"), std::string("sonars.receiver"));
    EXPECT_EQ(SuggestGroup("environment.botom"), std::string("environment.bottom"));
    EXPECT_FALSE(SuggestGroup("weather"));
}

TEST(KnownKeys, NamesOfEveryModeAndPatternAreKnown)
{
    using talv::config::IsKnownGroup;
    using talv::config::IsKnownKey;
    EXPECT_TRUE(IsKnownKey("propagation.range_max"));
    EXPECT_TRUE(IsKnownKey("tl.recv_depth"));               // read only by transmission-loss runs
    EXPECT_TRUE(IsKnownKey("postprocess.beamformer.type")); // read only after the pings
    EXPECT_TRUE(IsKnownKey("targets.my_wreck.ts"));
    EXPECT_TRUE(IsKnownKey("config.geometry"));
    EXPECT_TRUE(IsKnownKey("platforms.receiver.num_pings"));
    EXPECT_TRUE(IsKnownKey("environment.surface.altimetry.rand_seed")); // written back by the set-up
    EXPECT_FALSE(IsKnownKey("propagation.rnage_max"));
    EXPECT_FALSE(IsKnownKey("propagation")) << "a group is not a key";
    EXPECT_FALSE(IsKnownKey("targets.ts")) << "target keys lie in a target's group";
    EXPECT_TRUE(IsKnownGroup("propagation"));
    EXPECT_TRUE(IsKnownGroup("targets.anything"));
    EXPECT_FALSE(IsKnownGroup("propagaton"));
    EXPECT_FALSE(IsKnownGroup("propagation.range_max"));
}

TEST(KnownKeys, DeprecatedNamesAndTheBuiltInPresetAreKnown)
{
    for (const talv::config::SKeyRename& rename : talv::config::DeprecatedKeyTable())
    {
        EXPECT_TRUE(talv::config::IsKnownKey(rename.m_OldName)) << rename.m_OldName;
        EXPECT_TRUE(talv::config::IsKnownKey(rename.m_NewName)) << rename.m_NewName;
    }
    for (const talv::config::ConfigPair& pair : talv::systems::SystemParamsTalvSas)
        EXPECT_TRUE(talv::config::IsKnownKey(pair.first)) << pair.first;
}

// Every full key written as a text in the program's sources must be in the table, so that a key
// added to the code is never reported to the user as a misspelling.
TEST(KnownKeys, EveryKeyNamedInTheSourcesIsKnown)
{
    std::set<std::string> topGroups;
    for (const std::string& pattern : talv::config::KnownKeyPatterns())
        topGroups.insert(pattern.substr(0, pattern.find('.')));
    // A string literal that is a dotted lower-case path, possibly a prefix ending in a dot.
    const std::regex literal(R"re("([a-z][a-z0-9_]*(\.[a-z0-9_]+)+)\.?")re");
    std::size_t checked = 0;
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(fs::path(TALV_SOURCE_DIR) / "src"))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), literal); it != std::sregex_iterator();
             ++it)
        {
            const std::string key = (*it)[1].str();
            if (topGroups.count(key.substr(0, key.find('.'))) == 0)
                continue; // a file name, a relative key, a user setting
            ++checked;
            EXPECT_TRUE(talv::config::IsKnownKey(key) || talv::config::IsKnownGroup(key))
                << key << " in " << entry.path().filename().string();
        }
    }
    EXPECT_GT(checked, 100u) << "the sources were not found or the pattern no longer matches them";
}

// --- The warning ---

TEST(UnusedKeys, OnlyUnknownNamesThatNothingReadOrWroteAreReported)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("propagation = { range_max = 30.0; rnage_max = 20.0; };"
                                       "propagaton = { range_min = 1.0; bounce_btm_max = 0; };"
                                       "tl = { recv_depth = 5; };"
                                       "sonars = { receiver = { elem_spacing = 0.02; }; };"
                                       "mystery = { read = 1; unread = 2; };"
                                       "wholly_unknown = 3;"));
    EXPECT_TRUE(c.GetKeyFloat("propagation.range_max"));
    EXPECT_TRUE(c.GetKeyInt("mystery.read"));           // read by the program: never reported
    ASSERT_TRUE(c.SetKeyInt("platforms.num_pings", 1)); // written by the program: never reported

    const std::vector<std::string> warnings = talv::config::UnusedKeyWarnings(c);
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "Configuration file - Key propagation.rnage_max was not used (did you mean "
                  "propagation.range_max?)",
                  "Configuration file - Group propagaton was not used (did you mean propagation?)",
                  // tl.recv_depth is a known name this run did not need: not reported.
                  "Configuration file - Key sonars.receiver.elem_spacing was not used (did you mean "
                  "sonars.receiver.elem_spacing_hor?)",
                  // A group the program read from is not reported as a whole.
                  "Configuration file - Key mystery.unread was not used",
                  "Configuration file - Key wholly_unknown was not used",
              }));
}

TEST(UnusedKeys, WarningsAreLoggedOncePerStore)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("propagation = { rnage_max = 20.0; };"));
    {
        LogCapture log;
        talv::config::WarnUnusedKeys(c);
        EXPECT_EQ(
            log.Texts(talv::eLogType::Warning),
            (std::vector<std::string>{"Configuration file - Key propagation.rnage_max was not used (did "
                                      "you mean propagation.range_max?)"}));
    }
    LogCapture again;
    talv::config::WarnUnusedKeys(c);
    EXPECT_TRUE(again.Empty());
}

// --- Which run types read which keys ---

TEST(RunTypeTable, EachKeyIsReadByTheRunTypesThatUseIt)
{
    using namespace talv::config;
    struct SCase
    {
        const char* m_Key;
        unsigned m_Runs;
    };
    const SCase cases[] = {
        // Read by every run type, and names the program does not know (reported as unknown instead).
        {"simulation.type", eRunAll},
        {"log.file", eRunAll},
        {"propagation.range_max", eRunAll},
        {"sonars.projector.position", eRunAll},
        {"config.extra", eRunAll},
        {"no.such.key", eRunAll},
        // The calculation switches: the echoes of an imaging run; a time series applies the signal and noise.
        {"calc.bottom_reverb", eRunImaging},
        {"calc.surface_reverb", eRunImaging},
        {"calc.target_scatter", eRunImaging},
        {"calc.apply_signal", eRunImaging | eRunTimeSeries},
        {"calc.noise", eRunImaging | eRunTimeSeries},
        // An older name follows its current name, in any case.
        {"calc.bottomreverb", eRunImaging},
        {"Sonars.Receiver.FS", eRunImaging | eRunTimeSeries},
        {"sonars.receiver.pos", eRunEigenray | eRunImaging | eRunTimeSeries},
        // Keys of the arrays act in the runs with arrays.
        {"sonars.receiver.gains", eRunImaging | eRunTimeSeries},
        {"sonars.receiver.phases", eRunImaging | eRunTimeSeries},
        {"sonars.projector.window.tukey_alpha", eRunImaging | eRunTimeSeries},
        {"platforms.ins_rate", eRunImaging},
        {"platforms.depth", eRunImaging | eRunTimeSeries},
        {"platforms.projector.num_pings", eRunTimeSeries},
        {"platforms.receiver.depth", eRunTimeSeries},
        {"targets.wreck.model", eRunImaging},
        {"tl.dimension", eRunTransmissionLoss},
        {"propagation.depth_inc", eRunTransmissionLoss | eRunImaging},
        // The longest rule holds: the floor's profile file is not the floor's height field.
        {"environment.bottom.bathymetryfile",
         eRunRayTrace | eRunEigenray | eRunTransmissionLoss | eRunTimeSeries},
        {"environment.bottom.bathymetry.model", eRunImaging},
        // Known names no run reads.
        {"sonars.receiver.listening_time", 0U},
        {"environment.volume.marine_density", 0U},
        {"environment.bottom.bathymetry.ripples.wavelen", 0U},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(RunTypesReading(c.m_Key), c.m_Runs) << c.m_Key;
}

TEST(RunTypeTable, WarningNamesKeyAndRunTypeWithItsArticle)
{
    using namespace talv::config;
    EXPECT_EQ(NotUsedByRunText("calc.bottom_reverb", eRunTimeSeries),
              "calc.bottom_reverb is not used by a Time Series run");
    EXPECT_EQ(NotUsedByRunText("tl.type", eRunImaging), "tl.type is not used by an Imaging run");
    EXPECT_EQ(NotUsedByRunText("tl.type", eRunEigenray), "tl.type is not used by an Eigenray run");
    EXPECT_EQ(NotUsedByRunText("calc.noise", eRunRayTrace), "calc.noise is not used by a Ray Trace run");
    EXPECT_EQ(NotUsedByRunText("calc.noise", eRunTransmissionLoss),
              "calc.noise is not used by a Transmission Loss run");
}

TEST(RunTypeTable, KeysSetAsideAreNeitherReadNorWrittenAndAreNamedOnceFirst)
{
    Config c;
    ASSERT_TRUE(
        c.LoadConfigFromString("calc = { bottom_reverb = false; num_threads = 2; };"
                               "sonars = { receiver = { gains = [1.0, 2.0]; listening_time = 0.5; }; };"
                               "propagation = { range_max = 30.0; rnage_max = 1.0; };"));
    talv::config::SetAsideKeysNotReadBy(c, talv::config::eRunTimeSeries);
    // Every kind of read finds the keys set aside absent; the others are read as given.
    EXPECT_FALSE(c.GetKeyBool("calc.bottom_reverb"));
    EXPECT_FALSE(c.KeyExists("calc.bottom_reverb"));
    EXPECT_FALSE(c.GetKeyType("sonars.receiver.listening_time"));
    EXPECT_FALSE(c.GetKeyFloat("sonars.receiver.listening_time"));
    EXPECT_EQ(c.GetKeyInt("calc.num_threads"), 2);
    EXPECT_EQ(c.GetKeyFloatVector("sonars.receiver.gains"), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(c.MemberKeys("calc"), (std::vector<std::string>{"calc.num_threads"}));
    // A default written back leaves the value given, which the archive keeps.
    EXPECT_TRUE(c.SetKeyBool("calc.bottom_reverb", true));
    c.SetAside("calc.num_threads", "set aside by the test");
    EXPECT_TRUE(c.SetKeyFloatVector("calc.num_threads", {3.0}));
    const std::string text = c.SaveConfigToString();
    EXPECT_NE(text.find("bottom_reverb = false"), std::string::npos) << text;
    EXPECT_NE(text.find("num_threads = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("listening_time = 0.5"), std::string::npos) << text;

    // Each key set aside is named once, before the unknown keys, with its own words.
    LogCapture log;
    talv::config::WarnUnusedKeys(c);
    EXPECT_EQ(log.Texts(talv::eLogType::Warning),
              (std::vector<std::string>{
                  "Configuration file - calc.bottom_reverb is not used by a Time Series run",
                  "set aside by the test",
                  "Configuration file - sonars.receiver.listening_time is not used by a Time Series run",
                  "Configuration file - Key propagation.rnage_max was not used (did you mean "
                  "propagation.range_max?)",
              }));
}

TEST(RunTypeTable, OnlyKeysGivenAreSetAside)
{
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("tl = { type = \"coherent\"; };"));
    c.SetAside("tl.dimension", "not given");
    EXPECT_TRUE(c.SetAsideWarning("tl.dimension").empty());
    // A key not given can still be written back and read.
    EXPECT_TRUE(c.SetKeyInt("tl.dimension", 1));
    EXPECT_EQ(c.GetKeyInt("tl.dimension"), 1);
    talv::config::SetAsideKeysNotReadBy(c, talv::config::eRunTransmissionLoss);
    EXPECT_EQ(c.GetKeyString("tl.type"), "coherent");
    talv::config::SetAsideKeysNotReadBy(c, talv::config::eRunRayTrace);
    EXPECT_FALSE(c.GetKeyString("tl.type"));
    EXPECT_EQ(c.SetAsideWarning("TL.Type"), "Configuration file - tl.type is not used by a Ray Trace run");
}
