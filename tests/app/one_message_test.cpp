// One fault, one message: a key given with a value that cannot be read is refused once, naming the key,
// and is then neither called missing nor given a default, whichever reader reads it.

#include "FilesBeside.h"
#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::test::CaseName;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::QuickImagingEdits;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// One run: an example with one key changed, the exit code, the refusal said once (the only line naming
// the key) and the words of a second message about the same key that must not follow it.
struct SOneMessageCase
{
    // Source of the test's name through CaseName. GoogleTest rejects two parameterized tests of
    // the same name in a suite, so a new row needs a label of its own.
    const char* m_Kind;
    // The example file the edits apply to. The time-series row gives its edits bare, while the
    // imaging rows pass theirs through QuickImagingEdits.
    const char* m_Example;
    // Pairs of a text in the example and its replacement. Each first text has to match the example
    // as written, line breaks and indents included, as the "bottom" z reference row does to pick
    // the zref followed by a width.
    ExampleEdits m_Edits;
    // A refusal at set-up ends the program with 4, and the table expects that code in each row.
    int m_ExitCode;
    // The dotted path of the key, counted as a plain substring of the whole console. It has to
    // appear exactly once inside m_Refusal too, or the two counts of 1 in the test could not both
    // hold. A longer key beginning with the same path would also be counted if the run named it.
    std::string m_Key;
    // Matched as a substring, so a row that stops at "cannot be read" also passes when a reason in
    // brackets follows. The rows with a wrong unit include that reason, such as "(s is not a unit
    // of m)", and so check it as well.
    std::string m_Refusal;
    // Substrings that may appear nowhere in the console, whichever key they are about, so a phrase
    // that the run prints for another cause would fail the row. "default of 1" also catches
    // "default of 1.5" and "default of 10". The configuration mark row forbids the very wording
    // that other rows expect, because that key has a refusal of its own.
    std::vector<std::string> m_Never;
};

// What the callers of a key's read said when it gave nothing.
const std::vector<std::string> kMissingOrDefault = {"missing", "must be specified", "must be set",
                                                    "not specified", "default of 1"};

// The imaging rows run the example cut to one or two pings without the sea floor's echoes: the set-up reads
// every key.
const std::vector<SOneMessageCase>& OneMessageCases()
{
    // Built once, on the first call, so an index means the same row to the range, the name
    // generator and the test body. The two dping rows show that the unit expected depends on
    // another key: under "Uniform Time" a value of "1 m" is refused as not a time, and under
    // "Uniform Distance" a value of "1 s" is refused as not a distance.
    static const std::vector<SOneMessageCase> cases = {
        {"window sigma of a word", "imaging.cfg",
         QuickImagingEdits(
             {{"signal = \"LFM\";",
               "signal = \"LFM\"; window = { model = \"Gaussian\"; gaussian_stddev = \"wide\"; };"}}),
         4, "sonars.projector.window.gaussian_stddev",
         "Configuration file - sonars.projector.window.gaussian_stddev = \"wide\" is given but cannot be "
         "read",
         kMissingOrDefault},
        {"Tukey alpha of a word", "imaging.cfg",
         QuickImagingEdits({{"signal = \"LFM\";",
                             "signal = \"LFM\"; window = { model = \"Tukey\"; tukey_alpha = \"half\"; };"}}),
         4, "sonars.projector.window.tukey_alpha",
         "Configuration file - sonars.projector.window.tukey_alpha = \"half\" is given but cannot be read",
         kMissingOrDefault},
        {"water depth in seconds",
         "imaging.cfg",
         QuickImagingEdits({{"depth = 20.0;", "depth = \"30 s\";"}}),
         4,
         "environment.bottom.depth",
         "Configuration file - environment.bottom.depth = \"30 s\" is given but cannot be read (s is not a "
         "unit of m)",
         {"must be specified", "Cannot convert unit"}},
        {"water depth of a word",
         "imaging.cfg",
         QuickImagingEdits({{"depth = 20.0;", "depth = \"deep\";"}}),
         4,
         "environment.bottom.depth",
         "Configuration file - environment.bottom.depth = \"deep\" is given but cannot be read",
         {"must be specified", "Could not parse"}},
        {"platform depth in seconds",
         "imaging.cfg",
         QuickImagingEdits({{"depth = 10.0;", "depth = \"10 s\";"}}),
         4,
         "platforms.depth",
         "Configuration file - platforms.depth = \"10 s\" is given but cannot be read (s is not a unit of m)",
         {"must be set", "Cannot convert unit"}},
        {"imaging output file of a number",
         "imaging.cfg",
         QuickImagingEdits({{"file = \"imaging-staves.h5\";", "file = 5;"}}),
         4,
         "output.file",
         "Configuration file - output.file = 5 is given but cannot be read",
         {"must be specified"}},
        {"time-series output file of a number",
         "time-series.cfg",
         {{"file = \"time-series.h5\";", "file = 5;"}},
         4,
         "output.file",
         "Configuration file - output.file = 5 is given but cannot be read",
         {"must be specified"}},
        {"AGC power of a word",
         "imaging.cfg",
         QuickImagingEdits(
             {{"targets = {",
               "postprocess = { agc = true; agcparams = { power = \"two\"; }; };\ntargets = {"}}),
         4,
         "postprocess.agcparams.power",
         "Configuration file - postprocess.agcparams.power = \"two\" is given but cannot be read",
         {"not specified", "default of 1.5"}},
        {"time between pings in metres",
         "imaging.cfg",
         QuickImagingEdits({{"ping_rate_type = \"Uniform Distance\";", "ping_rate_type = \"Uniform Time\";"},
                            {"dping = 0.25;", "dping = \"1 m\";"}},
                           2),
         4,
         "platforms.dping",
         "Configuration file - platforms.dping = \"1 m\" is given but cannot be read (m is not a unit of s)",
         {"not specified", "default of 1", "Cannot convert unit"}},
        {"distance between pings in seconds",
         "imaging.cfg",
         QuickImagingEdits({{"dping = 0.25;", "dping = \"1 s\";"}}, 2),
         4,
         "platforms.dping",
         "Configuration file - platforms.dping = \"1 s\" is given but cannot be read (s is not a unit of m)",
         {"not specified", "default of 1", "Cannot convert unit"}},
        {"simulation type of a number",
         "imaging.cfg",
         QuickImagingEdits({{"type = \"Imaging\";", "type = 3;"}}),
         4,
         "simulation.type",
         "Configuration file - simulation.type = 3 is given but is not a text; the types are \"Ray Trace\", "
         "\"Eigenray\", \"Transmission Loss\", \"TL\", \"Imaging\", \"Time Series\"",
         {"does not have simulation.type key"}},
        {"configuration mark of a number",
         "imaging.cfg",
         QuickImagingEdits({{"simulation = \"TALVORIN\";", "simulation = 7;"}}),
         4,
         "simulation.simulation",
         "Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN configuration file. "
         "(simulation.simulation)",
         {"is given but cannot be read"}},
        {"element width of a word",
         "imaging.cfg",
         QuickImagingEdits({{"elem_width = 0.2;", "elem_width = \"wide\";"}}),
         4,
         "sonars.projector.elem_width",
         "Configuration file - sonars.projector.elem_width = \"wide\" is given but cannot be read",
         {"must be specified"}},
        {"element count of a word",
         "imaging.cfg",
         QuickImagingEdits({{"num_elem_hor = 8;", "num_elem_hor = \"eight\";"}}),
         4,
         "sonars.receiver.num_elem_hor",
         "Configuration file - sonars.receiver.num_elem_hor = \"eight\" is given but cannot be read",
         {"not specified"}},
        {"element spacing of a word",
         "imaging.cfg",
         QuickImagingEdits({{"elem_spacing_hor = 0.0075;", "elem_spacing_hor = \"close\";"}}),
         4,
         "sonars.receiver.elem_spacing_hor",
         "Configuration file - sonars.receiver.elem_spacing_hor = \"close\" is given but cannot be read",
         {"not specified", "default of element"}},
        {"platform bearing of a word",
         "imaging.cfg",
         QuickImagingEdits({{"bearing = 90.0;", "bearing = \"north\";"}}),
         4,
         "platforms.bearing",
         "Configuration file - platforms.bearing = \"north\" is given but cannot be read",
         {"not specified", "default of 90"}},
        {"target z reference of a number",
         "imaging.cfg",
         QuickImagingEdits({{"zref = \"bottom\";\n    width", "zref = 7;\n    width"}}),
         4,
         "targets.target1.zref",
         "Configuration file - targets.target1.zref = 7 is given but cannot be read",
         {"must be set with z reference"}},
        {"sphere radius of a word",
         "imaging.cfg",
         QuickImagingEdits({{"radius = 0.75;", "radius = \"big\";"}}),
         4,
         "targets.target2.radius",
         "Configuration file - targets.target2.radius = \"big\" is given but cannot be read",
         {"missing radius"}},
    };
    // The table is static, so a reference to a row stays valid after the call, as the test body
    // needs.
    return cases;
}

} // namespace

// One row of the table per test, so that the rows run in every shard.
class OneMessage : public ::testing::TestWithParam<std::size_t>
{
};

// Runs the whole program on the row's edited example and judges it by counting substrings in what
// it printed.
TEST_P(OneMessage, AValueThatCannotBeReadIsRefusedOnceAndNeverCalledMissing)
{
    const SOneMessageCase& c = OneMessageCases()[GetParam()];
    // The text comes back empty when an edit finds nothing to replace. The fatal check below then
    // stops the row, since a run of the unchanged or empty configuration would prove nothing about
    // the key.
    const std::string text = EditedExample(c.m_Example, c.m_Edits);
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    TempFolder tmp;
    const SProgramResult run = talv::test::RunWithFiles(tmp, text, {});
    // Both streams are searched as one, so a second message is found on either, and a refusal
    // printed to both would count as two.
    const std::string console = run.m_Stdout + run.m_Stderr;
    // This and the checks below are not fatal, so a run that took a default and went on still
    // reports which messages it printed.
    EXPECT_EQ(run.m_ExitCode, c.m_ExitCode) << console;
    // A count of 0 means the value was accepted or refused in other words, and 2 means it was
    // refused twice. With this count at 1, the refusal accounts for the single mention of the key
    // allowed next, so one more line naming it would bring that count to 2.
    EXPECT_EQ(CountOf(console, c.m_Refusal), 1u) << c.m_Refusal << "\n" << console;
    // The refusal is the one line that names the key.
    EXPECT_EQ(CountOf(console, c.m_Key), 1u) << c.m_Key << "\n" << console;
    // No second message: not missing, not unspecified, no default in its place.
    for (const std::string& never : c.m_Never)
        EXPECT_EQ(CountOf(console, never), 0u) << never << "\n" << console;
}

// The range excludes its end, so 18 rows give the indices 0 to 17, and a row added to the table
// becomes a test with no change here. The type is spelled out because a plain 0 is an int and
// would not agree with the size's type.
INSTANTIATE_TEST_SUITE_P(EveryCase, OneMessage, ::testing::Range<std::size_t>(0, OneMessageCases().size()),
                         [](const auto& info) { return CaseName(OneMessageCases()[info.param].m_Kind); });
