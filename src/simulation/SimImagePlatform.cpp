// Platform creation from a configuration key group, the imaging engine's vehicle and the placement
// services for outside drivers.

#include "simulation/SimImageBase.h"

#include "config/Config.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/Rotations.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/MotionUserPath.h"
#include "platform/NavigationFile.h"
#include "platform/PingConstDist.h"
#include "platform/PingConstTime.h"
#include "platform/PingTimeFile.h"
#include "platform/PingUser.h"
#include "platform/Platform.h"
#include "simulation/Factory.h"

#include <omp.h>

#include <atomic>
#include <cmath>

namespace talv
{

namespace
{

// Cleared by the first check that finds a motion kind outside drivers handle badly.
std::atomic<bool> g_bWarnMotionType{true};

} // namespace

void SimImageBase::FillPlatformStaveParams(StaveParams& p) const
{
    if (!m_Platform)
        return;
    p.m_DeltaPing = m_Platform->DeltaPing();
    p.m_PingInterval = m_Platform->PingInterval();
    p.m_PingRateType = m_Platform->GetPingRateType();
    p.m_MaxPings = static_cast<std::uint64_t>(std::max(0, m_Platform->MaxPings()));
}

// ---------------------------------------------------------------------------------------------
// Free helpers

bool SetPlatformDepth(const std::shared_ptr<LinearMotionController>& motion,
                      const std::shared_ptr<config::Config>& config, double waterDepth)
{
    const std::optional<Length> depth = ConfigLength(config, "platforms.depth");
    const std::optional<Length> altitude = ConfigLength(config, "platforms.altitude");
    if (depth && altitude)
    {
        LogErrorFmt("Configuration file - Cannot set both vehicle depth and altitude");
        return false;
    }
    if (depth)
        return motion->SetDepth(*depth);
    if (altitude)
    {
        if (!(altitude->m() >= 0.0))
        {
            LogErrorFmt("Vehicle altitude must be ≥0 ({} given)", altitude->m());
            return false;
        }
        const double z = waterDepth - altitude->m();
        if (!(z >= 0.0))
        {
            LogErrorFmt("Vehicle altitude of {}m takes the vehicle out of the water (depth of {}m)",
                        UnitsSI(altitude->m()), UnitsSI(waterDepth));
            return false;
        }
        LogEntryFmt("Using vehicle altitude of {}m in a water depth of {}m", UnitsSI(altitude->m()),
                    UnitsSI(waterDepth));
        return motion->SetDepth(Length(z));
    }
    LogErrorFmt("Configuration file - Vehicle depth or altitude must be set");
    return false;
}

bool LimitNumPings(int& count, const config::Config* config)
{
    if (!config)
        return true;
    const std::optional<int> key = config->GetKey<int>("platforms.num_pings", "platforms.npings");
    if (!key)
        return true;
    if (count < 0)
    {
        // The path's length is not known yet (all points): a positive key becomes the limit.
        if (*key <= 0)
        {
            LogErrorFmt("platforms.num_pings key must be positive");
            return false;
        }
        count = *key;
        return true;
    }
    if (*key > count)
    {
        LogWarningFmt("platforms.num_pings key has more pings than platforms.navigation provides");
        return true;
    }
    if (*key < 0)
    {
        LogErrorFmt("platforms.num_pings key must be positive");
        return false;
    }
    count = *key;
    return true;
}

bool LimitNumPings(std::vector<Dof>& path, const config::Config* config)
{
    if (!config)
        return true;
    const std::optional<int> key = config->GetKey<int>("platforms.num_pings", "platforms.npings");
    if (!key)
        return true;
    if (*key > 0 && static_cast<std::size_t>(*key) > path.size())
    {
        LogWarningFmt("platforms.num_pings key has more pings than platforms.navigation provides");
        return true;
    }
    if (*key <= 0)
    {
        LogErrorFmt("platforms.num_pings key must be positive");
        return false;
    }
    path.resize(static_cast<std::size_t>(*key));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Platform creation

std::shared_ptr<Platform> SimImageBase::CreatePlatform(const std::string& model, const std::string& prefix,
                                                       double waterDepth, bool timeSeries)
{
    if (!m_Config)
    {
        LogErrorFmt("Configuration file - No configuration to create the platform from");
        return nullptr;
    }
    config::Config& config = *m_Config;
    std::shared_ptr<Platform> platform = Factory::CreatePlatform(model);
    if (!platform)
        return nullptr;

    // 2. Motion controller.
    const std::optional<std::string> motionType = config.GetKeyString(prefix + "motion");
    if (!motionType)
    {
        LogErrorFmt("Configuration file - No motion type specified");
        return nullptr;
    }
    std::shared_ptr<MotionController> motion = Factory::CreateMotionController(*motionType);
    if (!motion)
    {
        LogErrorFmt("Configuration file - Invalid motion type ({}) specified", *motionType);
        return nullptr;
    }
    const std::string motionName = motion->Name();
    LogEntryFmt("Platform motion model: {}", motionName);

    // 3. Where it goes.
    int pathCount = 0;
    double pathSpacing = 0.0;
    bool startGiven = false;
    if (motionName == "Linear")
    {
        auto linear = std::dynamic_pointer_cast<LinearMotionController>(motion);
        if (auto start = config.GetKey<Eigen::Vector3d>(prefix + "position", prefix + "start_pos"))
        {
            if (!linear->SetStartPos(*start))
                return nullptr;
            startGiven = true;
        }
        else if (!SetPlatformDepth(linear, m_Config, waterDepth))
            return nullptr;

        std::optional<Angle> bearing = ConfigAngle(m_Config, prefix + "bearing");
        if (!bearing)
        {
            LogNote("Configuration file - Vehicle bearing not specified...using default of {}°", 90);
            config.SetKeyFloat(prefix + "bearing", 90.0);
            bearing = Angle(90.0);
        }
        linear->SetBearing(*bearing);

        const double speed =
            ConfigUnitValue(m_Config, eUnits::MetersPerSecond, prefix + "speed").value_or(0.0);
        motion->SetStopHop(true);
        LogEntryFmt("Vehicle speed: {}m/s", UnitsSI(speed));
        if (!linear->SetSpeed(Speed(speed)))
            return nullptr;
    }
    else if (motionName == "Stationary")
    {
        Dof dof;
        dof.ComputeDirection();
        if (auto pos = config.GetKey<Eigen::Vector3d>(prefix + "position", prefix + "pos"))
            dof.m_Pos = *pos;
        else if (auto depth = ConfigLength(m_Config, prefix + "depth"))
            dof.m_Pos.z() = depth->m();
        if (auto roll = ConfigAngle(m_Config, prefix + "roll"))
        {
            dof.m_Roll = *roll;
            dof.ComputeDirection();
        }
        if (auto pitch = ConfigAngle(m_Config, prefix + "pitch"))
        {
            dof.m_Pitch = *pitch;
            dof.ComputeDirection();
        }
        if (auto yaw = ConfigAngle(m_Config, prefix + "yaw"))
        {
            dof.m_Yaw = *yaw;
            dof.ComputeDirection();
        }
        if (!std::dynamic_pointer_cast<StationaryMotionController>(motion)->SetDof(dof))
            return nullptr;
    }
    else if (motionName == "User Path")
    {
        auto user = std::dynamic_pointer_cast<UserPathController>(motion);
        const std::optional<Eigen::MatrixXd> matrix = config.GetKeyMatrix(prefix + "path", 6);
        if (!matrix && config.KeyExists(prefix + "path"))
        {
            LogErrorFmt("Path provided in platforms.path is missing entries");
            return nullptr;
        }
        if (!matrix)
        {
            const std::optional<std::string> named = config.GetKeyString(prefix + "path_file");
            if (named && named->empty())
            {
                LogErrorFmt("User path specified but no path provided");
                return nullptr;
            }
            const std::optional<std::string> file =
                named ? config.GetKeyFilenameCheck(prefix + "path_file", true) : std::nullopt;
            if (file)
            {
                int count = -1;
                if (!LimitNumPings(count, &config))
                    return nullptr;
                Length advance;
                if (!user->SetPathFile(*file, advance, count))
                    return nullptr;
                pathCount = static_cast<int>(user->NumPath());
                pathSpacing = advance.m();
            }
            else if (!config.KeyExists(prefix + "path_api"))
            {
                LogErrorFmt("User-defined motion specified, but no path provided. Use platforms.path or "
                            "platforms.path_file.");
                return nullptr;
            }
        }
        else
        {
            int count = static_cast<int>(matrix->rows());
            if (!LimitNumPings(count, &config))
                return nullptr;
            const Eigen::MatrixXd kept = matrix->topRows(std::min<Eigen::Index>(count, matrix->rows()));
            std::vector<Dof> path;
            path.reserve(static_cast<std::size_t>(kept.rows()));
            for (Eigen::Index r = 0; r < kept.rows(); ++r)
                path.emplace_back(Eigen::Vector3d(kept(r, 0), kept(r, 1), kept(r, 2)), Angle(kept(r, 3)),
                                  Angle(kept(r, 4)), Angle(kept(r, 5)));
            if (!user->SetPath(path))
                return nullptr;
            pathCount = static_cast<int>(user->NumPath());
            if (kept.rows() >= 2)
                pathSpacing = (kept.row(1).head<3>() - kept.row(0).head<3>()).norm();
            if (!config.SetKeyMatrix(prefix + "path", kept))
                return nullptr;
        }
        if (auto start = config.GetKeyVector3D(prefix + "start_pos"))
            user->SetStartPos(*start);
    }
    else
    {
        LogErrorFmt("Motion model {} not supported", motionName);
        return nullptr;
    }

    // 4. Start time.
    LogEntryFmt("Using simulation start date/time of {} ({})", m_StartTime.s(), std::string(m_StartTime));

    // 5-6. Ping controller.
    std::optional<std::string> rateType = config.GetKeyString(prefix + "ping_rate_type");
    if (!rateType)
    {
        if (motionName == "Stationary")
        {
            LogEntryFmt("Configuration file - No ping rate type specified. Choosing uniform time.");
            rateType = "Uniform Time";
        }
        else
        {
            LogEntryFmt("Configuration file - No ping rate type specified. Choosing uniform distance.");
            rateType = "Uniform Distance";
        }
        config.SetKeyString(prefix + "ping_rate_type", *rateType);
    }
    std::shared_ptr<PingController> ping = Factory::CreatePingController(*rateType, motion);
    if (!ping)
    {
        LogErrorFmt("Could not create ping controller {}", *rateType);
        return nullptr;
    }
    const std::string pingName = ping->Name();
    LogEntryFmt("Ping controller model: {}", pingName);

    auto linear = std::dynamic_pointer_cast<LinearMotionController>(motion);
    if (pingName == "User Times")
    {
        // 7. The times list wins over the file.
        auto user = std::dynamic_pointer_cast<PingUser>(ping);
        // The store reads an empty list as no list: an empty list beside an empty file name is the
        // case with no times at all.
        const std::vector<double> times =
            config.GetKeyFloatVector(prefix + "ping_times").value_or(std::vector<double>());
        const std::optional<std::string> file = config.GetKeyString(prefix + "ping_times_file");
        bool ok = false;
        if (times.empty() && file && file->empty())
        {
            LogErrorFmt(
                "User time ping controller specified but no ping times provided (platforms.ping_times or "
                "platforms.ping_times_file)");
            return nullptr;
        }
        if (times.empty())
            ok = LoadPingTimeFile(user.get(), file.value_or(std::string()));
        else if (!file)
            ok = user->SetPingTimes(times);
        else
        {
            LogWarningFmt("Both platforms.ping_times and platforms.ping_times_file specified. Using "
                          "platforms.ping_times.");
            ok = user->SetPingTimes(times);
        }
        if (!ok)
            return nullptr;
        // A straight track pings at rest: each ping stands where the speed has carried it by its time.
        if (linear)
            linear->SetStopHopByTime(true);
    }
    else
    {
        // 8. Ping count.
        std::optional<int> key = timeSeries ? config.GetKeyInt("platforms.projector.num_pings")
                                            : config.GetKey<int>(prefix + "num_pings", prefix + "npings");
        int count = 0;
        if (pathCount > 0)
            count = pathCount;
        else if (motionName == "Linear" && pingName == "Uniform Distance" && !key)
            count = -1;
        else if (!key || *key < 0)
        {
            if (!timeSeries)
            {
                LogErrorFmt("Number of pings not specified in platforms.num_pings");
                return nullptr;
            }
            LogWarningFmt(
                "Number of pings not specified in platforms.projector.num_pings...using default of {}", 1);
            config.SetKeyInt(prefix + "num_pings", 1);
            count = 1;
        }
        else
            count = *key;

        if (pingName == "Uniform Distance")
        {
            // 9.
            auto dist = std::dynamic_pointer_cast<PingConstDist>(ping);
            if (motionName == "Stationary")
            {
                LogErrorFmt("Cannot use constant distance ping controller with stationary motion controller");
                return nullptr;
            }
            double spacing = 0.0;
            if (motionName == "User Path" && pathSpacing > 0.0)
                spacing = pathSpacing;
            else if (auto dping = ConfigLength(m_Config, prefix + "dping"))
                spacing = dping->m();
            else
            {
                spacing = 1.0;
                config.SetKeyFloat(prefix + "dping", 1.0);
                if (count != 1)
                    LogWarningFmt(
                        "Configuration file - Distance between pings not specified...using default of {}m",
                        UnitsSI(1.0));
            }
            if (!dist->SetDeltaPing(Length(spacing)))
                return nullptr;
            if (motionName == "Linear" && count == -1)
            {
                const std::optional<Length> travel = ConfigLength(m_Config, prefix + "total_travel");
                if (!travel)
                {
                    LogErrorFmt("Must specify number of pings (platforms.num_pings) or total travel distance "
                                "(platforms.total_travel)");
                    return nullptr;
                }
                if (!(travel->m() > 0.0))
                {
                    LogErrorFmt("Travel distance in platforms.total_travel must be > 0 ({} given)", *travel);
                    return nullptr;
                }
                const double pings = std::ceil(travel->m() / dist->DeltaPing());
                if (!(pings <= 2147483647.0))
                {
                    LogErrorFmt("Travel distance in platforms.total_travel gives too many pings ({})", pings);
                    return nullptr;
                }
                count = static_cast<int>(pings);
                if (!config.SetKeyInt(prefix + "num_pings", count))
                    return nullptr;
            }
            LogEntryFmt("Distance between pings = {}m", UnitsSI(dist->DeltaPing()));
        }
        else if (pingName == "Uniform Time")
        {
            // 10.
            auto timed = std::dynamic_pointer_cast<PingConstTime>(ping);
            if (config.KeyExists(prefix + "sas_overlap"))
            {
                LogErrorFmt(
                    "Cannot use the uniform time ping controller with the platforms.sas_overlap key present");
                return nullptr;
            }
            double interval = 0.0;
            if (auto dping = ConfigUnitValue(m_Config, eUnits::Seconds, prefix + "dping"))
                interval = *dping;
            else
            {
                interval = 1.0;
                config.SetKeyFloat(prefix + "dping", 1.0);
                if (count != 1)
                    LogNote("Configuration file - Time between ping not specified...using default of {}", 1);
            }
            if (!timed->SetDeltaPing(Time(interval)))
                return nullptr;
            LogEntryFmt("Time between pings = {}", TimeString(interval));
            if (linear)
                linear->SetStopHopByTime(true);
        }
        else
        {
            LogErrorFmt("Ping controller {} not supported", pingName);
            return nullptr;
        }

        // 12.
        LogEntryFmt("Number of pings = {}", count);
        if (linear && pingName == "Uniform Distance")
        {
            const double delta = ping->DeltaPing();
            if (!startGiven)
            {
                const Eigen::Vector3d offset(-(count - 1) * delta / 2.0, 0.0, linear->Depth());
                const Eigen::Vector3d start =
                    math::RotationMatrix3DOF(Angle(0.0), Angle(0.0), linear->Bearing()) * offset;
                if (!linear->SetStartPos(start))
                    return nullptr;
            }
            if (!linear->SetStopHopParam(Length(delta)))
                return nullptr;
        }
        if (count < 1 || !ping->SetNumPings(static_cast<std::uint32_t>(count)))
        {
            if (count < 1)
                LogErrorFmt("Controller - Number of pings must be >0");
            return nullptr;
        }
    }

    // 13.
    if (!platform->SetPingController(ping) || !platform->SetMotionController(motion) || !motion->Init() ||
        !ping->Init() || !SetInPingNumParams(0, 0.001))
        return nullptr;

    LogEntryFmt("Using stop-and-hop approximation");
    return platform;
}

// ---------------------------------------------------------------------------------------------
// Vehicle set-up

bool SimImageBase::SetupCheckOverlapKey()
{
    if (!m_Config)
        return true;
    const std::optional<int> overlap = m_Config->GetKeyInt("platforms.sas_overlap");
    if (!overlap)
        return true;
    const std::uint64_t n = m_ReceiverArray ? m_ReceiverArray->NumElem() : 0;
    if (*overlap < 0)
    {
        LogErrorFmt("Number of overlap channels must be positive ({} given)", *overlap);
        return false;
    }
    if (static_cast<std::uint64_t>(*overlap) >= n)
    {
        LogErrorFmt("Number of overlap channels cannot exceed number of elements ({} vs. {})", *overlap, n);
        return false;
    }
    if (m_ReceiverArray->Name() != "Linear")
    {
        LogErrorFmt("Number of overlap channels can only be specified for a linear setup");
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
    const double dping =
        static_cast<double>(n - static_cast<std::uint64_t>(*overlap)) * linear->ElemHorSpacing() * 0.5;
    const bool ok = m_Config->SetKeyFloat("platforms.dping", dping);
    if (ok)
        m_SasOverlap = *overlap;
    return ok;
}

bool SimImageBase::SetupVehicle(double waterDepth)
{
    if (!SetupCheckOverlapKey())
        return false;
    m_Platform = CreatePlatform("Vehicle", "platforms.", waterDepth, false);
    if (!m_Platform)
        return false;
    if (!m_Platform->SetProjectors(m_ProjectorArray))
        return false;
    m_Platform->SetReceivers(m_ReceiverArray);

    if (auto vehicle = std::dynamic_pointer_cast<Vehicle>(m_Platform))
    {
        double radius = m_Config->GetKeyFloat("platforms.vehicle.radius").value_or(-1.0);
        if (!(radius >= 0.0) || !std::isfinite(radius))
        {
            LogNote("Missing vehicle radius - assuming radius = 0");
            radius = 0.0;
        }
        vehicle->SetBodyRadius(radius);
        double length = m_Config->GetKeyFloat("platforms.vehicle.length").value_or(-1.0);
        if (!(length >= 0.0) || !std::isfinite(length))
        {
            LogNote("Missing vehicle length - assuming length = 0");
            length = 0.0;
        }
        vehicle->SetBodyLength(length);
    }
    if (!m_Platform->Init())
        return false;

    const std::optional<double> rate = ConfigUnitValue(m_Config, eUnits::Hertz, "platforms.ins_rate");
    if (!rate)
        return true;
    if (*rate > 0.0 && std::isfinite(*rate))
    {
        m_InsInterval = 1.0 / *rate;
        return true;
    }
    LogErrorFmt("INS refresh rate in platforms.ins_rate of {} is invalid", *rate);
    return false;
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
    m_Platform->UpdateTransducerPos();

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
    const std::optional<Dof> dof = NavToPath(record, m_GeoLocation.get());
    if (!dof)
        return false;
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
    const bool first = g_bWarnMotionType.exchange(false);
    if (first && omp_get_thread_num() == 0)
        LogWarningFmt(
            "{} motion controller not supported well in API calls (use stationary or user path for the "
            "most reliability)",
            name);
}

} // namespace talv
