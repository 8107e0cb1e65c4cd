/*
 * Checks an eigenray table: a grid of ray lists addressed by range column and depth row, stored as
 * one run of cells. The tests size a table, put rays into cells through the call operator, then
 * read them back by cell number, by a pair of points or through the iterator from FindClosest. The
 * grid counts and the cells actually held are separate state, and several tests turn on the two
 * disagreeing. The later tests cover refused settings, trimming and sorting by strength, and the
 * exact text written to disk.
 */
#include "propagation/Eigenrays.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace talv
{
namespace
{

SEigenray RayWithAmplitude(double amplitude)
{
    SEigenray e;
    e.m_Amplitude = amplitude;
    return e;
}

// Binary mode keeps line endings as they are on disk, so expected strings can be compared byte for
// byte. A file that cannot be opened also yields an empty string, so callers assert that the write
// succeeded first.
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(EigenrayTable, FreshTableHoldsNoCells)
{
    Eigenrays table;
    EXPECT_EQ(table.Size(), 0u);
    // The counts already say 1 × 1 although no cell is held, so the counts alone do not show that
    // a cell may be read.
    EXPECT_EQ(table.NumRanges(), 1u);
    EXPECT_EQ(table.NumDepths(), 1u);
    Length origin;
    Length step;
    table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 1.0);
    EXPECT_EQ(step.m(), 1.0);
    table.GetDepths(origin, step);
    EXPECT_EQ(origin.m(), 0.0);
    EXPECT_EQ(step.m(), 1.0);
    EXPECT_EQ(table.SoundSpeed(), 1500.0);
    EXPECT_TRUE(table.IsUsingEigenrays());

    test::LogCapture log;
    EXPECT_TRUE(table.GetEigenrays().empty());
    EXPECT_TRUE(table.GetEigenrays(-1).empty());
    EXPECT_TRUE(table.GetEigenrays(Eigen::Vector3d::Zero(), Eigen::Vector3d(5, 0, 0), 0).empty());
    // One error for each of the three lookup forms above; every one still returns a list that can
    // be used.
    EXPECT_EQ(log.Count(eLogType::Error, "Eigenrays not initialized"), 3);
}

TEST(EigenrayTable, ResizeKeepsLeadingCellsAndSetsCounts)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(3, 2));
    EXPECT_EQ(table.Size(), 6u);
    table(0, 0, 0).push_back(RayWithAmplitude(0.5));
    // Cell number = depth row × ranges + range column.
    EXPECT_EQ(&table(0, 2, 1), &table.GetEigenrays(5));
    // Row 1 × 3 ranges + column 1 = 4. The first argument, 7 here and 0 elsewhere, does not change
    // which cell is chosen. Comparing addresses proves both calls reach the same list, not equal
    // copies.
    EXPECT_EQ(&table(7, 1, 1), &table.GetEigenrays(4));

    ASSERT_TRUE(table.Resize(2, 1));
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_EQ(table.NumRanges(), 2u);
    EXPECT_EQ(table.NumDepths(), 1u);
    ASSERT_EQ(table.GetEigenrays().size(), 1u);
    EXPECT_EQ(table.GetEigenrays()[0].m_Amplitude, 0.5);

    // Reserve and ClearList leave the counts alone.
    ASSERT_TRUE(table.Reserve(10, 10));
    // Size counts held cells, so reserving room for 100 leaves it at 2.
    EXPECT_EQ(table.Size(), 2u);
    table.ClearList();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.NumRanges(), 2u);

    // A product that no memory holds.
    const std::uint64_t huge = std::uint64_t{1} << 33;
    // 2^33 × 2^33 = 2^66, which wraps to 0 in 64 bits. A plain multiplication would therefore ask
    // for no cells and succeed, so the overflow has to be caught before the product is used.
    EXPECT_THROW(table.Resize(huge, huge), std::length_error);
    EXPECT_THROW(table.Reserve(huge, huge), std::length_error);
}

TEST(EigenrayTable, LookupTruncatesAndClamps)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(3, 2));
    ASSERT_TRUE(table.SetRanges(Length(0.0), Length(1.0)));
    struct Case
    {
        double distance;
        double depth;
        std::uint32_t column;
        std::uint32_t row;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // With origin 0 and step 1 on both axes, 2.9 truncates to column 2, while 3.5 would be column
    // 3 and is held at the last one, 2. Depth -4 is held at row 0 and 50 at row 1. 1e300 fits no
    // 32-bit index and converting it directly is undefined, so clamping must come before the
    // conversion; NaN must land on 0.
    const std::vector<Case> cases = {
        {2.9, 0, 2, 0},   {3.5, 0, 2, 0},  {0.99, 0, 0, 0}, {1.0, 0, 1, 0},       {0, 1.0, 0, 1},
        {0, 0.999, 0, 0}, {0, -4.0, 0, 0}, {0, 50.0, 0, 1}, {1e300, 1e300, 2, 1}, {nan, nan, 0, 0},
    };
    for (const auto& c : cases)
    {
        // The row comes from the first point's depth, the column from the horizontal distance.
        const Eigen::Vector3d p(0, 0, c.depth);
        // The factors 0.6 and 0.8 make the horizontal length equal to the distance (0.36 + 0.64 =
        // 1). Depth 123 would clamp to row 1, so the cases expecting row 0 fail if the second
        // point's depth is used.
        const Eigen::Vector3d q(c.distance * 0.6, c.distance * 0.8, 123.0);
        // 99 is no valid index here, so an output left unwritten shows up as a failure.
        std::uint32_t row = 99;
        std::uint32_t column = 99;
        table.FindClosest(p, q, row, column);
        EXPECT_EQ(column, c.column) << c.distance;
        EXPECT_EQ(row, c.row) << c.depth;
    }

    // With the default range origin of 1 m, any distance below 2 m falls into column 0.
    Eigenrays fresh;
    ASSERT_TRUE(fresh.Resize(3, 1));
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    fresh.FindClosest(Eigen::Vector3d::Zero(), Eigen::Vector3d(1.99, 0, 0), row, column);
    EXPECT_EQ(column, 0u);
    // (2.0 - 1.0) / 1.0 = 1, the first distance to reach column 1; 1.99 gives 0.99 and truncates
    // to 0.
    fresh.FindClosest(Eigen::Vector3d::Zero(), Eigen::Vector3d(2.0, 0, 0), row, column);
    EXPECT_EQ(column, 1u);
}

TEST(EigenrayTable, IteratorTakesTheRowFromTheReceiver)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(3, 2));
    ASSERT_TRUE(table.SetRanges(Length(0.0), Length(1.0)));
    table(0, 2, 1).push_back(RayWithAmplitude(0.1));
    table(0, 2, 1).push_back(RayWithAmplitude(0.2));

    const Eigen::Vector3d a(0, 0, 0);
    const Eigen::Vector3d b(2.5, 0, 1.5);
    // The horizontal distance 2.5 gives column 2 and b's depth 1.5 gives row 1, which is cell 5
    // with its two rays. The third argument is only carried along as m_Index.
    const auto it = table.FindClosest(a, b, 17);
    EXPECT_EQ(it.m_pTable, &table);
    EXPECT_EQ(it.m_Index, 17u);
    EXPECT_EQ(it.m_RangeIdx, 2u);
    EXPECT_EQ(it.m_DepthIdx, 1u);
    EXPECT_EQ(it.m_Count, 2u);
    EXPECT_EQ(it.m_Current, 0);
    EXPECT_EQ(it.m_Source, a);
    EXPECT_EQ(it.m_Receiver, b);
    // The iterator points at the table's own list, so it must not be used after the table is gone.
    EXPECT_EQ(it.m_pList, &table(0, 2, 1));
    EXPECT_TRUE(it.m_bTableCell);

    // The list lookups take the row from their first point instead: a at depth 0 gives row 0.
    EXPECT_TRUE(table(a, b, 0).empty());
    // Swapping the points keeps the distance at 2.5 but makes 1.5 the first depth, so the lookup
    // moves from row 0 to row 1 and finds both rays.
    EXPECT_EQ(table.GetEigenrays(b, a, 0).size(), 2u);
}

TEST(EigenrayTable, StraightLineModeIgnoresTheCells)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(2, 1));
    table(0, 0, 0).push_back(RayWithAmplitude(0.1));
    table(0, 0, 0).push_back(RayWithAmplitude(0.2));
    table.SetIsUsingEigenrays(false);
    EXPECT_FALSE(table.IsUsingEigenrays());
    const auto it = table.FindClosest(Eigen::Vector3d::Zero(), Eigen::Vector3d(0.5, 0, 0), 0);
    // The count is 1 while the list is empty, so a loop over m_Count must look at m_bTableCell
    // before indexing the list.
    EXPECT_EQ(it.m_Count, 1u);
    EXPECT_FALSE(it.m_bTableCell);
    ASSERT_NE(it.m_pList, nullptr);
    EXPECT_TRUE(it.m_pList->empty());
}

TEST(EigenrayTable, IteratorOnATableShortOfCellsVisitsNothing)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(3, 2));
    ASSERT_TRUE(table.SetRanges(Length(0.0), Length(1.0)));
    table(0, 2, 1).push_back(RayWithAmplitude(0.1));
    // Cleared: the counts still say 3 × 2 but no cell is held.
    table.ClearList();
    const auto it = table.FindClosest(Eigen::Vector3d::Zero(), Eigen::Vector3d(2.5, 0, 1.5), 0);
    // The points select cell 5, but none is held. Unlike straight-line mode, the count is 0 here,
    // and the list is still a valid pointer to an empty one.
    EXPECT_EQ(it.m_Count, 0u);
    ASSERT_NE(it.m_pList, nullptr);
    EXPECT_TRUE(it.m_pList->empty());
    EXPECT_FALSE(it.m_bTableCell);
}

TEST(EigenrayTable, ListLookupsOutsideTheCellsGiveTheEmptyList)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(3, 2));
    test::LogCapture log;
    EXPECT_TRUE(table.GetEigenrays(-1).empty());
    // Six cells are numbered 0 to 5, so -1 and 6 are the nearest numbers outside at either end.
    EXPECT_TRUE(table.GetEigenrays(6).empty());
    EXPECT_EQ(log.Count(eLogType::Error, "Range outside of eigenray bounds"), 2);
    EXPECT_EQ(log.Count(eLogType::Error), 2);
}

TEST(EigenrayTable, AxisAndSpeedSettersRefuseBadValues)
{
    Eigenrays table;
    test::LogCapture log;
    EXPECT_FALSE(table.SetRanges(Length(-1.0), Length(1.0)));
    EXPECT_FALSE(table.SetRanges(Length(0.0), Length(0.0)));
    // NaN makes every ordered comparison false, so a check that only rejects steps at or below
    // zero would let it through.
    EXPECT_FALSE(table.SetRanges(Length(0.0), Length(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(log.Count(eLogType::Error, "Eigenrays - Attempted to set ranges out of bounds"), 3);
    Length origin;
    Length step;
    // A refused call must leave both the origin and the step as they were, including a value that
    // was acceptable by itself.
    table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 1.0);
    EXPECT_EQ(step.m(), 1.0);

    EXPECT_FALSE(table.SetDepths(Length(-2.0), Length(1.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "Eigenrays - Attempted to set depths out of bounds"), 1);
    EXPECT_TRUE(table.SetDepths(Length(5.0), Length(2.0)));
    table.GetDepths(origin, step);
    EXPECT_EQ(origin.m(), 5.0);
    EXPECT_EQ(step.m(), 2.0);
    table.GetRanges(origin, step);
    EXPECT_EQ(origin.m(), 1.0);

    EXPECT_FALSE(table.SetSoundSpeed(Speed(0.0)));
    EXPECT_FALSE(table.SetSoundSpeed(Speed(-1480.0)));
    EXPECT_EQ(log.Count(eLogType::Error, "Sound speed must be positive (0 given)"), 1);
    EXPECT_EQ(log.Count(eLogType::Error, "Sound speed must be positive (-1480 given)"), 1);
    EXPECT_EQ(table.SoundSpeed(), 1500.0);
    EXPECT_TRUE(table.SetSoundSpeed(Speed(1480.0)));
    EXPECT_EQ(table.SoundSpeed(), 1480.0);
}

TEST(EigenrayTable, ReduceKeepsTheStrongestRays)
{
    Eigenrays table;
    ASSERT_TRUE(table.Resize(2, 1));
    for (double amplitude : {0.1, 0.5, 0.3})
    {
        table(0, 0, 0).push_back(RayWithAmplitude(amplitude));
    }
    table(0, 1, 0).push_back(RayWithAmplitude(0.7));
    table.Reduce(2);
    ASSERT_EQ(table(0, 0, 0).size(), 2u);
    // The rays went in as 0.1, 0.5, 0.3, so this also fixes the order of the kept ones: strongest
    // first.
    EXPECT_EQ(table(0, 0, 0)[0].m_Amplitude, 0.5);
    EXPECT_EQ(table(0, 0, 0)[1].m_Amplitude, 0.3);
    EXPECT_EQ(table(0, 1, 0).size(), 1u);
    // A limit of 0 means keep nothing, not unlimited.
    table.Reduce(0);
    EXPECT_TRUE(table(0, 0, 0).empty());
    EXPECT_TRUE(table(0, 1, 0).empty());
}

TEST(EigenrayTable, SortBottomRaysByComplexMagnitude)
{
    std::vector<SBottomRay> rays(3);
    // Magnitudes 5, 1 and 13 (3-4-5 and 5-12-13 triangles).
    rays[0].m_Index = 0;
    rays[0].m_Values[12] = 3;
    rays[0].m_Values[13] = -4;
    rays[1].m_Index = 1;
    rays[1].m_Values[12] = 1;
    rays[2].m_Index = 2;
    rays[2].m_Values[12] = -5;
    rays[2].m_Values[13] = 12;
    rays[2].m_Values[0] = 99; // not read
    SortBottomRays(rays);
    // Descending order by √(v12² + v13²) gives 13, 5, 1, hence indices 2, 0, 1. Sorting by the
    // signed value at 12 alone (3, 1, -5) would put ray 2 last.
    EXPECT_EQ(rays[0].m_Index, 2);
    EXPECT_EQ(rays[1].m_Index, 0);
    EXPECT_EQ(rays[2].m_Index, 1);
}

TEST(EigenrayFile, WritesOneLinePerRay)
{
    test::TempFolder dir;
    const std::string path = (dir / "Eigenrays.txt");
    Eigenrays table;
    ASSERT_TRUE(table.Resize(2, 1));
    SEigenray e;
    e.m_ReceiverRange = 10;
    e.m_ReceiverDepth = 5;
    // The values describe one straight path, 10 m across and 5 m down: √125 = 11.18034 m, 11.18034
    // / 1500 = 0.007454 s, atan(5 / 10) = 0.4636476 rad and amplitude 1 / 11.18034.
    e.m_PathLength = 11.18034;
    e.m_TravelTime = 0.007454;
    e.m_LaunchAngle = 0.4636476;
    e.m_ArrivalAngle = 0.4636476;
    e.m_Amplitude = 0.0894427;
    table(0, 0, 0).push_back(e);
    ASSERT_TRUE(table.WriteEigenrays(path, false));
    // The double spaces matter: fixed and exponent numbers keep a blank where a minus sign would
    // stand, while ranges and depths are printed without padding.
    const std::string first =
        "0 0 10 5  11.180340  0.007454  0.463648  0.463648 0 0  8.944270e-02  0.000000  "
        "0.000000  0.000000 0 0 0\n";
    EXPECT_EQ(ReadAll(path), first);

    // A second ray in cell 1: bottom bounces before surface bounces, negative values carry their sign,
    // the source position in its shortest form.
    SEigenray f;
    f.m_ReceiverRange = 2.5;
    f.m_ReceiverDepth = 0.1;
    f.m_PathLength = 3;
    f.m_TravelTime = 0.002;
    f.m_LaunchAngle = -0.25;
    f.m_ArrivalAngle = 0.125;
    f.m_NumBottomBounces = 2;
    f.m_NumSurfaceBounces = 1;
    f.m_Amplitude = 1.5e-3;
    f.m_Phase = -3.14159265;
    f.m_Reserved1 = 1;
    f.m_SourcePos = {1.25, -3, 40.5};
    table(0, 1, 0).push_back(f);
    const std::string second = "1 0 2.5 0.1  3.000000  0.002000 -0.250000  0.125000 2 1  1.500000e-03 "
                               "-3.141593  1.000000  0.000000 1.25 -3 40.5\n";
    // Passing true appends the whole table again after the old content, so the first ray's line
    // appears twice.
    ASSERT_TRUE(table.WriteEigenrays(path, true));
    EXPECT_EQ(ReadAll(path), first + first + second);

    // Truncating again; an empty table gives an empty file.
    ASSERT_TRUE(table.WriteEigenrays(path, false));
    EXPECT_EQ(ReadAll(path), first + second);
    Eigenrays empty;
    ASSERT_TRUE(empty.WriteEigenrays(path, false));
    EXPECT_EQ(ReadAll(path), "");
}

TEST(EigenrayFile, UnopenableFileIsAnError)
{
    test::TempFolder dir;
    Eigenrays table;
    test::LogCapture log;
    // Opening a file for output does not create missing folders, which makes the failure certain.
    // The table is empty as well, so the error is reported even when there is no ray to write.
    const std::string name = dir / "missing-folder/Eigenrays.txt";
    EXPECT_FALSE(table.WriteEigenrays(name, false));
    EXPECT_TRUE(
        log.HasError("Write eigenrays - Could not open output file " + name + ": no such file or directory"));
}

} // namespace
} // namespace talv
