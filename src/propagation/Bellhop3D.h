#pragma once

// Place of a future three-dimensional Bellhop model: it can be chosen and initialised, and every
// computation reports that it is not implemented. It carries readers for a three-dimensional shade file
// and a binary arrivals file (nothing calls them yet), which trust no count beyond the bytes the file holds.

#include "propagation/BellhopPrint.h"
#include "propagation/Propagation.h"

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talv::prop
{

/// Beam type of the three-dimensional run; no kinds are defined yet.
enum enBH3D_BeamType : std::int32_t
{
};

/// One arrival of a three-dimensional arrivals file: values 7 and 8 of the record rounded to integers,
/// then values 1 to 6 as read.
struct SEigenRayBellhop3D
{
    std::int32_t m_Value7 = 0;
    std::int32_t m_Value8 = 0;
    std::array<double, 6> m_Values{};
};

class Bellhop3D : public Propagation
{
public:
    Bellhop3D();
    ~Bellhop3D() override;

    std::string Name() const override { return "Bellhop3D"; }
    bool SupportsRayTracing() const override { return true; }
    bool RayTrajectory(const std::string& fileName,
                       const std::shared_ptr<const Projector>& projector) override;
    bool ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                   const std::shared_ptr<const Projector>& projector, double receiverDepth) override;
    bool ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table) override;
    bool ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                          Eigenrays* table) override;
    bool ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target, Length depth,
                                Eigenrays* table) override;
    bool ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                      Eigenrays* bottomTable, Eigenrays* surfaceTable) override;

    /// Stores nothing; false.
    bool SetBeamType(enBH3D_BeamType type);
    enBH3D_BeamType BeamType() const { return m_BeamType; }
    /// Not implemented; false.
    bool RunBellhop3D(const std::string& fileName);
    /// Not implemented; false.
    bool ReadArrivalFileASCII(const std::string& fileName);
    /// Whether the arrivals file exists (an error when it does not).
    bool ReadArrivalFile(const std::string& fileName);
    bool CheckPrtFile(const std::string& fileName) const;

    /// Reads a shade file of fixed-length records (the length in words is the file's first integer).
    bool ReadShadeFile(const std::string& fileName);
    /// Reads a binary arrivals file.
    bool ReadArrivalFileBinary(const std::string& fileName);
    /// The two readers' parsers over the file's bytes; false for a file whose counts or records do not
    /// fit in it, or that holds a value that is not finite (a frequency not above 0, a list value, an
    /// infinite pressure part or a pressure whose magnitude is beyond single precision, an arrival value);
    /// nothing is kept then. `failure`, when given, receives what is wrong, worded to follow the file name.
    bool ParseShade(std::span<const std::uint8_t> bytes, std::string* failure = nullptr);
    bool ParseArrivals(std::span<const std::uint8_t> bytes, std::string* failure = nullptr);
    /// The readers echo what they read on standard output; off for quiet parsing.
    void SetEcho(bool echo) { m_bEcho = echo; }

    // What the shade reader read.
    const std::vector<double>& ShadeFreqs() const { return m_ShadeFreqs; }
    const std::vector<double>& ShadeBearings() const { return m_ShadeBearings; }
    const std::vector<double>& ShadeSx() const { return m_ShadeSx; }
    const std::vector<double>& ShadeSy() const { return m_ShadeSy; }
    const std::vector<double>& ShadeSourceDepths() const { return m_ShadeSd; }
    const std::vector<double>& ShadeReceiverDepths() const { return m_ShadeRd; }
    const std::vector<double>& ShadeRanges() const { return m_ShadeRanges; }
    const std::vector<std::complex<double>>& Pressure() const { return m_Pressure; }
    const std::vector<float>& PressureMagnitude() const { return m_PressureMag; }
    // What the arrivals reader read.
    double ArrivalFreq() const { return m_ArrFreq; }
    const std::vector<double>& ArrivalSourceDepths() const { return m_ArrSd; }
    const std::vector<double>& ArrivalReceiverDepths() const { return m_ArrRd; }
    const std::vector<double>& ArrivalRanges() const { return m_ArrRanges; }
    const std::vector<std::int32_t>& ArrivalCounts() const { return m_ArrCounts; }
    const std::vector<SEigenRayBellhop3D>& Arrivals() const { return m_Arrivals; }

private:
    // Shade file: counts, coordinate lists and the pressure field.
    std::int32_t m_NumFreqs = 0;
    std::int32_t m_NumBearings = 0;
    std::int32_t m_NumSx = 0;
    std::int32_t m_NumSy = 0;
    std::int32_t m_NumSd = 0;
    std::int32_t m_NumRd = 0;
    std::int32_t m_NumR = 0;
    std::vector<double> m_ShadeFreqs;
    std::vector<double> m_ShadeBearings;
    std::vector<double> m_ShadeSx;
    std::vector<double> m_ShadeSy;
    std::vector<double> m_ShadeSd;
    std::vector<double> m_ShadeRd;
    std::vector<double> m_ShadeRanges;
    std::vector<std::complex<double>> m_Pressure;
    std::vector<float> m_PressureMag;
    // Arrivals file.
    double m_ArrFreq = 0;
    std::int32_t m_ArrNumSd = 0;
    std::int32_t m_ArrNumRd = 0;
    std::int32_t m_ArrNumR = 0;
    std::vector<double> m_ArrSd;
    std::vector<double> m_ArrRd;
    std::vector<double> m_ArrRanges;
    std::vector<std::int32_t> m_ArrCounts;
    std::vector<SEigenRayBellhop3D> m_Arrivals;
    enBH3D_BeamType m_BeamType{};
    bool m_bEcho = true;
};

} // namespace talv::prop
