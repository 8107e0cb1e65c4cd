// The bistatic time-series HDF5 writer: its life cycle, every item of the finished file with its
// type, shape and order, the per-platform groups, and failures.

#include "config/Config.h"
#include "output/StaveFixture.h"
#include "output/TimeSeriesWriter.h"
#include "support/LogCapture.h"
#include "support/MachineSkip.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace talv::test;

namespace
{

// The bistatic record: the source keeps the stave record's lists, the receiver has one pose of its
// own and, when asked, no navigation.
talv::BistaticStaveParams MakeBistatic(const talv::StaveParams& p, bool bReceiverNavigation)
{
    // The single receiver pose differs from the source's in place and heading, so a test can tell
    // which platform an item was taken from. The source lists are copied from p, whose world
    // motion and INS lists must not be empty because their front elements are used for the
    // receiver.
    talv::BistaticStaveParams b;
    b.source_navigation = p.m_Navigation;
    b.source_motion = p.m_Motion;
    b.source_motion_world = p.m_MotionWorld;
    b.source_ins_data = p.m_InsData;
    b.receiver_motion = {talv::Motion(
        talv::Dof(Eigen::Vector3d(100.0, 5.0, 20.0), talv::Angle(0.0), talv::Angle(0.0), talv::Angle(180.0)),
        0.0, 0.0)};
    // Left empty when not asked for, which is how a receiver without navigation is represented.
    if (bReceiverNavigation)
        b.receiver_navigation = {{50.5, -4.5}};
    b.receiver_motion_world = {p.m_MotionWorld.front()};
    b.receiver_ins_data = {p.m_InsData.front()};
    return b;
}

// A new fixture per test means that a test may reset the signal or empty the positions in m_Params
// without touching the others.
class TimeSeriesWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Params = MakeStaveParams(m_Tmp);
        m_Staves = MakeStaves();
    }

    TempFolder m_Tmp;
    talv::StaveParams m_Params;
    Eigen::MatrixXcd m_Staves;
};

} // namespace

TEST_F(TimeSeriesWriterTest, FinishedFileItemByItem)
{
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    LogCapture log;
    // This one call writes the whole file: neither WriteHeader nor WritePing is called first. The
    // empty last argument passes no ping times.
    ASSERT_TRUE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Started writing " + path));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Finished writing " + path));
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);

    // Opened while the writer still exists, so WriteFinalize must already have put the finished
    // file under its final name.
    H5::H5File file(path, H5F_ACC_RDONLY);
    // Each entry names a path, its type and its shape, with {} for a single value. Source lists
    // have one entry per ping and receiver lists have one in all, matching MakeBistatic.
    const std::vector<SItem> items =
        Concat({kRunItems,
                SonarItems(),
                {
                    {"/vehicle/num_pings", eItem::Int, {}},
                    {"/vehicle/dping", eItem::Double, {}},
                    {"/vehicle/times", eItem::Times, {kPings}},
                    {"/vehicle/source/motion", eItem::Poses, {kPings}},
                    {"/vehicle/source/navigation", eItem::LatLongs, {kPings}},
                    {"/vehicle/source/motion_world", eItem::WorldPoses, {kPings}},
                    {"/vehicle/source/ins_data", eItem::WorldPoses, {kPings}},
                    {"/vehicle/source/positions", eItem::RealMatrix, {7, kPings}},
                    {"/vehicle/receiver/motion", eItem::Poses, {1}},
                    {"/vehicle/receiver/navigation", eItem::LatLongs, {1}},
                    {"/vehicle/receiver/motion_world", eItem::WorldPoses, {1}},
                    {"/vehicle/receiver/ins_data", eItem::WorldPoses, {1}},
                    {"/vehicle/receiver/positions", eItem::RealMatrix, {25, kPings}},
                    {"/environment/soundspeed", eItem::Double, {}},
                    {"/environment/waterdepth", eItem::Double, {}},
                    {"/vehicle/altitude", eItem::Double, {}},
                },
                kSignalItems});
    CheckItems(file, items);
    EXPECT_EQ(ReadText(file, "/simulation"), "TALVORIN Time Series");
    // Motion belongs to a platform here, so it must not also appear directly under "/vehicle".
    EXPECT_FALSE(file.nameExists("/vehicle/sas_overlap"));
    EXPECT_FALSE(file.nameExists("/vehicle/motion"));
    // Counts the source's three pings, not the single receiver pose.
    EXPECT_EQ(ReadInt(file, "/vehicle/num_pings"), 3);
    // Altitude from the stave record's first pose: 50 m of water, 10 m deep.
    EXPECT_DOUBLE_EQ(ReadDouble(file, "/vehicle/altitude"), 40.0);
    // Room for exactly one record of eight doubles. That is enough because the receiver has one
    // pose; a longer list would overrun the buffer when the whole dataset is read.
    double receiverPose[8] = {};
    const H5::DataSet motion = file.openDataSet("/vehicle/receiver/motion");
    // Reading with the dataset's own compound type copies the record as stored, without
    // conversion, so the fields can be addressed by position: x is at 0 and the heading of 180
    // degrees at 5.
    motion.read(receiverPose, motion.getCompType());
    EXPECT_EQ(receiverPose[0], 100.0);
    EXPECT_EQ(receiverPose[5], 180.0);
    double source[kPings][7] = {};
    file.openDataSet("/vehicle/source/positions").read(source, H5::PredType::NATIVE_DOUBLE);
    // The last of the 3 * 7 = 21 values, at flat index 2 * 7 + 6 = 20, so the check fails if the
    // matrix was cut short.
    EXPECT_EQ(source[2][6], 1.5);
}

// The per-platform groups as h5dump shows them: compound pose records under "/vehicle/source".
TEST_F(TimeSeriesWriterTest, H5dumpShowsThePlatformGroups)
{
    // The test needs an external program and is skipped, not failed, where that is not installed.
    if (!talv::os::FindProgram("h5dump"))
        TALV_SKIP_FOR_THIS_MACHINE() << "h5dump not installed";
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    const std::string dump = H5dumpHeader(path);
    // Each piece must match to the space, since the indentation shows how deep an item is nested.
    // The navigation piece ends with a dataspace of 1, which only the receiver's list has; the
    // source's has three entries.
    for (const char* piece : {
             "GROUP \"source\" {\n         DATASET \"ins_data\" {\n            DATATYPE  H5T_COMPOUND {\n"
             "               H5T_IEEE_F64LE \"time\";\n               H5T_IEEE_F64LE \"latitude\";",
             "GROUP \"receiver\" {",
             "DATASET \"navigation\" {\n            DATATYPE  H5T_COMPOUND {\n"
             "               H5T_IEEE_F64LE \"latitude\";\n               H5T_IEEE_F64LE \"longitude\";\n"
             "            }\n            DATASPACE  SIMPLE { ( 1 ) / ( 1 ) }",
             "DATASET \"data\" {\n      DATATYPE  H5T_COMPOUND {\n         H5T_IEEE_F64LE \"re\";",
         })
        EXPECT_NE(dump.find(piece), std::string::npos) << piece;
}

TEST_F(TimeSeriesWriterTest, ConfigFileLoadsBack)
{
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    talv::config::Config back;
    // The result file itself is given to LoadConfig, so the configuration stored in it must be
    // complete enough to be read back.
    ASSERT_TRUE(back.LoadConfig(path));
    // The fallbacks differ from the expected values, so a missing key fails the comparison instead
    // of passing unnoticed.
    EXPECT_EQ(back.GetKeyString("simulation.name").value_or(""), "run");
    EXPECT_DOUBLE_EQ(back.GetKeyFloat("sonars.receiver.fs").value_or(0.0), 20000.0);
}

TEST_F(TimeSeriesWriterTest, MissingReceiverNavigationIsSkippedWithAWarning)
{
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    LogCapture log;
    // An empty navigation list is not an error: the finish succeeds, the dataset is left out with
    // a warning that names it, and the other items are still written.
    ASSERT_TRUE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, false), {}));
    EXPECT_TRUE(
        log.HasWarning("Empty vector of SLatLong provided to WriteEntry for /vehicle/receiver/navigation"));
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_FALSE(file.nameExists("/vehicle/receiver/navigation"));
    EXPECT_TRUE(file.nameExists("/data"));
}

TEST_F(TimeSeriesWriterTest, PositionsOfAMovingRunAreLeftOutQuietly)
{
    // Element positions are kept only under the stop-and-hop approximation.
    m_Params.m_SourcePositions.resize(0, 0);
    m_Params.m_ReceiverPositions.resize(0, 0);
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    LogCapture log;
    ASSERT_TRUE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    // Unlike an empty navigation list, empty position matrices are a normal state and must not
    // warn. The motion records are still expected.
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 0);
    H5::H5File file(path, H5F_ACC_RDONLY);
    EXPECT_FALSE(file.nameExists("/vehicle/source/positions"));
    EXPECT_FALSE(file.nameExists("/vehicle/receiver/positions"));
    EXPECT_TRUE(file.nameExists("/vehicle/receiver/motion_world"));
}

TEST_F(TimeSeriesWriterTest, InitCreatesOnlyAPartialFileAndPerPingCallsWriteNothing)
{
    const std::string path = m_Tmp.Write("series.h5", "earlier result");
    // Lists the partial files whose names start from "series". It is called both during the
    // writer's life and after it, so it looks at the folder afresh each time.
    const auto partialFiles = [this] { return talv::test::PartialFiles(m_Tmp.path(), "series"); };
    {
        // The inner block ends the writer's life before the last two checks, which depend on its
        // destructor having removed the partial file.
        talv::hdf::TimeSeriesHdfWriter w(path);
        // A name given to Init does not change the file, which is the one named at construction.
        ASSERT_TRUE(w.Init(m_Tmp / "other.h5"));
        EXPECT_FALSE(std::filesystem::exists(m_Tmp / "other.h5"));
        // The earlier file is untouched until the finished file replaces it.
        EXPECT_EQ(talv::test::ReadAll(path), "earlier result");
        const auto partial = partialFiles();
        // Also guards the use of front() below, which is undefined on an empty list.
        ASSERT_EQ(partial.size(), 1u);
        // The partial file keeps the extension of the final name.
        EXPECT_EQ(partial.front().extension(), ".h5");
        // These three calls belong to the common writer life cycle and must report success,
        // although the data is written only at the finish. Empty staves are therefore no error
        // here.
        EXPECT_TRUE(w.WriteHeader(m_Params, 1.5));
        EXPECT_TRUE(w.WritePing({}, talv::Time(0.0)));
        EXPECT_TRUE(w.WritePing({}, m_Params, MakeBistatic(m_Params, true), talv::Time(0.0)));
        // The partial file is already valid HDF5 before any finish.
        EXPECT_TRUE(H5::H5File::isHdf5(partial.front().string()));
    }
    // A writer that never finished leaves the earlier file and no partial file.
    EXPECT_EQ(talv::test::ReadAll(path), "earlier result");
    EXPECT_TRUE(partialFiles().empty());
}

TEST_F(TimeSeriesWriterTest, EmptyNameRefused)
{
    LogCapture log;
    talv::hdf::TimeSeriesHdfWriter w("");
    EXPECT_FALSE(w.Init());
    EXPECT_TRUE(log.HasError("Empty filename provided to time series HDF5 writer"));
    // A refused Init leaves the writer uninitialised, and the finish must then return false with
    // its own message rather than use a file that was never opened.
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    EXPECT_TRUE(log.HasError("TimeSeriesHdfWriter::WriteFinalize not initialized"));
}

TEST_F(TimeSeriesWriterTest, UncreatableFileRefused)
{
    LogCapture log;
    const std::string path = m_Tmp / "missing/series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    EXPECT_FALSE(w.Init());
    EXPECT_TRUE(log.HasError("HDF5 output - " + path + " could not be created: no such file or directory"));
    // Counted before the finish below adds a second error. One failed creation must give one
    // message.
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    EXPECT_TRUE(log.HasError("TimeSeriesHdfWriter::WriteFinalize not initialized"));
}

TEST_F(TimeSeriesWriterTest, UnfitPlatformRecordsRemoveTheFile)
{
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    talv::BistaticStaveParams bistatic = MakeBistatic(m_Params, true);
    // Only the local copy is damaged, and only in the receiver's INS list, so the message has to
    // name both the platform and the kind of record.
    bistatic.receiver_ins_data.front().m_Time = std::numeric_limits<double>::quiet_NaN();
    LogCapture log;
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, bistatic, {}));
    EXPECT_TRUE(log.HasError("Time series output - the receiver INS records hold values that are not finite "
                             "numbers or times beyond 1e+09 s; " +
                             path + " is not written"));
    // Nothing may be left under the final name, not even a partial result.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TimeSeriesWriterTest, SignalThatCannotBeMadeFails)
{
    // Init does not look at the signal, so the failure comes at the finish. A run that fails there
    // must not log that it finished writing.
    m_Params.m_Signal.reset();
    const std::string path = m_Tmp / "series.h5";
    talv::hdf::TimeSeriesHdfWriter w(path);
    ASSERT_TRUE(w.Init());
    LogCapture log;
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    EXPECT_TRUE(log.HasError("Signal has not been initialized"));
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Finished writing"), 0);
}

// A library failure part-way (here an item that already exists after a first, failed finish) is
// reported with the library's function and detail, and not as success.
TEST_F(TimeSeriesWriterTest, LibraryFailurePartWayIsReported)
{
    talv::hdf::TimeSeriesHdfWriter w(m_Tmp / "series.h5");
    ASSERT_TRUE(w.Init());
    // Kept so that it can be put back after the first finish has failed for lack of it.
    auto signal = m_Params.m_Signal;
    m_Params.m_Signal.reset();
    // Fails on the missing signal, but by then some items are already in the open file and the
    // writer remains initialised.
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    m_Params.m_Signal = signal;
    // Starts after the first failure, so that the counts below cover the second finish alone.
    LogCapture log;
    // The parameters are now complete, so the only obstacle is an item the first attempt left
    // behind: HDF5 refuses to create a second object under an existing name. The exception must
    // become one logged error and a false result, and must not escape to the caller.
    EXPECT_FALSE(w.WriteFinalize(m_Staves, m_Params, MakeBistatic(m_Params, true), {}));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Writing HDF5 error: "), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Normal, "Finished writing"), 0);
}
