// A write the HDF5 library fails is said once, naming the file and the system's reason read from the
// library's error stack; the library prints nothing of its own; a write refused for want of memory is the
// run's shortage (std::bad_alloc), not a failed output.

#include "environment/HeightmapFile.h"
#include "output/Hdf5Writer.h"
#include "output/OrvaneFile.h"
#include "output/StaveFileHdf5.h"
#include "output/StaveFixture.h"
#include "output/TimeSeriesWriter.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/PartialFiles.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using talv::test::FileSizeLimit;
using talv::test::LogCapture;
using talv::test::MakeStaveParams;
using talv::test::MakeStaves;
using talv::test::PartialFiles;
using talv::test::TempFolder;
namespace fs = std::filesystem;

namespace
{

struct SEntry
{
    // Major and minor error classes (the library's own, read once it is open).
    hid_t m_Major;
    hid_t m_Minor;
    const char* m_Text;
};

// An error stack of the given entries, listed from the call that failed in to where the failure was met;
// pushed innermost first, as the library pushes them on its way out.
hid_t StackOf(const std::vector<SEntry>& entries)
{
    const hid_t stack = H5Ecreate_stack();
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        H5Epush2(stack, __FILE__, "StackOf", __LINE__, H5E_ERR_CLS, e->m_Major, e->m_Minor, "%s", e->m_Text);
    return stack;
}

} // namespace

TEST(Hdf5WriteFailure, TheReasonIsReadFromTheErrorStack)
{
    H5open();
    const char* const efbig = "file write failed: time = Wed Dec 16 19:01:45 2026\n, filename = 't.h5', file "
                              "descriptor = 3, errno = 27, error message = 'File too large', buf = 0x7f5b5, "
                              "total write size = 1597584";
    const SEntry write{H5E_DATASET, H5E_WRITEERROR, "can't write data"};
    const SEntry noSpace{H5E_RESOURCE, H5E_NOSPACE, "memory allocation failed for type conversion"};
    const struct
    {
        const char* m_Case;
        std::vector<SEntry> m_Stack;
        int m_Error;
        bool m_bMemory;
    } cases[] = {
        {"nothing", {}, 0, false},
        {"an object not found (a group looked for before it is made)",
         {{H5E_SYM, H5E_NOTFOUND, "object 'g' doesn't exist"}},
         0,
         false},
        {"the file-size limit, under the dataset's entry",
         {write, {H5E_IO, H5E_WRITEERROR, efbig}},
         EFBIG,
         false},
        {"a full disc met as the file is extended",
         {{H5E_FILE, H5E_WRITEERROR, "low level truncate failed"},
          {H5E_IO, H5E_SEEKERROR,
           "unable to extend file properly, errno = 28, error message = 'No space left'"}},
         ENOSPC,
         false},
        {"the system's refusal of memory",
         {write, {H5E_IO, H5E_WRITEERROR, "errno = 12, error message = 'x'"}},
         ENOMEM,
         true},
        {"an allocation refused inside the library", {write, noSpace}, 0, true},
        {"an allocation of memory by another class",
         {write, {H5E_RESOURCE, H5E_CANTALLOC, "unable to allocate buffer"}},
         0,
         true},
        {"file space that cannot be allocated",
         {write, {H5E_DATASET, H5E_CANTALLOC, "unable to allocate"}},
         0,
         false},
        // The system's number decides: file space allocated when the disc was full is no memory.
        {"a number beside an allocation entry", {noSpace, {H5E_IO, H5E_WRITEERROR, efbig}}, EFBIG, false},
        // Where the failure was met first: the innermost number.
        {"the innermost number of several",
         {{H5E_IO, H5E_WRITEERROR, "errno = 28, error message = 'x'"}, {H5E_IO, H5E_WRITEERROR, efbig}},
         EFBIG,
         false},
        {"a number that is none", {{H5E_IO, H5E_WRITEERROR, "errno = x, error message = 'y'"}}, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Case);
        const hid_t stack = StackOf(c.m_Stack);
        const talv::SHdf5Reason reason = talv::Hdf5StackReason(stack);
        EXPECT_EQ(reason.m_Error, c.m_Error);
        EXPECT_EQ(reason.m_bMemory, c.m_bMemory);
        H5Eclose_stack(stack);
    }
}

namespace
{

struct SWriter
{
    const char* m_Name;
    // Writes the file `name` into `tmp`; true when the writer says it succeeded.
    std::function<bool(const TempFolder& tmp, const std::string& name)> m_Write;
};

bool WriteStaveFile(const TempFolder& tmp, const std::string& name)
{
    return talv::WriteHdf5StaveData(name, MakeStaves(), MakeStaveParams(tmp));
}

bool WriteTimeSeriesFile(const TempFolder& tmp, const std::string& name)
{
    const talv::StaveParams params = MakeStaveParams(tmp);
    talv::BistaticStaveParams bistatic;
    bistatic.source_navigation = params.m_Navigation;
    bistatic.source_motion = params.m_Motion;
    bistatic.source_motion_world = params.m_MotionWorld;
    bistatic.source_ins_data = params.m_InsData;
    talv::hdf::TimeSeriesHdfWriter writer(name);
    return writer.Init() && writer.WriteFinalize(MakeStaves(), params, bistatic, {});
}

bool WriteImageFile(const TempFolder&, const std::string& name)
{
    namespace orv = talv::ORVANE;
    orv::ORVANEfile file(name, "staves.h5");
    auto stream = file.CreateSensor("Sensor1", "omega-k")
                      ->createSensorDS("Data1", {Eigen::MatrixXcf::Constant(64, 64, {1.0F, -1.0F})});
    std::vector<double> x(64);
    std::vector<double> y(64);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] = 0.1 * static_cast<double>(i);
    stream->addCoordinateData(x, y);
    talv::StaveParams params;
    params.m_RangeMin = 5.0;
    params.m_Fs = 20000.0;
    stream->BuildChannelInfo(params, stream->m_X, stream->m_Y, orv::ChannelInfo::PORT);
    file.CreatePlatform();
    return file.Write(orv::ORVANEfile::MAG_PHASE);
}

bool WriteHeightMapFile(const TempFolder&, const std::string& name)
{
    const Eigen::VectorXd coords = Eigen::VectorXd::LinSpaced(64, 0.0, 63.0);
    return talv::HeightmapWriterHDF5(coords, coords, std::vector<float>(64 * 64, 10.0F), name);
}

// In a process of its own (the death test's): the writer under a file-size limit of 2 KiB. It says one
// error, naming the file, with the limit as the reason; standard error gets nothing but the program's own
// words (the library's printing, or the object API's words from a destructor, would land there); no file is
// left. Exits 0 when so, else 1 after saying what differs. The process ends without its clean-up: a file
// whose close failed is let go open, as the program does, and the library's clean-up is not for it.
[[noreturn]] void WriteUnderTheLimit(const SWriter& w, const TempFolder& tmp, const std::string& name)
{
    LogCapture log;
    testing::internal::CaptureStderr();
    bool bWritten = true;
    {
        const FileSizeLimit limit(2048);
        bWritten = !limit.IsSet() || w.m_Write(tmp, name);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::string wrong;
    if (bWritten)
        wrong += "the write did not fail; ";
    const std::vector<std::string> errors = log.Texts(talv::eLogType::Error);
    const std::string reason = ": file too large (the file-size limit is 2 KiB)";
    if (errors.size() != 1 || errors.front().find(name) == std::string::npos ||
        !errors.front().ends_with(reason))
        wrong += "the errors are " + testing::PrintToString(errors) + "; ";
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("Log - "))
            wrong += "standard error has '" + line + "'; ";
    if (fs::exists(name) || !PartialFiles(tmp.path()).empty())
        wrong += "a file is left; ";
    std::fputs(wrong.c_str(), stderr);
    std::fflush(nullptr);
    std::_Exit(wrong.empty() ? 0 : 1);
}

} // namespace

// Each HDF5 writer meeting the file-size limit says so once, naming the file, with the limit as the
// reason, and leaves no file.
TEST(Hdf5WriteFailure, EachWriterSaysTheFileAndTheLimitOnce)
{
    const SWriter writers[] = {
        {"stave file", WriteStaveFile},
        {"time-series file", WriteTimeSeriesFile},
        {"sonar image", WriteImageFile},
        {"height map", WriteHeightMapFile},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const SWriter& w : writers)
    {
        SCOPED_TRACE(w.m_Name);
        TempFolder tmp;
        const std::string name = tmp / "out.h5";
        ASSERT_TRUE(w.m_Write(tmp, name)) << "the writer fails without a limit";
        ASSERT_GT(fs::file_size(name), 2048u) << "the limit would not be met";
        fs::remove(name);
        EXPECT_EXIT(WriteUnderTheLimit(w, tmp, name), ::testing::ExitedWithCode(0), "");
    }
}

namespace
{

// In a process of its own (the death test's): a dataset whose conversion buffer the library cannot
// allocate. Exit codes: 0 the failure was raised as memory after its one error; 1 the write succeeded;
// 2 it was not raised as memory; 3 the words differ.
[[noreturn]] void WriteRefusedForMemory(const std::string& path)
{
    talv::QuietHdf5Library();
    LogCapture log;
    int code = 1;
    try
    {
        talv::WrittenHdf5File file(path, "big.h5");
        const hsize_t dims[1] = {1000};
        const std::vector<double> values(1000, 1.0);
        H5::DataSet ds = file.File().createDataSet("/d", H5::PredType::IEEE_F32LE, H5::DataSpace(1, dims));
        // A conversion buffer beyond any memory: the library's allocation of it is refused.
        H5::DSetMemXferPropList transfer;
        transfer.setBuffer(std::size_t(1) << 46, nullptr, nullptr);
        ds.write(values.data(), H5::PredType::NATIVE_DOUBLE, H5::DataSpace::ALL, H5::DataSpace::ALL,
                 transfer);
    }
    catch (const H5::Exception& e)
    {
        code = 2;
        try
        {
            talv::LogHdf5WriteError(e, "big.h5");
        }
        catch (const std::bad_alloc&)
        {
            code = log.Texts(talv::eLogType::Error) ==
                           std::vector<std::string>{
                               "Writing HDF5 error: DataSet::write, H5Dwrite failed (writing "
                               "big.h5): cannot allocate memory"}
                       ? 0
                       : 3;
        }
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace

TEST(Hdf5WriteFailure, AnAllocationRefusedInsideTheLibraryIsMemory)
{
    TempFolder tmp;
    // The child runs the test binary afresh: a sanitizer's allocator told to refuse instead of ending the
    // process, as the plain allocator does.
    const char* const before = std::getenv("ASAN_OPTIONS");
    const std::string kept = before != nullptr ? before : "";
    setenv("ASAN_OPTIONS", (kept + (kept.empty() ? "" : ":") + "allocator_may_return_null=1").c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WriteRefusedForMemory(tmp / "big.h5"), ::testing::ExitedWithCode(0), "");
    if (before != nullptr)
        setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
}
