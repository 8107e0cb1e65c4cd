/*
 * Builds the JSON text by hand and streams it, so that a run's samples need not be held in memory
 * as one document. The calls must come in the order Init, WriteHeader, WritePing for each ping,
 * WriteFinalize, because each one continues the text where the last stopped: the header leaves the
 * "data" array open and the final step closes it. The row count set by the header governs every
 * ping, and a flag that a row was written tells the final step how to end the array. Commas are
 * placed by hand, so a new member must keep them right.
 */
#include "output/StaveJsonWriter.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Stop.h"
#include "core/SystemReason.h"
#include "core/Version.h"
#include "output/JsonText.h"
#include "output/RecordChecks.h"
#include "output/StaveArrayInfo.h"
#include "output/StaveParams.h"
#include "platform/Arrays.h"
#include "platform/Signal.h"
#include "platform/SignalFinal.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

namespace talv
{

namespace
{

// One member line: indent, quoted key, ": ", value, then "," when not the last, then a line feed.
void Member(std::string& out, int indent, const char* key, const std::string& value, bool bComma = true)
{
    out.append(static_cast<std::size_t>(indent), ' ');
    out += fmt::format("\"{}\": {}{}\n", key, value, bComma ? "," : "");
}

// A key alone on its line followed by an opening bracket on the next.
void Open(std::string& out, int indent, const char* key, char bracket)
{
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    out += fmt::format("{}\"{}\":\n{}{}\n", pad, key, pad, bracket);
}

// "re,im" of a sample in the general form of the given digits.
std::string Sample(const std::complex<double>& s, int digits)
{
    // One complex sample becomes two plain numbers, so a row of 3 samples holds 6 array elements
    // and readers have to pair them up again.
    return JsonGeneral(s.real(), digits) + "," + JsonGeneral(s.imag(), digits);
}

// Coordinates this close to zero are written 0, so rounding noise does not show as 1e-17.
double ZeroTiny(double v)
{
    // The bound itself is kept, as the comparison is strict; a value such as -3e-17 becomes plain
    // 0 and loses its sign.
    return std::abs(v) < 1e-10 ? 0.0 : v;
}

} // namespace

StaveJsonWriter::StaveJsonWriter(const std::string& fileName) : StaveWriter(fileName) {}

// Only closes the stream. Without a WriteFinalize nothing is committed here.
StaveJsonWriter::~StaveJsonWriter()
{
    if (m_Out.is_open())
        m_Out.close();
}

bool StaveJsonWriter::Init()
{
    // Cleared for a writer that is opened again: a flag left over from an earlier run with rows
    // would make WriteFinalize step back into the header when the new run has none.
    m_bRowWritten = false;
    if (m_Out.is_open())
        m_Out.close();
    if (!OutputReplaceable(m_Filename))
        return false;
    // Has to be set before the stream is opened, because the lambda below asks it for the partial
    // name.
    m_Output = OutputFile(m_Filename);
    // Made while no stop can begin, as every partial file is (CreateUnlessStopped).
    CreateUnlessStopped(
        [this]() {
            // Binary mode keeps each line feed a single byte on Windows as well. WriteFinalize
            // relies on that when it steps back exactly two bytes over a comma and a line feed.
            m_Out.open(PathFromName(m_Output.PartialName()),
                       std::ios::out | std::ios::trunc | std::ios::binary);
        });
    if (!m_Out.good())
    {
        LogErrorFmt("{}", RefusedOpenText(
                              fmt::format("Imaging simulation - Could not open output file {}", m_Filename),
                              m_Output.PartialName(), true, m_Out.Error()));
        return false;
    }
    return true;
}

// Called after writes and before the final part. Since output may be buffered, a good stream here
// does not prove the bytes are on disk; WriteFinalize therefore looks again after flushing and
// closing.
bool StaveJsonWriter::CheckStream()
{
    if (m_Out.good())
        return true;
    LogErrorFmt("{}",
                RefusedText(fmt::format("Imaging simulation - Could not write output file {}", m_Filename),
                            m_Out.Error()));
    return false;
}

bool StaveJsonWriter::WriteHeader(const StaveParams& params, double /*speed*/)
{
    if (!params.m_ProjectorArray || !params.m_ReceiverArray)
    {
        LogErrorFmt("Stave output - the stave record holds no projector or receiver array");
        return false;
    }
    const SStaveArrayInfo receiver = DescribeStaveArray(*params.m_ReceiverArray);
    // A linear receiver gets one row per horizontal element and other kinds one per element. For a
    // 32 by 2 linear grid that is 32 rows per ping, not 64.
    m_RowsPerPing = static_cast<std::uint32_t>(
        receiver.m_Kind == SStaveArrayInfo::eKindLinear ? receiver.m_NumHor : receiver.m_NumElem);

    std::string out = "{\n";
    Member(out, 2, "simulation", JsonString("TALVORIN Imaging"));
    Member(out, 2, "version", JsonString(GetVersionString()));
    Member(out, 2, "git_hash", JsonString(GetGitHash()));
    if (!params.m_Name.empty())
        Member(out, 2, "name", JsonString(params.m_Name));
    if (!params.m_ConfigFilename.empty())
        Member(out, 2, "config_filename", JsonString(ReplaceSlashes(FullPathName(params.m_ConfigFilename))));
    Open(out, 2, "sonars", '{');
    Open(out, 4, "projector", '{');
    AppendArrayJsonMembers(out, *params.m_ProjectorArray, true);
    out += "    },\n";
    Open(out, 4, "receiver", '{');
    AppendArrayJsonMembers(out, *params.m_ReceiverArray, true);
    out += "    }\n";
    out += "  },\n";
    Open(out, 2, "vehicle", '{');
    Member(out, 4, "dping", JsonShortest(params.m_DeltaPing));
    // The header goes out before any ping does, so this is the record's m_MaxPings and not a count
    // of the rows that follow.
    Member(out, 4, "num_pings", fmt::format("{}", params.m_MaxPings), false);
    out += "  },\n";
    Open(out, 2, "signal", '{');
    Member(out, 4, "fs_orig", JsonShortest(params.m_FsOrig));
    Member(out, 4, "fs", JsonShortest(params.m_Fs));
    Member(out, 4, "decimation", fmt::format("{}", params.m_Decimation));
    Member(out, 4, "num_samples", fmt::format("{}", params.m_NumSamples));
    Member(out, 4, "basebanded", params.m_bBasebanded ? "true" : "false");
    Member(out, 4, "rangemin", JsonShortest(params.m_RangeMin));
    // Takes a comma only when the signal is applied, because then the pulse length and the sample
    // arrays follow in the same object.
    Member(out, 4, "signal_applied", params.m_bSignalApplied ? "true" : "false", params.m_bSignalApplied);
    if (params.m_bSignalApplied && params.m_Signal)
        Member(out, 4, "pulse_length", JsonShortest(AppliedPulseLength(*params.m_Signal)));
    // The text so far must reach the stream before WriteSignal runs, as that writes to the stream
    // directly and would otherwise land ahead of it.
    m_Out.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!CheckStream())
        return false;
    if (params.m_bSignalApplied && !WriteSignal(params))
        return false;

    // Assigned, not appended: the earlier text has already been written. This closes the "signal"
    // object, with or without sample arrays in it.
    out = "  },\n";
    Open(out, 2, "environment", '{');
    Member(out, 4, "soundspeed", JsonShortest(params.m_SoundSpeed), false);
    out += "  },\n";
    // The array is left open on purpose for the rows of WritePing; WriteFinalize writes its
    // closing bracket.
    Open(out, 2, "data", '[');
    m_Out.write(out.data(), static_cast<std::streamsize>(out.size()));
    return CheckStream();
}

// Continues the "signal" object that WriteHeader has opened, so it makes sense only at that point.
// The "times" array ends without a comma because it is the last member there.
bool StaveJsonWriter::WriteSignal(const StaveParams& params)
{
    if (!m_Out.good() || !params.m_Signal)
    {
        LogErrorFmt("Writing signal input parameters invalid");
        return false;
    }
    const auto [samples, times] =
        CreateFinalSignal(params.m_Signal.get(), true, params.m_bBasebanded, params.m_Decimation);
    if (samples.empty() || times.empty())
    {
        LogErrorFmt("Signal has not been initialized");
        return false;
    }
    std::string out;
    Open(out, 4, "signal", '[');
    out += "      ";
    for (std::size_t i = 0; i < samples.size(); ++i)
        out += (i > 0 ? ", " : "") + Sample(samples[i], 6);
    out += "\n    ],\n";
    Open(out, 4, "times", '[');
    out += "      ";
    for (std::size_t i = 0; i < times.size(); ++i)
        out += (i > 0 ? ", " : "") + JsonGeneral(times[i], 6);
    out += "\n    ]\n";
    m_Out.write(out.data(), static_cast<std::streamsize>(out.size()));
    return CheckStream();
}

bool StaveJsonWriter::WritePing(const Staves& staves, const Time& /*pingTime*/)
{
    // Guards the indexing below. Surplus staves are no error: of 64 staves with 32 rows per ping,
    // the last 32 are not written.
    if (staves.size() < m_RowsPerPing)
    {
        LogErrorFmt("Stave output - a ping holds {} staves where {} rows are written", staves.size(),
                    m_RowsPerPing);
        return false;
    }
    // One string serves all rows, so its storage is reused, and only one row of text is held at a
    // time.
    std::string row;
    for (std::uint32_t r = 0; r < m_RowsPerPing; ++r)
    {
        row.assign("    [ ");
        const auto& stave = staves[r];
        for (std::size_t i = 0; i < stave.size(); ++i)
        {
            if (i > 0)
                row += ", ";
            row += Sample(stave[i], 13);
        }
        // Each row ends in a comma and a line feed, the last one included, since a ping cannot
        // know whether another follows. WriteFinalize removes the final pair, so this ending and
        // its step of two bytes have to change together.
        row += " ],\n";
        m_Out.write(row.data(), static_cast<std::streamsize>(row.size()));
        if (!CheckStream())
            return false;
        // Set only once a row has passed the stream check, so the flag stands for a row ending
        // that is really there to step back over.
        m_bRowWritten = true;
    }
    return true;
}

bool StaveJsonWriter::WriteFinalize(const Eigen::MatrixXcd& /*staves*/, const StaveParams& params,
                                    const std::vector<Time>& pingTimes)
{
    if (!CheckStream())
        return false;
    // The records are tested here, after the rows, because the list of ping times only arrives
    // with this call.
    if (!RecordsWritable("Stave output", UnfitRecords(params, pingTimes), m_Filename))
    {
        // The pings written so far are no result without their records.
        m_Out.close();
        m_Output.Discard();
        return false;
    }
    std::string out;
    if (m_bRowWritten)
    {
        // Step back over the last row's ",\n" so that it ends without a comma.
        m_Out.seekp(-2, std::ios::cur);
        // The last row now ends in " ]", and this line feed and bracket overwrite the two bytes
        // stepped over.
        out = "\n  ],\n";
    }
    else
    {
        // With no rows the text ends in the opening bracket and its line feed; stepping back here
        // would wipe out the bracket.
        out = "  ],\n";
    }
    Open(out, 2, "motion", '[');
    const std::size_t n = params.m_Motion.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const Motion& m = params.m_Motion[i];
        // With 5 motion records and 3 ping times, rows 0 to 2 take the ping times and rows 3 and 4
        // their own.
        const double time = i < pingTimes.size() ? pingTimes[i].s() : m.m_Time;
        // The columns are x, y, z, roll, pitch, yaw, speed and time, with angles in degrees. They
        // carry no keys, so readers depend on this order.
        out += fmt::format("    [{}, {}, {}, {}, {}, {}, {}, {}]{}\n",
                           JsonGeneral(ZeroTiny(m.m_Dof.m_Pos.x()), 6),
                           JsonGeneral(ZeroTiny(m.m_Dof.m_Pos.y()), 6), JsonGeneral(m.m_Dof.m_Pos.z(), 6),
                           JsonGeneral(m.m_Dof.m_Roll.deg(), 6), JsonGeneral(m.m_Dof.m_Pitch.deg(), 6),
                           JsonGeneral(m.m_Dof.m_Yaw.deg(), 6), JsonGeneral(m.m_Speed, 6),
                           JsonGeneral(time, 6), i + 1 < n ? "," : "");
    }
    out += "  ],\n";
    Open(out, 2, "navigation", '[');
    const std::size_t nNav = params.m_Navigation.size();
    for (std::size_t i = 0; i < nNav; ++i)
    {
        const SLatLong& p = params.m_Navigation[i];
        // Positions need more digits than the motion: at six digits 59.1234 is as fine as a
        // latitude gets, which is a step of about 11 m.
        out += fmt::format("    [{}, {}]{}\n", JsonGeneral(p.lat, 12), JsonGeneral(p.lon, 12),
                           i + 1 < nNav ? "," : "");
    }
    out += "  ]\n}\n";
    m_Out.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Flushed before the state is read, so that a failure of buffered output, such as a full disk,
    // shows up; closing can fail too and is tested after it.
    m_Out.flush();
    const bool bWritten = m_Out.good();
    m_Out.close();
    if (!bWritten || m_Out.fail())
    {
        LogErrorFmt(
            "{}", RefusedText(fmt::format("Imaging simulation - Could not write output file {}", m_Filename),
                              m_Out.Error()));
        return false;
    }
    // Reached only with the stream closed and free of errors. If SetFinalName was never called,
    // the file takes the name it was opened under.
    return m_Output.CommitAs(m_FinalName.empty() ? m_Filename : m_FinalName);
}

} // namespace talv
