/*
 * Supplies the row count per ping and the base class's default bodies: initialising keeps the
 * configuration, and folder input is refused.
 */
#include "processing/Beamformer.h"

#include "core/Logger.h"

#include <algorithm>

namespace talv
{

Eigen::Index ReceiverElementsPerPing(const SBeamformerParams& params)
{
    // Both counts are widened before multiplying; 0 by 4 elements still gives 1.
    return std::max<Eigen::Index>(1, static_cast<Eigen::Index>(params.recvElemHor) *
                                         static_cast<Eigen::Index>(params.recvElemVer));
}

bool Beamformer::Init(std::shared_ptr<config::Config> config)
{
    m_Config = std::move(config);
    m_bInitialised = true;
    return true;
}

bool Beamformer::Beamform(const std::string& /*folder*/, const SBeamformerParams& /*params*/)
{
    LogErrorFmt("Internal error - Trying to use an internal beamformer as external");
    return false;
}

} // namespace talv
