// The files a run writes, and the check that none of them replaces the configuration or another.

#include "simulation/setup/RunOutputs.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "simulation/Simulation.h"
#include "simulation/setup/EnvironmentSetup.h"

namespace talv
{

namespace
{

// The result file as the engines read it: `output.file`, then its older name, else the default.
std::optional<std::string> ResultFile(const config::Config& config, const char* fallback)
{
    const auto name = config.GetKeyFilenameNoCheck("output.file", "simulation.output_file");
    if (!name)
        return fallback != nullptr ? std::optional<std::string>(fallback) : std::nullopt;
    if (CaseInsStringCompare(*name, "none"))
        return std::nullopt;
    return name;
}

std::string LogName(const config::Config& config)
{
    return config.GetKeyFilenameNoCheck(std::string("log.file")).value_or(DEFAULT_LOG_FILE_NAME);
}

// True, with the error, when the output `name` of `key` is the configuration file itself.
bool IsTheConfiguration(const std::string& key, const std::string& name, const std::string& configFile)
{
    if (!SameFile(name, configFile))
        return false;
    LogErrorFmt("Output files - {} ({}) is the configuration being run; the run would overwrite it", key,
                name);
    return true;
}

void AddBellhopFiles(std::vector<SRunOutput>& outputs, const std::string& key, const std::string& base,
                     std::initializer_list<const char*> extensions)
{
    for (const char* extension : extensions)
        outputs.push_back({key, base + extension});
}

} // namespace

std::vector<SRunOutput> RunOutputs(const config::Config& config, std::uint32_t simType)
{
    std::vector<SRunOutput> outputs;
    outputs.push_back({"log.file", LogName(config)});
    if (const auto archive = config.GetKeyString("config.archive"))
        outputs.push_back({"config.archive", *archive});

    const char* fallback = nullptr;
    switch (simType)
    {
    case eSimRayTrace:
        fallback = kRayTraceFile;
        break;
    case eSimEigenray:
        fallback = kEigenraysFile;
        break;
    case eSimTransmissionLoss:
        fallback = kTransmissionLossFile;
        break;
    default:
        break;
    }
    const std::optional<std::string> result = ResultFile(config, fallback);
    const std::string resultKey =
        config.KeyExists("output.file") || !config.KeyExists("simulation.output_file")
            ? "output.file"
            : "simulation.output_file";
    const bool bellhop =
        CaseInsStringCompare(config.GetKeyString("propagation.model").value_or(""), "bellhop");
    const bool bellhopWritesResult = bellhop && (simType == eSimRayTrace || simType == eSimTransmissionLoss);
    if (result && !bellhopWritesResult)
        outputs.push_back({resultKey, *result});

    if (simType == eSimImaging && config.GetKeyBool("postprocess.beamform").value_or(false))
        outputs.push_back(
            {"postprocess.beamformer.output_file",
             config.GetKeyString("postprocess.beamformer.output_file").value_or("Processed.txt")});
    if (simType == eSimImaging || simType == eSimTimeSeries)
    {
        if (const auto signal = config.GetKeyString("sonars.projector.signal_output_file");
            signal && !signal->empty())
            outputs.push_back({"sonars.projector.signal_output_file", *signal});
    }
    for (const char* key :
         {"sonars.projector.beampattern_output_file", "sonars.receiver.beampattern_output_file"})
    {
        if (const auto dump = config.GetKeyString(key))
            outputs.push_back({key, *dump});
    }

    // Bellhop's inputs and outputs: in place of the result file of a ray or transmission-loss run (its
    // base with Bellhop's extensions), under one fixed base for the eigenray searches of the others.
    if (bellhopWritesResult && result)
        AddBellhopFiles(outputs, resultKey, RemoveExtension(*result),
                        {".env", ".bty", ".brc", ".prt", simType == eSimRayTrace ? ".ray" : ".shd"});
    else if (bellhop && !bellhopWritesResult)
        AddBellhopFiles(outputs, "propagation.model", "Bellhop-Eigenray",
                        {".env", ".bty", ".brc", ".prt", ".arr"});
    return outputs;
}

bool LogIsNotConfig(const config::Config& config, const std::string& configFile)
{
    return !IsTheConfiguration("log.file", LogName(config), configFile);
}

bool OutputsDistinct(const config::Config& config, std::uint32_t simType, const std::string& configFile)
{
    const std::vector<SRunOutput> outputs = RunOutputs(config, simType);
    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const SRunOutput& output = outputs[i];
        if (IsTheConfiguration(output.m_Key, output.m_Name, configFile))
            return false;
        for (std::size_t j = 0; j < i; ++j)
        {
            if (SameFile(output.m_Name, outputs[j].m_Name))
            {
                LogErrorFmt(
                    "Output files - {} ({}) and {} ({}) are the same file; one would overwrite the other",
                    outputs[j].m_Key, outputs[j].m_Name, output.m_Key, output.m_Name);
                return false;
            }
        }
    }
    return true;
}

} // namespace talv
