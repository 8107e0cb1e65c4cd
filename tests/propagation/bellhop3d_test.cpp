/*
 * Checks how Bellhop3D reads shade and arrival files, how it refuses the computations it does not
 * offer, and how a print file is scanned for a fatal error. Bytes assembles the binary input in
 * memory: ShadeFile and ArrivalFile give a small valid file, which the tests then damage with a
 * false count, a cut or Patched. The result goes straight to ParseShade or ParseArrivals, or
 * through a temporary file to the Read calls, whose log messages are compared too. The offsets
 * used in the tests follow from the order of the Put calls, so a change to either builder moves
 * them.
 */
#include "propagation/Bellhop3D.h"

#include "environment/BottomDead.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "propagation/Eigenrays.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace talv::prop
{
namespace
{

// Little-endian binary file contents built value by value.
class Bytes
{
public:
    // Copies the value's bytes in the host's order with no alignment gap, so the argument type
    // alone sets the width: Put<std::int32_t>(1) adds 4 bytes, Put(1.0f) 4 and Put(1.0) 8.
    template <typename T> Bytes& Put(T value)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        m_Data.insert(m_Data.end(), p, p + sizeof(T));
        return *this;
    }
    // Adds the characters alone, without terminator or length; in ShadeFile the PadTo that follows
    // fills the rest of the record with zeros.
    Bytes& Text(const std::string& text)
    {
        m_Data.insert(m_Data.end(), text.begin(), text.end());
        return *this;
    }
    /// Zero bytes up to this size.
    Bytes& PadTo(std::size_t size)
    {
        // resize also shortens, so the size must not lie below what is already written, or the
        // tail of the data is lost.
        m_Data.resize(size, 0);
        return *this;
    }
    const std::vector<std::uint8_t>& Data() const { return m_Data; }
    // The iterator pair carries the length, so zero bytes inside the file survive; a C string
    // would end at the first one.
    std::string Str() const { return {m_Data.begin(), m_Data.end()}; }

private:
    std::vector<std::uint8_t> m_Data;
};

// Init has to succeed first, so that the refusals come from the calls themselves and not from a
// model that was never set up.
TEST(Bellhop3D, InitSucceedsAndEveryComputationIsRefused)
{
    Bellhop3D model;
    EXPECT_EQ(model.Name(), "Bellhop3D");
    EXPECT_TRUE(model.SupportsRayTracing());
    auto grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> bottom = std::make_shared<BottomDead>();
    std::shared_ptr<Surface> surface = std::make_shared<SurfaceMirror>();
    ASSERT_TRUE(model.Init(grid, bottom, surface));

    Eigenrays table;
    const Eigen::Vector3d p(0, 0, 10);
    struct Case
    {
        std::function<bool()> call;
        const char* message;
    };
    const std::vector<Case> cases = {
        {[&] { return model.RayTrajectory("rays.txt", nullptr); },
         "Bellhop3D RayTrajectory not currently implemented"},
        {[&] { return model.ComputeTL("tl.txt", 1, eTLCoherent, nullptr, 10); },
         "Bellhop3D ComputeTL not currently implemented"},
        {[&] { return model.ComputeEigenrays(p, &table); },
         "Bellhop3D::ComputeEigenrays not yet implemented"},
        {[&] { return model.ComputeEigenrays(p, p, &table); },
         "Bellhop3D::ComputeEigenrays not yet implemented"},
        {[&] { return model.ComputeTargetEigenrays(p, p, Length(10.0), &table); },
         "Bellhop3D ComputeTargetEigenrays not currently implemented"},
        {[&] { return model.ComputeBtmSrfDirectEigenrays(p, p, &table, &table); },
         "Bellhop3D ComputeBtmSrfDirectEigenrays not currently implemented"},
        {[&] { return model.ComputeEigenraysStrict(p, &table); }, "Unsupported propagation method"},
    };
    // A fresh capture for each case keeps the messages apart. Comparing the whole list of errors,
    // not searching it, also fails a call that logs a second error.
    for (const auto& c : cases)
    {
        test::LogCapture log;
        EXPECT_FALSE(c.call()) << c.message;
        EXPECT_EQ(log.Texts(eLogType::Error), std::vector<std::string>{c.message});
    }
    // The calls above were handed this table, and a refused call must not leave rays in it.
    EXPECT_EQ(table.Size(), 0u);

    EXPECT_FALSE(model.SetBeamType(enBH3D_BeamType{}));
    EXPECT_FALSE(model.RunBellhop3D("x"));
    EXPECT_FALSE(model.ReadArrivalFileASCII("x"));
}

TEST(Bellhop3D, ArrivalFileMustExist)
{
    test::TempFolder dir;
    Bellhop3D model;
    test::LogCapture log;
    const std::string missing = dir / "none.arr";
    EXPECT_FALSE(model.ReadArrivalFile(missing));
    EXPECT_TRUE(log.HasError("Bellhop3D - Arrival file " + missing + " does not exist"));
    // A file holding the single byte x is accepted, so here the result depends on the file being
    // there and not on an arrivals layout; ReadArrivalFileBinary is the call that checks the
    // contents.
    EXPECT_TRUE(model.ReadArrivalFile(dir.Write("a.arr", "x")));
}

// A shade file of 21-word (84-byte) records: one frequency, two bearings, three ranges, so two field
// records of three complex values.
Bytes ShadeFile(std::int32_t numRanges = 3)
{
    const std::size_t rec = 84;
    Bytes b;
    b.Put<std::int32_t>(21).Text("Shade test").PadTo(rec);
    b.Text("rectilin  ").PadTo(2 * rec);
    // The echo in ReadsRecordsAndField names the first seven in this order: Nfreq 1, Ntheta 2, Nx
    // 1, Ny 1, Nsd 1, Nrd 1, Nr 3. Only the announced number of ranges follows the argument; the
    // data written below stays at three ranges, which is how a caller gets a count that
    // contradicts the file.
    for (std::int32_t c : {1, 2, 1, 1, 1, 1, numRanges, 0})
    {
        b.Put(c);
    }
    // Records count from 0: the counts end record 2, the frequency 1000 is alone in record 3 and
    // the bearings 0 and 90 share record 4.
    b.PadTo(3 * rec).Put(1000.0f).PadTo(4 * rec).Put(0.0f).Put(90.0f).PadTo(5 * rec);
    // Records 5 and 6 stay all zero; 10 and 20 take records 7 and 8, and the ranges record 9.
    b.PadTo(7 * rec).Put(10.0f).PadTo(8 * rec).Put(20.0f).PadTo(9 * rec);
    b.Put(100.0f).Put(200.0f).Put(300.0f).PadTo(10 * rec);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Record 10 is the first bearing: 3+4i, NaN+1i and 0-2i, with magnitudes 5, 1 (the NaN part
    // read as 0) and 2. Record 11 is the second bearing, ending in 6+8i with magnitude 10.
    b.Put(3.0f).Put(4.0f).Put(nan).Put(1.0f).Put(0.0f).Put(-2.0f).PadTo(11 * rec);
    b.Put(1.0f).Put(0.0f).Put(0.0f).Put(0.0f).Put(6.0f).Put(8.0f).PadTo(12 * rec);
    return b;
}

TEST(Bellhop3DShade, ReadsRecordsAndField)
{
    test::TempFolder dir;
    const std::string path = dir.Write("field.shd", ShadeFile().Str());
    Bellhop3D model;
    test::LogCapture log;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.ReadShadeFile(path));
    const std::string echo = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop3D - Successfully read shade file " + path));
    // The console also shows the log entry after the echo.
    const std::string expected =
        "21\nShade test \nrectilin \nNfreq = 1 \nNtheta 2\nNx = 1\nNy = 1\nNsd = 1\nNrd = 1\nNr = 3\n";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that tolerates whatever follows.
    EXPECT_EQ(echo.rfind(expected, 0), 0u) << echo;
    EXPECT_EQ(model.ShadeFreqs(), std::vector<double>{1000});
    EXPECT_EQ(model.ShadeBearings(), (std::vector<double>{0, 90}));
    EXPECT_EQ(model.ShadeRanges(), (std::vector<double>{100, 200, 300}));
    ASSERT_EQ(model.Pressure().size(), 6u);
    EXPECT_EQ(model.Pressure()[0], std::complex<double>(3, 4));
    // A NaN part reads as 0.
    EXPECT_EQ(model.Pressure()[1], std::complex<double>(0, 1));
    // The ranges run fastest: bearing 1, range 2 is at 1 * 3 + 2 = 5.
    EXPECT_EQ(model.Pressure()[5], std::complex<double>(6, 8));
    EXPECT_EQ(model.PressureMagnitude()[0], 5.0f);
    EXPECT_EQ(model.PressureMagnitude()[2], 2.0f);
    EXPECT_EQ(model.PressureMagnitude()[5], 10.0f);
}

TEST(Bellhop3DShade, RefusesFilesThatDoNotHoldTheirCounts)
{
    test::TempFolder dir;
    Bellhop3D model;
    model.SetEcho(false);
    test::LogCapture log;
    const std::string missing = dir / "none.shd";
    EXPECT_FALSE(model.ReadShadeFile(missing));
    EXPECT_TRUE(log.HasError("Bellhop3D - Shade file " + missing + " does not exist"));

    // The last field record missing.
    auto truncated = ShadeFile().Data();
    // Removes exactly one 84-byte record, leaving 11 whole ones, so only a comparison of the
    // counts with the file size can reveal the loss.
    truncated.resize(truncated.size() - 84);
    const std::string path = dir.Write("short.shd", std::string(truncated.begin(), truncated.end()));
    EXPECT_FALSE(model.ReadShadeFile(path));
    EXPECT_TRUE(log.HasError("Bellhop3D - Shade file " + path + " does not hold what its counts announce"));
    EXPECT_TRUE(model.Pressure().empty());

    // More ranges than a record holds, a record too short for its title, a huge record length,
    // a bearing count that would multiply past the file.
    EXPECT_FALSE(model.ParseShade(ShadeFile(11).Data()));
    EXPECT_FALSE(model.ParseShade(ShadeFile(-1).Data()));
    auto shortRecord = ShadeFile().Data();
    const std::int32_t words = 20;
    // The first word is the record length in 4-byte words. Only that word changes, so 20 announces
    // 80-byte records over data still laid out in 84.
    std::memcpy(shortRecord.data(), &words, 4);
    EXPECT_FALSE(model.ParseShade(shortRecord));
    auto huge = ShadeFile().Data();
    // 2147483647 words are 8589934588 bytes, which a 32-bit product cannot hold.
    const std::int32_t hugeWords = std::numeric_limits<std::int32_t>::max();
    std::memcpy(huge.data(), &hugeWords, 4);
    EXPECT_FALSE(model.ParseShade(huge));
    auto manyBearings = ShadeFile().Data();
    const std::int32_t bearings = 21;
    // Overwrites the second count of record 2. The 21 bearings as floats would just fill one
    // 84-byte record, but they call for 21 field records where the file has two.
    std::memcpy(manyBearings.data() + 2 * 84 + 4, &bearings, 4);
    EXPECT_FALSE(model.ParseShade(manyBearings));
    EXPECT_FALSE(model.ParseShade({}));
    // The same model accepts a good file after all the refusals, so a failed parse leaves nothing
    // behind that blocks the next one.
    EXPECT_TRUE(model.ParseShade(ShadeFile().Data()));
}

// One value of a file replaced in place: a float32 or, with `wide`, a float64.
struct SPatch
{
    std::size_t offset;
    double value;
    bool wide = false;
};

// The bytes come in by value, so each call patches its own copy of a good file. Nothing checks the
// offset: offset plus 4, or plus 8 for a wide patch, must stay within the data.
std::string Patched(std::vector<std::uint8_t> bytes, const std::vector<SPatch>& patches)
{
    for (const SPatch& p : patches)
    {
        if (p.wide)
        {
            std::memcpy(bytes.data() + p.offset, &p.value, sizeof(double));
        }
        else
        {
            // NaN and infinity survive the narrowing. A finite value must lie within the float
            // range, which is why 1e300 is patched in only as a wide value.
            const auto v = static_cast<float>(p.value);
            std::memcpy(bytes.data() + p.offset, &v, sizeof(float));
        }
    }
    return {bytes.begin(), bytes.end()};
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An infinite pressure part is refused, whereas ReadsRecordsAndField shows that a NaN part is read
// as 0.
TEST(Bellhop3DShade, RefusesValuesThatAreNotFiniteAndKeepsTheFieldHeld)
{
    struct Case
    {
        const char* what;
        std::vector<SPatch> patches;
        const char* message;
    };
    // Offsets in the 84-byte records of ShadeFile: the frequency list is record 3, the bearings record 4,
    // the ranges record 9, the first field record 10 (real, imaginary, ...).
    const std::vector<Case> cases = {
        {"NaN frequency", {{3 * 84, kNaN}}, "holds a value that is not finite"},
        {"infinite bearing", {{4 * 84 + 4, kInf}}, "holds a value that is not finite"},
        {"infinite range", {{9 * 84 + 8, -kInf}}, "holds a value that is not finite"},
        {"infinite real pressure", {{10 * 84, kInf}}, "holds a value that is not finite"},
        {"infinite imaginary pressure", {{10 * 84 + 4, -kInf}}, "holds a value that is not finite"},
        // |3e38 + 3e38 i| = 4.24e38, beyond the largest float (3.40e38).
        {"magnitude beyond single precision",
         {{10 * 84, 3e38}, {10 * 84 + 4, 3e38}},
         "holds a pressure whose magnitude is beyond single precision"},
    };
    test::TempFolder dir;
    Bellhop3D model;
    model.SetEcho(false);
    ASSERT_TRUE(model.ParseShade(ShadeFile().Data()));
    // A copy, taken before the refused reads, to compare with afterwards. Comparing with == works
    // because the NaN in the file was stored as 0; a NaN held here would never equal itself.
    const auto pressure = model.Pressure();
    for (const Case& c : cases)
    {
        test::LogCapture log;
        const std::string path = dir.Write("bad.shd", Patched(ShadeFile().Data(), c.patches));
        EXPECT_FALSE(model.ReadShadeFile(path)) << c.what;
        EXPECT_TRUE(log.HasError("Bellhop3D - Shade file " + path + " " + c.message)) << c.what;
        EXPECT_EQ(model.ShadeFreqs(), std::vector<double>{1000}) << c.what;
        EXPECT_EQ(model.ShadeRanges(), (std::vector<double>{100, 200, 300})) << c.what;
        EXPECT_EQ(model.Pressure(), pressure) << c.what;
    }

    // Large but finite parts whose magnitude single precision holds: |1e38 + 1e38 i| = sqrt(2) e38.
    const std::string large = Patched(ShadeFile().Data(), {{10 * 84, 1e38}, {10 * 84 + 4, 1e38}});
    // The string is passed as a pointer and a length, so it has to stay alive during the call.
    ASSERT_TRUE(model.ParseShade({reinterpret_cast<const std::uint8_t*>(large.data()), large.size()}));
    // 1e38 squared is 1e76, beyond single precision, although the result 1.41e38 fits. A magnitude
    // built from float squares would be infinite and fail here.
    EXPECT_FLOAT_EQ(model.PressureMagnitude()[0], static_cast<float>(std::sqrt(2.0) * 1e38));
}

// An arrivals file: one source depth, one receiver depth, two ranges; one block in which the first range
// has one arrival and the second none.
Bytes ArrivalFile(std::int32_t firstCount = 1, double value7 = 2.6)
{
    Bytes b;
    // Starts at byte 0 with the frequency at 4, then the counts of source depths, receiver depths
    // and ranges at 8, 12 and 16.
    b.Put<std::int32_t>(7).Put(1500.0f).Put<std::int32_t>(1).Put<std::int32_t>(1).Put<std::int32_t>(2);
    b.Put<std::int32_t>(4).Put<std::int32_t>(4).Put(10.0f);
    b.Put<std::int32_t>(4).Put<std::int32_t>(4).Put(20.0f);
    // The pair of integers ahead of each list equals the list's size in bytes: 4 for one float, 8
    // for these two.
    b.Put<std::int32_t>(8).Put<std::int32_t>(8).Put(100.0f).Put(200.0f);
    b.Put<std::int32_t>(1);                      // block
    b.Put<std::int32_t>(0).Put<std::int32_t>(0); // receiver depth markers
    // The count sits at byte 72. Only the announced number follows the argument; one arrival of
    // eight doubles is written whatever it says.
    b.Put(firstCount).Put<std::int32_t>(0).Put<std::int32_t>(0);
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, value7, -1.2})
    {
        b.Put(v);
    }
    // These zeros include the second range's arrival count, and bring the file to 160 bytes.
    b.Put<std::int32_t>(0).Put<std::int32_t>(0).Put<std::int32_t>(0);
    return b;
}

TEST(Bellhop3DArrivals, ReadsListsAndArrivals)
{
    test::TempFolder dir;
    const std::string path = dir.Write("a.arr", ArrivalFile().Str());
    Bellhop3D model;
    test::LogCapture log;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(model.ReadArrivalFileBinary(path));
    const std::string echo = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Has(eLogType::Normal, "Bellhop3D - Successfully read arrivals file " + path));
    EXPECT_EQ(echo.rfind("nrecl 7\nfreq 1.500000e+03 \nNRD 1 1 2 \nRECL 4 4 \nSD 1.000000e+01 \n", 0), 0u)
        << echo;
    EXPECT_NE(echo.find("R 2.000000e+02 \nNarrMax 1 \n"), std::string::npos) << echo;
    EXPECT_EQ(model.ArrivalFreq(), 1500.0);
    EXPECT_EQ(model.ArrivalRanges(), (std::vector<double>{100, 200}));
    EXPECT_EQ(model.ArrivalCounts(), (std::vector<std::int32_t>{1, 0}));
    ASSERT_EQ(model.Arrivals().size(), 1u);
    // 2.6 + 0.5 truncates to 3, -1.2 + 0.5 to 0.
    EXPECT_EQ(model.Arrivals()[0].m_Value7, 3);
    EXPECT_EQ(model.Arrivals()[0].m_Value8, 0);
    EXPECT_EQ(model.Arrivals()[0].m_Values, (std::array<double, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(Bellhop3DArrivals, RefusesCountsBeyondTheFile)
{
    test::TempFolder dir;
    Bellhop3D model;
    model.SetEcho(false);
    test::LogCapture log;
    const std::string missing = dir / "none.arr";
    EXPECT_FALSE(model.ReadArrivalFileBinary(missing));
    EXPECT_TRUE(
        log.HasError("Bellhop3D - Could not open arrival file " + missing + ": no such file or directory"));

    // A million arrivals of eight doubles would take 64 MB, against 64 bytes present.
    const std::string path = dir.Write("big.arr", ArrivalFile(1000000).Str());
    EXPECT_FALSE(model.ReadArrivalFileBinary(path));
    EXPECT_TRUE(log.HasError("Bellhop3D - Arrival file " + path + " does not hold what its counts announce"));
    EXPECT_TRUE(model.Arrivals().empty());

    EXPECT_FALSE(model.ParseArrivals(ArrivalFile(-1).Data()));
    EXPECT_FALSE(model.ParseArrivals(ArrivalFile(1, std::numeric_limits<double>::quiet_NaN()).Data()));
    // 1e300 is finite, so a finiteness check alone would let it through, yet it cannot be
    // converted to a 32-bit integer.
    EXPECT_FALSE(model.ParseArrivals(ArrivalFile(1, 1e300).Data()));
    // Cut in the middle of the arrival record.
    auto cut = ArrivalFile().Data();
    // Leaves 130 of 160 bytes; the arrival spans 84 to 148, so the data ends inside its sixth
    // double.
    cut.resize(cut.size() - 30);
    EXPECT_FALSE(model.ParseArrivals(cut));
    // A list count larger than the bytes left.
    auto bigList = ArrivalFile().Data();
    // At byte 16 this replaces the range count. 2^30 floats take 2^32 bytes, a product that wraps
    // to 0 in 32 bits and would then seem to fit.
    const std::int32_t many = 1 << 30;
    std::memcpy(bigList.data() + 16, &many, 4);
    EXPECT_FALSE(model.ParseArrivals(bigList));
    EXPECT_FALSE(model.ParseArrivals({}));
}

// The seventh value gets two messages: infinity is reported as not finite and 1e300 as out of
// range, so the finiteness test has to come before the range test.
TEST(Bellhop3DArrivals, RefusesValuesThatAreNotFiniteAndKeepsTheArrivalsHeld)
{
    struct Case
    {
        const char* what;
        SPatch patch;
        const char* message;
    };
    // Offsets in ArrivalFile: the frequency at 4, the source depth at 28, the second range at 56, the
    // eight doubles of the one arrival from 84.
    const std::vector<Case> cases = {
        {"NaN frequency", {4, kNaN}, "holds a frequency that is not a finite value above 0"},
        {"infinite frequency", {4, kInf}, "holds a frequency that is not a finite value above 0"},
        {"zero frequency", {4, 0.0}, "holds a frequency that is not a finite value above 0"},
        {"negative frequency", {4, -1500.0}, "holds a frequency that is not a finite value above 0"},
        {"NaN source depth", {28, kNaN}, "holds a value that is not finite"},
        {"infinite range", {56, kInf}, "holds a value that is not finite"},
        {"NaN first arrival value", {84, kNaN, true}, "holds a value that is not finite"},
        {"infinite sixth arrival value", {84 + 5 * 8, -kInf, true}, "holds a value that is not finite"},
        {"infinite seventh arrival value", {84 + 6 * 8, kInf, true}, "holds a value that is not finite"},
        {"count beyond 32 bits", {84 + 6 * 8, 1e300, true}, "holds an arrival count beyond the 32-bit range"},
    };
    test::TempFolder dir;
    Bellhop3D model;
    model.SetEcho(false);
    // Loads the arrivals that each refused read below must leave in place, the lists as well as
    // the arrival itself.
    ASSERT_TRUE(model.ParseArrivals(ArrivalFile().Data()));
    for (const Case& c : cases)
    {
        test::LogCapture log;
        const std::string path = dir.Write("bad.arr", Patched(ArrivalFile().Data(), {c.patch}));
        EXPECT_FALSE(model.ReadArrivalFileBinary(path)) << c.what;
        EXPECT_TRUE(log.HasError("Bellhop3D - Arrival file " + path + " " + c.message)) << c.what;
        EXPECT_EQ(model.ArrivalFreq(), 1500.0) << c.what;
        EXPECT_EQ(model.ArrivalSourceDepths(), std::vector<double>{10}) << c.what;
        EXPECT_EQ(model.ArrivalRanges(), (std::vector<double>{100, 200})) << c.what;
        // Stops the test if the arrivals were dropped, since the next line reads element 0.
        ASSERT_EQ(model.Arrivals().size(), 1u) << c.what;
        EXPECT_EQ(model.Arrivals()[0].m_Values, (std::array<double, 6>{1, 2, 3, 4, 5, 6})) << c.what;
    }
}

TEST(BellhopPrint, ScanStopsAtTheTimingLine)
{
    test::TempFolder dir;
    struct Case
    {
        const char* text;
        bool ok;
    };
    // An empty file passes, and so does one without a timing line. The last case shows that a
    // final line with no newline is still searched.
    const std::vector<Case> cases = {
        {"", true},
        {"Bellhop\nrange 1\n CPU Time = 0.1s\n", true},
        // A fatal error after the timing line is not read.
        {"CPU Time = 1\n*** FATAL ERROR ***\n", true},
        {"reading\n*** FATAL ERROR *** bad input\nCPU Time = 1\n", false},
        {"no newline at all FATAL ERROR", false},
    };
    for (const auto& c : cases)
    {
        test::LogCapture log;
        EXPECT_EQ(CheckPrtFile(dir.Write("run.prt", c.text)), c.ok) << c.text;
        // The error must appear exactly when the check fails, so a passing file that logs it is
        // caught too.
        EXPECT_EQ(log.HasError("Bellhop - Run failed, check .prt output file"), !c.ok) << c.text;
    }
    test::LogCapture log;
    Bellhop3D model;
    // The member function is called here, the free function above. A file that cannot be opened
    // fails with its own message, unlike an empty one, which passes.
    EXPECT_FALSE(model.CheckPrtFile(dir / "none.prt"));
    EXPECT_TRUE(
        log.HasError("Bellhop - Could not check print (.prt) output file: no such file or directory"));
}

} // namespace
} // namespace talv::prop
