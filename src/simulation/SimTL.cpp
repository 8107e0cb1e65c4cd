/*
 * Computes transmission loss with the ray-engine set-up, a layer of `tl` keys on top and one call
 * into the propagation model. The key step leaves the calculation type, the dimension and the
 * receiver depth in members, and the run passes them on unchanged. Order matters: the key step
 * uses the projector and the propagation model, so both are stored first, and the check of the
 * depth against the water column needs the initialised grid, so it comes last.
 */
#include "simulation/SimTL.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "environment/FakeGrid.h"
#include "numerics/Units.h"
#include "platform/Transducer.h"
#include "simulation/setup/EnvironmentSetup.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>

namespace talv
{

SimTL::SimTL(std::shared_ptr<config::Config> config) : SimBase(std::move(config))
{
    m_SimType = 3;
}

SimTL::~SimTL() = default;

bool SimTL::SetupTLKeys()
{
    const config::Config& cfg = *m_Config;
    // Run type names are matched exactly as written; a name given that is none of them, a dimension
    // outside 1 to 3 and a negative receiver depth end the set-up.
    m_CalcType = eTLIncoherent;
    // Stays empty when no type is given; otherwise it is an index into the list of names, where 2
    // and 3 are two spellings of the same type and 1 keeps the default set above.
    std::optional<std::size_t> type;
    if (!ReadChoice(&cfg, "tl.type", {"coherent", "incoherent", "semicoherent", "semi-coherent"}, true,
                    "Transmission Loss", "types", type))
        return false;
    if (!type)
        LogWarningFmt("TL run type not specified - using default of incoherent");
    else if (*type == 0)
        m_CalcType = eTLCoherent;
    else if (*type >= 2)
        m_CalcType = eTLSemiCoherent;

    // The dimension may come under either name; the one found is used both for reading and in the
    // error text.
    const std::string dimensionKey = KeyGiven(&cfg, {"tl.dimension", "tl.dim"});
    std::optional<int> dimension;
    if (!ReadCountKey(&cfg, dimensionKey, 1, "Transmission Loss", "Dimension", dimension))
        return false;
    // ReadCountKey is given only the lower limit of 1, so the upper limit is tested here.
    if (dimension && *dimension > 3)
    {
        return RefuseKey(
            &cfg, dimensionKey,
            fmt::format("Transmission Loss - Dimension of {} is above 3 ({})", *dimension, dimensionKey));
    }
    if (dimension)
    {
        m_Dimension = static_cast<std::uint32_t>(*dimension);
    }
    else
    {
        LogWarningFmt("Transmission Loss: Dimension not specified - using default of 1D");
        m_Dimension = 1;
    }

    if (m_Dimension == 1)
    {
        std::optional<int> depth;
        if (cfg.GetKeyType("tl.recv_depth") == 3)
        {
            // A text of a number and a length unit: whole metres, as the plain number.
            const std::optional<double> metres = UnitKey(&cfg, "tl.recv_depth", eUnits::Meters);
            if (!metres)
                return KeysReadable(cfg);
            // The negated form also refuses NaN, for which these comparisons are false. The upper
            // limit keeps the cast to int below within range. A depth of 12.5 m fails the floor
            // test, while 12 m passes and gives 12.
            if (!(*metres >= 0.0 && *metres <= std::numeric_limits<int>::max() &&
                  std::floor(*metres) == *metres))
                return RefuseKey(
                    &cfg, "tl.recv_depth",
                    fmt::format("Transmission Loss - Receiver depth of {} m is not a whole number "
                                "of metres, 0 or more (tl.recv_depth)",
                                *metres));
            depth = static_cast<int>(*metres);
        }
        else if (!ReadCountKey(&cfg, "tl.recv_depth", 0, "Transmission Loss", "Receiver depth", depth))
            return false;
        if (!depth)
        {
            LogWarningFmt(
                "Transmission Loss: Receiver depth must be specified. Using projector depth as default.");
            // Needs m_Projector, which Setup stores before it calls this method. The position is
            // taken as it stands, without the whole-metre rule for a depth given as text.
            m_RecvDepth = m_Projector->Position().z();
        }
        else
        {
            m_RecvDepth = *depth;
        }
    }
    else if (m_Dimension == 2)
    {
        // Only a run over range and depth needs a depth step; a three-dimensional run reads no
        // further key here.
        if (!SetupDepthInc(m_Propagation))
            return false;
        LogEntryFmt("Δrange = {}m, Δdepth = {}m", UnitsSI(m_Propagation->RangeInc()),
                    UnitsSI(m_Propagation->DepthInc()));
    }
    return true;
}

bool SimTL::Setup()
{
    SRayEngineModels models;
    if (!SetupRayEngine(*this, models))
        return false;
    m_Projector = models.m_Projector;
    m_Propagation = models.m_Propagation;
    if (!SetupTLKeys() || !InitBoundaries(models))
        return false;
    if (!models.m_Grid->Init(models.m_Bottom, models.m_Surface, models.m_BottomInterp,
                             models.m_SurfaceInterp))
        return false;
    // A receiver depth given for a run along range lies in the water the grid holds: above it or below
    // the deepest floor there is no field to compute.
    const double top = models.m_Grid->ZSrfMin();
    const double bottom = models.m_Grid->ZBtmMax();
    // Both limits count as inside: in a column of 0 m to 100 m a depth of 100 passes and 101 is
    // refused.
    if (m_Dimension == 1 && m_Config->KeyExists("tl.recv_depth") &&
        !(m_RecvDepth >= top && m_RecvDepth <= bottom))
        return RefuseKey(
            m_Config.get(), "tl.recv_depth",
            fmt::format("Transmission Loss - Receiver depth of {} m is outside the water column ({} m "
                        "to {} m) (tl.recv_depth)",
                        MeasureText(m_RecvDepth), MeasureText(top), MeasureText(bottom)));
    return true;
}

bool SimTL::Run()
{
    if (!FinishSetup(Setup()))
        return false;
    const std::string file = EngineOutputFile(*m_Config, kTransmissionLossFile);
    if (!KeysReadable(*m_Config))
        return false;
    Progress::SetTitle("Transmission Loss Run");
    // Set after the checks that return early, and the result of ComputeTL is held in a variable,
    // so the busy state is cleared on success and on failure alike.
    Progress::SetIsBusy(true);
    LogEntryFmt("Simulation - Output to file {}", m_Propagation->ResultFile(file, false));
    SetRunStep("Computing the transmission loss");
    const bool ok = m_Propagation->ComputeTL(file, m_Dimension, m_CalcType, m_Projector, m_RecvDepth);
    Progress::SetIsBusy(false);
    return ok;
}

} // namespace talv
