/*
 * Lets a test call single services of the imaging engine base and read or set the state they work
 * on. The derived engine adds no behaviour of its own: its two overrides just report success, so
 * nothing is prepared until the test fills the members or calls a service. The water model and the
 * two array factories build simple inputs for such a test.
 */
#pragma once
// Test helper: the imaging engine base with its state opened up, for driving its services one by
// one.

#include "simulation/SimImageBase.h"

#include "environment/Environment.h"
#include "platform/Arrays.h"
#include "platform/TransducerKinds.h"

#include <memory>
#include <utility>

namespace talv::test
{

// The using-declarations add no storage; they only make inherited members public, so a test
// touches the same objects that the base's own methods use.
class TestImageEngine : public SimImageBase
{
public:
    using SimImageBase::SimImageBase;
    // Runs none of the set-up services, so a test has to call those it depends on, in the order
    // they need.
    bool Setup() override { return true; }
    bool Run() override { return true; }

    using SimImageBase::m_bApplySignal;
    using SimImageBase::m_bCalcBottomReverb;
    using SimImageBase::m_bCalcNoise;
    using SimImageBase::m_bCalcSurfaceReverb;
    using SimImageBase::m_bCalcTarget;
    using SimImageBase::m_bGainsGiven;
    using SimImageBase::m_bPhasesGiven;
    using SimImageBase::m_bSpare;
    using SimImageBase::m_bStoreReturns;
    using SimImageBase::m_Config;
    using SimImageBase::m_Decimation;
    using SimImageBase::m_Environment;
    using SimImageBase::m_Gains;
    using SimImageBase::m_Grid;
    using SimImageBase::m_InsData;
    using SimImageBase::m_InsInterval;
    using SimImageBase::m_Motion;
    using SimImageBase::m_MotionWorld;
    using SimImageBase::m_Name;
    using SimImageBase::m_Navigation;
    using SimImageBase::m_Noise;
    using SimImageBase::m_NumDecimated;
    using SimImageBase::m_Phases;
    using SimImageBase::m_PingClockTimes;
    using SimImageBase::m_PingCounter;
    using SimImageBase::m_PingTimes;
    using SimImageBase::m_Platform;
    using SimImageBase::m_ProcessedReturns;
    using SimImageBase::m_ProjectorArray;
    using SimImageBase::m_Propagation;
    using SimImageBase::m_ReceivedSignals;
    using SimImageBase::m_ReceiverArray;
    using SimImageBase::m_Returns;
    using SimImageBase::m_SasOverlap;
    using SimImageBase::m_Signal;
    using SimImageBase::m_StartTime;
    using SimImageBase::m_TargetList;
};

/// Water of one depth everywhere.
class FlatWater : public Environment
{
public:
    explicit FlatWater(double depth) : m_Depth(depth) {}
    double WaterDepth(double /*x*/, double /*y*/) const override { return m_Depth; }

private:
    double m_Depth;
};

/// A single omnidirectional projector at centre frequency fc.
inline std::shared_ptr<ProjectorArray> MakeProjectorsAt(double fc)
{
    auto a = std::make_shared<ProjectorArraySingle>(TransducerList{std::make_shared<ProjectorOmni>()});
    // The frequency is set through the array, after its element exists. Init is left to the
    // caller.
    a->SetFrequency(fc);
    return a;
}

/// n omnidirectional receivers in a row, `spacing` metres apart.
inline std::shared_ptr<ReceiverArrayLinear> MakeLinearReceivers(std::uint64_t n, double spacing)
{
    TransducerList elements;
    for (std::uint64_t i = 0; i < n; ++i)
        elements.push_back(std::make_shared<ReceiverOmni>());
    auto a = std::make_shared<ReceiverArrayLinear>(elements);
    a->SetElemHorSpacing(spacing);
    // The n by 1 layout matches the list length. Four elements at 0.1 m span 0.3 m from first to
    // last.
    a->SetNumElem(n, 1);
    return a;
}

} // namespace talv::test
