#include "simulation/SimEigenray.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "environment/FakeGrid.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"

#include <Eigen/Core>

#include <cmath>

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
    if (!models.m_Grid->InitGrid(false, Length(m_Propagation->RangeMax()), Angle(0.0)) ||
        !InitBoundaries(models))
        return false;

    // The older name is taken where the current one is not given; a value of either that cannot be
    // read is refused naming the key given, not taken for a missing position.
    const auto receiver =
        m_Config->GetKey<Eigen::Vector3d>("sonars.receiver.position", "sonars.receiver.pos");
    if (!receiver)
    {
        if (config::NoneGiven(*m_Config, {"sonars.receiver.position", "sonars.receiver.pos"}))
            LogErrorFmt("Receiver position (sonars.receiver.position) not specified");
        return false;
    }
    LogEntryFmt("Receiver position set to ({}, {}, {})", LogValue(receiver->x()), LogValue(receiver->y()),
                LogValue(receiver->z()));
    // A receiver in the air or in the sea floor would be joined by a path through the boundary.
    const Eigen::Vector3d source = m_Projector->Position();
    const double range = std::hypot(receiver->x() - source.x(), receiver->y() - source.y());
    // Rays are traced out to the range maximum only: a receiver past it would be reached by none, and
    // the run would write an eigenray of no amplitude.
    if (!(range <= m_Propagation->RangeMax()))
    {
        LogErrorFmt("Receiver - {} m from the projector, beyond the propagation's range maximum of {} m; the "
                    "range maximum must reach the receiver (sonars.receiver.position, propagation.range_max)",
                    MeasureText(range), MeasureText(m_Propagation->RangeMax()));
        return false;
    }
    const double surface = models.m_Grid->SurfaceDepth(range);
    const double bottom = models.m_Grid->BottomDepth(range);
    if (!(receiver->z() >= surface && receiver->z() <= bottom))
    {
        LogErrorFmt("Receiver - depth of {} m is outside the water column ({} m to {} m at {} m from the "
                    "projector) (sonars.receiver.position)",
                    MeasureText(receiver->z()), MeasureText(surface), MeasureText(bottom),
                    MeasureText(range));
        return false;
    }
    m_Receiver = {receiver->x(), receiver->y(), receiver->z()};
    return true;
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
    if (!KeysReadable(*m_Config))
        return false;

    SetRunStep("Computing the eigenrays");
    Eigenrays table;
    const Eigen::Vector3d from((*source)[0], (*source)[1], (*source)[2]);
    const Eigen::Vector3d to(m_Receiver[0], m_Receiver[1], m_Receiver[2]);
    if (!m_Propagation->ComputeEigenrays(from, to, &table))
    {
        LogErrorFmt("Eigenray simulation - no eigenray from the projector at {} m to the receiver at {} m "
                    "(sonars.projector.position, sonars.receiver.position)",
                    PositionText(from.x(), from.y(), from.z()), PositionText(to.x(), to.y(), to.z()));
        return false;
    }
    return table.WriteEigenrays(file, false);
}

} // namespace talv
