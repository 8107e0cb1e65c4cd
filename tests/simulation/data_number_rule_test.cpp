// Every text data file holds its numbers to one rule: a number is a whole word in decimal. The same
// word refused the same way, naming it and its line, by each reader: hexadecimal, a unit joined to the
// number or written as a word of its own, an exponent with no digits, nan; and each reads the lines of a
// file with CR line ends as those of LF. A target list, a configuration file, reads CR line ends too.

#include "config/Config.h"
#include "core/DataWords.h"
#include "environment/Grid.h"
#include "environment/HeightmapFile.h"
#include "environment/SoundSpeedFile.h"
#include "platform/Beampattern.h"
#include "platform/ElementFile.h"
#include "platform/NavigationFile.h"
#include "platform/PathFile.h"
#include "platform/PingTimeFile.h"
#include "platform/SignalUser.h"
#include "simulation/NoiseData.h"
#include "targets/ModelReader.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace talv
{
namespace
{

// One reader: a file whose one number is `{n}` (1 in the good file), the line that number stands on,
// and the read, which gives true when the file was taken and puts a refusal it does not log into `fault`.
struct SReader
{
    const char* m_Name;
    const char* m_File;
    std::string m_Text;
    int m_Line;
    std::function<bool(const std::string& path, std::string& fault)> m_Read;
};

std::string Substituted(std::string text, const std::string& number)
{
    text.replace(text.find("{n}"), 3, number);
    return text;
}

std::string StreamText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<SReader>& Readers()
{
    static const std::vector<SReader> readers = {
        {"cast", "cast.txt", "1D 2\n0 1500\n{n} 1490\n", 3,
         [](const std::string& path, std::string&)
         {
             std::vector<Length> depths;
             std::vector<double> speeds;
             return ReadSSP(path, depths, speeds);
         }},
        {"bottom profile", "bottom.txt", "1D 2 1\n0 100\n{n} 100\n", 3,
         [](const std::string& path, std::string&)
         {
             Grid grid;
             return grid.ReadBottom(path);
         }},
        {"height map", "heights.txt", "2 2\n0 {n}\n0 1\n1 2 3 4\n", 2,
         [](const std::string& path, std::string&) { return HeightmapReaderText(path).has_value(); }},
        {"path", "path.txt", "0 0 10 0 0 0\n1 0 10 0 0 {n}\n", 2,
         [](const std::string& path, std::string&) { return ReadPathFileText(path).size() == 2; }},
        {"navigation", "nav.txt", "56 3 10 0 0 0\n56 3.001 10 0 0 {n}\n", 2,
         [](const std::string& path, std::string&)
         {
             std::istringstream in(StreamText(path));
             std::vector<MotionWorld> records;
             return ReadNavigationStream(in, path, -1, true, records);
         }},
        {"element", "elems.txt", "0 0 0 0 0\n0.01 0 0 0 {n}\n", 2,
         [](const std::string& path, std::string&)
         {
             std::vector<trans_user::STransducer> elements;
             return LoadArrayFile(path, elements);
         }},
        {"beam pattern", "pattern.txt", "2 -90 90\n1 {n}\n1 1\n", 2,
         [](const std::string& path, std::string&) { return ReadTextBeampattern(path).has_value(); }},
        {"ping times", "times.txt", "0\n{n}\n2\n", 2,
         [](const std::string& path, std::string& fault)
         {
             std::istringstream in(StreamText(path));
             std::vector<double> times;
             return ParsePingTimes(in, times, fault);
         }},
        {"noise", "noise.txt", "real\n40000 2\n0.5\n{n}\n", 4,
         [](const std::string& path, std::string&)
         {
             std::istringstream in(StreamText(path));
             std::vector<std::complex<double>> record;
             return ReadNoiseRecord(in, path, 40000.0, record);
         }},
        {"signal", "signal.txt", "0 0.5 0\n0.000025 0.5 {n}\n", 2,
         [](const std::string& path, std::string&)
         {
             std::vector<double> times;
             std::vector<std::complex<double>> samples;
             return ReadSignalFileText(path, times, samples);
         }},
        {"OBJ model", "model.obj", "v 0 0 0\nv 1 {n} 0\nv 0 1 0\nf 1 2 3\n", 2,
         [](const std::string& path, std::string&)
         {
             targets::ModelReader reader;
             return reader.ReadFile(path, false);
         }},
        {"text STL model", "model.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex {n} 0 0\nvertex 0 1 0\nendloop\n"
         "endfacet\nendsolid t\n",
         5,
         [](const std::string& path, std::string&)
         {
             targets::ModelReader reader;
             return reader.ReadFile(path, false);
         }},
    };
    return readers;
}

// A word in place of the number 1, and what every reader says of it.
struct SVariant
{
    const char* m_Name;
    const char* m_Number;
    const char* m_Said; // empty: the file is taken
    bool m_bCrLineEnds = false;
};

const SVariant kVariants[] = {
    {"plain", "1", ""},
    {"plain, CR line ends", "1", "", true},
    {"exponent", "1e0", ""},
    {"hexadecimal", "0x1", "\"0x1\" is not a number: a hexadecimal number is not read"},
    {"hexadecimal float", "0x1p0", "\"0x1p0\" is not a number: a hexadecimal number is not read"},
    {"unit joined", "1m",
     "\"1m\" is not a number: \"m\" follows the number (a unit or other text is not read)"},
    {"unit joined, CR line ends", "1dB",
     "\"1dB\" is not a number: \"dB\" follows the number (a unit or other text is not read)", true},
    {"unit as a word", "1 m", "\"m\" is not a number"},
    {"extra word", "1 extra", "\"extra\" is not a number"},
    {"exponent without digits", "1e",
     "\"1e\" is not a number: \"e\" follows the number (a unit or other text is "
     "not read)"},
    {"nan", "nan", "\"nan\" is not a finite number"},
    {"infinity", "-Infinity", "\"-Infinity\" is not a finite number"},
    {"beyond a double", "1e999", "\"1e999\" is not a finite number"},
};

class NumberRule : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
};

TEST_P(NumberRule, EveryReaderSaysTheWordAlike)
{
    const SReader& reader = Readers()[std::get<0>(GetParam())];
    const SVariant& variant = kVariants[std::get<1>(GetParam())];
    test::TempFolder dir;
    std::string text = Substituted(reader.m_Text, variant.m_Number);
    if (variant.m_bCrLineEnds)
        std::replace(text.begin(), text.end(), '\n', '\r');
    const std::string path = dir.Write(reader.m_File, text);
    test::LogCapture log;
    std::string fault;
    const bool taken = reader.m_Read(path, fault);
    const std::vector<std::string> errors = log.Texts(eLogType::Error);
    if (*variant.m_Said == '\0')
    {
        EXPECT_TRUE(taken) << fault << ::testing::PrintToString(errors);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        return;
    }
    EXPECT_FALSE(taken);
    // One refusal (or the fault given back), naming the word as every reader does, and its line.
    const std::string said = errors.empty() ? fault : errors.front();
    EXPECT_LE(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(said.find(variant.m_Said), std::string::npos) << said;
    const std::regex line("line (number |#)?" + std::to_string(reader.m_Line) + "\\b");
    EXPECT_TRUE(std::regex_search(said, line)) << said;
    if (fault.empty())
    {
        EXPECT_NE(said.find(reader.m_File), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, NumberRule,
                         ::testing::Combine(::testing::Range<std::size_t>(0, Readers().size()),
                                            ::testing::Range<std::size_t>(0, std::size(kVariants))),
                         [](const auto& info)
                         {
                             std::string name = std::string(Readers()[std::get<0>(info.param)].m_Name) + "_" +
                                                kVariants[std::get<1>(info.param)].m_Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A target list (a configuration file of targets) and the configuration itself read with LF, CR LF or CR
// line ends alike; a line that does not read is named by the same count of lines.
TEST(ConfigLineEnds, TargetListsAndConfigurationsReadEveryLineEnd)
{
    const std::string list = "// rocks\ntargets = {\n  rock = { model = \"Sphere\"; radius = 0.5; };\n};\n";
    for (const char* end : {"\n", "\r\n", "\r"})
    {
        test::TempFolder dir;
        std::string text = list;
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        {
            text.replace(at, 1, end);
            at += std::string(end).size() - 1;
        }
        const std::string listPath = dir.Write("rocks.cfg", text);
        const std::string cfgText =
            std::string("# run") + end + "targets = { target_list = \"" + listPath + "\"; };" + end;
        config::Config cfg;
        test::LogCapture log;
        ASSERT_TRUE(cfg.LoadConfig(dir.Write("run.cfg", cfgText)))
            << ::testing::PrintToString(log.Texts(eLogType::Error));
        ASSERT_TRUE(config::LoadExtraConfigs(&cfg, config::eExtraFiles::TargetList))
            << ::testing::PrintToString(log.Texts(eLogType::Error));
        EXPECT_EQ(cfg.GetKeyString("targets.rock.model").value_or(""), "Sphere");
        // A line that does not read is named by its count in lines of every ending.
        const std::string broken = dir.Write("broken.cfg", std::string("a = 1;") + end + "b = ;" + end);
        config::Config bad;
        EXPECT_FALSE(bad.LoadConfig(broken));
        EXPECT_EQ(log.Count(eLogType::Error, "broken.cfg:2 - "), 1)
            << ::testing::PrintToString(log.Texts(eLogType::Error));
    }
}

} // namespace
} // namespace talv
