/*
 * Gets the sea-floor reflection table from the external program BOUNCE, or from a reflection file
 * handed over, and answers reflection queries from it. Init writes an input file, runs the program
 * in its own folder, parses the .brc result and resamples it onto an even grid of grazing angles
 * that Reflection interpolates. An empty m_Angles means that no table is at hand: Init then runs
 * the program, while a table already read through SetReflFile or SetEnvFile is used as it is.
 * Choosing a sediment type empties the table, so the type has to be set before a file is loaded.
 */
#include "environment/BottomBounce.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Stop.h"
#include "core/SystemReason.h"
#include "core/os/OS.h"
#include "numerics/Interpolants.h"
#include "numerics/MathFunctions.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace talv
{

namespace
{

constexpr double kHalfPi = std::numbers::pi / 2.0;
// Lower limit for the even grid; 1000 points over 90 degrees are about 0.09 degrees apart.
constexpr std::size_t kMinGridPoints = 1000;
// The short file root BOUNCE is given in its run folder.
constexpr const char* kRunRoot = "run";

} // namespace

BottomBOUNCE::BottomBOUNCE()
{
    m_Freqs = {10000.0};
    m_NumFreqs = 1;
    // The base constructor could not reach this kind's hook; apply the default type again.
    Bottom::SetBottomType(eFineSand);
    // Empty interpolants, so the pointers are set from the start; Reflection does not consult them
    // until a table has been resampled.
    m_MagInterp = std::make_unique<math::InterpLinearUniform1D>();
    m_PhaseInterp = std::make_unique<math::InterpLinearUniform1D>();
}

BottomBOUNCE::~BottomBOUNCE() = default;

bool BottomBOUNCE::SetBottomTypeExtra(eBottomType type)
{
    // The type was range-checked by SetBottomType before this hook runs. Fine Sand, with a ratio
    // of 1.1072, gives 1660.8 m/s.
    m_CompSpeed = 1500.0 * m_Params[static_cast<std::size_t>(type)].soundSpeedRatio;
    m_CompAtten = 0.1;
    // Zero shear speed and attenuation describe the sediment as a fluid. Values from SetParams are
    // overwritten here, so SetParams belongs after the choice of type.
    m_ShearSpeed = 0.0;
    m_ShearAtten = 0.0;
    // The old table belongs to the previous sediment; emptying it makes the next Init run BOUNCE
    // again.
    m_Angles.clear();
    m_Mags.clear();
    m_Phases.clear();
    return true;
}

bool BottomBOUNCE::SetParams(double /*unused*/, double nu, double ap, double cs, double as)
{
    // The first argument is a speed ratio to 1500 m/s water, so 1.1 gives 1650 m/s, while the
    // shear speed below is taken in m/s as given. The density is not set here: CreateEnv takes it
    // from the current sediment row.
    m_CompSpeed = 1500.0 * nu;
    m_CompAtten = ap;
    m_ShearSpeed = cs;
    m_ShearAtten = as;
    return true;
}

bool BottomBOUNCE::Init()
{
    if (m_Freqs.empty())
    {
        LogErrorFmt("BOUNCE - No frequency set, cannot compute reflection coefficients");
        return false;
    }
    // Only a missing table costs a program run; a table loaded beforehand goes straight to the end
    // of this method.
    if (m_Angles.empty())
    {
        LogEntryFmt("BOUNCE - runs BOUNCE for the reflection table of a half-space of {} m/s", m_CompSpeed);
        if (!CreateEnvFile(kEnvFileName))
        {
            return false;
        }
        // The angle count and file name are those just set by RunAndRead, so this entry must
        // follow the run.
        LogEntryFmt("BOUNCE - ran; its reflection table of {} grazing angles is read from {}",
                    m_Angles.size(), m_ReflFile);
        return true;
    }
    m_bInit = true;
    return true;
}

bool BottomBOUNCE::CreateEnvFile()
{
    return CreateEnvFile(kEnvFileName);
}

bool BottomBOUNCE::CreateEnvFile(const std::string& fileName)
{
    // The folder object has to outlive RunAndRead, which still reads and moves files from it.
    const os::RunFolder folder = RunFolderFor(fileName);
    if (!folder.Made() || !CreateEnv(folder.File(std::string(kRunRoot) + ".env")))
    {
        return false;
    }
    // The input was generated inside the run folder, so it is moved out together with the results.
    return RunAndRead(folder, fileName, true);
}

bool BottomBOUNCE::CreateEnv(const std::string& fileName) const
{
    if (m_Freqs.empty())
    {
        LogErrorFmt("BOUNCE - No frequency set, cannot compute reflection coefficients");
        return false;
    }
    const double density = m_Current[eParDensity];
    std::ostringstream s;
    s << "'" << m_Description << " bottom'\n";
    // Only the first frequency is used, capped at 1000 Hz: the default of 10000 Hz is written as
    // 1000.
    s << std::min(m_Freqs.front(), 1000.0) << "\n";
    s << "1\n";
    s << "'NAW'\n";
    // The water above the sea floor: 1500 m/s, no shear and unit density, so the sediment-to-water
    // density ratio can be written below unchanged.
    s << "0.0  1500.0  0.0  1.0 0.0 0.0/        ! Z(m) CP CS (m/s) RHO (g/cm3) AP AS\n";
    s << "100000 0.0 20.0\n";
    // The 20 m layer gets the same properties as the half-space under it, so the two act as one
    // uniform sediment without a reflecting interface between them.
    s << "    0.0 " << m_CompSpeed << " " << m_ShearSpeed << " " << density << " " << m_CompAtten << " "
      << m_ShearAtten << "\n";
    s << "   20.0 /\n";
    s << "'A' 0.0\n";
    s << "   20.0 " << m_CompSpeed << " " << m_ShearSpeed << " " << density << " " << m_CompAtten << " "
      << m_ShearAtten << "\n";
    s << "1000.0 200000.0\n";
    s << "10.0    ! RMAX(km)\n";
    if (int error = 0; !WriteWholeFile(fileName, s.str(), &error))
    {
        LogErrorFmt("{}",
                    RefusedText(fmt::format("BOUNCE - Could not open {} for writing", fileName), error));
        return false;
    }
    return true;
}

os::RunFolder BottomBOUNCE::RunFolderFor(const std::string& envFile)
{
    // The folder goes where the output of this input file belongs, and its name is built from the
    // file name without directory or extension.
    const std::filesystem::path target = OutputTarget(envFile);
    return os::RunFolder(target.parent_path().string(),
                         PathFromName(RemoveExtension(envFile)).filename().string(), kProgramName);
}

bool BottomBOUNCE::SetEnvFile(const std::string& envFile)
{
    const os::RunFolder folder = RunFolderFor(envFile);
    if (!folder.Made())
    {
        return false;
    }
    std::error_code ec;
    // The copy runs only if no stop was requested. The error code is captured by reference and
    // examined afterwards, which keeps a refused start apart from a failed copy.
    if (!CreateUnlessStopped(
            [&]() {
                std::filesystem::copy_file(PathFromName(envFile), folder.File(std::string(kRunRoot) + ".env"),
                                           ec);
            }))
        return false;
    if (ec)
    {
        LogErrorFmt("BOUNCE - Could not read the input file {}: {}", envFile, ec.message());
        return false;
    }
    // The input belongs to the caller and was only copied, so it is neither moved nor replaced.
    return RunAndRead(folder, envFile, false);
}

bool BottomBOUNCE::RunAndRead(const os::RunFolder& folder, const std::string& envFile, bool moveInput)
{
    // BOUNCE ran in a folder of its own on a short file root; its table is read there and only a table
    // that reads replaces the files of an earlier run. A failed run keeps its input and report for
    // diagnosis when BOUNCE wrote a report.
    const std::string base = RemoveExtension(envFile);
    const std::string root = kRunRoot;
    bool good = RunBounce(folder);
    // Parsed under its path in the run folder, but messages show the final name, which is the one
    // the user knows.
    if (good && !ParseReflFile(folder.File(root + ".brc"), base + ".brc"))
    {
        good = false;
    }
    if (!good)
    {
        std::string kept;
        // Without a report there is nothing to diagnose, so the input is not kept either.
        if (folder.Holds(root + ".prt"))
        {
            for (const char* extension : {".env", ".prt"})
            {
                // A caller's own .env still exists at its place, so only a generated one is
                // rescued. Just the files that really moved are listed in the log entry.
                if ((moveInput || std::string(extension) != ".env") && folder.Holds(root + extension) &&
                    MoveIntoPlace(folder.File(root + extension), base + extension))
                {
                    kept += (kept.empty() ? "" : ", ") + base + extension;
                }
            }
        }
        LogEntryFmt(
            "BOUNCE - {}.brc of the failed run is not written (an earlier file of that name is left as "
            "it was); kept for diagnosis: {}",
            base, kept.empty() ? "nothing" : kept);
        return false;
    }
    // A file the program did not write counts as placed; only a failed move of an existing file is
    // an error.
    const auto place = [&](const char* extension)
    {
        return !folder.Holds(root + extension) ||
               CommitMadeFile(folder.File(root + extension), base + extension);
    };
    // The .brc goes last and the chain stops at the first failure, so a new table is not put in
    // place unless its input and report were.
    if ((moveInput && !place(".env")) || !place(".prt") || !place(".brc"))
    {
        // The table had already been parsed into memory; it is dropped so that a failed call does
        // not leave usable data behind.
        m_Angles.clear();
        m_Mags.clear();
        m_Phases.clear();
        return false;
    }
    // Set only after every file is in place, so that the name refers to a table that was really
    // read and stored.
    m_ReflFile = base + ".brc";
    return true;
}

bool BottomBOUNCE::RunBounce(const os::RunFolder& folder) const
{
    // A missing program is named with the folders searched, rather than passing for a failed run.
    const std::optional<std::string> program = os::FindProgram(kProgramName);
    if (!program)
    {
        std::string folders;
        for (const std::string& searched : os::ProgramSearchFolders())
            folders += (folders.empty() ? "" : ":") + searched;
        LogErrorFmt("BOUNCE - Error running BOUNCE: the program {} was not found in the folders of PATH ({})",
                    kProgramName, folders.empty() ? std::string("none") : folders);
        return false;
    }
    const std::string root = kRunRoot;
    // What BOUNCE writes, removed by name with its folder.
    for (const char* extension : {".prt", ".brc"})
        folder.Expect(root + extension);
    std::string output;
    // The program gets the bare root as its argument and runs inside the folder, so it finds
    // run.env there and writes its results beside it.
    const os::SExternalRun run = os::RunExternalIn({*program, root}, folder.Path(), m_TimeLimit, output);
    if (run.m_bTimedOut)
    {
        LogErrorFmt("BOUNCE - ended after {} s, its time limit ({})", m_TimeLimit, kTimeLimitKey);
        return false;
    }
    if (!run.m_bSucceeded)
    {
        LogErrorFmt("BOUNCE - Error running BOUNCE: {} {}", *program, run.m_Failure);
        return false;
    }
    // A good exit status alone is not enough: the table must exist, and the report is searched for
    // a fatal error as well.
    if (!folder.Holds(root + ".brc"))
    {
        LogErrorFmt("BOUNCE - Error running BOUNCE: it ended well but wrote no reflection table (.brc)");
        return false;
    }
    if (!CheckPrtFile(folder.File(root + ".prt")))
    {
        LogErrorFmt("BOUNCE - Error running BOUNCE");
        return false;
    }
    return true;
}

bool BottomBOUNCE::CheckPrtFile(const std::string& prtFile) const
{
    ReadStream in(prtFile);
    if (!in)
    {
        LogErrorFmt("{}",
                    RefusedOpenText("Bellhop - Could not check print (.prt) output file", prtFile, false));
        return false;
    }
    std::string line;
    // The first of the two phrases decides: a fatal error fails the run, and the reference sound
    // speed line ends the search with success. A report with neither passes, but one that cannot
    // be opened fails.
    while (std::getline(in, line))
    {
        if (line.find("FATAL ERROR") != std::string::npos)
        {
            LogErrorFmt("Bellhop - Run failed, check .prt output file");
            return false;
        }
        if (line.find("Reference sound speed") != std::string::npos)
        {
            return true;
        }
    }
    return true;
}

bool BottomBOUNCE::SetReflFile(const std::string& reflFile)
{
    if (!FileExists(reflFile))
    {
        LogErrorFmt("BOUNCE - Reflection coefficient file {} does not exist", reflFile);
        return false;
    }
    m_ReflFile = reflFile;
    // A table read here fills m_Angles, which makes a later Init skip the program run.
    return ParseReflFile(reflFile);
}

bool BottomBOUNCE::ParseReflFile(const std::string& path, const std::string& shownName)
{
    const std::string& reflFile = shownName.empty() ? path : shownName;
    ReadStream in(path);
    if (!in)
    {
        LogErrorFmt("{}", RefusedOpenText(
                              fmt::format("BOUNCE - Could not open reflection coefficient file {}", reflFile),
                              path, false));
        return false;
    }
    std::uint64_t n = 0;
    // The file starts with its number of rows; exactly that many are read and anything after them
    // is ignored.
    if (!(in >> n) || n == 0)
    {
        LogErrorFmt("BOUNCE - Bad reflection coefficient file {}", reflFile);
        return false;
    }

    // A failed read leaves no table behind, so the next Init runs BOUNCE again instead of taking a
    // partial table as a finished one.
    auto fail = [this]()
    {
        m_Angles.clear();
        m_Mags.clear();
        m_Phases.clear();
        return false;
    };

    m_Angles.clear();
    m_Mags.clear();
    m_Phases.clear();
    // The count comes from the file: reserve no more than a plausible table.
    const std::size_t reserve = static_cast<std::size_t>(std::min<std::uint64_t>(n, 100000));
    m_Angles.reserve(reserve);
    m_Mags.reserve(reserve);
    m_Phases.reserve(reserve);

    double lastDeg = 0.0;
    for (std::uint64_t row = 0; row < n; ++row)
    {
        double angle = 0.0;
        double mag = 0.0;
        double phase = 0.0;
        // A count larger than the rows present ends here, as does text that is not a number.
        if (!(in >> angle >> mag >> phase))
        {
            LogErrorFmt("BOUNCE - Hit end of file {} early", reflFile);
            return fail();
        }
        // Angles and phases are in degrees in the file. The negated range tests also refuse NaN,
        // which compares false with everything.
        if (!(angle >= 0.0 && angle <= 90.0) || !(mag >= 0.0 && mag <= 1.0) ||
            !(phase >= -180.0 && phase <= 180.0))
        {
            LogErrorFmt("BOUNCE - File {} has invalid values", reflFile);
            return fail();
        }
        // Interpolation needs increasing angles, so of consecutive rows at one angle the first is
        // kept: 10, 10, 20 becomes 10, 20. The test for an empty table lets a first row at 0
        // degrees through, because lastDeg also starts at 0.
        if (!m_Angles.empty() && angle == lastDeg)
        {
            continue;
        }
        lastDeg = angle;
        m_Angles.push_back(angle * DEG_TO_RAD);
        m_Mags.push_back(mag);
        m_Phases.push_back(phase * DEG_TO_RAD);
    }
    // Close the table at normal incidence unless it already ends there.
    if (lastDeg < 90.0)
    {
        // The last magnitude and phase are held up to 90 degrees, so a file with a single row at
        // 45 degrees still gives a usable two-point table.
        m_Angles.push_back(kHalfPi);
        m_Mags.push_back(m_Mags.back());
        m_Phases.push_back(m_Phases.back());
    }
    // Reached with one point only when every row lies at exactly 90 degrees, which leaves nothing
    // to interpolate between.
    if (m_Angles.size() < 2)
    {
        LogErrorFmt("BOUNCE - Bad reflection coefficient file {}", reflFile);
        return fail();
    }
    if (!ResampleData())
    {
        LogErrorFmt("BOUNCE - File {} has invalid values", reflFile);
        return fail();
    }
    return true;
}

bool BottomBOUNCE::ResampleData()
{
    // Must come before interpolation: between 179 and -179 degrees a straight line would pass
    // through 0 instead of 180. The stored phases themselves change, so they may leave the range
    // of -180 to 180 degrees.
    math::UnwrapPhase(m_Phases);
    math::InterpLinear1D magTable;
    math::InterpLinear1D phaseTable;
    // Refused when the angles do not increase (a table out of order).
    if (!magTable.SetData(m_Angles, m_Mags) || !phaseTable.SetData(m_Angles, m_Phases))
    {
        return false;
    }

    // A table finer than the minimum keeps its number of points; 1801 angles give 1801 grid
    // points.
    const std::size_t n = std::max(kMinGridPoints, m_Angles.size());
    const double step = kHalfPi / static_cast<double>(n - 1);
    std::vector<double> mags(n);
    std::vector<double> phases(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The last point is set to exactly 90 degrees, since the product of index and step can
        // miss it by rounding.
        const double x = (i + 1 == n) ? kHalfPi : static_cast<double>(i) * step;
        // The table spans 0 to 90 degrees: below its first angle it holds its first values.
        mags[i] = magTable.Data(x, math::eExtrapNearest);
        phases[i] = phaseTable.Data(x, math::eExtrapNearest);
    }
    // Built aside and swapped in only when both accept the data, so magnitude and phase stay a
    // matching pair.
    auto magInterp = std::make_unique<math::InterpLinearUniform1D>();
    auto phaseInterp = std::make_unique<math::InterpLinearUniform1D>();
    if (!magInterp->SetData(0.0, step, mags) || !phaseInterp->SetData(0.0, step, phases))
    {
        return false;
    }
    m_MagInterp = std::move(magInterp);
    m_PhaseInterp = std::move(phaseInterp);
    m_GridPoints = n;
    // Computed from the step rather than taken as 90 degrees, because this is where the uniform
    // grid really ends; Reflection limits its angle to it.
    m_GridEnd = static_cast<double>(n - 1) * step;
    return true;
}

void BottomBOUNCE::Reflection(std::uint64_t /*freqIndex*/, const Angle& grazing, double& magnitude,
                              double& phase) const
{
    // Without a table the sea floor reflects everything with no phase shift, and a warning is
    // logged at each call. The frequency index is ignored throughout, as one table serves all
    // frequencies.
    if (m_Angles.size() < 2 || m_GridPoints < 2)
    {
        LogWarningFmt("Bounce - No reflection coefficients computed");
        magnitude = 1.0;
        phase = 0.0;
        return;
    }
    const double theta = grazing.rad();
    // Angles outside 0 to 90 degrees, and NaN, give no reflection at all.
    if (!(theta >= 0.0 && theta <= kHalfPi))
    {
        magnitude = 0.0;
        phase = 0.0;
        return;
    }
    // Normal incidence may lie a rounding step past the last grid point: hold the end value there.
    const double x = std::min(theta, m_GridEnd);
    // The table's magnitudes lie in [0, 1]; between two grid points the interpolation can pass them
    // by a rounding step (a magnitude of 0 at the end comes out as -1e-17): hold it inside.
    magnitude = std::clamp(m_MagInterp->Data(x, math::eExtrapNearest), 0.0, 1.0);
    // In radians and possibly beyond pi, since the phases were unwrapped; the sine and cosine in
    // the complex form are unaffected by whole turns.
    phase = m_PhaseInterp->Data(x, math::eExtrapNearest);
}

bool BottomBOUNCE::WriteTable(const std::string& fileName) const
{
    std::ostringstream s;
    // Writes the parsed points, not the even grid: angle in radians, magnitude and unwrapped phase
    // in radians. There is no leading row count as in a .brc file, and an empty table gives an
    // empty file.
    for (std::size_t i = 0; i < m_Angles.size(); ++i)
    {
        s << m_Angles[i] << " " << m_Mags[i] << " " << m_Phases[i] << "\n";
    }
    if (int error = 0; !WriteWholeFile(fileName, s.str(), &error))
    {
        LogErrorFmt("{}",
                    RefusedText(fmt::format("BOUNCE - Could not open {} for writing", fileName), error));
        return false;
    }
    return true;
}

} // namespace talv
