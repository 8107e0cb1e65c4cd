// The words of a refusal as the user reads them in the log, one row per kind: the part's own sentence
// comes first and whole (the models listed in its own form where it lists them), the key after it
// (behind what a later check adds to the sentence, where one does), and no error before it: a model the
// factory does not make is refused once, in the part's words. An entry that reports what the set-up did
// keeps its plain numbers.

#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::RunProgram;
using talv::test::TempFolder;

namespace
{

struct SWordsCase
{
    const char* m_Kind;
    const char* m_Example;
    ExampleEdits m_Edits;
    const char* m_Words;             // the part's words, values filled in: the start of the entry
    const char* m_Key = nullptr;     // named after the words in a refusal; none in an entry that is not one
};

const std::vector<SWordsCase>& WordsCases()
{
    static const std::vector<SWordsCase> cases = {
        {"simulation type",
         "imaging.cfg",
         {{"type = \"Imaging\";", "type = \"Imagng\";"}},
         "Could not determine simulation type from configuration file",
         "simulation.type = \"Imagng\""},
        {"bathymetry model",
         "imaging.cfg",
         {{"bathymetry = { model = \"Flat\";", "bathymetry = { model = \"Flta\";"}},
         "Bathymetry model \"Flta\" does not exist. Valid models are Flat, Perlin, Sine, and User",
         "environment.bottom.bathymetry.model"},
        {"bottom model",
         "imaging.cfg",
         {{"model = \"TR9407\";\n    type", "model = \"Lambertain\";\n    type"}},
         "Bottom model \"Lambertain\" does not exist. Valid models are BOUNCE, Dead, Lambertian, Mirror, SSA "
         "Continuous, SSA, TR9407 Continuous, and TR9407",
         "environment.bottom.model"},
        {"target z reference",
         "imaging.cfg",
         {{"zref = \"bottom\";", "zref = \"botom\";"}},
         "Invalid target z-reference string (.zref) for Box target",
         "targets.target1.zref = \"botom\""},
        {"projector of one word",
         "imaging.cfg",
         {{"model = \"Single Rectangular\";", "model = \"Single\";"}},
         "Invalid projector string of Single",
         "sonars.projector.model"},
        {"projector array kind",
         "imaging.cfg",
         {{"model = \"Single Rectangular\";", "model = \"Planar Rectangular\";"}},
         "Projector model Planar Rectangular not supported",
         "sonars.projector.model"},
        {"receiver of one word",
         "imaging.cfg",
         {{"model = \"Linear Rectangular\";", "model = \"Linear\";"}},
         "Invalid receiver string of Linear",
         "sonars.receiver.model"},
        {"receiver array kind",
         "imaging.cfg",
         {{"model = \"Linear Rectangular\";", "model = \"Planar Rectangular\";"}},
         "Receiver model Planar Rectangular not supported",
         "sonars.receiver.model"},
        {"array element kind",
         "imaging.cfg",
         {{"model = \"Single Rectangular\";", "model = \"Single Rectangualr\";"}},
         "Factory - Could not create a transducer (\"Projector Rectangualr\" does not exist)",
         "sonars.projector.model = \"Single Rectangualr\""},
        {"single projector",
         "ray-trace.cfg",
         {{"model = \"Omni\";", "model = \"Omin\";"}},
         "Projector model \"Omin\" does not exist",
         "sonars.projector.model"},
        {"environment model",
         "imaging.cfg",
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 1500.0; }; model = \"Layered\";"}},
         "Configuration file - Environment model \"Layered\" does not exist",
         "environment.model"},
        {"grid",
         "imaging.cfg",
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 1500.0; }; grid = \"FakeGird\";"}},
         "Configuration file - Grid \"FakeGird\" does not exist",
         "environment.grid"},
        {"motion",
         "imaging.cfg",
         {{"motion = \"Linear\";", "motion = \"Lnear\";"}},
         "Configuration file - Invalid motion type (\"Lnear\") specified",
         "platforms.motion"},
        {"ping controller",
         "imaging.cfg",
         {{"ping_rate_type = \"Uniform Distance\";", "ping_rate_type = \"Uniform Distnce\";"}},
         "Could not create ping controller \"Uniform Distnce\"",
         "platforms.ping_rate_type"},
        {"beamformer",
         "imaging-sas.cfg",
         {{"type = \"wk\";", "type = \"phase shfit\";"}},
         "Sim image - Beamformer type of \"phase shfit\" is unknown",
         "postprocess.beamformer.type"},
        {"imaging band below 50 kHz",
         "imaging.cfg",
         {{"frequency = 100000.0;", "frequency = 40000.0;"}},
         "Frequency too low for an imaging simulation - the band starts at 35000 Hz; at least 50000 Hz",
         "sonars.projector.frequency, sonars.projector.bandwidth"},
        {"negative ping count",
         "imaging.cfg",
         {{"num_pings = 8;", "num_pings = -3;"}},
         "Platform - number of pings of -3 is below 1",
         "platforms.num_pings"},
        // Not a refusal: the ray fan with its numbers as written, the run ended by a later refusal.
        {"ray fan",
         "imaging.cfg",
         {{"num_pings = 8;", "num_pings = -3;"}},
         "Ray angles set from -89° to 89° in 0.1° increments (1781 rays)"},
    };
    return cases;
}

struct SEntry
{
    bool m_bError;
    std::string m_Text;
};

// The console's entries, without their time stamps and kind marks.
std::vector<SEntry> Entries(const std::string& console)
{
    std::vector<SEntry> entries;
    std::istringstream lines(console);
    for (std::string line; std::getline(lines, line);)
    {
        const std::size_t at = line.find(" | ");
        if (at == std::string::npos)
            continue;
        // Normal entries are indented on the console.
        std::string text = line.substr(line.find_first_not_of(' ', at + 3));
        const std::string error = "Error! ";
        const bool bError = text.starts_with(error);
        if (bError)
            text.erase(0, error.size());
        entries.push_back({bError, text});
    }
    return entries;
}

} // namespace

class RefusalWords : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(RefusalWords, ThePartsWordsComeFirstAndTheKeyAfterThem)
{
    const SWordsCase& c = WordsCases()[GetParam()];
    TempFolder tmp;
    const std::string text = EditedExample(c.m_Example, c.m_Edits);
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    tmp.Write("run.cfg", text);
    const auto run = RunProgram({"run.cfg"}, tmp.path());
    const std::string console = run.m_Stdout + run.m_Stderr;
    EXPECT_EQ(run.m_ExitCode, 4) << console;

    const std::vector<SEntry> entries = Entries(console);
    std::size_t at = entries.size();
    for (std::size_t i = 0; i < entries.size() && at == entries.size(); ++i)
        if (entries[i].m_Text.starts_with(c.m_Words))
            at = i;
    ASSERT_LT(at, entries.size()) << "no entry starts with the part's words\n" << console;
    const SEntry& entry = entries[at];
    const std::string after = entry.m_Text.substr(std::string(c.m_Words).size());
    if (c.m_Key != nullptr)
    {
        EXPECT_TRUE(entry.m_bError) << entry.m_Text;
        // The key follows the words, at once or after what a later check adds.
        EXPECT_TRUE(after.starts_with(" (") || after.starts_with(" - ")) << entry.m_Text;
        EXPECT_NE(after.find(std::string("(") + c.m_Key), std::string::npos) << entry.m_Text;
    }
    else
    {
        EXPECT_FALSE(entry.m_bError) << entry.m_Text;
        EXPECT_EQ(after, "") << entry.m_Text;
    }
    // A refusal is said once: no error comes before it (a factory's own entry, say).
    if (c.m_Key != nullptr)
    {
        for (std::size_t i = 0; i < at; ++i)
            EXPECT_FALSE(entries[i].m_bError) << entries[i].m_Text;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, RefusalWords, ::testing::Range<std::size_t>(0, WordsCases().size()),
                         [](const auto& info)
                         {
                             std::string name = WordsCases()[info.param].m_Kind;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
