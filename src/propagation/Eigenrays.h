#pragma once

// Range-by-depth table of eigenrays: each cell holds the rays that join a source to the receiver points
// at one horizontal range and depth. Models fill it; the engines and target echoes look cells up and
// evaluate a ray at two exact points (by interpolation between neighbouring cells or by perturbation).

#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talv
{

/// One eigenray. Positions in metres with z positive down; angles in radians, positive pointing down.
struct SEigenray
{
    std::array<double, 3> m_SourcePos{};
    std::int32_t m_NumSurfaceBounces = 0;
    std::int32_t m_NumBottomBounces = 0;
    double m_ReceiverDepth = 0;
    double m_ReceiverRange = 0;
    double m_TravelTime = 0;
    double m_PathLength = 0;
    double m_Amplitude = 0;
    double m_Phase = 0;
    std::array<double, 2> m_ComplexAmplitude{};
    double m_LaunchAngle = 0;
    double m_ArrivalAngle = 0;
    double m_Reserved1 = 0;
    double m_Reserved2 = 0;
    /// Speed relating this ray's path length and travel time (m/s).
    double m_SoundSpeed = 0;
};

/// A bottom ray: an index and thirty values; values 12 and 13 (from 0) are the real and imaginary parts
/// of its complex amplitude.
struct SBottomRay
{
    std::int32_t m_Index = 0;
    std::array<double, 30> m_Values{};
};

/// Sorts bottom rays by the magnitude of their complex amplitude, largest first.
void SortBottomRays(std::vector<SBottomRay>& rays);

/// One eigenray's values between two exact points a (source) and b (receiver).
struct SInterpVals
{
    double m_TravelTime = 0;
    double m_PathLength = 0;
    /// Horizontal direction from a to b.
    Angle m_Bearing;
    Angle m_LaunchAngle;
    Angle m_ArrivalAngle;
    double m_Amplitude = 0;
    double m_Phase = 0;
    /// Horizontal distance between a and b.
    double m_Range = 0;
    /// Depth of b.
    double m_Depth = 0;
};

class Eigenrays
{
public:
    using RayList = std::vector<SEigenray>;

    /// A looked-up cell: the reader visits rays m_Current = 0 .. m_Count - 1 through InterpValues.
    struct Iterator
    {
        const Eigenrays* m_pTable = nullptr;
        /// Carried for the caller; the table does not use it.
        std::uint32_t m_Index = 0;
        std::uint32_t m_DepthIdx = 0;
        std::uint32_t m_RangeIdx = 0;
        std::uint64_t m_Count = 0;
        std::int32_t m_Current = 0;
        Eigen::Vector3d m_Source = Eigen::Vector3d::Zero();
        Eigen::Vector3d m_Receiver = Eigen::Vector3d::Zero();
        const RayList* m_pList = nullptr;
        /// True when m_pList is a cell of the table; false when the iterator stands for one straight line
        /// (m_Count 1) or for a cell the table does not hold (m_Count 0).
        bool m_bTableCell = false;
    };

    Eigenrays() = default;

    // ---- filling ----

    /// ranges × depths cells, keeping the first cells; sets both counts. A product beyond the size of
    /// memory throws std::length_error.
    bool Resize(std::uint64_t numRanges, std::uint64_t numDepths);
    /// Room for ranges × depths cells; cells and counts unchanged.
    bool Reserve(std::uint64_t numRanges, std::uint64_t numDepths);
    /// Removes every cell; counts, axes, sound speed and flag are kept.
    void ClearList();
    /// Cell of range column r and depth row d (the first argument is not used). No bounds check.
    RayList& operator()(std::uint64_t unused, std::uint64_t r, std::uint64_t d);
    const RayList& operator()(std::uint64_t unused, std::uint64_t r, std::uint64_t d) const;

    /// Range axis: origin >= 0 and step > 0, else an error and false (old values kept).
    bool SetRanges(Length origin, Length step);
    /// Depth axis: origin >= 0 and step > 0, else an error and false (old values kept).
    bool SetDepths(Length origin, Length step);
    void GetRanges(Length& origin, Length& step) const;
    void GetDepths(Length& origin, Length& step) const;
    /// Speed of the straight-line rays and of the perturbation fallback; > 0, else an error and false.
    bool SetSoundSpeed(Speed speed);
    double SoundSpeed() const { return m_SoundSpeed; }
    void SetIsUsingEigenrays(bool use) { m_bUsingEigenrays = use; }
    bool IsUsingEigenrays() const { return m_bUsingEigenrays; }

    /// Number of cells held.
    std::uint64_t Size() const { return m_Cells.size(); }
    std::uint64_t NumRanges() const { return m_NumRanges; }
    std::uint64_t NumDepths() const { return m_NumDepths; }

    /// Sorts every cell by amplitude, largest first, and keeps at most n rays per cell.
    void Reduce(std::uint64_t n);
    /// One text line per ray, cells in storage order; the append flag keeps the file's content.
    bool WriteEigenrays(const std::string& fileName, bool append) const;

    // ---- lookup (const, lock- and allocation-free) ----

    /// Cell of a pair of points: the row from p's depth, the column from the horizontal distance p-q,
    /// each the cell whose start lies at or below the value, clamped to the table.
    void FindClosest(const Eigen::Vector3d& p, const Eigen::Vector3d& q, std::uint32_t& depthIdx,
                     std::uint32_t& rangeIdx) const;
    /// Iterator over the cell of b's depth and the distance a-b.
    Iterator FindClosest(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t index) const;

    /// Cell 0; an error and the empty list without cells.
    const RayList& GetEigenrays() const;
    /// Cell i; an error and the empty list without cells or for i outside them.
    const RayList& GetEigenrays(std::int32_t i) const;
    /// Cell of FindClosest(p, q); an error and the empty list without cells or past them.
    const RayList& GetEigenrays(const Eigen::Vector3d& p, const Eigen::Vector3d& q,
                                std::int32_t unused) const;
    const RayList& operator()(const Eigen::Vector3d& p, const Eigen::Vector3d& q, std::int32_t unused) const;

    // ---- evaluation of ray k of a cell at the exact points a and b ----

    /// Ray k of cell (r, d) at a and b: interpolated in range and depth where the same ray exists in the
    /// neighbouring cells, perturbed otherwise; the straight line a-b with tabulated rays off.
    SInterpVals InterpValues(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t r,
                             std::uint32_t d, std::uint32_t unused, std::uint64_t k) const;
    /// Range interpolation on row d; `correct` adds the receiver-depth correction.
    SInterpVals InterpValues1D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, std::uint32_t r,
                               std::uint32_t d, std::uint32_t unused, std::uint64_t k, bool correct) const;
    /// Moves ray e to the exact points: scales it to the new range, then corrects both ends for depth.
    bool PerturbRay(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SEigenray& e,
                    double& travelTime, double& pathLength, Angle& bearing, Angle& launchAngle,
                    Angle& arrivalAngle) const;
    /// |p0 + L (cos h cos v, sin h cos v, sin v) - p1| - |L|.
    static double GetPathDiff(const Eigen::Vector3d& p0, const Eigen::Vector3d& p1, double length,
                              const Angle& horizontal, const Angle& vertical);
    /// (x - y) x / z² for z > 0, else 0.
    static double GetScaleDiff(double x, double y, double z);

private:
    /// Ray k of cell c, or null when the table does not hold it.
    const SEigenray* RayAt(std::uint64_t cell, std::uint64_t k) const;
    const RayList& CheckedCell(std::uint64_t cell) const;
    /// Range interpolation of ray k on row d; false when the row holds no ray k near column r. `geometry`
    /// holds the bearing, range and depth of a and b.
    bool Interp1D(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SInterpVals& geometry,
                  std::uint32_t r, std::uint32_t d, std::uint64_t k, bool correct, SInterpVals& out) const;
    /// Interp1D, or the bare geometry (a ray of zero amplitude) when the row holds no ray k.
    SInterpVals InterpRow(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SInterpVals& geometry,
                          std::uint32_t r, std::uint32_t d, std::uint64_t k, bool correct) const;
    /// Ray e moved to a and b by PerturbRay, with its amplitude and phase.
    SInterpVals Perturbed(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const SEigenray& e) const;

    std::vector<RayList> m_Cells;
    RayList m_EmptyList;
    double m_RangeOrigin = 1.0;
    double m_RangeStep = 1.0;
    std::uint64_t m_NumRanges = 1;
    double m_DepthOrigin = 0.0;
    double m_DepthStep = 1.0;
    std::uint64_t m_NumDepths = 1;
    double m_SoundSpeed = 1500.0;
    bool m_bUsingEigenrays = true;
};

/// Among the rays of the cell of a and b, the one whose arrival angle at b lies closest to `wanted`
/// (the first of equals); false when the cell holds none. The index is not used.
bool BottomBuriedEigenRays(const std::shared_ptr<Eigenrays>& table, std::int32_t index, const Angle& wanted,
                           const Eigen::Vector3d& a, const Eigen::Vector3d& b, SInterpVals& out);

} // namespace talv
