/*
 * Turns samples that a user supplies, directly or through a text or WAV file, into the transmit
 * signal. SetUserSignalFile picks a reader by extension, and the times and samples it reads go to
 * SetSignal, which checks them before storing them. ComputeSignal later copies the stored samples
 * into the caller's buffer and refuses to run until SetSignal has stored some. Both compare the
 * user's sample rate with m_Fs, so a change of m_Fs in between is caught.
 */
#include "platform/SignalUser.h"
#include "platform/SignalFinal.h"

#include "core/DataFile.h"
#include "core/DataWords.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "numerics/Linspace.h"
#include "numerics/Units.h"
#include "output/Wav.h"

#include <fmt/format.h>

#include <climits>
#include <cmath>
#include <fstream>

namespace talv
{

bool SignalUser::SetSignal(const std::vector<std::complex<double>>& samples, const std::vector<double>& times,
                           const std::string& source)
{
    // Kept ahead of the checks because CheckFs takes no source argument and reads it from here,
    // also on later calls from ComputeSignal.
    m_Source = source;
    const char* badTimes =
        "Loaded User Signal - Times not valid. Times must be nonnegative and monotonically "
        "increasing with a fixed gap.";
    if (samples.size() < 2 || times.size() < 2)
    {
        LogErrorFmt("User Signal: Signal and time vectors do not have enough entries ({} and {}; 2 or more "
                    "each){}",
                    samples.size(), times.size(), source);
        return false;
    }
    if (samples.size() != times.size())
    {
        LogErrorFmt("User Signal: Signal and time vectors must have the same length ({} and {}){}",
                    samples.size(), times.size(), source);
        return false;
    }
    // Comparing the last time is enough because the loop below refuses times that do not increase.
    // A last time equal to the listening time passes, and a NaN is left to that loop.
    if (times.back() > m_SamplingDuration)
    {
        // The file or keys name the signal; the sentence keeps its own end.
        LogErrorFmt(
            "User transmit signal{} lasts {}, but listening time is {}. The listening time must be larger.",
            source, Time(times.back()), Time(m_SamplingDuration));
        return false;
    }
    if (times.front() != 0.0)
    {
        LogWarningFmt("User Signal - Starting time not 0 ({}) but changed to 0{}", times.front(), source);
    }
    for (std::size_t k = 0; k < times.size(); ++k)
    {
        // Negated comparisons so that a NaN time is refused too.
        const bool negative = !(times[k] >= 0.0);
        // The last time has no successor, so only the first test applies to it. Times 0, 0.1, 0.1
        // are refused at k = 1, because 0.1 < 0.1 is false, and the message names time #2.
        const bool notIncreasing = k + 1 < times.size() && !(times[k] < times[k + 1]);
        if (negative || notIncreasing)
        {
            LogErrorFmt("{} (time #{} of {}){}", badTimes, k + 1, times[k], source);
            return false;
        }
    }
    if (times.size() >= 3)
    {
        // The second step plus 1e-7 s is the longest step allowed from the third step on. Times 0,
        // 0.001, 0.002, 0.0035 give a gap of 0.0010001, which the last step of 0.0015 exceeds.
        const double gap = std::abs(times[2] - times[1]) + 1e-7;
        for (std::size_t k = 3; k < times.size(); ++k)
        {
            if (std::abs(times[k] - times[k - 1]) > gap)
            {
                LogErrorFmt("{} (time #{} of {}){}", badTimes, k + 1, times[k], source);
                return false;
            }
        }
    }
    // A refusal above leaves the earlier samples in place. The rate check has to come after the
    // store because CheckFs reads m_UserTimes; if it fails, the new samples stay stored and
    // ComputeSignal repeats the check.
    m_UserSignal = samples;
    m_UserTimes = times;
    m_bSignalSet = true;
    CalcPulseLength();
    return CheckFs();
}

bool SignalUser::CheckFs()
{
    if (m_UserTimes.size() < 2)
    {
        return false;
    }
    const double r = 1.0 / (m_UserTimes[1] - m_UserTimes[0]);
    const double fs = m_Fs;
    if (std::abs(fs + r) < 1e-10)
    {
        return true;
    }
    // The difference is relative to the mean of both rates, so 1e-6 allows about 0.048 Hz at 48000
    // Hz. A first step of 1/48000 s against an m_Fs of 44100 gives 3900 / 46050, about 0.085, and
    // is refused.
    if (std::abs(r - fs) / ((fs + r) / 2.0) > 1e-6)
    {
        LogErrorFmt("User Signal: Signal sampled at a different frequency ({}Hz vs. {}Hz){}", UnitsSI(r),
                    UnitsSI(fs), m_Source);
        return false;
    }
    return true;
}

// Last time minus first, so five samples 1 ms apart count as 4 ms. Without times the earlier
// length stays.
void SignalUser::CalcPulseLength()
{
    if (!m_UserTimes.empty())
    {
        m_PulseLength = m_UserTimes.back() - m_UserTimes.front();
    }
}

bool SignalUser::ComputeSignal(double d, std::vector<std::complex<double>>& out)
{
    if (!m_bSignalSet)
    {
        LogErrorFmt("User-defined signal not set");
        return false;
    }
    if (!CheckFs())
    {
        return false;
    }
    // The size of out fixes the length. Three samples in a buffer of five leave two zeros at the
    // end; in a buffer of two the third sample is dropped.
    std::fill(out.begin(), out.end(), std::complex<double>(0.0, 0.0));
    std::copy_n(m_UserSignal.begin(), std::min(m_UserSignal.size(), out.size()), out.begin());
    if (m_bBasebanded)
    {
        // Works on out, so m_UserSignal keeps the samples as supplied and the next call starts
        // from them again.
        PassbandIP(out, m_Frequency, m_Fs);
    }
    CalcPulseLength();
    if (d == 1.0 && &out != &m_Signal)
    {
        // In seconds to six figures: a pulse of a few samples lasts microseconds, which a duration text
        // in whole milliseconds would say as 0 s.
        LogEntryFmt("User Signal - Pulse length of {:.6g} s", m_PulseLength);
    }
    return true;
}

std::string SignalFileNote(const std::string& fileName, const std::string& key)
{
    return fmt::format(" in \"{}\"{}", fileName, KeyNote(key));
}

bool SetUserSignalFile(const std::string& fileName, SignalUser* signal, const std::string& key)
{
    if (signal == nullptr)
    {
        return false;
    }
    Stopwatch watch;
    std::vector<double> times;
    std::vector<std::complex<double>> samples;
    // Any extension other than .wav goes to the text reader. Both readers fill local vectors, so a
    // failed read leaves the samples held by signal untouched.
    const bool read = CaseInsStringCompare(GetExtension(fileName), ".wav")
                          ? ReadSignalFileWave(fileName, times, samples, key)
                          : ReadSignalFileText(fileName, times, samples, key);
    if (!read)
    {
        return false;
    }
    LogEntryFmt("Read signal file {} in {}", fileName, watch.ElapsedStr());
    return signal->SetSignal(samples, times, SignalFileNote(fileName, key));
}

bool ReadSignalFileText(const std::string& fileName, std::vector<double>& times,
                        std::vector<std::complex<double>>& samples, const std::string& key)
{
    ReadStream in = OpenDataFile(fileName, SInputFile{"User Signal file", "a signal file", key},
                                 fmt::format("User Signal file - Could not open input file {}", fileName));
    if (!in.is_open())
    {
        return false;
    }
    LogEntryFmt("Reading user-defined signal file {}", fileName);
    times.clear();
    samples.clear();
    times.reserve(10000);
    samples.reserve(10000);
    DataWords lines(in, true);
    for (std::vector<std::string> words; lines.NextLine(words);)
    {
        const auto lineNumber = static_cast<int>(lines.Line());
        if (lines.BlankLineBefore() != 0)
        {
            // An empty line ends the signal: a data line after it would be dropped, so it refuses the file.
            LogErrorFmt(
                "User Signal: Line #{} of {} is empty, but a data line follows it (line #{}); an empty "
                "line ends a signal file{}",
                lines.BlankLineBefore(), fileName, lineNumber, KeyNote(key));
            return false;
        }
        double values[3] = {0.0, 0.0, 0.0};
        std::string fault = FirstNumberFault(words, values);
        if (!fault.empty())
        {
            fault = "; " + fault;
        }
        else if (words.size() != 3)
        {
            fault = fmt::format("; it holds {} word{}", words.size(), words.size() == 1 ? "" : "s");
        }
        if (!fault.empty())
        {
            LogErrorFmt("User Signal: Could not parse line #{} of {}: a line holds three numbers, the time "
                        "(s) and the real and imaginary parts{}{}",
                        lineNumber, fileName, fault, KeyNote(key));
            // The lines before it are not a signal the user meant: the read fails.
            return false;
        }
        times.push_back(values[0]);
        samples.emplace_back(values[1], values[2]);
        // Each part is tested on its own, so (0.9, 0.9) passes although its magnitude is about
        // 1.27. A refused pair is already in the vectors, so callers must go by the return value.
        if (std::abs(values[1]) > 1.0 || std::abs(values[2]) > 1.0)
        {
            LogErrorFmt("User signal: Line #{} of {} has values outside of [-1,1] range{}", lineNumber,
                        fileName, KeyNote(key));
            return false;
        }
    }
    // A read that failed part-way has been said by the reader: the samples before it are not the signal.
    return !lines.ReadFailed();
}

bool ReadSignalFileWave(const std::string& fileName, std::vector<double>& times,
                        std::vector<std::complex<double>>& samples, const std::string& key)
{
    const SWavData wav = ReadWavFile(fileName, key);
    if (wav.samples.rows() == 0 || wav.samples.cols() == 0)
    {
        return false;
    }
    if (wav.samples.rows() != 2)
    {
        LogErrorFmt("Signal file {} does not have two channels ({} found; the real and the imaginary part){}",
                    fileName, wav.samples.rows(), KeyNote(key));
        return false;
    }
    const Eigen::Index n = wav.samples.cols();
    // The count is passed to math::linspace as an int below.
    if (n > INT_MAX)
    {
        LogErrorFmt("Signal file {} has too many samples ({}){}", fileName, n, KeyNote(key));
        return false;
    }
    if (!(wav.sampleRate > 0))
    {
        LogErrorFmt("Signal file {} has a sample rate of {}{}", fileName, wav.sampleRate, KeyNote(key));
        return false;
    }
    // The same rule as the text form: every sample finite and within [-1, 1] (a floating-point WAV
    // file can hold anything).
    for (Eigen::Index k = 0; k < n; ++k)
    {
        const double re = wav.samples(0, k);
        const double im = wav.samples(1, k);
        if (!(std::abs(re) <= 1.0) || !(std::abs(im) <= 1.0))
        {
            LogErrorFmt("User signal: Sample #{} of {} ({}, {}) is not a number within the [-1,1] range{}",
                        k + 1, fileName, re, im, KeyNote(key));
            return false;
        }
    }
    // The caller's vectors are written only after the checks have passed. Ending at (n - 1) / rate
    // makes the step 1 / rate: 48001 samples at 48000 Hz end at 1 s. A single sample gets this far
    // and is refused by SetSignal, which wants two.
    times = math::linspace(0.0, static_cast<double>(n - 1) / static_cast<double>(wav.sampleRate),
                           static_cast<int>(n));
    samples.resize(static_cast<std::size_t>(n));
    for (Eigen::Index k = 0; k < n; ++k)
    {
        samples[static_cast<std::size_t>(k)] = {wav.samples(0, k), wav.samples(1, k)};
    }
    return true;
}

} // namespace talv
