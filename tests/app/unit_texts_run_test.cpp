// Whole runs with keys given as texts of a number and a unit: each run ends as the same run with plain
// numbers does, with the same staves, and no note calls a given key missing. A flat plate read from a
// 3-D model lies as its format says, whatever its file is named.

#include "ProgramRunner.h"
#include "support/ExampleText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using talv::test::EditedExample;
using talv::test::ExampleEdits;
using talv::test::ReadWhole;
using talv::test::RunProgram;
using talv::test::SProgramResult;
using talv::test::TempFolder;

namespace
{

struct SRun
{
    int m_ExitCode = -1;
    std::string m_Output;
    std::string m_Log;
};

// Runs the example with the edits in a folder of its own; the output file and the log by their names.
SRun RunEdited(const std::string& example, const ExampleEdits& edits, const std::string& output,
               const std::string& log)
{
    TempFolder tmp;
    const std::string text = EditedExample(example, edits);
    EXPECT_FALSE(text.empty()) << example << " has changed";
    tmp.Write("run.cfg", text);
    const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
    return {r.m_ExitCode, ReadWhole(tmp.path() / output), ReadWhole(tmp.path() / log)};
}

} // namespace

TEST(UnitTextsRun, ImagingKeysGivenWithTheirUnitsMakeTheSameStaves)
{
    // One thread: the staves of two runs are then equal to the last bit.
    const ExampleEdits common{{"num_threads = 2;", "num_threads = 1;"},
                              {"num_pings = 8;", "num_pings = 2; vehicle = { radius = @R; length = @L; };"},
                              {"file = \"imaging-staves.h5\";", "file = \"staves.txt\";"},
                              {"reverb_mode = \"accurate\";", "reverb_mode = \"accurate\"; cross_res = @C;"},
                              {"ssp = { ssp = 1500.0; };", "ssp = { ssp = @S; };"}};
    const auto with =
        [&common](const std::string& r, const std::string& l, const std::string& c, const std::string& s)
    {
        ExampleEdits edits = common;
        for (auto& [from, to] : edits)
        {
            for (const auto& [mark, value] : {std::pair{"@R", r}, {"@L", l}, {"@C", c}, {"@S", s}})
            {
                if (const std::size_t at = to.find(mark); at != std::string::npos)
                    to.replace(at, 2, value);
            }
        }
        return RunEdited("imaging.cfg", edits, "staves.txt", "imaging.log");
    };
    const SRun plain = with("0.2", "2.0", "0.1", "1500.0");
    const SRun texts = with("\"0.2 m\"", "\"2 m\"", "\"10 cm\"", "\"1500 m/s\"");
    ASSERT_EQ(plain.m_ExitCode, 0) << plain.m_Log;
    EXPECT_EQ(texts.m_ExitCode, 0) << texts.m_Log;
    EXPECT_FALSE(plain.m_Output.empty());
    EXPECT_EQ(texts.m_Output, plain.m_Output) << "the staves differ";
    EXPECT_EQ(texts.m_Log.find("Missing"), std::string::npos) << texts.m_Log;
    EXPECT_EQ(texts.m_Log.find("Error!"), std::string::npos) << texts.m_Log;
}

TEST(UnitTextsRun, TimeSeriesPlatformRadiusWithItsUnitIsTaken)
{
    const auto with = [](const std::string& radius)
    {
        return RunEdited("time-series.cfg",
                         {{"num_threads = 2;", "num_threads = 1;"},
                          {"num_pings = 1;", "num_pings = 1; radius = " + radius + ";"},
                          {"file = \"time-series.h5\";", "file = \"series.txt\";"}},
                         "series.txt", "time-series.log");
    };
    const SRun plain = with("0.5");
    const SRun text = with("\"0.5 m\"");
    ASSERT_EQ(plain.m_ExitCode, 0) << plain.m_Log;
    EXPECT_EQ(text.m_ExitCode, 0) << text.m_Log;
    EXPECT_FALSE(plain.m_Output.empty());
    EXPECT_EQ(text.m_Output, plain.m_Output) << "the staves differ";
    EXPECT_EQ(text.m_Log.find("Missing projector vehicle radius"), std::string::npos) << text.m_Log;
    EXPECT_NE(text.m_Log.find("Missing projector vehicle length - assuming length = 0"), std::string::npos)
        << "the length left out is noted\n"
        << text.m_Log;
}

TEST(UnitTextsRun, APlateLiesAsItsFormatSays)
{
    // One flat plate in the file's x-y plane: flat from STL; stood up from OBJ, whose y axis is up, also
    // when the OBJ text is in a file named without an extension.
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
    const std::string stl =
        "solid plate\n"
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\n"
        "endfacet\n"
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\n"
        "endfacet\nendsolid plate\n";
    struct SCase
    {
        const char* m_Name;
        const std::string& m_Content;
        const char* m_Limits;
    };
    const SCase cases[] = {
        {"plate.stl", stl, "Target #1 limits: 0.000 1.000; 0.000 1.000; 0.000 0.000"},
        {"plate.obj", obj, "Target #1 limits: 0.000 1.000; 0.000 0.000; 0.000 1.000"},
        {"plate", obj, "Target #1 limits: 0.000 1.000; 0.000 0.000; 0.000 1.000"},
    };
    for (const SCase& c : cases)
    {
        TempFolder tmp;
        tmp.Write(c.m_Name, c.m_Content);
        std::string text =
            EditedExample("imaging.cfg", {{"num_pings = 8;", "num_pings = 1;"},
                                          {"file = \"imaging-staves.h5\";", "file = \"none\";"}});
        ASSERT_FALSE(text.empty());
        text = text.substr(0, text.rfind("targets = {")) +
               "targets = { plate = { model = \"Model3D\"; filename = \"" + c.m_Name +
               "\"; position = [15.0, 0.0, 1.0]; zref = \"bottom\"; }; };\n";
        tmp.Write("run.cfg", text);
        const SProgramResult r = RunProgram({"run.cfg"}, tmp.path());
        const std::string log = ReadWhole(tmp.path() / "imaging.log");
        EXPECT_EQ(r.m_ExitCode, 0) << c.m_Name << "\n" << log;
        EXPECT_NE(log.find(c.m_Limits), std::string::npos) << c.m_Name << "\n" << log;
    }
}

TEST(UnitTextsRun, TimesInMicrosecondsAreTakenWithEitherMicroLetter)
{
    // "1000 μs" with the Greek mu (U+03BC) and with the micro sign (U+00B5) keyboards type: the pulse of
    // the plain 0.001 s, the same staves.
    const auto with = [](const std::string& pulse)
    {
        return RunEdited("imaging.cfg",
                         {{"num_threads = 2;", "num_threads = 1;"},
                          {"num_pings = 8;", "num_pings = 1;"},
                          {"file = \"imaging-staves.h5\";", "file = \"staves.txt\";"},
                          {"pulse_length = 0.001;", "pulse_length = " + pulse + ";"}},
                         "staves.txt", "imaging.log");
    };
    const SRun plain = with("0.001");
    ASSERT_EQ(plain.m_ExitCode, 0) << plain.m_Log;
    ASSERT_FALSE(plain.m_Output.empty());
    for (const char* pulse : {"\"1000 \xCE\xBCs\"", "\"1000 \xC2\xB5s\"", "\"1 ms\""})
    {
        SCOPED_TRACE(pulse);
        const SRun text = with(pulse);
        EXPECT_EQ(text.m_ExitCode, 0) << text.m_Log;
        EXPECT_EQ(text.m_Output, plain.m_Output) << "the staves differ";
        EXPECT_EQ(text.m_Log.find("cannot be read"), std::string::npos) << text.m_Log;
    }
}
