#pragma once
// Bounds on what a configuration may ask of the machine. The set-up computes the sizes that follow
// from the keys (samples, elements, patches, ray points) before anything is allocated or a loop
// starts, and refuses a run that could not be held, naming the keys, the size and the bound.

#include "output/RecordChecks.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace talv
{

namespace config
{
class Config;
}
enum class eBeamformerKind; // processing/Beamformer.h

/// Highest centre frequency, bandwidth or sample frequency accepted: above what any sonar uses, far
/// below where the numerics stop being finite.
inline constexpr double kMaxSonarFrequency = 10.0e6;

/// Parameters of the transmit windows, held at set-up. The Gaussian window's σ is a fraction of half the
/// pulse: above 0, at most 0.5 (there its ends fall to e^-2 of its peak; wider, it is hardly a taper). The
/// exponential window's τ is in samples: at least 1; below it the window falls by more than e a sample,
/// a pulse of a few samples, and below about 1/745 the weights beside the centre underflow, leaving the
/// centre sample alone (with an even count no sample at all). The Kaiser window's α: at most 200, above any
/// window in use (2 to 10) and below α ≈ 226, where I0(πα) overflows and every weight is not a number.
inline constexpr double kMaxGaussianWindowSigma = 0.5;
inline constexpr double kMinExponentialWindowTau = 1.0;
inline constexpr double kMaxKaiserWindowAlpha = 200.0;
/// The Taylor window's n̄ (its count of near side lobes held at the level): at most 100, far above any
/// window in use (3 to 10). Its weights take n̄ cosine terms over the pulse and n̄² factors to compute,
/// so a larger n̄ only makes the set-up slow: 10^5 takes most of a minute.
inline constexpr double kMaxTaylorWindowNbar = 100.0;

/// Sound speeds accepted in a profile, m/s: wide enough for any water, ice or sediment.
inline constexpr double kMinSoundSpeed = 100.0;
inline constexpr double kMaxSoundSpeed = 10000.0;

/// Elements one array may hold: many times any built sonar; more only costs minutes of set-up and the
/// memory of every element's series.
inline constexpr std::uint64_t kMaxArrayElements = 65536;

/// Largest element width or height, m, and the largest span of an array, m: sizes beyond these are
/// typing mistakes, and near the range of a double they make the element positions infinite.
inline constexpr double kMaxElementSize = 100.0;
inline constexpr double kMaxArraySpan = 10000.0;

/// Reverberation patches across one row of the fast layout: the time of every ping grows with it.
inline constexpr double kMaxPatchesPerRow = 1.0e6;

/// True when the cross-track resolution gives at most kMaxPatchesPerRow patches across a swath that
/// reaches `rangeMax` (the fast layout spans up to 2.4 rangeMax across); otherwise the error naming
/// `environment.bottom.cross_res`.
bool CrossResFits(double crossRes, double rangeMax);

/// Largest receiver phase offset either way, degrees: one turn holds every offset.
inline constexpr double kMaxReceiverPhaseDeg = 360.0;

/// Largest distance of a position from the origin, m: beyond any ocean, far below where the
/// geometry stops being finite.
inline constexpr double kMaxCoordinate = 1.0e7;

/// Largest distance a shadow ray starts off the surface it leaves, m: the span of the largest scene
/// (twice kMaxCoordinate); a ray started farther tests nothing, and the occlusion library cannot place
/// a start near the range of a float.
inline constexpr double kMaxRayOffset = 2.0 * kMaxCoordinate;

/// True when `offset` (m) is at most kMaxRayOffset; otherwise logs "Occlusion - Ray offset of {offset}
/// m is above 20,000,000 m, the span of the largest scene ({key})" and gives false. NaN is refused.
bool RayOffsetFits(double offset, const std::string& key);

/// Latest time of a ping after the start of the run, s: about 32 years, beyond any survey; the
/// bound of the time records a result file may carry.
inline constexpr double kMaxPingTime = kMaxRecordSeconds;

/// Range steps of a propagation run's axis, and the points of a ray-trace run's file (every ray of the
/// fan at every range step; about 100 bytes a point).
inline constexpr double kMaxRangeSteps = 1.0e6;
inline constexpr double kMaxRayPoints = 1.0e7;

/// True when the range axis runs upward, has at most kMaxRangeSteps steps and its step is no larger
/// than its span (when the span is not empty); otherwise the error naming the keys.
bool RangeStepsFit(double rangeMin, double rangeMax, double rangeInc);

/// True when `rays` rays of the range axis give at most kMaxRayPoints points; otherwise the error
/// naming the keys.
bool RayPointsFit(double rays, double rangeMin, double rangeMax, double rangeInc);

/// Samples one sea-floor or sea-surface grid may hold: the height fields count them in 32 bits.
inline constexpr double kMaxHeightFieldSamples = 4294967295.0;

/// True when the grid a height field lays from the keys (on each axis the span over the step, truncated,
/// plus one sample) holds at most kMaxHeightFieldSamples samples of `bytesPerSample` bytes that fit in
/// the run's memory bound; otherwise logs "{part} - Grid of {nx} x {ny} samples; at most {bound}
/// samples ({keys})" or FitsInMemory's error, and gives false.
bool HeightFieldFits(const char* part, double spanX, double dx, double spanY, double dy, double bytesPerSample,
                     const std::string& keys);

/// Cells of an imaging run's 2-D eigenray table (ranges by depths), each with its list of rays: filling
/// one takes a ray search, so the set-up's time grows with them: 10^6 take seconds and about 200 MB.
inline constexpr double kMaxEigenrayCells = 1.0e6;

/// True when the 2-D eigenray table over 0 to `rangeMax` by `rangeInc` and over `depthSpan` by `depthInc`
/// (on each axis the span over the step, truncated, plus one) has at most kMaxEigenrayCells cells whose
/// lists of at least one ray fit in the run's memory bound; otherwise logs "Imaging simulation - The 2-D
/// eigenray table of {ranges} ranges x {depths} depths has {cells} cells; at most 1,000,000 ({keys})" or
/// FitsInMemory's error, and gives false.
bool EigenrayGridFits(double rangeMax, double rangeInc, double depthSpan, double depthInc);
/// Navigation records of one run written at `platforms.ins_rate`: as many as pings may be.
inline constexpr double kMaxInsRecords = 1.0e6;

/// Pings of one run: days of computing at the least; more is a typing mistake.
inline constexpr double kMaxPings = 1.0e6;

/// True when `pings` is at most kMaxPings; otherwise logs "Platform - {pings} pings; at most 1,000,000
/// ({keys})" (the counts as CountText gives them) and gives false.
bool PingCountFits(double pings, const std::string& keys);

/// Look angles of the phase-shift image: as many as the elements one array may hold.
inline constexpr double kMaxLookAngles = 65536.0;

/// True when `bytes` is at most kMaxWrittenFileBytes (core/Files.h); otherwise logs "{part} - {what} would
/// write {size}; at most 1 GB a file ({keys})" and gives false. NaN counts as too large.
bool FitsOnDisk(const char* part, const std::string& what, double bytes, const std::string& keys);

/// What an imaging run keeps and does after its set-up, as far as its memory goes: the stave store,
/// the post-processing chain that turns it into an image, the image file and the threads.
struct SImagingRun
{
    double m_Pings = 0.0;              ///< pings of the run
    double m_Rows = 0.0;               ///< staves kept: pings x receiver elements
    double m_Samples = 0.0;            ///< samples of one stave
    double m_ElementsAlongTrack = 1.0; ///< receiver elements of one ping along track
    double m_ElementsPerPing = 1.0;    ///< receiver elements of one ping
    double m_Overlap = 0.0;            ///< elements one ping shares with the next (omega-k drops them)
    double m_Threads = 1.0;            ///< threads of the parallel loops
    bool m_bStore = false;             ///< every ping's staves are kept (HDF5 staves or post-processing)
    bool m_bBeamform = false;          ///< an image is formed after the last ping
    /// The beamformer's kind (Factory::BeamformerKind of the configured name); nothing for a name the
    /// factory does not make, which the chain's set-up refuses: only what every chain holds is counted.
    std::optional<eBeamformerKind> m_Beamformer;
    double m_Angles = 1.0;        ///< look angles of the phase-shift image
    bool m_bPadAlongTrack = true; ///< omega-k pads the rows to three times their count
    bool m_bBasebanded = true;    ///< the staves are at baseband (omega-k copies them otherwise)
    bool m_bTrCorrection = true;  ///< the transmit/receive correction (a corrected copy of the store)
    bool m_bTvg = false;          ///< the time-varied gain (a real copy of the image)
    std::string m_ImageFile;      ///< the image file, whose writer holds copies by its extension
};

/// Bytes the run adds, from the set-up's memory check to its largest moment, to what the process
/// holds at the check: the largest of what is alive at once in the ping loop and the stave file
/// (the store), each step of the post-processing (the store beside the motion-corrected copy, the
/// beamformer's working copies, spectrum and band, and the image; the image beside its magnitude and
/// the image writer's copies), with what the threads, the transforms' work areas and plans and the
/// libraries' first use add. Read from the order in which the steps allocate and release, and never
/// below the run's measured peak for the shipped imaging examples.
double ImagingPeakBytes(const SImagingRun& run);

/// Pixels of the image a beamformer of that kind writes for that store: the look angles by the
/// samples for the phase-shift image, the store's rows by the samples otherwise.
double ImagePixels(double rows, double samples, std::optional<eBeamformerKind> beamformer, double numAngles);

/// Bytes a written image takes per pixel by its file's kind (IsHdf5FileName): 8 in HDF5
/// (single-precision complex), at most 30 as text or JSON (two numbers of six digits).
double ImageFileBytesPerPixel(const std::string& fileName);

/// Bytes one run may ask for at set-up: its memory budget (core/os/MemoryBudget.h), the least of half the
/// physical memory (4 GiB when the system cannot tell), half the room under the address-space limit
/// and the room under the control group's memory limit.
double RunMemoryBound();

/// A memory figure for a message: in megabytes (of 1024 KiB) to a tenth up to 10 GB, so that a figure near
/// a container's limit is read to a tenth of a megabyte; below a tenth of a megabyte in KiB to a tenth,
/// below 1 KiB in bytes; above 10 GB in the unit that suits it ("12.5 GB"); "nan bytes", "inf bytes" and
/// "1e+30 bytes" beyond any count.
std::string MemoryText(double bytes);

/// Two memory figures for one message ("needs {}; at most {}"), each as MemoryText gives it, with more
/// decimals where that would read the same for figures that differ: "0.21 MB" and "0.20 MB", never "0.2
/// MB" twice (above 10 GB, the counts of bytes).
std::pair<std::string, std::string> MemoryTextsApart(double first, double second);

/// True when `bytes` (computed in floating point so that no product wraps) is within the run's
/// memory bound; otherwise logs "{part} - {what} needs {size}; at most {bound} ({the limit that sets
/// it}) ({keys})", e.g. "(the memory limit of control group /sys/fs/cgroup/memory/job, less what it
/// uses)", and gives false. NaN counts as too large. With `sayFits` a figure that fits is logged:
/// "{part} - {what} needs {size} beside the {resident} the process holds; at most {bound} ({limit})".
bool FitsInMemory(const char* part, const std::string& what, double bytes, const std::string& keys,
                  bool sayFits = false);

/// Bytes of a stave store of `rows` staves of `samples` complex samples.
double StoreBytes(double rows, double samples);

/// Bytes of the eigenray tables a time series keeps, one table for each of `pairs` projector and
/// receiver element pairs, each holding at least one ray (the direct path): the table, its shared
/// owner and its cell, with the allocator's headers. A lower estimate: a model that finds more paths
/// adds a ray's size for each.
double EigenrayTableBytes(double pairs);

/// True when `hz` lies in (0, kMaxSonarFrequency]; otherwise logs "{part} - {what} of {hz} Hz is
/// outside 0 to 10 MHz ({key})" and gives false.
bool FrequencyInRange(const char* part, const char* what, double hz, const std::string& key);

/// The first of the keys present in the configuration, else the first key: the name a message gives
/// for a value that may be written under several names.
std::string KeyGiven(const config::Config* config, std::initializer_list<const char*> keys);

/// The receive sample frequency in hertz, from the first of `sonars.receiver.fs`,
/// `sonars.receiver.sample_freq` and `sonars.receiver.sample_frequency` that gives a value, when it is
/// above 0. Otherwise logs "Sampling frequency not specified (sonars.receiver.sample_frequency)" when
/// none is given, the report of KeysReadable when one is given but unreadable, or "Sampling frequency
/// of {fs} Hz is given but not above 0 ({key})", and gives nothing.
std::optional<double> SampleFrequencyGiven(const config::Config* config);

} // namespace talv
