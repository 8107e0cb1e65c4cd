#include "simulation/SimBase.h"

#include "config/Config.h"
#include "config/NormalizeConfig.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Units.h"

#include <filesystem>

namespace talv
{

SimBase::SimBase(std::shared_ptr<config::Config> config) : m_Config(std::move(config))
{
    config::WarnDeprecatedKeys(m_Config.get());
    if (m_Config)
    {
        if (auto name = m_Config->GetKeyString("name"))
            m_Name = *name;
    }
}

SimBase::~SimBase() = default;

bool SimBase::SetupCommon()
{
    const auto magic = m_Config ? m_Config->GetKeyString("simulation.simulation") : std::nullopt;
    if (!magic || magic->size() < 8 || magic->compare(0, 8, "TALVORIN") != 0)
    {
        LogErrorFmt("Simulation string must be 'TALVORIN'. Could not verify that this is a TALVORIN "
                    "configuration file.");
        return false;
    }

    if (const auto outFile = m_Config->GetKeyFilenameNoCheck("output.file"))
    {
        const std::filesystem::path parent = std::filesystem::path(*outFile).parent_path();
        if (!parent.empty())
        {
            try
            {
                if (!CreateFolders(parent))
                {
                    LogErrorFmt("Could not create folder {} for output file", *outFile);
                    return false;
                }
            }
            catch (const std::filesystem::filesystem_error& e)
            {
                LogErrorFmt("Could not create folder {} for output file - error: {}", *outFile, e.what());
                return false;
            }
        }
    }

    SetLogParams(m_Config);

    if (const auto name = m_Config->GetKeyString("simulation.name"))
    {
        LogEntryFmt("Simulation name: {}", *name);
        m_Name = *name;
    }
    return true;
}

std::optional<double> SimBase::GetUnitValue(const std::string& key, eUnits unit) const
{
    return ConfigUnitValue(m_Config.get(), unit, key);
}

double SimBase::GetUnitValue(const std::string& key, eUnits unit, double fallback) const
{
    return GetUnitValue(key, unit).value_or(fallback);
}

std::optional<Length> SimBase::GetLength(const std::string& key) const
{
    return ConfigLength(m_Config.get(), key);
}

bool SetLogParams(const std::shared_ptr<config::Config>& config)
{
    Logger& logger = Logger::Instance();
    const auto file = config ? config->GetKeyString("log.file") : std::nullopt;
    logger.Create(file ? *file : std::string(DEFAULT_LOG_FILE_NAME));
    if (!config)
        return true;
    if (const auto showTimes = config->GetKeyBool("log.show_times"))
        logger.SetIsDisplayTime(*showTimes);
    if (const auto verbose = config->GetKeyBool("log.verbose"))
        logger.SetIsVerbose(*verbose);
    logger.SetFlushes(config->GetKeyBool("log.flush").value_or(true));
    return true;
}

std::pair<std::string, eOutFormat> DetermineOutputFile(const config::Config* config)
{
    const auto name =
        config ? config->GetKeyFilenameNoCheck("output.file", "simulation.output_file") : std::nullopt;
    if (!name)
    {
        LogErrorFmt("Output file or \"none\" must be specified in output.file key");
        return {std::string(), eOutUndetermined};
    }
    if (CaseInsStringCompare(*name, "none"))
        return {std::string(), eOutNone};

    const std::string ext = GetExtension(*name);
    if (CaseInsStringCompare(ext, ".json"))
        return {*name, eOutJSON};
    if (CaseInsStringCompare(ext, ".hdf5") || CaseInsStringCompare(ext, ".h5"))
        return {*name, eOutHDF5};
    if (CaseInsStringCompare(ext, ".txt"))
        return {*name, eOutText};
    return {std::string(), eOutUndetermined};
}

} // namespace talv
