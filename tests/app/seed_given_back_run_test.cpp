// Seeds as the real program takes them: a run with a drawn ("random") seed leaves an archive that runs
// again to the same staves, for the noise and for a Perlin sea floor; a seed written as the loader
// advises is taken; and the words of each refused value are true of it. Beside them, old key names of
// the reference read as their current names, the `system` key named when it is not a text, and an
// eigenray limit below 0 refused under every model.

#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using talv::test::CaseName;
using talv::test::Contains;
using talv::test::EditedExample;
using talv::test::ErrorEntries;
using talv::test::ExampleEdits;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

// Named, not anonymous: the test programs are built in unity batches, where another file's helpers share
// the translation unit.
namespace seed_run
{

// The imaging example cut to one ping of two receiver elements without the sea floor's echoes, so that
// a run ends in about a second, with the edits made after.
std::string QuickImaging(const ExampleEdits& edits)
{
    ExampleEdits all = {{"num_pings = 8;", "num_pings = 1;"},
                        {"num_elem_hor = 8;", "num_elem_hor = 2;"},
                        {"bottom_reverb = true;", "bottom_reverb = false;"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return EditedExample("imaging.cfg", all);
}

// The noise on, its seed given as `seed` (configuration text), over a window of 2 m, whose few frequency
// bins keep the noise's spectrum quick.
ExampleEdits NoiseSeed(const std::string& seed)
{
    return {{"noise = false;", "noise = true;"},
            {"calc = {", "noise = { seed = " + seed + "; };\ncalc = {"},
            {"range_max = 40.0;", "range_max = 7.0;"}};
}

// The sea floor's echoes on, from 10 m (right below the sonar) to 12 m, over a Perlin relief of seed
// `seed` (configuration text).
ExampleEdits PerlinSeed(const std::string& seed)
{
    return {{"bottom_reverb = false;", "bottom_reverb = true;"},
            {"range_max = 40.0;", "range_max = 12.0;"},
            {"bathymetry = { model = \"Flat\";",
             "bathymetry = { model = \"Perlin\"; perlin = { height = 0.5; frequency = 2.0; octaves = 2; }; seed = " +
                 seed + ";"}};
}

// Text staves and the archive, so that two runs can be compared byte for byte; one thread, as two threads
// sum the floor's echoes in an order that differs from run to run in the last bits.
const ExampleEdits kArchived = {{"file = \"imaging-staves.h5\";", "file = \"staves.txt\";"},
                                {"num_threads = 2;", "num_threads = 1;"},
                                {"log = {", "config = { archive = \"archive.cfg\"; };\nlog = {"}};

ExampleEdits With(ExampleEdits first, const ExampleEdits& then)
{
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The number logged after `entry` (the seed a run used), or nothing.
std::optional<std::string> LoggedNumber(const std::string& log, const std::string& entry)
{
    std::smatch match;
    if (!std::regex_search(log, match, std::regex(entry + "([0-9]+)")))
        return std::nullopt;
    return match[1].str();
}

// A run with a drawn seed, then its archive run in a folder of its own: the same seed, the same staves
// and the same archive; and a second drawn seed gives other staves, so that the seed shows in them.
void ArchiveRunsAgain(const ExampleEdits& random, const std::string& seedKey, const std::string& usedEntry)
{
    TempFolder first;
    TempFolder again;
    TempFolder other;
    const std::string text = QuickImaging(With(random, kArchived));
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    first.Write("run.cfg", text);
    const SProgramResult run = RunProgram({"run.cfg"}, first.path());
    ASSERT_EQ(run.m_ExitCode, 0) << run.m_Stdout << run.m_Stderr;
    const std::optional<std::string> seed = LoggedNumber(run.m_Stdout, usedEntry);
    ASSERT_TRUE(seed.has_value()) << run.m_Stdout;
    EXPECT_TRUE(Contains(run.m_Stdout, "Random number seed for " + seedKey + " drawn: " + *seed)) << run.m_Stdout;

    // The archive holds the seed drawn in place of "random", as a plain integer the loader takes.
    const std::string archive = ReadWhole(first.path() / "archive.cfg");
    EXPECT_FALSE(Contains(archive, "\"random\"")) << archive;
    const std::string leaf = seedKey.substr(seedKey.rfind('.') + 1);
    EXPECT_TRUE(std::regex_search(archive, std::regex("\\b" + leaf + " = " + *seed + ";"))) << archive;
    // And, as for every seed the run used, under rand_seed beside it.
    EXPECT_TRUE(std::regex_search(archive, std::regex("\\brand_seed = " + *seed + ";"))) << archive;

    again.Write("run.cfg", archive);
    const SProgramResult rerun = RunProgram({"run.cfg"}, again.path());
    ASSERT_EQ(rerun.m_ExitCode, 0) << rerun.m_Stdout << rerun.m_Stderr;
    EXPECT_EQ(LoggedNumber(rerun.m_Stdout, usedEntry), seed) << rerun.m_Stdout;
    const std::string staves = ReadWhole(first.path() / "staves.txt");
    ASSERT_FALSE(staves.empty());
    EXPECT_TRUE(ReadWhole(again.path() / "staves.txt") == staves) << "the archive ran to other staves";
    EXPECT_EQ(ReadWhole(again.path() / "archive.cfg"), archive);

    other.Write("run.cfg", text);
    const SProgramResult drawn = RunProgram({"run.cfg"}, other.path());
    ASSERT_EQ(drawn.m_ExitCode, 0) << drawn.m_Stdout << drawn.m_Stderr;
    if (LoggedNumber(drawn.m_Stdout, usedEntry) != seed)
    {
        EXPECT_FALSE(ReadWhole(other.path() / "staves.txt") == staves) << "the seed does not show in the staves";
    }
}

} // namespace seed_run

TEST(SeedGivenBackRun, RandomNoiseArchiveRunsAgainToTheSameStaves)
{
    seed_run::ArchiveRunsAgain(seed_run::NoiseSeed("\"random\""), "noise.seed", "Using ambient noise random seed of ");
}

TEST(SeedGivenBackRun, RandomPerlinFloorArchiveRunsAgainToTheSameStaves)
{
    seed_run::ArchiveRunsAgain(seed_run::PerlinSeed("\"random\""), "environment.bottom.bathymetry.seed",
                               "Using bathymetry random seed of ");
}

namespace seed_run
{

// One key's value as the run reads it: the example's edits, a file beside it, the exit code, and the
// words the user reads (the whole error entry when the run is refused; a log entry when it goes on).
struct SSeedWordsCase
{
    const char* m_Kind;
    ExampleEdits m_Edits;
    int m_ExitCode;
    std::string m_Words;
    std::string m_Warning = {};
    std::string m_FileName = {};
    std::string m_FileText = {};
};

// A 3 x 3 height map (counts, x0 and dx, y0 and dy, the rows): a flat floor over the example's swath.
const std::string kFloorMap = "3 3\n-10 25\n-6 6\n0 0 0\n0 0 0\n0 0 0\n";

std::string Deprecated(const std::string& key)
{
    return "Configuration file - The following key name aliases are deprecated: " + key +
           ". Update your configuration file, as these will be removed from a future version of TALVORIN.";
}

const std::vector<SSeedWordsCase>& SeedWordsCases()
{
    static const std::vector<SSeedWordsCase> cases = {
        {"drawn noise seed as a plain number", NoiseSeed("4114868606"), 2,
         "Configuration file - Integer 4114868606 at {folder}/run.cfg:{line} is out of range (a 64-bit integer is written "
         "with the suffix L)"},
        {"noise seed with the suffix L", NoiseSeed("4114868606L"), 0,
         "Using ambient noise random seed of 4114868606"},
        {"noise seed above 32 bits", NoiseSeed("4294967296L"), 4,
         "Random seed - Seed of 4294967296 is above 4294967295, the largest seed; a seed is a whole number "
         "from 1 to 4294967295 or \"random\" (noise.seed)"},
        {"noise seed of 0", NoiseSeed("0"), 4,
         "Random seed - Seed of 0 is below 1; a seed is a whole number of at least 1 or \"random\" "
         "(noise.seed)"},
        {"noise seed as a fraction", NoiseSeed("2.5"), 4,
         "Configuration file - noise.seed = 2.5 is not a whole number"},
        {"noise seed not a number", NoiseSeed("true"), 4,
         "Random seed - The seed given is neither a whole number of at least 1 nor \"random\" (noise.seed)"},
        {"floor seed written back as a whole float", PerlinSeed("4114868606.0"), 0,
         "Using bathymetry random seed of 4114868606"},
        {"system not a text", {{"log = {", "system = 5;\nlog = {"}}, 4,
         "System entry in configuration file should be a string, the name of a preset, not 5 (system)"},
        // The geometric model keeps no eigenray limit: a value given there is named as not used, unchecked.
        {"eigenray limit below 0 under Geometric is not read",
         {{"depth_inc = 0.5;", "depth_inc = 0.5; max_target_eigenrays = -1;"}}, 0,
         "Key propagation.max_target_eigenrays was not used: the \"Geometric\" model (propagation.model) finds "
         "one eigenray a cell and keeps no limit"},
        {"floor map under the old name file",
         {{"bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = -10.0; xmax = 40.0;\n"
           "                   ymin = -6.0; ymax = 6.0; };",
           "bathymetry = { model = \"User\"; file = \"floor.txt\"; };"},
          {"bottom_reverb = false;", "bottom_reverb = true;"},
          {"range_max = 40.0;", "range_max = 12.0;"}},
         0, "Bathymetry model: User", Deprecated("environment.bottom.bathymetry.file"), "floor.txt", kFloorMap},
        {"floor map under the old name filename",
         {{"bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = -10.0; xmax = 40.0;\n"
           "                   ymin = -6.0; ymax = 6.0; };",
           "bathymetry = { model = \"User\"; filename = \"floor.txt\"; };"},
          {"bottom_reverb = false;", "bottom_reverb = true;"},
          {"range_max = 40.0;", "range_max = 12.0;"}},
         0, "Bathymetry model: User", Deprecated("environment.bottom.bathymetry.filename"), "floor.txt", kFloorMap},
        {"missing floor map under the old name file",
         {{"bathymetry = { model = \"Flat\"; dx = 0.25; dy = 0.25; xmin = -10.0; xmax = 40.0;\n"
           "                   ymin = -6.0; ymax = 6.0; };",
           "bathymetry = { model = \"User\"; file = \"absent.txt\"; };"},
          {"bottom_reverb = false;", "bottom_reverb = true;"},
          {"range_max = 40.0;", "range_max = 12.0;"}},
         4, "(environment.bottom.bathymetry.file)", Deprecated("environment.bottom.bathymetry.file")},
    };
    return cases;
}

class SeedWords : public ::testing::TestWithParam<std::size_t>
{
};

} // namespace seed_run

using seed_run::SeedWords;

TEST_P(SeedWords, TakenOrRefusedInTrueWords)
{
    const seed_run::SSeedWordsCase& c = seed_run::SeedWordsCases()[GetParam()];
    TempFolder tmp;
    const std::string text = seed_run::QuickImaging(
        seed_run::With({{"file = \"imaging-staves.h5\";", "file = \"none\";"}}, c.m_Edits));
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    tmp.Write("run.cfg", text);
    std::string words = c.m_Words;
    // "{line}" stands for the line of the noise's seed, counted from 1.
    if (const std::size_t at = words.find("{line}"); at != std::string::npos)
    {
        const std::size_t seedAt = text.find("noise = { seed");
        ASSERT_NE(seedAt, std::string::npos);
        words.replace(at, 6, std::to_string(1 + std::count(text.begin(), text.begin() + seedAt, '\n')));
    }
    if (const std::size_t at = words.find("{folder}"); at != std::string::npos)
        words.replace(at, 8, fs::canonical(tmp.path()).string());
    if (!c.m_FileName.empty())
        tmp.Write(c.m_FileName, c.m_FileText);
    const SProgramResult run = RunProgram({"run.cfg"}, tmp.path());
    const std::string said = run.m_Stdout + run.m_Stderr;
    EXPECT_EQ(run.m_ExitCode, c.m_ExitCode) << said;
    std::vector<std::string> errors = ErrorEntries(said);
    std::erase(errors, "Running simulation failed");
    if (c.m_ExitCode == 0)
    {
        EXPECT_TRUE(errors.empty()) << said;
        EXPECT_TRUE(Contains(said, words)) << said;
    }
    else
    {
        // One refusal, in these words (or ending in the key named, where the file's reader words it).
        ASSERT_EQ(errors.size(), 1u) << said;
        if (words.starts_with("("))
            EXPECT_TRUE(errors[0].ends_with(words)) << said;
        else
            EXPECT_EQ(errors[0], words) << said;
    }
    if (!c.m_Warning.empty())
    {
        EXPECT_TRUE(Contains(said, c.m_Warning)) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryValue, SeedWords, ::testing::Range<std::size_t>(0, seed_run::SeedWordsCases().size()),
                         [](const auto& info) { return CaseName(seed_run::SeedWordsCases()[info.param].m_Kind); });
