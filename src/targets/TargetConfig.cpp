// Loading the run's targets from the configuration group "targets".

#include "config/Choices.h"
#include "config/Config.h"
#include "config/KnownKeys.h"
#include "config/NormalizeConfig.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "numerics/GeoLocation.h"
#include "numerics/PhysicalRanges.h"
#include "numerics/Units.h"
#include "targets/TargetBox.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetList.h"
#include "targets/TargetModel3D.h"
#include "targets/TargetPoint.h"
#include "targets/TargetPointList.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTorus.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

namespace talv::targets
{

namespace
{

const gui::mRGBA kDefaultColor{0.5f, 0.4f, 0.4f, 1.0f};

// The diffuse types by name, in the order they are listed.
const std::vector<std::string> kDiffuseNames = {"Gaussian isotropic", "Gaussian directional",
                                                "Point isotropic", "Point directional"};
constexpr eDiffuseType kDiffuseTypes[] = {eDiffuseType::GaussianIsotropic, eDiffuseType::GaussianDirectional,
                                          eDiffuseType::PointIsotropic, eDiffuseType::PointDirectional};

// The target kinds the list configures, by the names offered for them (the model factory's listing;
// "UV-Sphere" and "Model 3D" are taken too).
const std::vector<std::string> kLoadedModels = {"Box",        "Icosphere", "Model3D",   "Point",
                                                "Point List", "Sphere",    "Sphere-UV", "Torus"};

// The z references by name, in the order they are listed.
const std::vector<std::string> kZRefNames = {"surface", "bottom"};
constexpr eZOrigin kZRefs[] = {eZOrigin::Surface, eZOrigin::Bottom};

// The colour key: warnings naming the target as the log numbers it (from 1) and the key; the default
// colour for a bad value.
gui::mRGBA ReadColor(const config::Config& config, const std::string& key, std::uint64_t position)
{
    const std::optional<std::vector<double>> rgba = config.GetKeyFloatVector(key);
    if (!rgba)
        return kDefaultColor;
    const std::uint64_t number = position + 1;
    if (rgba->size() != 3 && rgba->size() != 4)
    {
        LogWarningFmt("Target color for target #{} is invalid - {} numbers given, 3 or 4 expected ({}); the "
                      "default colour holds",
                      number, rgba->size(), key);
        return kDefaultColor;
    }
    if (std::any_of(rgba->begin(), rgba->end(), [](double v) { return !(v >= 0.0 && v <= 255.0); }))
    {
        LogWarningFmt("Color for target #{} must be within range [0-255] ({}); the default colour holds",
                      number, key);
        return kDefaultColor;
    }
    const auto& v = *rgba;
    return gui::mRGBA{float(v[0] / 255.0), float(v[1] / 255.0), float(v[2] / 255.0),
                      v.size() == 4 ? float(v[3] / 255.0) : 1.0f};
}

// The target as the kind the model word names; an error when the factory made another kind.
template <typename Kind>
std::shared_ptr<Kind> As(const std::shared_ptr<Target>& target, const std::string& model)
{
    std::shared_ptr<Kind> kind = std::dynamic_pointer_cast<Kind>(target);
    if (!kind)
        LogErrorFmt("Target list - unknown target {}", model);
    return kind;
}

bool SetPointList(const std::string& prefix, const std::shared_ptr<TargetPointList>& list,
                  const config::Config& config)
{
    const std::optional<Eigen::MatrixXd> points = config.GetKeyMatrix(prefix + "points");
    // Each row: x, y, z (m) and the target strength (dB); numbers after the fourth are not used.
    if (!points || points->rows() == 0 || points->cols() < 4 || !points->allFinite())
    {
        LogErrorFmt(
            "Point list - Point descriptions missing or invalid format: each row needs x, y, z (m) and "
            "the target strength (dB), all finite numbers ({}points)",
            prefix);
        return false;
    }
    std::vector<SPointScatterer> records(std::size_t(points->rows()));
    for (Eigen::Index i = 0; i < points->rows(); ++i)
    {
        if (!InPhysicalRange("Point list", "Target strength", (*points)(i, 3), kMinTargetStrength,
                             kMaxTargetStrength, " dB", prefix + "points"))
            return false;
        records[std::size_t(i)].m_Position =
            Eigen::Vector3d((*points)(i, 0), (*points)(i, 1), (*points)(i, 2));
        records[std::size_t(i)].m_TS = (*points)(i, 3);
    }
    return list->AddPoints(records);
}

} // namespace

const std::vector<std::string>& LoadedTargetModels()
{
    return kLoadedModels;
}

std::vector<std::string> TargetNameBase(const config::Config* config)
{
    std::vector<std::string> names;
    if (config == nullptr)
        return names;
    std::unordered_set<std::string> seen;
    for (const config::ConfigPair& entry : config->GetAllKeys())
    {
        if (!StartsWithCaseInsensitive(entry.first, "targets."))
            continue;
        const std::vector<std::string> parts = SplitString(entry.first, '.');
        if (parts.size() != 3)
            continue;
        // Names are compared in lower case: a set keeps the check for one seen before constant in time, so
        // thousands of targets are named in time that grows with their count.
        std::string name = StringToLower(parts[1]);
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    }
    return names;
}

std::optional<eZOrigin> ConvertZRefStr(const std::string& text)
{
    const std::optional<std::size_t> index = config::ChoiceIndex(text, kZRefNames, false);
    return index ? std::optional<eZOrigin>(kZRefs[*index]) : std::nullopt;
}

bool SetTargetCommon(std::string prefix, const std::shared_ptr<Target>& target,
                     const std::shared_ptr<config::Config>& config, const GeoLocation* geoLocation)
{
    if (!target || !config)
        return false;
    target->SetKeyPrefix(prefix);
    const config::Config& c = *config;
    config::SetAsideOtherNamesGiven(c, {prefix + "position", prefix + "pos"});
    const std::optional<std::vector<double>> position =
        c.GetKey<std::vector<double>>(prefix + "position", prefix + "pos");
    const bool latitude = c.KeyExists(prefix + "latitude");
    if (position || latitude)
    {
        const std::optional<std::string> zref = c.GetKeyString(prefix + "zref");
        if (!zref)
        {
            if (config::NoneGiven(c, {prefix + "zref"}))
                LogErrorFmt("Target position must be set with z reference ({}zref)", prefix);
            return false;
        }
        const std::optional<eZOrigin> origin = ConvertZRefStr(*zref);
        if (!origin)
            return config::RefuseChoice(
                &c, prefix + "zref", *zref,
                fmt::format("Invalid target z-reference string (.zref) for {} target", target->Name()),
                "references", kZRefNames);
        if (position)
        {
            if (position->size() != 3)
            {
                LogErrorFmt("Invalid target position - {} numbers given; x, y and z ({})", position->size(),
                            c.KeyExists(prefix + "position") ? prefix + "position" : prefix + "pos");
                return false;
            }
            target->SetPosition(Eigen::Vector3d((*position)[0], (*position)[1], (*position)[2]), *origin);
        }
    }

    // A heading sets the yaw: a yaw given beside it is named as not used.
    if (c.KeyExists(prefix + "heading") && c.KeyExists(prefix + "yaw"))
        c.SetAside(prefix + "yaw", fmt::format("Configuration file - {0}yaw is not used: {0}heading, given "
                                               "beside it, sets the target's yaw",
                                               prefix));
    const double roll = ConfigUnitValue(config, eUnits::Degrees, prefix + "roll").value_or(0.0);
    const double pitch = ConfigUnitValue(config, eUnits::Degrees, prefix + "pitch").value_or(0.0);
    Angle yaw(ConfigUnitValue(config, eUnits::Degrees, prefix + "yaw").value_or(0.0));
    if (const std::optional<double> heading = ConfigUnitValue(config, eUnits::Degrees, prefix + "heading"))
    {

        // A compass heading needs the geographic bearing of the local frame.
        if (geoLocation == nullptr)
        {
            LogErrorFmt("Target - Heading given without a geolocation ({}heading)", prefix);
            return false;
        }
        yaw = geoLocation->ToYaw(Angle(*heading));
    }
    target->SetRotations(Angle(roll), Angle(pitch), yaw);

    if (const std::optional<double> size = ConfigUnitValue(config, eUnits::Meters, prefix + "maxfacetsize"))
    {
        if (!target->SetSubdivideSize(Length(*size)))
            return false;
    }
    if (const std::optional<bool> on = c.GetKeyBool(prefix + "subdivide"))
        target->SetUseSubdivide(*on);
    if (const std::optional<bool> on = c.GetKeyBool(prefix + "specular"))
        target->SetUseSpecular(*on);
    if (const std::optional<bool> on = c.GetKeyBool(prefix + "diffuse"))
        target->SetUseDiffuse(*on);

    if (target->UseDiffuse())
    {
        if (const std::optional<double> radius =
                ConfigUnitValue(config, eUnits::Meters, prefix + "diffuse_radius"))
        {
            if (!target->SetDiffuseRadius(*radius))
                return false;
        }
        if (const std::optional<std::string> word = c.GetKeyString(prefix + "diffuse_type"))
        {
            // A type given that is none of the four ends the set-up; a missing one keeps the default.
            const std::optional<std::size_t> index = config::ChoiceIndex(*word, kDiffuseNames, false);
            if (!index)
                return config::RefuseChoice(
                    &c, prefix + "diffuse_type", *word,
                    fmt::format("Target - \"{}\" is not one of the diffuse types", *word), "diffuse types",
                    kDiffuseNames);
            target->SetDiffuseType(kDiffuseTypes[*index]);
        }
    }

    const bool shadow = c.GetKeyBool(prefix + "shadow").value_or(true);
    target->SetUseShadow(shadow);
    target->SetUseOcclusion(shadow);
    // The echo scale only lowers the echo; a scale given outside its range ends the loading.
    const std::optional<double> scale = c.GetKeyFloat(prefix + "scale_echo");
    if (scale && !InPhysicalRange("Target", "Echo scale", *scale, kMinEchoScale, kMaxEchoScale, " dB",
                                  prefix + "scale_echo"))
        return false;
    return target->SetScaleEcho(scale.value_or(0.0));
}

bool SetTargetSpecific(const std::string& model, const std::string& prefix,
                       const std::shared_ptr<Target>& target, const std::shared_ptr<config::Config>& config,
                       const GeoLocation*, const std::shared_ptr<Bathymetry>&)
{
    if (!target || !config)
        return false;
    target->SetKeyPrefix(prefix);
    const config::Config& c = *config;
    if (model == "uv-sphere" || model == "sphere-uv" || model == "sphere" || model == "icosphere")
    {
        const std::optional<double> radius = ConfigUnitValue(config, eUnits::Meters, prefix + "radius");
        bool ok = false;
        if (model == "uv-sphere" || model == "sphere-uv")
        {
            const auto sphere = As<TargetSphereUV>(target, model);
            if (!sphere)
                return false;
            ok = radius && sphere->SetRadius(*radius);
        }
        else
        {
            const auto sphere = As<TargetIcosphere>(target, model);
            if (!sphere)
                return false;
            ok = radius && sphere->SetRadius(*radius);
        }
        // A radius given that cannot be read has been refused as given.
        if (!ok && (radius || config::NoneGiven(c, {prefix + "radius"})))
            LogErrorFmt("Sphere - Invalid or missing radius{} ({}radius)",
                        radius ? fmt::format(" ({} m given; above 0 m)", *radius) : std::string(), prefix);
        return ok;
    }
    if (model == "point")
    {
        const auto point = As<TargetPoint>(target, model);
        if (!point)
            return false;
        const std::optional<double> ts = c.GetKeyFloat(prefix + "ts");
        if (!ts || !point->SetTS(*ts))
        {
            if (ts || config::NoneGiven(c, {prefix + "ts"}))
                LogErrorFmt("Point - Invalid or missing target strength ({}ts)", prefix);
            return false;
        }
        if (!InPhysicalRange("Point", "Target strength", *ts, kMinTargetStrength, kMaxTargetStrength, " dB",
                             prefix + "ts"))
            return false;
        return true;
    }
    if (model == "point list")
    {
        const auto list = As<TargetPointList>(target, model);
        return list && SetPointList(prefix, list, c);
    }
    if (model == "torus")
    {
        const auto torus = As<TargetTorus>(target, model);
        if (!torus)
            return false;
        const std::optional<double> inner = ConfigUnitValue(config, eUnits::Meters, prefix + "inner_radius");
        const std::optional<double> outer = ConfigUnitValue(config, eUnits::Meters, prefix + "outer_radius");
        // A radius given that cannot be read has been refused as given: nothing more is said of it.
        if ((!inner && !config::NoneGiven(c, {prefix + "inner_radius"})) ||
            (!outer && !config::NoneGiven(c, {prefix + "outer_radius"})))
            return false;
        // One radius alone is not taken (the default torus is built), and said.
        config::WarnPartialGroup(
            {{prefix + "inner_radius", inner.has_value()}, {prefix + "outer_radius", outer.has_value()}},
            fmt::format(
                "both radii or neither (the default torus, inner radius {} m and outer {} m, is used)",
                torus->GetRadiusInner(), torus->GetRadiusOuter()));
        // The torus names the radius it refuses.
        return !(inner && outer) || torus->SetRadii(*inner, *outer);
    }
    if (model == "box")
    {
        const auto box = As<TargetBox>(target, model);
        if (!box)
            return false;
        const std::optional<double> width = ConfigUnitValue(config, eUnits::Meters, prefix + "width");
        const std::optional<double> height = ConfigUnitValue(config, eUnits::Meters, prefix + "height");
        const std::optional<double> depth = ConfigUnitValue(config, eUnits::Meters, prefix + "depth");
        // A size given that cannot be read has been refused as given: it is not called missing after.
        if ((!width && !config::NoneGiven(c, {prefix + "width"})) ||
            (!height && !config::NoneGiven(c, {prefix + "height"})) ||
            (!depth && !config::NoneGiven(c, {prefix + "depth"})))
            return false;
        // Sizes given in part are not taken (the default box is built), and said.
        Length w, h, d;
        box->Dims(w, h, d);
        config::WarnPartialGroup(
            {{prefix + "width", width.has_value()},
             {prefix + "height", height.has_value()},
             {prefix + "depth", depth.has_value()}},
            fmt::format("all three sizes or none (the default box of {} m by {} m by {} m is used)", w.m(),
                        h.m(), d.m()));
        // The box names the size it refuses.
        return !(width && height && depth) || box->SetDims(Length(*width), Length(*height), Length(*depth));
    }
    if (model == "model3d" || model == "model 3d")
    {
        const auto model3d = As<TargetModel3D>(target, model);
        if (!model3d)
            return false;
        const std::optional<std::string> file = c.GetKeyFilenameNoCheck(prefix + "filename");
        if (!file)
        {
            LogErrorFmt("Target model 3D - Must set a valid filename ({}filename)", prefix);
            return false;
        }
        model3d->SetFilenameKey(prefix + "filename");
        if (!model3d->SetFilename(*file))
            return false;
        if (const std::optional<double> scale = c.GetKeyFloat(prefix + "scale"))
            return model3d->SetScale(*scale);
        return true;
    }
    if (model == "description file")
        return true;
    // A kind made but not configured here ("Generic"): the key that named it, the kinds this
    // list builds, and the one the word most likely means.
    const std::string key = c.GetKeyString(prefix + "model") ? prefix + "model" : prefix + "name";
    return config::RefuseChoice(&c, key, model, fmt::format("Target list - unknown target {}", model),
                                "target models", kLoadedModels);
}

bool TargetList::SetCommon(const std::shared_ptr<Target>& target,
                           const std::shared_ptr<config::Config>& config, std::string prefix,
                           std::uint64_t position)
{
    if (!target || !config)
        return false;
    if (m_environment && !target->SetEnvironment(m_environment))
        return false;
    // The sea floor decides a bottom-referenced target's depth where it has a height field.
    target->SetBathymetry(m_bathymetry);
    if (position >= m_recenter.size())
        m_recenter.resize(position + 1, false);
    m_recenter[position] = config->GetKeyBool(prefix + "recenter").value_or(false);
    if (!SetTargetCommon(prefix, target, config, m_geoLocation.get()))
        return false;
    if (target->UseOcclusion() && m_occlusion)
        target->SetOcclusion(m_occlusion);
    if (!target->SetBuried(m_buried))
        return false;
    target->SetColor(ReadColor(*config, prefix + "color", position));
    return true;
}

bool TargetList::Load(const std::shared_ptr<config::Config>& config)
{
    if (!config)
    {
        LogWarningFmt("Target list - Configuration file invalid");
        return false;
    }
    const std::vector<std::string> names = TargetNameBase(config.get());
    if (names.empty())
        return true;
    if (!m_creator)
    {
        LogErrorFmt("Target list - No way to create targets was given");
        return false;
    }
    m_recenter.resize(names.size(), false);
    for (std::size_t p = 0; p < names.size(); ++p)
    {
        const std::string& name = names[p];
        LogEntryFmt("Loading target: {}", name);
        const std::string prefix = "targets." + name + ".";
        if (!config->KeyExists(prefix + "model"))
        {
            LogErrorFmt("Target list - Number of targets does not match up (no {} entry)", prefix + "model");
            return false;
        }
        const std::optional<std::string> word =
            config->GetKey<std::string>(prefix + "model", prefix + "name");
        if (!word)
        {
            LogWarningFmt("Target list - Unnamed target");
            return false;
        }
        const std::string model = StringToLower(*word);
        const std::shared_ptr<Target> target = m_creator(model);
        if (!target)
            return false;
        if (!SetCommon(target, config, prefix, p))
            return false;
        if (!SetTargetSpecific(model, prefix, target, config, m_geoLocation.get(), m_bathymetry))
            return false;
        // The keys of the other kinds' shapes: those this kind read are taken, the rest are idle here.
        for (const char* leaf : {"radius", "ts", "inner_radius", "outer_radius", "width", "height", "depth",
                                 "filename", "scale", "recenter", "points"})
            config->NoteNotReadBecause(
                prefix + leaf, fmt::format("the \"{}\" model ({}model) does not take it", *word, prefix));
        target->SetConfigName(name);
        AddTarget(target);
        // A flagged target is recentred in this first build, so that the limits said below are those
        // of the target as it runs (InitAll keeps the flag).
        if (m_recenter[p])
            target->SetRecenterOnInit(true);
        if (!target->Init())
        {
            // The subdivision's own message cannot name the target's key.
            if (target->UseSubdivide())
                LogErrorFmt(
                    "Target list - Target {} could not be built (subdividing with {}maxfacetsize = {} m)",
                    name, prefix, target->SubdivideSize());
            return false;
        }
        const std::uint64_t number = p + 1;
        LogEntryFmt("Target #{} ({}) loaded: {} points, {} tris, {} rects", number, model,
                    NumberWithCommas(target->NumPoints()), NumberWithCommas(target->NumTris()),
                    NumberWithCommas(target->NumRects()));
        double l[6];
        target->Limits(l[0], l[1], l[2], l[3], l[4], l[5]);
        LogEntryFmt("Target #{} limits: {:.3f} {:.3f}; {:.3f} {:.3f}; {:.3f} {:.3f}", number, l[0], l[1],
                    l[2], l[3], l[4], l[5]);
        LogEntryFmt("Target #{} axes sizes: {:.3f}, {:.3f}, {:.3f}", number, std::abs(l[1] - l[0]),
                    std::abs(l[3] - l[2]), std::abs(l[5] - l[4]));
        const Eigen::Vector3d& w = target->WorldPosition();
        if (target->DepthType() == eZOrigin::Bottom)
            // The water depth under the target is known only once the run's grid is built, after the
            // targets: the height above the sea floor is what was given, and what is said.
            LogEntryFmt("Target #{} position: ({:.3f}, {:.3f}), {:.3f} m above the sea floor", number,
                        LogValue(w.x(), 3), LogValue(w.y(), 3), LogValue(target->Position().second.z(), 3));
        else
            LogEntryFmt("Target #{} position: ({:.3f}, {:.3f}, {:.3f})", number, LogValue(w.x(), 3),
                        LogValue(w.y(), 3), LogValue(w.z(), 3));
    }
    return true;
}

bool TargetList::Load(const std::string& filename)
{
    auto config = std::make_shared<config::Config>();
    if (!config->LoadConfig(filename) || !*config)
        return false;
    return Load(config);
}

} // namespace talv::targets
