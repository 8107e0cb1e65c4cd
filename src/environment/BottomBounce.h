#pragma once

// Sea floor whose plane-wave reflection coefficient comes from the outside program BOUNCE: the
// model writes a BOUNCE input file for an elastic half-space of the current sediment, runs
// "bounce" (found on PATH) as a child process in a folder of its own, checks its print file and serves
// reflection look-ups from its reflection-coefficient table, resampled onto an even angle grid.

#include "core/os/OS.h"
#include "core/os/RunFolder.h"
#include "environment/Bottom.h"

#include <memory>
#include <string>
#include <vector>

namespace talv
{

namespace math
{
class InterpLinearUniform1D;
}

class BottomBOUNCE : public Bottom
{
public:
    // Input file the model writes in the working folder; BOUNCE's report "<stem>.prt" and table "<stem>.brc"
    // land beside it when a run ends well.
    static constexpr const char* kEnvFileName = "BOUNCE-Bottom.env";
    // Name of the program run (looked up through PATH).
    static constexpr const char* kProgramName = "bounce";
    // Key of the wall-clock limit of each run of the program, and its default (as Bellhop's: generous,
    // one hour). A run still going then is stopped and logged as "BOUNCE - ended after {} s, its time
    // limit ({key})".
    static constexpr const char* kTimeLimitKey = "environment.bottom.bounce_time_limit";
    static constexpr double kDefaultTimeLimit = 3600.0;

    BottomBOUNCE();
    ~BottomBOUNCE() override;

    std::string Name() const override { return "BOUNCE"; }
    // Runs BOUNCE when no table is held yet (its result is returned and the model is not yet marked
    // initialised); otherwise marks the model initialised. An empty frequency list is refused.
    bool Init() override;
    using Bottom::Reflection;
    // Magnitude and phase from the table; grazing angles outside [0, 90] degrees give 0, and without
    // a table the result is magnitude 1, phase 0 with a warning. The frequency index is not used.
    void Reflection(std::uint64_t freqIndex, const Angle& grazing, double& magnitude,
                    double& phase) const override;
    double RmsHeight() const override { return 0.0; }
    // Half-space of the new sediment (speed ratio x 1500 m/s, attenuation 0.1, no shear); drops the
    // table so that the next Init runs BOUNCE again.
    bool SetBottomTypeExtra(eBottomType type) override;

    // Half-space numbers: compressional speed 1500 nu, attenuation ap, shear speed cs and attenuation
    // as. The first argument is not used.
    bool SetParams(double unused, double nu, double ap, double cs, double as);

    bool CreateEnvFile();
    // Writes the input file in a folder of its own beside `fileName`, runs BOUNCE there and reads its
    // table; when the table reads, the input, report and table are moved into place as "<stem>.env",
    // ".prt" and ".brc" beside `fileName`. A failed run replaces no earlier table.
    bool CreateEnvFile(const std::string& fileName);
    // Writes the BOUNCE input file (truncating it; a symbolic link under the name is refused).
    bool CreateEnv(const std::string& fileName) const;
    // Runs BOUNCE on a copy of the input file in a folder of its own and reads its table; the report and
    // table land beside the input file as CreateEnvFile's do.
    bool SetEnvFile(const std::string& envFile);
    // Runs BOUNCE in the folder on the input "run.env" there, stopped when its time limit passes, and checks
    // its exit status, its table and its print file.
    bool RunBounce(const os::RunFolder& folder) const;
    // True unless the print file cannot be read or holds "FATAL ERROR" before "Reference sound speed".
    bool CheckPrtFile(const std::string& prtFile) const;
    bool SetReflFile(const std::string& reflFile);
    // Reads a table: a row count, then rows of angle (deg), magnitude, phase (deg); then resamples.
    // Messages name the file `shownName` when given.
    bool ParseReflFile(const std::string& path, const std::string& shownName = {});
    // Even-grid interpolants from the table (1000 points, or one per table entry when there are more).
    bool ResampleData();
    bool WriteTable(const std::string& fileName) const;

    const std::vector<double>& Angles() const { return m_Angles; }
    const std::vector<double>& Mags() const { return m_Mags; }
    const std::vector<double>& Phases() const { return m_Phases; }
    const std::string& ReflFile() const { return m_ReflFile; }
    // Number of points of the resampled grid (0 before the first table).
    std::size_t NumGridPoints() const { return m_GridPoints; }
    double CompSpeed() const { return m_CompSpeed; }
    double CompAtten() const { return m_CompAtten; }
    double ShearSpeed() const { return m_ShearSpeed; }
    double ShearAtten() const { return m_ShearAtten; }
    void SetTimeLimit(double seconds) { m_TimeLimit = seconds; }
    double TimeLimit() const { return m_TimeLimit; }

private:
    // The folder BOUNCE runs in for the input file `envFile`: beside it, named by its stem.
    static os::RunFolder RunFolderFor(const std::string& envFile);
    // Runs BOUNCE in the folder, reads its table and moves its files into place beside `envFile` (the
    // input too with `moveInput`).
    bool RunAndRead(const os::RunFolder& folder, const std::string& envFile, bool moveInput);

    std::unique_ptr<math::InterpLinearUniform1D> m_MagInterp;
    std::unique_ptr<math::InterpLinearUniform1D> m_PhaseInterp;
    std::vector<double> m_Angles;
    std::vector<double> m_Mags;
    std::vector<double> m_Phases;
    std::string m_ReflFile;
    double m_CompSpeed = 0.0;
    double m_CompAtten = 0.1;
    double m_ShearSpeed = 0.0;
    double m_ShearAtten = 0.0;
    std::size_t m_GridPoints = 0;
    double m_GridEnd = 0.0;
    double m_TimeLimit = kDefaultTimeLimit;
};

} // namespace talv
