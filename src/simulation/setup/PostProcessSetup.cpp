// The post-processing keys of an imaging run, read once.

#include "simulation/setup/PostProcessSetup.h"

#include "config/Config.h"
#include "processing/Beamformer.h"
#include "processing/SAS-PostProcess.h"
#include "simulation/Factory.h"

#include <algorithm>

namespace talv
{

// The default is applied here rather than on reading, so m_ImageFile still shows whether a name
// was given.
std::string SPostProcessKeys::ImageFile() const
{
    return m_ImageFile.value_or(kDefaultImageFile);
}

// An empty result covers both a missing type and an unknown name; m_Type tells the two apart.
std::optional<eBeamformerKind> SPostProcessKeys::Beamformer() const
{
    return m_Type ? Factory::BeamformerKind(*m_Type) : std::nullopt;
}

int SPostProcessKeys::LookAngles() const
{
    // A given 0 or -3 comes out as 1, while m_NumAngles keeps the raw number.
    return std::max(m_NumAngles.value_or(kDefaultLookAngles), 1);
}

SPostProcessKeys ReadPostProcessKeys(const config::Config& config, bool signalApplied)
{
    SPostProcessKeys keys;
    // The matched filter compresses the transmitted pulse: without the pulse applied it has none to compress.
    if (signalApplied)
        keys.m_bMatchedFilter = config.GetKeyBool("postprocess.matchedfilter").value_or(false);
    else
        config.NoteNotReadBecause("postprocess.matchedfilter",
                                  "no pulse is applied to compress (calc.apply_signal is false)");
    keys.m_bAgc = config.GetKeyBool("postprocess.agc").value_or(false);
    keys.m_bBeamform = config.GetKeyBool("postprocess.beamform").value_or(false);
    // Runs() tests the three switches, so this must follow their reads; gain control alone is
    // enough to have the correction read.
    if (!keys.Runs())
        config.NoteNotReadBecause("postprocess.tr_correction",
                                  "no post-processing step runs (postprocess.matchedfilter, postprocess.agc, "
                                  "postprocess.beamform)");
    else
        keys.m_bTrCorrection = config.GetKeyBool("postprocess.tr_correction").value_or(keys.m_bTrCorrection);
    // This exit comes after the correction's read because a run without an image can still use it.
    // The beamformer fields then keep their defaults, so ImageFile() still returns a name although
    // no image is formed.
    if (!keys.m_bBeamform)
    {
        // The list also holds min_angle, max_angle and display, which have no field in the record.
        for (const char* leaf : {"type", "output_file", "num_angles", "min_angle", "max_angle",
                                 "pad_along_track", "tvg", "display"})
            config.NoteNotReadBecause(std::string("postprocess.beamformer.") + leaf,
                                      "no image is formed (postprocess.beamform is false)");
        return keys;
    }
    keys.m_bPadAlongTrack =
        config.GetKeyBool("postprocess.beamformer.pad_along_track").value_or(keys.m_bPadAlongTrack);
    keys.m_bTvg = config.GetKeyBool("postprocess.beamformer.tvg").value_or(keys.m_bTvg);
    // These three stay optional, without value_or, so that an absent key remains distinct from a
    // given one.
    keys.m_ImageFile = config.GetKeyString("postprocess.beamformer.output_file");
    keys.m_Type = config.GetKeyString("postprocess.beamformer.type");
    keys.m_NumAngles = config.GetKeyInt("postprocess.beamformer.num_angles");
    return keys;
}

} // namespace talv
