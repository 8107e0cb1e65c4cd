#pragma once

// Pieces shared by the sea-floor and sea-surface height fields: the lookup rule, the bounding box,
// the magnitude-generator interface and the regular horizontal grid with its wrapping, range and
// index rules.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

class Random;

// Lookup rule of Z and ZRand: the nearest sample, or bilinear interpolation (any value but 0).
enum class eReverbInterp : std::int32_t
{
    Nearest = 0,
    Bilinear = 1
};

// A horizontal box: lower x, upper x, lower y, upper y (grid indices or metres).
template <typename T> struct SBoundingBox
{
    T x0{};
    T x1{};
    T y0{};
    T y1{};
};

// Generator of random roughness magnitudes. Called with (nX, nY, 1, dx, dy, xmin, ymin); its result
// must hold nX * nY elements, which read row by row become the magnitudes.
class IBathyMagGen
{
public:
    virtual ~IBathyMagGen() = default;
    virtual Eigen::MatrixXd Generate(unsigned nX, unsigned nY, int n, double dx, double dy, double xmin,
                                     double ymin) = 0;
};

// Corners and fractions of one bilinear lookup; k00 is sample (ix, iy), k10 (ix1, iy) and so on.
struct SBilinearCell
{
    std::size_t k00, k10, k01, k11;
    double fx, fy;

    template <typename V> double Apply(const V* v) const
    {
        const double a = v[k00] + (double(v[k10]) - v[k00]) * fx;
        const double b = v[k01] + (double(v[k11]) - v[k01]) * fx;
        return a + (b - a) * fy;
    }
};

// A once-only warning flag shared by many threads: Take() is true for the one caller that clears
// it, whichever thread that is.
class OnceFlag
{
public:
    bool Take();
    void Reset() { m_bArmed.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_bArmed{true};
};

// The regular horizontal grid of a height field.
class HeightGrid
{
public:
    std::uint32_t nX{2}, nY{2};
    double dx{1.0}, dy{1.0};
    double xmin{0.0}, xmax{1.0}, ymin{0.0}, ymax{1.0};
    double extentX{1.0}, extentY{1.0};
    std::vector<double> xCoords, yCoords;
    bool repeat{false};

    // Grid by counts. With limitBeyondLast the stored upper limits lie one step beyond the last
    // sample (and the extents are n * step), else on it ((n - 1) * step). The per-sample arrays are
    // resized to nX * nY. Sizes are computed in 64 bits: a grid whose sample count does not fit a
    // 32-bit index, or that needs more memory than the machine has, is refused, as is a failed
    // allocation; a refused grid leaves everything as it was.
    bool SetByCounts(const char* part, std::uint32_t nX, std::uint32_t nY, double dx, double dy, double xmin,
                     double ymin, bool limitBeyondLast, std::initializer_list<std::vector<float>*> floats,
                     std::vector<Eigen::Vector3d>& normals);
    // Grid by steps and limits: nX = trunc((xmax - xmin) / dx) + 1, upper limits one step beyond.
    bool SetBySteps(const char* part, double dx, double dy, double xmin, double ymin, double xmax,
                    double ymax, std::initializer_list<std::vector<float>*> floats,
                    std::vector<Eigen::Vector3d>& normals);

    std::size_t Count() const { return std::size_t(nX) * nY; }

    // Repeat mode: move the position into the first period.
    void Wrap(double& x, double& y) const;
    // Inside the stored limits; false also for NaN.
    bool InRange(double x, double y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
    // Index wrapping: i mod n made non-negative.
    static int WrapIndex(int i, int n)
    {
        const int r = i % n;
        return r < 0 ? r + n : r;
    }
    // Indices of a horizontal box, rounded; clamped to the grid unless clamp is false. xs and ys get
    // the coordinates of the index ranges (empty for a reversed range).
    void Entries(double x0, double x1, double y0, double y1, std::vector<double>& xs, std::vector<double>& ys,
                 int& ix0, int& ix1, int& iy0, int& iy1, bool clamp) const;

    // Sample nearest to a point inside the limits (rounding half away from zero).
    std::size_t NearestIndex(double x, double y) const;
    // Cell [x_i, x_i + dx) x [y_j, y_j + dy) holding a point inside the limits, with a 1e-8 m
    // tolerance.
    std::size_t CellIndex(double x, double y) const;
    SBilinearCell Bilinear(double x, double y) const;
};

// What the sea floor and the sea surface share: the grid, the z of every sample (positive down),
// the normals, the random roughness fields, the boundary mode and the index lookups.
class HeightField
{
public:
    enum eBoundaryMode : std::int32_t
    {
        eClip = 0,  // positions outside the grid are refused
        eRepeat = 1 // the grid repeats with the periods extentX and extentY
    };

    virtual ~HeightField();

    void Dimensions(unsigned& nX, unsigned& nY, double& dx, double& dy, double& xmin, double& ymin) const;
    void Dimensions(double& dx, double& dy, double& xmin, double& ymin, double& xmax, double& ymax) const;
    bool SetRandomGen(std::shared_ptr<Random> rng);
    // Reseeds the random source.
    bool SetRandomSeed(unsigned seed);
    void SetBoundaryMode(eBoundaryMode mode) { m_Grid.repeat = mode != eClip; }
    eBoundaryMode BoundaryMode() const { return m_Grid.repeat ? eRepeat : eClip; }
    // Stores the generator (an empty pointer clears it).
    bool SetMagGen(std::shared_ptr<IBathyMagGen> gen);
    void SetOutFile(const std::string& file) { m_OutFile = file; }
    explicit operator bool() const { return m_bInitialised; }

    // Lookups by grid index: wrapped in repeat mode; in clip mode an index outside the grid gives
    // false (zero outputs; IndicesToCoords leaves x and y unchanged).
    bool ZIndex(int ix, int iy, double& z) const;
    bool ZRandIndex(int ix, int iy, double& z, double& magnitude, double& phase) const;
    bool IndicesToCoords(int ix, int iy, double& x, double& y) const;

protected:
    // part names the owner in messages ("Bathymetry", "Altimetry").
    explicit HeightField(const char* part);

    const char* m_Part;
    bool m_bInitialised{false};
    HeightGrid m_Grid;
    std::vector<float> m_Z; // z of every sample: world depth of the sea floor, surface z of the sea
    std::vector<Eigen::Vector3d> m_Normals;
    std::shared_ptr<Random> m_Random;
    std::vector<float> m_RandMag;
    std::vector<float> m_RandPhase;
    std::string m_OutFile;
    std::shared_ptr<IBathyMagGen> m_MagGen;

    bool ResolveIndex(int& ix, int& iy) const;
    // Values of a sample, and bilinear values at a point inside the limits (the phase is that of
    // the lower-left sample).
    void Sample(std::size_t k, double& z, double& magnitude, double& phase) const
    {
        z = m_Z[k];
        magnitude = m_RandMag[k];
        phase = m_RandPhase[k];
    }
    void SampleBilinear(double x, double y, double& z, double& magnitude, double& phase) const
    {
        const SBilinearCell cell = m_Grid.Bilinear(x, y);
        z = cell.Apply(m_Z.data());
        magnitude = cell.Apply(m_RandMag.data());
        phase = m_RandPhase[cell.k00];
    }
    // Random fields from the own source, see FillRandomFields.
    bool FillRandom(bool random, bool redrawPhases, const char* mismatchMessage);
};

// Parameters of a sinusoid, shared by the sinusoidal sea floor and sea surface.
struct SineWave
{
    double height{0.01};    // amplitude, m
    double wavelength{1.0}; // m
    Angle orientation{};    // crests run along (cos, sin) of it
    Angle phase{};

    // A negative height or a wavelength <= 0 is refused with the given error, the value given and the key
    // that gave it (when not empty), the value unchanged.
    bool SetHeight(double h, const char* error, const std::string& key = {});
    bool SetSpacing(double w, const char* error, const std::string& key = {});
    // M(iy, ix) = height * sin(k (-x sin(theta) + y cos(theta)) - k c t + phi), k = 2 pi / wavelength,
    // and the same values row by row as floats.
    void Fill(const std::vector<double>& xs, const std::vector<double>& ys, double speed, double time,
              Eigen::MatrixXd& m, std::vector<float>& values) const;
};

// Random roughness fields: phases uniform on [0, 2pi) (or zero), magnitudes standard Gaussian, or
// from the generator when one is given. redrawPhases: with a generator, draw the phases again and
// return that draw's result. The mismatch text is logged when the generator's size is wrong.
bool FillRandomFields(Random& rng, IBathyMagGen* gen, const HeightGrid& grid, bool random, bool redrawPhases,
                      const char* mismatchMessage, std::vector<float>& phases,
                      std::vector<float>& magnitudes);

// Unit normals of a height field h (index ix + iy * nX) from backward differences, in parallel
// over rows: sign * (-dh/dx, -dh/dy, 1) normalised. Row 0 copies row 1, column 0 copies column 1.
// A grid with a single row or column has no differences: its normals are sign * (0, 0, 1).
void ComputeNormals(const std::vector<float>& h, const HeightGrid& grid, double sign,
                    std::vector<Eigen::Vector3d>& normals);

// Grazing angle in radians at a surface sample of depth z and normal n, of the line from the sample
// to the point p, the sample lying under the horizontal point q.
double GrazingAngle(const Eigen::Vector3d& n, double z, const Eigen::Vector3d& p, const Eigen::Vector2d& q);

// Bytes held by a vector's elements.
template <typename T> std::size_t BytesOf(const std::vector<T>& v)
{
    return v.size() * sizeof(T);
}

} // namespace talv
