// The engine base's received-signal set-up and small services.

#include "TestImageEngine.h"

#include "SignalStub.h"
#include "config/Config.h"
#include "propagation/Geometric.h"
#include "simulation/ReceivedSignal.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "targets/TargetList.h"
#include "targets/TargetPoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using talv::eLogType;
using talv::test::LogCapture;
using talv::test::MakePulseSignal;
using talv::test::SharedConfigFromText;
using talv::test::TestImageEngine;

namespace
{

std::shared_ptr<talv::prop::Geometric> RangeWindow(double rangeMin, double rangeMax)
{
    auto p = std::make_shared<talv::prop::Geometric>();
    // A helper that returns a value can't use the ASSERT macros, which return without one. A
    // refused range is therefore recorded as a failure, and the model is still handed back.
    EXPECT_TRUE(p->SetRangeMax(talv::Length(rangeMax)));
    EXPECT_TRUE(p->SetRangeMin(talv::Length(rangeMin)));
    return p;
}

TEST(SimImageBase, ReceivedSignalsFromTheTransmitSignal)
{
    // The receiver's fs of 1 Hz is a decoy: with the transmit signal applied, the sampling rate is
    // the signal's 100 kHz, as the checks below show.
    TestImageEngine engine(SharedConfigFromText("sonars = { receiver = { fs = 1.0; }; };"));
    engine.m_Signal = MakePulseSignal({{1.0, 0.0}}, 100000.0, 0.5, 20000.0, 5000.0);
    ASSERT_NE(engine.m_Signal, nullptr);
    // No propagation range: the window starts at 0.
    ASSERT_TRUE(engine.SetupReceivedSignals(0.5, 32, false));
    const auto& rs = *engine.GetReceivedSignals();
    EXPECT_EQ(rs.NumElem(), 32u);
    EXPECT_EQ(rs.NumTime(), 50000u); // 0.5 s at 100 kHz
    EXPECT_DOUBLE_EQ(rs.SampleFrequency(), 100000.0);
    EXPECT_DOUBLE_EQ(rs.TMin(), 0.0);
    // The same as the number of time samples, so nothing is thinned out in this set-up.
    EXPECT_EQ(engine.NumDecimated(), 50000u);
}

TEST(SimImageBase, ImagingWindowStartsAtTheTwoWayTimeOfTheMinimumRange)
{
    // Range 20 m .. 100 m in 1500 m/s water (the propagation model's speed without a grid): the
    // window starts at 2 * 20 / 1500 s and its 2 * 80 / 1500 s of listening end at 2 * 100 / 1500 s,
    // so an echo from 95 m (two-way 190 / 1500 s) falls inside it.
    TestImageEngine engine(SharedConfigFromText("sonars = { receiver = { fs = 10000.0; }; };"));
    // With the transmit signal off, the rate comes from the receiver's fs, here 10 kHz.
    engine.m_bApplySignal = false;
    engine.m_Propagation = RangeWindow(20.0, 100.0);
    // Listening covers the 80 m between the two ranges, there and back: 160 / 1500 s, or about
    // 0.107 s.
    const double listen = 2.0 * 80.0 / 1500.0;
    ASSERT_TRUE(engine.SetupReceivedSignals(listen, 1, false));
    const auto& rs = *engine.GetReceivedSignals();
    EXPECT_DOUBLE_EQ(rs.TMin(), 40.0 / 1500.0);
    // The listening time is about 1066.7 samples at 10 kHz. As a window holds whole samples, its
    // end can only be right to within one of them.
    EXPECT_NEAR(rs.TMax(), 200.0 / 1500.0, rs.Dt());
    EXPECT_GE(rs.GetTimePos(190.0 / 1500.0), 0);
    // The start of the window itself belongs to it.
    EXPECT_GE(rs.GetTimePos(40.0 / 1500.0), 0);
    // A time outside the window gives -1 rather than the nearest sample. Here 30 / 1500 = 0.02 s
    // lies before the start at about 0.0267 s.
    EXPECT_EQ(rs.GetTimePos(30.0 / 1500.0), -1); // 15 m is before the configured minimum range
}

TEST(SimImageBase, SampleFrequencyFromTheReceiverKeys)
{
    struct Case
    {
        const char* receiver;
        bool ok;
        double fs;
        // Read only for rows with ok = false, so the accepted rows leave it empty.
        const char* error = "";
    };
    // A value given but not above 0 is said as such, under the key that gave it.
    const Case cases[] = {
        {"sample_freq = \"50 kHz\";", true, 50000.0},
        {"sample_frequency = 2000.0;", true, 2000.0},
        {"fs = 8000.0; sample_freq = 4000.0;", true, 8000.0},
        {"fs = 0.0;", false, 0.0, "Sampling frequency of 0 Hz is given but not above 0 (sonars.receiver.fs)"},
        {"fs = -10.0;", false, 0.0,
         "Sampling frequency of -10 Hz is given but not above 0 (sonars.receiver.fs)"},
        {"sample_frequency = 0.0;", false, 0.0,
         "Sampling frequency of 0 Hz is given but not above 0 (sonars.receiver.sample_frequency)"},
        {"baseband = false;", false, 0.0,
         "Sampling frequency not specified (sonars.receiver.sample_frequency)"},
        // A text that does not read is refused under the key the file holds it in, and not said missing.
        {"sample_freq = \"fast\";", false, 0.0,
         "Configuration file - sonars.receiver.sample_freq = \"fast\" is given but cannot be read"},
        {"sample_frequency = true;", false, 0.0,
         "Configuration file - sonars.receiver.sample_frequency = true is given but cannot be read"},
    };
    for (const auto& c : cases)
    {
        const std::string text = std::string("sonars = { receiver = { ") + c.receiver + " }; };";
        TestImageEngine engine(SharedConfigFromText(text));
        // Without this the transmit signal would set the rate and the receiver keys would not be
        // put to the test.
        engine.m_bApplySignal = false;
        LogCapture log;
        EXPECT_EQ(engine.SetupReceivedSignals(0.01, 2, false), c.ok) << text;
        if (c.ok)
        {
            // Where both keys are present fs wins, so the third row gives 8000 and not 4000.
            EXPECT_DOUBLE_EQ(engine.GetReceivedSignals()->SampleFrequency(), c.fs) << text;
        }
        else
        {
            EXPECT_EQ(log.Count(talv::eLogType::Error, c.error), 1) << text;
            // The rows holding "sample" do give a frequency, though a bad one, so they must not be
            // called missing as well. The baseband row is left out by this test because "not
            // specified" is the very message it expects.
            if (std::string(c.receiver).find("sample") != std::string::npos)
            {
                EXPECT_EQ(log.Count(talv::eLogType::Error, "not specified"), 0) << text;
            }
            // A failed set-up leaves no received signals behind, so callers have to check its
            // result before using the pointer.
            EXPECT_EQ(engine.GetReceivedSignals(), nullptr) << text;
        }
    }
}

TEST(SimImageBase, ZeroSamplesFailWithTheSetError)
{
    TestImageEngine engine(SharedConfigFromText("sonars = { receiver = { fs = 1000.0; }; };"));
    engine.m_bApplySignal = false;
    LogCapture log;
    // 0 s at 1000 Hz gives 0 time samples. The two elements are valid, and the message reports
    // both numbers as (2, 0).
    EXPECT_FALSE(engine.SetupReceivedSignals(0.0, 2, false));
    EXPECT_TRUE(
        log.HasError("Received signal - number elements and number of time samples must be ≥1 (2, 0)"));
}

TEST(SimImageBase, SetupDopplerTurnsDopplerOffEverywhere)
{
    TestImageEngine engine(SharedConfigFromText("sonars = { receiver = { fs = 1000.0; }; };"));
    engine.m_bApplySignal = false;
    // Doppler is switched on by the last argument, so that there is something to turn off.
    ASSERT_TRUE(engine.SetupReceivedSignals(0.01, 3, true));
    EXPECT_TRUE(engine.GetReceivedSignals()->UseDoppler());
    // The result is true although Doppler ends up off, so success doesn't mean that Doppler is in
    // use.
    EXPECT_TRUE(engine.SetupDoppler(1500.0, true));
    EXPECT_FALSE(engine.GetReceivedSignals()->UseDoppler());
    // The switch is held by the set of signals and by each element's signal, so all three elements
    // are checked too.
    for (std::uint64_t e = 0; e < 3; ++e)
        EXPECT_FALSE(engine.GetReceivedSignals()->Signal(e).UseDoppler());
}

TEST(SimImageBase, DeleteTargetsKeepsTheDisplaySwitchesAndEmptiesTheList)
{
    auto config =
        SharedConfigFromText("targets = { sphere = { model = \"sphere\"; }; display_targets = true; "
                             "check_geometries_all = false; }; sonars = { receiver = { fs = 1.0; }; };");
    TestImageEngine engine(config);
    // The list is there right after construction, with no set-up step run.
    ASSERT_NE(engine.m_TargetList, nullptr) << "the base makes the list";
    // These two targets are put into the list directly, while the sphere exists only in the
    // configuration. DeleteTargets() has to clear both places.
    ASSERT_TRUE(engine.m_TargetList->AddTarget(std::make_shared<talv::targets::TargetPoint>()));
    ASSERT_TRUE(engine.m_TargetList->AddTarget(std::make_shared<talv::targets::TargetPoint>()));
    EXPECT_TRUE(engine.DeleteTargets());
    EXPECT_EQ(engine.m_TargetList->NumTargets(), 0u);
    // The target's group is removed from the configuration, but plain switches in the same targets
    // group and the keys of other groups stay.
    EXPECT_FALSE(config->KeyExists("targets.sphere.model"));
    EXPECT_TRUE(config->KeyExists("targets.display_targets"));
    EXPECT_TRUE(config->KeyExists("targets.check_geometries_all"));
    EXPECT_TRUE(config->KeyExists("sonars.receiver.fs"));
}

TEST(SimImageBase, NoiseOffLeavesTheSignalsAlone)
{
    TestImageEngine engine(SharedConfigFromText("sonars = { receiver = { fs = 1000.0; }; };"));
    engine.m_bApplySignal = false;
    ASSERT_TRUE(engine.SetupReceivedSignals(0.01, 1, false));
    (*engine.m_ReceivedSignals)(0, 2) = {1.0, 1.0};
    // Noise is off unless asked for, and the call then succeeds without touching the samples. The
    // marker sits at sample 2 of the 10 that 0.01 s at 1000 Hz gives.
    EXPECT_TRUE(engine.CalcNoise());
    EXPECT_EQ((*engine.m_ReceivedSignals)(0, 2), std::complex<double>(1.0, 1.0));
    // Noise switched on without a noise model is refused rather than silently skipped.
    engine.m_bCalcNoise = true;
    LogCapture log;
    // The flag was set by hand and no step has built a noise model, which is the state that must
    // be refused.
    EXPECT_FALSE(engine.CalcNoise());
    EXPECT_EQ(log.Count(eLogType::Error), 1);
}

TEST(SimImageBase, TransmitHooksRunTheApplication)
{
    TestImageEngine engine(SharedConfigFromText(""));
    engine.m_Signal = MakePulseSignal({{0.0, 1.0}}, 1000.0, 0.02);
    // 0.02 s at 1000 Hz gives 20 samples, so sample 4 used below lies inside the window.
    ASSERT_TRUE(engine.SetupReceivedSignals(0.02, 1, false));
    // The value goes into the Doppler signal, which is the input of the application; the result is
    // read from GetSignal() afterwards.
    engine.m_ReceivedSignals->Signal(0).GetDopplerSignal()(0, 4) = {2.0, 0.0};
    ASSERT_TRUE(engine.ApplyTransmitSignal());
    // 2 * i at sample 4.
    EXPECT_NEAR(engine.m_ReceivedSignals->GetSignal(0)[4].imag(), 2.0, 1e-12);
    // The remaining hooks have nothing to do in this engine, but they must still report success.
    EXPECT_TRUE(engine.FinalizeReceived());
    EXPECT_TRUE(engine.CollateGpuReturns());
    EXPECT_TRUE(engine.CollateMpiReturns());
    // Starts at a value other than 0, so the check below proves that the call writes it.
    std::uint32_t n = 7;
    EXPECT_TRUE(engine.GetPingDataSize(n));
    EXPECT_EQ(n, 0u);
}

} // namespace
