#pragma once

#include "targets/Scatterer.h"

namespace talv::targets
{

// A point scatterer as given in a point list: position (m) and target strength (dB).
struct SPointScatterer
{
    Vector3d m_Position{Vector3d::Zero()};
    double m_TS{0.0};
};

// Point scatterer at its centre. Size and target strength always agree:
// size = 2 * 10^(TS / 20), TS = 20 log10(size / 2).
class Point : public Scatterer
{
public:
    Point() = default;
    Point(const Vector3d& position, double size);
    explicit Point(const SPointScatterer& p);

    double Size() const { return m_Size; }
    double TS() const { return m_TS; }
    bool SetTS(double ts);
    // False with a warning, nothing changed, for a size of 0 or less.
    bool SetSize(double size);

    // The echo amplitude size / 2, real, for any points and wavenumber.
    bool Scatter(const Vector3d& s, const Vector3d& r, double k, std::complex<double>& result) const override;
    // The echo amplitude over both spreading distances, (size / 2) / (|b - c| |a - c|), real. Returns
    // false although it writes the result.
    bool ScatterTS(const Vector3d& a, const Vector3d& b, double k,
                   std::complex<double>& result) const override;
    // A point has no diffuse echo of its own: true, result untouched.
    bool DiffuseScatter(const Vector3d& s, const Vector3d& r, double k, double radius, eDiffuseType type,
                        std::complex<double>& result) const override;

    static double RayIntersects(const Vector3d& origin, const Vector3d& direction);

protected:
    double m_Size{2.0};
    double m_TS{0.0};
};

} // namespace talv::targets
