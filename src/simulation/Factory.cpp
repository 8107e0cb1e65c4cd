/*
 * Turns the model names users write in a configuration into objects, and answers which names
 * exist. Each kind of model has a constant table pairing accepted names with small make functions,
 * and the Create methods hand their table to one shared search that ignores letter case and logs
 * what it cannot find. A second table maps family keywords to functions that read those same
 * tables, so the listings and name checks follow the entries that creation uses. Interpolants are
 * the exception: their names and construction come from the numerics library. The tables are
 * compile-time constants, and a repeated name within one stops the build.
 */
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

#include <string_view>

namespace talv
{

namespace
{

// Whether users are shown an accepted name. Each listed kind shows one name, but for a short name
// users write as often as the long one ("CW"); other aliases and a few accepted kinds are never shown.
constexpr bool kListed = true;
// An unlisted name still works for creation and in IsModelName, and ListFamilies reports it with
// the flag false; GetListOfModels and the comma lists leave it out.
constexpr bool kUnlisted = false;

// One accepted name of a family, whether it is shown, and how to make its kind from the
// creation's arguments. A family's table is in the order its names are shown; names never match
// two entries, so the order does not change what a name makes.
template <typename Base, typename... Args> struct SKind
{
    // Points at a string literal, so string views taken from it stay valid for the whole run.
    const char* m_Name;
    bool m_bListed;
    // A plain function pointer rather than a std::function, which lets the tables be constexpr and
    // be checked in a static_assert. The signature is fixed by Args, so every entry of one table
    // takes the same arguments.
    std::shared_ptr<Base> (*m_Make)(Args...);
};

// The general make function. Args has to be spelled out in a table entry when the kind takes
// arguments, since the instance's signature must equal the entry's m_Make type: ping controllers
// name MotionPtr, arrays name TransducerList.
template <typename Base, typename Kind, typename... Args> std::shared_ptr<Base> Make(Args... args)
{
    // The arguments were taken by value, so moving them on spares a second copy of a shared
    // pointer or an element list. With no arguments this is a plain default construction.
    return std::make_shared<Kind>(std::move(args)...);
}

// The look-up-table wrappers own a new underlying model in its default state.
template <typename Base, typename Wrapper, typename Kind> std::shared_ptr<Base> MakeWrapped()
{
    // Both objects are made afresh on each call, so two models created under the same name share
    // no table and no settings.
    return std::make_shared<Wrapper>(std::make_shared<Kind>());
}

// The four frequency-modulated kinds are one class with a chirp law.
template <SignalFM::eLFMType Law> std::shared_ptr<Signal> MakeFM()
{
    // The law is a template argument, not a function argument, so each law yields a function
    // without parameters that fits m_Make. Without this, the laws would need either a class each
    // or a different table type.
    auto signal = std::make_shared<SignalFM>();
    signal->SetChirpType(Law);
    return signal;
}

// The interactive target window is made by the viewers, which the program registers; a program
// without them knows the name but cannot make one.
std::shared_ptr<targets::IDisplayTarget> MakeDisplayOpenGL()
{
    // The pointer is tested before it is returned, so a program with no registered viewer gets the
    // message below as well as null. Callers must therefore expect null for "OpenGL" even though
    // IsModelName accepts it.
    if (auto display = gl::MakeTargetDisplay())
        return display;
    LogErrorFmt("Factory - Could not create a display (no OpenGL target viewer in this program)");
    return nullptr;
}

// Names are compared as CaseInsStringCompare does: same length, equal after folding ASCII letters.
constexpr bool SameKindName(std::string_view a, std::string_view b)
{
    // Must stay in step with CaseInsStringCompare: Accepts uses this function while Create uses
    // the other, and if they differed, a name could be reported as accepted and then refused. It
    // exists apart because the static_assert below needs a comparison that runs at compile time.
    // Sizes are compared first, which also keeps b[i] in range: "Bellhop" against "Bellhop3D" is 7
    // against 9 and fails here.
    if (a.size() != b.size())
        return false;
    // Characters outside A to Z are compared as they stand, so for the entry "ω-k" the spelling
    // "ω-K" matches, but one with a capital omega does not.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

// No name of a table matches another, so a name makes one kind whatever the table's order.
template <typename Base, typename... Args, std::size_t N>
constexpr bool DistinctNames(const SKind<Base, Args...> (&kinds)[N])
{
    // Each pair is looked at once, as j starts behind i. Whole names are compared, so "Projector
    // Omni" and "Receiver Omni" count as different. The check is per table: "Stationary" may stand
    // in both the motion and the platform tables.
    for (std::size_t i = 0; i < N; ++i)
    {
        for (std::size_t j = i + 1; j < N; ++j)
        {
            if (SameKindName(kinds[i].m_Name, kinds[j].m_Name))
                return false;
        }
    }
    return true;
}

// Every accepted name of a table with whether it is shown, in its order; with a prefix, only the names
// that start with it, without it.
template <typename Base, typename... Args, std::size_t N>
std::vector<SModelName> AllNames(const SKind<Base, Args...> (&kinds)[N], std::string_view prefix = {})
{
    // The result owns copies of the names, so it does not depend on the prefix after the call.
    std::vector<SModelName> names;
    for (const SKind<Base, Args...>& kind : kinds)
    {
        const std::string_view name = kind.m_Name;
        // This test respects letter case, unlike the comparison of names, so a prefix must be
        // spelled as in the table. The default empty prefix lets every name through whole. With
        // "Projector ", the entry "Projector Omni" gives "Omni" and "Receiver Omni" is skipped.
        if (name.starts_with(prefix))
            names.push_back({std::string(name.substr(prefix.size())), kind.m_bListed});
    }
    return names;
}

// The shown names of a table, in its order; with a prefix, only the names that start with it,
// without it.
template <typename Base, typename... Args, std::size_t N>
std::vector<std::string> ListedNames(const SKind<Base, Args...> (&kinds)[N], std::string_view prefix = {})
{
    std::vector<std::string> names;
    // Filters the full list instead of walking the table again, so the prefix rule has one home.
    // The temporary vector lives until the loop ends, and its elements are not const, which is
    // what allows the names to be moved out.
    for (SModelName& name : AllNames(kinds, prefix))
    {
        if (name.m_bListed)
            names.push_back(std::move(name.m_Name));
    }
    return names;
}

// Whether the name is one of a table's accepted names, shown or not; with a prefix, one of the names
// that start with it, without it.
template <typename Base, typename... Args, std::size_t N>
bool Accepts(const SKind<Base, Args...> (&kinds)[N], std::string_view name, std::string_view prefix = {})
{
    for (const SKind<Base, Args...>& kind : kinds)
    {
        const std::string_view accepted = kind.m_Name;
        // The prefix is tested first, so substr starts no further than the end of the name and
        // cannot throw. With the prefix "Receiver ", the name "omni" is compared with "Omni" and
        // matches, while the full "Receiver Omni" does not.
        if (accepted.starts_with(prefix) && SameKindName(accepted.substr(prefix.size()), name))
            return true;
    }
    return false;
}

// The messages of one family when the name is empty or matches no accepted name; a family whose
// callers refuse the name themselves, naming the key and the accepted names, gives none (null).
struct SMessages
{
    // Logged as an argument of "{}", so braces in this text would be printed as they are.
    const char* m_Empty;
    // Used as a format string at run time, with one {} that receives the quoted name. The compiler
    // does not check the placeholder, so a message with a second one would fail when it is logged,
    // not when it is built.
    const char* m_Unknown;
};

// The one search behind the table-based Create methods. Args is deduced twice, from the table and
// from the trailing arguments, and the two must agree exactly: a table of SKind<PingController,
// MotionPtr> needs a MotionPtr passed, not something that merely converts to one. The result is
// null for an empty or unknown name, and whatever the make function returns otherwise, which can
// also be null.
template <typename Base, typename... Args, std::size_t N>
std::shared_ptr<Base> Create(const std::string& name, const SKind<Base, Args...> (&kinds)[N],
                             const SMessages& messages, Args... args)
{
    if (name.empty())
    {
        if (messages.m_Empty != nullptr)
            LogErrorFmt("{}", messages.m_Empty);
        return nullptr;
    }
    for (const SKind<Base, Args...>& kind : kinds)
    {
        // The arguments are moved inside a loop, which is sound because the first match returns at
        // once, so they are given away no more than once.
        if (CaseInsStringCompare(name, kind.m_Name))
            return kind.m_Make(std::move(args)...);
    }
    // The name is quoted, so that a stray blank in it shows.
    if (messages.m_Unknown != nullptr)
        LogErrorFmt(fmt::runtime(messages.m_Unknown), Quoted(name));
    return nullptr;
}

// ---- The families' tables

constexpr SKind<Altimetry> g_AltimetryKinds[] = {
    {"Flat", kListed, Make<Altimetry, AltimetryFlat>},
    {"Sine", kListed, Make<Altimetry, AltimetrySine>},
    {"Sinusoid", kUnlisted, Make<Altimetry, AltimetrySine>},
};

constexpr SKind<Bathymetry> g_BathymetryKinds[] = {
    {"Flat", kListed, Make<Bathymetry, BathymetryFlat>},
    {"Perlin", kListed, Make<Bathymetry, BathymetryPerlin>},
    {"Sine", kListed, Make<Bathymetry, BathymetrySine>},
    {"Sinusoid", kUnlisted, Make<Bathymetry, BathymetrySine>},
    {"User", kListed, Make<Bathymetry, BathymetryUser>},
    {"User Data API", kUnlisted, Make<Bathymetry, BathymetryUser>},
};

// The short names "SSA" and "TR9407" give the look-up-table version, and the word "Continuous"
// selects the bare model. Swapping the two would silently change the bottom used by existing
// configurations.
constexpr SKind<Bottom> g_BottomKinds[] = {
    {"BOUNCE", kListed, Make<Bottom, BottomBOUNCE>},
    {"Dead", kListed, Make<Bottom, BottomDead>},
    {"Lambertian", kListed, Make<Bottom, BottomLambertian>},
    {"Mirror", kListed, Make<Bottom, BottomMirror>},
    {"SSA Continuous", kListed, Make<Bottom, BottomSSA>},
    {"SSA", kListed, MakeWrapped<Bottom, BottomLUT, BottomSSA>},
    {"TR9407 Continuous", kListed, Make<Bottom, BottomTR9407>},
    {"TR9407", kListed, MakeWrapped<Bottom, BottomLUT, BottomTR9407>},
    {"TR9407 LUT", kUnlisted, MakeWrapped<Bottom, BottomLUT, BottomTR9407>},
};

// The naming follows the bottoms: the plain name is the look-up-table version. The PELM surface
// has no listed name, so it can be created but is absent from the lists shown to users.
constexpr SKind<Surface> g_SurfaceKinds[] = {
    {"Dead", kListed, Make<Surface, SurfaceDead>},
    {"Mirror", kListed, Make<Surface, SurfaceMirror>},
    {"TR9407", kListed, MakeWrapped<Surface, SurfaceLUT, Surface9407>},
    {"TR9407 LUT", kUnlisted, MakeWrapped<Surface, SurfaceLUT, Surface9407>},
    {"TR9407 Table", kUnlisted, MakeWrapped<Surface, SurfaceLUT, Surface9407>},
    {"TR9407 Continuous", kListed, Make<Surface, Surface9407>},
    {"PELM", kUnlisted, MakeWrapped<Surface, SurfaceLUT, SurfacePelm>},
    {"PELM LUT", kUnlisted, MakeWrapped<Surface, SurfaceLUT, SurfacePelm>},
};

constexpr SKind<Environment> g_EnvironmentKinds[] = {
    {"Constant", kListed, Make<Environment, ConstantEnvironment>},
};

constexpr SKind<FakeGrid> g_GridKinds[] = {
    {"FakeGrid", kListed, Make<FakeGrid, FakeGrid>},
};

// "Default" is an alias of the Gaussian pulse, so changing that entry changes what a configuration
// asking for the default signal transmits. The aliases of one frequency law must carry the same
// template argument, as each makes its own signal and sets the law itself.
constexpr SKind<Signal> g_SignalKinds[] = {
    {"Continuous wave", kListed, Make<Signal, SignalCW>},
    {"CW", kListed, Make<Signal, SignalCW>},
    {"Delta", kListed, Make<Signal, SignalDelta>},
    {"Gaussian", kListed, Make<Signal, SignalGaussPulse>},
    {"Default", kUnlisted, Make<Signal, SignalGaussPulse>},
    {"HFM", kListed, MakeFM<SignalFM::Hyperbolic>},
    {"HyperFM", kUnlisted, MakeFM<SignalFM::Hyperbolic>},
    {"HyperbolicFM", kUnlisted, MakeFM<SignalFM::Hyperbolic>},
    {"LFM", kListed, MakeFM<SignalFM::Linear>},
    {"LinearFM", kUnlisted, MakeFM<SignalFM::Linear>},
    {"LogFM", kListed, MakeFM<SignalFM::Logarithmic>},
    {"LogarithmicFM", kUnlisted, MakeFM<SignalFM::Logarithmic>},
    {"QPSK", kListed, Make<Signal, SignalQPSK>},
    {"QuadFM", kListed, MakeFM<SignalFM::Quadratic>},
    {"QuadraticFM", kUnlisted, MakeFM<SignalFM::Quadratic>},
    {"Ricker", kListed, Make<Signal, SignalRicker>},
    {"Swept-sine", kListed, Make<Signal, SignalSweptSine>},
    {"Exponential swept-sine", kUnlisted, Make<Signal, SignalSweptSine>},
    {"User", kListed, Make<Signal, SignalUser>},
    {"User-defined", kUnlisted, Make<Signal, SignalUser>},
    {"Null", kUnlisted, Make<Signal, SignalNull>},
    {"Zeros", kUnlisted, Make<Signal, SignalNull>},
    {"Boxcar", kUnlisted, Make<Signal, SignalBoxcar>},
    {"Ones", kUnlisted, Make<Signal, SignalBoxcar>},
};

using MotionPtr = std::shared_ptr<MotionController>;

// The controller needs its motion at construction, hence the extra type in the table and in each
// make function.
constexpr SKind<PingController, MotionPtr> g_PingKinds[] = {
    {"Uniform Distance", kListed, Make<PingController, PingConstDist, MotionPtr>},
    {"Constant Distance", kUnlisted, Make<PingController, PingConstDist, MotionPtr>},
    {"const dist", kUnlisted, Make<PingController, PingConstDist, MotionPtr>},
    {"uniform dist", kUnlisted, Make<PingController, PingConstDist, MotionPtr>},
    {"Uniform Time", kListed, Make<PingController, PingConstTime, MotionPtr>},
    {"Constant Time", kUnlisted, Make<PingController, PingConstTime, MotionPtr>},
    {"const time", kUnlisted, Make<PingController, PingConstTime, MotionPtr>},
    {"User Times", kListed, Make<PingController, PingUser, MotionPtr>},
    {"User", kUnlisted, Make<PingController, PingUser, MotionPtr>},
    {"User-defined", kUnlisted, Make<PingController, PingUser, MotionPtr>},
};

constexpr SKind<MotionController> g_MotionKinds[] = {
    {"Linear", kListed, Make<MotionController, LinearMotionController>},
    {"Stationary", kListed, Make<MotionController, StationaryMotionController>},
    {"User Path", kListed, Make<MotionController, UserPathController>},
    {"User-defined Path", kUnlisted, Make<MotionController, UserPathController>},
    {"User Path API", kUnlisted, Make<MotionController, UserPathController>},
};

constexpr SKind<Platform> g_PlatformKinds[] = {
    {"Stationary", kListed, Make<Platform, Stationary>},
    {"Vehicle", kListed, Make<Platform, Vehicle>},
};

constexpr SKind<prop::Propagation> g_PropagationKinds[] = {
    {"Bellhop", kListed, Make<prop::Propagation, prop::Bellhop>},
    {"Bellhop3D", kListed, Make<prop::Propagation, prop::Bellhop3D>},
    {"Geometric", kListed, Make<prop::Propagation, prop::Geometric>},
};

// Full names: the role word, a blank, the element kind. The projector and receiver listings are
// this table's shown names of their role, without the role word.
constexpr SKind<Transducer> g_TransducerKinds[] = {
    {"Projector Omni", kListed, Make<Transducer, ProjectorOmni>},
    {"Projector Omnidirectional", kUnlisted, Make<Transducer, ProjectorOmni>},
    {"Receiver Omni", kListed, Make<Transducer, ReceiverOmni>},
    {"Receiver Omnidirectional", kUnlisted, Make<Transducer, ReceiverOmni>},
    {"Projector Rectangular Continuous", kListed, Make<Transducer, ProjectorRectangular>},
    {"Receiver Rectangular Continuous", kListed, Make<Transducer, ReceiverRectangular>},
    {"Projector Rectangular", kListed, Make<Transducer, ProjectorRectangularLut>},
    {"Projector Rectangular LUT", kUnlisted, Make<Transducer, ProjectorRectangularLut>},
    {"Receiver Rectangular", kListed, Make<Transducer, ReceiverRectangularLut>},
    {"Receiver Rectangular LUT", kUnlisted, Make<Transducer, ReceiverRectangularLut>},
    {"Projector User", kListed, Make<Transducer, ProjectorUser>},
    {"Receiver User", kListed, Make<Transducer, ReceiverUser>},
};

// The array kinds: the first word of an array's model, the element kind following it.
constexpr SKind<ProjectorArray, TransducerList> g_ProjectorArrayKinds[] = {
    {"Single", kListed, Make<ProjectorArray, ProjectorArraySingle, TransducerList>},
    {"Linear", kListed, Make<ProjectorArray, ProjectorArrayLinear, TransducerList>},
    {"User", kListed, Make<ProjectorArray, ProjectorArrayUser, TransducerList>},
};

// The entries mirror the projector arrays', but the classes share no base named here, so a new
// array shape needs an entry in both tables.
constexpr SKind<ReceiverArray, TransducerList> g_ReceiverArrayKinds[] = {
    {"Single", kListed, Make<ReceiverArray, ReceiverArraySingle, TransducerList>},
    {"Linear", kListed, Make<ReceiverArray, ReceiverArrayLinear, TransducerList>},
    {"User", kListed, Make<ReceiverArray, ReceiverArrayUser, TransducerList>},
};

// "Sphere" and "Icosphere" make the same class and are both shown; "Sphere-UV" makes a different
// one. As whole names are compared, "Sphere" cannot be taken for the start of "Sphere-UV".
constexpr SKind<targets::Target> g_TargetKinds[] = {
    {"Box", kListed, Make<targets::Target, targets::TargetBox>},
    // Made in code only: the target list configures no generic target, so the name is not offered.
    {"Generic", kUnlisted, Make<targets::Target, targets::TargetGeneric>},
    {"Icosphere", kListed, Make<targets::Target, targets::TargetIcosphere>},
    {"Model3D", kListed, Make<targets::Target, targets::TargetModel3D>},
    {"Model 3D", kUnlisted, Make<targets::Target, targets::TargetModel3D>},
    {"Point", kListed, Make<targets::Target, targets::TargetPoint>},
    {"Point List", kListed, Make<targets::Target, targets::TargetPointList>},
    {"Sphere", kListed, Make<targets::Target, targets::TargetIcosphere>},
    {"Sphere-UV", kListed, Make<targets::Target, targets::TargetSphereUV>},
    {"UV-Sphere", kUnlisted, Make<targets::Target, targets::TargetSphereUV>},
    {"Torus", kListed, Make<targets::Target, targets::TargetTorus>},
};

// No family keyword: shown nowhere.
constexpr SKind<targets::TargetBaseTS> g_TargetTSKinds[] = {
    {"Constant", kUnlisted, Make<targets::TargetBaseTS, targets::TargetConstTS>},
    {"1-D", kUnlisted, Make<targets::TargetBaseTS, targets::Target1DTS>},
    {"2-D", kUnlisted, Make<targets::TargetBaseTS, targets::Target2DTS>},
};

// Unlike the other two entries, "OpenGL" depends on what the program registered, so its make
// function may return null after logging its own message.
constexpr SKind<targets::IDisplayTarget> g_DisplayKinds[] = {
    {"JSON", kListed, Make<targets::IDisplayTarget, targets::DisplayJSON>},
    {"Null", kListed, Make<targets::IDisplayTarget, targets::DisplayNull>},
    {"OpenGL", kListed, MakeDisplayOpenGL},
};

// "Standard" and "Embree" make the same checker, so choosing between them changes nothing but the
// name.
constexpr SKind<IOcclusion> g_OcclusionKinds[] = {
    {"Embree", kListed, Make<IOcclusion, OcclusionEmbree>},
    {"None", kListed, Make<IOcclusion, OcclusionNone>},
    {"Standard", kListed, Make<IOcclusion, OcclusionEmbree>},
};

constexpr SKind<config::Config> g_ConfigKinds[] = {
    {"libconfig", kListed, Make<config::Config, config::Config>},
};

// Read by two searches: Create, which logs a miss, and FindBeamformer, which does not.
// BeamformerKind recognises the three classes made here, so an entry with a further class needs a
// new test there, or its kind comes back empty.
constexpr SKind<Beamformer> g_BeamformerKinds[] = {
    {"phase shift", kListed, Make<Beamformer, BeamformerPhaseFLS>},
    {"phase", kUnlisted, Make<Beamformer, BeamformerPhaseFLS>},
    {"wk", kListed, Make<Beamformer, BeamformerOmegaK>},
    {"OmegaK", kUnlisted, Make<Beamformer, BeamformerOmegaK>},
    {"ω-k", kUnlisted, Make<Beamformer, BeamformerOmegaK>},
    {"magnitude", kUnlisted, Make<Beamformer, BeamformerMag>},
};

// Stops the build when two entries of a table differ in letter case alone or not at all; without
// it, the later entry could not be reached. A new table is covered once it is named here. The
// interpolants are not, since their table belongs to numerics.
static_assert(DistinctNames(g_AltimetryKinds) && DistinctNames(g_BathymetryKinds) &&
              DistinctNames(g_EnvironmentKinds) && DistinctNames(g_GridKinds) &&
              DistinctNames(g_ConfigKinds) && DistinctNames(g_BottomKinds) && DistinctNames(g_SurfaceKinds) &&
              DistinctNames(g_SignalKinds) && DistinctNames(g_PingKinds) && DistinctNames(g_MotionKinds) &&
              DistinctNames(g_PlatformKinds) && DistinctNames(g_PropagationKinds) &&
              DistinctNames(g_TransducerKinds) && DistinctNames(g_ProjectorArrayKinds) &&
              DistinctNames(g_ReceiverArrayKinds) && DistinctNames(g_TargetKinds) &&
              DistinctNames(g_TargetTSKinds) && DistinctNames(g_DisplayKinds) &&
              DistinctNames(g_OcclusionKinds) && DistinctNames(g_BeamformerKinds));

// The family keywords, in the order they are tried, each family's shown names and whether a name is
// one it accepts.
struct SFamilyList
{
    // Compared without regard to letter case, but as a whole, so "Projector" does not catch
    // "Projector array".
    const char* m_Keyword;
    std::vector<std::string> (*m_Names)();
    // Every accepted name, shown or not.
    std::vector<SModelName> (*m_AllNames)();
    // Answers from the table alone and makes no object, which keeps a name check cheap.
    bool (*m_Accepts)(std::string_view name);
};

// A family of one table: its shown names and its accepted names.
template <const auto& Kinds> constexpr SFamilyList Family(const char* keyword)
{
    // A lambda converts to a plain function pointer only when it captures nothing. That is why the
    // table is a template argument: the lambdas can then name it directly.
    return {keyword, [] { return ListedNames(Kinds); }, [] { return AllNames(Kinds); },
            [](std::string_view name) { return Accepts(Kinds, name); }};
}

// The projectors or the receivers of the transducer table: the names after the role word.
template <const char* Role> constexpr SFamilyList RoleFamily()
{
    // The joined prefix is a temporary string that lives until the call's full expression ends.
    // The functions called use it as a view and return copies or a bool, so nothing keeps pointing
    // into it.
    return {Role, [] { return ListedNames(g_TransducerKinds, std::string(Role) + " "); },
            [] { return AllNames(g_TransducerKinds, std::string(Role) + " "); },
            [](std::string_view name) { return Accepts(g_TransducerKinds, name, std::string(Role) + " "); }};
}

// A named array with static storage, because a string literal cannot be a template argument. It
// serves as both keyword and table prefix, so its spelling, letter case included, must equal the
// role word in the transducer table; otherwise the family would list no names.
constexpr char kProjectorRole[] = "Projector";
constexpr char kReceiverRole[] = "Receiver";

// The order here is the order in which ListFamilies reports. The transducer table serves three
// families: full names under "Transducer", and names without the role word under "Projector" and
// "Receiver". So "Projector Omni" is a name of the first and "Omni" of the other two.
constexpr SFamilyList g_FamilyLists[] = {
    {"Interpolant",
     []
     {
         // The kinds and their names are numerics' own table.
         std::vector<std::string> names;
         for (const math::SInterpolantKind& kind : math::InterpolantKinds())
             names.emplace_back(kind.m_Name);
         return names;
     },
     []
     {
         std::vector<SModelName> names;
         // Numerics keeps no shown-or-hidden flag that is read here, so each interpolant name is
         // reported as listed.
         for (const math::SInterpolantKind& kind : math::InterpolantKinds())
             names.push_back({kind.m_Name, kListed});
         return names;
     },
     [](std::string_view name)
     {
         for (const math::SInterpolantKind& kind : math::InterpolantKinds())
             if (SameKindName(kind.m_Name, name))
                 return true;
         return false;
     }},
    Family<g_AltimetryKinds>("Altimetry"),
    Family<g_BathymetryKinds>("Bathymetry"),
    Family<g_BeamformerKinds>("Beamformer"),
    Family<g_BottomKinds>("Bottom"),
    Family<g_ConfigKinds>("Config"),
    Family<g_PingKinds>("Controller"),
    Family<g_DisplayKinds>("Display"),
    Family<g_EnvironmentKinds>("Environment"),
    Family<g_GridKinds>("Grid"),
    Family<g_OcclusionKinds>("Occlusion"),
    Family<g_MotionKinds>("Motion"),
    Family<g_PlatformKinds>("Platform"),
    Family<g_PropagationKinds>("Propagation"),
    Family<g_SignalKinds>("Signal"),
    Family<g_SurfaceKinds>("Surface"),
    Family<g_TargetKinds>("Target"),
    Family<g_TransducerKinds>("Transducer"),
    RoleFamily<kProjectorRole>(),
    RoleFamily<kReceiverRole>(),
    Family<g_ProjectorArrayKinds>("Projector array"),
    Family<g_ReceiverArrayKinds>("Receiver array"),
};

// The family of the keyword; null for a keyword that names none.
const SFamilyList* FindFamily(const std::string& family)
{
    // The returned pointer refers to a constant of static storage, so callers may keep it without
    // owning it.
    for (const SFamilyList& entry : g_FamilyLists)
    {
        if (CaseInsStringCompare(family, entry.m_Keyword))
            return &entry;
    }
    return nullptr;
}

} // namespace

// Reports hidden aliases too, each with its flag, so a caller that displays the names has to
// filter on the flag itself.
std::vector<SModelFamily> Factory::ListFamilies()
{
    std::vector<SModelFamily> families;
    for (const SFamilyList& entry : g_FamilyLists)
        families.push_back({entry.m_Keyword, entry.m_AllNames()});
    return families;
}

bool Factory::GetListOfModels(std::string family, std::vector<std::string>& list)
{
    // Cleared before the look-up, so after an unknown family the caller holds an empty list and
    // not the names of an earlier call.
    list.clear();
    const SFamilyList* entry = FindFamily(family);
    if (entry == nullptr)
        return false;
    list = entry->m_Names();
    return true;
}

// False means either an unknown family or an unknown name; the two are not told apart. True says
// the name is in the table, not that creation will succeed, as with an OpenGL display.
bool Factory::IsModelName(const std::string& family, const std::string& name)
{
    const SFamilyList* entry = FindFamily(family);
    return entry != nullptr && entry->m_Accepts(name);
}

// Builds the text for messages from the shown names. With useAnd, the grids give "FakeGrid", the
// altimetries "Flat and Sine" and the occlusion checkers "Embree, None, and Standard"; without it,
// the last two are "Flat, Sine" and "Embree, None, Standard". An unknown family gives an empty
// string.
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
    // Stops one short of the end, since the last name is added after the optional "and" and takes
    // no comma. For three names, i runs over 0 and 1.
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        out += names[i] + ", ";
    if (useAnd)
        out += "and ";
    return out + names.back();
}

std::shared_ptr<Altimetry> Factory::CreateAltimetry(std::string name)
{
    return Create(
        name, g_AltimetryKinds,
        {"Factory - Altimetry name is empty", "Factory - Could not create altimetry ({} does not exist)"});
}

std::shared_ptr<Bathymetry> Factory::CreateBathymetry(std::string name)
{
    return Create(
        name, g_BathymetryKinds,
        {"Factory - Bathymetry name is empty", "Factory - Could not create bathymetry ({} does not exist)"});
}

std::shared_ptr<Bottom> Factory::CreateBottom(std::string name)
{
    return Create(
        name, g_BottomKinds,
        {"Factory - Bottom name is empty", "Factory - Could not create a bottom ({} does not exist)"});
}

std::shared_ptr<Surface> Factory::CreateSurface(std::string name)
{
    return Create(
        name, g_SurfaceKinds,
        {"Factory - Surface name is empty", "Factory - Could not create a surface ({} does not exist)"});
}

std::shared_ptr<Environment> Factory::CreateEnvironment(std::string name)
{
    return Create(name, g_EnvironmentKinds,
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
    // The name is matched by numerics, so the messages are written out here in the same form as
    // the shared search's.
    if (auto made = math::CreateInterpolant1D(name))
        return made;
    LogErrorFmt("Factory - Could not create an interpolant ({} does not exist)", Quoted(name));
    return nullptr;
}

std::shared_ptr<FakeGrid> Factory::CreateGrid(std::string name)
{
    return Create(name, g_GridKinds,
                  {"Factory - Grid name is empty", "Factory - Could not create a grid ({} does not exist)"});
}

std::shared_ptr<Signal> Factory::CreateSignal(std::string name)
{
    // The signal's set-up refuses a name it cannot make, naming the key and listing the signals.
    return Create(name, g_SignalKinds, {nullptr, nullptr});
}

// The motion is taken by value and moved through the search into the controller. When the name is
// refused, this copy is simply released, and a pointer the caller kept is unaffected.
std::shared_ptr<PingController> Factory::CreatePingController(std::string name,
                                                              std::shared_ptr<MotionController> motion)
{
    return Create(name, g_PingKinds,
                  {"Factory - Ping controller is empty",
                   "Factory - Could not create ping controller ({} does not exist)"},
                  std::move(motion));
}

std::shared_ptr<MotionController> Factory::CreateMotionController(std::string name)
{
    return Create(name, g_MotionKinds,
                  {"Factory - Motion controller name is empty",
                   "Factory - Could not create motion controller ({} does not exist)"});
}

std::shared_ptr<Platform> Factory::CreatePlatform(std::string name)
{
    return Create(
        name, g_PlatformKinds,
        {"Factory - Platform name is empty", "Factory - Could not create a platform ({} does not exist)"});
}

std::shared_ptr<prop::Propagation> Factory::CreatePropagation(std::string name)
{
    return Create(name, g_PropagationKinds,
                  {"Factory - Propagation name is empty",
                   "Factory - Could not create a propagator ({} does not exist)"});
}

// Expects the full name with its role word: "Projector Omni" is found, "Omni" alone is not.
std::shared_ptr<Transducer> Factory::CreateTransducer(std::string name)
{
    return Create(name, g_TransducerKinds,
                  {"Factory - Transducer name is empty",
                   "Factory - Could not create a transducer ({} does not exist)"});
}

std::shared_ptr<Projector> Factory::CreateProjector(std::string name)
{
    // The role word is put in front, so "omni" is searched as "Projector omni" and matches without
    // regard to case. An empty name becomes "Projector " and is reported as unknown, not as empty.
    // The cast passes a null on as null.
    return std::dynamic_pointer_cast<Projector>(CreateTransducer("Projector " + name));
}

std::shared_ptr<Receiver> Factory::CreateReceiver(std::string name)
{
    return std::dynamic_pointer_cast<Receiver>(CreateTransducer("Receiver " + name));
}

std::shared_ptr<ProjectorArray> Factory::CreateProjectorArray(std::string name, TransducerList elements)
{
    return Create(name, g_ProjectorArrayKinds,
                  {"Factory - Projector array name is empty",
                   "Factory - Could not create a projector array ({} does not exist)"},
                  std::move(elements));
}

std::shared_ptr<ReceiverArray> Factory::CreateReceiverArray(std::string name, TransducerList elements)
{
    return Create(name, g_ReceiverArrayKinds,
                  {"Factory - Receiver array name is empty",
                   "Factory - Could not create a receiver array ({} does not exist)"},
                  std::move(elements));
}

std::shared_ptr<targets::Target> Factory::CreateTarget(std::string name)
{
    return Create(
        name, g_TargetKinds,
        {"Factory - Target name is empty", "Factory - Could not create a target ({} does not exist)"});
}

// This table is tied to no family keyword, so IsModelName cannot check these names beforehand; a
// wrong one shows up here, as a logged message and null.
std::shared_ptr<targets::TargetBaseTS> Factory::CreateTargetTS(std::string name)
{
    return Create(
        name, g_TargetTSKinds,
        {"Factory - Target TS name is empty", "Factory - Could not create a TS target ({} does not exist)"});
}

std::shared_ptr<targets::IDisplayTarget> Factory::CreateDisplay(std::string name)
{
    return Create(
        name, g_DisplayKinds,
        {"Factory - Display name is empty", "Factory - Could not create a display ({} does not exist)"});
}

std::shared_ptr<IOcclusion> Factory::CreateOcclusion(std::string name)
{
    return Create(name, g_OcclusionKinds,
                  {"Factory - Occlusion name is empty",
                   "Factory - Could not create occlusion checker ({} does not exist)"});
}

std::shared_ptr<config::Config> Factory::CreateConfig(std::string name)
{
    return Create(
        name, g_ConfigKinds,
        {"Factory - Config name is empty", "Factory - Could not create a config reader ({} does not exist)"});
}

std::shared_ptr<Beamformer> Factory::CreateBeamformer(std::string name)
{
    return Create(
        name, g_BeamformerKinds,
        {"Factory - Beamformer name is empty", "Factory - Could not create beamformer ({} does not exist)"});
}

// The quiet counterpart of CreateBeamformer: an empty or unknown name gives null without a log
// message, so it suits a caller that is just asking.
std::shared_ptr<Beamformer> Factory::FindBeamformer(const std::string& name)
{
    for (const SKind<Beamformer>& kind : g_BeamformerKinds)
        if (CaseInsStringCompare(name, kind.m_Name))
            return kind.m_Make();
    return nullptr;
}

std::optional<eBeamformerKind> Factory::BeamformerKind(const std::string& name)
{
    // The class made decides, so that an alias added to the table above is counted as its kind.
    const std::shared_ptr<Beamformer> made = FindBeamformer(name);
    // A dynamic_cast of a null pointer gives null, so an unknown name fails the three tests and
    // ends at nullopt without a check of its own. The beamformer is built merely to learn its
    // class and is released on return: "ω-k" makes a BeamformerOmegaK and so gives OmegaK.
    if (dynamic_cast<const BeamformerOmegaK*>(made.get()) != nullptr)
        return eBeamformerKind::OmegaK;
    if (dynamic_cast<const BeamformerPhaseFLS*>(made.get()) != nullptr)
        return eBeamformerKind::PhaseShift;
    if (dynamic_cast<const BeamformerMag*>(made.get()) != nullptr)
        return eBeamformerKind::Magnitude;
    return std::nullopt;
}

} // namespace talv
