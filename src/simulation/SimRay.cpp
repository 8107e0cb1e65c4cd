/*
 * Runs the ray-engine set-up and then has the propagation model trace its fan of rays and write
 * the file. The run does the set-up itself, then looks up the output name and checks that the keys
 * were readable, so a bad key ends the run before the trace starts.
 */
#include "simulation/SimRay.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/RunStep.h"
#include "platform/Transducer.h"
#include "propagation/Propagation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"

#include <cmath>

namespace talv
{

SimRay::SimRay(std::shared_ptr<config::Config> config) : SimBase(std::move(config))
{
    m_SimType = 1;
}

SimRay::~SimRay() = default;

bool SimRay::Setup()
{
    SRayEngineModels models;
    if (!SetupRayEngine(*this, models))
        return false;
    m_Projector = models.m_Projector;
    m_Propagation = models.m_Propagation;
    // The ray file holds every ray at every range step: bounded before the trace starts.
    const double rays = std::floor((m_Propagation->AngMax().deg() - m_Propagation->AngMin().deg()) /
                                   m_Propagation->AngInc().deg()) +
                        1.0;
    // Both end angles count, hence the added one: -10 to 10 degrees in steps of 0.5 gives floor(20
    // / 0.5) + 1 = 41 rays.
    if (!RayPointsFit(rays, m_Propagation->RangeMin(), m_Propagation->RangeMax(), m_Propagation->RangeInc()))
        return false;
    return InitBoundaries(models);
}

bool SimRay::Run()
{
    if (!FinishSetup(Setup()))
        return false;
    const std::string file = EngineOutputFile(*m_Config, kRayTraceFile);
    if (!KeysReadable(*m_Config))
        return false;
    LogEntryFmt("Simulation - Output to file {}", m_Propagation->ResultFile(file, true));
    SetRunStep("Tracing the rays");
    return m_Propagation->RayTrajectory(file, m_Projector);
}

} // namespace talv
