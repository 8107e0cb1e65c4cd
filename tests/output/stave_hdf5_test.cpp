// The imaging stave HDF5 file: every item with its type, shape and order, the conditional items,
// the configuration read back, and failures.

#include "config/Config.h"
#include "core/Files.h"
#include "output/StaveFileHdf5.h"
#include "output/StaveFixture.h"
#include "support/LogCapture.h"
#include "support/MachineSkip.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

using namespace talv::test;

namespace
{

// Supplies valid parameters and stave data that a test can alter before it writes. The folder
// member comes first because the parameters are built from it.
class StaveHdf5Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params = MakeStaveParams(m_Tmp);
        m_Staves = MakeStaves();
    }
    // Writes with the current m_Params and expects success; the expectation is not fatal, so the
    // path is returned in either case. Tests that provoke a failure call WriteHdf5StaveData
    // directly.
    std::string Write(const std::string& name = "staves.h5")
    {
        const std::string path = m_Tmp / name;
        EXPECT_TRUE(talv::WriteHdf5StaveData(path, m_Staves, m_Params));
        return path;
    }

    TempFolder m_Tmp;
    talv::StaveParams m_Params;
    Eigen::MatrixXcd m_Staves;
};

} // namespace

TEST_F(StaveHdf5Test, ItemsInOrderWithTypesAndShapes)
{
    LogCapture log;
    const std::string path = Write();
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Started writing " + path));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Finished writing " + path));
    // With complete parameters nothing may be skipped as empty, so a single warning already means
    // that an item is absent.
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
    H5::H5File file(path, H5F_ACC_RDONLY);
    // The expected items are given in order, with shapes as HDF5 reports them. Per-ping matrices
    // therefore have the ping as their last dimension, and an item added to the writer must be
    // inserted at its place in this list.
    CheckItems(file, Concat({kRunItems,
                             SonarItems(),
                             {
                                 {"/vehicle/dping", eItem::Double, {}},
                                 {"/vehicle/num_pings", eItem::Int, {}},
                                 {"/vehicle/motion", eItem::Poses, {kPings}},
                                 {"/vehicle/navigation", eItem::LatLongs, {kPings}},
                                 {"/vehicle/motion_world", eItem::WorldPoses, {kPings}},
                                 {"/vehicle/ins_data", eItem::WorldPoses, {kPings}},
                                 {"/vehicle/sas_overlap", eItem::Int, {}},
                                 {"/vehicle/source_positions", eItem::RealMatrix, {7, kPings}},
                                 {"/vehicle/receiver_positions", eItem::RealMatrix, {25, kPings}},
                                 {"/vehicle/times", eItem::Times, {kPings}},
                                 {"/environment/soundspeed", eItem::Double, {}},
                                 {"/environment/waterdepth", eItem::Double, {}},
                                 {"/vehicle/altitude", eItem::Double, {}},
                             },
                             kSignalItems}));
}

// Compares stored numbers and texts with the values of the fixture. Nested blocks then check
// arrays whose element order matters.
TEST_F(StaveHdf5Test, Values)
{
    const std::string path = Write();
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_EQ(ReadText(file, "/simulation"), "TALVORIN Imaging");
    EXPECT_EQ(ReadText(file, "/name"), "run");
    EXPECT_EQ(ReadText(file, "/config_filename"), talv::FullPathName(m_Tmp / "run.cfg"));
    EXPECT_EQ(ReadText(file, "/computer/operating_system"), "Linux");
    EXPECT_EQ(ReadText(file, "/sonars/projector/model"), "Linear");
    EXPECT_EQ(ReadInt(file, "/sonars/projector/nelem"), 2);
    EXPECT_EQ(ReadInt(file, "/sonars/projector/nelem_hor"), 2);
    EXPECT_EQ(ReadInt(file, "/sonars/projector/nelem_ver"), 1);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/hor_spacing"), 0.1);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/frequency"), 100000.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/bandwidth"), 20000.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/width"), 0.05);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/height"), 0.02);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/bearing"), -90.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/projector/depression"), 30.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/receiver/bearing"), 90.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/receiver/depression"), 10.0);
    // The element count is the product of the two directions: 4 x 2 = 8 here, and 2 x 1 = 2 for
    // the projector.
    EXPECT_EQ(ReadInt(file, "/sonars/receiver/nelem"), 8);
    EXPECT_EQ(ReadInt(file, "/sonars/receiver/nelem_hor"), 4);
    EXPECT_EQ(ReadInt(file, "/sonars/receiver/nelem_ver"), 2);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/receiver/ver_spacing"), 0.3);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/receiver/range_max"), 75.0);
    EXPECT_EQ(ReadInt(file, "/vehicle/num_pings"), 3);
    EXPECT_EQ(ReadInt(file, "/vehicle/sas_overlap"), 2);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/vehicle/dping"), 0.2);
    // Water depth 50 m under a first pose 10 m deep.
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/vehicle/altitude"), 40.0);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/environment/soundspeed"), 1500.0);
    // Four samples at 20 kHz last 4 / 20000 = 0.0002 s, in agreement with the signal checked
    // further down.
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/signal/pulse_length"), 0.0002);
    EXPECT_EQ(ReadInt(file, "/signal/num_samples"), kSamples);
    EXPECT_EQ(ReadInt(file, "/signal/basebanded"), 0);
    EXPECT_EQ(ReadInt(file, "/signal/signal_applied"), 1);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/signal/rangemin"), 1.0);

    // The local element positions of the projector: 2 rows of (x, y, z) stored 3 x 2; element
    // [c][r] is position r's coordinate c. The two elements lie 0.1 m apart.
    {
        double pos[3][2] = {};
        file.openDataSet("/sonars/projector/positions").read(pos, H5::PredType::NATIVE_DOUBLE);
        // The distance is compared and not a single coordinate, so the check does not depend on
        // the direction in which the array lies.
        const double dx = pos[0][1] - pos[0][0], dy = pos[1][1] - pos[1][0], dz = pos[2][1] - pos[2][0];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1, 1e-12);
    }
    // The boxcar of 4 samples of 1 at 20 kHz.
    {
        std::complex<double> s[4];
        double t[4];
        file.openDataSet("/signal/signal").read(s, file.openDataSet("/signal/signal").getCompType());
        file.openDataSet("/signal/times").read(t, H5::PredType::NATIVE_DOUBLE);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(s[i], std::complex<double>(1.0, 0.0)) << i;
            EXPECT_NEAR(t[i], i / 20000.0, 1e-15) << i;
        }
    }
    // "/data" element [s][k] is sample s of stave k: (k + s/10, -k).
    {
        // The flat buffer holds 5 samples of 3 x 8 = 24 staves, 120 values in all. Sample 2 of
        // stave 5 sits at 2 * 24 + 5 = 53 and must be 5.2 - 5i. A transposed dataset would put a
        // different value there.
        std::vector<std::complex<double>> d(kSamples * kPings * kReceivers);
        const H5::DataSet ds = file.openDataSet("/data");
        ds.read(d.data(), ds.getCompType());
        for (int s = 0; s < kSamples; ++s)
            for (int k = 0; k < kPings * kReceivers; ++k)
                ASSERT_EQ(d[static_cast<std::size_t>(s * kPings * kReceivers + k)],
                          std::complex<double>(k + s / 10.0, -k))
                    << s << " " << k;
    }
    {
        // The times are stored as 64-bit whole milliseconds; the third ping comes 400 ms after the
        // first.
        std::int64_t t[kPings];
        file.openDataSet("/vehicle/times").read(t, H5::PredType::NATIVE_INT64);
        EXPECT_EQ(t[2], kFirstPingMs + 400);
    }
}

TEST_F(StaveHdf5Test, ConfigFileLoadsBackAsAConfiguration)
{
    const std::string path = Write();
    talv::config::Config back;
    // The HDF5 file itself is handed to LoadConfig, so a result file can stand in for the
    // configuration file that produced it.
    ASSERT_TRUE(back.LoadConfig(path));
    // The fallbacks after value_or differ from the expected values, so a key that is not found
    // fails the comparison.
    EXPECT_EQ(back.GetKeyString("simulation.name").value_or(""), "run");
    EXPECT_EQ(back.GetKeyString("simulation.type").value_or(""), "Imaging");
    EXPECT_DOUBLE_EQ(back.GetKeyFloat("sonars.receiver.fs").value_or(0.0), 20000.0);
    H5::H5File file(path, H5F_ACC_RDONLY);
    // Parsing alone would tolerate small differences in the text; here the stored text must equal
    // the serialised configuration exactly.
    EXPECT_EQ(ReadText(file, "/config_file"), talv::config::ConfigAsString(*m_Params.m_Config));
}

// Removes optional inputs one after another and checks which items vanish with them. An item left
// out must be absent from the file, not present with a zero or empty value.
TEST_F(StaveHdf5Test, ConditionalItems)
{
    m_Params.m_Name.clear();
    m_Params.m_SasOverlap = 0;
    // Without an applied signal the samples, their times and the pulse length are left out, while
    // the flag itself is still written as 0 and the sampling rate stays.
    m_Params.m_bSignalApplied = false;
    // This removes two items: the motion records, and the altitude, which is derived from the
    // depth of the first pose.
    m_Params.m_Motion.clear();
    m_Params.m_ProjectorArray = SingleProjector();
    m_Params.m_ReceiverArray = UserReceiver();
    // A platform that moves during the ping keeps no element positions: left out, with no message.
    m_Params.m_SourcePositions.resize(0, 0);
    m_Params.m_ReceiverPositions.resize(0, 0);

    LogCapture log;
    const std::string path = Write();
    EXPECT_TRUE(log.HasWarning("Empty vector of Motion provided to WriteEntry for /vehicle/motion"));
    // Exactly one of the omissions warns, namely the empty motion list. The others are normal
    // configurations and must stay silent.
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 1);
    H5::H5File file(path, H5F_ACC_RDONLY);
    for (const char* absent : {"/name", "/vehicle/sas_overlap", "/vehicle/motion", "/vehicle/altitude",
                               "/vehicle/source_positions", "/vehicle/receiver_positions", "/signal/signal",
                               "/signal/times", "/signal/pulse_length", "/sonars/projector/hor_spacing",
                               "/sonars/projector/ver_spacing", "/sonars/receiver/ver_spacing"})
        EXPECT_FALSE(file.nameExists(absent)) << absent;
    EXPECT_EQ(ReadInt(file, "/signal/signal_applied"), 0);
    EXPECT_TRUE(file.nameExists("/signal/fs"));
    EXPECT_EQ(ReadText(file, "/sonars/projector/model"), "Single");
    // A single element still reports one element in either direction but has no spacing. The
    // user-defined receiver of 3 x 1 elements has a horizontal spacing and no vertical one.
    EXPECT_EQ(ReadInt(file, "/sonars/projector/nelem_hor"), 1);
    EXPECT_EQ(ReadInt(file, "/sonars/projector/nelem_ver"), 1);
    EXPECT_EQ(ReadText(file, "/sonars/receiver/model"), "User");
    EXPECT_EQ(ReadInt(file, "/sonars/receiver/nelem_hor"), 3);
    EXPECT_EQ(ReadInt(file, "/sonars/receiver/nelem_ver"), 1);
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/sonars/receiver/hor_spacing"), 0.5);
}

TEST_F(StaveHdf5Test, WritingOntoAnExistingFileReplacesIt)
{
    const std::string path = m_Tmp / "staves.h5";
    {
        // Lives in its own block so that the old file is closed before Write replaces it. The
        // stale dataset would still be found if the writer opened and extended the existing file.
        H5::H5File old(path, H5F_ACC_TRUNC);
        H5::DataSpace space(H5S_SCALAR);
        old.createDataSet("/stale", H5::PredType::NATIVE_INT, space);
    }
    Write();
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_FALSE(file.nameExists("/stale"));
    EXPECT_TRUE(file.nameExists("/data"));
}

TEST_F(StaveHdf5Test, MissingFolderFailsWithOneErrorAndCreatesNothing)
{
    LogCapture log;
    const std::string path = m_Tmp / "missing/staves.h5";
    EXPECT_FALSE(talv::WriteHdf5StaveData(path, m_Staves, m_Params));
    // The message must name both the path and the reason. The counts after it make sure that the
    // failure is reported once and that no success message follows.
    EXPECT_TRUE(log.HasError("HDF5 output - " + path + " could not be created: no such file or directory"));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Finished writing"), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A vehicle record that is not a finite number, or a time beyond what the records hold, is never
// written: the file is not created, and the message names the kind of record.
TEST_F(StaveHdf5Test, UnfitVehicleRecordsCreateNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct SCase
    {
        const char* m_Kind;
        // A plain function pointer, to which lambdas without captures convert. That is why nan and
        // inf are passed as arguments and not captured.
        void (*m_Spoil)(talv::StaveParams&, double nan, double inf);
    };
    // The bad value sits at index 0, 1 or 2 depending on the row, so looking at just the first
    // record would not be enough. The time 2e9 is finite and is refused for exceeding the bound of
    // 1e9 s.
    const SCase cases[] = {
        {"motion", [](talv::StaveParams& p, double, double inf) { p.m_Motion[2].m_Dof.m_Pos.x() = inf; }},
        {"motion", [](talv::StaveParams& p, double, double) { p.m_Motion[2].m_Time = 2e9; }},
        {"navigation", [](talv::StaveParams& p, double nan, double) { p.m_Navigation[1].lat = nan; }},
        {"world motion", [](talv::StaveParams& p, double nan, double) { p.m_MotionWorld[0].m_Speed = nan; }},
        {"INS", [](talv::StaveParams& p, double nan, double) { p.m_InsData[1].m_Time = nan; }},
        {"INS", [](talv::StaveParams& p, double, double inf) { p.m_InsData[0].m_Time = -inf; }},
        {"element position",
         [](talv::StaveParams& p, double nan, double) { p.m_ReceiverPositions(1, 3) = nan; }},
        {"ping spacing", [](talv::StaveParams& p, double, double inf) { p.m_DeltaPing = inf; }},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Kind);
        // Fresh parameters for each row, so that one defect is present at a time and the message
        // can be tied to it.
        talv::StaveParams params = MakeStaveParams(m_Tmp);
        c.m_Spoil(params, nan, inf);
        const std::string path = m_Tmp / "staves.h5";
        LogCapture log;
        EXPECT_FALSE(talv::WriteHdf5StaveData(path, m_Staves, params));
        // Comparing the whole list demands this one error and no further ones, even where a bad
        // record could upset later steps.
        EXPECT_EQ(log.Texts(talv::eLogType::Error),
                  std::vector<std::string>{std::string("Stave output - the ") + c.m_Kind +
                                           " records hold values that are not finite numbers or times beyond "
                                           "1e+09 s; " +
                                           path + " is not written"});
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // Just inside the time bound the file is written.
    m_Params.m_InsData[2].m_Time = 1e9;
    // The bound is inclusive: exactly 1e9 s is accepted. The expectation inside Write makes this a
    // check.
    Write();
}

TEST_F(StaveHdf5Test, SignalThatCannotBeDecimatedFails)
{
    // Decimation 4 of a 4-sample pulse: nothing is left of it.
    // The file begun is not moved into place: an earlier file of the name stays, and no partial file is
    // left.
    m_Params.m_Decimation = 4;
    LogCapture log;
    // Puts recognisable text at the target path. It is not an HDF5 file, so finding it unchanged
    // proves that the failed run did not touch the earlier result.
    const std::string path = m_Tmp.Write("staves.h5", "earlier result");
    EXPECT_FALSE(talv::WriteHdf5StaveData(path, m_Staves, m_Params));
    EXPECT_TRUE(log.HasError("Signal has not been initialized"));
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Finished writing"), 0);
    EXPECT_EQ(talv::test::ReadAll(path), "earlier result");
    EXPECT_TRUE(talv::test::PartialFiles(m_Tmp.path()).empty());
}

TEST_F(StaveHdf5Test, MissingArraysFail)
{
    // Leaves the pointer to the receiver array null. The writer has to detect this, log a single
    // error and return false.
    m_Params.m_ReceiverArray.reset();
    LogCapture log;
    EXPECT_FALSE(talv::WriteHdf5StaveData(m_Tmp / "staves.h5", m_Staves, m_Params));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Finished writing"), 0);
}

// The file as a reader outside the program sees it: h5dump's view of the types and shapes.
TEST_F(StaveHdf5Test, H5dumpShowsTheLayout)
{
    // The tool is optional on a machine; without it the test is skipped and not failed.
    if (!talv::os::FindProgram("h5dump"))
        TALV_SKIP_FOR_THIS_MACHINE() << "h5dump not installed";
    const std::string dump = H5dumpHeader(Write());
    // The pieces are matched literally, including line breaks and indentation, which grows with
    // the group depth: "data" lies at the root, "positions" two groups down. In "( 5, 24 ) / ( 5,
    // 24 )" the first pair is the current size and the second the maximum; equal pairs mean that
    // the dataset cannot be extended.
    for (const char* piece : {
             "DATASET \"data\" {\n      DATATYPE  H5T_COMPOUND {\n         H5T_IEEE_F64LE \"re\";\n"
             "         H5T_IEEE_F64LE \"im\";\n      }\n      DATASPACE  SIMPLE { ( 5, 24 ) / ( 5, 24 ) }",
             "DATASET \"motion\" {\n         DATATYPE  H5T_COMPOUND {\n            H5T_IEEE_F64LE \"x\";",
             "H5T_IEEE_F64LE \"speed\";\n            H5T_IEEE_F64LE \"time\";",
             "DATASET \"num_pings\" {\n         DATATYPE  H5T_STD_I32LE\n         DATASPACE  SIMPLE { ( 1 ) "
             "/ ( 1 ) }",
             "DATASET \"times\" {\n         DATATYPE  H5T_STD_I64LE\n         DATASPACE  SIMPLE { ( 3 ) / ( "
             "3 ) }",
             "DATASET \"positions\" {\n            DATATYPE  H5T_IEEE_F64LE\n"
             "            DATASPACE  SIMPLE { ( 3, 2 ) / ( 3, 2 ) }",
             "STRSIZE H5T_VARIABLE;",
         })
        EXPECT_NE(dump.find(piece), std::string::npos) << piece;
}
