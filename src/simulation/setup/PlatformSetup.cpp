// Platform creation from a configuration key group: the motion reader (stationary, straight line,
// user path given as a list or as a navigation file), the ping-schedule reader (uniform time, uniform
// distance, user times given as a list or as a ping-time file) and the assembler, with the
// platform-depth and ping-count limits.

#include "simulation/setup/PlatformSetup.h"

#include "config/Config.h"
#include "config/NormalizeConfig.h"
#include "core/DateTime.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Rotations.h"
#include "numerics/Units.h"
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/MotionUserPath.h"
#include "platform/PingConstDist.h"
#include "platform/PingConstTime.h"
#include "platform/PingTimeFile.h"
#include "platform/PingUser.h"
#include "platform/Platform.h"
#include "simulation/Factory.h"
#include "simulation/setup/KeyReaders.h"
#include "simulation/setup/SizeBounds.h"
#include "simulation/setup/TrackBounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <vector>

namespace talv
{

bool SetPlatformDepth(const std::shared_ptr<LinearMotionController>& motion,
                      const std::shared_ptr<config::Config>& config, double waterDepth)
{
    const std::optional<Length> depth = ConfigLength(config, "platforms.depth");
    const std::optional<Length> altitude = ConfigLength(config, "platforms.altitude");
    if (depth && altitude)
    {
        LogErrorFmt("Configuration file - Cannot set both vehicle depth and altitude (platforms.depth, "
                    "platforms.altitude)");
        return false;
    }
    if (depth)
    {
        // A depth near the range of a double makes every position of the run infinite.
        if (!(std::abs(depth->m()) <= kMaxCoordinate))
        {
            LogErrorFmt("Vehicle depth of {} m is beyond {} m (platforms.depth)", depth->m(), kMaxCoordinate);
            return false;
        }
        return motion->SetDepth(*depth, "platforms.depth");
    }
    if (altitude)
    {
        if (!(altitude->m() >= 0.0))
        {
            LogErrorFmt("Vehicle altitude must be ≥0 ({} given) (platforms.altitude)", altitude->m());
            return false;
        }
        const double z = waterDepth - altitude->m();
        if (!(z >= 0.0))
        {
            LogErrorFmt("Vehicle altitude of {}m takes the vehicle out of the water (depth of {}m) "
                        "(platforms.altitude)",
                        UnitsSI(altitude->m()), UnitsSI(waterDepth));
            return false;
        }
        LogEntryFmt("Using vehicle altitude of {}m in a water depth of {}m", UnitsSI(altitude->m()),
                    UnitsSI(waterDepth));
        return motion->SetDepth(Length(z), "platforms.altitude");
    }
    if (config::NoneGiven(config.get(), {"platforms.depth", "platforms.altitude"}))
        LogErrorFmt("Configuration file - Vehicle depth or altitude must be set (platforms.depth or "
                    "platforms.altitude)");
    return false;
}

double PingsFromKeys(const config::Config& config, const std::string& prefix)
{
    const std::string motion = config.GetKeyString(prefix + "motion").value_or("");
    const std::string rate = config.GetKeyString(prefix + "ping_rate_type").value_or("");
    // A path or a list of ping times sets the count, and a count of an unknown motion is not known.
    if (!(CaseInsStringCompare(motion, "Linear") || CaseInsStringCompare(motion, "Stationary")) ||
        StringToLower(rate).starts_with("user"))
        return 1.0;
    return std::max(config.GetKey<int>(prefix + "num_pings", prefix + "npings").value_or(1), 1);
}

std::string PingCountKeys(const config::Config& config, const std::string& prefix)
{
    const std::string motion = config.GetKeyString(prefix + "motion").value_or("");
    const std::string rate = config.GetKeyString(prefix + "ping_rate_type").value_or("");
    const bool linear = CaseInsStringCompare(motion, "Linear");
    std::string keys;
    // Only keys the platform's set-up reads for its motion and pinging are looked at.
    const auto given = [&config, &prefix, &keys](const char* name)
    {
        if (!config.KeyExists(prefix + name))
            return false;
        keys += (keys.empty() ? "" : ", ") + prefix + name;
        return true;
    };
    if (StringToLower(rate).starts_with("user"))
    {
        if (!given("ping_times"))
            given("ping_times_file");
    }
    else
    {
        if (!linear && !CaseInsStringCompare(motion, "Stationary") && !given("path"))
            given("path_file");
        const bool counted = given("num_pings") || given("npings");
        if (linear && !counted && given("total_travel"))
            given("dping");
    }
    return keys.empty() ? prefix + "num_pings" : keys;
}

bool PingCountAccepted(int count, const std::string& key, const char* lead)
{
    if (count >= 1)
        return true;
    LogErrorFmt("{} - number of pings of {} is below 1 ({})", lead, count, key);
    return false;
}

bool PingSpacingAccepted(double value, const char* what, const char* unit, const std::string& key)
{
    if (std::isfinite(value) && value > 0.0)
        return true;
    LogErrorFmt("Platform - {} of {} {} is not a finite number above 0 ({})", what, value, unit, key);
    return false;
}

namespace
{

// A key limiting the pings of a path: at least 1.
bool PathLimitAccepted(int count, const config::Config* config)
{
    return PingCountAccepted(count, KeyGiven(config, {"platforms.num_pings", "platforms.npings"}),
                             "Platform");
}

} // namespace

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
        if (!PathLimitAccepted(*key, config))
            return false;
        count = *key;
        return true;
    }
    if (*key > count)
    {
        LogWarningFmt("platforms.num_pings key has more pings than platforms.navigation provides");
        return true;
    }
    if (!PathLimitAccepted(*key, config))
        return false;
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
    if (!PathLimitAccepted(*key, config))
        return false;
    path.resize(static_cast<std::size_t>(*key));
    return true;
}

namespace
{

// A platform placed by its position (or the other name `otherName`) takes no depth: the depth keys given
// beside it are named as not used, unless another platform of the run reads them.
void NotePlacedByPosition(const config::Config& config, const std::string& prefix, const char* otherName,
                          std::initializer_list<const char*> depthKeys)
{
    const std::string position = prefix + "position";
    const std::string other = prefix + otherName;
    const std::string given = KeyGiven(&config, {position.c_str(), other.c_str()});
    for (const char* key : depthKeys)
        config.NoteNotReadBecause(key, fmt::format("the position given ({}) places the platform", given));
}

// A straight track: its start or depth, bearing and speed.
bool ReadLinearMotion(config::Config& config, const std::shared_ptr<config::Config>& shared,
                      const std::string& prefix, double waterDepth, SPlatformMotion& m)
{
    auto linear = std::dynamic_pointer_cast<LinearMotionController>(m.m_Motion);
    config::SetAsideOtherNamesGiven(config, {prefix + "position", prefix + "start_pos"});
    if (auto start = config.GetKey<Eigen::Vector3d>(prefix + "position", prefix + "start_pos"))
    {
        if (!linear->SetStartPos(*start))
            return false;
        m.m_bStartGiven = true;
        NotePlacedByPosition(config, prefix, "start_pos", {"platforms.depth", "platforms.altitude"});
    }
    // A start given in a form that cannot be read is named as such, not taken for a missing one.
    else if (!KeysReadable(config) || !SetPlatformDepth(linear, shared, waterDepth))
        return false;

    std::optional<Angle> bearing = ConfigAngle(shared, prefix + "bearing");
    if (!bearing && !config::NoneGiven(config, {prefix + "bearing"}))
        return false;
    if (!bearing)
    {
        LogNote("Configuration file - Vehicle bearing not specified...using default of {}°", 90);
        config.SetKeyFloat(prefix + "bearing", 90.0);
        bearing = Angle(90.0);
    }
    linear->SetBearing(*bearing);

    // A platform without a speed stays where it starts; a speed given must lie in the physical range.
    const std::optional<double> given = ConfigUnitValue(shared, eUnits::MetersPerSecond, prefix + "speed");
    if (!KeysReadable(config) || (given && !InPhysicalRange("Platform", "Speed", *given, 0.0,
                                                            kMaxPlatformSpeed, " m/s", prefix + "speed")))
        return false;
    const double speed = given.value_or(0.0);
    m.m_Motion->SetStopHop(true);
    LogEntryFmt("Vehicle speed: {}m/s", UnitsSI(speed));
    return linear->SetSpeed(Speed(speed));
}

// A platform at rest: its position (or `platforms.depth`, which every platform reads under that one
// name, over the origin) and attitude.
bool ReadStationaryMotion(const config::Config& config, const std::shared_ptr<config::Config>& shared,
                          const std::string& prefix, SPlatformMotion& m)
{
    Dof dof;
    dof.ComputeDirection();
    config::SetAsideOtherNamesGiven(config, {prefix + "position", prefix + "pos"});
    if (auto pos = config.GetKey<Eigen::Vector3d>(prefix + "position", prefix + "pos"))
    {
        dof.m_Pos = *pos;
        NotePlacedByPosition(config, prefix, "pos", {"platforms.depth"});
    }
    else
    {
        // A position given but unreadable has been refused by its reader; none given takes the depth.
        if (!KeysReadable(config))
            return false;
        const std::optional<Length> depth = ConfigLength(shared, "platforms.depth");
        if (!depth)
        {
            if (config::NoneGiven(config, {"platforms.depth"}))
                LogErrorFmt("Configuration file - A stationary platform needs its position or depth "
                            "({}position or platforms.depth)",
                            prefix);
            return false;
        }
        if (!(depth->m() > 0.0))
        {
            LogErrorFmt("Platform - depth of {} m is not above 0 (platforms.depth)", depth->m());
            return false;
        }
        dof.m_Pos.z() = depth->m();
    }
    if (!(dof.m_Pos.cwiseAbs().maxCoeff() <= kMaxCoordinate))
    {
        LogErrorFmt("Platform position ({}, {}, {}) m is beyond {} m of the origin ({}position)",
                    dof.m_Pos.x(), dof.m_Pos.y(), dof.m_Pos.z(), kMaxCoordinate, prefix);
        return false;
    }
    if (auto roll = ConfigAngle(shared, prefix + "roll"))
    {
        dof.m_Roll = *roll;
        dof.ComputeDirection();
    }
    if (auto pitch = ConfigAngle(shared, prefix + "pitch"))
    {
        dof.m_Pitch = *pitch;
        dof.ComputeDirection();
    }
    if (auto yaw = ConfigAngle(shared, prefix + "yaw"))
    {
        dof.m_Yaw = *yaw;
        dof.ComputeDirection();
    }
    return std::dynamic_pointer_cast<StationaryMotionController>(m.m_Motion)->SetDof(dof);
}

// The bound on the pings a data file gives (ping times, path poses), held as it is read: a file of more is
// refused for its count, naming the keys that set it.
SEntryBound PingBound(const config::Config& config, const std::string& prefix)
{
    return {static_cast<std::uint64_t>(kMaxPings), [&config, prefix](std::uint64_t count)
            { PingCountFits(static_cast<double>(count), PingCountKeys(config, prefix)); }};
}

// A user path from its navigation file (or left to outside drivers with `path_api`).
bool ReadPathFile(config::Config& config, const std::string& prefix, UserPathController& user,
                  SPlatformMotion& m)
{
    const std::optional<std::string> named = config.GetKeyString(prefix + "path_file");
    if (named && named->empty())
    {
        LogErrorFmt("User path specified but no path provided ({}path_file)", prefix);
        return false;
    }
    const std::string key = prefix + "path_file";
    const std::optional<std::string> file = named ? config.GetKeyFilenameNoCheck(key) : std::nullopt;
    // A file named but not there is refused as that alone (a name the system cannot look up is not there).
    bool there = false;
    try
    {
        there = file && FileExists(*file);
    }
    catch (const std::filesystem::filesystem_error&)
    {
    }
    if (file && !there)
    {
        LogErrorFmt("Motion file - \"{}\" does not exist ({})", *file, key);
        return false;
    }
    if (file)
    {
        int count = -1;
        if (!LimitNumPings(count, &config))
            return false;
        Length advance;
        if (!user.SetPathFile(*file, advance, count, key, PingBound(config, prefix)))
            return false;
        m.m_PathCount = static_cast<int>(user.NumPath());
        m.m_PathSpacing = advance.m();
    }
    else if (!config.KeyExists(prefix + "path_api"))
    {
        LogErrorFmt("User-defined motion specified, but no path provided. Use platforms.path or "
                    "platforms.path_file. ({0}path or {0}path_file)",
                    prefix);
        return false;
    }
    return true;
}

// A user path from the rows (x, y, z, roll, pitch, yaw) of `path`, cut to the ping limit and written
// back as kept.
bool ReadPathMatrix(config::Config& config, const std::string& prefix, const Eigen::MatrixXd& matrix,
                    UserPathController& user, SPlatformMotion& m)
{
    int count = static_cast<int>(matrix.rows());
    if (!LimitNumPings(count, &config))
        return false;
    const Eigen::MatrixXd kept = matrix.topRows(std::min<Eigen::Index>(count, matrix.rows()));
    std::vector<Dof> path;
    path.reserve(static_cast<std::size_t>(kept.rows()));
    for (Eigen::Index r = 0; r < kept.rows(); ++r)
        path.emplace_back(Eigen::Vector3d(kept(r, 0), kept(r, 1), kept(r, 2)), Angle(kept(r, 3)),
                          Angle(kept(r, 4)), Angle(kept(r, 5)));
    if (!user.SetPath(path))
        return false;
    m.m_PathCount = static_cast<int>(user.NumPath());
    if (kept.rows() >= 2)
        m.m_PathSpacing = (kept.row(1).head<3>() - kept.row(0).head<3>()).norm();
    return config.SetKeyMatrix(prefix + "path", kept);
}

// A user path: the list of `path`, else the navigation file; then the optional start.
bool ReadUserPathMotion(config::Config& config, const std::string& prefix, SPlatformMotion& m)
{
    auto user = std::dynamic_pointer_cast<UserPathController>(m.m_Motion);
    const std::optional<Eigen::MatrixXd> matrix = config.GetKeyMatrix(prefix + "path", 6);
    if (!matrix && config.KeyExists(prefix + "path"))
    {
        LogErrorFmt("Path provided in platforms.path is missing entries; a row holds x, y, z, roll, pitch "
                    "and yaw ({}path)",
                    prefix);
        return false;
    }
    if (!matrix)
    {
        if (!ReadPathFile(config, prefix, *user, m))
            return false;
    }
    else if (!ReadPathMatrix(config, prefix, *matrix, *user, m))
        return false;
    if (auto start = config.GetKeyVector3D(prefix + "start_pos"))
        user->SetStartPos(*start);
    return true;
}

// The keys each motion reads below its platform's prefix.
struct SMotionKeys
{
    const char* m_Name;
    std::vector<const char*> m_Keys;
};

const std::vector<SMotionKeys>& MotionKeys()
{
    static const std::vector<SMotionKeys> keys{
        {"Linear", {"position", "start_pos", "depth", "altitude", "bearing", "speed", "total_travel"}},
        {"Stationary", {"position", "pos", "depth", "roll", "pitch", "yaw"}},
        {"User Path", {"path", "path_file", "path_api", "start_pos"}},
    };
    return keys;
}

// A key that only other motions read is given up by this one: named if the run leaves it unused.
void NoteOtherMotionsKeys(const config::Config& config, const std::string& prefix, const std::string& motion)
{
    const auto own = std::find_if(MotionKeys().begin(), MotionKeys().end(),
                                  [&motion](const SMotionKeys& m) { return motion == m.m_Name; });
    if (own == MotionKeys().end())
        return;
    for (const SMotionKeys& other : MotionKeys())
        for (const char* key : other.m_Keys)
            if (std::find_if(own->m_Keys.begin(), own->m_Keys.end(),
                             [key](const char* k)
                             { return std::string_view(k) == key; }) == own->m_Keys.end())
                config.NoteNotReadBecause(
                    prefix + key, fmt::format("the {} motion ({}motion) does not read it", motion, prefix));
}

} // namespace

std::optional<SPlatformMotion> ReadMotion(const std::shared_ptr<config::Config>& shared,
                                          const std::string& prefix, double waterDepth)
{
    config::Config& config = *shared;
    std::optional<std::string> motionType;
    if (!ReadModelKey(&config, prefix + "motion", "Motion",
                      "Configuration file - Invalid motion type ({}) specified", "motions", motionType))
        return std::nullopt;
    if (!motionType)
    {
        RefuseMissingModel(prefix + "motion", "Motion", "Configuration file - No motion type specified",
                           "motions");
        return std::nullopt;
    }
    SPlatformMotion m;
    m.m_Motion = Factory::CreateMotionController(*motionType);
    if (!m.m_Motion)
        return std::nullopt;
    m.m_Name = m.m_Motion->Name();
    LogEntryFmt("Platform motion model: {}", m.m_Name);
    NoteOtherMotionsKeys(config, prefix, m.m_Name);

    bool ok = false;
    if (m.m_Name == "Linear")
        ok = ReadLinearMotion(config, shared, prefix, waterDepth, m);
    else if (m.m_Name == "Stationary")
        ok = ReadStationaryMotion(config, shared, prefix, m);
    else if (m.m_Name == "User Path")
        ok = ReadUserPathMotion(config, prefix, m);
    else
        LogErrorFmt("Motion model {} not supported", m.m_Name);
    if (!ok)
        return std::nullopt;
    return m;
}

namespace
{

// A straight track's `total_travel` beside a schedule that does not read it.
void NoteTravelNotRead(const config::Config& config, const std::string& prefix, const std::string& pingName)
{
    config.NoteNotReadBecause(prefix + "total_travel",
                              fmt::format("the {} pinging ({}ping_rate_type) does not "
                                          "read it",
                                          pingName, prefix));
}

// A time series computes one shot: a count above 1 (given, or set by a path's poses or the ping times)
// would be logged and then not computed. False after the error naming the keys that set it.
bool TimeSeriesOneShot(std::int64_t count, const std::string& keys)
{
    if (count <= 1)
        return true;
    LogErrorFmt("Platform - number of pings of {} is not taken: a time series computes one shot (1) ({})",
                count, keys);
    return false;
}

// User ping times: the list wins over the file; a time-series platform takes one time.
bool ReadUserTimes(const config::Config& config, const std::string& prefix,
                   const std::shared_ptr<PingController>& ping,
                   const std::shared_ptr<LinearMotionController>& linear, bool timeSeries)
{
    auto user = std::dynamic_pointer_cast<PingUser>(ping);
    // The store reads an empty list as no list: an empty list beside an empty file name is the
    // case with no times at all.
    const std::vector<double> times =
        config.GetKeyFloatVector(prefix + "ping_times").value_or(std::vector<double>());
    const std::optional<std::string> file = config.GetKeyString(prefix + "ping_times_file");
    bool ok = false;
    const std::string listKey = prefix + "ping_times";
    const std::string fileKey = prefix + "ping_times_file";
    if (times.empty() && (!file || file->empty()))
    {
        // A value of another form is refused by KeysReadable, naming the key.
        if (KeysReadable(config))
            LogErrorFmt("User time ping controller specified but no ping times provided ({} or {})", listKey,
                        fileKey);
        return false;
    }
    if (times.empty())
        ok = LoadPingTimeFile(user.get(), *file, fileKey, PingBound(config, prefix));
    else if (!file)
        ok = user->SetPingTimes(times, listKey);
    else
    {
        LogWarningFmt("Both {} and {} specified. Using {}.", listKey, fileKey, listKey);
        ok = user->SetPingTimes(times, listKey);
    }
    if (!ok || !PingCountFits(static_cast<double>(user->PingTimes().size()), PingCountKeys(config, prefix)) ||
        (timeSeries && !TimeSeriesOneShot(static_cast<std::int64_t>(user->PingTimes().size()),
                                          PingCountKeys(config, prefix))))
        return false;
    // A straight track pings at rest: each ping stands where the speed has carried it by its time.
    if (linear)
    {
        linear->SetStopHopByTime(true);
        NoteTravelNotRead(config, prefix, ping->Name());
    }
    return TrackFits(config, prefix, false, *ping->GetMotionController(), *ping,
                     static_cast<std::int64_t>(user->PingTimes().size()), false);
}

// True unless a ping count above 1 is given to a time-series platform (its own key or the projector's,
// which both platforms take); otherwise the error naming the key.
bool TimeSeriesCountsAccepted(const config::Config& config, const std::string& prefix)
{
    for (const std::string& key :
         {std::string("platforms.projector.num_pings"), prefix + "num_pings", prefix + "npings"})
    {
        const std::optional<int> count = config.GetKeyInt(key);
        if (count && !TimeSeriesOneShot(*count, key))
            return false;
    }
    return true;
}

// The ping count: the path's length, the key, -1 for a straight track whose travel sets it, or the
// time-series default of 1; empty after an error entry.
std::optional<int> ReadPingCount(config::Config& config, const std::string& prefix, const SPlatformMotion& m,
                                 const std::string& pingName, bool timeSeries)
{
    std::optional<int> key = timeSeries ? config.GetKeyInt("platforms.projector.num_pings")
                                        : config.GetKey<int>(prefix + "num_pings", prefix + "npings");
    // A count given with a fraction, or of another form, ends the set-up before any default.
    if (!KeysReadable(config))
        return std::nullopt;
    // A time series computes one shot: a larger count given to either platform would be logged and
    // then not computed.
    if (timeSeries && !TimeSeriesCountsAccepted(config, prefix))
        return std::nullopt;
    // A path sets the count: held to the bound a count given is held to, naming the keys that set it.
    if (m.m_PathCount > 0)
        return PingCountFits(m.m_PathCount, PingCountKeys(config, prefix)) &&
                       (!timeSeries || TimeSeriesOneShot(m.m_PathCount, PingCountKeys(config, prefix)))
                   ? std::optional<int>(m.m_PathCount)
                   : std::nullopt;
    const std::string countKey = timeSeries ? "platforms.projector.num_pings" : prefix + "num_pings";
    // A count below 1 is out of range, as one above the bound is.
    if (key && (!PingCountAccepted(*key, countKey, "Platform") || !PingCountFits(*key, countKey)))
        return std::nullopt;
    if (m.m_Name == "Linear" && pingName == "Uniform Distance" && !key)
        return -1;
    if (!key)
    {
        if (!timeSeries)
        {
            LogErrorFmt("Number of pings not specified in platforms.num_pings");
            return std::nullopt;
        }
        LogWarningFmt("Number of pings not specified in platforms.projector.num_pings...using default of {}",
                      1);
        config.SetKeyInt(prefix + "num_pings", 1);
        return 1;
    }
    return *key;
}

// Uniform distance: the spacing (the path's, `dping` or 1 m) and, for a straight track without a
// count, the count from `total_travel`, written back.
bool ReadUniformDistance(config::Config& config, const std::shared_ptr<config::Config>& shared,
                         const std::string& prefix, const SPlatformMotion& m,
                         const std::shared_ptr<PingController>& ping, int& count)
{
    auto dist = std::dynamic_pointer_cast<PingConstDist>(ping);
    if (m.m_Name == "Stationary")
    {
        LogErrorFmt("Cannot use constant distance ping controller with stationary motion controller "
                    "({0}ping_rate_type, "
                    "{0}motion)",
                    prefix);
        return false;
    }
    double spacing = 0.0;
    if (m.m_Name == "User Path" && m.m_PathSpacing > 0.0)
        spacing = m.m_PathSpacing;
    else if (auto dping = ConfigLength(shared, prefix + "dping"))
    {
        if (!PingSpacingAccepted(dping->m(), "Ping spacing", "m", prefix + "dping"))
            return false;
        spacing = dping->m();
    }
    else
    {
        // A spacing given that cannot be read has been refused: no default stands in for it.
        if (!config::NoneGiven(config, {prefix + "dping"}))
            return false;
        spacing = 1.0;
        config.SetKeyFloat(prefix + "dping", 1.0);
        if (count != 1)
            LogWarningFmt("Configuration file - Distance between pings not specified...using default of {}m",
                          UnitsSI(1.0));
    }
    if (!dist->SetDeltaPing(Length(spacing)))
        return false;
    if (m.m_Name == "Linear" && count == -1)
    {
        const std::optional<Length> travel = ConfigLength(shared, prefix + "total_travel");
        if (!travel && !config::NoneGiven(config, {prefix + "total_travel"}))
            return false;
        if (!travel)
        {
            LogErrorFmt("Must specify number of pings (platforms.num_pings) or total travel distance "
                        "(platforms.total_travel)");
            return false;
        }
        if (!(travel->m() > 0.0))
        {
            LogErrorFmt("Travel distance in {}total_travel must be > 0 ({} given)", prefix, *travel);
            return false;
        }
        const double pings = std::ceil(travel->m() / dist->DeltaPing());
        if (!PingCountFits(pings, prefix + "total_travel, " + prefix + "dping"))
            return false;
        count = static_cast<int>(pings);
        if (!config.SetKeyInt(prefix + "num_pings", count))
            return false;
    }
    LogEntryFmt("Distance between pings = {}m", UnitsSI(dist->DeltaPing()));
    return true;
}

// Uniform time: the interval of `dping` (1 s when missing, written back).
bool ReadUniformTime(config::Config& config, const std::shared_ptr<config::Config>& shared,
                     const std::string& prefix, const std::shared_ptr<PingController>& ping,
                     const std::shared_ptr<LinearMotionController>& linear, int count)
{
    auto timed = std::dynamic_pointer_cast<PingConstTime>(ping);
    if (config.KeyExists(prefix + "sas_overlap"))
    {
        LogErrorFmt("Cannot use the uniform time ping controller with the platforms.sas_overlap key present "
                    "({0}sas_overlap, {0}ping_rate_type)",
                    prefix);
        return false;
    }
    double interval = 0.0;
    if (auto dping = ConfigUnitValue(shared, eUnits::Seconds, prefix + "dping"))
    {
        if (!PingSpacingAccepted(*dping, "Time between pings", "s", prefix + "dping"))
            return false;
        interval = *dping;
    }
    else
    {
        if (!config::NoneGiven(config, {prefix + "dping"}))
            return false;
        interval = 1.0;
        config.SetKeyFloat(prefix + "dping", 1.0);
        if (count != 1)
            LogNote("Configuration file - Time between ping not specified...using default of {}", 1);
    }
    if (!timed->SetDeltaPing(Time(interval)))
        return false;
    LogEntryFmt("Time between pings = {}", TimeString(interval));
    if (linear)
        linear->SetStopHopByTime(true);
    return true;
}

// A schedule of evenly spaced pings: the count, the spacing, then the straight track's centred start
// and stop-and-hop step and the count given to the controller.
bool ReadEvenSchedule(const std::shared_ptr<config::Config>& shared, const std::string& prefix,
                      const SPlatformMotion& m, const std::shared_ptr<PingController>& ping, bool timeSeries)
{
    config::Config& config = *shared;
    const std::string pingName = ping->Name();
    auto linear = std::dynamic_pointer_cast<LinearMotionController>(m.m_Motion);
    const std::optional<int> given = ReadPingCount(config, prefix, m, pingName, timeSeries);
    if (!given)
        return false;
    int count = *given;
    // A straight track's travel sets the count only under uniform distance with no count given.
    if (linear && pingName == "Uniform Distance" && count != -1)
        config.NoteNotReadBecause(
            prefix + "total_travel",
            fmt::format("{} sets the number of pings",
                        timeSeries ? "platforms.projector.num_pings" : prefix + "num_pings"));
    else if (linear && pingName != "Uniform Distance")
        NoteTravelNotRead(config, prefix, pingName);

    if (pingName == "Uniform Distance")
    {
        if (!ReadUniformDistance(config, shared, prefix, m, ping, count))
            return false;
    }
    else if (pingName == "Uniform Time")
    {
        if (!ReadUniformTime(config, shared, prefix, ping, linear, count))
            return false;
    }
    else
    {
        LogErrorFmt("Ping controller {} not supported", pingName);
        return false;
    }

    LogEntryFmt("Number of pings = {}", count);
    const bool centred = linear && pingName == "Uniform Distance" && !m.m_bStartGiven;
    if (!TrackFits(config, prefix, timeSeries, *m.m_Motion, *ping, count, centred))
        return false;
    if (linear && pingName == "Uniform Distance")
    {
        const double delta = ping->DeltaPing();
        if (!m.m_bStartGiven)
        {
            const Eigen::Vector3d offset(-(count - 1) * delta / 2.0, 0.0, linear->Depth());
            const Eigen::Vector3d start =
                math::RotationMatrix3DOF(Angle(0.0), Angle(0.0), linear->Bearing()) * offset;
            if (!linear->SetStartPos(start))
                return false;
        }
        if (!linear->SetStopHopParam(Length(delta)))
            return false;
    }
    if (count < 1 || !ping->SetNumPings(static_cast<std::uint32_t>(count)))
    {
        if (count < 1)
            LogErrorFmt("Controller - Number of pings must be >0");
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<PingController> ReadPingSchedule(const std::shared_ptr<config::Config>& shared,
                                                 const std::string& prefix, const SPlatformMotion& m,
                                                 bool timeSeries)
{
    config::Config& config = *shared;
    std::optional<std::string> rateType;
    if (!ReadModelKey(&config, prefix + "ping_rate_type", "Controller", "Could not create ping controller {}",
                      "ping rate types", rateType))
        return nullptr;
    if (!rateType)
    {
        if (m.m_Name == "Stationary")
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
    std::shared_ptr<PingController> ping = Factory::CreatePingController(*rateType, m.m_Motion);
    if (!ping)
        return nullptr;
    LogEntryFmt("Ping controller model: {}", ping->Name());

    auto linear = std::dynamic_pointer_cast<LinearMotionController>(m.m_Motion);
    const bool ok = ping->Name() == "User Times" ? ReadUserTimes(config, prefix, ping, linear, timeSeries)
                                                 : ReadEvenSchedule(shared, prefix, m, ping, timeSeries);
    return ok ? ping : nullptr;
}

std::shared_ptr<Platform> ReadPlatform(const std::shared_ptr<config::Config>& config,
                                       const std::string& model, const std::string& prefix, double waterDepth,
                                       bool timeSeries, const EpochTimeMs& startTime)
{
    if (!config)
    {
        LogErrorFmt("Configuration file - No configuration to create the platform from");
        return nullptr;
    }
    std::shared_ptr<Platform> platform = Factory::CreatePlatform(model);
    if (!platform)
        return nullptr;

    const std::optional<SPlatformMotion> motion = ReadMotion(config, prefix, waterDepth);
    if (!motion)
        return nullptr;

    LogEntryFmt("Using simulation start date/time of {} ({})", startTime.s(), std::string(startTime));

    const std::shared_ptr<PingController> ping = ReadPingSchedule(config, prefix, *motion, timeSeries);
    if (!ping)
        return nullptr;

    if (!platform->SetPingController(ping) || !platform->SetMotionController(motion->m_Motion) ||
        !motion->m_Motion->Init() || !ping->Init() || !SetInPingNumParams(0, 0.001))
        return nullptr;

    LogEntryFmt("Using stop-and-hop approximation");
    return platform;
}

} // namespace talv

namespace talv
{

namespace
{

// One size of the vehicle body: 0 with a note when the key is missing; nothing (the set-up ends) when
// it is given but unreadable, not finite or below 0.
std::optional<double> BodySize(const config::Config& config, const std::string& key, const std::string& who,
                               const char* what)
{
    if (!config.KeyExists(key))
    {
        LogNote("Missing {} {} - assuming {} = 0", who, what, what);
        return 0.0;
    }
    const std::optional<double> size = UnitKey(&config, key, eUnits::Meters);
    if (!size)
    {
        KeysReadable(config);
        return std::nullopt;
    }
    if (!(*size >= 0.0) || !std::isfinite(*size))
    {
        RefuseKey(&config, key,
                  fmt::format("Platform - {} {} of {} m is not a finite number of 0 or more ({})", who, what,
                              *size, key));
        return std::nullopt;
    }
    return size;
}

} // namespace

bool ReadVehicleBody(const config::Config& config, Vehicle& vehicle, const std::string& radiusKey,
                     const std::string& lengthKey, const std::string& who)
{
    const std::optional<double> radius = BodySize(config, radiusKey, who, "radius");
    if (!radius)
        return false;
    const std::optional<double> length = BodySize(config, lengthKey, who, "length");
    if (!length)
        return false;
    return vehicle.SetBodyRadius(*radius) && vehicle.SetBodyLength(*length);
}

} // namespace talv
