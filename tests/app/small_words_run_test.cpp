// The small words of a run as a user reads them on the console: each said once, only where true, naming
// the key as the file gives it and the target as the log numbers it.

#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using talv::test::CaseName;
using talv::test::CountOf;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

// One run: the imaging example cut to one ping without the sea floor's echoes (unless the edits put them
// back), the files beside it, its exit code, the texts each said exactly once and the texts never said.
struct SSmallWordsCase
{
    const char* m_Kind;
    ExampleEdits m_Edits;
    int m_ExitCode;
    std::vector<std::string> m_Once;
    std::vector<std::string> m_Never;
    std::vector<std::pair<std::string, std::string>> m_Files = {};
};

const ExampleEdits kSmallRun = {{"num_pings = 8;", "num_pings = 1;"},
                               {"bottom_reverb = true;", "bottom_reverb = false;"}};

// The projector's pulse replaced by `keys`.
std::pair<std::string, std::string> PulseEdit(const std::string& keys)
{
    return {"signal = \"LFM\";", keys};
}

// Few runs, each short: the words a run that ends well says are read from one run, and each refusal
// from a run that ends at set-up.
const std::vector<SSmallWordsCase>& SmallWordsCases()
{
    static const std::vector<SSmallWordsCase> cases = {
        // The floor's echoes on, so that the vehicle is checked against the floor: at altitude 0 it is on
        // the floor, 20 m down. User.cfg beside the run names a file for a folder, a folder for a program
        // and a font size of 0.
        {"words of a run that ends well",
         {PulseEdit("signal = \"QPSK\";"),
          {"bottom_reverb = false;", "bottom_reverb = true;"},
          {"depth = 10.0;             # 10 m below the surface", "altitude = 0.0;  #"},
          {"radius = 0.75;", "radius = 0.75; color = [0, 0, 300];"}},
         0,
         {"QPSK signal algorithm has not been validated",
          "Vehicle depth of 20 m is at or below the bottom at 20 m", "Target #2 (sphere) loaded",
          "Color for target #2 must be within range [0-255] (targets.target2.color); the default colour "
          "holds",
          "User.cfg - Key talvorin_options.model_folder = \"run.cfg\" names a file, not a folder; its "
          "default "
          "(none) holds",
          "User.cfg - Key talvorin_options.ozrik_path = \"tools\" names a folder, not a file; its default "
          "(\"ozrik.exe\") holds",
          "Font size in User.cfg is invalid (must be > 0) - 0 given (talvorin_options.font_size); its "
          "default "
          "(30) holds"},
         {"is below the bottom", "target #1", "target #0"},
         {{"tools/", ""},
          {"User.cfg",
           "talvorin_options = { model_folder = \"run.cfg\"; ozrik_path = \"tools\"; font_size = 0; };"}}},
        // Four samples at the receiver's 40 kHz, 25 us apart, all zero.
        {"user signal of zeros",
         {PulseEdit("signal = \"User\"; usersignal = { signal = [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]; "
                    "times = [0.0, 2.5e-5, 5.0e-5, 7.5e-5]; };"),
          {"decimate = 2;", "decimate = 1;"}},
         0,
         {"Signal - Signal is all zeros"},
         {}},
        {"depression of a word",
         {{"depression = 20.0;      # degrees below horizontal", "depression = \"deep\";"}},
         4,
         {"Configuration file - sonars.projector.depression = \"deep\" is given but cannot be read"},
         {"depression must be specified"}},
        // A value of the wrong form is refused once, where it is read, and called neither missing nor
        // unspecified.
        {"side of the wrong form",
         {{"side = \"starboard\";\n    depression = 20.0;      #",
           "side = 5;\n    depression = 20.0;      #"}},
         4,
         {"Configuration file - sonars.projector.side = 5 is given but cannot be read"},
         {"counts as missing", "must be specified"}},
        {"Taylor nbar of a fraction",
         {PulseEdit(
             "signal = \"LFM\"; window = { model = \"Taylor\"; taylor_dbdown = 30.0; taylor_nbar = 2.5; };")},
         4,
         {"Configuration file - sonars.projector.window.taylor_nbar = 2.5 is not a whole number"},
         {"(sonars.projector.window.taylor_nbar) missing"}},
        // Culling asked without the floor's echo, so without the height field its box comes from.
        {"culling without the floor",
         {{"targets = {", "targets = { culling = true;"}},
         0,
         {"targets.culling is set to true, but the sea floor's height field is built only with "
          "calc.bottom_reverb = true; no culling box is stored"},
         {"no bathymetry", "Culling targets outside of bathymetry"}},
        {"sample frequency of a word",
         {{"sample_frequency = 40000.0;", "sample_frequency = \"fast\";"}},
         4,
         {"Configuration file - sonars.receiver.sample_frequency = \"fast\" is given but cannot be read"},
         {"sonars.receiver.fs", "sonars.receiver.sample_freq ", "not specified"}},
    };
    return cases;
}

} // namespace

// One row of the table per test, so that the rows run in every shard.
class SmallWords : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(SmallWords, SaidOnceAndOnlyWhereTrue)
{
    const SSmallWordsCase& c = SmallWordsCases()[GetParam()];
    ExampleEdits edits = kSmallRun;
    edits.insert(edits.end(), c.m_Edits.begin(), c.m_Edits.end());
    const std::string text = EditedExample("imaging.cfg", edits);
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    TempFolder tmp;
    tmp.Write("run.cfg", text);
    for (const auto& [name, content] : c.m_Files)
    {
        if (name.ends_with('/'))
            std::filesystem::create_directories(tmp.path() / name);
        else
            tmp.Write(name, content);
    }
    const SProgramResult run = RunProgram({"run.cfg"}, tmp.path());
    const std::string console = run.m_Stdout + run.m_Stderr;
    EXPECT_EQ(run.m_ExitCode, c.m_ExitCode) << console;
    for (const std::string& once : c.m_Once)
        EXPECT_EQ(CountOf(console, once), 1u) << once << "\n" << console;
    for (const std::string& never : c.m_Never)
        EXPECT_EQ(CountOf(console, never), 0u) << never << "\n" << console;
}

INSTANTIATE_TEST_SUITE_P(EveryCase, SmallWords, ::testing::Range<std::size_t>(0, SmallWordsCases().size()),
                         [](const auto& info) { return CaseName(SmallWordsCases()[info.param].m_Kind); });
