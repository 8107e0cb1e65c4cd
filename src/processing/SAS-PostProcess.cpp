/*
 * Runs a stave matrix through the optional filter, gain and correction steps around a beamformer,
 * then writes and optionally shows the image. The setters store the options and the replica that
 * Process reads, and SetBeamformer must have succeeded before Process or ProcessExternal can run.
 * Process works in the caller's matrix and stops at the first step that fails. The beamformer's
 * name decides on which side of beamforming the matched filter runs and how the image's vertical
 * axis is labelled.
 */
#include "processing/SAS-PostProcess.h"

#include "config/Config.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "numerics/ConvenienceEigen.h"
#include "numerics/PhysicalTypes.h"
#include "platform/Arrays.h"
#include "processing/DataOperations.h"
#include "processing/MotionCompensation.h"
#include "processing/TVG.h"
#include "viewer/Plotting.h"

#include <cmath>
#include <utility>

namespace talv
{

namespace
{

/// The name the phase-shift beamformer reports: it forms look angles and filters after beamforming.
constexpr const char* kPhaseShiftName = "phase shift";

} // namespace

PostProcessSas::PostProcessSas(std::shared_ptr<config::Config> config, BeamformerCreator creator)
    : m_Config(std::move(config)), m_Creator(std::move(creator))
{
}

bool PostProcessSas::SetAGC(double exponent)
{
    // Written as a negated comparison so that NaN is refused too; the previous exponent then
    // stays.
    if (!(exponent > 0.0))
    {
        LogWarningFmt("AGC exponent of {} is not >0", exponent);
        return false;
    }
    m_AgcExponent = exponent;
    return true;
}

bool PostProcessSas::SetTransmitSignal(const std::vector<std::complex<double>>& replica, double start)
{
    if (replica.empty())
    {
        LogErrorFmt("Post-processing transmit signal size must be > 0");
        return false;
    }
    m_Replica = replica;
    // A NaN or infinite start would spoil the filter's alignment, so it counts as 0.
    m_ReplicaStart = std::isfinite(start) ? start : 0.0;
    return true;
}

bool PostProcessSas::SetBeamformer(const std::string& name)
{
    // Calling an empty std::function would throw, so a missing creator is handled like an unknown
    // name. The earlier beamformer is gone either way, and Process refuses to run until a later
    // call succeeds.
    m_Beamformer = m_Creator ? m_Creator(name) : nullptr;
    if (!m_Beamformer)
    {
        LogErrorFmt("Sim image - Beamformer type of {} is unknown", Quoted(name));
        return false;
    }
    m_bExternal = false;
    return true;
}

std::string PostProcessSas::GetBeamformerName() const
{
    return m_Beamformer ? m_Beamformer->Name() : std::string();
}

bool PostProcessSas::SetOutputFile(const std::string& name)
{
    if (name.empty())
    {
        LogErrorFmt("Post process - Output filename not specified");
        return false;
    }
    m_OutputFile = name;
    return true;
}

std::string PostProcessSas::AlongTrackLabel() const
{
    // Without a beamformer the name is empty, which gives the along-track label.
    return GetBeamformerName() == kPhaseShiftName ? "Look angle (deg)" : "Along-track distance (m)";
}

// The steps overwrite data as they go, so after a failure it may hold partly processed staves, or
// the image if only writing or display failed.
bool PostProcessSas::Process(Eigen::MatrixXcd& data, const SBeamformerParams& params, bool display)
{
    if (!m_Beamformer)
    {
        LogErrorFmt("Beamformer not set");
        return false;
    }
    const bool filterAfter = m_Beamformer->Name() == kPhaseShiftName;
    // The filter's output is aligned with the pulse's time origin: the replica's start in stave
    // samples, its band centred on 0 at baseband and on the carrier in passband.
    const double replicaStart = m_ReplicaStart * params.sampleFreq;
    // In cycles per sample: a 100 kHz carrier sampled at 400 kHz gives 0.25. A sampling frequency
    // that is not positive gives 0 instead of a division by zero.
    const double bandCentre =
        params.basebanded || !(params.sampleFreq > 0.0) ? 0.0 : params.centreFreq / params.sampleFreq;
    if (m_bUseMatchedFilter && !filterAfter && !MatchedFilter(m_Replica, data, replicaStart, bandCentre))
        return false;

    if (m_bUseAgc)
    {
        // The first stave column lies at the run's minimum range, not at 0.
        std::vector<double> ranges = RangeVectorTwoWay(Speed(params.soundSpeed), params.sampleFreq,
                                                       static_cast<unsigned>(data.cols()));
        for (double& r : ranges)
            r += params.rangeMin;
        AGC(data, ranges, m_AgcExponent);
    }

    if (params.trCorrection)
    {
        // An empty result signals failure; by then it has already replaced the stave data.
        data = MotionCompensate(data, params);
        if (data.size() == 0)
        {
            LogErrorFmt("Transmit/Receive correction failed");
            return false;
        }
    }

    LogEntryFmt("Starting beamformer");
    const Stopwatch watch;
    // x is the range of each image column and y the along-track position or look angle of each
    // row.
    auto [image, x, y] = m_Beamformer->Beamform(data, params);
    if (image.size() == 0)
    {
        LogErrorFmt("Beamformer failed");
        return false;
    }
    if (m_bUseMatchedFilter && filterAfter && !MatchedFilter(m_Replica, image, replicaStart, bandCentre))
        return false;

    if (params.tvg)
    {
        // The gain works on magnitudes, so the phase is lost here and the image continues with
        // zero imaginary parts. With tvg off it stays complex.
        Eigen::MatrixXd magnitude = math::abs(image);
        const int elements = params.receiverArray ? static_cast<int>(params.receiverArray->NumElem()) : 1;
        const auto pings = static_cast<int>(params.numPings);
        // An image of its own rows (omega-k with overlap, phase shift) is one channel of rows.
        if (static_cast<Eigen::Index>(pings) * elements == magnitude.rows())
            TVG_IP(magnitude, pings, elements);
        else
            TVG_IP(magnitude, static_cast<int>(magnitude.rows()), 1);
        math::normalizeIPparallel(magnitude);
        image = magnitude.cast<std::complex<double>>();
    }
    LogEntryFmt("Beamforming complete in {}", watch.ElapsedStr());

    // The caller's matrix now holds the image; the stave data are released.
    data = std::move(image);
    // Writing comes before display, so a failed write also skips the plot.
    if (!WriteBeamformed(x, y, params, data))
        return false;
    if (display)
        return Display(x, y, data, "TALVORIN: " + m_OutputFile);
    return true;
}

// Hands the folder straight to the beamformer: the matched filter, AGC, correction and time-varied
// gain of Process are not applied, and nothing is written or displayed here.
bool PostProcessSas::ProcessExternal(const std::string& folder, const SBeamformerParams& params)
{
    if (!m_Beamformer)
    {
        LogErrorFmt("Beamformer not set");
        return false;
    }
    // The built-in beamformers refuse a folder with "Internal error - Trying to use an internal
    // beamformer as external".
    return m_Beamformer->Beamform(folder, params);
}

bool PostProcessSas::Display(const std::vector<double>& x, const std::vector<double>& y,
                             const Eigen::MatrixXcd& image, const std::string& title) const
{
    // x must have one entry per column and y one per row.
    if (static_cast<Eigen::Index>(x.size()) != image.cols() ||
        static_cast<Eigen::Index>(y.size()) != image.rows())
    {
        LogErrorFmt("Beamformed data display - Data dimensions must match with x and y coordinates");
        return false;
    }
    Eigen::MatrixXd magnitude = math::abs(image);
    // Scales a copy to a peak of 1, so with a peak of 8 a value of 2 is plotted as 0.25. An
    // all-zero image is left as it is, which avoids dividing by zero.
    const double largest = magnitude.size() > 0 ? math::max(magnitude) : 0.0;
    if (largest > 0.0)
        magnitude /= largest;
    Plot plot;
    plot.SetPlotter("Preferred");
    plot.SetXLabel("Range (m)");
    plot.SetYLabel(AlongTrackLabel());
    plot.SetTitle(title);
    plot.SetColormap("Oslo");
    return plot.PlotData(x, y, magnitude, true);
}

} // namespace talv
