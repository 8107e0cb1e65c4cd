/*
 * Builds the sound-speed and absorption tables for propagation from one depth profile, stored
 * twice as two range profiles, and answers bottom, surface and absorption queries. InitGrid runs
 * the steps in a fixed order: it restores the uncut bottom, cuts it at the maximum range while
 * filling the slowness tables, then fills the absorption tables, which read those slownesses and
 * the cut ranges. Bottom queries use the full profile instead, so cutting does not affect them.
 * Since both rows hold the same profile, range gradients come out as zero up to rounding.
 */
#include "environment/FakeGrid.h"

#include "core/Logger.h"
#include "environment/PhysicalParams.h"
#include "environment/Surface.h"
#include "numerics/Linspace.h"

#include <algorithm>
#include <cmath>

namespace talv
{

namespace
{
constexpr double kSlowness2Default = 1.0 / (1500.0 * 1500.0);

// Linear resampling of (x, y) at z; end values outside the points; 0 with a single point.
double Resample(std::span<const double> x, std::span<const double> y, double z)
{
    // Surplus entries in the longer list are ignored.
    const std::size_t n = std::min(x.size(), y.size());
    if (n == 0)
    {
        return 0;
    }
    if (z < x[0])
    {
        return y[0];
    }
    if (z > x[n - 1])
    {
        return y[n - 1];
    }
    // The points must ascend. The first interval containing z wins: for points (0, 2) and (100,
    // 4), z = 25 gives 2 + 25 * 0.02 = 2.5.
    for (std::size_t j = 0; j + 1 < n; ++j)
    {
        if (x[j] <= z && z <= x[j + 1])
        {
            const double dx = x[j + 1] - x[j];
            // Points closer than 1e-6 count as a step and yield the first value, which avoids a
            // division by nearly zero.
            const double slope = std::fabs(dx) > 1e-6 ? (y[j + 1] - y[j]) / dx : 0.0;
            return y[j] + (z - x[j]) * slope;
        }
    }
    return 0;
}

// 1 / span, or 0 for a zero span (the range gradients are 0 then rather than infinite).
double InverseSpan(double span)
{
    return span != 0 ? 1.0 / span : 0.0;
}
} // namespace

// Starts with a usable default: 10 km of range, 200 m of depth and 1500 m/s throughout. There is
// one slowness row, shared by both profiles.
FakeGrid::FakeGrid() : m_Tables(std::make_unique<STables>())
{
    m_Ranges = {Length(0.0), Length(10000.0)};
    for (int p = 0; p < kTableProfiles; ++p)
    {
        m_Tables->profileDepths[p][0] = 0.0;
        m_Tables->profileDepths[p][1] = 200.0;
        m_NumDepths[static_cast<std::size_t>(p)] = 2;
    }
    m_Tables->slowness2[0] = kSlowness2Default;
    m_Tables->slowness2[1] = kSlowness2Default;
    m_NumProfiles = kTableProfiles;
    m_ZBtmMin = 0;
    m_ZBtmMax = 200;
}

FakeGrid::~FakeGrid() = default;

bool FakeGrid::InitGrid(bool flag, Length maxRange, Angle bearing)
{
    (void)flag;
    // The tables have a fixed capacity, so sizes are checked before any of them, or the working
    // bottom profile, is touched.
    if (m_SspDepths.size() > static_cast<std::size_t>(kMaxDepths))
    {
        LogErrorFmt("Grid - The propagation grid holds at most {} SSP depths ({} given)", kMaxDepths,
                    m_SspDepths.size());
        return false;
    }
    if (m_FreqVec.size() > static_cast<std::size_t>(kMaxFreqs))
    {
        LogErrorFmt("Grid - The propagation grid holds at most {} frequencies ({} given)", kMaxFreqs,
                    m_FreqVec.size());
        return false;
    }
    // Must come first: InitOceanGrid2D shortens the working copies, and a later call with a larger
    // range needs the full profile back.
    UpdateFromGrid();
    if (!InitOceanGrid2D(maxRange, bearing))
    {
        return false;
    }
    // Needs the depth counts, slownesses and ranges that InitOceanGrid2D has just written.
    return InitAtten();
}

void FakeGrid::UpdateFromGrid()
{
    m_Ranges = m_BottomRanges;
    m_BottomDepthsCut = m_BottomDepths;
    InitBottomGrid2D(Length(0.0), Angle());
}

// Takes the depth limits from the working profile, so it has to run again after each change to
// that profile. An empty profile gives 0 for both.
void FakeGrid::InitBottomGrid2D(Length range, Angle bearing)
{
    (void)range;
    (void)bearing;
    if (m_BottomDepthsCut.empty())
    {
        m_ZBtmMin = 0;
        m_ZBtmMax = 0;
        return;
    }
    const auto [lo, hi] = std::minmax_element(m_BottomDepthsCut.begin(), m_BottomDepthsCut.end(),
                                              [](Length a, Length b) { return a.m() < b.m(); });
    m_ZBtmMin = lo->m();
    m_ZBtmMax = hi->m();
}

bool FakeGrid::InitOceanGrid2D(Length maxRange, Angle bearing)
{
    (void)bearing;
    const double R = maxRange.m();
    const std::size_t N = m_SspDepths.size();
    // At least two depths are needed because the last gradient is copied from entry N - 2.
    if (N < 2 || N > static_cast<std::size_t>(kMaxDepths) || m_SspSpeeds.size() < N)
    {
        LogErrorFmt(
            "Grid - The propagation grid needs 2 to {} SSP depths with a speed each ({} depths, {} speeds)",
            kMaxDepths, N, m_SspSpeeds.size());
        return false;
    }

    // Cut the bottom profile at R and continue it flat out to R.
    if (!m_Ranges.empty())
    {
        const auto beyond =
            std::find_if(m_Ranges.begin(), m_Ranges.end(), [R](Length r) { return r.m() > R; });
        if (beyond != m_Ranges.end())
        {
            // Index of the point before the first one beyond R. Ranges 0, 1000, 2000, 3000 with R
            // = 2500 put beyond at index 3 and cut at 2; if the first point is already beyond R,
            // cut is 0.
            const std::size_t cut =
                beyond == m_Ranges.begin() ? 0 : static_cast<std::size_t>(beyond - m_Ranges.begin()) - 1;
            m_Ranges = math::slice(m_Ranges, 0, cut);
            for (std::size_t i = 1; i < m_Ranges.size(); ++i)
            {
                // The negated test refuses equal ranges and NaN as well as decreasing ones. Points
                // dropped by the cut are not checked.
                if (!(m_Ranges[i].m() > m_Ranges[i - 1].m()))
                {
                    LogErrorFmt("Range in grid is not monotonically increasing!");
                    return false;
                }
            }
            m_BottomDepthsCut = math::slice(m_BottomDepthsCut, 0, cut);
            m_Ranges.emplace_back(R);
            m_BottomDepthsCut.push_back(m_BottomDepthsCut.empty() ? Length(0.0) : m_BottomDepthsCut.back());
        }
        else
        {
            // The whole profile lies within R; it must still increase in range.
            for (std::size_t i = 1; i < m_Ranges.size(); ++i)
            {
                if (!(m_Ranges[i].m() > m_Ranges[i - 1].m()))
                {
                    LogErrorFmt("Range in grid is not monotonically increasing!");
                    return false;
                }
            }
        }
    }
    // The cut may have removed the deepest or shallowest point, so the limits are taken again.
    InitBottomGrid2D(maxRange, bearing);

    STables& t = *m_Tables;
    for (int p = 0; p < kTableProfiles; ++p)
    {
        m_NumDepths[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(N);
        for (std::size_t k = 0; k < N; ++k)
        {
            t.profileDepths[p][k] = m_SspDepths[k].m();
        }
    }

    const auto& z = t.profileDepths[0];
    for (std::size_t k = 0; k < N; ++k)
    {
        t.slowness2[k] = 1.0 / (m_SspSpeeds[k] * m_SspSpeeds[k]);
    }
    // Forward differences, so neighbouring depths must differ. Speeds of 1500 and 1510 m/s 100 m
    // apart give about -5.87e-11 per metre.
    for (std::size_t k = 0; k + 1 < N; ++k)
    {
        t.slowness2DepthGrad[k] = (t.slowness2[k + 1] - t.slowness2[k]) / (z[k + 1] - z[k]);
    }
    // N points have N - 1 intervals; repeating the last gradient gives every depth an entry.
    t.slowness2DepthGrad[N - 1] = t.slowness2DepthGrad[N - 2];

    // Carry profile 1 onto the depths of profile 0 (both rows hold the same profile here).
    const std::span<const double> z1(t.profileDepths[1].data(), N);
    const std::span<const double> s2(t.slowness2.data(), N);
    std::array<double, kMaxDepths> r2{};
    for (std::size_t k = 0; k < N; ++k)
    {
        r2[k] = Resample(z1, s2, z[k]);
    }

    // The span of the first two ranges serves the whole table. With fewer than two ranges the
    // factor is 0, and so are the gradients scaled by it.
    const double invSpan = InverseSpan(m_Ranges.size() > 1 ? m_Ranges[1].m() - m_Ranges[0].m() : 0.0);
    for (std::size_t k = 0; k < N; ++k)
    {
        t.slowness2RangeGrad[k] = (r2[k] - t.slowness2[k]) * invSpan;
    }
    // Interval k - 1 lies between depths k - 1 and k. The interpolated gradient uses the resampled
    // row, unlike slowness2DepthGrad above.
    for (std::size_t k = 1; k < N; ++k)
    {
        t.slowness2DepthGradInterp[k - 1] = (r2[k] - r2[k - 1]) / (z[k] - z[k - 1]);
        t.depthRangeSlope[0][k - 1] = (z[k] - z[k - 1]) * invSpan;
    }
    t.slowness2DepthGradInterp[N - 1] = t.slowness2DepthGradInterp[N - 2];
    return true;
}

// Tabulates absorption times sound speed per frequency, with its depth and range gradients. An
// empty frequency list succeeds without writing anything, and with attenuation switched off the
// entries are all 0.
bool FakeGrid::InitAtten()
{
    const std::size_t numFreqs = m_FreqVec.size();
    if (numFreqs > static_cast<std::size_t>(kMaxFreqs))
    {
        LogErrorFmt("Grid - The propagation grid holds at most {} frequencies ({} given)", kMaxFreqs,
                    numFreqs);
        return false;
    }
    STables& t = *m_Tables;
    const double invSpan = InverseSpan(m_Ranges.size() > 1 ? m_Ranges[1].m() - m_Ranges[0].m() : 0.0);
    std::array<double, kMaxDepths> work{};
    std::array<double, kMaxDepths> resampled{};

    for (std::size_t f = 0; f < numFreqs; ++f)
    {
        auto& speedAtten = t.attenSpeed[f];
        for (int p = 0; p < kTableProfiles; ++p)
        {
            const auto n = static_cast<std::size_t>(m_NumDepths[static_cast<std::size_t>(p)]);
            // The span is cut to the profile's depth count, which VlmAtn fills completely.
            VlmAtn(static_cast<int>(f), p, std::span<double>(work.data(), n));
            const auto& z = t.profileDepths[p];
            for (std::size_t k = 0; k < n; ++k)
            {
                // Absorption times sound speed; the slowness of row 0 serves both rows.
                speedAtten[p][k] = work[k] / std::sqrt(t.slowness2[k]);
                // The gradient of interval k - 1 can be formed as soon as entry k is written, so
                // one pass is enough.
                if (k >= 1)
                {
                    t.attenDepthGrad[f][p][k - 1] =
                        (speedAtten[p][k] - speedAtten[p][k - 1]) / (z[k] - z[k - 1]);
                }
            }
            if (n > 1)
            {
                // Repeats the last interval's gradient, as in the slowness table.
                t.attenDepthGrad[f][p][n - 1] = t.attenDepthGrad[f][p][n - 2];
            }
        }

        const auto n0 = static_cast<std::size_t>(m_NumDepths[0]);
        const auto n1 = static_cast<std::size_t>(m_NumDepths[1]);
        const std::span<const double> z1(t.profileDepths[1].data(), n1);
        const std::span<const double> a1(speedAtten[1].data(), n1);
        const auto& z0 = t.profileDepths[0];
        for (std::size_t k = 0; k < n0; ++k)
        {
            // Brings row 1 onto the depths of row 0, so the range difference compares values at
            // equal depth.
            resampled[k] = Resample(z1, a1, z0[k]);
            t.attenRangeGrad[f][0][k] = (resampled[k] - speedAtten[0][k]) * invSpan;
        }
        for (std::size_t k = 0; k + 1 < n0; ++k)
        {
            t.attenDepthGradInterp[f][0][k] = (resampled[k + 1] - resampled[k]) / (z0[k + 1] - z0[k]);
        }
        if (n0 > 1)
        {
            t.attenDepthGradInterp[f][0][n0 - 1] = t.attenDepthGradInterp[f][0][n0 - 2];
        }
        // Row 1 has no further profile to difference against, so it takes over the range gradients
        // of row 0.
        std::copy_n(t.attenRangeGrad[f][0].begin(), n1, t.attenRangeGrad[f][1].begin());
    }
    return true;
}

bool FakeGrid::VlmAtn(int iFreq, int iProfile, std::span<double> out) const
{
    if (iProfile < 0 || iProfile >= m_NumProfiles || iProfile >= static_cast<int>(m_NumDepths.size()))
    {
        LogErrorFmt("Range input to Grid::VlmAtn is invalid");
        return false;
    }
    if (iFreq < 0 || static_cast<std::size_t>(iFreq) >= m_FreqVec.size())
    {
        LogErrorFmt("Frequency input to Grid::VlmAtn is invalid");
        return false;
    }
    const auto n = static_cast<std::size_t>(m_NumDepths[static_cast<std::size_t>(iProfile)]);
    // The caller must provide room for the whole profile; a short buffer is refused before
    // anything is written.
    if (out.size() < n)
    {
        LogErrorFmt("Grid - Output of Grid::VlmAtn too short ({} < {})", out.size(), n);
        return false;
    }
    const double freq = m_FreqVec[static_cast<std::size_t>(iFreq)];
    const auto& z = m_Tables->profileDepths[iProfile];
    for (std::size_t k = 0; k < n; ++k)
    {
        // Absorption varies here with frequency and depth alone: temperature, salinity, pH and the
        // 1500 m/s are fixed and not taken from the sound-speed profile.
        out[k] = m_bUseAttenuation
                     ? AbsorptionTR9407(freq, kWaterTemperature, kWaterSalinity, kWaterPH, 1500.0, z[k])
                     : 0.0;
    }
    return true;
}

bool FakeGrid::VlmAtn(int iFreq, int iProfile, std::vector<double>& out) const
{
    // The profile index is checked here as well because it selects the size for resize. A bad
    // frequency is caught by the forwarded call, after out has been resized.
    if (iProfile < 0 || iProfile >= m_NumProfiles || iProfile >= static_cast<int>(m_NumDepths.size()))
    {
        LogErrorFmt("Range input to Grid::VlmAtn is invalid");
        return false;
    }
    out.resize(static_cast<std::size_t>(m_NumDepths[static_cast<std::size_t>(iProfile)]));
    return VlmAtn(iFreq, iProfile, std::span<double>(out));
}

double FakeGrid::GetVlmAtn(double a, double b, double depth, double frequency) const
{
    (void)a;
    (void)b;
    return m_bUseAttenuation
               ? AbsorptionTR9407(frequency, kWaterTemperature, kWaterSalinity, kWaterPH, 1500.0, depth)
               : 0.0;
}

std::pair<double, double> FakeGrid::BtmDptG(Length range) const
{
    double depth = 0;
    double slope = 0;
    BtmDptG(range, depth, slope);
    // The slope comes first in the pair, the reverse of the output arguments.
    return {slope, depth};
}

double FakeGrid::BtmDptG(Length range, double& depth, double& slope) const
{
    const std::size_t n = std::min(m_BottomRanges.size(), m_BottomDepths.size());
    // A single point means a flat bottom at its depth, and no points give depth 0.
    if (n < 2)
    {
        depth = n == 1 ? m_BottomDepths[0].m() : 0.0;
        slope = 0;
        return depth;
    }
    // Segment starting at the last profile range not above the query: segment 0 before the second
    // point, the last segment at or beyond the last point.
    const double x = range.m();
    // The binary search relies on ascending ranges. A query exactly on a point takes the segment
    // that starts there.
    const auto next =
        std::upper_bound(m_BottomRanges.begin(), m_BottomRanges.begin() + static_cast<std::ptrdiff_t>(n), x,
                         [](double v, Length r) { return v < r.m(); });
    std::size_t i =
        next == m_BottomRanges.begin() ? 0 : static_cast<std::size_t>(next - m_BottomRanges.begin()) - 1;
    // Keeps a following point available, so queries past the end extend the last segment. With
    // ranges 0, 1000, 2000 and depths 100, 120, 110, a query at 2500 moves from i = 2 to 1 and
    // gives 120 - 0.01 * 1500 = 105.
    i = std::min(i, n - 2);
    const double r0 = m_BottomRanges[i].m();
    const double dr = m_BottomRanges[i + 1].m() - r0;
    const double d0 = m_BottomDepths[i].m();
    slope = dr != 0 ? (m_BottomDepths[i + 1].m() - d0) / dr : 0.0;
    depth = d0 + (x - r0) * slope;
    return depth;
}

// The surface is flat at depth 0 for every range, so the order within the pair makes no
// difference.
std::pair<double, double> FakeGrid::SrfDptG(Length range) const
{
    (void)range;
    return {0.0, 0.0};
}

double FakeGrid::SrfDptG(Length range, double& depth, double& slope) const
{
    (void)range;
    depth = 0;
    slope = 0;
    return depth;
}

double FakeGrid::GetSpreadFwd(double a, double b, const Angle& grazing) const
{
    (void)a;
    // Needs a surface model; without one the error is logged and the result is 0.
    if (!m_Surface)
    {
        LogErrorFmt("Grid - No surface model set");
        return 0;
    }
    return m_Surface->FreqSpreadingForward(b, 3.0, grazing);
}

bool FakeGrid::LinearInterpolation(std::span<const double> x, std::span<const double> y,
                                   std::span<const double> xq, std::span<double> out) const
{
    // Stops at the shorter of the two lists and leaves any remaining output entries untouched. The
    // result is true in either case.
    const std::size_t m = std::min(xq.size(), out.size());
    for (std::size_t i = 0; i < m; ++i)
    {
        out[i] = Resample(x, y, xq[i]);
    }
    return true;
}

} // namespace talv
