#pragma once

// The propagation-model interface: how sound travels between two points. It holds what every model
// shares (the ray fan, the range grid, the depth rows of the water column, the bounce limits, the number
// of eigenrays kept, the attenuation switch and the ocean objects) and declares the computations that fill
// eigenray tables or write ray and transmission-loss files.

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace talv
{

class Bottom;
class Eigenrays;
class FakeGrid;
class Projector;
class Surface;

/// Kind of transmission-loss sum.
enum eTLCalcType : std::int32_t
{
    eTLCoherent = 0,
    eTLIncoherent = 1,
    eTLSemiCoherent = 2,
};

namespace prop
{

class Propagation
{
public:
    /// How the imaging engine uses eigenray tables.
    enum EigenrayModes : std::uint32_t
    {
        /// No tables: every lookup stands for one straight-line ray.
        None = 0,
        /// One one-row table per target, one each for the sea floor and the sea surface.
        OneD = 1,
        /// One range-by-depth table for the whole water column.
        TwoD = 2,
    };

    Propagation();
    virtual ~Propagation();
    Propagation(const Propagation&) = delete;
    Propagation& operator=(const Propagation&) = delete;

    virtual std::string Name() const = 0;
    /// Stores the ocean objects and sizes the range grid and the depth rows; false with an error for a
    /// missing object, an empty range grid or a depth step too large for the water column.
    virtual bool Init(std::shared_ptr<FakeGrid>& grid, std::shared_ptr<Bottom>& bottom,
                      std::shared_ptr<Surface>& surface);
    /// Range step > 0, else an error and false (old step kept).
    virtual bool SetRangeInc(Length inc);
    virtual bool SupportsRayTracing() const = 0;
    /// Traces the ray fan from the projector and writes a ray file.
    virtual bool RayTrajectory(const std::string& fileName,
                               const std::shared_ptr<const Projector>& projector) = 0;
    /// Transmission loss over the range grid.
    virtual bool ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                           const std::shared_ptr<const Projector>& projector, double receiverDepth) = 0;
    /// Range-by-depth table from one source position.
    virtual bool ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table) = 0;
    /// As ComputeEigenrays from one position where the model supports it; the base refuses.
    virtual bool ComputeEigenraysStrict(const Eigen::Vector3d& source, Eigenrays* table);
    /// One-cell table of the rays between two points.
    virtual bool ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                  Eigenrays* table) = 0;
    /// One-row table from the source to this depth over the range grid.
    virtual bool ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target,
                                        Length depth, Eigenrays* table) = 0;
    /// One-row tables from the source to the sea floor and to the sea surface over the range grid.
    virtual bool ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                              Eigenrays* bottomTable, Eigenrays* surfaceTable) = 0;
    /// Model-specific initialisation at the end of Init.
    virtual bool ModelInit();
    /// Number of rays the model launches over the fan (a whole number): the angles from the minimum
    /// by the step up to the maximum, trunc((max - min) / inc) + 1.
    virtual double FanRayCount() const;
    /// The file in which a ray-trace (`ray` true) or transmission-loss run asked for `fileName` leaves
    /// its result: the name itself.
    virtual std::string ResultFile(const std::string& fileName, bool ray) const;

    Angle AngMin() const { return m_AngMin; }
    Angle AngMax() const { return m_AngMax; }
    Angle AngInc() const { return m_AngInc; }
    double RangeMin() const { return m_RangeMin; }
    double RangeMax() const { return m_RangeMax; }
    double RangeInc() const { return m_RangeInc; }
    /// Number of ranges of the last Init (0 before).
    std::uint64_t NumRanges() const { return m_NumRanges; }
    /// Number of depth rows of the last Init (0 before).
    std::uint64_t NumDepths() const { return m_NumDepths; }
    double ZTop() const { return m_ZTop; }
    double ZBottom() const { return m_ZBottom; }
    double DepthInc() const { return m_DepthInc; }
    /// Earliest arrival of the range grid: the minimum range over the grid's mean sound speed.
    double TimeMin() const;

    /// A value above 2 is refused (false, no message).
    bool SetEigenrayMode(EigenrayModes mode);
    EigenrayModes EigenrayMode() const { return m_EigenrayMode; }
    bool SetMaxBtmBounce(std::uint32_t n);
    bool SetMaxSrfBounce(std::uint32_t n);
    bool SetMaxVertex(std::uint32_t n);
    bool SetMaxTgtEigenrays(std::uint32_t n);
    std::uint32_t MaxBtmBounce() const { return m_MaxBtmBounce; }
    std::uint32_t MaxSrfBounce() const { return m_MaxSrfBounce; }
    std::uint32_t MaxVertex() const { return m_MaxVertex; }
    std::uint32_t MaxTgtEigenrays() const { return m_MaxTgtEigenrays; }
    void SetUseAttenuation(bool use) { m_bUseAttenuation = use; }
    bool UseAttenuation() const { return m_bUseAttenuation; }

    /// Largest magnitude of a fan angle, degrees: straight down (positive) or up.
    static constexpr double kMaxFanAngle = 90.0;

    /// Stores the fan angles in order, stopping (warning, false) at the first outside [-90°, 90°] or
    /// at an increment <= 0. The minimum may exceed the maximum: CheckAngles mends that.
    bool SetAngles(Angle min, Angle max, Angle inc);
    bool SetAngMin(Angle min);
    bool SetAngMax(Angle max);
    bool SetAngInc(Angle inc);
    /// Swaps the fan's ends (with a warning) when the minimum exceeds the maximum; always true.
    bool CheckAngles();
    /// Store the value whatever it is; warn when the two ends are not in order.
    bool SetRangeMin(Length min);
    bool SetRangeMax(Length max);
    /// Moves the start of the range axis and, once Init has sized the axis, counts its ranges again;
    /// false (with the counting error, the axis unchanged) when the new axis would be empty or too
    /// long.
    bool ResetRangeMin(Length min);
    /// Stores both ends (warning when out of order), then the step through SetRangeInc.
    bool SetRanges(Length min, Length max, Length inc);
    /// Depth step > 0, else an error and false (old step kept).
    bool SetDepthInc(Length inc);

protected:
    /// Number of ranges of the range grid (minimum to maximum by the step); empty with an error when the
    /// maximum lies below the minimum or the grid would be absurdly large.
    std::optional<std::uint64_t> CountRanges() const;
    /// Number of depth rows from top to bottom by the depth step (trunc(span / step) + 1); empty with an
    /// error when fewer than two rows fit or the count is absurdly large.
    std::optional<std::uint64_t> CountDepths(double top, double bottom) const;

    std::shared_ptr<Bottom> m_Bottom;
    std::shared_ptr<FakeGrid> m_Grid;
    std::shared_ptr<Surface> m_Surface;
    Angle m_AngMin{-45.0};
    Angle m_AngMax{45.0};
    Angle m_AngInc{0.1};
    double m_RangeMin = 0;
    double m_RangeMax = 100;
    double m_RangeInc = 1;
    std::uint64_t m_NumRanges = 0;
    double m_ZTop = 0;
    double m_ZBottom = 0;
    double m_DepthInc = 1;
    std::uint64_t m_NumDepths = 0;
    bool m_bUseAttenuation = true;
    std::uint32_t m_MaxBtmBounce = 1;
    std::uint32_t m_MaxSrfBounce = 1;
    std::uint32_t m_MaxVertex = 10;
    std::uint32_t m_MaxTgtEigenrays = 4;
    EigenrayModes m_EigenrayMode = None;
};

} // namespace prop
} // namespace talv
