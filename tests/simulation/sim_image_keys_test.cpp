// Imaging configuration keys read by the engine's own set-up steps: occlusion, cross resolution,
// reverberation modes, targets, signal and height-field warnings; defaults, write-backs and errors.

#include "SimImageRig.h"
#include "config/Config.h"
#include "propagation/Occlusion.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using talv::eLogType;
using talv::test::HandArrayImage;
using talv::test::LogCapture;
using talv::test::RunText;
using talv::test::SharedConfigFromText;
using talv::test::SRunText;

namespace
{

struct SKeyCase
{
    const char* m_Name;
    // A std::function and not a plain function pointer, because several edits capture the shared
    // calculation keys.
    std::function<void(SRunText&)> m_Edit;
    bool m_SetupOk;
    eLogType m_Kind;
    std::string m_Text;          // contained in one entry of that kind
    // A null pointer means that the configuration isn't looked at after the set-up.
    const char* m_Key = nullptr; // key expected in the configuration afterwards
    // Has to be given whenever m_Key is, because a std::string is made from it and a null pointer
    // isn't allowed there.
    const char* m_Value = nullptr;
};

SRunText With(const std::function<void(SRunText&)>& edit)
{
    // Each edit starts from a fresh default run, so no row sees the changes of another.
    SRunText t;
    edit(t);
    return t;
}

} // namespace

TEST(SimImageKeys, TableOfDefaultsWriteBacksAndErrors)
{
    // Switches bottom reverberation on. The rows that use it all expect Setup() to return false,
    // so those with a Normal entry check only what was logged and written back by the time it
    // ended.
    const std::string bottomOn =
        "num_threads = 2; apply_signal = false; target = false; bottom_reverb = true;";
    // Each row makes one edit and names one log entry that has to follow. Offsets are converted to
    // metres before they are checked, so "-5 cm" is reported as -0.05. In the signal row the
    // receiver text closes its own group and opens the projector's, because the edit has no
    // separate place for projector keys.
    const SKeyCase cases[] = {
        {"occlusion default", [](SRunText&) {}, true, eLogType::Normal, "Using CPU-based Embree occlusion"},
        {"occlusion by name", [](SRunText& t) { t.m_Extra = "occlusion = { model = \"None\"; };"; }, true,
         eLogType::Normal, "Occlusion model: None"},
        {"unknown occlusion", [](SRunText& t) { t.m_Extra = "occlusion = { model = \"Raycast\"; };"; }, false,
         eLogType::Error, "Raycast"},
        {"ray offset 0 accepted",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { ray_offset = 0.0; }; };"; }, true,
         eLogType::Normal, "Occlusion ray offset set to"},
        {"negative ray offset",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { ray_offset = -0.1; }; };"; }, false,
         eLogType::Error, "Config file - Value of -0.1 in numerical.occlusion.ray_offset is invalid"},
        {"negative bottom ray offset",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { bottom_ray_offset = -1.0; }; };"; },
         false, eLogType::Error,
         "Config file - Value of -1 in numerical.occlusion.bottom_ray_offset is invalid"},
        {"negative target ray offset",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { target_ray_offset = \"-5 cm\"; }; };"; },
         false, eLogType::Error,
         "Config file - Value of -0.05 in numerical.occlusion.target_ray_offset is invalid"},
        {"full bathymetry by default", [](SRunText&) {}, true, eLogType::Normal,
         "Occlusion Embree - Using full bathymetry"},
        {"resampling with its default size",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { resample_bathymetry = true; }; };"; },
         true, eLogType::Normal, "Occlusion Embree - Resizing bathymetry to minimum of"},
        {"resampling through the older name",
         [](SRunText& t) { t.m_Extra = "numerical = { occlusion = { resize_bathymetry = true; }; };"; }, true,
         eLogType::Normal, "Occlusion Embree - Resizing bathymetry to minimum of"},
        {"resampling size 0",
         [](SRunText& t) {
             // Resampling is switched on together with the bad size. Unlike the ray offset, for
             // which 0 is accepted above, the size has to be greater than 0.
             t.m_Extra =
                 "numerical = { occlusion = { resample_bathymetry = true; bathymetry_min_size = 0.0; }; };";
         },
         false, eLogType::Error,
         "Embree - Bathymetry resize limit in numerical.occlusion.bathymetry_min_size must be >0 - 0 m "
         "given"},
        // The cross resolution lays the patches of the fast reverberation mode: read there only.
        {"cross resolution 0",
         [bottomOn](SRunText& t)
         {
             // Reverberation has to be on and the mode fast for this key to be read at all. The
             // limit is strict, so 0 itself is refused.
             t.m_Calc = bottomOn;
             t.m_Bottom = "reverb_mode = \"fast\"; cross_res = 0.0;";
         },
         false, eLogType::Error, "Imaging simulation - Bottom cross resolution must be > 0 (0 given)"},
        {"cross resolution negative",
         [bottomOn](SRunText& t)
         {
             // A value below the limit gets the same message, with the number quoted as given.
             t.m_Calc = bottomOn;
             t.m_Bottom = "reverb_mode = \"fast\"; cross_res = -2.5;";
         },
         false, eLogType::Error, "Imaging simulation - Bottom cross resolution must be > 0 (-2.5 given)"},
        {"volume reverberation", [](SRunText&) {}, true, eLogType::Normal, "Volume reverberation disabled"},
        {"signal without its application",
         [](SRunText& t) { t.m_Receiver = "fs = 20000.0; }; projector = { signal = \"LFM\";"; }, true,
         eLogType::Warning, "Signal specified when no signal is being used (apply_signal = false)"},
        {"bathymetry without bottom reverberation",
         [](SRunText& t) { t.m_Bottom = "bathymetry = { model = \"Flat\"; };"; }, true, eLogType::Warning,
         "Bathymetry specified but bottom reverberation is turned off"},
        {"altimetry without surface reverberation",
         [](SRunText& t) { t.m_Surface = "altimetry = { model = \"Flat\"; };"; }, true, eLogType::Warning,
         "Altimetry specified but surface reverberation is turned off"},
        {"targets while scattering is off",
         [](SRunText& t) { t.m_Extra = "targets = { target_list = \"list.cfg\"; };"; }, true,
         eLogType::Warning, "Imaging simulation - No targets in run"},
        {"no targets configured",
         [](SRunText& t) { t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false;"; },
         true, eLogType::Warning, "No targets in run"},
        {"empty target list counts as absent",
         [](SRunText& t)
         {
             // "target = false" is left out here, so scattering stays on. The empty list name
             // doesn't fail the set-up, and the warning about the replaced display key still
             // appears.
             t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false;";
             t.m_Extra = "targets = { target_list = \"\"; display_targets = true; };";
         },
         true, eLogType::Warning,
         "The targets.display_targets key has been replaced by visualization.target_viewer"},
        {"bottom reverberation mode absent", [bottomOn](SRunText& t) { t.m_Calc = bottomOn; }, false,
         eLogType::Normal, "Bottom reverberation mode set to accurate", "environment.bottom.reverb_mode",
         "accurate"},
        {"bottom reverberation mode in capitals",
         [bottomOn](SRunText& t)
         {
             // The mode is matched without regard to case and logged in lower case, but the
             // configuration keeps "FAST" as the user wrote it. Only an absent mode is written
             // back, as "accurate" in the row before.
             t.m_Calc = bottomOn;
             t.m_Bottom = "reverb_mode = \"FAST\";";
         },
         false, eLogType::Normal, "Bottom reverberation mode set to fast", "environment.bottom.reverb_mode",
         "FAST"},
        {"unknown bottom reverberation mode",
         [bottomOn](SRunText& t)
         {
             // An unknown mode is an error and isn't replaced by the default, so the key still
             // holds "slow" afterwards.
             t.m_Calc = bottomOn;
             t.m_Bottom = "reverb_mode = \"slow\";";
         },
         false, eLogType::Error,
         "Bottom reverberation - \"slow\" is not one of the modes (environment.bottom.reverb_mode); the "
         "modes "
         "are \"fast\", \"accurate\"",
         "environment.bottom.reverb_mode", "slow"},
        {"main lobe only",
         [bottomOn](SRunText& t)
         {
             // No reverb_mode is given, so this switch is reported in the default accurate mode.
             t.m_Calc = bottomOn;
             t.m_Bottom = "mainlobe_only = true;";
         },
         false, eLogType::Normal, "Calculating only using the beam's mainlobe for bottom reverberation"},
    };
    for (const SKeyCase& c : cases)
    {
        HandArrayImage engine(SharedConfigFromText(RunText("none", With(c.m_Edit))));
        // The capture starts after the constructor, so each expected entry has to come from
        // Setup().
        LogCapture log;
        EXPECT_EQ(engine.Setup(), c.m_SetupOk) << c.m_Name;
        // The entry may be logged more than once; the table only asks that it appears.
        EXPECT_GT(log.Count(c.m_Kind, c.m_Text), 0) << c.m_Name;
        // Read after Setup() whether it succeeded or not, since the rows with a key all expect
        // false.
        if (c.m_Key)
        {
            EXPECT_EQ(engine.GetConfig()->GetKeyString(c.m_Key), std::string(c.m_Value)) << c.m_Name;
        }
    }
}

TEST(SimImageKeys, OcclusionOffsetsReachTheService)
{
    HandArrayImage engine(SharedConfigFromText(
        RunText("none", "numerical = { occlusion = { bottom_ray_offset = 0.2; target_ray_offset = \"3 cm\";"
                        " resample_bathymetry = true; }; };")));
    ASSERT_TRUE(engine.Setup());
    // The service is reached through a pointer, so it is checked before the calls below use it.
    ASSERT_TRUE(engine.Occlusion());
    EXPECT_DOUBLE_EQ(engine.Occlusion()->BottomRayOffset(), 0.2);
    // The text "3 cm" arrives as 0.03 m, while the bare 0.2 above is taken as metres.
    EXPECT_DOUBLE_EQ(engine.Occlusion()->TargetRayOffset(), 0.03);
    EXPECT_TRUE(engine.Occlusion()->ResampleBathymetry());
    // The configuration gives no bathymetry_min_size, so 0.04 is the value the set-up supplies
    // itself.
    EXPECT_DOUBLE_EQ(engine.Occlusion()->BathymetryMinSize(), 0.04);

    HandArrayImage both(
        SharedConfigFromText(RunText("none", "numerical = { occlusion = { ray_offset = 0.5; }; };")));
    ASSERT_TRUE(both.Setup());
    // The general ray_offset serves both the bottom and the targets when neither has a key of its
    // own.
    EXPECT_DOUBLE_EQ(both.Occlusion()->BottomRayOffset(), 0.5);
    EXPECT_DOUBLE_EQ(both.Occlusion()->TargetRayOffset(), 0.5);
}

TEST(SimImageKeys, NoiseAndSurfaceReverberationSetUp)
{
    SRunText t;
    // Only noise and surface reverberation are switched on, so the set-up passes without bottom or
    // target keys.
    t.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = false; noise = true;"
               " surface_reverb = true;";
    t.m_Surface = "reverb_mode = \"Fast\";";
    HandArrayImage engine(SharedConfigFromText(RunText("none", t)));
    LogCapture log;
    ASSERT_TRUE(engine.Setup());
    EXPECT_TRUE(log.Has(eLogType::Normal, "Ambient noise enabled"));
    // As for the bottom, "Fast" is accepted in any case and reported in lower case.
    EXPECT_TRUE(log.Has(eLogType::Normal, "Surface reverberation mode set to fast"));
    // The enabled and disabled messages must exclude each other, so the opposite one is checked as
    // well.
    EXPECT_FALSE(log.Has(eLogType::Normal, "Ambient noise disabled"));

    SRunText unknown;
    // Noise is left out this time, and surface reverberation stays on so that its mode is read.
    unknown.m_Calc = "num_threads = 2; apply_signal = false; bottom_reverb = false; target = false;"
                     " surface_reverb = true;";
    unknown.m_Surface = "reverb_mode = \"quick\";";
    HandArrayImage other(SharedConfigFromText(RunText("none", unknown)));
    LogCapture log2;
    // A mode given but unknown ends the set-up and stays as given.
    EXPECT_FALSE(other.Setup());
    EXPECT_TRUE(log2.Has(eLogType::Error, "Surface reverberation - \"quick\" is not one of the modes "
                                          "(environment.surface.reverb_mode); the modes are \"fast\", "
                                          "\"accurate\""));
    // The refused value isn't overwritten with a default, so the configuration still shows what
    // the user gave.
    EXPECT_EQ(other.GetConfig()->GetKeyString("environment.surface.reverb_mode"), std::string("quick"));
}
