// Checks of the vehicle records a result file carries beside its samples.

#include "output/RecordChecks.h"

#include "core/Logger.h"
#include "output/BistaticStaveParams.h"
#include "output/StaveParams.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talv
{

namespace
{

bool TimeFit(double t)
{
    return std::abs(t) <= kMaxRecordSeconds;
}

bool Fit(const Dof& dof)
{
    return dof.m_Pos.allFinite() && std::isfinite(dof.m_Roll.deg()) && std::isfinite(dof.m_Pitch.deg()) &&
           std::isfinite(dof.m_Yaw.deg());
}

// The pose goes through the Dof overload, so a change to what counts as a fit pose reaches motion
// records too.
bool Fit(const Motion& m)
{
    return Fit(m.m_Dof) && TimeFit(m.m_Time) && std::isfinite(m.m_Speed);
}

bool Fit(const SLatLong& p)
{
    return std::isfinite(p.lat) && std::isfinite(p.lon);
}

bool Fit(const MotionWorld& w)
{
    return TimeFit(w.m_Time) && Fit(w.m_LatLong) && std::isfinite(w.m_Depth) && std::isfinite(w.m_Altitude) &&
           std::isfinite(w.m_Roll.deg()) && std::isfinite(w.m_Pitch.deg()) &&
           std::isfinite(w.m_Heading.deg()) && std::isfinite(w.m_Speed);
}

// Fit is picked by record type from the overloads declared above, so an overload for a new record
// type has to stand before this template. An empty set is fit, because all_of is true on an empty
// range.
template <typename Record> bool AllFit(const std::vector<Record>& records)
{
    return std::all_of(records.begin(), records.end(), [](const Record& r) { return Fit(r); });
}

// The first of one vehicle's four record sets that is not fit, named after `who` ("" or "projector "),
// or empty.
template <typename M, typename N, typename W, typename I>
std::string UnfitVehicle(const std::string& who, const M& motion, const N& navigation, const W& world,
                         const I& ins)
{
    // The sets are tried in a fixed order and the first failure ends the search: with both
    // navigation and INS unfit, only navigation is named.
    if (!AllFit(motion))
        return who + "motion";
    if (!AllFit(navigation))
        return who + "navigation";
    if (!AllFit(world))
        return who + "world motion";
    if (!AllFit(ins))
        return who + "INS";
    return {};
}

} // namespace

std::string UnfitRecords(const StaveParams& params)
{
    if (std::string unfit =
            UnfitVehicle("", params.m_Motion, params.m_Navigation, params.m_MotionWorld, params.m_InsData);
        !unfit.empty())
        return unfit;
    if (!params.m_SourcePositions.allFinite() || !params.m_ReceiverPositions.allFinite())
        return "element position";
    if (!std::isfinite(params.m_DeltaPing) || !std::isfinite(params.m_PingInterval))
        return "ping spacing";
    return {};
}

std::string UnfitRecords(const StaveParams& params, const std::vector<Time>& pingTimes)
{
    // A kind found by the shorter overload wins; the ping times are tested only when it comes back
    // empty.
    std::string unfit = UnfitRecords(params);
    if (unfit.empty() &&
        !std::all_of(pingTimes.begin(), pingTimes.end(), [](const Time& t) { return TimeFit(t.s()); }))
        unfit = "ping time";
    return unfit;
}

// Tests the projector's four sets, and the receiver's only if those are fit. Element positions and
// ping spacing are not looked at here.
std::string UnfitRecords(const BistaticStaveParams& bistatic)
{
    std::string unfit = UnfitVehicle("projector ", bistatic.source_motion, bistatic.source_navigation,
                                     bistatic.source_motion_world, bistatic.source_ins_data);
    if (unfit.empty())
        unfit = UnfitVehicle("receiver ", bistatic.receiver_motion, bistatic.receiver_navigation,
                             bistatic.receiver_motion_world, bistatic.receiver_ins_data);
    return unfit;
}

bool RecordsWritable(const char* part, const std::string& unfit, const std::string& file)
{
    if (unfit.empty())
        return true;
    LogErrorFmt("{} - the {} records hold values that are not finite numbers or times beyond {:.0e} s; {} is "
                "not written",
                part, unfit, kMaxRecordSeconds, file);
    return false;
}

} // namespace talv
