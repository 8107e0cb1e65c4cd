#pragma once
// The magnitude "beamformer": forms no beams and returns the magnitude of the stave data, so that
// the rest of post-processing and the image outputs can be used on raw staves.

#include "processing/Beamformer.h"

namespace talv
{

class BeamformerMag : public Beamformer
{
public:
    std::string Name() const override { return "magnitude"; }
    using Beamformer::Beamform;
    /// |data| as complex values; one range value per column starting at the range minimum (the
    /// receive window opens at its two-way time), one along-track value per row (row p E + e takes
    /// ping p's position, E = receiver elements per ping).
    BeamformResult Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params) override;
    /// The ping spacing: the rows of one ping share its position, so the row axis repeats itself.
    double AlongTrackResolution(const std::vector<double>& y) const override
    {
        (void)y;
        return m_Params.deltaPing;
    }
};

} // namespace talv
