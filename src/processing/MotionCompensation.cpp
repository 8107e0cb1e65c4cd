#include "processing/MotionCompensation.h"

#include "core/Logger.h"
#include "numerics/Interpolants.h"
#include "platform/Platform.h"
#include "processing/Beamformer.h"
#include "simulation/BeamformerParams.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace talv
{

namespace
{

constexpr const char* kUnknownSide = "Could not determine array side for T/R correction - assuming starboard";

// +1 for an array looking to starboard, -1 for port.
double SideSign(const SBeamformerParams& params)
{
    if (params.vehicle)
    {
        switch (params.vehicle->ArrayLocation())
        {
        case eArrayLocation::StarboardSide:
            return 1.0;
        case eArrayLocation::PortSide:
            return -1.0;
        default:
            LogWarningFmt("{}", kUnknownSide);
            break;
        }
    }
    if (params.receiverBearing == -90.0)
        return 1.0;
    if (params.receiverBearing == 90.0)
        return -1.0;
    LogWarningFmt("{}", kUnknownSide);
    return 1.0;
}

} // namespace

namespace imaging::internal
{

double TRPathDifference(double r, double s, double dx, double dy, double dz, double zBar)
{
    const double y = 0.5 * dy;
    const double h = zBar + 0.5 * dz;
    // The scatterer `g` across from the phase centre, at the range r from it.
    const auto difference = [&](double g)
    {
        const double x = s * g + 0.5 * dx;
        const double toScatterer = std::sqrt(x * x + y * y + zBar * zBar);
        const double back = std::sqrt((x - dx) * (x - dx) + (y - dy) * (y - dy) + (zBar + dz) * (zBar + dz));
        const double centre = std::sqrt((x - 0.5 * dx) * (x - 0.5 * dx) + h * h);
        return 0.5 * (toScatterer + back) - centre;
    };
    const double g2 = r * r - h * h;
    if (g2 >= 0.0)
        return difference(std::sqrt(g2));
    // Closer than the phase centre's height no scatterer lies at r: the along-track difference alone,
    // raised to meet the difference at r = h, so that the corrected ranges do not jump back there when
    // the receiver sits across from or below the transmitter.
    const auto along = [y](double range) { return std::sqrt(range * range + y * y) - range; };
    return along(r) + difference(0.0) - along(std::abs(h));
}

} // namespace imaging::internal

Eigen::MatrixXcd MotionCompensate(const Eigen::MatrixXcd& data, const SBeamformerParams& params)
{
    const Eigen::Index n = data.cols();
    if (n == 0)
        return {};
    if (!(params.sampleFreq > 0.0) || !(params.soundSpeed > 0.0) || !std::isfinite(params.sampleFreq) ||
        !std::isfinite(params.soundSpeed) || !std::isfinite(params.centreFreq) ||
        !std::isfinite(params.rangeMin))
    {
        LogErrorFmt(
            "T/R correction - sampling frequency ({} Hz) and sound speed ({} m/s) must be finite and above 0",
            params.sampleFreq, params.soundSpeed);
        return {};
    }
    // A single sample cannot be resampled.
    if (n < 2)
        return data;
    Eigen::MatrixXcd result = data;
    const double s = SideSign(params);
    const double k = 2.0 * std::numbers::pi * params.centreFreq / params.soundSpeed;
    const double dr = 0.5 * params.soundSpeed / params.sampleFreq;
    const double rangeStart = params.rangeMin;
    const Eigen::MatrixXd& tx = params.sourcePositions;
    const Eigen::MatrixXd& rx = params.receiverPositions;
    const double zBar = tx.rows() > 0 && tx.cols() > 3 ? tx.col(3).mean() : 0.0;

    const Eigen::Index perPing = ReceiverElementsPerPing(params);
    // Only pings with a transmitter and a receiver row are corrected; other rows pass unchanged.
    Eigen::Index pings = data.rows() / perPing;
    pings = std::min({pings, tx.cols() > 3 ? tx.rows() : Eigen::Index{0},
                      rx.cols() >= 1 + 3 * perPing ? rx.rows() : Eigen::Index{0}});
    if (pings < data.rows() / perPing)
        LogWarningFmt(
            "T/R correction - positions are known for {} of {} pings; the others are left as they are", pings,
            data.rows() / perPing);

    std::vector<double> abscissa;
    abscissa.reserve(static_cast<std::size_t>(n));
    std::vector<double> grid(static_cast<std::size_t>(n));
    std::vector<std::complex<double>> values;
    values.reserve(static_cast<std::size_t>(n));
    std::vector<std::complex<double>> resampled(static_cast<std::size_t>(n));
    for (Eigen::Index j = 0; j < n; ++j)
        grid[static_cast<std::size_t>(j)] = rangeStart + static_cast<double>(j) * dr;

    for (Eigen::Index p = 0; p < pings; ++p)
    {
        // The offsets are turned into the track frame by the ping's yaw (90 degrees when unknown:
        // a track along +y, where world x is across track).
        const double yaw = static_cast<std::size_t>(p) < params.motion.size()
                               ? params.motion[static_cast<std::size_t>(p)].m_Dof.m_Yaw.rad()
                               : 0.5 * std::numbers::pi;
        const double cosYaw = std::cos(yaw);
        const double sinYaw = std::sin(yaw);
        for (Eigen::Index e = 0; e < perPing; ++e)
        {
            const double wx = rx(p, 1 + 3 * e) - tx(p, 1);
            const double wy = rx(p, 2 + 3 * e) - tx(p, 2);
            const double dz = rx(p, 3 + 3 * e) - tx(p, 3);
            const double along = wx * cosYaw + wy * sinYaw;
            const double across = wx * sinYaw - wy * cosYaw;
            const Eigen::Index q = p * perPing + e;
            abscissa.clear();
            values.clear();
            for (Eigen::Index j = 0; j < n; ++j)
            {
                const auto u = static_cast<std::size_t>(j);
                const double d = imaging::internal::TRPathDifference(grid[u], s, across, along, dz, zBar);
                // Where the difference grows faster than the range (just beyond the phase centre's
                // height, for a receiver both across from and below the transmitter) two samples
                // would land on one corrected range: the later one is left out of the resampling.
                const double corrected = grid[u] - d;
                if (!abscissa.empty() && !(corrected > abscissa.back()))
                    continue;
                // Resampling passband data moves their carrier phase as well; only basebanded data
                // need the phase applied.
                values.push_back(params.basebanded ? data(q, j) * std::polar(1.0, 2.0 * k * d) : data(q, j));
                abscissa.push_back(corrected);
            }
            math::InterpCubic1Dc spline;
            if (!spline.SetData(abscissa, values))
                continue;
            spline.Data(grid, resampled, math::eExtrapZero);
            for (Eigen::Index j = 0; j < n; ++j)
                result(q, j) = resampled[static_cast<std::size_t>(j)];
        }
    }
    return result;
}

} // namespace talv
