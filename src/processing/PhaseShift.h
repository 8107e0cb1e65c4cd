#pragma once
// Phase-shift beamformer: a fan-shaped image from one receive of a linear array. For each look
// angle the elements are steered by a phase shift and summed, range sample by range sample.

#include "processing/Beamformer.h"

namespace talv
{

class BeamformerPhaseFLS : public Beamformer
{
public:
    std::string Name() const override { return "phase shift"; }
    using Beamformer::Beamform;
    /// One image row per look angle (numAngles from minAngle to maxAngle, degrees), one column per
    /// range sample. The stave of several pings is beamformed from its last M rows (M = receiver
    /// elements), with a warning; fewer than M rows give an empty image.
    BeamformResult Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params) override;
    /// The same from the stored parameters, on exactly M rows.
    BeamformResult PhaseShift(const Eigen::MatrixXcd& data) const;
};

} // namespace talv
