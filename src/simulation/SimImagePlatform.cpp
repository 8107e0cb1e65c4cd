// The platform of a configuration key group (read by the platform set-up), the imaging engine's
// vehicle and the placement services for outside drivers.

#include "simulation/SimImageBase.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Grid.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/MotionController.h"
#include "platform/MotionStationary.h"
#include "platform/MotionUserPath.h"
#include "platform/NavigationFile.h"
#include "platform/PingUser.h"
#include "platform/Platform.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/PlatformSetup.h"
#include "simulation/setup/SizeBounds.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace talv
{

namespace
{

// Cleared by the first check that finds a motion kind outside drivers handle badly.
std::atomic<bool> g_bWarnMotionType{true};

// Seconds from the first ping of the platform's schedule to its last.
double PingSpan(const Platform& platform)
{
    // At least one ping is assumed, so a schedule of 0 pings gives a span of 0 s rather than a
    // negative one.
    const int pings = std::max(platform.MaxPings(), 1);
    if (const auto user = std::dynamic_pointer_cast<PingUser>(platform.GetPingController()))
    {
        const std::vector<Time>& times = user->PingTimes();
        if (times.empty())
            return 0.0;
        // The list may be longer or shorter than the ping count, and the smaller one decides: 5
        // times with 3 pings use index 2. Neither is 0 here, so the subtraction cannot wrap.
        const std::size_t last = std::min(times.size(), static_cast<std::size_t>(pings)) - 1;
        return times[last].s() - times.front().s();
    }
    // Evenly spaced pings have one interval fewer than pings: 100 pings at 0.5 s span 49.5 s.
    return static_cast<double>(pings - 1) * platform.PingInterval();
}

} // namespace

void SimImageBase::FillPlatformStaveParams(StaveParams& p) const
{
    if (!m_Platform)
        return;
    p.m_DeltaPing = m_Platform->DeltaPing();
    p.m_PingInterval = m_Platform->PingInterval();
    p.m_PingRateType = m_Platform->GetPingRateType();
    // A negative count is raised to 0 first, since converting it to unsigned would give a huge
    // number.
    p.m_MaxPings = static_cast<std::uint64_t>(std::max(0, m_Platform->MaxPings()));
}

std::shared_ptr<Platform> SimImageBase::CreatePlatform(const std::string& model, const std::string& prefix,
                                                       double waterDepth, bool timeSeries)
{
    std::shared_ptr<Platform> platform =
        ReadPlatform(m_Config, model, prefix, waterDepth, timeSeries, m_StartTime);
    // Without a motion controller there is no position to test, so the result, null included, goes
    // back as it is.
    if (!platform || !platform->GetMotionController())
        return platform;
    // A platform in the air or under the sea floor hears nothing: every stave would be exactly 0.
    const double z = platform->GetMotionController()->GetDof(0.0).m_Pos.z();
    const double floor = FloorDepth(waterDepth);
    // Depth grows downward from 0 at the surface and both limits are allowed. Only the position at
    // time 0 is tested, not the rest of a path; a NaN depth fails both comparisons and is refused.
    if (z >= 0.0 && z <= floor)
        return platform;
    const std::string position = prefix + "position";
    const std::string start = prefix + "start_pos";
    // Every platform reads its depth under `platforms.depth`.
    const std::string depth = "platforms.depth";
    const std::string path = prefix + "path";
    const std::string pathFile = prefix + "path_file";
    LogErrorFmt("Platform - depth of {} m is outside the water column (0 m to {} m) ({})", z, floor,
                KeyGiven(m_Config.get(),
                         {position.c_str(), start.c_str(), depth.c_str(), path.c_str(), pathFile.c_str()}));
    return nullptr;
}

void SimImageBase::MountArrays(Platform& platform)
{
    // A missing array gets a zero offset. SetupVehicle calls this before Init and ArraysInWater
    // after it: here Position() is taken as the offset on the platform, there as a place in the
    // water.
    const auto mountOf = [](const auto& array)
    { return array ? Eigen::Vector3d(array->Position()) : Eigen::Vector3d(Eigen::Vector3d::Zero()); };
    platform.SetArrayMounts(mountOf(platform.GetProjectors()), mountOf(platform.GetReceivers()));
}

bool SimImageBase::ArraysInWater(const Platform& platform, const std::string& prefix, double waterDepth) const
{
    // An array mounted in the air or under the sea floor hears nothing, as a platform there does.
    const double floor = FloorDepth(waterDepth);
    const auto inWater = [&](const TransducerArray* array, const char* role)
    {
        // An array that is not fitted has no depth to refuse.
        if (array == nullptr)
            return true;
        const double z = array->Position().z();
        if (z >= 0.0 && z <= floor)
            return true;
        const std::string position = std::string("sonars.") + role + ".position";
        const std::string pos = std::string("sonars.") + role + ".pos";
        LogErrorFmt("Platform - the {} array at depth {} m is outside the water column (0 m to {} m) ({}, "
                    "{}position)",
                    role, z, floor, KeyGiven(m_Config.get(), {position.c_str(), pos.c_str()}), prefix);
        return false;
    };
    // The receiver is tested only once the projector has passed, so at most one array is reported.
    return inWater(platform.GetProjectors().get(), "projector") &&
           inWater(platform.GetReceivers().get(), "receiver");
}

// With a water depth of 50 m and a grid reaching 80 m the result is 80 m; without a grid it is 50
// m.
double SimImageBase::FloorDepth(double waterDepth) const
{
    // The floor is the deepest the grid holds, so a sloping floor never refuses a platform in the water.
    return std::max(waterDepth, m_Grid ? m_Grid->ZBtmMax() : waterDepth);
}

// ---------------------------------------------------------------------------------------------
// Vehicle set-up

bool SimImageBase::SetupCheckOverlapKey()
{
    if (!m_Config)
        return true;
    const std::optional<int> overlap = m_Config->GetKeyInt("platforms.sas_overlap");
    // A count given with a fraction, or of another form, ends the set-up here.
    if (!overlap)
        return KeysReadable(*m_Config);
    // Without a receiver array n is 0, so even an overlap of 0 is refused below. That is what
    // makes the later uses of m_ReceiverArray valid.
    const std::uint64_t n = m_ReceiverArray ? m_ReceiverArray->NumElem() : 0;
    if (*overlap < 0)
    {
        LogErrorFmt(
            "Number of overlap channels must be 0 or more ({} given; 0 to {}) (platforms.sas_overlap)",
            *overlap, n > 0 ? n - 1 : 0);
        return false;
    }
    // The cast is sound because negative values have already returned. Passing this test also
    // leaves at least one element not overlapped, so the spacing worked out below cannot collapse
    // to 0 through the count.
    if (static_cast<std::uint64_t>(*overlap) >= n)
    {
        LogErrorFmt("Number of overlap channels cannot exceed number of elements ({} vs. {}) "
                    "(platforms.sas_overlap; at most one less than the receiver elements)",
                    *overlap, n);
        return false;
    }
    if (m_ReceiverArray->Name() != "Linear")
    {
        LogErrorFmt(
            "Number of overlap channels can only be specified for a linear setup (platforms.sas_overlap)");
        return false;
    }
    const auto* linear = dynamic_cast<const ReceiverArrayLinear*>(m_ReceiverArray.get());
    if (!linear)
    {
        LogErrorFmt("Internal error with number of overlap channels");
        return false;
    }
    if (*overlap != 0)
        LogEntryFmt("Overlapping {} elements between pings", *overlap);
    // The platform advances by half the length of the elements not overlapped, because a phase
    // centre lies midway between projector and receiver. For 32 elements 0.05 m apart with an
    // overlap of 2, that is 30 * 0.05 * 0.5 = 0.75 m. An overlap of 0 sets the spacing too, here
    // to 0.8 m.
    const double dping =
        static_cast<double>(n - static_cast<std::uint64_t>(*overlap)) * linear->ElemHorSpacing() * 0.5;
    // The overlap sets the spacing: a spacing given beside it must still be one the run could take,
    // and one that differs is named as replaced.
    if (m_Config->KeyExists("platforms.dping"))
    {
        const std::optional<Length> given = ConfigLength(m_Config, "platforms.dping");
        if (!KeysReadable(*m_Config) ||
            (given && !PingSpacingAccepted(given->m(), "Ping spacing", "m", "platforms.dping")))
            return false;
        // The tolerance is relative, so a given spacing that differs only by rounding brings no
        // warning.
        if (given && std::abs(given->m() - dping) > 1e-9 * dping)
            LogWarningFmt(
                "Platform - ping spacing of {:.6g} m (platforms.dping) is replaced by the {:.6g} m that "
                "platforms.sas_overlap sets",
                given->m(), dping);
    }
    // The result goes back into the configuration, which is why SetupVehicle makes this check
    // before it creates the platform from the same configuration.
    const bool ok = m_Config->SetKeyFloat("platforms.dping", dping);
    if (ok)
        m_SasOverlap = *overlap;
    return ok;
}

bool SimImageBase::PathHasDriver(const Platform& platform, const std::string& prefix) const
{
    // The path is left to the driver when neither of its own keys gives it (the set-up read them first).
    const auto user = std::dynamic_pointer_cast<UserPathController>(platform.GetMotionController());
    // The refusal needs all of these together: a user path controller, no outside driver, path_api
    // present, and neither path nor path_file. If one of them does not hold, the path is taken as
    // provided for.
    if (!user || m_bOutsideDriver || !m_Config->KeyExists(prefix + "path_api") ||
        m_Config->KeyExists(prefix + "path") || m_Config->KeyExists(prefix + "path_file"))
        return true;
    LogErrorFmt("Platform - {0}path_api leaves the path to a program that places the platform before each "
                "ping, and this run has none: give the path in {0}path or {0}path_file ({0}path_api)",
                prefix);
    return false;
}

bool SimImageBase::SetupVehicle(double waterDepth)
{
    // The order of the set-up matters. The overlap check may rewrite the ping spacing, so it
    // precedes the platform; the arrays are attached before their mounts are read; the mounts are
    // set before Init; and the arrays' depths are tested after it.
    if (!SetupCheckOverlapKey())
        return false;
    m_Platform = CreatePlatform("Vehicle", "platforms.", waterDepth, false);
    if (!m_Platform || !PathHasDriver(*m_Platform, "platforms."))
        return false;
    if (!m_Platform->SetProjectors(m_ProjectorArray))
        return false;
    m_Platform->SetReceivers(m_ReceiverArray);

    // Body dimensions are read only for a platform that really is a Vehicle; other types skip this
    // step.
    if (auto vehicle = std::dynamic_pointer_cast<Vehicle>(m_Platform))
    {
        if (!ReadVehicleBody(*m_Config, *vehicle, "platforms.vehicle.radius", "platforms.vehicle.length",
                             "vehicle"))
            return false;
    }
    MountArrays(*m_Platform);
    if (!m_Platform->Init() || !ArraysInWater(*m_Platform, "platforms.", waterDepth))
        return false;

    const std::optional<double> rate = ConfigUnitValue(m_Config, eUnits::Hertz, "platforms.ins_rate");
    // The rate is optional: without it m_InsInterval and m_bInsRateGiven keep their earlier
    // values.
    if (!rate)
        return true;
    // Written as a negated condition so that NaN, which fails every comparison, is refused along
    // with 0, negative and infinite rates.
    if (!(*rate > 0.0 && std::isfinite(*rate)))
    {
        LogErrorFmt("INS refresh rate in platforms.ins_rate of {} is invalid", *rate);
        return false;
    }
    // The records of the whole track are held and written: their count is bounded before any ping.
    const double span = PingSpan(*m_Platform);
    // The added 1 counts the record at the start: 49.5 s at 10 Hz gives 495 + 1 = 496 records.
    const double records = std::floor(span * *rate) + 1.0;
    if (!(records <= kMaxInsRecords))
    {
        // A count past any file's reach is said in exponent form, not in hundreds of digits.
        LogErrorFmt("Platform - an INS rate of {} Hz over the {} s of the pings gives {} navigation records; "
                    "at most {} (platforms.ins_rate)",
                    *rate, span, CountText(records), CountText(kMaxInsRecords));
        return false;
    }
    // Seconds between records, so 10 Hz becomes 0.1 s. The division is valid because the rate was
    // shown to be above 0 and finite.
    m_InsInterval = 1.0 / *rate;
    m_bInsRateGiven = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Placement by outside drivers

bool SimImageBase::SetPlatformPosition(double x, double y, double z, const Angle& roll, const Angle& pitch,
                                       const Angle& yaw, double speed)
{
    if (!m_Platform)
    {
        LogErrorFmt("Vehicle not initialized");
        return false;
    }
    const Dof dof(Eigen::Vector3d(x, y, z), roll, pitch, yaw);
    m_Platform->SetSpeed(speed);
    m_Platform->SetPosition(Eigen::Vector3d(x, y, z));
    m_Platform->SetDOF(dof);
    // Follows the new pose, since transducer positions worked out earlier belong to the old one.
    m_Platform->UpdateTransducerPos();

    // The pose is also passed to the motion controller. A stationary one takes it through SetDof
    // and a user path receives it as a further path point; with another kind, or no controller,
    // only the platform itself is placed and the call still succeeds.
    const auto& motion = m_Platform->GetMotionController();
    const std::string name = motion ? motion->Name() : std::string();
    if (name == "Stationary")
    {
        auto stationary = std::dynamic_pointer_cast<StationaryMotionController>(motion);
        if (!stationary)
        {
            LogErrorFmt("Internal cast error setting platform position");
            return false;
        }
        return stationary->SetDof(dof);
    }
    if (name == "User Path")
    {
        auto user = std::dynamic_pointer_cast<UserPathController>(motion);
        if (!user)
        {
            LogErrorFmt("Internal cast error setting platform position");
            return false;
        }
        return user->AddPathPoint(dof);
    }
    return true;
}

bool SimImageBase::SetPlatformEarthPosition(double latitude, double longitude, double depth,
                                            const Angle& roll, const Angle& pitch, const Angle& heading,
                                            double speed)
{
    MotionWorld record;
    record.m_LatLong = SLatLong{latitude, longitude};
    record.m_Depth = depth;
    record.m_Roll = roll;
    record.m_Pitch = pitch;
    record.m_Heading = heading;
    // The conversion comes before any change to the platform, so a record that cannot be converted
    // leaves the current placement as it was.
    const std::optional<Dof> dof = NavToPath(record, m_GeoLocation.get());
    if (!dof)
        return false;
    // From here an earth position takes the same route as a local one, including the update of the
    // motion controller.
    return SetPlatformPosition(dof->m_Pos.x(), dof->m_Pos.y(), dof->m_Pos.z(), dof->m_Roll, dof->m_Pitch,
                               dof->m_Yaw, speed);
}

void SimImageBase::CheckMotionControllerType(const std::shared_ptr<Platform>& platform)
{
    if (!platform || !platform->GetMotionController())
        return;
    const std::string name = platform->GetMotionController()->Name();
    if (name == "Stationary" || name == "User Path")
        return;
    // The exchange reads and clears the flag in one atomic step, so when several threads arrive
    // together just one of them sees true.
    const bool first = g_bWarnMotionType.exchange(false);
    if (first && omp_get_thread_num() == 0)
        LogWarningFmt(
            "{} motion controller not supported well in API calls (use stationary or user path for the "
            "most reliability)",
            name);
}

} // namespace talv
