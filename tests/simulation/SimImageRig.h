#pragma once
// Test helper: the imaging engine with its sonar arrays made by hand, and a small run configuration.

#include "TestImageEngine.h"
#include "simulation/SimImage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace talv::test
{

// The engine with its sonar arrays made by hand: one omnidirectional projector at 100 kHz and
// `m_Receivers` omnidirectional receivers 0.1 m apart.
class HandArrayImage : public talv::SimImage
{
public:
    using talv::SimImage::SimImage;
    std::uint64_t m_Receivers = 4;

    /// Replaces the propagation model after set-up (to drive the eigenray step with a stand-in).
    void ReplacePropagation(std::shared_ptr<talv::prop::Propagation> model)
    {
        m_Propagation = std::move(model);
    }

protected:
    bool SetupArrays() override
    {
        m_ProjectorArray = talv::test::MakeProjectorsAt(100000.0);
        m_ReceiverArray = talv::test::MakeLinearReceivers(m_Receivers, 0.1);
        return m_ProjectorArray->Init() && m_ReceiverArray->Init();
    }
    // No sea-floor height field: the bottom-reverberation keys that follow are still read.
    bool SetupSeaFloor() override { return true; }
};

// Straight rays from 5 m to 80 m over a 30 m deep floor; no transmit signal, receivers sampled at
// 20 kHz; the vehicle runs 1 m per ping at 10 m depth. Listening time 2 (80 - 5) / 1500 = 0.1 s gives
// 2000 samples per element. `extra` adds groups; the others add keys to their group or replace it.
struct SRunText
{
    std::string m_Extra;
    std::string m_Receiver = "fs = 20000.0;";
    std::string m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = false;";
    std::string m_Bottom;
    std::string m_Surface;
};

inline std::string RunText(const std::string& output, const SRunText& t)
{
    return "simulation = { config_version = 1; type = \"Imaging\"; simulation = \"TALVORIN\"; };"
           "output = { file = \"" +
           output +
           "\"; };"
           "environment = { bottom = { model = \"TR9407\"; type = \"Fine Sand\"; depth = 30.0; " +
           t.m_Bottom + " }; surface = { " + t.m_Surface +
           " }; ssp = { ssp = 1500.0; }; };"
           "propagation = { model = \"Geometric\"; range_min = 5.0; range_max = 80.0; range_inc = 1.0; };"
           "calc = { " +
           t.m_Calc + " }; sonars = { receiver = { " + t.m_Receiver +
           " }; };"
           "platforms = { motion = \"Linear\"; depth = 10.0; speed = 1.0; bearing = 90.0;"
           "  ping_rate_type = \"Uniform Distance\"; dping = 1.0; num_pings = 3; };" +
           t.m_Extra;
}

inline std::string RunText(const std::string& output, const std::string& extra = "",
                           const std::string& receiver = "fs = 20000.0;")
{
    SRunText t;
    t.m_Extra = extra;
    t.m_Receiver = receiver;
    return RunText(output, t);
}

} // namespace talv::test
