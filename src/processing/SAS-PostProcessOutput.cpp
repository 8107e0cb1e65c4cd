// Writing the beamformed image: an ORVANE HDF5 file, a small JSON file or a text matrix, chosen by
// the extension of the post-processor's output file.

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/RunStep.h"
#include "core/StringUtilities.h"
#include "output/JsonText.h"
#include "output/OrvaneFile.h"
#include "output/RecordChecks.h"
#include "output/StaveParams.h"
#include "platform/Arrays.h"
#include "processing/SAS-PostProcess.h"
#include "viewer/DebugDump.h"

#include <fmt/format.h>

#include <fstream>

namespace talv
{

namespace
{

// Translates the side an array looks to into the channel type stored in the ORVANE file. A missing
// array and a side with no case of its own, such as eSidePortStarboard, both come out as UNKNOWN,
// so the result is a valid channel type for every input.
int ChannelTypeOfArray(const std::shared_ptr<ReceiverArray>& array)
{
    if (!array)
        return ORVANE::ChannelInfo::UNKNOWN;
    switch (array->Side())
    {
    case eSidePort:
        return ORVANE::ChannelInfo::PORT;
    case eSideStarboard:
        return ORVANE::ChannelInfo::STARBOARD;
    case eSideForward:
        return ORVANE::ChannelInfo::FORWARD_LOOKING;
    case eSideDownward:
        return ORVANE::ChannelInfo::SUBBOTTOM;
    default:
        return ORVANE::ChannelInfo::UNKNOWN;
    }
}

/// The stave record the ORVANE builders read, from the beamformer record's fields of the same meaning.
StaveParams StaveParamsFrom(const SBeamformerParams& params)
{
    StaveParams p;
    p.m_Name = params.name;
    p.m_SoundSpeed = params.soundSpeed;
    p.m_DeltaPing = params.deltaPing;
    p.m_PingInterval = params.pingInterval;
    p.m_PingRateType = params.pingRateType;
    p.m_NumPings = params.numPings;
    // The ping count goes into the record twice, and this copy is cut to an unsigned 32-bit value.
    p.m_NumPings32 = static_cast<std::uint32_t>(params.numPings);
    p.m_bSignalApplied = params.signalApplied;
    p.m_RangeMin = params.rangeMin;
    p.m_RangeMax = params.rangeMax;
    p.m_bBasebanded = params.basebanded;
    p.m_Fs = params.sampleFreq;
    p.m_Decimation = params.decimation;
    // The rate before decimation is recovered by multiplying back: a sampleFreq of 50000 with a
    // decimation of 4 gives 200000. This holds only while sampleFreq is the rate after decimation.
    p.m_FsOrig = params.sampleFreq * params.decimation;
    p.m_SasOverlap = params.sasOverlap;
    p.m_SourcePositions = params.sourcePositions;
    p.m_ReceiverPositions = params.receiverPositions;
    p.m_Gains = params.receiverGains;
    p.m_Phases = params.receiverPhases;
    p.m_Config = params.config;
    p.m_ProjectorArray = params.projectorArray;
    p.m_ReceiverArray = params.receiverArray;
    p.m_Signal = params.signal;
    p.m_Navigation = params.navigation;
    p.m_Motion = params.motion;
    p.m_MotionWorld = params.motionWorld;
    p.m_InsData = params.insData;
    p.m_PingTimes = params.pingTimes;
    p.m_WaterDepth = params.waterDepth;
    return p;
}

} // namespace

// The result is an ORVANE channel type number, not an eSonarSide value. It uses the same mapping
// as the image writer below, so both agree on the side of a given array.
int GetSide(const StaveParams& params)
{
    return ChannelTypeOfArray(params.m_ReceiverArray);
}

// Puts ", " between values and a single space after the last one. The caller supplies the
// brackets, so values a and b read "[ a, b ]" and an empty vector reads "[ ]".
void WriteCoordVec(std::ostream& out, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        out << JsonGeneral(values[i], 6) << (i + 1 < values.size() ? ", " : " ");
}

// Checks the image once, then takes one of three branches: HDF5 first, then .json, and the text
// dump for every other extension. The coordinates reach only the first two formats and params only
// the HDF5 one. False means the output was not fully produced.
bool PostProcessSas::WriteBeamformed(const std::vector<double>& x, const std::vector<double>& y,
                                     const SBeamformerParams& params, const Eigen::MatrixXcd& image) const
{
    LogEntryFmt("Writing beamformed data to {}", m_OutputFile);
    const ScopedRunStep step("Writing ", m_OutputFile);
    const std::string extension = GetExtension(m_OutputFile);
    // The extension is lower-cased before the comparison, so ".JSON" selects the same branch as
    // ".json".
    const auto is = [&extension](const char* e) { return StringToLower(extension) == e; };
    // An image holding a value that is not a finite number is not written: the run fails instead.
    const auto notFinite = [this](const char* precision)
    {
        LogErrorFmt(
            "Post-processing - the image holds values that are not finite numbers{}; {} is not written",
            precision, m_OutputFile);
        // The constant false lets each check log its message and leave the method in one return
        // statement.
        return false;
    };
    // This test stands ahead of all three branches, so no format starts writing an image with a
    // NaN or an infinity in it.
    if (!image.allFinite())
        return notFinite("");

    if (IsHdf5FileName(m_OutputFile))
    {
        const StaveParams staveParams = StaveParamsFrom(params);
        // A value can be finite in double precision and still not survive this cast: 1e39 lies
        // above the float limit of about 3.4e38. That is why the converted image is tested again.
        const std::vector<Eigen::MatrixXcf> images{image.cast<std::complex<float>>()};
        // The file holds single precision: a value beyond its range would be written infinite.
        if (!images.front().allFinite())
            return notFinite(" in single precision");
        // So do its navigation and time records, from the run's motion.
        if (!RecordsWritable("Post-processing", UnfitRecords(staveParams), m_OutputFile))
            return false;
        // The file object is made only after the image and record checks have passed; a new check
        // that can refuse the run belongs above this line.
        ORVANE::ORVANEfile file(m_OutputFile, m_InputFile);
        auto sensor = file.CreateSensor("Sensor1", GetBeamformerName());
        auto stream = sensor->createSensorDS("Data1", images);
        stream->addCoordinateData(x, y);
        // The along-track resolution is asked of the beamformer for the ranges in y rather than
        // taken from the spacing of x. The cast is needed because ChannelTypeOfArray returns a
        // plain int.
        stream->BuildChannelInfoWithAlongStep(
            staveParams, x, m_Beamformer->AlongTrackResolution(y),
            static_cast<ORVANE::ChannelInfo::CHANNELTYPE>(ChannelTypeOfArray(params.receiverArray)));
        auto platform = file.CreatePlatform();
        platform->BuildNavigationInfo(staveParams);
        // A failed time record ends the method before Write is reached, and the caller gets false.
        if (!platform->BuildTimeInfo(staveParams))
            return false;
        platform->setClassification(ORVANE::Platform::UNCLASSIFIED);
        platform->setDistribution(ORVANE::Platform::STATEMENT_F);
        platform->SetBeamformerName("TALVORIN " + GetBeamformerName());
        return file.Write(ORVANE::ORVANEfile::MAG_PHASE);
    }

    if (is(".json"))
    {
        const std::string failed = fmt::format("Error writing {}", m_OutputFile);
        // The lambda streams the document piece by piece, so brackets and commas must balance
        // across these statements.
        return WriteOutputFile(m_OutputFile, {failed, failed},
                               [&](std::ostream& out)
                               {
                                   out << "{\n";
                                   out << "  \"simulation\": " << JsonString("TALVORIN Imaging") << ",\n";
                                   out << "  \"beamformer\": " << JsonString(GetBeamformerName()) << ",\n";
                                   out << "  \"x_coords\": [ ";
                                   WriteCoordVec(out, x);
                                   out << "],\n";
                                   out << "  \"y_coords\": [ ";
                                   WriteCoordVec(out, y);
                                   out << "],\n";
                                   out << "  \"data\":\n";
                                   out << "  [\n";
                                   // One string is reused for all rows: it keeps its capacity, and
                                   // the stream receives a single write per row.
                                   std::string line;
                                   // Testing the stream on each pass stops the formatting of a
                                   // large image soon after a write has failed.
                                   for (Eigen::Index r = 0; r < image.rows() && out; ++r)
                                   {
                                       line = "    [ ";
                                       for (Eigen::Index c = 0; c < image.cols(); ++c)
                                       {
                                           // Real and imaginary parts are interleaved, so a row
                                           // holds twice as many numbers as the image has columns.
                                           // The values a+bi and c+di become "[ a,b, c,d ]", and a
                                           // reader has to pair them up again.
                                           if (c > 0)
                                               line += ", ";
                                           line += JsonGeneral(image(r, c).real(), 6);
                                           line += ',';
                                           line += JsonGeneral(image(r, c).imag(), 6);
                                       }
                                       line += " ]";
                                       // JSON allows no comma after the last element, so the last
                                       // row goes without one.
                                       if (r + 1 < image.rows())
                                           line += ',';
                                       line += '\n';
                                       out << line;
                                   }
                                   out << "  ]\n";
                                   out << "}\n";
                                   // The lambda has no failure of its own to report; a failed
                                   // write shows only in the state of the stream.
                                   return true;
                               });
    }

    // The dump reports whether the whole text reached the file; an older file of the same name
    // does not count.
    if (!DebugToFile(m_OutputFile, image, false))
    {
        LogErrorFmt("Error writing {}", m_OutputFile);
        return false;
    }
    return true;
}

} // namespace talv
