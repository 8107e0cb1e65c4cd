/*
 * Turns a stave matrix into an image of look angle against range by steering and summing the
 * elements at a single frequency. Beamform stores the parameters, checks the row count and angle
 * limits, and passes one ping's rows to PhaseShift. PhaseShift takes its geometry and axes from
 * the stored parameters, so they must be set before it runs.
 */
#include "processing/PhaseShift.h"

#include "core/Logger.h"
#include "numerics/Linspace.h"
#include "numerics/PhysicalTypes.h"
#include "platform/Arrays.h"

#include <cmath>
#include <numbers>

namespace talv
{

namespace
{

Eigen::Index ReceiverElements(const SBeamformerParams& params)
{
    if (params.receiverArray)
        return static_cast<Eigen::Index>(params.receiverArray->NumElem());
    return ReceiverElementsPerPing(params);
}

} // namespace

BeamformResult BeamformerPhaseFLS::Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params)
{
    // Stored before the checks, so a refused call still replaces the earlier parameters.
    m_Params = params;
    const Eigen::Index m = ReceiverElements(params);
    if (m <= 0 || data.rows() < m)
    {
        LogErrorFmt("Phase shift beamformer - the stave has {} rows, fewer than the {} receiver elements",
                    data.rows(), m);
        return {};
    }
    if (params.minAngle > params.maxAngle)
    {
        LogErrorFmt("Phase shift beamformer - minimum look angle {} is above the maximum {}", params.minAngle,
                    params.maxAngle);
        return {};
    }
    if (data.rows() > m)
    {
        LogWarningFmt(
            "Phase shift beamformer - the stave holds {} rows; only the last {} (the last ping) are "
            "beamformed",
            data.rows(), m);
        return PhaseShift(data.bottomRows(m));
    }
    return PhaseShift(data);
}

BeamformResult BeamformerPhaseFLS::PhaseShift(const Eigen::MatrixXcd& data) const
{
    const Eigen::Index m = data.rows();
    const Eigen::Index columns = data.cols();
    const auto angles = static_cast<Eigen::Index>(m_Params.numAngles);
    const double spacing = 2.0 * m_Params.halfElemSpacing;
    const double wavelength = m_Params.soundSpeed / m_Params.centreFreq;

    std::vector<double> look = math::linspace(m_Params.minAngle, m_Params.maxAngle, static_cast<int>(angles));
    // Positions are centred on the middle of the array: 4 elements 0.1 m apart lie at -0.15,
    // -0.05, 0.05 and 0.15 m.
    const double half = static_cast<double>(m - 1) * 0.5 * spacing;
    std::vector<double> position = math::linspace(-half, half, static_cast<int>(m));
    position.resize(static_cast<std::size_t>(m), 0.0);
    look.resize(static_cast<std::size_t>(angles), m_Params.minAngle);

    Eigen::MatrixXcd image(angles, columns);
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < angles; ++i)
    {
        // Phase per metre along the array. At 30 degrees and half-wavelength spacing, neighbouring
        // elements differ by pi / 2.
        const double kappa =
            2.0 * std::numbers::pi / wavelength * std::sin(look[static_cast<std::size_t>(i)] * DEG_TO_RAD);
        Eigen::RowVectorXcd steer(m);
        for (Eigen::Index k = 0; k < m; ++k)
            steer(k) = std::polar(1.0, kappa * position[static_cast<std::size_t>(k)]);
        // The product sums over the elements without dividing by m. Each iteration writes only its
        // own image row, so the threads need no lock.
        image.row(i) = steer * data;
    }

    // Halved for the two-way path: 1500 m/s at 100 kHz gives 0.0075 m per column.
    const double step = 0.5 * m_Params.soundSpeed / m_Params.sampleFreq;
    std::vector<double> range =
        math::linspace(m_Params.rangeMin, m_Params.rangeMin + static_cast<double>(columns - 1) * step,
                       static_cast<int>(columns));
    return {image, std::move(range), std::move(look)};
}

} // namespace talv
