#pragma once
// The post-processing keys of an imaging run (`postprocess`), read once into a record: the chain's
// set-up takes its switches and the beamformer's name and look angles from it, and so do the memory
// and disc figures of the set-up bounds, the receiver spacing advice and the run's list of outputs.

#include <optional>
#include <string>

namespace talv
{

namespace config
{
class Config;
}
enum class eBeamformerKind; // processing/Beamformer.h

/// The look angles of the phase-shift image when `postprocess.beamformer.num_angles` is not given.
inline constexpr int kDefaultLookAngles = 1;

/// The post-processing's keys as the configuration gives them, each with its default.
struct SPostProcessKeys
{
    bool m_bMatchedFilter = false;          ///< postprocess.matchedfilter, with a transmit signal applied
    bool m_bAgc = false;                    ///< postprocess.agc
    bool m_bBeamform = false;               ///< postprocess.beamform
    bool m_bTrCorrection = true;            ///< postprocess.tr_correction
    bool m_bPadAlongTrack = true;           ///< postprocess.beamformer.pad_along_track
    bool m_bTvg = false;                    ///< postprocess.beamformer.tvg
    std::optional<std::string> m_ImageFile; ///< postprocess.beamformer.output_file, when given
    /// postprocess.beamformer.type as a text, when given so; the set-up refuses another form or a
    /// name the factory does not make.
    std::optional<std::string> m_Type;
    /// postprocess.beamformer.num_angles as a whole number, when given so; the set-up refuses another
    /// form or a count below 1.
    std::optional<int> m_NumAngles;

    /// True when any step runs: the run then keeps every ping's staves for the chain.
    bool Runs() const { return m_bMatchedFilter || m_bAgc || m_bBeamform; }
    /// The image file given, else the post-processor's default (kDefaultImageFile).
    std::string ImageFile() const;
    /// The beamformer's kind by the factory's names and aliases; nothing without a name or for a name
    /// the factory does not make.
    std::optional<eBeamformerKind> Beamformer() const;
    /// The look angles given, else kDefaultLookAngles; a count below 1 (refused by the set-up) as 1.
    int LookAngles() const;
};

/// Reads the keys as the chain uses them: the matched filter only where `signalApplied` (it needs the
/// transmit signal's replica), the correction only when a step runs, the beamformer's keys only when an
/// image is formed. A key not read keeps its default. Logs nothing: a value of another form is left
/// out here, and the store remembers it for the set-up to refuse (KeysReadable).
SPostProcessKeys ReadPostProcessKeys(const config::Config& config, bool signalApplied);

} // namespace talv
