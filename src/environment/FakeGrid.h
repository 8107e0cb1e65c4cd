#pragma once

// Propagation grid: a Grid with fixed-size range-depth tables (two sound-speed profile rows with their
// squared slowness and its gradients, volume attenuation per frequency) for the propagation models.

#include "environment/Grid.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace talv
{

class FakeGrid : public Grid
{
public:
    /// Nominal number of profile rows of the propagation grid (GetMaxSVP).
    static constexpr int kMaxProfiles = 64;
    /// Profile rows held in the tables: the grid always works with two profiles, so only two rows
    /// are stored.
    static constexpr int kTableProfiles = 2;
    static constexpr int kMaxDepths = 1024;
    static constexpr int kMaxFreqs = 7;

    using ProfileTable = std::array<std::array<double, kMaxDepths>, kTableProfiles>;

    /// The fixed tables, allocated once on the heap.
    struct STables
    {
        ProfileTable profileDepths;
        ProfileTable depthRangeSlope;
        std::array<ProfileTable, kMaxFreqs> attenSpeed;
        std::array<ProfileTable, kMaxFreqs> attenRangeGrad;
        std::array<ProfileTable, kMaxFreqs> attenDepthGradInterp;
        std::array<ProfileTable, kMaxFreqs> attenDepthGrad;
        std::array<double, kMaxDepths> slowness2;
        std::array<double, kMaxDepths> slowness2RangeGrad;
        std::array<double, kMaxDepths> slowness2DepthGrad;
        std::array<double, kMaxDepths> slowness2DepthGradInterp;
    };

    FakeGrid();
    ~FakeGrid() override;

    /// Prepares the tables out to maxRange. Refuses (error, false, nothing changed) a sound-speed
    /// profile with more depths or a frequency list with more entries than the tables hold.
    /// The flag and the bearing are not used.
    bool InitGrid(bool flag, Length maxRange, Angle bearing);
    /// Copies the grid's bottom profile into the cut copies and refreshes the depth extremes.
    void UpdateFromGrid();
    /// Cuts the bottom profile at maxRange and fills the profile and slowness tables.
    bool InitOceanGrid2D(Length maxRange, Angle bearing);
    /// Recomputes the bottom-depth extremes of the cut profile.
    void InitBottomGrid2D(Length range, Angle bearing);
    /// Fills the attenuation tables for every frequency of the grid.
    bool InitAtten();

    /// Absorption (nepers per metre) at the depths of one profile row; false with an error for a bad
    /// frequency or profile index or an output too short.
    bool VlmAtn(int iFreq, int iProfile, std::span<double> out) const;
    bool VlmAtn(int iFreq, int iProfile, std::vector<double>& out) const;

    /// Absorption (nepers per metre) at this depth and frequency (Hz); 0 with attenuation switched off.
    double GetVlmAtn(double a, double b, double depth, double frequency) const override;

    /// (slope, depth) of the bottom profile at a horizontal range, linear between profile points and
    /// continued along the last segment beyond the last point.
    std::pair<double, double> BtmDptG(Length range) const;
    double BtmDptG(Length range, double& depth, double& slope) const;
    /// The surface is flat at depth 0: (0, 0).
    std::pair<double, double> SrfDptG(Length range) const;
    double SrfDptG(Length range, double& depth, double& slope) const;

    /// Forward frequency spreading of the surface model; 0 with an error when no surface is set.
    double GetSpreadFwd(double a, double b, const Angle& grazing) const;
    int GetMaxSVP() const { return kMaxProfiles; }

    /// Resampling rule: linear between points, end values held outside them, 0 for a single point.
    bool LinearInterpolation(std::span<const double> x, std::span<const double> y, std::span<const double> xq,
                             std::span<double> out) const;

    // Read access to the prepared description.
    const std::vector<Length>& Ranges() const { return m_Ranges; }
    const std::vector<Length>& BottomDepthsCut() const { return m_BottomDepthsCut; }
    int NumDepths(int iProfile) const { return m_NumDepths[static_cast<std::size_t>(iProfile)]; }
    int NumProfiles() const { return m_NumProfiles; }
    const STables& Tables() const { return *m_Tables; }

private:
    std::vector<Length> m_Ranges;
    std::array<std::int32_t, kTableProfiles> m_NumDepths{};
    std::int32_t m_NumProfiles = kTableProfiles;
    std::vector<Length> m_BottomDepthsCut;
    std::unique_ptr<STables> m_Tables;
};

} // namespace talv
