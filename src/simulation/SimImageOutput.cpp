// The imaging run's stave output: the text stave file written here, the JSON file through its
// writer, the HDF5 file after the last ping, and the stave file names.

#include "simulation/SimImage.h"

#include "processing/SAS-PostProcess.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/SystemReason.h"
#include "environment/Grid.h"
#include "output/FilenameCreator.h"
#include "output/StaveFileHdf5.h"
#include "output/StaveJsonWriter.h"
#include "output/StaveWriter.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "propagation/Propagation.h"
#include "simulation/ReceivedSignal.h"

namespace talv
{

namespace
{

// Writes the imaging run's staves in the form m_OutputKind selects: a header, then each ping, then
// a finish step that trims the matrices to the pings run and settles the file name. Text goes
// straight to m_TextOut and JSON through m_StaveWriter, while HDF5 takes the whole m_Returns
// matrix at the finish. File names come from two generators that must be set up first and are
// refreshed from the ping numbers and clock times. The text file takes its final name only after
// its stream has flushed and closed without error.
bool TextStreamGood(WriteStream& out, const std::string& name)
{
    out.flush();
    if (out.good())
        return true;
    LogErrorFmt("{}", RefusedText(fmt::format("Imaging simulation - Could not write output file {}", name),
                                  out.Error()));
    return false;
}

} // namespace

bool SimImage::WriteReturnsHeader()
{
    return WriteReturnsHeader(Length(m_Propagation->RangeMin()));
}

bool SimImage::WriteReturnsHeader(const Length& minRange)
{
    if (m_bNoCalc)
        return true;
    // A speed of 0 or less, or above 1000, becomes 1. Only the JSON header carries it; the text
    // header has no speed line.
    double speed = m_Platform->Speed();
    if (speed <= 0.0 || speed > 1000.0)
        speed = 1.0;
    if (m_OutputKind == eOutJSON)
    {
        // The element positions are passed empty here; WriteReturnsMotionFinish builds the
        // parameters again with the real ones.
        const StaveParams params = CreateStaveParams(Length(CalcDu()), Eigen::MatrixXd(), Eigen::MatrixXd());
        return m_StaveWriter->WriteHeader(params, speed);
    }
    // The twelve values below have no labels, so a reader knows them by line position alone. The
    // sample rate is the one after decimation: 100000 Hz with a decimation of 4 is written as
    // 25000.
    if (m_OutputKind != eOutText)
        return true;
    // Line 3 is the sample count of the rows that follow: the decimated stave length.
    m_TextOut << m_ProjectorArray->NumElem() << '\n'
              << m_ReceiverArray->NumElem() << '\n'
              << m_NumDecimated << '\n'
              << m_Platform->MaxPings() << '\n'
              << m_ProjectorArray->Frequency() << '\n'
              << m_ProjectorArray->Bandwidth() << '\n'
              << m_ReceivedSignals->SampleFrequency() / static_cast<double>(m_Decimation) << '\n'
              << m_Platform->DeltaPing() << '\n'
              << m_Grid->MeanSoundSpeed() << '\n'
              << (m_bBaseband ? 1 : 0) << '\n'
              << (m_bApplySignal ? 1 : 0) << '\n'
              << minRange.m() << '\n';
    return TextStreamGood(m_TextOut, m_OutputFile);
}

bool SimImage::WriteReturns()
{
    // A ping that is not finite numbers throughout ends the run before it reaches any stave output;
    // the text or JSON stave file written so far is not committed (the HDF5 file is not written yet).
    if (!ProcessedReturnsFinite("Imaging simulation", &m_TextOut,
                                m_OutputKind == eOutText || m_OutputKind == eOutJSON ? m_OutputFile : ""))
    {
        m_StaveWriter.reset();
        return false;
    }
    switch (m_OutputKind)
    {
    case eOutJSON:
        // The stamp is the last entry of m_PingTimes, so this ping's time must be appended before
        // the call.
        return m_StaveWriter->WritePing(m_ProcessedReturns,
                                        m_PingTimes.empty() ? Time() : m_PingTimes.back());
    case eOutText:
        return SimImageBase::WriteReturns(m_TextOut, eOutText, m_OutputFile);
    default:
        return true;
    }
}

bool SimImage::WriteReturnsMotionFinish()
{
    if (m_bNoCalc)
        return true;
    const Eigen::Index k = m_PingCounter;
    const Eigen::Index e = static_cast<Eigen::Index>(NumReceiverElements());
    // m_Returns holds one row per ping and receiver element, the position matrices one row per
    // ping. If 40 of 100 planned pings ran with 32 elements, 3200 rows shrink to 1280, and the
    // kept leading rows are unchanged.
    if (m_Returns.rows() > k * e)
    {
        m_Returns.conservativeResize(k * e, m_Returns.cols());
        m_SourcePositions.conservativeResize(k, m_SourcePositions.cols());
        m_ReceiverPositions.conservativeResize(k, m_ReceiverPositions.cols());
    }
    const Eigen::MatrixXd sources = GetAllSrcElemPos();
    const Eigen::MatrixXd receivers = GetAllRcvElemPos();
    // Ping numbers count from 0 and the last is inclusive: 40 pings from 0 give 39. It must be set
    // before the names are refreshed, which show it as 40.
    m_LastPing = static_cast<std::int32_t>(k) + m_FirstPing - 1;
    UpdateOutputFilenames(true);

    switch (m_OutputKind)
    {
    case eOutJSON:
    {
        const StaveParams params = CreateStaveParams(Length(CalcDu()), sources, receivers);
        // The file takes the name made from the pings it holds.
        if (auto* json = dynamic_cast<StaveJsonWriter*>(m_StaveWriter.get()))
            json->SetFinalName(m_OutputFile);
        if (!m_StaveWriter->WriteFinalize(m_Returns, params, m_PingTimes))
            return false;
        break;
    }
    case eOutHDF5:
    {
        const StaveParams params = CreateStaveParams(Length(CalcDu()), sources, receivers);
        if (!WriteHdf5StaveData(m_OutputFile, m_Returns, params))
            return false;
        break;
    }
    case eOutNone:
        return true;
    default:
        break;
    }

    if (m_TextOut.is_open())
    {
        const bool written = TextStreamGood(m_TextOut, m_OutputFile);
        // Closing can fail after a good flush, so the stream is tested again; the second message
        // is logged only if the first check passed.
        m_TextOut.close();
        if (!written || m_TextOut.fail())
        {
            if (written)
                LogErrorFmt("{}",
                            RefusedText(fmt::format("Imaging simulation - Could not write output file {}",
                                                    m_OutputFile),
                                        m_TextOut.Error()));
            return false;
        }
        // Complete: it takes the name made from the pings it holds.
        if (!m_TextOutput.CommitAs(m_OutputFile))
            return false;
    }
    // Remembered so that UpdateOutputFilenames can warn when a later name would overwrite this
    // file.
    m_StaveFile = m_OutputFile;
    return true;
}

bool SimImage::SetupFilenameGen(FilenameCreator* generator, const std::string& pattern)
{
    generator->SetFormatString(pattern);
    generator->m_Side = m_ReceiverArray ? m_ReceiverArray->Side() : generator->m_Side;
    const int suffix = m_Config->GetKeyInt("output.split.start_suffix").value_or(1);
    // Tested before the cast to unsigned, where -1 would turn into 4294967295.
    if (suffix < 0)
    {
        LogErrorFmt("Key output.split.start_suffix must be \u22650");
        return false;
    }
    generator->m_PingCounter = static_cast<std::uint32_t>(suffix);
    generator->SetDateTime(m_StartTime);
    return true;
}

bool SimImage::UpdateOutputFilenames(bool useFirst)
{
    m_FilenameCreator->m_PingCounter = static_cast<std::uint32_t>(m_FileNumber);
    m_FilenameCreator2->m_PingCounter = static_cast<std::uint32_t>(m_FileNumber);
    EpochTimeMs date = m_StartTime;
    if (!m_PingClockTimes.empty())
        date = useFirst ? m_PingClockTimes.front() : m_PingClockTimes.back();
    m_FilenameCreator->SetDateTime(date);
    m_FilenameCreator2->SetDateTime(date);
    const auto first = static_cast<std::uint32_t>(m_FirstPing + 1);
    const auto last = static_cast<std::uint32_t>(m_LastPing + 1);
    // A refused ping range returns before m_OutputFile changes, so the earlier name stays in
    // force.
    if (!m_FilenameCreator->SetPings(first, last) || !m_FilenameCreator2->SetPings(first, last))
        return false;
    m_OutputFile = m_FilenameCreator->Filename();
    // No stave file ("none") is no file overwritten.
    if (!m_OutputFile.empty() && m_OutputFile == m_StaveFile)
        LogWarningFmt("Subsequent output filenames are the same, leading to overwriting {}", m_OutputFile);
    if (m_PostProcess)
    {
        if (const std::string image = m_FilenameCreator2->Filename(); !image.empty())
            m_PostProcess->SetOutputFile(image);
    }
    return true;
}

} // namespace talv
