// The imaging run's eigenray mode, occlusion scene and eigenray tables: what every ping later looks
// up, made once before the first ping.

#include "simulation/SimImage.h"

#include "config/Choices.h"
#include "config/Config.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "environment/Bathymetry.h"
#include "environment/Grid.h"
#include "platform/Arrays.h"
#include "propagation/Eigenrays.h"
#include "propagation/Occlusion.h"
#include "propagation/Propagation.h"
#include "targets/Target.h"
#include "targets/TargetList.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace talv
{

namespace
{

// The sea floor's first echo comes from right below the sonar; a ray fan whose steepest downward ray
// is shallower reaches the floor only from some horizontal distance on, and the samples before that
// get no reverberation (the tables hold no ray there). Warns once at set-up with the slant range from
// which the fan covers the floor, when that lies beyond the first table range and the window's start.
void WarnFanShortOfFloor(const prop::Propagation& model, double floorBelow)
{
    if (!(floorBelow > 0.0))
        return;
    constexpr double kHalfPi = 1.57079632679489661923;
    const double steepest = std::min(model.AngMax().rad(), kHalfPi);
    const double reach = steepest > 0.0 ? floorBelow / std::tan(steepest) : HUGE_VAL;
    const double slant = steepest > 0.0 ? floorBelow / std::sin(steepest) : HUGE_VAL;
    if (reach <= model.RangeInc() || slant <= model.RangeMin())
        return;
    if (slant >= model.RangeMax())
        LogWarningFmt("Bottom reverberation - The ray fan (propagation.angle_max = {}°) does not reach the "
                      "sea floor {} m below the sonar inside the receive window (up to {} m slant range): "
                      "there will be no sea-floor reverberation",
                      model.AngMax().deg(), floorBelow, model.RangeMax());
    else
        LogWarningFmt(
            "Bottom reverberation - The ray fan (propagation.angle_max = {}°) reaches the sea floor "
            "{} m below the sonar only from {:.1f} m slant range on: the receive window's samples "
            "before that get no sea-floor reverberation",
            model.AngMax().deg(), floorBelow, slant);
}

} // namespace

bool SimImage::SetupEigenrayMode()
{
    const std::optional<std::string> text = m_Config->GetKeyString("propagation.eigenrays");
    if (!text)
        return m_Config->SetKeyString("propagation.eigenrays", "1D") &&
               m_Propagation->SetEigenrayMode(prop::Propagation::OneD);

    struct SMode
    {
        const char* m_Name;
        prop::Propagation::EigenrayModes m_Mode;
        bool m_bListed; // shown in the refusal of another name
    };
    static const std::array<SMode, 7> kModes{{
        {"None", prop::Propagation::None, true},
        {"1D", prop::Propagation::OneD, true},
        {"1-D", prop::Propagation::OneD, false},
        {"1-dimensional", prop::Propagation::OneD, false},
        {"2D", prop::Propagation::TwoD, true},
        {"2-D", prop::Propagation::TwoD, false},
        {"2-dimensional", prop::Propagation::TwoD, false},
    }};
    std::vector<std::string> listed;
    for (const SMode& mode : kModes)
    {
        if (mode.m_bListed)
            listed.emplace_back(mode.m_Name);
        if (!CaseInsStringCompare(*text, mode.m_Name))
            continue;
        if (!m_Propagation->SetEigenrayMode(mode.m_Mode))
            return false;
        LogEntryFmt("Eigenray mode: {}", *text);
        return true;
    }
    return config::RefuseChoice(m_Config.get(), "propagation.eigenrays", *text,
                                fmt::format("Invalid propagation.eigenrays key of {}", *text), "modes",
                                listed);
}

bool SimImage::SetupOcclusion()
{
    if (!m_bCalcTarget && !m_bCalcBottomReverb && !m_bCalcSurfaceReverb)
        return true;
    if (!m_Occlusion)
    {
        LogErrorFmt("Sim image - Occlusion model null");
        return false;
    }
    if (!m_Occlusion->Init())
        return false;
    if (m_bCalcTarget)
    {
        m_TargetList->SetOcclusion(m_Occlusion);
        for (const auto& target : m_TargetList->GetTargets())
        {
            if (target->UseShadow() &&
                (!m_Occlusion->AddTarget(target) || !target->SetOcclusion(m_Occlusion)))
                return false;
        }
    }
    if (m_bCalcBottomReverb && m_Bathymetry && !m_Occlusion->AddBathymetry(m_Bathymetry))
        return false;
    return m_Occlusion->Finalize();
}

bool SimImage::CalcTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                   Stopwatch& watch)
{
    SetRunStep("Computing the target eigenrays");
    LogEntryFmt("Calculating target eigenrays");
    for (auto& table : m_TargetEigenrays)
        table = std::make_shared<Eigenrays>();
    const auto& targets = m_TargetList->GetTargets();
    for (const auto& target : targets)
    {
        const Eigen::Vector3d& p = target->WorldPosition();
        // The user's name for the target beside its kind; a target no configuration named has its kind.
        const std::string& named = target->ConfigName();
        LogEntryFmt("Target name: {} at ({:.3f}, {:.3f}, {:.3f})",
                    named.empty() ? target->Name() : fmt::format("{} ({})", named, target->Name()),
                    LogValue(p.x(), 3), LogValue(p.y(), 3), LogValue(p.z(), 3));
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        const Eigen::Vector3d p = targets[i]->WorldPosition();
        if (!m_Propagation->ComputeTargetEigenrays(source, receiver, Length(p.z()),
                                                   m_TargetEigenrays[i].get()))
            return false;
        if (m_TargetEigenrays[i]->Size() == 0)
        {
            LogErrorFmt("No target eigenrays found for target #{}", i);
            return false;
        }
        if (m_bWriteEigenrays)
            m_TargetEigenrays[i]->WriteEigenrays(fmt::format("TgtEigenrays-{}.txt", i), false);
    }
    LogEntryFmt("Computed target eigenrays in {}", watch.RestartStr());
    return true;
}

bool SimImage::CalcEigenrays()
{
    // The minimum range bounds the receive window's slant range; a scatterer inside the window can
    // lie at any smaller horizontal range (down to right below the sonar), so the tables start at 0
    // instead of extrapolating there. The axis is put back for everything read after the tables.
    const double windowMin = m_Propagation->RangeMin();
    if (windowMin == 0.0)
        return CalcEigenrayTables();
    if (!m_Propagation->ResetRangeMin(Length(0.0)))
        return false;
    const bool ok = CalcEigenrayTables();
    return m_Propagation->ResetRangeMin(Length(windowMin)) && ok;
}

bool SimImage::CalcEigenrayTables()
{
    Progress::SetTitle("Eigenrays (Imaging) calculation");
    Stopwatch watch;
    m_TargetEigenrays.resize(NumTargets());
    const Eigen::Vector3d source = m_ProjectorArray->Position();
    const Eigen::Vector3d receiver = m_ReceiverArray->Position();
    if (m_bCalcBottomReverb && m_Grid && m_Propagation->EigenrayMode() != prop::Propagation::None)
        WarnFanShortOfFloor(*m_Propagation, m_Grid->BottomDepth(0.0) - source.z());

    switch (m_Propagation->EigenrayMode())
    {
    case prop::Propagation::OneD:
    {
        if (m_bCalcTarget && NumTargets() > 0 && !CalcTargetEigenrays(source, receiver, watch))
            return false;
        if (!m_bCalcBottomReverb && !m_bCalcSurfaceReverb && !m_bCalcNoise)
            return true;
        LogEntryFmt("Calculating bottom/surface eigenrays");
        SetRunStep("Computing the bottom and surface eigenrays");
        m_BottomEigenrays = std::make_shared<Eigenrays>();
        m_SurfaceEigenrays = std::make_shared<Eigenrays>();
        if (!m_Propagation->ComputeBtmSrfDirectEigenrays(source, receiver, m_BottomEigenrays.get(),
                                                         m_SurfaceEigenrays.get()))
            return false;
        if (m_BottomEigenrays->Size() == 0 || m_SurfaceEigenrays->Size() == 0)
        {
            LogErrorFmt("No surface/bottom eigenrays found");
            return false;
        }
        if (m_bWriteEigenrays)
        {
            m_BottomEigenrays->WriteEigenrays("BtmEigenrays.txt", false);
            m_SurfaceEigenrays->WriteEigenrays("SrfEigenrays.txt", false);
        }
        LogEntryFmt("Computed bottom/surface eigenrays in {}", watch.ElapsedStr());
        return true;
    }
    case prop::Propagation::TwoD:
    {
        auto table = std::make_shared<Eigenrays>();
        // A failed table would leave every echo empty: the run stops instead.
        if (!m_Propagation->ComputeEigenrays(source, table.get()))
        {
            LogErrorFmt("Imaging simulation - Eigenrays could not be computed");
            return false;
        }
        LogEntryFmt("Computed eigenrays in {}", watch.ElapsedStr());
        if (m_bWriteEigenrays)
            table->WriteEigenrays("Eigenrays-2D.txt", false);
        m_BottomEigenrays = table;
        m_SurfaceEigenrays = table;
        if (m_bCalcTarget)
            std::fill(m_TargetEigenrays.begin(), m_TargetEigenrays.end(), table);
        return true;
    }
    case prop::Propagation::None:
    {
        auto table = std::make_shared<Eigenrays>();
        table->SetIsUsingEigenrays(false);
        m_BottomEigenrays = table;
        m_SurfaceEigenrays = table;
        if (m_bCalcTarget)
            std::fill(m_TargetEigenrays.begin(), m_TargetEigenrays.end(), table);
        return true;
    }
    }
    return true;
}

} // namespace talv
