#pragma once

// The Bellhop model: transmission loss, ray traces and eigenrays computed by the outside ray and beam
// program Bellhop, run as a child process in a folder of its own beside the output. For each run the model
// writes Bellhop's input files there (the environment file ".env" and bottom files ".bty" and ".brc"),
// starts the program with an argument vector and a short file root, checks its output file and its print
// file ".prt", for eigenrays reads the binary arrivals file ".arr" back into an eigenray table, and moves
// the files into place under the output's names.

#include "core/os/RunFolder.h"
#include "propagation/Eigenrays.h"
#include "propagation/Propagation.h"

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace talv::prop
{

/// Beam kind written into the run line.
enum eBellhopBeams : std::int32_t
{
    eHatCartesian = 1,
    eHatRayCentered = 2,
    eGaussianBeams = 3,
};

/// Kind of Bellhop run.
enum eBellhopRunType : std::int32_t
{
    eRunTL = 0,
    eRunRay = 1,
    eRunArrival = 2,
};

/// One arrival as read from a binary arrivals file.
struct SEigenRayBellhop
{
    /// Amplitude times e^(i phase).
    std::complex<double> m_ComplexAmplitude;
    /// Travel time as the file gives it (s).
    std::complex<double> m_Delay;
    /// Ray angle at the source (degrees).
    double m_SourceAngle = 0;
    /// Ray angle at the receiver (degrees).
    double m_ReceiverAngle = 0;
    std::int32_t m_NumSurfaceBounces = 0;
    std::int32_t m_NumBottomBounces = 0;
};

/// Whether the pressure field of a shade file is finite numbers throughout. The file is records of
/// the length its first 4-byte word gives (in words); record 2 holds the counts (frequencies,
/// bearings, source x and y, source depths, receiver depths, ranges) and the field follows from
/// record 10, one record of single-precision complex values a range for each bearing, source depth
/// and receiver depth. Empty when the bytes do not hold that layout.
std::optional<bool> ShadeFieldFinite(std::span<const std::uint8_t> bytes);

/// What the field of a shade file holds: finite numbers throughout, and zero at every receiver.
struct SShadeFieldSummary
{
    bool m_bFinite = true;
    bool m_bAllZero = true;
};
/// The field of a shade file read as ShadeFieldFinite reads it; empty when the bytes do not hold that
/// layout. A value that is not finite ends the reading (m_bFinite and m_bAllZero false).
std::optional<SShadeFieldSummary> ShadeFieldSummary(std::span<const std::uint8_t> bytes);
/// The length in bytes of the shade file whose header (records 0 to 2) the bytes begin with: ten records
/// and the field's; empty when they do not begin with that header.
std::optional<std::uint64_t> ShadeFileLength(std::span<const std::uint8_t> bytes);

class Bellhop : public Propagation
{
public:
    /// Base defaults, hat beams in Cartesian coordinates, and the executable looked up (FindBellhop).
    Bellhop();
    ~Bellhop() override;

    std::string Name() const override { return "Bellhop"; }
    bool SupportsRayTracing() const override { return true; }
    /// Bellhop spreads its beams evenly from the fan's minimum to its maximum: round((max - min) /
    /// inc) + 1 beams, the step nearest the configured one. The environment file passes this count.
    double FanRayCount() const override;
    /// Bellhop's own file beside `fileName`: the binary shade file "<base>.shd" of a transmission-loss
    /// run, the ray file "<base>.ray" of a ray trace.
    std::string ResultFile(const std::string& fileName, bool ray) const override;
    /// True once the executable has been found.
    bool ModelInit() override;
    /// Ray run: writes "<base>.env", "<base>.brc" and "<base>.bty" and runs Bellhop, which leaves
    /// "<base>.ray".
    bool RayTrajectory(const std::string& fileName,
                       const std::shared_ptr<const Projector>& projector) override;
    /// Transmission-loss run: writes "<base>.env", "<base>.brc" and "<base>.bty" and runs Bellhop, which
    /// leaves "<base>.shd". Receivers over the range grid at the receiver depth (dimension 1), at the
    /// depth rows of the water column (2) or at 1000 depths from the surface to the floor (3).
    bool ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                   const std::shared_ptr<const Projector>& projector, double receiverDepth) override;
    /// Range-by-depth table over the range grid and the depth rows of the water column.
    bool ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table) override;
    /// One-cell table of the arrivals between two points.
    bool ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                          Eigenrays* table) override;
    /// One-row table at the given depth over the range grid; the target position is not used.
    bool ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target, Length depth,
                                Eigenrays* table) override;
    /// One-row tables 5 cm above the deepest floor and 5 cm below the surface; the receiver is not used.
    bool ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                      Eigenrays* bottomTable, Eigenrays* surfaceTable) override;

    /// The executable a run will start: the absolute path of "bellhop.exe" in the working folder, else of
    /// "bellhop.exe" in the folder named by BELLHOP_PATH. A candidate that is not a regular file with the
    /// run permission for this user (a folder, a file without the run bit) is passed over with a note.
    /// Empty, with an error naming the places looked in, when neither serves. Does nothing but look and,
    /// with `log`, log.
    static std::string FindBellhop(bool log = true);
    /// The program's file name, looked for in the working folder and in BELLHOP_PATH.
    static constexpr const char* kExecutableName = "bellhop.exe";
    const std::string& Executable() const { return m_Executable; }
    /// True when a source at this depth (m) lies strictly between the surface and the floor at the
    /// source's range, where Bellhop can place it; otherwise an error naming sonars.projector.position.
    /// Needs the grid (Init).
    bool SourceInWater(double depth) const;
    /// Stores the value without check; always true.
    bool SetBeamType(eBellhopBeams type);
    eBellhopBeams BeamType() const { return m_BeamType; }

    /// Wall-clock seconds one run of the program may take before it is ended (and the run fails with
    /// "Bellhop - ended after {} s, its time limit (propagation.bellhop.time_limit)"): generous, one
    /// hour, unless set.
    static constexpr double kDefaultTimeLimit = 3600.0;
    void SetTimeLimit(double seconds) { m_TimeLimit = seconds; }
    double TimeLimit() const { return m_TimeLimit; }

    /// Integration steps one run may ask of the program: every beam of the fan stepped by the range step
    /// over the ray box (1.01 times the maximum range).
    static constexpr double kMaxIntegrationSteps = 1.0e9;
    /// The integration step written for the program: the range step, at most the ray box.
    double IntegrationStep() const;
    /// True when the fan and the range axis ask at most kMaxIntegrationSteps steps; otherwise the error
    /// naming the keys.
    bool IntegrationStepsFit() const;
    /// True when the fan holds fewer than a million beams; otherwise the error naming the fan's keys.
    bool FanFits() const;
    /// Bellhop's run-type line: quote, run letter, beam code, then a comment naming the run. Empty with
    /// an error for a transmission-loss kind or a run type out of range.
    std::string CreateRunLine(eTLCalcType kind, eBellhopRunType run);
    /// As above with kind 0; the transmission-loss run has no line of its own here (error, empty).
    std::string CreateRunLine(eBellhopRunType run);
    /// Writes the bottom's reflection table at frequency index 0: 901 grazing angles from 0 to 90 degrees.
    bool CreateBrcFile(const std::string& fileName);
    /// Scans a print file for a fatal error before its timing line.
    bool CheckPrtFile(const std::string& fileName) const;
    /// True when no file of this name exists; else an error and false.
    bool CreateEnvFile(const std::string& fileName);
    /// Runs the executable on a fresh temporary base name and removes its files again; always true.
    bool RunBellhop(const std::string& fileName);

    /// The shared eigenray run: source, receiver ranges (m; two values stand for the range grid from the
    /// first by the range step, trunc(span / step) + 1 ranges), receiver depths (m), rays kept per cell.
    bool ComputeEigenraysInternal(const Eigen::Vector3d& source, const std::vector<double>& ranges,
                                  const std::vector<double>& depths, std::uint32_t maxRays, Eigenrays* table);
    /// Reads a binary arrivals file, receiver ranges as 64-bit values (32-bit with the flag). Without the
    /// flag a file that does not read is read once more with 32-bit ranges; when that fails too, the
    /// failure of the reading that got further into the file is reported, naming the file `shownName`
    /// when given.
    bool ReadArrivalFileBinaryInternal(const std::string& fileName, bool singleRanges,
                                       const std::string& shownName = {});
    bool ReadArrivalFileBinary(const std::string& fileName);
    bool ReadArrivalFile(const std::string& fileName);
    /// Not supported: a normal entry and false.
    bool ReadArrivalFileASCII(const std::string& fileName);
    /// Parses the bytes of a binary arrivals file; on failure false with its text in `failure` and the
    /// members unchanged. Counts are checked against the bytes left before anything is allocated.
    /// `reached`, when given, receives the offset where a failed reading stopped.
    bool ParseArrivals(std::span<const std::uint8_t> bytes, bool singleRanges, std::string& failure,
                       std::uint64_t* reached = nullptr);
    /// Fills the table from the arrivals of the first source depth, dropping arrivals beyond the bounce
    /// limits, merging the arrivals of one path (MergeArrivals) and keeping the strongest maxRays per cell;
    /// the range axis runs from the range minimum by the range step, the depth axis from the top of the water
    /// column by the depth step.
    bool ConvertArrivalsToEigenrays(Eigenrays* table, const Eigen::Vector3d& source, std::uint32_t maxRays,
                                    double frequency);
    /// Arrivals of one receiver that are one path merged into one: the same surface and bottom bounce
    /// counts, and delays less than a tenth of a period of the frequency apart or launch angles no more
    /// than one fan step (degrees) apart (the beams that bracket the receiver). Their complex amplitudes
    /// are added, delay and angles weighted by amplitude. The paths keep the order of their first
    /// arrival; a frequency or step not above 0 leaves that test out.
    static std::vector<SEigenRayBellhop> MergeArrivals(const std::vector<SEigenRayBellhop>& arrivals,
                                                       double frequency, double fanStep);
    /// One arrival as an eigenray at range r and depth z in water of speed c.
    SEigenray ConvertERStruct(double r, double z, double c, const SEigenRayBellhop& arrival,
                              const Eigen::Vector3d& source, double frequency) const;

    // What the last arrivals file held.
    std::int32_t NumSourceDepths() const { return m_NumSourceDepths; }
    std::int32_t NumReceiverDepths() const { return m_NumReceiverDepths; }
    std::int32_t NumReceiverRanges() const { return m_NumReceiverRanges; }
    double ArrivalFreq() const { return m_ArrivalFreq; }
    const std::vector<float>& SourceDepths() const { return m_SourceDepths; }
    const std::vector<float>& ReceiverDepths() const { return m_ReceiverDepths; }
    const std::vector<double>& ReceiverRanges() const { return m_ReceiverRanges; }
    const std::vector<std::int32_t>& NumArrivals() const { return m_NumArrivals; }
    const std::vector<std::vector<SEigenRayBellhop>>& Arrivals() const { return m_Arrivals; }

private:
    /// True when the shade file Bellhop made (`made`) holds a field of finite numbers that is not zero at
    /// every receiver; otherwise the error entry naming the output `name`, and false. A file cut short
    /// where the disc has no room for the rest of it is said with the system's reason.
    static bool ShadeFileUsable(const std::string& made, const std::string& name);

    /// Receiver positions of a run as the environment file lists them.
    struct SReceivers
    {
        /// One range, or the first and last of numRanges evenly spaced ranges (rangePair).
        double firstRange = 0;
        double lastRange = 0;
        std::uint64_t numRanges = 1;
        bool rangePair = false;
        /// Every depth, or (with numDepths above the list's size) the first and last of numDepths
        /// evenly spaced depths.
        std::vector<double> depths;
        std::uint64_t numDepths = 0;
    };

    /// Checks the fan and the grid's edge, then runs Bellhop in a folder of its own beside the output
    /// (os::RunFolder) on a short file root: writes the inputs through `writeInputs(root)`, runs the
    /// program there, checks its exit, its output file and print file (a failed print file of an arrivals
    /// run also reports the run as failed) and the result through `checkResult(made file)`. When all
    /// passed, the inputs, the report and the result are moved into place as "<base>.env", ".bty",
    /// ".brc", ".prt" and "<base><outputExtension>"; otherwise no result lands, and the report and inputs
    /// are kept for diagnosis when Bellhop wrote a report.
    template <typename WriteInputs, typename CheckResult>
    bool Run(const std::string& base, const std::string& outputExtension, WriteInputs&& writeInputs,
             CheckResult&& checkResult);
    /// The lines of an environment file from the first through the sound-speed profile, which is written
    /// down to the floor's deepest depth and closed there; with `volumeAttenuation` the top options add
    /// Francois-Garrison volume attenuation.
    std::string EnvHead(const std::string& title, bool volumeAttenuation) const;
    /// The lines after the receiver lists: run line, fan and integrator box.
    std::string EnvTail(const std::string& runLine) const;
    /// The receiver depth and range lines.
    std::string ReceiverLines(const SReceivers& receivers) const;
    /// The floor's range profile as (range, depth) points in metres: the grid's profile as prepared for
    /// the propagation range, no deeper than the deepest depth the environment file gives.
    std::vector<std::pair<double, double>> FloorProfile() const;
    /// Whether every point of the floor's range profile has the same depth.
    bool FloorIsFlat() const;
    /// Writes "<base>.brc" (the bottom model's reflection table) and, when asked, "<base>.bty" (the
    /// floor's range profile).
    bool WriteFloorFiles(const std::string& base, bool bathymetry);
    /// The receivers of a transmission-loss run: the range grid, and by dimension one depth (1), the depth
    /// rows of the water column (2) or 1000 depths from the surface to the floor (3).
    bool TLReceivers(std::uint32_t dimension, double receiverDepth, SReceivers& receivers) const;
    /// The transmission-loss or ray run on the base of the file name.
    bool RunTLOrRay(const std::string& fileName, const std::shared_ptr<const Projector>& projector, bool ray,
                    eTLCalcType kind, std::uint32_t dimension, double receiverDepth);
    /// Writes the transmission-loss or ray environment file and the floor files beside it.
    bool WriteTLOrRayEnv(const std::string& base, bool ray, eTLCalcType kind, double sourceDepth,
                         const SReceivers& receivers);
    /// Writes the eigenray environment file and the floor files beside it.
    bool WriteEigenrayEnv(const std::string& base, double sourceDepth, const SReceivers& receivers);
    /// The grid was given by Init; an error otherwise.
    bool Ready() const;
    double Frequency() const;

    bool m_bModelInit = false;
    double m_TimeLimit = kDefaultTimeLimit;
    std::string m_Executable;
    std::int32_t m_NumSourceDepths = 0;
    std::int32_t m_NumReceiverDepths = 0;
    std::int32_t m_NumReceiverRanges = 0;
    double m_ArrivalFreq = 0;
    std::vector<float> m_SourceDepths;
    std::vector<float> m_ReceiverDepths;
    std::vector<double> m_ReceiverRanges;
    std::vector<std::int32_t> m_NumArrivals;
    std::vector<std::vector<SEigenRayBellhop>> m_Arrivals;
    eBellhopBeams m_BeamType = eHatCartesian;
};

} // namespace talv::prop
