// The JSON stave file and the writer that writes nothing: the layout against a fixture, escaped
// strings, conditional members, and write failures.

#include "core/Files.h"
#include "core/Version.h"
#include "output/StaveFixture.h"
#include "output/StaveJsonWriter.h"
#include "output/StaveWriter.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>

using namespace talv::test;
using Staves = talv::StaveWriter::Staves;

namespace
{

// Ping p, element r of 8: (10 p + r + 0.5, r) then (0.1234567890123456, -2e-20).
Staves PingStaves(int p)
{
    // The first sample encodes its origin: element 3 of ping 2 gives 10 * 2 + 3 + 0.5 = 23.5 as
    // real part and 3 as imaginary part, so a row that lands in the wrong place shows up. The
    // second sample is the same everywhere and tests number formatting, with more digits than the
    // file keeps and a tiny negative exponent.
    Staves staves;
    for (int r = 0; r < kReceivers; ++r)
        staves.push_back({{10.0 * p + r + 0.5, static_cast<double>(r)}, {0.1234567890123456, -2e-20}});
    return staves;
}

// GoogleTest builds a new fixture object for each test, so the folder and the parameters are not
// shared and a test may alter m_Params freely before it calls WriteRun.
class StaveJsonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params = MakeStaveParams(m_Tmp);
        // Must agree with the two samples per stave that PingStaves makes.
        m_Params.m_NumSamples = 2;
    }

    // Header, the given pings and the finish; every step must succeed.
    std::string WriteRun(int pings,
                         const std::vector<talv::Time>& times = {talv::Time(0.0), talv::Time(0.25)})
    {
        // The checks here are EXPECT rather than ASSERT because the ASSERT macros return without a
        // value and so do not compile in a function that returns a string.
        const std::string path = m_Tmp / "staves.json";
        talv::StaveJsonWriter w(path);
        EXPECT_TRUE(w.Init());
        EXPECT_TRUE(w.WriteHeader(m_Params, 1.5));
        for (int p = 0; p < pings; ++p)
            EXPECT_TRUE(w.WritePing(PingStaves(p), talv::Time(0.1 * p)));
        EXPECT_TRUE(w.WriteFinalize(Eigen::MatrixXcd(), m_Params, times));
        // The writer is still alive at this point, so the finished file has to be in place when
        // WriteFinalize returns, not only after the destructor has run.
        return ReadAll(path);
    }

    TempFolder m_Tmp;
    talv::StaveParams m_Params;
};

// Replaces the first occurrence only. A missing placeholder is recorded as a test failure and the
// text comes back unchanged; without the npos check, std::string::replace would throw
// std::out_of_range instead.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST_F(StaveJsonTest, ThreePingsMatchTheFixture)
{
    std::string expected = ReadAll(std::string(TALV_TEST_DATA_DIR) + "/output/stave_json/three_pings.json");
    // Version, hash and configuration path differ between builds and runs, so the fixture holds
    // placeholders for them. They must be filled in before the comparison, which is exact to the
    // byte.
    expected = Replace(expected, "@VERSION@", talv::GetVersionString());
    expected = Replace(expected, "@GIT_HASH@", talv::GetGitHash());
    expected = Replace(expected, "@CONFIG@", talv::FullPathName(m_Tmp / "run.cfg"));
    const std::string written = WriteRun(3);
    EXPECT_EQ(written, expected);
    const auto j = nlohmann::json::parse(written);
    // Three pings of four receiver rows each give 3 * 4 = 12 data rows, while motion and
    // navigation have one row per ping.
    EXPECT_EQ(j["data"].size(), 12u);
    EXPECT_EQ(j["motion"].size(), 3u);
    EXPECT_EQ(j["navigation"].size(), 3u);
}

TEST_F(StaveJsonTest, NamesWithQuotesAndBackslashesAreEscaped)
{
    // The tail would close the string and add a member of its own if the quotes were written raw.
    // The space after \x01 matters too: a hex escape takes in as many hex digits as follow it. The
    // bytes \xc3\xa9 are one UTF-8 character and must survive the round trip.
    const std::string name = "a \"quoted\" C:\\runs\\x\n\t\x01 \xc3\xa9\", \"injected\": \"1";
    m_Params.m_Name = name;
    const std::string written = WriteRun(1);
    const auto j = nlohmann::json::parse(written);
    EXPECT_EQ(j["name"].get<std::string>(), name);
    EXPECT_FALSE(j.contains("injected"));
    EXPECT_NE(written.find("\\u0001"), std::string::npos);
}

// JSON has no literal for NaN or infinity. In these scalar members such a value becomes null and
// the run still succeeds, unlike in the vehicle records of the next test, where it fails the
// finish.
TEST_F(StaveJsonTest, NonFiniteNumbersAreNull)
{
    m_Params.m_SoundSpeed = std::numeric_limits<double>::quiet_NaN();
    m_Params.m_RangeMin = std::numeric_limits<double>::infinity();
    const auto j = nlohmann::json::parse(WriteRun(2));
    EXPECT_TRUE(j["environment"]["soundspeed"].is_null());
    EXPECT_TRUE(j["signal"]["rangemin"].is_null());
}

// The vehicle records are the result's geometry: one that is not a finite number (or a time no clock
// holds) leaves no file that passes for a result.
TEST_F(StaveJsonTest, UnfitVehicleRecordsRemoveTheFile)
{
    struct SCase
    {
        const char* m_Name;
        // Damages one value in place. A plain function pointer is enough because the lambdas below
        // capture nothing.
        void (*m_Spoil)(talv::StaveParams&, std::vector<talv::Time>&);
        const char* m_Kind;
    };
    // One case per kind of record. The last uses 2e9 s, a finite number that is still refused
    // because it lies beyond the limit of 1e9 s.
    const SCase cases[] = {
        {"motion speed",
         [](talv::StaveParams& p, std::vector<talv::Time>&)
         { p.m_Motion[1].m_Speed = -std::numeric_limits<double>::infinity(); },
         "motion"},
        {"navigation",
         [](talv::StaveParams& p, std::vector<talv::Time>&)
         { p.m_Navigation[0].lon = std::numeric_limits<double>::quiet_NaN(); },
         "navigation"},
        {"ping time", [](talv::StaveParams&, std::vector<talv::Time>& t) { t[1] = talv::Time(2e9); },
         "ping time"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        // Built anew in each pass, so the damage of one case does not reach the next and the
        // message can only name the kind under test.
        talv::StaveParams params = MakeStaveParams(m_Tmp);
        params.m_NumSamples = 2;
        std::vector<talv::Time> times{talv::Time(0.0), talv::Time(0.25)};
        c.m_Spoil(params, times);
        const std::string path = m_Tmp / "staves.json";
        talv::StaveJsonWriter w(path);
        ASSERT_TRUE(w.Init());
        // The records are already spoiled here, yet the header and the ping must succeed: the
        // vehicle records are judged in WriteFinalize.
        ASSERT_TRUE(w.WriteHeader(params, 1.5));
        ASSERT_TRUE(w.WritePing(PingStaves(0), talv::Time(0.0)));
        LogCapture log;
        EXPECT_FALSE(w.WriteFinalize(Eigen::MatrixXcd(), params, times));
        EXPECT_TRUE(
            log.HasError(std::string("Stave output - the ") + c.m_Kind +
                         " records hold values that are not finite numbers or times beyond 1e+09 s; " + path +
                         " is not written"));
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(StaveJsonTest, NoNameNoConfigurationAndNoSignal)
{
    m_Params.m_Name.clear();
    m_Params.m_ConfigFilename.clear();
    m_Params.m_bSignalApplied = false;
    const std::string written = WriteRun(1);
    // Searches the raw text, so the key must be absent everywhere in the file and not merely from
    // the top level.
    EXPECT_EQ(written.find("\"name\""), std::string::npos);
    EXPECT_EQ(written.find("\"config_filename\""), std::string::npos);
    // Without a signal this is the last member of its object, so it must end without a comma.
    EXPECT_NE(written.find("    \"signal_applied\": false\n  },\n"), std::string::npos);
    const auto j = nlohmann::json::parse(written);
    EXPECT_FALSE(j["signal"].contains("pulse_length"));
    EXPECT_FALSE(j["signal"].contains("signal"));
    // One ping of 4 rows; the last ends without a comma.
    EXPECT_EQ(j["data"].size(), 4u);
    // Element 3 of ping 0 starts with 0 + 3 + 0.5 = 3.5, and 0.1234567890123456 is cut to 13
    // significant digits. PingStaves supplied eight staves, but the rows end with element 3
    // because the receiver has four.
    EXPECT_NE(written.find("[ 3.5,3, 0.1234567890123,-2e-20 ]\n  ],"), std::string::npos);
}

TEST_F(StaveJsonTest, SingleProjectorAndUserReceiver)
{
    m_Params.m_ProjectorArray = SingleProjector();
    m_Params.m_ReceiverArray = UserReceiver();

    const std::string path = m_Tmp / "staves.json";
    talv::StaveJsonWriter w(path);
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.WriteHeader(m_Params, 0.0));
    // The row count follows the receiver array given to WriteHeader, here 3 by 1 elements, so it
    // is known only after that call.
    EXPECT_EQ(w.RowsPerPing(), 3u);
    ASSERT_TRUE(w.WritePing(PingStaves(0), talv::Time(0.0)));
    // The empty list of ping times selects the fallback checked at the end of this test.
    ASSERT_TRUE(w.WriteFinalize(Eigen::MatrixXcd(), m_Params, {}));
    const auto j = nlohmann::json::parse(ReadAll(path));
    std::vector<std::string> keys;
    for (const auto& [key, value] : j["sonars"]["projector"].items())
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    // Comparing the whole sorted key list also proves that no array members, such as element
    // spacings, are written for a single projector.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"bandwidth", "frequency", "height", "model", "nelem", "width"}));
    EXPECT_EQ(j["sonars"]["receiver"]["nelem_hor"], 3);
    EXPECT_EQ(j["sonars"]["receiver"]["nelem_ver"], 1);
    EXPECT_FALSE(j["sonars"]["receiver"].contains("hor_spacing"));
    EXPECT_EQ(j["data"].size(), 3u);
    // Without ping times each motion row carries the motion's own time.
    EXPECT_DOUBLE_EQ(j["motion"][2][7].get<double>(), 0.2);
}

// With no ping the data array must still be opened and closed. The parse throws on malformed text,
// which fails the test.
TEST_F(StaveJsonTest, FinishingWithoutARowStillGivesValidJson)
{
    const auto j = nlohmann::json::parse(WriteRun(0));
    EXPECT_TRUE(j["data"].is_array());
    EXPECT_TRUE(j["data"].empty());
}

TEST_F(StaveJsonTest, UnopenableFileFailsInit)
{
    LogCapture log;
    // Init does not create the parent folder, so the open fails with the system's reason in the
    // message.
    const std::string path = m_Tmp / "missing/staves.json";
    talv::StaveJsonWriter w(path);
    EXPECT_FALSE(w.Init());
    EXPECT_TRUE(log.HasError("Imaging simulation - Could not open output file " + path +
                             ": no such file or directory"));
    // An existing folder is no valid output name either.
    talv::StaveJsonWriter folder(m_Tmp.str());
    EXPECT_FALSE(folder.Init());
}

// A full disc fails the run at whichever step first has to reach it (the stream buffers small
// writes and passes large ones straight through): that step and every later one return false, and
// the earlier file stays. A device is never written over.
TEST_F(StaveJsonTest, FullDiscFailsTheRun)
{
    const Staves narrow = PingStaves(0);
    const Staves wide(8, std::vector<std::complex<double>>(4000, {0.1234567890123456, 1.0}));
    const std::string path = m_Tmp / "staves.json";
    for (const Staves* ping : {&narrow, &wide})
    {
        m_Tmp.Write("staves.json", "earlier result");
        LogCapture log;
        talv::StaveJsonWriter w(path);
        ASSERT_TRUE(w.Init());
        // Set after Init, so that opening succeeds and the first failure comes from a write. The
        // object lives inside the loop body and is destroyed before the next pass writes its
        // earlier result again.
        talv::test::FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        // Collects five results in call order: header at 0, pings at 1 to 3, finish at 4. The
        // braces make a vector with one element holding the result, not a vector of that length.
        std::vector<bool> results{w.WriteHeader(m_Params, 0.0)};
        for (int p = 0; p < 3; ++p)
            results.push_back(w.WritePing(*ping, talv::Time(0.0)));
        results.push_back(w.WriteFinalize(Eigen::MatrixXcd(), m_Params, {}));
        const auto firstFailure = std::find(results.begin(), results.end(), false);
        ASSERT_NE(firstFailure, results.end());
        // Failure must stick: once a step has returned false, a later one may not report success,
        // or a caller that checks only the finish would miss the loss.
        EXPECT_TRUE(std::all_of(firstFailure, results.end(), [](bool b) { return !b; }));
        EXPECT_TRUE(log.HasError("Imaging simulation - Could not write output file " + path +
                                 ": file too large (the file-size limit is 0 bytes)"));
        if (ping == &wide) // 8 rows of 4000 samples cannot all sit in the buffer
        {
            // The last result is the finish, so the wide pings must fail before it. The narrow
            // ones may stay buffered until the finish, so no step is demanded for them.
            EXPECT_NE(firstFailure, results.end() - 1);
        }
        EXPECT_EQ(talv::test::ReadAll(path), "earlier result");
    }
    // The device exists only on some systems, so this part is passed over elsewhere.
    if (std::filesystem::exists("/dev/full"))
    {
        LogCapture log;
        talv::StaveJsonWriter device("/dev/full");
        EXPECT_FALSE(device.Init());
        EXPECT_TRUE(log.HasError("Output files - /dev/full is not a regular file and is not replaced"));
    }
}

TEST_F(StaveJsonTest, SignalFailuresFailTheHeader)
{
    {
        // Init knows nothing of the parameters and succeeds; the missing signal is noticed by
        // WriteHeader.
        m_Params.m_Signal.reset();
        LogCapture log;
        talv::StaveJsonWriter w(m_Tmp / "a.json");
        ASSERT_TRUE(w.Init());
        EXPECT_FALSE(w.WriteHeader(m_Params, 0.0));
        EXPECT_TRUE(log.HasError("Writing signal input parameters invalid"));
    }
    {
        // The signal is put back so that the decimation is the only fault left.
        m_Params.m_Signal = StaveSignal();
        m_Params.m_Decimation = 4; // not below the 4 samples of the pulse
        LogCapture log;
        talv::StaveJsonWriter w(m_Tmp / "b.json");
        ASSERT_TRUE(w.Init());
        EXPECT_FALSE(w.WriteHeader(m_Params, 0.0));
        EXPECT_TRUE(log.HasError("Signal has not been initialized"));
    }
}

TEST_F(StaveJsonTest, PingWithTooFewStavesFails)
{
    LogCapture log;
    talv::StaveJsonWriter w(m_Tmp / "a.json");
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.WriteHeader(m_Params, 0.0));
    Staves staves = PingStaves(0);
    // Three staves are one short of the receiver's four rows. Too many are accepted, as the other
    // tests show with eight, but too few fail the ping with a single error.
    staves.resize(3);
    EXPECT_FALSE(w.WritePing(staves, talv::Time(0.0)));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
}

TEST(StaveNoneWriter, WritesNothingAndSucceeds)
{
    TempFolder tmp;
    talv::StaveNoneWriter w;
    // The folder "sub" does not exist. The name is only remembered, and the final check shows that
    // neither the folder nor the file was created.
    const std::string path = tmp / "sub/none.json";
    EXPECT_TRUE(w.Init(path));
    EXPECT_EQ(w.Filename(), path);
    EXPECT_EQ(w.FilenamePart(), "none.json");
    talv::StaveParams params;
    EXPECT_TRUE(w.WriteHeader(params, 0.0));
    EXPECT_TRUE(w.WritePing(Staves{}, talv::Time(0.0)));
    // The overload that also takes the parameters must succeed as well, even with no staves and
    // default parameters.
    EXPECT_TRUE(w.WritePing(Staves{}, params, talv::Time(0.0)));
    EXPECT_TRUE(w.WriteFinalize(Eigen::MatrixXcd(), params, {}));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}
