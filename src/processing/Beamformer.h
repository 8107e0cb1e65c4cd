#pragma once
// The image-formation interface: a beamformer turns the stave matrix of an imaging run (one row per
// ping and receiver element, one column per range sample) into a complex sonar image with its range
// axis (one value per column, metres) and along-track axis (one value per row).

#include "simulation/BeamformerParams.h"

#include <Eigen/Core>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace talv
{

namespace config
{
class Config;
}

/// The built-in image formations, told apart by what each holds beside the stave store while it works:
/// the magnitude image, the phase-shift image of look angles, the omega-k image.
enum class eBeamformerKind
{
    Magnitude,
    PhaseShift,
    OmegaK,
};

/// Receiver elements per ping (stave rows of one ping): horizontal times vertical count, at least 1.
Eigen::Index ReceiverElementsPerPing(const SBeamformerParams& params);

/// (image, range axis, along-track axis); an empty image when the image could not be formed.
using BeamformResult = std::tuple<Eigen::MatrixXcd, std::vector<double>, std::vector<double>>;

class Beamformer
{
public:
    Beamformer() = default;
    virtual ~Beamformer() = default;
    Beamformer(const Beamformer&) = delete;
    Beamformer& operator=(const Beamformer&) = delete;

    virtual std::string Name() const = 0;
    /// Keeps the configuration and marks the beamformer initialised; always true.
    virtual bool Init(std::shared_ptr<config::Config> config);
    virtual BeamformResult Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params) = 0;
    /// Image formation from a stave folder on disk, for external beamformers. The built-in ones
    /// refuse it with an error and return false.
    virtual bool Beamform(const std::string& folder, const SBeamformerParams& params);
    /// The most receiver elements one ping may share with the next for this beamformer, of `elements`
    /// along track; -1 when it takes any overlap the array allows.
    virtual int MaxOverlap(int elements) const
    {
        (void)elements;
        return -1;
    }
    /// The step between the image's rows, for the image file's channel record: the step of the row
    /// axis `y` the beamformer returned (0 for a single row, which has no step).
    virtual double AlongTrackResolution(const std::vector<double>& y) const
    {
        return y.size() >= 2 ? y[1] - y[0] : 0.0;
    }

    bool IsInitialised() const { return m_bInitialised; }
    const std::shared_ptr<config::Config>& Config() const { return m_Config; }
    const SBeamformerParams& Params() const { return m_Params; }

protected:
    std::shared_ptr<config::Config> m_Config;
    bool m_bInitialised = false;
    SBeamformerParams m_Params;
};

} // namespace talv
