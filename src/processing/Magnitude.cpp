/*
 * Passes stave samples through as magnitudes in the shape of a beamformed image, deriving the
 * range axis from the sample rate and the along-track axis from the ping spacing.
 */
#include "processing/Magnitude.h"

#include "numerics/ConvenienceEigen.h"
#include "numerics/Linspace.h"

#include <algorithm>

namespace talv
{

BeamformResult BeamformerMag::Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params)
{
    // Kept because AlongTrackResolution later reads the ping spacing from here.
    m_Params = params;
    const Eigen::MatrixXcd image = math::abs(data).cast<std::complex<double>>();

    const Eigen::Index columns = data.cols();
    // Half the sound speed, as the echo travels out and back: 1500 m/s at 100 kHz gives 0.0075 m.
    const double step = 0.5 * params.soundSpeed / params.sampleFreq;
    std::vector<double> range =
        math::linspace(params.rangeMin, params.rangeMin + static_cast<double>(columns - 1) * step,
                       static_cast<int>(columns));

    const Eigen::Index perPing = ReceiverElementsPerPing(params);
    // Rounded up so a partial last ping still has a position: 10 rows of 4 elements make 3 pings.
    const Eigen::Index pings = (data.rows() + perPing - 1) / perPing;
    const double half = 0.5 * static_cast<double>(pings - 1) * params.deltaPing;
    std::vector<double> pingAxis = math::linspace(-half, half, static_cast<int>(pings));
    pingAxis.resize(static_cast<std::size_t>(pings), 0.0); // a spacing below 0 gives no sequence
    std::vector<double> alongTrack(static_cast<std::size_t>(data.rows()));
    for (Eigen::Index r = 0; r < data.rows(); ++r)
        alongTrack[static_cast<std::size_t>(r)] = pingAxis[static_cast<std::size_t>(r / perPing)];
    return {image, std::move(range), std::move(alongTrack)};
}

} // namespace talv
