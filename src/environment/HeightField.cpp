/*
 * Sets up a regular grid of height samples, finds samples by position or index, and computes the
 * random fields, sine heights and normals that go with them. A grid is set by counts, or by steps
 * and limits that are first turned into counts; this sizes the per-sample arrays and the
 * coordinates together. Those arrays share one layout, ix + iy * nX, on which the lookups, the
 * random fill and the normals all rely. The position lookups do not test the lower limits, so a
 * position must be wrapped or range-checked before it reaches them.
 */
#include "environment/HeightField.h"

#include "core/Logger.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Random.h"
#include "numerics/Units.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace talv
{

bool OnceFlag::Take()
{
    // Cheap read first so that a flood of out-of-range lookups does not keep writing the line.
    // Whichever thread disarms the flag logs the line (the log is safe from any thread).
    return m_bArmed.load(std::memory_order_relaxed) && m_bArmed.exchange(false, std::memory_order_relaxed);
}

namespace
{
// Physical memory of the machine in bytes; 0 when unknown.
std::uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot supply. Converted to unsigned, that would become a
    // huge figure and the memory test in SetByCounts would let everything through.
    if (pages <= 0 || pageSize <= 0)
    {
        return 0;
    }
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

// Converts a rounded or truncated grid position to int without overflow.
int ClampToInt(double v)
{
    // The negated comparison also catches NaN, which ends up as the smallest int. Converting NaN
    // or an out-of-range double to int is undefined, so both ends are dealt with before the cast.
    if (!(v > double(std::numeric_limits<int>::min())))
    {
        return std::numeric_limits<int>::min();
    }
    if (v >= double(std::numeric_limits<int>::max()))
    {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(v);
}

// Each coordinate is computed from its index rather than by adding the step repeatedly, so
// rounding errors do not build up along the axis. With step 0.5 and lo 10 the values are 10, 10.5,
// 11 and so on.
void FillCoords(std::vector<double>& c, double step, double lo)
{
    for (std::size_t i = 0; i < c.size(); ++i)
    {
        c[i] = double(i) * step + lo;
    }
}
} // namespace

// Works in three stages: refuse bad input, allocate, then store the scalar members. Nothing in the
// grid changes until all allocations have succeeded, so the counts never run ahead of the arrays
// that the lookups index.
bool HeightGrid::SetByCounts(const char* part, std::uint32_t newNX, std::uint32_t newNY, double newDx,
                             double newDy, double newXmin, double newYmin, bool limitBeyondLast,
                             std::initializer_list<std::vector<float>*> floats,
                             std::vector<Eigen::Vector3d>& normals)
{
    if (newNX == 0 || newNY == 0)
    {
        LogErrorFmt("{} - nX and nY must be >0 ({} and {} passed)", part, newNX, newNY);
        return false;
    }
    // Written as a negated test so that a NaN step is refused too; the steps are divisors in every
    // position lookup.
    if (!(newDx > 0.0) || !(newDy > 0.0))
    {
        LogErrorFmt("{} - dX and dY must be >0 ({} and {} passed)", part, newDx, newDy);
        return false;
    }
    // Widening before the multiplication keeps the product exact. For example 65536 x 65536 gives
    // 4294967296, one more than the largest 32-bit count, and is refused; in 32 bits it would have
    // wrapped to 0.
    const std::uint64_t count = std::uint64_t(newNX) * std::uint64_t(newNY);
    if (count > std::numeric_limits<std::uint32_t>::max())
    {
        LogErrorFmt("{} - Grid of {} x {} samples is too large (at most {} samples)", part, newNX, newNY,
                    std::numeric_limits<std::uint32_t>::max());
        return false;
    }
    // Counts the whole new grid, not just the growth. With three float arrays a sample takes 3 * 4
    // + 24 = 36 bytes, so 1000 x 1000 samples need 36000000 bytes plus 16000 for the two
    // coordinate vectors.
    const std::uint64_t bytes = count * (floats.size() * sizeof(float) + sizeof(Eigen::Vector3d)) +
                                (std::uint64_t(newNX) + newNY) * sizeof(double);
    const std::uint64_t memory = PhysicalMemory();
    // A memory size of 0 means unknown, in which case the test is skipped and a failed allocation
    // is left to the handlers below.
    if (memory > 0 && bytes > memory)
    {
        LogErrorFmt("{} - Grid of {} x {} samples needs {} of memory, more than this machine has", part,
                    newNX, newNY, ByteSizeString(bytes));
        return false;
    }
    // The threshold is 16777216 samples. A 4096 x 4096 grid is exactly that and gives no warning;
    // this is a notice and does not stop the call.
    if (count > (std::uint64_t(1) << 24))
    {
        LogWarningFmt("{} - Grid size is large ({} x {})", part, newNX, newNY);
    }

    const std::size_t oldCount = normals.size();
    try
    {
        // The coordinates are built in local vectors and swapped in last. A swap cannot throw, so
        // a failed allocation before it leaves the old coordinates in place.
        std::vector<double> xs(newNX), ys(newNY);
        FillCoords(xs, newDx, newXmin);
        FillCoords(ys, newDy, newYmin);
        for (std::vector<float>* v : floats)
        {
            // The zero goes only to elements that resize adds. Samples already present keep their
            // values at the same flat index, which is another position once nX changes, so old
            // contents are not cleared here.
            v->resize(count, 0.0f);
        }
        normals.resize(count, Eigen::Vector3d::Zero());
        xCoords.swap(xs);
        yCoords.swap(ys);
    }
    catch (const std::bad_alloc&)
    {
        // The grid is left as it was; the refusal is the run's, which ends as out of memory.
        for (std::vector<float>* v : floats)
        {
            // Resizing to the same or a smaller size allocates nothing, so this cleanup cannot run
            // out of memory itself.
            v->resize(std::min(v->size(), oldCount));
        }
        normals.resize(std::min(normals.size(), oldCount));
        throw;
    }
    catch (const std::length_error&)
    {
        LogErrorFmt("{} - Could not allocate memory for a grid of {} x {} samples", part, newNX, newNY);
        return false;
    }

    nX = newNX;
    nY = newNY;
    dx = newDx;
    dy = newDy;
    xmin = newXmin;
    ymin = newYmin;
    // Five samples with step 2 from 0 lie at 0 to 8. With limitBeyondLast the upper limit and the
    // extent are 10, otherwise 8. The extent is also the period that Wrap uses.
    const double nx = limitBeyondLast ? double(nX) : double(nX) - 1.0;
    const double ny = limitBeyondLast ? double(nY) : double(nY) - 1.0;
    xmax = xmin + nx * dx;
    ymax = ymin + ny * dy;
    extentX = nx * dx;
    extentY = ny * dy;
    return true;
}

bool HeightGrid::SetBySteps(const char* part, double newDx, double newDy, double newXmin, double newYmin,
                            double newXmax, double newYmax, std::initializer_list<std::vector<float>*> floats,
                            std::vector<Eigen::Vector3d>& normals)
{
    if (!(newDx > 0.0) || !(newDy > 0.0))
    {
        LogErrorFmt("{} - dX and dY must be >0 ({} and {} passed)", part, newDx, newDy);
        return false;
    }
    if (!(newXmin < newXmax) || !(newYmin < newYmax))
    {
        LogErrorFmt("{} - Must have xMin < xMax and yMin < ymax", part);
        return false;
    }
    // Limits 0 and 10 with step 3 give trunc(3.33) + 1 = 4 samples, at 0, 3, 6 and 9. SetByCounts
    // then stores the upper limit as 0 + 4 * 3 = 12, so the limit passed in is not kept.
    const double cx = std::trunc((newXmax - newXmin) / newDx) + 1.0;
    const double cy = std::trunc((newYmax - newYmin) / newDy) + 1.0;
    constexpr double maxCount = double(std::numeric_limits<std::uint32_t>::max());
    // The counts are tested while still doubles, since converting a value too large for 32 bits is
    // undefined. The negated form also refuses NaN.
    if (!(cx <= maxCount) || !(cy <= maxCount))
    {
        LogErrorFmt("{} - Grid of {} x {} samples is too large (at most {} samples)", part, cx, cy,
                    std::numeric_limits<std::uint32_t>::max());
        return false;
    }
    return SetByCounts(part, static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy), newDx, newDy,
                       newXmin, newYmin, true, floats, normals);
}

// fmod keeps the sign of its first argument, so a position below the lower limit leaves a negative
// remainder that needs one more period. With xmin 0 and extent 10, 23 becomes 3 and -3 becomes 7.
// A tiny negative remainder may round up to the full extent, which still lies within the limits.
// NaN stays NaN and then fails InRange.
void HeightGrid::Wrap(double& x, double& y) const
{
    double rx = std::fmod(x - xmin, extentX);
    if (!(rx >= 0.0))
    {
        rx += extentX;
    }
    x = xmin + rx;
    double ry = std::fmod(y - ymin, extentY);
    if (!(ry >= 0.0))
    {
        ry += extentY;
    }
    y = ymin + ry;
}

void HeightGrid::Entries(double x0, double x1, double y0, double y1, std::vector<double>& xs,
                         std::vector<double>& ys, int& ix0, int& ix1, int& iy0, int& iy1, bool clamp) const
{
    // With xmin 0 and dx 2, a box from 3.1 to 7 gives round(1.55) = 2 and round(3.5) = 4, hence
    // the coordinates 4, 6 and 8.
    ix0 = ClampToInt(std::round((x0 - xmin) / dx));
    ix1 = ClampToInt(std::round((x1 - xmin) / dx));
    iy0 = ClampToInt(std::round((y0 - ymin) / dy));
    iy1 = ClampToInt(std::round((y1 - ymin) / dy));
    if (clamp)
    {
        const int lastX = int(nX) - 1;
        const int lastY = int(nY) - 1;
        // Both ends are clamped separately, so a box wholly outside the grid yields the edge
        // sample rather than an empty range: with 10 columns, indices 12 to 15 become 9 to 9.
        ix0 = std::clamp(ix0, 0, lastX);
        ix1 = std::clamp(ix1, 0, lastX);
        iy0 = std::clamp(iy0, 0, lastY);
        iy1 = std::clamp(iy1, 0, lastY);
    }
    // The length is computed in 64 bits because unclamped ends may lie near both limits of int.
    // Coordinates come from the index, not from xCoords or yCoords, so they are also right for
    // indices outside the grid.
    const auto fill = [](std::vector<double>& v, int i0, int i1, double step, double lo)
    {
        const long long n = (long long)i1 - (long long)i0 + 1;
        v.resize(n > 0 ? std::size_t(n) : 0);
        for (std::size_t i = 0; i < v.size(); ++i)
        {
            v[i] = double((long long)i0 + (long long)i) * step + lo;
        }
    };
    fill(xs, ix0, ix1, dx, xmin);
    fill(ys, iy0, iy1, dy, ymin);
}

std::size_t HeightGrid::NearestIndex(double x, double y) const
{
    // A point between the last sample and an upper limit one step beyond can round to nX, so the
    // index is capped: with 5 samples of step 1 from 0, 4.7 rounds to 5 and becomes 4.
    const auto ix = std::min(static_cast<std::uint32_t>(std::round((x - xmin) / dx)), nX - 1);
    const auto iy = std::min(static_cast<std::uint32_t>(std::round((y - ymin) / dy)), nY - 1);
    return std::size_t(ix) + std::size_t(iy) * nX;
}

std::size_t HeightGrid::CellIndex(double x, double y) const
{
    // The tolerance keeps a point lying on a sample from falling into the cell before it. In
    // doubles 0.3 / 0.1 is just below 3 and would be truncated to 2.
    const auto ix = std::min(static_cast<std::uint32_t>((x - xmin + 1e-8) / dx), nX - 1);
    const auto iy = std::min(static_cast<std::uint32_t>((y - ymin + 1e-8) / dy), nY - 1);
    return std::size_t(ix) + std::size_t(iy) * nX;
}

SBilinearCell HeightGrid::Bilinear(double x, double y) const
{
    const auto ix = std::min(static_cast<std::uint32_t>((x - xmin) / dx), nX - 1);
    const auto iy = std::min(static_cast<std::uint32_t>((y - ymin) / dy), nY - 1);
    // In the last column or row the upper neighbour is the sample itself, so the value is held
    // constant from there to the upper limit. With step 1 from 0 and x = 1.25, the neighbours are
    // 1 and 2 with fraction 0.25, and heights 10 and 14 give 11.
    const std::uint32_t ix1 = ix + 1 < nX ? ix + 1 : ix;
    const std::uint32_t iy1 = iy + 1 < nY ? iy + 1 : iy;
    const std::size_t row0 = std::size_t(iy) * nX;
    const std::size_t row1 = std::size_t(iy1) * nX;
    return SBilinearCell{row0 + ix,
                         row0 + ix1,
                         row1 + ix,
                         row1 + ix1,
                         (x - (xmin + ix * dx)) / dx,
                         (y - (ymin + iy * dy)) / dy};
}

HeightField::HeightField(const char* part)
    : m_Part(part), m_Z(4, 0.0f), m_Random(std::make_shared<Random>()), m_RandMag(4, 0.0f),
      m_RandPhase(4, 0.0f)
{
    // The default 2 x 2 grid has its four samples in the arrays that the lookups read, so that no
    // lookup can read past an array before the first SetDimensions.
}

HeightField::~HeightField() = default;

void HeightField::Dimensions(unsigned& nX, unsigned& nY, double& dx, double& dy, double& xmin,
                             double& ymin) const
{
    nX = m_Grid.nX;
    nY = m_Grid.nY;
    dx = m_Grid.dx;
    dy = m_Grid.dy;
    xmin = m_Grid.xmin;
    ymin = m_Grid.ymin;
}

void HeightField::Dimensions(double& dx, double& dy, double& xmin, double& ymin, double& xmax,
                             double& ymax) const
{
    dx = m_Grid.dx;
    dy = m_Grid.dy;
    xmin = m_Grid.xmin;
    ymin = m_Grid.ymin;
    // The limits are given as stored, so depending on how the grid was set (xmax - xmin) / dx is
    // either nX or nX - 1.
    xmax = m_Grid.xmax;
    ymax = m_Grid.ymax;
}

bool HeightField::SetRandomGen(std::shared_ptr<Random> rng)
{
    // Refusing null keeps m_Random pointing to a generator, as SetRandomSeed and FillRandom
    // dereference it without a test.
    if (!rng)
    {
        LogErrorFmt("{} - Attempt to pass a null random number generator", m_Part);
        return false;
    }
    m_Random = std::move(rng);
    return true;
}

// Values already drawn stay as they are until the next fill. The source may be shared, in which
// case its other holders are reseeded as well.
bool HeightField::SetRandomSeed(unsigned seed)
{
    return m_Random->SetSeed(seed);
}

bool HeightField::SetMagGen(std::shared_ptr<IBathyMagGen> gen)
{
    // Null is a valid value here, unlike for the random source: FillRandomFields then draws the
    // magnitudes from the Gaussian source.
    m_MagGen = std::move(gen);
    return true;
}

// Changes the indices in place in repeat mode, so callers must use them only after this call. With
// 5 columns, -1 becomes 4 and 7 becomes 2.
bool HeightField::ResolveIndex(int& ix, int& iy) const
{
    const int nX = static_cast<int>(m_Grid.xCoords.size());
    const int nY = static_cast<int>(m_Grid.yCoords.size());
    // The coordinate vectors start empty although the default counts are 2 x 2, so index lookups
    // fail until a grid has been set. The test also keeps WrapIndex from dividing by zero.
    if (nX == 0 || nY == 0)
    {
        return false;
    }
    if (m_Grid.repeat)
    {
        ix = HeightGrid::WrapIndex(ix, nX);
        iy = HeightGrid::WrapIndex(iy, nY);
        return true;
    }
    return ix >= 0 && ix < nX && iy >= 0 && iy < nY;
}

bool HeightField::ZIndex(int ix, int iy, double& z) const
{
    double magnitude = 0.0, phase = 0.0;
    return ZRandIndex(ix, iy, z, magnitude, phase);
}

bool HeightField::ZRandIndex(int ix, int iy, double& z, double& magnitude, double& phase) const
{
    if (!ResolveIndex(ix, iy))
    {
        z = magnitude = phase = 0.0;
        return false;
    }
    Sample(std::size_t(ix) + std::size_t(iy) * m_Grid.nX, z, magnitude, phase);
    return true;
}

bool HeightField::IndicesToCoords(int ix, int iy, double& x, double& y) const
{
    if (!ResolveIndex(ix, iy))
    {
        return false;
    }
    // In repeat mode this is the position of the wrapped sample in the first period. With 5
    // columns of step 2 from 0, index 6 gives 2, not 12.
    x = m_Grid.xCoords[std::size_t(ix)];
    y = m_Grid.yCoords[std::size_t(iy)];
    return true;
}

// The two arrays are filled at their present size, so they must already match the grid.
bool HeightField::FillRandom(bool random, bool redrawPhases, const char* mismatchMessage)
{
    return FillRandomFields(*m_Random, m_MagGen.get(), m_Grid, random, redrawPhases, mismatchMessage,
                            m_RandPhase, m_RandMag);
}

bool SineWave::SetHeight(double h, const char* error, const std::string& key)
{
    // Zero is allowed and gives a flat surface; the negated test refuses NaN along with negative
    // values.
    if (!(h >= 0.0))
    {
        LogErrorFmt("{} ({} m given){}", error, h, KeyNote(key));
        return false;
    }
    height = h;
    return true;
}

bool SineWave::SetSpacing(double w, const char* error, const std::string& key)
{
    // Zero must be refused here because Fill divides by the wavelength.
    if (!(w > 0.0))
    {
        LogErrorFmt("{} ({} m given){}", error, w, KeyNote(key));
        return false;
    }
    wavelength = w;
    return true;
}

void SineWave::Fill(const std::vector<double>& xs, const std::vector<double>& ys, double speed, double time,
                    Eigen::MatrixXd& m, std::vector<float>& values) const
{
    constexpr double twoPi = 6.283185307179586;
    const double k = twoPi / wavelength;
    const double s = std::sin(orientation.rad());
    const double c = std::cos(orientation.rad());
    // The travel and phase terms are the same for every sample, so they are combined once outside
    // the loops.
    const double offset = -k * speed * time + phase.rad();
    const auto nX = Eigen::Index(xs.size());
    const auto nY = Eigen::Index(ys.size());
    m.resize(nY, nX);
    values.resize(std::size_t(nX * nY));
    for (Eigen::Index iy = 0; iy < nY; ++iy)
    {
        for (Eigen::Index ix = 0; ix < nX; ++ix)
        {
            // Only the distance across the crests enters the sine. With zero orientation, phase
            // and time and a wavelength of 100, a sample at y = 25 has the argument pi / 2 and the
            // value is the full height, whatever its x.
            const double v = height * std::sin(k * (-xs[ix] * s + ys[iy] * c) + offset);
            m(iy, ix) = v;
            values[std::size_t(ix + iy * nX)] = static_cast<float>(v);
        }
    }
}

// Phases are drawn before magnitudes, and both advance the same source, so changing this order
// changes the fields that a given seed produces. A failure part way leaves the phases already
// overwritten.
bool FillRandomFields(Random& rng, IBathyMagGen* gen, const HeightGrid& grid, bool random, bool redrawPhases,
                      const char* mismatchMessage, std::vector<float>& phases, std::vector<float>& magnitudes)
{
    constexpr double twoPi = 6.283185307179586;
    if (!rng.SetUniformParams(0.0, twoPi))
    {
        return false;
    }
    if (random)
    {
        rng.GetUniformArray(phases);
    }
    else
    {
        std::fill(phases.begin(), phases.end(), 0.0f);
    }
    if (!rng.SetGaussianParams(0.0, 1.0))
    {
        return false;
    }
    if (gen == nullptr)
    {
        return rng.GetGaussianArray(magnitudes);
    }
    const Eigen::MatrixXd m = gen->Generate(grid.nX, grid.nY, 1, grid.dx, grid.dy, grid.xmin, grid.ymin);
    // Only the total is compared, not the shape. A matrix with nY rows and nX columns puts element
    // (iy, ix) at ix + iy * nX, in step with the heights.
    if (std::size_t(m.size()) != magnitudes.size())
    {
        LogErrorFmt("{}", mismatchMessage);
        return false;
    }
    std::size_t k = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
    {
        for (Eigen::Index c = 0; c < m.cols(); ++c)
        {
            magnitudes[k++] = static_cast<float>(m(r, c));
        }
    }
    // This redraw happens whatever the value of random, so it also replaces phases that were set
    // to zero above.
    return redrawPhases ? rng.GetUniformArray(phases) : true;
}

void ComputeNormals(const std::vector<float>& h, const HeightGrid& grid, double sign,
                    std::vector<Eigen::Vector3d>& normals)
{
    normals.resize(h.size());
    const std::size_t nX = grid.nX;
    const std::size_t nY = grid.nY;
    // The differences below read the sample before and the one a row back, so a thin grid or an
    // array of the wrong size gets flat normals instead.
    if (nX < 2 || nY < 2 || h.size() != nX * nY)
    {
        std::fill(normals.begin(), normals.end(), Eigen::Vector3d(0.0, 0.0, sign));
        return;
    }
    const double dx = grid.dx;
    const double dy = grid.dy;
#pragma omp parallel for schedule(static)
    // Each pass writes only its own row of normals and otherwise just reads the heights, so the
    // rows need no locking.
    for (long long iyl = 1; iyl < (long long)nY; ++iyl)
    {
        const auto iy = std::size_t(iyl);
        for (std::size_t ix = 1; ix < nX; ++ix)
        {
            const std::size_t k = ix + iy * nX;
            // For a height that rises by 1 per step of 1 in x and is level in y, a = -1, b = 0 and
            // s = sqrt(2), so the normal is sign * (-0.707, 0, 0.707).
            const double a = -double(h[k] - h[k - 1]) / dx;
            const double b = -double(h[k] - h[k - nX]) / dy;
            const double s = std::sqrt(a * a + b * b + 1.0);
            normals[k] = Eigen::Vector3d(a, b, 1.0) * (sign / s);
        }
    }
    // The edges are copied after the parallel loop has finished, as they need its rows complete.
    // The corner belongs to neither loop and takes the normal of sample (1, 1).
    for (std::size_t ix = 1; ix < nX; ++ix)
    {
        normals[ix] = normals[ix + nX];
    }
    for (std::size_t iy = 1; iy < nY; ++iy)
    {
        normals[iy * nX] = normals[1 + iy * nX];
    }
    normals[0] = normals[1 + nX];
}

// The normal must have unit length, as the sine of the angle is its dot product with the unit
// direction to p. Depth grows downwards, so the vertical difference is negated. For n = (0, 0, 1),
// a point 10 m straight above gives pi / 2, and one 10 m above and 10 m aside gives pi / 4.
double GrazingAngle(const Eigen::Vector3d& n, double z, const Eigen::Vector3d& p, const Eigen::Vector2d& q)
{
    const double d = p.z() - z;
    const double bx = p.x() - q.x();
    const double by = p.y() - q.y();
    const double r2 = d * d + bx * bx + by * by;
    Eigen::Vector3d u(bx, by, -d);
    // When p coincides with the sample the direction stays zero and the angle is 0, instead of a
    // division by zero.
    if (r2 > 0.0)
    {
        u /= std::sqrt(r2);
    }
    // Rounding can push the product of two unit vectors slightly past 1, for which asin would
    // return NaN.
    return std::asin(std::clamp(n.dot(u), -1.0, 1.0));
}

} // namespace talv
