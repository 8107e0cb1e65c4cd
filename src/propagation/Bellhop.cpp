#include "propagation/Bellhop.h"

#include "core/Console.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "core/SystemReason.h"
#include "core/os/OS.h"
#include "environment/Bottom.h"
#include "environment/FakeGrid.h"
#include "platform/Transducer.h"
#include "propagation/BellhopPrint.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

namespace talv::prop
{

namespace
{
constexpr const char* kEigenrayBase = "Bellhop-Eigenray";
// Receivers of the eigenray runs keep this far from the surface and the floor.
constexpr double kBoundaryGap = 0.05;
// Bellhop's arrivals file never holds more arrivals in one cell.
constexpr std::int32_t kMaxArrivalsPerCell = 200;
// Receiver depths of a three-dimensional transmission-loss run (and of the ray run's unused list), from
// the surface to the floor.
constexpr std::uint64_t kTL3DDepths = 1000;
// A fan with more beams than this comes from an absurd angle step.
constexpr double kMaxBeams = 1e6;
constexpr double kDegToRad = std::numbers::pi / 180.0;

// The short file root Bellhop is given in its run folder: far below the 80 characters it keeps.
constexpr const char* kRunRoot = "run";
// Bellhop's inputs and its report, as they are moved into place.
constexpr const char* kInputAndReportExtensions[] = {".env", ".bty", ".brc", ".prt"};

// A failed run's result is never moved into place: an earlier result of that name stays as it was. When
// Bellhop wrote a report, the report and the inputs it read are kept under the output's names for
// diagnosis, named in one log line.
void KeepForDiagnosis(const os::RunFolder& folder, const std::string& base,
                      const std::string& resultExtension)
{
    std::string kept;
    if (folder.Holds(std::string(kRunRoot) + ".prt"))
    {
        for (const char* extension : kInputAndReportExtensions)
        {
            const std::string made = kRunRoot + std::string(extension);
            if (folder.Holds(made) && MoveIntoPlace(folder.File(made), base + extension))
            {
                kept += (kept.empty() ? "" : ", ") + base + extension;
            }
        }
    }
    LogEntryFmt("Bellhop - {}{} of the failed run is not written (an earlier file of that name is left as it "
                "was); kept for diagnosis: {}",
                base, resultExtension, kept.empty() ? "nothing" : kept);
}

// A count with its noun, singular for one: "1 source depth", "3 source depths".
std::string Counted(std::uint64_t count, const char* noun)
{
    return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// Points of an axis: "1 depth at 30 m" or "101 depths from 0 m to 100 m".
std::string AxisPoints(std::uint64_t count, const char* noun, double first, double last)
{
    return count == 1 ? fmt::format("1 {} at {} m", noun, first)
                      : fmt::format("{} from {} m to {} m", Counted(count, noun), first, last);
}

// Numbers in the stream's default form: six significant digits, the shorter of fixed and exponent form.
class EnvText
{
public:
    EnvText() { m_Out.imbue(std::locale::classic()); }
    template <typename T> EnvText& operator<<(const T& value)
    {
        m_Out << value;
        return *this;
    }
    std::string str() const { return m_Out.str(); }

private:
    std::ostringstream m_Out;
};

bool WriteTextFile(const std::string& fileName, const std::string& text)
{
    int error = 0;
    if (WriteWholeFile(fileName, text, &error))
        return true;
    LogErrorFmt("{}", RefusedText(fmt::format("Could not create Bellhop file {}", fileName), error));
    return false;
}

// Fortran sequential records: each record's contents stand between two 4-byte length markers that
// give the contents' length. A record whose markers disagree, or that the bytes do not hold, ends
// the reading.
class RecordReader
{
public:
    explicit RecordReader(std::span<const std::uint8_t> bytes) : m_Bytes(bytes) {}

    /// The next record's contents.
    bool Next(std::span<const std::uint8_t>& record)
    {
        std::int32_t lead = 0;
        if (!Int(m_Pos, lead) || lead < 0)
        {
            return false;
        }
        const std::uint64_t length = static_cast<std::uint32_t>(lead);
        if (length + 8 > Remaining())
        {
            return false;
        }
        std::int32_t trail = 0;
        Int(m_Pos + 4 + length, trail);
        if (trail != lead)
        {
            return false;
        }
        record = m_Bytes.subspan(static_cast<std::size_t>(m_Pos + 4), static_cast<std::size_t>(length));
        m_Pos += length + 8;
        return true;
    }
    std::uint64_t Remaining() const { return m_Bytes.size() - m_Pos; }
    std::uint64_t Position() const { return m_Pos; }

private:
    bool Int(std::uint64_t at, std::int32_t& value) const
    {
        if (at + 4 > m_Bytes.size())
        {
            return false;
        }
        std::memcpy(&value, m_Bytes.data() + at, 4);
        return true;
    }

    std::span<const std::uint8_t> m_Bytes;
    std::uint64_t m_Pos = 0;
};

// Value i of type T in a record (the caller has checked the record's length).
template <typename T> T ValueAt(std::span<const std::uint8_t> record, std::uint64_t offset)
{
    T value{};
    std::memcpy(&value, record.data() + offset, sizeof(T));
    return value;
}

// A record made of a count and that many values of type T; false when the count is below 1 (`tooFew`)
// or the record does not hold exactly that many finite values (`unreadable`).
template <typename T, typename Out>
bool CountedList(RecordReader& in, std::vector<Out>& values, std::int32_t& count, const char* tooFew,
                 const char* unreadable, std::string& failure)
{
    std::span<const std::uint8_t> record;
    if (!in.Next(record) || record.size() < 4)
    {
        failure = unreadable;
        return false;
    }
    count = ValueAt<std::int32_t>(record, 0);
    if (count < 1)
    {
        failure = tooFew;
        return false;
    }
    // The record's length bounds the count before anything is allocated.
    if (record.size() != 4 + sizeof(T) * static_cast<std::uint64_t>(count))
    {
        failure = unreadable;
        return false;
    }
    values.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const T v = ValueAt<T>(record, 4 + sizeof(T) * i);
        if (!std::isfinite(v))
        {
            failure = unreadable;
            return false;
        }
        values[i] = static_cast<Out>(v);
    }
    return true;
}

// A count stored as a real, rounded to the nearest integer; false when it is not finite or beyond the
// 32-bit range.
bool RoundedCount(float v, std::int32_t& out)
{
    const double r = std::round(static_cast<double>(v));
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
    {
        return false;
    }
    out = static_cast<std::int32_t>(r);
    return true;
}

// The run letter of each run type, and the two pieces of each beam type.
struct SBeamPieces
{
    const char* code;
    const char* comment;
};

constexpr SBeamPieces kBeamPieces[] = {
    {"G   '        ", ", geometric hat beams in Cartesian coordinates, default x 3"},
    {"g   '        ", ", geometric hat beams in ray-centered coordinates, default x 3"},
    {"B   '        ", ", geometric Gaussian beams, default x 3"},
};
} // namespace

std::optional<bool> ShadeFieldFinite(std::span<const std::uint8_t> bytes)
{
    const std::optional<SShadeFieldSummary> summary = ShadeFieldSummary(bytes);
    return summary ? std::optional<bool>(summary->m_bFinite) : std::nullopt;
}

namespace
{
// Where a shade file's field lies, as its header announces it.
struct SShadeLayout
{
    std::uint64_t m_Record = 0; // bytes a record
    std::uint64_t m_Fields = 0; // records of the field, from record 10
    std::uint64_t m_Ranges = 0; // complex values a field record
};

std::optional<SShadeLayout> ShadeLayout(std::span<const std::uint8_t> bytes)
{
    const auto word = [&bytes](std::uint64_t at, std::int32_t& value)
    {
        if (at > bytes.size() || bytes.size() - at < sizeof(value))
            return false;
        std::memcpy(&value, bytes.data() + at, sizeof(value));
        return true;
    };
    std::int32_t words = 0;
    // Record 0 holds the record length and an 80-character title.
    if (!word(0, words) || words < 21)
        return std::nullopt;
    SShadeLayout layout;
    layout.m_Record = 4 * static_cast<std::uint64_t>(words);
    std::array<std::int32_t, 7> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i)
    {
        if (!word(2 * layout.m_Record + 4 * i, counts[i]) || counts[i] < 0)
            return std::nullopt;
    }
    layout.m_Ranges = static_cast<std::uint64_t>(counts[6]);
    // Bearings x source depths x receiver depths records, each of `ranges` complex values.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(counts[1]), static_cast<std::uint64_t>(counts[4]),
                               &layout.m_Fields) ||
        __builtin_mul_overflow(layout.m_Fields, static_cast<std::uint64_t>(counts[5]), &layout.m_Fields) ||
        8 * layout.m_Ranges > layout.m_Record ||
        layout.m_Fields > std::numeric_limits<std::uint64_t>::max() / layout.m_Record - 10)
        return std::nullopt;
    return layout;
}
} // namespace

std::optional<std::uint64_t> ShadeFileLength(std::span<const std::uint8_t> bytes)
{
    const std::optional<SShadeLayout> layout = ShadeLayout(bytes);
    return layout ? std::optional<std::uint64_t>((10 + layout->m_Fields) * layout->m_Record) : std::nullopt;
}

std::optional<SShadeFieldSummary> ShadeFieldSummary(std::span<const std::uint8_t> bytes)
{
    const std::optional<SShadeLayout> layout = ShadeLayout(bytes);
    if (!layout || layout->m_Fields > bytes.size() / layout->m_Record ||
        bytes.size() / layout->m_Record - layout->m_Fields < 10)
        return std::nullopt;
    const std::uint64_t record = layout->m_Record;
    const std::uint64_t fields = layout->m_Fields;
    const std::uint64_t ranges = layout->m_Ranges;
    const auto word = [&bytes](std::uint64_t at, float& value)
    { std::memcpy(&value, bytes.data() + at, sizeof(value)); };
    SShadeFieldSummary summary;
    for (std::uint64_t f = 0; f < fields; ++f)
    {
        for (std::uint64_t k = 0; k < 2 * ranges; ++k)
        {
            float value = 0;
            word((10 + f) * record + 4 * k, value);
            if (!std::isfinite(value))
            {
                summary.m_bFinite = false;
                summary.m_bAllZero = false;
                return summary;
            }
            summary.m_bAllZero = summary.m_bAllZero && value == 0.0f;
        }
    }
    return summary;
}

Bellhop::Bellhop()
{
    // The search reports a missing program itself, once.
    m_Executable = FindBellhop();
    m_bModelInit = !m_Executable.empty();
}

Bellhop::~Bellhop() = default;

bool Bellhop::ModelInit()
{
    return m_bModelInit;
}

std::string Bellhop::FindBellhop(bool log)
{
    // The absolute form is run, so the program is never looked up on PATH instead. A candidate that is
    // not a regular file this user may run (a folder, a file without the run bit) is passed over with a
    // note, and the next place is looked in.
    const auto note = [log](const std::string& text)
    {
        if (log)
            LogEntryFmt("{}", text);
    };
    const auto usable = [&](const std::string& candidate, const char* where)
    {
        const std::string why = os::WhyNotRunnable(candidate);
        if (why.empty())
            return true;
        if (why != "does not exist")
            note(fmt::format("Bellhop - {} ({}) {}; passed over", candidate, where, why));
        return false;
    };
    std::error_code ec;
    std::string path;
    const char* folder = std::getenv("BELLHOP_PATH");
    const bool named = folder != nullptr && *folder != '\0';
    const std::string namedFolder =
        named ? std::filesystem::absolute(PathFromName(folder), ec).string() : std::string();
    if (usable(kExecutableName, "in the working folder"))
    {
        path = std::filesystem::absolute(kExecutableName, ec).string();
    }
    else if (named)
    {
        const std::string candidate = AppendFileToFolder(folder, kExecutableName);
        if (usable(candidate, "in BELLHOP_PATH"))
        {
            path = std::filesystem::absolute(PathFromName(candidate), ec).string();
        }
    }
    if (!path.empty())
    {
        note(fmt::format("Bellhop - Using executable {}", path));
        return path;
    }
    if (!log)
    {
        return path;
    }
    // Where it looked, so that the user knows which folder to name.
    const std::string here = std::filesystem::current_path(ec).string();
    if (named)
    {
        std::string notFolder;
        if (std::filesystem::exists(PathFromName(folder), ec) &&
            !std::filesystem::is_directory(PathFromName(folder), ec))
        {
            notFolder =
                fmt::format("; BELLHOP_PATH names the file {}, but it must name the folder that holds {}",
                            namedFolder, kExecutableName);
        }
        LogErrorFmt("Bellhop - Could not locate the Bellhop executable! No {} in the working folder {} or in "
                    "{} (BELLHOP_PATH){}",
                    kExecutableName, here, namedFolder, notFolder);
    }
    else
    {
        LogErrorFmt("Bellhop - Could not locate the Bellhop executable! No {} in the working folder {}, and "
                    "BELLHOP_PATH, the folder looked in next, is not set (BELLHOP_PATH)",
                    kExecutableName, here);
    }
    return path;
}

bool Bellhop::SourceInWater(double depth) const
{
    if (!Ready())
    {
        return false;
    }
    // Bellhop places a source strictly inside the water: one on or beyond the surface or the floor it
    // moves onto the boundary, where its field is zero at every receiver.
    const double surface = m_Grid->SurfaceDepth(0.0);
    const double floor = std::min(m_Grid->BottomDepth(0.0), m_Grid->ZBtmMax());
    if (depth > surface && depth < floor)
    {
        return true;
    }
    LogErrorFmt("Bellhop - the projector at depth {} m is not in the water: Bellhop needs a source below the "
                "surface at {} m and above the floor at {} m (sonars.projector.position)",
                depth, surface, floor);
    return false;
}

double Bellhop::IntegrationStep() const
{
    return std::min(m_RangeInc, (m_RangeMax + m_RangeMax / 100));
}

bool Bellhop::IntegrationStepsFit() const
{
    const double beams = std::floor((m_AngMax.deg() - m_AngMin.deg()) / m_AngInc.deg()) + 1.0;
    const double steps = beams * std::ceil((m_RangeMax + m_RangeMax / 100) / IntegrationStep());
    if (steps <= kMaxIntegrationSteps)
    {
        return true;
    }
    LogErrorFmt("Bellhop - {} beams over {} m in steps of {} m take {} integration steps; at most {} "
                "(propagation.angle_inc, propagation.range_max, propagation.range_inc)",
                CountText(beams), MeasureText(m_RangeMax), MeasureText(IntegrationStep()), CountText(steps),
                CountText(kMaxIntegrationSteps));
    return false;
}

bool Bellhop::FanFits() const
{
    // The span either way round: a fan given from its maximum is turned before the run.
    if (std::abs(m_AngMax.deg() - m_AngMin.deg()) / m_AngInc.deg() < kMaxBeams)
    {
        return true;
    }
    LogErrorFmt("Bellhop - Too many beams in the fan ({} to {} degrees in steps of {}); fewer than {} "
                "(propagation.angle_min, propagation.angle_max, propagation.angle_inc)",
                MeasureText(m_AngMin.deg()), MeasureText(m_AngMax.deg()), MeasureText(m_AngInc.deg()),
                CountText(kMaxBeams));
    return false;
}

bool Bellhop::SetBeamType(eBellhopBeams type)
{
    m_BeamType = type;
    return true;
}

std::string Bellhop::CreateRunLine(eTLCalcType kind, eBellhopRunType run)
{
    static constexpr const char* kRunNames[] = {"TL", "Ray", "Arrival"};
    if (run == eRunTL && static_cast<std::uint32_t>(kind) > 2)
    {
        LogErrorFmt("Bellhop - Invalid TL calculation type");
        return {};
    }
    if (static_cast<std::uint32_t>(run) > 2)
    {
        LogErrorFmt("Bellhop - Invalid calculation type");
        return {};
    }
    std::string letter;
    switch (run)
    {
    case eRunTL:
        letter = std::string(1, "CIS"[static_cast<std::size_t>(kind)]);
        break;
    case eRunRay:
        letter = "R";
        break;
    default:
        letter = "a";
        break;
    }
    const auto beam = static_cast<std::uint32_t>(m_BeamType);
    if (beam < 1 || beam > 3)
    {
        // Other beam values leave Bellhop its own default beam.
        return fmt::format("'{}' ! {}", letter, kRunNames[run]);
    }
    const SBeamPieces& pieces = kBeamPieces[beam - 1];
    return fmt::format("'{}{} ! {}{}", letter, pieces.code, kRunNames[run], pieces.comment);
}

std::string Bellhop::CreateRunLine(eBellhopRunType run)
{
    if (run == eRunTL)
    {
        LogErrorFmt("Bellhop - Invalid TL calculation type");
        return {};
    }
    return CreateRunLine(eTLCoherent, run);
}

bool Bellhop::CreateBrcFile(const std::string& fileName)
{
    if (!m_Bottom)
    {
        LogErrorFmt("Bellhop - Model used before initialization");
        return false;
    }
    constexpr int kNumAngles = 901;
    std::string text = fmt::format("{}\n", kNumAngles);
    for (int i = 0; i < kNumAngles; ++i)
    {
        const double theta = i * 0.1 + 0.0;
        const std::complex<double> r = m_Bottom->Reflection(0, Angle(theta));
        text += fmt::format("{} {} {}\n", theta, std::abs(r),
                            std::atan2(r.imag(), r.real()) * 180.0 / std::numbers::pi);
    }
    return WriteTextFile(fileName, text);
}

bool Bellhop::CheckPrtFile(const std::string& fileName) const
{
    return prop::CheckPrtFile(fileName);
}

bool Bellhop::CreateEnvFile(const std::string& fileName)
{
    if (FileExists(fileName))
    {
        LogErrorFmt("Bellhop - Temporary env file already exists");
        return false;
    }
    return true;
}

bool Bellhop::RunBellhop(const std::string& fileName)
{
    (void)fileName;
    // A trial start in a folder of its own in the system's temporary folder, removed with what the
    // program left there.
    std::error_code ec;
    const os::RunFolder folder(std::filesystem::temp_directory_path(ec).string(), "Bellhop", "bellhop");
    if (!folder.Made())
    {
        return true;
    }
    talv::ConsolePrint("Temporary folder: {}\n", folder.Path());
    if (m_Executable.empty())
    {
        LogErrorFmt("Bellhop - Could not locate the Bellhop executable!");
    }
    else
    {
        std::string output;
        os::RunExternalIn({m_Executable, kRunRoot}, folder.Path(), m_TimeLimit, output);
    }
    return true;
}

bool Bellhop::Ready() const
{
    if (!m_Grid || !m_Bottom)
    {
        LogErrorFmt("Bellhop - Model used before initialization");
        return false;
    }
    return true;
}

double Bellhop::Frequency() const
{
    return m_Grid->FreqVec().empty() ? 0.0 : m_Grid->FreqVec().front();
}

template <typename WriteInputs, typename CheckResult>
bool Bellhop::Run(const std::string& base, const std::string& outputExtension, WriteInputs&& writeInputs,
                  CheckResult&& checkResult)
{
    if (!Ready())
    {
        return false;
    }
    CheckAngles();
    if (!(m_RangeMax < m_Grid->RangeMax()))
    {
        LogErrorFmt("Bellhop - Attempt to propagate past grid: {}m > {}m", m_RangeMax, m_Grid->RangeMax());
        return false;
    }
    if (!CountRanges())
    {
        return false;
    }
    if (!IntegrationStepsFit() || !FanFits())
    {
        return false;
    }
    if (m_Executable.empty())
    {
        LogErrorFmt("Bellhop - Could not locate the Bellhop executable!");
        return false;
    }
    // Bellhop works in a folder of its own beside the output, on a short relative file root: it reads no
    // other run's inputs, writes nothing outside the folder, and never meets its 80-character limit on
    // file roots. What it made is moved into place under the output's names when it ended well.
    const std::filesystem::path target = OutputTarget(base + outputExtension);
    const os::RunFolder folder(target.parent_path().string(), PathFromName(base).filename().string(),
                               "bellhop");
    if (!folder.Made())
    {
        return false;
    }
    const std::string root = kRunRoot;
    // Bellhop's inputs, report and result, removed by name with its folder.
    for (const char* extension : kInputAndReportExtensions)
        folder.Expect(root + extension);
    folder.Expect(root + outputExtension);
    Progress::SetIsBusy(true);
    if (!writeInputs(folder.File(root)))
    {
        Progress::SetIsBusy(false);
        return false;
    }

    // The program and the file root go to the program as two arguments: no shell reads them.
    Logger::Instance().Log(eLogType::Normal, "Run line for Bellhop:",
                           fmt::format("\"{}\" {} (in {})", m_Executable, root, folder.Path()));
    std::string output;
    const os::SExternalRun run = os::RunExternalIn({m_Executable, root}, folder.Path(), m_TimeLimit, output);
    Progress::SetIsBusy(false);
    const std::string result = root + outputExtension;
    bool good = false;
    if (run.m_bTimedOut)
    {
        LogErrorFmt("Bellhop - ended after {} s, its time limit (propagation.bellhop.time_limit)",
                    m_TimeLimit);
    }
    else if (!run.m_bSucceeded)
    {
        LogErrorFmt("Bellhop - Error running Bellhop: {} {}", m_Executable, run.m_Failure);
    }
    else if (!folder.Holds(result))
    {
        LogErrorFmt("Bellhop - Error running Bellhop: it ended well but wrote no {} file", outputExtension);
    }
    else if (!CheckPrtFile(folder.File(root + ".prt")))
    {
        if (outputExtension == ".arr")
        {
            LogErrorFmt("Bellhop - Error running Bellhop");
        }
    }
    else
    {
        good = checkResult(folder.File(result));
    }
    if (!good)
    {
        KeepForDiagnosis(folder, base, outputExtension);
        return false;
    }
    // The inputs and the report first, the result last: the result lands only when the rest has.
    for (const char* extension : kInputAndReportExtensions)
    {
        if (folder.Holds(root + extension) &&
            !CommitMadeFile(folder.File(root + extension), base + extension))
        {
            return false;
        }
    }
    return CommitMadeFile(folder.File(result), base + outputExtension);
}

std::string Bellhop::EnvHead(const std::string& title, bool volumeAttenuation) const
{
    const double zb = m_Grid->ZBtmMax();
    EnvText out;
    out << title << "\n";
    out << Frequency() << " ! Frequency (Hz)\n";
    out << "1 ! Number of media (ignored)\n";
    if (volumeAttenuation)
    {
        // Francois-Garrison absorption of the water the grid's own absorption describes, evaluated at
        // the middle of the water column.
        out << "'CVFF' ! Top / SSP options, Francois-Garrison volume attenuation\n";
        out << Grid::kWaterTemperature << " " << Grid::kWaterSalinity << " " << Grid::kWaterPH << " "
            << (m_Grid->ZSrfMin() + zb) / 2 << " ! T (C), S (ppt), pH, z_bar (m)\n";
    }
    else
    {
        out << "'CVF' ! Top / SSP options\n";
    }
    out << "500 0.0 " << zb << " ! 5 - sound speed profile: NMesh, sigma, Z\n";
    // Bellhop reads profile points until one reaches the floor depth and takes the next line for the
    // bottom options: the profile is written down to the floor and closed there, with the speed
    // interpolated at the floor when the profile reaches deeper and its last speed when it stops above.
    const std::size_t n = std::min(m_Grid->SspDepths().size(), m_Grid->SspSpeeds().size());
    bool closed = false;
    for (std::size_t i = 0; i < n && !closed; ++i)
    {
        const double z = m_Grid->SspDepths()[i].m();
        if (z > zb)
        {
            break;
        }
        out << z << " " << m_Grid->SspSpeeds()[i] << " /\n";
        closed = !(z < zb);
    }
    if (!closed)
    {
        out << zb << " " << m_Grid->SoundSpeed(0, zb) << " /\n";
    }
    return out.str();
}

double Bellhop::FanRayCount() const
{
    return std::round((m_AngMax.deg() - m_AngMin.deg()) / m_AngInc.deg()) + 1;
}

std::string Bellhop::ResultFile(const std::string& fileName, bool ray) const
{
    return RemoveExtension(fileName) + (ray ? ".ray" : ".shd");
}

std::string Bellhop::EnvTail(const std::string& runLine) const
{
    const double zb = m_Grid->ZBtmMax();
    // Run only after the fan was checked against kMaxBeams, so the count fits.
    const auto beams = static_cast<std::int64_t>(FanRayCount());
    EnvText out;
    out << runLine << "\n";
    out << beams << " ! Nalpha (# beams in elevation)\n";
    out << m_AngMin.deg() << " " << m_AngMax.deg() << " /       "
        << " ! alpha1, 2 (degrees) Elevation/declination angle fan\n";
    out << IntegrationStep() << " " << zb + zb / 100 << " " << (m_RangeMax + m_RangeMax / 100) / 1000
        << " ! Numerical integrator info: STEP (m), zBox (m), rBox (km)\n";
    return out.str();
}

std::vector<std::pair<double, double>> Bellhop::FloorProfile() const
{
    const double zb = m_Grid->ZBtmMax();
    // The profile the grid was prepared with (cut at the propagation range and continued flat to it)
    // when it has been prepared, else the profile as read.
    const bool cut =
        !m_Grid->BottomDepthsCut().empty() && m_Grid->BottomDepthsCut().size() == m_Grid->Ranges().size();
    const auto& ranges = cut ? m_Grid->Ranges() : m_Grid->BottomRanges();
    const auto& depths = cut ? m_Grid->BottomDepthsCut() : m_Grid->BottomDepths();
    const std::size_t n = std::min(ranges.size(), depths.size());
    std::vector<std::pair<double, double>> points;
    points.reserve(std::max<std::size_t>(n, 2));
    for (std::size_t i = 0; i < n; ++i)
    {
        // Bellhop refuses ranges that do not increase (the cut repeats a point lying at the propagation
        // range) and a floor below the deepest point of the sound-speed profile.
        if (!points.empty() && !(ranges[i].m() > points.back().first))
        {
            continue;
        }
        points.emplace_back(ranges[i].m(), std::min(depths[i].m(), zb));
    }
    if (points.size() < 2)
    {
        points = {{0.0, zb}, {m_Grid->RangeMax(), zb}};
    }
    return points;
}

bool Bellhop::FloorIsFlat() const
{
    const auto points = FloorProfile();
    return std::all_of(points.begin(), points.end(),
                       [&](const auto& p) { return p.second == points.front().second; });
}

bool Bellhop::WriteFloorFiles(const std::string& base, bool bathymetry)
{
    if (!CreateBrcFile(base + ".brc"))
    {
        return false;
    }
    if (!bathymetry)
    {
        return true;
    }
    std::vector<Length> ranges;
    std::vector<Length> depths;
    for (const auto& [r, z] : FloorProfile())
    {
        ranges.emplace_back(r);
        depths.emplace_back(z);
    }
    return Grid::WriteBellhopBottom(base + ".bty", ranges, depths);
}

bool Bellhop::TLReceivers(std::uint32_t dimension, double receiverDepth, SReceivers& receivers) const
{
    const double zt = m_Grid->ZSrfMin();
    const double zb = m_Grid->ZBtmMax();
    // Ranges from the range minimum by the range step, the last one on that grid at or before the
    // maximum.
    const auto count = CountRanges();
    if (!count)
    {
        return false;
    }
    receivers.numRanges = *count;
    receivers.firstRange = m_RangeMin;
    receivers.lastRange = m_RangeMin + static_cast<double>(*count - 1) * m_RangeInc;
    receivers.rangePair = *count > 1;
    receivers.depths.clear();
    receivers.numDepths = 0;
    if (dimension == 1)
    {
        if (!(receiverDepth >= zt && receiverDepth <= zb))
        {
            LogErrorFmt("Bellhop - Receiver depth {}m is outside the water column ({}m to {}m)",
                        receiverDepth, zt, zb);
            return false;
        }
        receivers.depths = {receiverDepth};
        receivers.numDepths = 1;
        return true;
    }
    if (dimension == 2)
    {
        // The depth step spread evenly over the water column, as the model's depth rows are.
        const auto numDepths = CountDepths(zt, zb);
        if (!numDepths)
        {
            return false;
        }
        receivers.numDepths = *numDepths;
    }
    else
    {
        receivers.numDepths = kTL3DDepths;
    }
    receivers.depths = {zt, zb};
    // Bellhop's transmission-loss file holds one single-precision complex value a receiver.
    const double bytes =
        static_cast<double>(receivers.numDepths) * static_cast<double>(receivers.numRanges) * 8.0;
    if (!(bytes <= kMaxWrittenFileBytes))
    {
        LogErrorFmt(
            "Bellhop - {} depths x {} ranges would write a transmission-loss file of {:.3g} bytes; at most "
            "{:.3g} bytes a file (propagation.depth_inc, propagation.range_max, propagation.range_inc)",
            receivers.numDepths, receivers.numRanges, bytes, kMaxWrittenFileBytes);
        return false;
    }
    return true;
}

bool Bellhop::WriteTLOrRayEnv(const std::string& base, bool ray, eTLCalcType kind, double sourceDepth,
                              const SReceivers& receivers)
{
    const std::string runLine = CreateRunLine(kind, ray ? eRunRay : eRunTL);
    if (runLine.empty())
    {
        return false;
    }
    if (!WriteFloorFiles(base, true))
    {
        return false;
    }
    EnvText out;
    out << EnvHead(ray ? "'TALVORIN Ray Run'" : "'TALVORIN TL Run'", m_bUseAttenuation);
    out << "'F~' 0.0 ! Bottom options (reflection coefficient file, bathymetry file)\n";
    out << "1 ! ** Start of Bellhop-specific parameters: Nsd - The number of source depths\n";
    out << sourceDepth << " / ! The source depth (m)\n";
    out << ReceiverLines(receivers);
    out << EnvTail(runLine);
    return WriteTextFile(base + ".env", out.str());
}

std::string Bellhop::ReceiverLines(const SReceivers& receivers) const
{
    EnvText out;
    const std::uint64_t numDepths = receivers.numDepths > 0 ? receivers.numDepths : receivers.depths.size();
    out << numDepths << "             "
        << " ! Nrd The number of receiver depths\n";
    if (receivers.depths.size() == 1)
    {
        out << receivers.depths.front() << "           ";
    }
    else
    {
        // The whole list, or its first and last value when Bellhop is to fill it evenly.
        for (std::size_t i = 0; i < receivers.depths.size(); ++i)
        {
            out << (i == 0 ? "" : " ") << receivers.depths[i];
        }
        out << (numDepths > receivers.depths.size() ? " /         " : " /");
    }
    out << " ! z coordinate of receivers (m)\n";
    out << receivers.numRanges << " "
        << " ! Number of receiver ranges\n";
    if (receivers.rangePair)
    {
        out << receivers.firstRange / 1000 << " " << receivers.lastRange / 1000 << " / ";
    }
    else
    {
        out << receivers.firstRange / 1000;
    }
    out << " ! Receiver ranges (km)\n";
    return out.str();
}

bool Bellhop::WriteEigenrayEnv(const std::string& base, double sourceDepth, const SReceivers& receivers)
{
    // The floor as the grid describes it: flat at the deepest depth, or its range profile.
    const bool flat = FloorIsFlat();
    if (!WriteFloorFiles(base, !flat))
    {
        return false;
    }
    EnvText out;
    out << EnvHead("'TALVORIN Eigenray Run'", false);
    out << (flat ? "'F_'" : "'F~'") << " 0.0 ! Bottom options (reflection coefficient file"
        << (flat ? ")\n" : ", bathymetry file)\n");
    out << "1 ! ** Start of Bellhop-specific parameters: Nsd - The number of source depths\n";
    out << sourceDepth << " / ! The source depth (m)\n";
    out << ReceiverLines(receivers);
    out << EnvTail(CreateRunLine(eTLCoherent, eRunArrival));
    return WriteTextFile(base + ".env", out.str());
}

bool Bellhop::RunTLOrRay(const std::string& fileName, const std::shared_ptr<const Projector>& projector,
                         bool ray, eTLCalcType kind, std::uint32_t dimension, double receiverDepth)
{
    if (!projector)
    {
        LogErrorFmt("Bellhop - No projector given");
        return false;
    }
    const std::string base = fileName.empty() ? std::string() : RemoveExtension(fileName);
    if (base.empty())
    {
        LogErrorFmt("Bellhop - No output file name given");
        return false;
    }
    if (!Ready())
    {
        return false;
    }
    const double sourceDepth = projector->Position().z();
    SReceivers receivers;
    if (ray)
    {
        // Rays do not use the receivers; the file lists the column and the range span.
        const auto count = CountRanges();
        if (!count)
        {
            return false;
        }
        receivers.numRanges = *count - 1;
        receivers.firstRange = m_RangeMin;
        receivers.lastRange = m_RangeMax;
        receivers.rangePair = true;
        receivers.numDepths = kTL3DDepths;
        receivers.depths = {m_Grid->ZSrfMin(), m_Grid->ZBtmMax()};
    }
    else if (!TLReceivers(dimension, receiverDepth, receivers))
    {
        return false;
    }
    const auto writeInputs = [&](const std::string& root)
    { return WriteTLOrRayEnv(root, ray, kind, sourceDepth, receivers); };
    const auto checkResult = [&](const std::string& made)
    { return ray || ShadeFileUsable(made, base + ".shd"); };
    if (!Run(base, ray ? ".ray" : ".shd", writeInputs, checkResult))
    {
        return false;
    }
    if (!ray)
    {
        LogEntryFmt(
            "Bellhop - Transmission loss at {} and {}",
            AxisPoints(receivers.numRanges, "range", receivers.firstRange, receivers.lastRange),
            AxisPoints(receivers.numDepths, "depth", receivers.depths.front(), receivers.depths.back()));
    }
    LogEntryFmt("Bellhop - Wrote its inputs {0}.env, {0}.brc and {0}.bty; Bellhop wrote its report {0}.prt "
                "and its result {1}",
                base, ResultFile(fileName, ray));
    LogEntryFmt("Bellhop succesfully ran");
    return true;
}

bool Bellhop::ShadeFileUsable(const std::string& made, const std::string& name)
{
    // Bellhop ends well and says so even when its field is not numbers (a receiver range it cannot
    // resolve), or is zero everywhere (a source it had to move onto a boundary): such a file must not
    // stand as a result.
    const std::vector<std::uint8_t> bytes = ReadFullBinaryFile(made);
    const std::optional<SShadeFieldSummary> summary = ShadeFieldSummary(bytes);
    if (summary && summary->m_bFinite && !summary->m_bAllZero)
    {
        return true;
    }
    if (!summary)
    {
        // Bellhop ends well on a full disc, its shade file cut short: the room left beside it tells. The
        // rest of the file its header announces, or any of it where even the header is cut.
        const std::optional<std::uint64_t> length = ShadeFileLength(bytes);
        const std::uint64_t missing = length && *length > bytes.size() ? *length - bytes.size() : 1;
        LogErrorFmt("Bellhop - {}", RefusedText(fmt::format("{} does not hold a shade file's field", name),
                                                NoRoomError(PathFromName(made).parent_path(), missing)));
        return false;
    }
    LogErrorFmt("Bellhop - {} {}", name,
                summary->m_bFinite ? "holds a field that is exactly zero at every receiver"
                                   : "holds pressures that are not finite numbers");
    return false;
}

bool Bellhop::ComputeTL(const std::string& fileName, std::uint32_t dimension, eTLCalcType kind,
                        const std::shared_ptr<const Projector>& projector, double receiverDepth)
{
    return RunTLOrRay(fileName, projector, false, kind, dimension, receiverDepth);
}

bool Bellhop::RayTrajectory(const std::string& fileName, const std::shared_ptr<const Projector>& projector)
{
    return RunTLOrRay(fileName, projector, true, eTLCoherent, 0, 0);
}

bool Bellhop::ComputeEigenraysInternal(const Eigen::Vector3d& source, const std::vector<double>& ranges,
                                       const std::vector<double>& depths, std::uint32_t maxRays,
                                       Eigenrays* table)
{
    if (!Ready())
    {
        return false;
    }
    if (table == nullptr)
    {
        LogErrorFmt("Bellhop - No eigenray table given");
        return false;
    }
    if (ranges.empty() || ranges.size() > 2 || depths.empty())
    {
        LogErrorFmt("Bellhop - No receivers given");
        return false;
    }
    const double frequency = Frequency();
    SReceivers receivers;
    receivers.depths = depths;
    receivers.firstRange = ranges.front();
    receivers.lastRange = ranges.front();
    if (ranges.size() == 2)
    {
        // The range grid: N = trunc(span / step) + 1 ranges from the first by the step. The file's last
        // range is the table's last column, so Bellhop's evenly filled ranges fall on the table's columns.
        const auto count = CountRanges();
        if (!count)
        {
            return false;
        }
        receivers.numRanges = *count;
        receivers.lastRange = ranges.front() + static_cast<double>(*count - 1) * m_RangeInc;
        receivers.rangePair = true;
    }

    const auto writeInputs = [&](const std::string& root)
    { return WriteEigenrayEnv(root, source.z(), receivers); };
    const auto checkResult = [&](const std::string& made)
    { return ReadArrivalFileBinaryInternal(made, false, std::string(kEigenrayBase) + ".arr"); };
    if (!Run(kEigenrayBase, ".arr", writeInputs, checkResult))
    {
        return false;
    }
    ConvertArrivalsToEigenrays(table, source, maxRays, frequency);
    LogEntryFmt("Bellhop succesfully ran");
    return true;
}

bool Bellhop::ComputeEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                               Eigenrays* table)
{
    const double range = std::hypot(receiver.x() - source.x(), receiver.y() - source.y());
    // At least the strongest ray: a bounce limit of 0 on one boundary still leaves the direct path.
    const std::uint64_t product = static_cast<std::uint64_t>(m_MaxSrfBounce) * m_MaxBtmBounce;
    const auto maxRays = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(product, 1, std::numeric_limits<std::uint32_t>::max()));
    return ComputeEigenraysInternal(source, {range}, {receiver.z()}, maxRays, table);
}

bool Bellhop::ComputeTargetEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& target,
                                     Length depth, Eigenrays* table)
{
    (void)target;
    return ComputeEigenraysInternal(source, {m_RangeMin, m_RangeMax}, {depth.m()}, m_MaxTgtEigenrays, table);
}

bool Bellhop::ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d& source, const Eigen::Vector3d& receiver,
                                           Eigenrays* bottomTable, Eigenrays* surfaceTable)
{
    (void)receiver;
    if (!Ready())
    {
        return false;
    }
    if (!ComputeEigenraysInternal(source, {m_RangeMin, m_RangeMax}, {m_Grid->ZBtmMax() - kBoundaryGap},
                                  m_MaxTgtEigenrays, bottomTable))
    {
        return false;
    }
    return ComputeEigenraysInternal(source, {m_RangeMin, m_RangeMax}, {m_Grid->ZSrfMin() + kBoundaryGap},
                                    m_MaxTgtEigenrays, surfaceTable);
}

bool Bellhop::ComputeEigenrays(const Eigen::Vector3d& source, Eigenrays* table)
{
    const double top = m_ZTop + kBoundaryGap;
    const double bottom = m_ZBottom - kBoundaryGap;
    if (!(top < bottom))
    {
        LogErrorFmt("Water depth is too shallow for Bellhop (must be >10 cm)");
        return false;
    }
    // One receiver per depth row of the model (from the top by the depth step, as the table's depth axis
    // has it), kept 5 cm off the surface and the floor.
    std::vector<double> depths(static_cast<std::size_t>(m_NumDepths));
    for (std::size_t i = 0; i < depths.size(); ++i)
    {
        depths[i] = std::clamp(m_ZTop + static_cast<double>(i) * m_DepthInc, top, bottom);
    }
    return ComputeEigenraysInternal(source, {m_RangeMin, m_RangeMax}, depths, m_MaxTgtEigenrays, table);
}

bool Bellhop::ReadArrivalFile(const std::string& fileName)
{
    return ReadArrivalFileBinaryInternal(fileName, false);
}

bool Bellhop::ReadArrivalFileBinary(const std::string& fileName)
{
    return ReadArrivalFileBinaryInternal(fileName, false);
}

bool Bellhop::ReadArrivalFileASCII(const std::string& fileName)
{
    (void)fileName;
    LogEntryFmt("Bellhop ASCII arrival files not supported");
    return false;
}

bool Bellhop::ReadArrivalFileBinaryInternal(const std::string& fileName, bool singleRanges,
                                            const std::string& shownName)
{
    ReadStream file = OpenUnicodeFile(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        LogErrorFmt("{}", RefusedOpenText(fmt::format("Bellhop - Could not open arrival file {}", fileName),
                                          fileName, false));
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    file.close();

    std::string failure;
    std::uint64_t reached = 0;
    if (ParseArrivals(bytes, singleRanges, failure, &reached))
    {
        return true;
    }
    if (!singleRanges)
    {
        // A second reading with 32-bit ranges; of two failures the one that read further is reported.
        std::string retryFailure;
        std::uint64_t retryReached = 0;
        if (ParseArrivals(bytes, true, retryFailure, &retryReached))
        {
            return true;
        }
        if (retryReached >= reached)
        {
            failure = retryFailure;
        }
    }
    LogErrorFmt("Bellhop - Error reading arrival file {}: {}", shownName.empty() ? fileName : shownName,
                failure);
    return false;
}

bool Bellhop::ParseArrivals(std::span<const std::uint8_t> bytes, bool singleRanges, std::string& failure,
                            std::uint64_t* reached)
{
    RecordReader in(bytes);
    const auto fail = [&](std::string text)
    {
        failure = std::move(text);
        if (reached != nullptr)
        {
            *reached = in.Position();
        }
        return false;
    };

    std::span<const std::uint8_t> record;
    if (!in.Next(record) || record.size() < 4)
    {
        return fail("Invalid header marker");
    }
    if (std::memcmp(record.data(), "'2D'", 4) != 0)
    {
        return fail("Incorrect arrival file format (not 2D)");
    }
    if (!in.Next(record) || record.size() < 4)
    {
        return fail("Incorrect frequency");
    }
    const float frequency = ValueAt<float>(record, 0);
    if (!(frequency > 0) || frequency > 1e12)
    {
        return fail("Incorrect frequency");
    }

    std::int32_t numSource = 0;
    std::int32_t numDepths = 0;
    std::int32_t numRanges = 0;
    std::vector<float> sourceDepths;
    std::vector<float> receiverDepths;
    std::vector<double> receiverRanges;
    if (!CountedList<float>(in, sourceDepths, numSource, "Source depth number < 1",
                            "Could not read source depths", failure))
    {
        return fail(failure);
    }
    LogEntryFmt("Bellhop - {} source depths read from arrivals file", numSource);
    if (!CountedList<float>(in, receiverDepths, numDepths, "Receiver depth number < 1",
                            "Could not read receiver depths", failure))
    {
        return fail(failure);
    }
    LogEntryFmt("Bellhop - {} receiver depths read from arrivals file", numDepths);
    const bool rangesRead = singleRanges
                                ? CountedList<float>(in, receiverRanges, numRanges, "Receiver ranges < 1",
                                                     "Could not read receiver ranges", failure)
                                : CountedList<double>(in, receiverRanges, numRanges, "Receiver ranges < 1",
                                                      "Could not read receiver ranges", failure);
    if (!rangesRead)
    {
        return fail(failure);
    }
    LogEntryFmt("Bellhop - {} receiver ranges read from arrivals file", numRanges);

    // Every cell takes at least one record of 12 bytes (its count between two markers): the file bounds
    // the number of cells before they are allocated. Each count is below 2^31, so the products fit in
    // 64 bits.
    constexpr std::uint64_t kCountRecord = 12;
    const std::uint64_t perSource =
        static_cast<std::uint64_t>(numDepths) * static_cast<std::uint64_t>(numRanges);
    if (perSource > in.Remaining() / kCountRecord ||
        static_cast<std::uint64_t>(numSource) > in.Remaining() / kCountRecord / perSource)
    {
        return fail("Could not read number of arrivals");
    }
    const std::uint64_t cells = perSource * static_cast<std::uint64_t>(numSource);
    std::vector<std::int32_t> counts(static_cast<std::size_t>(cells), 0);
    std::vector<std::vector<SEigenRayBellhop>> arrivals(static_cast<std::size_t>(cells));

    constexpr std::uint64_t kArrivalRecord = 8 * sizeof(float) + 8;
    std::uint64_t cell = 0;
    for (std::int32_t s = 0; s < numSource; ++s)
    {
        // The largest arrival count of this source depth is not needed.
        if (!in.Next(record) || record.size() < 4)
        {
            return fail("Could not read number of arrivals");
        }
        for (std::uint64_t k = 0; k < perSource; ++k, ++cell)
        {
            if (!in.Next(record) || record.size() < 4)
            {
                return fail("Could not read number of arrivals");
            }
            const auto n = ValueAt<std::int32_t>(record, 0);
            if (n > kMaxArrivalsPerCell)
            {
                return fail("Malformed arrivals file - Number of arrivals > 200");
            }
            if (n < 1)
            {
                continue;
            }
            if (static_cast<std::uint64_t>(n) * kArrivalRecord > in.Remaining())
            {
                return fail("Missing arrival information");
            }
            auto& list = arrivals[static_cast<std::size_t>(cell)];
            list.reserve(static_cast<std::size_t>(n));
            for (std::int32_t a = 0; a < n; ++a)
            {
                if (!in.Next(record) || record.size() < 8 * sizeof(float))
                {
                    return fail("Missing arrival information");
                }
                float v[8];
                std::memcpy(v, record.data(), sizeof(v));
                if (!std::all_of(std::begin(v), std::end(v), [](float x) { return std::isfinite(x); }))
                {
                    return fail("Malformed arrivals file - Arrival value not finite");
                }
                SEigenRayBellhop e;
                // Bellhop gives the phase in degrees, accumulated along the path.
                const double phase = static_cast<double>(v[1]) * kDegToRad;
                e.m_ComplexAmplitude =
                    static_cast<double>(v[0]) * std::complex<double>(std::cos(phase), std::sin(phase));
                e.m_Delay = {v[2], v[3]};
                e.m_SourceAngle = v[4];
                e.m_ReceiverAngle = v[5];
                if (!RoundedCount(v[6], e.m_NumSurfaceBounces) || !RoundedCount(v[7], e.m_NumBottomBounces))
                {
                    return fail("Malformed arrivals file - Arrival value not finite");
                }
                list.push_back(e);
            }
            counts[static_cast<std::size_t>(cell)] = n;
        }
    }

    m_ArrivalFreq = frequency;
    m_NumSourceDepths = numSource;
    m_NumReceiverDepths = numDepths;
    m_NumReceiverRanges = numRanges;
    m_SourceDepths = std::move(sourceDepths);
    m_ReceiverDepths = std::move(receiverDepths);
    m_ReceiverRanges = std::move(receiverRanges);
    m_NumArrivals = std::move(counts);
    m_Arrivals = std::move(arrivals);
    return true;
}

bool Bellhop::ConvertArrivalsToEigenrays(Eigenrays* table, const Eigen::Vector3d& source,
                                         std::uint32_t maxRays, double frequency)
{
    if (!Ready())
    {
        return false;
    }
    if (table == nullptr)
    {
        LogErrorFmt("Bellhop - No eigenray table given");
        return false;
    }
    const auto numRanges = static_cast<std::uint64_t>(std::max(m_NumReceiverRanges, 0));
    const auto numDepths = static_cast<std::uint64_t>(std::max(m_NumReceiverDepths, 0));
    table->ClearList();
    table->Resize(numRanges, numDepths);
    for (std::uint64_t i = 0; i < numDepths; ++i)
    {
        const double z = m_ReceiverDepths[static_cast<std::size_t>(i)];
        for (std::uint64_t j = 0; j < numRanges; ++j)
        {
            const double r = m_ReceiverRanges[static_cast<std::size_t>(j)];
            // Cells of the first source depth.
            const std::uint64_t cell = i * numRanges + j;
            std::vector<SEigenRayBellhop> kept;
            for (const SEigenRayBellhop& arrival : m_Arrivals[static_cast<std::size_t>(cell)])
            {
                if (static_cast<std::uint32_t>(arrival.m_NumSurfaceBounces) <= m_MaxSrfBounce &&
                    static_cast<std::uint32_t>(arrival.m_NumBottomBounces) <= m_MaxBtmBounce)
                {
                    kept.push_back(arrival);
                }
            }
            // The beams that bracket a receiver each bring part of one path: merged before the
            // strongest rays are chosen.
            for (const SEigenRayBellhop& arrival : MergeArrivals(kept, frequency, m_AngInc.deg()))
            {
                const double c = m_Grid->SoundSpeed(r, z);
                (*table)(0, j, i).push_back(ConvertERStruct(r, z, c, arrival, source, frequency));
            }
        }
    }
    table->Reduce(maxRays);
    if (!m_ReceiverDepths.empty())
    {
        table->SetSoundSpeed(Speed(m_Grid->SoundSpeed(0, m_ReceiverDepths.front())));
    }
    table->SetRanges(Length(m_RangeMin), Length(m_RangeInc));
    table->SetDepths(Length(m_ZTop), Length(m_DepthInc));
    return true;
}

std::vector<SEigenRayBellhop> Bellhop::MergeArrivals(const std::vector<SEigenRayBellhop>& arrivals,
                                                     double frequency, double fanStep)
{
    if (arrivals.size() < 2)
    {
        return arrivals;
    }
    // Delays closer than a tenth of a period are one arrival at the frequency; beams launched a fan
    // step apart are the two that bracket the receiver (their delays are each taken at the beam's own
    // centre and can differ by more).
    const double tolerance = frequency > 0 && std::isfinite(frequency) ? 0.1 / frequency : 0.0;
    const double neighbour = fanStep > 0 && std::isfinite(fanStep) ? 1.01 * fanStep : 0.0;
    // Arrivals grouped by bounce counts and ordered by launch angle within each group.
    std::vector<std::size_t> order(arrivals.size());
    for (std::size_t k = 0; k < order.size(); ++k)
    {
        order[k] = k;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b)
                     {
                         const SEigenRayBellhop& x = arrivals[a];
                         const SEigenRayBellhop& y = arrivals[b];
                         if (x.m_NumSurfaceBounces != y.m_NumSurfaceBounces)
                             return x.m_NumSurfaceBounces < y.m_NumSurfaceBounces;
                         if (x.m_NumBottomBounces != y.m_NumBottomBounces)
                             return x.m_NumBottomBounces < y.m_NumBottomBounces;
                         return x.m_SourceAngle < y.m_SourceAngle;
                     });
    const auto onePath = [&](std::size_t a, std::size_t b)
    {
        const SEigenRayBellhop& x = arrivals[a];
        const SEigenRayBellhop& y = arrivals[b];
        return x.m_NumSurfaceBounces == y.m_NumSurfaceBounces &&
               x.m_NumBottomBounces == y.m_NumBottomBounces &&
               (std::fabs(y.m_Delay.real() - x.m_Delay.real()) < tolerance ||
                std::fabs(y.m_SourceAngle - x.m_SourceAngle) <= neighbour);
    };

    // Each path: the file position of its first arrival, which keeps the file's order, and the path.
    std::vector<std::pair<std::size_t, SEigenRayBellhop>> paths;
    for (std::size_t begin = 0; begin < order.size();)
    {
        std::size_t end = begin + 1;
        while (end < order.size() && onePath(order[end - 1], order[end]))
        {
            ++end;
        }
        std::size_t position = order[begin];
        SEigenRayBellhop path = arrivals[order[begin]];
        if (end - begin > 1)
        {
            // The complex amplitudes (amplitude and phase at the frequency) added; delay and angles
            // weighted by amplitude (equally for silent arrivals).
            double weight = 0;
            path.m_ComplexAmplitude = 0;
            for (std::size_t k = begin; k < end; ++k)
            {
                position = std::min(position, order[k]);
                weight += std::abs(arrivals[order[k]].m_ComplexAmplitude);
                path.m_ComplexAmplitude += arrivals[order[k]].m_ComplexAmplitude;
            }
            const auto n = static_cast<double>(end - begin);
            path.m_Delay = 0;
            path.m_SourceAngle = 0;
            path.m_ReceiverAngle = 0;
            for (std::size_t k = begin; k < end; ++k)
            {
                const SEigenRayBellhop& a = arrivals[order[k]];
                const double share = weight > 0 ? std::abs(a.m_ComplexAmplitude) / weight : 1.0 / n;
                path.m_Delay += share * a.m_Delay;
                path.m_SourceAngle += share * a.m_SourceAngle;
                path.m_ReceiverAngle += share * a.m_ReceiverAngle;
            }
        }
        paths.emplace_back(position, path);
        begin = end;
    }
    std::sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SEigenRayBellhop> merged;
    merged.reserve(paths.size());
    for (const auto& p : paths)
    {
        merged.push_back(p.second);
    }
    return merged;
}

SEigenray Bellhop::ConvertERStruct(double r, double z, double c, const SEigenRayBellhop& arrival,
                                   const Eigen::Vector3d& source, double frequency) const
{
    SEigenray e;
    e.m_SourcePos = {source.x(), source.y(), source.z()};
    e.m_NumSurfaceBounces = arrival.m_NumSurfaceBounces;
    e.m_NumBottomBounces = arrival.m_NumBottomBounces;
    e.m_ReceiverDepth = z;
    e.m_ReceiverRange = r;
    e.m_TravelTime = std::abs(arrival.m_Delay);
    e.m_PathLength = e.m_TravelTime * c;
    e.m_Amplitude = std::abs(arrival.m_ComplexAmplitude);
    if (m_bUseAttenuation && m_Grid)
    {
        e.m_Amplitude *= std::exp(-m_Grid->GetVlmAtn(r, 0, z, frequency) * e.m_PathLength);
    }
    e.m_Phase = std::atan2(arrival.m_ComplexAmplitude.imag(), arrival.m_ComplexAmplitude.real());
    e.m_ComplexAmplitude = {arrival.m_ComplexAmplitude.real(), arrival.m_ComplexAmplitude.imag()};
    e.m_LaunchAngle = arrival.m_SourceAngle * kDegToRad;
    e.m_ArrivalAngle = arrival.m_ReceiverAngle * kDegToRad;
    e.m_Reserved1 = 0;
    e.m_Reserved2 = 0;
    e.m_SoundSpeed = c;
    return e;
}

} // namespace talv::prop
