#include "simulation/SimEigenray.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "environment/FakeGrid.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"

#include <Eigen/Core>

namespace talv
{

SimEigenray::SimEigenray(std::shared_ptr<config::Config> config) : SimBase(std::move(config))
{
    m_SimType = 2;
}

SimEigenray::~SimEigenray() = default;

bool SimEigenray::Setup()
{
    SRayEngineModels models;
    if (!SetupRayEngine(*this, models))
        return false;
    m_Projector = models.m_Projector;
    m_Propagation = models.m_Propagation;
    if (!models.m_Grid->InitGrid(false, Length(m_Propagation->RangeMax()), Angle(0.0)))
        return false;
    return InitBoundaries(models);
}

bool SimEigenray::Run()
{
    if (!FinishSetup(Setup()))
        return false;
    const std::string file = EngineOutputFile(*m_Config, kEigenraysFile);
    LogEntryFmt("Simulation - Output to file {}", file);

    // The source is the configured position itself (plain metres, z down).
    const auto source = m_Config->GetKeyFloatVector("sonars.projector.position");
    if (!source || source->size() != 3)
    {
        LogErrorFmt("Projector position (sonars.projector.position) not specified");
        return false;
    }
    const auto receiver = m_Config->GetKeyVector3D("sonars.receiver.position");
    if (!receiver)
    {
        LogErrorFmt("Receiver position (sonars.receiver.position) not specified");
        return false;
    }
    LogEntryFmt("Receiver position set to ({}, {}, {})", LogValue(receiver->x()), LogValue(receiver->y()),
                LogValue(receiver->z()));
    if (!KeysReadable(*m_Config))
        return false;

    Eigenrays table;
    const Eigen::Vector3d from((*source)[0], (*source)[1], (*source)[2]);
    if (!m_Propagation->ComputeEigenrays(from, *receiver, &table))
        return false;
    return table.WriteEigenrays(file, false);
}

} // namespace talv
