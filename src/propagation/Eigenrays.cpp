/*
 * Keeps the table as one flat vector of cells with range varying fastest, and turns pairs of
 * points into cells of it. A model sizes the table and sets its axes, then fills cells through the
 * index operator; readers go through FindClosest or GetEigenrays, which share the same clamped
 * index arithmetic. Cells and counts change together only in Resize, while ClearList drops the
 * cells and keeps the counts. The lookups therefore check against the vector's real size, whereas
 * the index operator checks nothing and needs Resize first.
 */
#include "propagation/Eigenrays.h"

#include "core/Logger.h"
#include "core/OutputFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace talv
{

namespace
{
// Cell whose start lies at or below the value, clamped to 0 .. count - 1. Worked in doubles so that a
// huge or NaN position lands on an end cell instead of overflowing an integer conversion.
std::uint32_t CellIndex(double value, double origin, double step, std::uint64_t count)
{
    // With origin 1 and step 1, a value of 3.7 gives 2.7 and so cell 2; a value below the origin
    // gives zero or less and ends in cell 0.
    const double v = std::trunc((value - origin) / step);
    // A count of zero yields 0 instead of wrapping round, and the cap keeps the later casts within
    // 32 bits.
    const std::uint64_t last =
        std::min<std::uint64_t>(count > 0 ? count - 1 : 0, std::numeric_limits<std::uint32_t>::max());
    // Negated so that NaN, which fails every ordering comparison, also lands here.
    if (!(v > 0))
    {
        return 0;
    }
    // Must precede the plain cast below, which is undefined for values too large for the integer;
    // with 5 cells, 7 becomes 4.
    if (v >= static_cast<double>(last))
    {
        return static_cast<std::uint32_t>(last);
    }
    return static_cast<std::uint32_t>(v);
}

std::uint64_t CellCount(std::uint64_t numRanges, std::uint64_t numDepths)
{
    std::uint64_t product = 0;
    // A wrapped product would size the vector far too small for the indices its counts allow.
    if (__builtin_mul_overflow(numRanges, numDepths, &product))
    {
        throw std::length_error("Eigenrays - table size");
    }
    return product;
}

bool AxisIsValid(Length origin, Length step)
{
    // Written as negated comparisons so that NaN values are refused as well.
    return origin.m() >= 0 && step.m() > 0 && std::isfinite(origin.m()) && std::isfinite(step.m());
}
} // namespace

void SortBottomRays(std::vector<SBottomRay>& rays)
{
    // The order of rays with equal magnitude is unspecified.
    const auto magnitude = [](const SBottomRay& r) { return std::hypot(r.m_Values[12], r.m_Values[13]); };
    std::sort(rays.begin(), rays.end(),
              [&](const SBottomRay& x, const SBottomRay& y) { return magnitude(x) > magnitude(y); });
}

bool Eigenrays::Resize(std::uint64_t numRanges, std::uint64_t numDepths)
{
    // Resized before the counts are stored, so a throw leaves the old counts in place. Cells keep
    // their flat position, not their row and column: going from 2 to 3 ranges turns cell 2 from
    // column 0 of row 1 into column 2 of row 0.
    m_Cells.resize(CellCount(numRanges, numDepths));
    m_NumRanges = numRanges;
    m_NumDepths = numDepths;
    return true;
}

bool Eigenrays::Reserve(std::uint64_t numRanges, std::uint64_t numDepths)
{
    m_Cells.reserve(CellCount(numRanges, numDepths));
    return true;
}

void Eigenrays::ClearList()
{
    m_Cells.clear();
}

Eigenrays::RayList& Eigenrays::operator()(std::uint64_t unused, std::uint64_t r, std::uint64_t d)
{
    (void)unused;
    // With 4 ranges, column 1 of row 2 is cell 2 * 4 + 1 = 9.
    return m_Cells[d * m_NumRanges + r];
}

const Eigenrays::RayList& Eigenrays::operator()(std::uint64_t unused, std::uint64_t r, std::uint64_t d) const
{
    (void)unused;
    return m_Cells[d * m_NumRanges + r];
}

bool Eigenrays::SetRanges(Length origin, Length step)
{
    // Both values are checked before either is stored, so an axis is never half updated; CellIndex
    // divides by the step and relies on it being positive.
    if (!AxisIsValid(origin, step))
    {
        LogErrorFmt("Eigenrays - Attempted to set ranges out of bounds");
        return false;
    }
    m_RangeOrigin = origin.m();
    m_RangeStep = step.m();
    return true;
}

bool Eigenrays::SetDepths(Length origin, Length step)
{
    if (!AxisIsValid(origin, step))
    {
        LogErrorFmt("Eigenrays - Attempted to set depths out of bounds");
        return false;
    }
    m_DepthOrigin = origin.m();
    m_DepthStep = step.m();
    return true;
}

void Eigenrays::GetRanges(Length& origin, Length& step) const
{
    origin = Length(m_RangeOrigin);
    step = Length(m_RangeStep);
}

void Eigenrays::GetDepths(Length& origin, Length& step) const
{
    origin = Length(m_DepthOrigin);
    step = Length(m_DepthStep);
}

bool Eigenrays::SetSoundSpeed(Speed speed)
{
    // The negated test refuses NaN too; the evaluation code divides by this speed.
    if (!(speed.mps() > 0) || !std::isfinite(speed.mps()))
    {
        LogErrorFmt("Sound speed must be positive ({} given)", speed.mps());
        return false;
    }
    m_SoundSpeed = speed.mps();
    return true;
}

void Eigenrays::Reduce(std::uint64_t n)
{
    for (auto& cell : m_Cells)
    {
        if (cell.empty())
        {
            continue;
        }
        // Sorting changes which ray each k names, and interpolation pairs rays of equal k in
        // neighbouring cells.
        std::sort(cell.begin(), cell.end(),
                  [](const SEigenray& x, const SEigenray& y) { return x.m_Amplitude > y.m_Amplitude; });
        // Guarded because resizing a shorter cell would append default rays; n = 0 empties every
        // cell.
        if (cell.size() > n)
        {
            cell.resize(n);
        }
    }
}

bool Eigenrays::WriteEigenrays(const std::string& fileName, bool append) const
{
    return WriteOutputFile(
        fileName,
        {fmt::format("Write eigenrays - Could not open output file {}", fileName),
         fmt::format("Write eigenrays - Could not write output file {}", fileName)},
        [this](std::ostream& file)
        {
            fmt::memory_buffer text;
            // Text gathers in memory and goes out in large blocks; the size is tested once per
            // cell, so a block can exceed the threshold.
            const auto flush = [&]
            {
                file.write(text.data(), static_cast<std::streamsize>(text.size()));
                text.clear();
            };
            for (std::size_t c = 0; c < m_Cells.size(); ++c)
            {
                for (std::size_t k = 0; k < m_Cells[c].size(); ++k)
                {
                    const SEigenray& e = m_Cells[c][k];
                    // The first column is the flat cell index: dividing it by the number of ranges
                    // gives the depth row, and the remainder gives the range column.
                    fmt::format_to(std::back_inserter(text), "{} {} {} {} {: f} {: f} ", c, k,
                                   e.m_ReceiverRange, e.m_ReceiverDepth, e.m_PathLength, e.m_TravelTime);
                    fmt::format_to(std::back_inserter(text),
                                   "{: f} {: f} {} {} {: e} {: f} {: f} {: f} {} {} {}\n", e.m_LaunchAngle,
                                   e.m_ArrivalAngle, e.m_NumBottomBounces, e.m_NumSurfaceBounces,
                                   e.m_Amplitude, e.m_Phase, e.m_Reserved1, e.m_Reserved2, e.m_SourcePos[0],
                                   e.m_SourcePos[1], e.m_SourcePos[2]);
                }
                if (text.size() > 65536)
                    flush();
            }
            // Writes whatever remained below the threshold.
            flush();
            return true;
        },
        append);
}

void Eigenrays::FindClosest(const Eigen::Vector3d& p, const Eigen::Vector3d& q, std::uint32_t& depthIdx,
                            std::uint32_t& rangeIdx) const
{
    // std::hypot: a column is cut at exact ranges, which regular grids meet, and must be cut there the
    // same way whatever the interpolation computes.
    const double range = std::hypot(p.x() - q.x(), p.y() - q.y());
    // Offsets of 3 and 4 give range 5, which with origin 1 and step 1 is column 4, if the table
    // has that many columns.
    rangeIdx = CellIndex(range, m_RangeOrigin, m_RangeStep, m_NumRanges);
    // Only p supplies the depth, so swapping the points can change the row but not the column.
    depthIdx = CellIndex(p.z(), m_DepthOrigin, m_DepthStep, m_NumDepths);
}

Eigenrays::Iterator Eigenrays::FindClosest(const Eigen::Vector3d& a, const Eigen::Vector3d& b,
                                           std::uint32_t index) const
{
    Iterator it;
    it.m_pTable = this;
    it.m_Index = index;
    // The points are passed in reverse so that the row comes from the receiver b.
    FindClosest(b, a, it.m_DepthIdx, it.m_RangeIdx);
    it.m_Current = 0;
    it.m_Source = a;
    it.m_Receiver = b;
    if (!m_bUsingEigenrays)
    {
        // The count is 1 although the list is empty, so the ray must be obtained through
        // InterpValues and not by indexing the list.
        it.m_pList = &m_EmptyList;
        it.m_Count = 1;
        it.m_bTableCell = false;
        return it;
    }
    const std::uint64_t cell = std::uint64_t{it.m_DepthIdx} * m_NumRanges + it.m_RangeIdx;
    if (cell < m_Cells.size())
    {
        // Points into this table, so resizing or clearing the table invalidates the iterator.
        it.m_pList = &m_Cells[cell];
        it.m_Count = m_Cells[cell].size();
        it.m_bTableCell = true;
    }
    else
    {
        // A table not filled through Resize: no rays to visit rather than a list past the cells.
        it.m_pList = &m_EmptyList;
        it.m_Count = 0;
        it.m_bTableCell = false;
    }
    return it;
}

const Eigenrays::RayList& Eigenrays::CheckedCell(std::uint64_t cell) const
{
    // Tested first so that an unfilled table gets its own message instead of a range error. The
    // returned empty list is a member and lives as long as the table.
    if (m_Cells.empty())
    {
        LogErrorFmt("Eigenrays not initialized");
        return m_EmptyList;
    }
    if (cell >= m_Cells.size())
    {
        LogErrorFmt("Range outside of eigenray bounds");
        return m_EmptyList;
    }
    return m_Cells[cell];
}

const Eigenrays::RayList& Eigenrays::GetEigenrays() const
{
    return CheckedCell(0);
}

const Eigenrays::RayList& Eigenrays::GetEigenrays(std::int32_t i) const
{
    // A negative index into an empty table falls through, so that CheckedCell reports the missing
    // cells instead.
    if (i < 0 && !m_Cells.empty())
    {
        LogErrorFmt("Range outside of eigenray bounds");
        return m_EmptyList;
    }
    // A negative i gets here only when there are no cells; the size then stands in for it and
    // avoids a cast to a huge index.
    return CheckedCell(i < 0 ? m_Cells.size() : static_cast<std::uint64_t>(i));
}

const Eigenrays::RayList& Eigenrays::GetEigenrays(const Eigen::Vector3d& p, const Eigen::Vector3d& q,
                                                  std::int32_t unused) const
{
    (void)unused;
    std::uint32_t depthIdx = 0;
    std::uint32_t rangeIdx = 0;
    FindClosest(p, q, depthIdx, rangeIdx);
    // The row comes from p here, whereas the iterator lookup takes it from its second point.
    // Clamping follows the counts, so CheckedCell still has to catch a table with fewer cells than
    // they imply.
    return CheckedCell(std::uint64_t{depthIdx} * m_NumRanges + rangeIdx);
}

const Eigenrays::RayList& Eigenrays::operator()(const Eigen::Vector3d& p, const Eigen::Vector3d& q,
                                                std::int32_t unused) const
{
    return GetEigenrays(p, q, unused);
}

} // namespace talv
