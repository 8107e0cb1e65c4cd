#include "simulation/Factory.h"

#include "config/Config.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/Altimetry.h"
#include "environment/BathymetryKinds.h"
#include "environment/BathymetryPerlin.h"
#include "environment/BathymetryUser.h"
#include "environment/BottomBounce.h"
#include "environment/BottomDead.h"
#include "environment/BottomLUT.h"
#include "environment/BottomLambertian.h"
#include "environment/BottomMirror.h"
#include "environment/BottomSmallSlope.h"
#include "environment/BottomTR9407.h"
#include "environment/Environment.h"
#include "environment/FakeGrid.h"
#include "environment/Surface9407.h"
#include "environment/SurfaceDead.h"
#include "environment/SurfaceLUT.h"
#include "environment/SurfaceMirror.h"
#include "environment/SurfacePelm.h"
#include "numerics/Interpolants.h"
#include "platform/Arrays.h"
#include "platform/MotionController.h"
#include "platform/MotionLinear.h"
#include "platform/MotionStationary.h"
#include "platform/MotionUserPath.h"
#include "platform/PingConstDist.h"
#include "platform/PingConstTime.h"
#include "platform/PingUser.h"
#include "platform/Platform.h"
#include "platform/SignalKinds.h"
#include "platform/SignalUser.h"
#include "platform/TransducerKinds.h"
#include "processing/Magnitude.h"
#include "processing/OmegaK.h"
#include "processing/PhaseShift.h"
#include "propagation/Bellhop.h"
#include "propagation/Bellhop3D.h"
#include "propagation/Geometric.h"
#include "propagation/OcclusionEmbree.h"
#include "propagation/OcclusionNone.h"
#include "targets/TargetBox.h"
#include "targets/TargetGeneric.h"
#include "targets/TargetIcosphere.h"
#include "targets/TargetModel3D.h"
#include "targets/TargetPoint.h"
#include "targets/TargetPointList.h"
#include "targets/TargetSphereUV.h"
#include "targets/TargetTS.h"
#include "targets/TargetTorus.h"
#include "viewer/DisplayJSON.h"
#include "viewer/DisplayNull.h"
#include "viewer/ViewerRegistry.h"

#include <initializer_list>

namespace talv
{

namespace
{

// One accepted name of a family and how to make its kind from the creation's arguments.
template <typename Base, typename... Args> struct SKind
{
    const char* m_Name;
    std::shared_ptr<Base> (*m_Make)(Args...);
};

template <typename Base, typename Kind, typename... Args> std::shared_ptr<Base> Make(Args... args)
{
    return std::make_shared<Kind>(std::move(args)...);
}

// The look-up-table wrappers own a new underlying model in its default state.
template <typename Base, typename Wrapper, typename Kind> std::shared_ptr<Base> MakeWrapped()
{
    return std::make_shared<Wrapper>(std::make_shared<Kind>());
}

// The four frequency-modulated kinds are one class with a chirp law.
template <SignalFM::eLFMType Law> std::shared_ptr<Signal> MakeFM()
{
    auto signal = std::make_shared<SignalFM>();
    signal->SetChirpType(Law);
    return signal;
}

// The interactive target window is made by the viewers, which the program registers; a program
// without them knows the name but cannot make one.
std::shared_ptr<targets::IDisplayTarget> MakeDisplayOpenGL()
{
    if (auto display = gl::MakeTargetDisplay())
        return display;
    LogErrorFmt("Factory - Could not create a display (no OpenGL target viewer in this program)");
    return nullptr;
}

// The messages of one family when the name is empty or matches no accepted name.
struct SMessages
{
    const char* m_Empty;
    const char* m_Unknown;
};

template <typename Base, typename... Args>
std::shared_ptr<Base> Create(const std::string& name, std::initializer_list<SKind<Base, Args...>> kinds,
                             const SMessages& messages, Args... args)
{
    if (name.empty())
    {
        LogErrorFmt("{}", messages.m_Empty);
        return nullptr;
    }
    for (const SKind<Base, Args...>& kind : kinds)
    {
        if (CaseInsStringCompare(name, kind.m_Name))
            return kind.m_Make(std::move(args)...);
    }
    LogErrorFmt(fmt::runtime(messages.m_Unknown), name);
    return nullptr;
}

// The names each family shows to users, by family keyword in the order keywords are tried. These
// are fixed texts: aliases and a few accepted kinds are never listed.
struct SFamilyList
{
    const char* m_Keyword;
    std::initializer_list<const char*> m_Names;
};

const std::initializer_list<SFamilyList> g_FamilyLists = {
    {"Altimetry", {"Flat", "Sine"}},
    {"Bathymetry", {"Flat", "Perlin", "Sine", "User"}},
    {"Beamformer", {"phase shift", "wk"}},
    {"Bottom",
     {"BOUNCE", "Dead", "Lambertian", "Mirror", "SSA Continuous", "SSA", "TR9407 Continuous", "TR9407"}},
    {"Config", {"libconfig"}},
    {"Controller", {"Uniform Distance", "Uniform Time", "User Times"}},
    {"Display", {"JSON", "Null", "OpenGL"}},
    {"Environment", {"Constant"}},
    {"Grid", {"FakeGrid"}},
    {"Occlusion", {"Embree", "None", "Standard"}},
    {"Motion", {"Linear", "Stationary", "User Path"}},
    {"Platform", {"Stationary", "Vehicle"}},
    {"Propagation", {"Bellhop", "Bellhop3D", "Geometric"}},
    {"Signal",
     {"Continuous wave", "Delta", "Gaussian", "HFM", "LFM", "LogFM", "QPSK", "QuadFM", "Ricker", "Swept-sine",
      "User"}},
    {"Surface", {"Dead", "Mirror", "TR9407", "TR9407 Continuous"}},
    {"Target",
     {"Box", "Generic", "Icosphere", "Model3D", "Point", "Point List", "Sphere", "Sphere-UV", "Torus"}},
    {"Transducer",
     {"Projector Omni", "Receiver Omni", "Projector Rectangular Continuous",
      "Receiver Rectangular Continuous", "Projector Rectangular", "Receiver Rectangular", "Projector User",
      "Receiver User"}},
    {"Projector", {"Omni", "Rectangular Continuous", "Rectangular", "User"}},
    {"Receiver", {"Omni", "Rectangular Continuous", "Rectangular", "User"}},
};

} // namespace

bool Factory::GetListOfModels(std::string family, std::vector<std::string>& list)
{
    list.clear();
    if (CaseInsStringCompare(family, "Interpolant"))
    {
        for (const math::SInterpolantKind& kind : math::InterpolantKinds())
            list.emplace_back(kind.m_Name);
        return true;
    }
    for (const SFamilyList& entry : g_FamilyLists)
    {
        if (CaseInsStringCompare(family, entry.m_Keyword))
        {
            list.assign(entry.m_Names.begin(), entry.m_Names.end());
            return true;
        }
    }
    return false;
}

std::string Factory::GetCommaListOfModels(std::string family, bool useAnd)
{
    std::vector<std::string> names;
    if (!GetListOfModels(std::move(family), names) || names.empty())
        return {};
    if (names.size() == 1)
        return names[0];
    if (names.size() == 2)
        return names[0] + (useAnd ? " and " : ", ") + names[1];
    std::string out;
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        out += names[i] + ", ";
    if (useAnd)
        out += "and ";
    return out + names.back();
}

std::shared_ptr<Altimetry> Factory::CreateAltimetry(std::string name)
{
    return Create<Altimetry>(
        name,
        {
            {"Flat", Make<Altimetry, AltimetryFlat>},
            {"Sine", Make<Altimetry, AltimetrySine>},
            {"Sinusoid", Make<Altimetry, AltimetrySine>},
        },
        {"Factory - Altimetry name is empty", "Factory - Could not create altimetry ({} does not exist)"});
}

std::shared_ptr<Bathymetry> Factory::CreateBathymetry(std::string name)
{
    return Create<Bathymetry>(
        name,
        {
            {"Flat", Make<Bathymetry, BathymetryFlat>},
            {"Sine", Make<Bathymetry, BathymetrySine>},
            {"Sinusoid", Make<Bathymetry, BathymetrySine>},
            {"User", Make<Bathymetry, BathymetryUser>},
            {"User Data API", Make<Bathymetry, BathymetryUser>},
            {"Perlin", Make<Bathymetry, BathymetryPerlin>},
        },
        {"Factory - Bathymetry name is empty", "Factory - Could not create bathymetry ({} does not exist)"});
}

std::shared_ptr<Bottom> Factory::CreateBottom(std::string name)
{
    return Create<Bottom>(
        name,
        {
            {"BOUNCE", Make<Bottom, BottomBOUNCE>},
            {"Dead", Make<Bottom, BottomDead>},
            {"Lambertian", Make<Bottom, BottomLambertian>},
            {"Mirror", Make<Bottom, BottomMirror>},
            {"TR9407 Continuous", Make<Bottom, BottomTR9407>},
            {"TR9407", MakeWrapped<Bottom, BottomLUT, BottomTR9407>},
            {"TR9407 LUT", MakeWrapped<Bottom, BottomLUT, BottomTR9407>},
            {"SSA Continuous", Make<Bottom, BottomSSA>},
            {"SSA", MakeWrapped<Bottom, BottomLUT, BottomSSA>},
        },
        {"Factory - Bottom name is empty", "Factory - Could not create a bottom ({} does not exist)"});
}

std::shared_ptr<Surface> Factory::CreateSurface(std::string name)
{
    return Create<Surface>(
        name,
        {
            {"Dead", Make<Surface, SurfaceDead>},
            {"Mirror", Make<Surface, SurfaceMirror>},
            {"TR9407 Continuous", Make<Surface, Surface9407>},
            {"TR9407", MakeWrapped<Surface, SurfaceLUT, Surface9407>},
            {"TR9407 LUT", MakeWrapped<Surface, SurfaceLUT, Surface9407>},
            {"TR9407 Table", MakeWrapped<Surface, SurfaceLUT, Surface9407>},
            {"PELM", MakeWrapped<Surface, SurfaceLUT, SurfacePelm>},
            {"PELM LUT", MakeWrapped<Surface, SurfaceLUT, SurfacePelm>},
        },
        {"Factory - Surface name is empty", "Factory - Could not create a surface ({} does not exist)"});
}

std::shared_ptr<Environment> Factory::CreateEnvironment(std::string name)
{
    return Create<Environment>(name, {{"Constant", Make<Environment, ConstantEnvironment>}},
                               {"Factory - Environment name is empty",
                                "Factory - Could not create an environment ({} does not exist)"});
}

std::shared_ptr<math::IInterpolant1D> Factory::CreateInterpolant1D(std::string name)
{
    // The kinds and their names are numerics' own table.
    if (name.empty())
    {
        LogErrorFmt("Factory - Interpolant name is empty");
        return nullptr;
    }
    if (auto made = math::CreateInterpolant1D(name))
        return made;
    LogErrorFmt("Factory - Could not create an interpolant ({} does not exist)", name);
    return nullptr;
}

std::shared_ptr<FakeGrid> Factory::CreateGrid(std::string name)
{
    return Create<FakeGrid>(
        name, {{"FakeGrid", Make<FakeGrid, FakeGrid>}},
        {"Factory - Grid name is empty", "Factory - Could not create a grid ({} does not exist)"});
}

std::shared_ptr<Signal> Factory::CreateSignal(std::string name)
{
    return Create<Signal>(
        name,
        {
            {"Continuous wave", Make<Signal, SignalCW>},
            {"CW", Make<Signal, SignalCW>},
            {"Delta", Make<Signal, SignalDelta>},
            {"Gaussian", Make<Signal, SignalGaussPulse>},
            {"Default", Make<Signal, SignalGaussPulse>},
            {"QPSK", Make<Signal, SignalQPSK>},
            {"Ricker", Make<Signal, SignalRicker>},
            {"Swept-sine", Make<Signal, SignalSweptSine>},
            {"Exponential swept-sine", Make<Signal, SignalSweptSine>},
            {"Null", Make<Signal, SignalNull>},
            {"Zeros", Make<Signal, SignalNull>},
            {"Boxcar", Make<Signal, SignalBoxcar>},
            {"Ones", Make<Signal, SignalBoxcar>},
            {"User", Make<Signal, SignalUser>},
            {"User-defined", Make<Signal, SignalUser>},
            {"LFM", MakeFM<SignalFM::Linear>},
            {"LinearFM", MakeFM<SignalFM::Linear>},
            {"LogFM", MakeFM<SignalFM::Logarithmic>},
            {"LogarithmicFM", MakeFM<SignalFM::Logarithmic>},
            {"QuadFM", MakeFM<SignalFM::Quadratic>},
            {"QuadraticFM", MakeFM<SignalFM::Quadratic>},
            {"HFM", MakeFM<SignalFM::Hyperbolic>},
            {"HyperFM", MakeFM<SignalFM::Hyperbolic>},
            {"HyperbolicFM", MakeFM<SignalFM::Hyperbolic>},
        },
        {"Factory - Signal name is empty", "Factory - Could not create a signal ({} does not exist)"});
}

std::shared_ptr<PingController> Factory::CreatePingController(std::string name,
                                                              std::shared_ptr<MotionController> motion)
{
    using Motion = std::shared_ptr<MotionController>;
    return Create<PingController, Motion>(
        name,
        {
            {"Constant Distance", Make<PingController, PingConstDist, Motion>},
            {"const dist", Make<PingController, PingConstDist, Motion>},
            {"Uniform Distance", Make<PingController, PingConstDist, Motion>},
            {"uniform dist", Make<PingController, PingConstDist, Motion>},
            {"Constant Time", Make<PingController, PingConstTime, Motion>},
            {"const time", Make<PingController, PingConstTime, Motion>},
            {"Uniform Time", Make<PingController, PingConstTime, Motion>},
            {"User", Make<PingController, PingUser, Motion>},
            {"User-defined", Make<PingController, PingUser, Motion>},
            {"User times", Make<PingController, PingUser, Motion>},
        },
        {"Factory - Ping controller is empty",
         "Factory - Could not create ping controller ({} does not exist)"},
        std::move(motion));
}

std::shared_ptr<MotionController> Factory::CreateMotionController(std::string name)
{
    return Create<MotionController>(name,
                                    {
                                        {"Stationary", Make<MotionController, StationaryMotionController>},
                                        {"Linear", Make<MotionController, LinearMotionController>},
                                        {"User Path", Make<MotionController, UserPathController>},
                                        {"User-defined Path", Make<MotionController, UserPathController>},
                                        {"User Path API", Make<MotionController, UserPathController>},
                                    },
                                    {"Factory - Motion controller name is empty",
                                     "Factory - Could not create motion controller ({} does not exist)"});
}

std::shared_ptr<Platform> Factory::CreatePlatform(std::string name)
{
    return Create<Platform>(
        name,
        {
            {"Stationary", Make<Platform, Stationary>},
            {"Vehicle", Make<Platform, Vehicle>},
        },
        {"Factory - Platform name is empty", "Factory - Could not create a platform ({} does not exist)"});
}

std::shared_ptr<prop::Propagation> Factory::CreatePropagation(std::string name)
{
    using prop::Propagation;
    return Create<Propagation>(name,
                               {
                                   {"Bellhop", Make<Propagation, prop::Bellhop>},
                                   {"Bellhop3D", Make<Propagation, prop::Bellhop3D>},
                                   {"Geometric", Make<Propagation, prop::Geometric>},
                               },
                               {"Factory - Propagation name is empty",
                                "Factory - Could not create a propagator ({} does not exist)"});
}

std::shared_ptr<Transducer> Factory::CreateTransducer(std::string name)
{
    return Create<Transducer>(
        name,
        {
            {"Projector Omnidirectional", Make<Transducer, ProjectorOmni>},
            {"Projector Omni", Make<Transducer, ProjectorOmni>},
            {"Receiver Omnidirectional", Make<Transducer, ReceiverOmni>},
            {"Receiver Omni", Make<Transducer, ReceiverOmni>},
            {"Projector Rectangular Continuous", Make<Transducer, ProjectorRectangular>},
            {"Receiver Rectangular Continuous", Make<Transducer, ReceiverRectangular>},
            {"Projector Rectangular", Make<Transducer, ProjectorRectangularLut>},
            {"Projector Rectangular LUT", Make<Transducer, ProjectorRectangularLut>},
            {"Receiver Rectangular", Make<Transducer, ReceiverRectangularLut>},
            {"Receiver Rectangular LUT", Make<Transducer, ReceiverRectangularLut>},
            {"Projector User", Make<Transducer, ProjectorUser>},
            {"Receiver User", Make<Transducer, ReceiverUser>},
        },
        {"Factory - Transducer name is empty",
         "Factory - Could not create a transducer ({} does not exist)"});
}

std::shared_ptr<Projector> Factory::CreateProjector(std::string name)
{
    return std::dynamic_pointer_cast<Projector>(CreateTransducer("Projector " + name));
}

std::shared_ptr<Receiver> Factory::CreateReceiver(std::string name)
{
    return std::dynamic_pointer_cast<Receiver>(CreateTransducer("Receiver " + name));
}

std::shared_ptr<ProjectorArray> Factory::CreateProjectorArray(std::string name, TransducerList elements)
{
    return Create<ProjectorArray, TransducerList>(
        name,
        {
            {"Single", Make<ProjectorArray, ProjectorArraySingle, TransducerList>},
            {"Linear", Make<ProjectorArray, ProjectorArrayLinear, TransducerList>},
            {"User", Make<ProjectorArray, ProjectorArrayUser, TransducerList>},
        },
        {"Factory - Projector array name is empty",
         "Factory - Could not create a projector array ({} does not exist)"},
        std::move(elements));
}

std::shared_ptr<ReceiverArray> Factory::CreateReceiverArray(std::string name, TransducerList elements)
{
    return Create<ReceiverArray, TransducerList>(
        name,
        {
            {"Single", Make<ReceiverArray, ReceiverArraySingle, TransducerList>},
            {"Linear", Make<ReceiverArray, ReceiverArrayLinear, TransducerList>},
            {"User", Make<ReceiverArray, ReceiverArrayUser, TransducerList>},
        },
        {"Factory - Receiver array name is empty",
         "Factory - Could not create a receiver array ({} does not exist)"},
        std::move(elements));
}

std::shared_ptr<targets::Target> Factory::CreateTarget(std::string name)
{
    using targets::Target;
    return Create<Target>(
        name,
        {
            {"Generic", Make<Target, targets::TargetGeneric>},
            {"Box", Make<Target, targets::TargetBox>},
            {"Sphere", Make<Target, targets::TargetIcosphere>},
            {"Icosphere", Make<Target, targets::TargetIcosphere>},
            {"Model3D", Make<Target, targets::TargetModel3D>},
            {"Model 3D", Make<Target, targets::TargetModel3D>},
            {"Point", Make<Target, targets::TargetPoint>},
            {"Point List", Make<Target, targets::TargetPointList>},
            {"UV-Sphere", Make<Target, targets::TargetSphereUV>},
            {"Sphere-UV", Make<Target, targets::TargetSphereUV>},
            {"Torus", Make<Target, targets::TargetTorus>},
        },
        {"Factory - Target name is empty", "Factory - Could not create a target ({} does not exist)"});
}

std::shared_ptr<targets::TargetBaseTS> Factory::CreateTargetTS(std::string name)
{
    using targets::TargetBaseTS;
    return Create<TargetBaseTS>(
        name,
        {
            {"Constant", Make<TargetBaseTS, targets::TargetConstTS>},
            {"1-D", Make<TargetBaseTS, targets::Target1DTS>},
            {"2-D", Make<TargetBaseTS, targets::Target2DTS>},
        },
        {"Factory - Target TS name is empty", "Factory - Could not create a TS target ({} does not exist)"});
}

std::shared_ptr<targets::IDisplayTarget> Factory::CreateDisplay(std::string name)
{
    using targets::IDisplayTarget;
    return Create<IDisplayTarget>(
        name,
        {
            {"Null", Make<IDisplayTarget, targets::DisplayNull>},
            {"OpenGL", MakeDisplayOpenGL},
            {"JSON", Make<IDisplayTarget, targets::DisplayJSON>},
        },
        {"Factory - Display name is empty", "Factory - Could not create a display ({} does not exist)"});
}

std::shared_ptr<IOcclusion> Factory::CreateOcclusion(std::string name)
{
    return Create<IOcclusion>(name,
                              {
                                  {"None", Make<IOcclusion, OcclusionNone>},
                                  {"Standard", Make<IOcclusion, OcclusionEmbree>},
                                  {"Embree", Make<IOcclusion, OcclusionEmbree>},
                              },
                              {"Factory - Occlusion name is empty",
                               "Factory - Could not create occlusion checker ({} does not exist)"});
}

std::shared_ptr<config::Config> Factory::CreateConfig(std::string name)
{
    return Create<config::Config>(
        name, {{"libconfig", Make<config::Config, config::Config>}},
        {"Factory - Config name is empty", "Factory - Could not create a config reader ({} does not exist)"});
}

std::shared_ptr<Beamformer> Factory::CreateBeamformer(std::string name)
{
    return Create<Beamformer>(
        name,
        {
            {"wk", Make<Beamformer, BeamformerOmegaK>},
            {"OmegaK", Make<Beamformer, BeamformerOmegaK>},
            {"ω-k", Make<Beamformer, BeamformerOmegaK>},
            {"phase shift", Make<Beamformer, BeamformerPhaseFLS>},
            {"phase", Make<Beamformer, BeamformerPhaseFLS>},
            {"magnitude", Make<Beamformer, BeamformerMag>},
        },
        {"Factory - Beamformer name is empty", "Factory - Could not create beamformer ({} does not exist)"});
}

} // namespace talv
