/*
 * Feeds a recorded noise series into the receiver elements' time series and sets up whichever
 * noise model a run uses. SetupNoise picks a file-backed or a synthesised object, seeds it, hands
 * over the surface conditions and calls Init last. For a file, SetFile opens the stream,
 * ReadNoiseRecord checks the header, the samples and the end of the file in that order, and
 * SetData stores the resulting complex record. CreateNoise then adds the record to the signals,
 * carrying one read position from element to element and from call to call, until Init rewinds it.
 */
#include "simulation/NoiseData.h"

#include "config/Config.h"
#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Random.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "processing/Transforms.h"
#include "simulation/ReceivedSignal.h"
#include "simulation/setup/KeyReaders.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <optional>

namespace talv
{

namespace
{
const char* const kHeaderLayout =
    "the first line holds \"real\" or \"complex\", the second the sample frequency (Hz) and the "
    "sample count as whole numbers";

// A header number: a whole number a 64-bit count holds; nothing for any other word, `what` then saying
// the word and what is wrong with it.
std::optional<long long> WholeCount(const std::string& word, std::string& what)
{
    double value = 0.0;
    // The parse comes first, so the floor comparison runs only on a word that is a finite number.
    // A word such as 48000.5 fails because its floor is 48000. Negative whole numbers pass here
    // and are refused by the lower bounds in HeaderFault.
    if (!FiniteNumberWord(word, value) || value != std::floor(value))
        what = NumberWordFault(word, true);
    else if (!(std::fabs(value) <= 9.0e18))
        what = fmt::format("\"{}\" is beyond any file", word);
    else
        return static_cast<long long>(value);
    return std::nullopt;
}

// What is wrong with a header of a type word, a sample frequency and a count; empty when nothing is.
std::string HeaderFault(DataWords& words, std::string& type, long long& fs, long long& count)
{
    std::string fsWord;
    std::string countWord;
    if (!words.NextWord(type) || !words.NextWord(fsWord))
        return kHeaderLayout;
    // Kept before the next word is read: the count may stand on a later line, and a fault in the
    // frequency must name the frequency's own line.
    const std::uint64_t fsLine = words.Line();
    if (!words.NextWord(countWord))
        return kHeaderLayout;
    std::string what;
    const std::optional<long long> fsValue = WholeCount(fsWord, what);
    // The count is parsed only after a good frequency, so `what` holds the fault of the first bad
    // word, and the message below can tell from fsValue which of the two it was.
    const std::optional<long long> countValue = fsValue ? WholeCount(countWord, what) : std::nullopt;
    if (!fsValue || !countValue)
        return fmt::format("line {}: the sample {} {}; {}", fsValue ? words.Line() : fsLine,
                           fsValue ? "count" : "frequency", what, kHeaderLayout);
    fs = *fsValue;
    count = *countValue;
    if (fs < 1)
        return fmt::format("a sample frequency of {} Hz is below 1 Hz", fs);
    if (count < 1)
        return fmt::format("a sample count of {} is below 1", count);
    if (type != "real" && type != "complex")
        return fmt::format("\"{}\" is neither \"real\" nor \"complex\" (written in lower case)", type);
    // Anything after the count on its line is refused, so a sample put there is reported and not
    // lost: a line "1000 3 0.5" fails on the 0.5.
    if (const std::vector<std::string> rest = words.TakeRestOfLine(); !rest.empty())
        return fmt::format("line {}: \"{}\" follows the sample count; {}", words.Line(), rest.front(),
                           kHeaderLayout);
    return {};
}

// What is wrong with one sample line of `parts` numbers; empty when nothing is.
std::string SampleFault(const std::vector<std::string>& line, std::size_t parts, double (&values)[2])
{
    // `parts` must be 1 or 2, the size of `values`. A bad number is reported ahead of a wrong word
    // count.
    if (std::string fault = FirstNumberFault(line, std::span<double>(values, parts)); !fault.empty())
        return fault;
    if (line.size() != parts)
        return fmt::format("a line holds {} ({} word{} given)",
                           parts == 1 ? "one sample, a number" : "one sample, its real and imaginary parts",
                           line.size(), line.size() == 1 ? "" : "s");
    return {};
}
} // namespace

bool ReadNoiseRecord(std::istream& in, const std::string& path, double sampleFrequency,
                     std::vector<std::complex<double>>& record, const std::string& key)
{
    // One reader serves the header, the samples and the final check for surplus lines, so its line
    // number stays right for each message. `record` is assigned only after these have passed; a
    // refusal before that leaves the caller's vector as it was.
    DataWords words(in, false);
    std::string type;
    long long fs = 0;
    long long count = 0;
    if (const std::string fault = HeaderFault(words, type, fs, count); !fault.empty())
    {
        // A read that failed has been said by the reader.
        if (words.ReadFailed())
            return false;
        LogErrorFmt("Noise file {} has an invalid header: {}{}", path, fault, KeyNote(key));
        return false;
    }
    // The match is exact and nothing is resampled. Since the header holds a whole number, a
    // simulation at 44100.5 Hz can match no file.
    if (static_cast<double>(fs) != sampleFrequency)
    {
        LogErrorFmt("Noise file sample frequency of {}Hz in {} does not match {}Hz in simulation{}",
                    UnitsSI(static_cast<double>(fs)), path, UnitsSI(sampleFrequency), KeyNote(key));
        return false;
    }
    const bool isReal = type == "real";
    const std::size_t parts = isReal ? 1 : 2;
    std::vector<double> real;
    std::vector<std::complex<double>> pairs;
    std::vector<std::string> line;
    // One sample a line, as many as the header gives: appended as read, so a count the file does not
    // hold allocates nothing.
    for (long long i = 0; i < count; ++i)
    {
        double values[2] = {0.0, 0.0};
        std::string fault;
        if (!words.NextLine(line) && words.ReadFailed())
            return false;
        // An empty `line` is taken as the end of the file. With 100 samples declared and 40
        // present, this happens at i = 40, which is also the number of samples read so far.
        if (line.empty())
            fault =
                fmt::format("the file is cut short after {} of the {} samples its header gives", i, count);
        else
            fault = SampleFault(line, parts, values);
        if (!fault.empty())
        {
            // For a missing sample the message points at the line after the last one read, where
            // the sample was expected.
            LogErrorFmt("Reading noise file {} at line {}: {}{}", path,
                        line.empty() ? words.Line() + 1 : words.Line(), fault, KeyNote(key));
            return false;
        }
        if (isReal)
            real.push_back(values[0]);
        else
            pairs.emplace_back(values[0], values[1]);
    }
    // One more read after the last declared sample must find nothing. ReadFailed is asked as well,
    // because a false result from NextLine can mean either a clean end or a read error.
    if (words.NextLine(line) || words.ReadFailed())
    {
        if (words.ReadFailed())
            return false;
        LogErrorFmt("Reading noise file {} at line {}: the file holds more than the {} samples its header "
                    "gives{}",
                    path, words.Line(), count, KeyNote(key));
        return false;
    }
    // Complex samples are taken over as they stand; real ones go through the transform, and an
    // empty result from it counts as failure.
    record = isReal ? AnalyticSignal1D(real) : std::move(pairs);
    return !record.empty();
}

bool NoiseData::SetFile(const std::string& path)
{
    if (!FileExists(path))
    {
        LogErrorFmt("Noise file {} does not exist ({})", path, kNoiseFileKey);
        return false;
    }
    ReadStream in = OpenDataFile(path, SInputFile{"Noise", "a noise file", kNoiseFileKey},
                                 fmt::format("Could not open noise file {}", path));
    if (!in)
        return false;
    // Without a signal set the frequency is 0, which no accepted header can equal (they start at 1
    // Hz), so the file is then refused as a mismatch.
    const double fs = m_Signals ? m_Signals->SampleFrequency() : 0.0;
    std::vector<std::complex<double>> record;
    if (!ReadNoiseRecord(in, path, fs, record, kNoiseFileKey))
        return false;
    // Reached only after a complete read, so a failed load keeps the former path and record. The
    // complex overload of SetData is called, so a real file is not transformed twice.
    m_Path = path;
    return SetData(record);
}

bool NoiseData::SetData(const std::vector<double>& samples)
{
    if (samples.empty())
    {
        LogErrorFmt("Noise data must not be empty");
        return false;
    }
    m_Record = AnalyticSignal1D(samples);
    return !m_Record.empty();
}

bool NoiseData::SetData(const std::vector<std::complex<double>>& samples)
{
    if (samples.empty())
    {
        LogErrorFmt("Noise data must not be empty");
        return false;
    }
    m_Record = samples;
    return true;
}

bool NoiseData::Init()
{
    if (m_Record.empty())
    {
        LogErrorFmt("Noise data does not exist");
        return false;
    }
    // These three belong together: a run starts at the first sample, with its own sample total and
    // its own single repeat warning.
    m_Position = 0;
    m_SamplesRead = 0;
    m_bRepeatSaid = false;
    return true;
}

bool NoiseData::CreateNoise()
{
    const std::uint64_t length = m_Record.size();
    // An empty record adds nothing and is not an error here; it also has to leave before the
    // modulo below, which would divide by zero.
    if (length == 0)
    {
        m_Position = 0;
        return true;
    }
    if (!m_Receivers || !m_Signals)
        return true;
    // The smaller of the two counts keeps GetSignal inside the signal set when receivers and
    // signals differ in number.
    const std::uint64_t numElem = std::min<std::uint64_t>(m_Receivers->NumElem(), m_Signals->NumElem());
    for (std::uint64_t e = 0; e < numElem; ++e)
    {
        ReceivedSignal::Samples& ts = m_Signals->GetSignal(e);
        // SetData does not rewind the position, so the modulo brings it back into range if a
        // shorter record has been stored since the last call.
        std::uint64_t p = m_Position % length;
        for (auto& sample : ts)
        {
            // Added, not assigned, so what the series already holds is kept.
            sample += m_Record[p];
            if (++p == length)
                p = 0;
        }
        m_Position = p;
        m_SamplesRead += ts.size();
    }
    // A record shorter than what the run reads is read again from its start: said once a run.
    if (m_SamplesRead > length && !m_bRepeatSaid)
    {
        m_bRepeatSaid = true;
        if (m_Path.empty())
            LogWarningFmt(
                "Noise - The record of {} samples is shorter than the run: it is repeated from its start",
                length);
        else
            LogWarningFmt("Noise file {} holds {} samples, fewer than the run reads: they are repeated from "
                          "the first (noise.file)",
                          m_Path, length);
    }
    return true;
}

bool SetupNoise(bool calcNoise, config::Config& config, std::shared_ptr<prop::Propagation> propagation,
                std::shared_ptr<Grid> grid, std::shared_ptr<ReceiverArray> receivers,
                std::shared_ptr<ReceivedSignals> signals, std::shared_ptr<Noise>& noise)
{
    if (!calcNoise)
    {
        LogEntryFmt("Ambient noise disabled");
        // With noise off, `noise` is left untouched, and these keys are noted with the reason they
        // had no effect.
        for (const char* key :
             {"environment.surface.rain_rate", "environment.surface.temp_diff", kNoiseFileKey, "noise.seed"})
            config.NoteNotReadBecause(key, "the ambient noise is off (calc.noise is false)");
        return true;
    }
    LogEntryFmt("Ambient noise enabled");
    if (const auto file = config.GetKeyString(kNoiseFileKey))
    {
        auto data = std::make_shared<NoiseData>(propagation, grid, receivers, signals);
        if (!data->SetFile(*file))
            return false;
        // The pointer is handed out before the seed and the surface values are checked, so after a
        // false return `noise` may hold an object that was never initialised. Callers must go by
        // the return value.
        noise = data;
    }
    else
    {
        noise = std::make_shared<Noise>(propagation, grid, receivers, signals);
    }

    const std::optional<std::uint32_t> seed = GetRandomSeed("noise.seed", &config);
    if (!seed)
        return false;
    noise->SetRandomSeed(*seed);
    LogEntryFmt("Using ambient noise random seed of {}", *seed);
    // The seed used, for the record, as a sea floor's.
    if (!WriteSeed(&config, "noise.rand_seed", *seed))
        return false;

    // A rain, wind or temperature difference no sea has ends the set-up.
    if (const auto rain = config.GetKeyFloat("environment.surface.rain_rate"))
    {
        if (!InPhysicalRange("Noise", "Rain rate", *rain, 0.0, kMaxRainRate, " mm/h",
                             "environment.surface.rain_rate"))
            return false;
        noise->SetRainRate(*rain);
    }
    // As with the rain rate, an absent key means the setter is not called and the model keeps its
    // own value.
    if (const auto wind = ConfigUnitValue(&config, eUnits::MetersPerSecond, "environment.surface.wind"))
    {
        if (!InPhysicalRange("Noise", "Wind speed", *wind, 0.0, kMaxWindSpeed, " m/s",
                             "environment.surface.wind"))
            return false;
        noise->SetWind(*wind);
    }
    if (const auto dT = config.GetKeyFloat("environment.surface.temp_diff"))
    {
        // The difference is signed, so its range is symmetric about zero, unlike the rain rate and
        // wind speed, which start at 0.
        if (!InPhysicalRange("Noise", "Air-sea temperature difference", *dT, -kMaxTempDifference,
                             kMaxTempDifference, " °C", "environment.surface.temp_diff"))
            return false;
        noise->SetdTemp(*dT);
    }

    LogEntryFmt("Computing noise characteristics");
    Stopwatch watch;
    // Init is virtual and comes after all the setters, so a synthesised spectrum can use the seed
    // and surface values. For file noise it only checks the record and rewinds.
    const bool ok = noise->Init();
    if (ok)
        LogEntryFmt("Computed noise spectrum in {}", watch.ElapsedStr());
    return ok;
}

} // namespace talv
