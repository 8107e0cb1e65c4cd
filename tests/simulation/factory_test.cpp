// The model factory: every accepted name (aliases, any ASCII case), the empty- and unknown-name
// messages, and the names each family lists.

#include "simulation/Factory.h"

#include "config/Config.h"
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
#include "propagation/Bellhop.h"
#include "propagation/Bellhop3D.h"
#include "propagation/Geometric.h"
#include "propagation/OcclusionEmbree.h"
#include "propagation/OcclusionNone.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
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

#include "viewer/DisplayNull.h"
#include "viewer/ViewerRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

using talv::Factory;
using talv::test::LogCapture;

namespace
{

// Makes an object of one family by name and tells its dynamic type (none for a null result).
using Maker = std::function<std::optional<std::type_index>(const std::string&)>;

// Adapts a factory function that takes only a name. Base is deduced from the function pointer, so
// a table row needs just &Factory::CreateGrid or the like. Creators with a second parameter do not
// match this signature and get a lambda of their own in Families().
template <typename Base> Maker MakerOf(std::shared_ptr<Base> (*create)(std::string))
{
    // The function pointer is captured by value, so the returned Maker stays usable after this
    // call has ended.
    return [create](const std::string& name) -> std::optional<std::type_index>
    {
        // Held in a local so that the object is still alive when its type is read below.
        const std::shared_ptr<Base> made = create(name);
        if (!made)
            return std::nullopt;
        // typeid on the dereferenced object gives the derived class, provided Base has a virtual
        // function: "TR9407" in the Bottom family yields BottomLUT and not the base class. The
        // null test has to come first, since there would be no object to dereference.
        return std::type_index(typeid(*made));
    };
}

// One row per model family: how to make a member by name, and which error text the factory must
// log when it cannot. A null text means that no error is expected in that case.
struct SFamily
{
    // Compared exactly, case included, by FamilyOf, and printed when a check fails. It has to be
    // unique, because the first match wins.
    const char* m_Keyword;
    Maker m_Make;
    const char* m_Empty;
    const char* m_Unknown; // with the name in place of {}; null for none (as m_Empty)
};

// The table is built on the first call and then lives until the program ends, so the references
// handed out here and by FamilyOf stay valid. The tests share it and cannot change it, as it is
// const.
const std::vector<SFamily>& Families()
{
    static const std::vector<SFamily> families = {
        {"Altimetry", MakerOf(&Factory::CreateAltimetry), "Factory - Altimetry name is empty",
         "Factory - Could not create altimetry ({} does not exist)"},
        {"Bathymetry", MakerOf(&Factory::CreateBathymetry), "Factory - Bathymetry name is empty",
         "Factory - Could not create bathymetry ({} does not exist)"},
        {"Bottom", MakerOf(&Factory::CreateBottom), "Factory - Bottom name is empty",
         "Factory - Could not create a bottom ({} does not exist)"},
        {"Surface", MakerOf(&Factory::CreateSurface), "Factory - Surface name is empty",
         "Factory - Could not create a surface ({} does not exist)"},
        {"Environment", MakerOf(&Factory::CreateEnvironment), "Factory - Environment name is empty",
         "Factory - Could not create an environment ({} does not exist)"},
        {"Interpolant", MakerOf(&Factory::CreateInterpolant1D), "Factory - Interpolant name is empty",
         "Factory - Could not create an interpolant ({} does not exist)"},
        {"Grid", MakerOf(&Factory::CreateGrid), "Factory - Grid name is empty",
         "Factory - Could not create a grid ({} does not exist)"},
        {"Config", MakerOf(&Factory::CreateConfig), "Factory - Config name is empty",
         "Factory - Could not create a config reader ({} does not exist)"},
        // The signal's set-up names the key and the signals itself: the factory says nothing.
        {"Signal", MakerOf(&Factory::CreateSignal), nullptr, nullptr},
        {"Motion", MakerOf(&Factory::CreateMotionController), "Factory - Motion controller name is empty",
         "Factory - Could not create motion controller ({} does not exist)"},
        {"Controller",
         [](const std::string& name) -> std::optional<std::type_index>
         {
             // A ping controller cannot be made from a name alone; it also needs a motion
             // controller. Any motion will do here, because only the type of the result is looked
             // at.
             const auto motion = std::make_shared<talv::StationaryMotionController>();
             const auto made = Factory::CreatePingController(name, motion);
             if (!made)
                 return std::nullopt;
             return std::type_index(typeid(*made));
         },
         "Factory - Ping controller is empty",
         "Factory - Could not create ping controller ({} does not exist)"},
        {"Target", MakerOf(&Factory::CreateTarget), "Factory - Target name is empty",
         "Factory - Could not create a target ({} does not exist)"},
        {"TargetTS", MakerOf(&Factory::CreateTargetTS), "Factory - Target TS name is empty",
         "Factory - Could not create a TS target ({} does not exist)"},
        {"Display", MakerOf(&Factory::CreateDisplay), "Factory - Display name is empty",
         "Factory - Could not create a display ({} does not exist)"},
        {"Occlusion", MakerOf(&Factory::CreateOcclusion), "Factory - Occlusion name is empty",
         "Factory - Could not create occlusion checker ({} does not exist)"},
        {"Platform", MakerOf(&Factory::CreatePlatform), "Factory - Platform name is empty",
         "Factory - Could not create a platform ({} does not exist)"},
        {"Propagation", MakerOf(&Factory::CreatePropagation), "Factory - Propagation name is empty",
         "Factory - Could not create a propagator ({} does not exist)"},
        {"Transducer", MakerOf(&Factory::CreateTransducer), "Factory - Transducer name is empty",
         "Factory - Could not create a transducer ({} does not exist)"},
        {"ProjectorArray",
         [](const std::string& name) -> std::optional<std::type_index>
         {
             // The array creators take their elements as a second argument. One omnidirectional
             // projector is enough to make each array kind by name, "Single" as well as "Linear"
             // and "User".
             const auto made = Factory::CreateProjectorArray(name, {std::make_shared<talv::ProjectorOmni>()});
             if (!made)
                 return std::nullopt;
             return std::type_index(typeid(*made));
         },
         "Factory - Projector array name is empty",
         "Factory - Could not create a projector array ({} does not exist)"},
        {"ReceiverArray",
         [](const std::string& name) -> std::optional<std::type_index>
         {
             // Same as for the projector array, but the single element has to be a receiver.
             const auto made = Factory::CreateReceiverArray(name, {std::make_shared<talv::ReceiverOmni>()});
             if (!made)
                 return std::nullopt;
             return std::type_index(typeid(*made));
         },
         "Factory - Receiver array name is empty",
         "Factory - Could not create a receiver array ({} does not exist)"},
    };
    return families;
}

// Finds the row for a case's family by a linear search. The match is exact, so "Bottom" is found
// while "bottom" throws; the case-insensitive behaviour under test belongs to the factory, not to
// this table.
const SFamily& FamilyOf(const std::string& keyword)
{
    for (const SFamily& f : Families())
    {
        if (keyword == f.m_Keyword)
            return f;
    }
    // A misspelt family in a test case ends up here. The exception makes the test fail, where
    // returning some default row would check the name against the wrong family.
    throw std::runtime_error("no family " + keyword);
}

// Turns each ASCII letter to the other case and leaves digits, blanks and hyphens alone: "Flat"
// becomes "fLAT", "BOUNCE" becomes "bounce" and "1-D" becomes "1-d". As every letter differs from
// the listed spelling, one extra name is enough to show that case is ignored throughout. The
// argument is taken by value, so the caller's string is untouched.
std::string Swapcase(std::string s)
{
    for (char& c : s)
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
    return s;
}

// The name stands quoted in the message, so that a stray blank shows.
std::string WithName(const char* pattern, const std::string& name)
{
    std::string text = pattern;
    // The pattern must hold "{}": without it find() returns npos and replace() throws
    // std::out_of_range. With the Grid pattern and the name "Flat " the result ends in ("Flat "
    // does not exist), the trailing blank kept inside the quotes.
    text.replace(text.find("{}"), 2, "\"" + name + "\"");
    return text;
}

// One accepted name and the class it must produce. Aliases are separate rows with the same type,
// as "Sine" and "Sinusoid" both expect AltimetrySine.
struct SFactoryCase
{
    const char* m_Family;
    const char* m_Name;
    // A std::type_index can be copied and compared, which a std::type_info cannot offer as a plain
    // member. It has no default constructor, so each row must state its type.
    std::type_index m_Type;
};

// Short form for the expected column of the case table. T must be a complete class here, so the
// header that defines each listed model has to be included.
template <typename T> std::type_index Type()
{
    return std::type_index(typeid(T));
}

} // namespace

// Makes each listed name twice, as written and with its case swapped, and compares the dynamic
// type of the object with the expected one. A name added to the factory needs a row here, and a
// new family also needs a row in Families().
TEST(Factory, EveryAcceptedNameMakesItsKindInAnyCase)
{
    // For the models that have both, the plain name stands for the table wrapper and "Continuous"
    // for the direct model: "TR9407" expects BottomLUT, "TR9407 Continuous" expects BottomTR9407.
    // The chirp names all expect SignalFM, so this table cannot tell a linear law from a
    // hyperbolic one; ChirpLawsAndSharedMotion does that.
    const SFactoryCase cases[] = {
        {"Altimetry", "Flat", Type<talv::AltimetryFlat>()},
        {"Altimetry", "Sine", Type<talv::AltimetrySine>()},
        {"Altimetry", "Sinusoid", Type<talv::AltimetrySine>()},
        {"Bathymetry", "Flat", Type<talv::BathymetryFlat>()},
        {"Bathymetry", "Sine", Type<talv::BathymetrySine>()},
        {"Bathymetry", "Sinusoid", Type<talv::BathymetrySine>()},
        {"Bathymetry", "User", Type<talv::BathymetryUser>()},
        {"Bathymetry", "User Data API", Type<talv::BathymetryUser>()},
        {"Bathymetry", "Perlin", Type<talv::BathymetryPerlin>()},
        {"Bottom", "BOUNCE", Type<talv::BottomBOUNCE>()},
        {"Bottom", "Dead", Type<talv::BottomDead>()},
        {"Bottom", "Lambertian", Type<talv::BottomLambertian>()},
        {"Bottom", "Mirror", Type<talv::BottomMirror>()},
        {"Bottom", "TR9407 Continuous", Type<talv::BottomTR9407>()},
        {"Bottom", "TR9407", Type<talv::BottomLUT>()},
        {"Bottom", "TR9407 LUT", Type<talv::BottomLUT>()},
        {"Bottom", "SSA Continuous", Type<talv::BottomSSA>()},
        {"Bottom", "SSA", Type<talv::BottomLUT>()},
        {"Surface", "Dead", Type<talv::SurfaceDead>()},
        {"Surface", "Mirror", Type<talv::SurfaceMirror>()},
        {"Surface", "TR9407 Continuous", Type<talv::Surface9407>()},
        {"Surface", "TR9407", Type<talv::SurfaceLUT>()},
        {"Surface", "TR9407 LUT", Type<talv::SurfaceLUT>()},
        {"Surface", "TR9407 Table", Type<talv::SurfaceLUT>()},
        {"Surface", "PELM", Type<talv::SurfaceLUT>()},
        {"Surface", "PELM LUT", Type<talv::SurfaceLUT>()},
        {"Environment", "Constant", Type<talv::ConstantEnvironment>()},
        {"Interpolant", "Constant", Type<talv::math::Constant1D>()},
        {"Interpolant", "Uniform nearest", Type<talv::math::InterpNearestUniform1D>()},
        {"Interpolant", "Uniform linear", Type<talv::math::InterpLinearUniform1D>()},
        {"Interpolant", "Linear", Type<talv::math::InterpLinear1D>()},
        {"Interpolant", "Cubic spline", Type<talv::math::InterpCubic1D>()},
        {"Grid", "FakeGrid", Type<talv::FakeGrid>()},
        {"Config", "libconfig", Type<talv::config::Config>()},
        {"Signal", "Continuous wave", Type<talv::SignalCW>()},
        {"Signal", "CW", Type<talv::SignalCW>()},
        {"Signal", "Delta", Type<talv::SignalDelta>()},
        {"Signal", "Gaussian", Type<talv::SignalGaussPulse>()},
        {"Signal", "Default", Type<talv::SignalGaussPulse>()},
        {"Signal", "QPSK", Type<talv::SignalQPSK>()},
        {"Signal", "Ricker", Type<talv::SignalRicker>()},
        {"Signal", "Swept-sine", Type<talv::SignalSweptSine>()},
        {"Signal", "Exponential swept-sine", Type<talv::SignalSweptSine>()},
        {"Signal", "Null", Type<talv::SignalNull>()},
        {"Signal", "Zeros", Type<talv::SignalNull>()},
        {"Signal", "Boxcar", Type<talv::SignalBoxcar>()},
        {"Signal", "Ones", Type<talv::SignalBoxcar>()},
        {"Signal", "User", Type<talv::SignalUser>()},
        {"Signal", "User-defined", Type<talv::SignalUser>()},
        {"Signal", "LFM", Type<talv::SignalFM>()},
        {"Signal", "LinearFM", Type<talv::SignalFM>()},
        {"Signal", "LogFM", Type<talv::SignalFM>()},
        {"Signal", "LogarithmicFM", Type<talv::SignalFM>()},
        {"Signal", "QuadFM", Type<talv::SignalFM>()},
        {"Signal", "QuadraticFM", Type<talv::SignalFM>()},
        {"Signal", "HFM", Type<talv::SignalFM>()},
        {"Signal", "HyperFM", Type<talv::SignalFM>()},
        {"Signal", "HyperbolicFM", Type<talv::SignalFM>()},
        {"Motion", "Stationary", Type<talv::StationaryMotionController>()},
        {"Motion", "Linear", Type<talv::LinearMotionController>()},
        {"Motion", "User Path", Type<talv::UserPathController>()},
        {"Motion", "User-defined Path", Type<talv::UserPathController>()},
        {"Motion", "User Path API", Type<talv::UserPathController>()},
        {"Controller", "Constant Distance", Type<talv::PingConstDist>()},
        {"Controller", "const dist", Type<talv::PingConstDist>()},
        {"Controller", "Uniform Distance", Type<talv::PingConstDist>()},
        {"Controller", "uniform dist", Type<talv::PingConstDist>()},
        {"Controller", "Constant Time", Type<talv::PingConstTime>()},
        {"Controller", "const time", Type<talv::PingConstTime>()},
        {"Controller", "Uniform Time", Type<talv::PingConstTime>()},
        {"Controller", "User", Type<talv::PingUser>()},
        {"Controller", "User-defined", Type<talv::PingUser>()},
        {"Controller", "User times", Type<talv::PingUser>()},
        {"Target", "Generic", Type<talv::targets::TargetGeneric>()},
        {"Target", "Box", Type<talv::targets::TargetBox>()},
        {"Target", "Sphere", Type<talv::targets::TargetIcosphere>()},
        {"Target", "Icosphere", Type<talv::targets::TargetIcosphere>()},
        {"Target", "Model3D", Type<talv::targets::TargetModel3D>()},
        {"Target", "Model 3D", Type<talv::targets::TargetModel3D>()},
        {"Target", "Point", Type<talv::targets::TargetPoint>()},
        {"Target", "Point List", Type<talv::targets::TargetPointList>()},
        {"Target", "UV-Sphere", Type<talv::targets::TargetSphereUV>()},
        {"Target", "Sphere-UV", Type<talv::targets::TargetSphereUV>()},
        {"Target", "Torus", Type<talv::targets::TargetTorus>()},
        {"TargetTS", "Constant", Type<talv::targets::TargetConstTS>()},
        {"TargetTS", "1-D", Type<talv::targets::Target1DTS>()},
        {"TargetTS", "2-D", Type<talv::targets::Target2DTS>()},
        {"Display", "Null", Type<talv::targets::DisplayNull>()},
        {"Display", "JSON", Type<talv::targets::DisplayJSON>()},
        {"Occlusion", "None", Type<talv::OcclusionNone>()},
        {"Occlusion", "Standard", Type<talv::OcclusionEmbree>()},
        {"Occlusion", "Embree", Type<talv::OcclusionEmbree>()},
        {"Platform", "Stationary", Type<talv::Stationary>()},
        {"Platform", "Vehicle", Type<talv::Vehicle>()},
        {"Propagation", "Bellhop", Type<talv::prop::Bellhop>()},
        {"Propagation", "Bellhop3D", Type<talv::prop::Bellhop3D>()},
        {"Propagation", "Geometric", Type<talv::prop::Geometric>()},
        {"Transducer", "Projector Omnidirectional", Type<talv::ProjectorOmni>()},
        {"Transducer", "Projector Omni", Type<talv::ProjectorOmni>()},
        {"Transducer", "Receiver Omnidirectional", Type<talv::ReceiverOmni>()},
        {"Transducer", "Receiver Omni", Type<talv::ReceiverOmni>()},
        {"Transducer", "Projector Rectangular Continuous", Type<talv::ProjectorRectangular>()},
        {"Transducer", "Receiver Rectangular Continuous", Type<talv::ReceiverRectangular>()},
        {"Transducer", "Projector Rectangular", Type<talv::ProjectorRectangularLut>()},
        {"Transducer", "Projector Rectangular LUT", Type<talv::ProjectorRectangularLut>()},
        {"Transducer", "Receiver Rectangular", Type<talv::ReceiverRectangularLut>()},
        {"Transducer", "Receiver Rectangular LUT", Type<talv::ReceiverRectangularLut>()},
        {"Transducer", "Projector User", Type<talv::ProjectorUser>()},
        {"Transducer", "Receiver User", Type<talv::ReceiverUser>()},
        {"ProjectorArray", "Single", Type<talv::ProjectorArraySingle>()},
        {"ProjectorArray", "Linear", Type<talv::ProjectorArrayLinear>()},
        {"ProjectorArray", "User", Type<talv::ProjectorArrayUser>()},
        {"ReceiverArray", "Single", Type<talv::ReceiverArraySingle>()},
        {"ReceiverArray", "Linear", Type<talv::ReceiverArrayLinear>()},
        {"ReceiverArray", "User", Type<talv::ReceiverArrayUser>()},
    };
    // The Bellhop model looks for its outside program when it is made: the stand-in is found.
    talv::test::TempFolder bin;
    std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                    bin.path() / "bellhop.exe");
    // Must be set before the loop reaches the Propagation rows and last until the loop is over,
    // hence a local of the whole test. Being declared after bin, it is destroyed before the folder
    // it points to.
    talv::test::ScopedEnv bellhopPath("BELLHOP_PATH", bin.str());
    for (const SFactoryCase& c : cases)
    {
        const SFamily& family = FamilyOf(c.m_Family);
        // Both entries are spelled as std::string because a braced list in a range-for needs one
        // common element type; a const char* next to a std::string would not compile.
        for (const std::string& name : {std::string(c.m_Name), Swapcase(c.m_Name)})
        {
            // A new capture for each name, so the error count below belongs to this one creation.
            LogCapture log;
            const auto made = family.m_Make(name);
            // ASSERT and not EXPECT, because the next line dereferences the optional. A name that
            // makes nothing therefore ends the whole test, and the rows after it are not tried.
            ASSERT_TRUE(made.has_value()) << c.m_Family << " " << name;
            EXPECT_EQ(*made, c.m_Type) << c.m_Family << " " << name;
            // An accepted name must not log an error on the way, even if the right object comes
            // out. Entries of other log types are not counted.
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << name;
        }
    }
}

// Runs every family through the two ways a name can fail, empty and unknown. In both the maker
// must return nothing, and the logged error must be the one in the family's row, or none where the
// row holds null.
TEST(Factory, EmptyAndUnknownNamesGiveTheirFamilysMessage)
{
    for (const SFamily& family : Families())
    {
        {
            // The inner block ends this capture before the loop below starts its own.
            LogCapture log;
            EXPECT_FALSE(family.m_Make("").has_value()) << family.m_Keyword;
            if (family.m_Empty != nullptr)
            {
                EXPECT_TRUE(log.HasError(family.m_Empty)) << family.m_Keyword;
            }
            // Together with the check above, this demands the family's message and nothing
            // besides: exactly one error, or zero for the Signal family.
            EXPECT_EQ(log.Count(talv::eLogType::Error), family.m_Empty != nullptr ? 1 : 0)
                << family.m_Keyword;
        }
        // No trimming: a blank makes a name unknown, and it is shown as given. No family accepts
        // any of these names.
        for (const std::string name : {"Flat ", " Constant", "OptiX", "libconfigx"})
        {
            LogCapture log;
            EXPECT_FALSE(family.m_Make(name).has_value()) << family.m_Keyword << " '" << name << "'";
            if (family.m_Unknown != nullptr)
            {
                // WithName puts the name in quotes exactly as given, so for " Constant" the
                // expected text keeps the leading blank. A factory that trimmed names would make
                // an object for some families and fail the check above.
                EXPECT_TRUE(log.HasError(WithName(family.m_Unknown, name)))
                    << family.m_Keyword << " '" << name << "'";
            }
            else
            {
                EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << family.m_Keyword << " '" << name << "'";
            }
        }
    }
}

// Checks the choice between wrapper and direct model by casting, through the base pointer that
// CreateBottom returns.
TEST(Factory, LookUpTableWrappersAreOnlyMadeForTheirNames)
{
    // "TR9407 LUT" in lower case gives the wrapper; the continuous name the direct model.
    EXPECT_NE(std::dynamic_pointer_cast<talv::BottomLUT>(Factory::CreateBottom("tr9407 lut")), nullptr);
    // The cast gives null for an object of another class and equally for no object at all. That
    // this name really makes a BottomTR9407 is established by the case table of
    // EveryAcceptedNameMakesItsKindInAnyCase.
    EXPECT_EQ(std::dynamic_pointer_cast<talv::BottomLUT>(Factory::CreateBottom("TR9407 Continuous")),
              nullptr);
}

// Covers two things the type comparison cannot see: which chirp law a name sets inside the one
// SignalFM class, and whether a ping controller holds the caller's motion object itself.
TEST(Factory, ChirpLawsAndSharedMotion)
{
    struct SLaw
    {
        const char* m_Name;
        talv::SignalFM::eLFMType m_Law;
    };
    // One name per law, mixing short and long aliases and, in "quadraticfm", lower case.
    const SLaw laws[] = {{"LFM", talv::SignalFM::Linear},
                         {"quadraticfm", talv::SignalFM::Quadratic},
                         {"LogFM", talv::SignalFM::Logarithmic},
                         {"HyperbolicFM", talv::SignalFM::Hyperbolic}};
    for (const SLaw& law : laws)
    {
        // ChirpType() is read through SignalFM, so the result is cast first; a null here means
        // either no signal or one of another class.
        const auto fm = std::dynamic_pointer_cast<talv::SignalFM>(Factory::CreateSignal(law.m_Name));
        ASSERT_NE(fm, nullptr) << law.m_Name;
        EXPECT_EQ(fm->ChirpType(), law.m_Law) << law.m_Name;
    }
    // The schedule shares the caller's motion controller.
    const auto motion = std::make_shared<talv::LinearMotionController>();
    const auto ping = Factory::CreatePingController("Uniform Time", motion);
    ASSERT_NE(ping, nullptr);
    // The local pointer accounts for one owner, so a count above one means that the schedule holds
    // the same object. Had it taken a copy of the motion, the count would still be 1. The variable
    // ping must be alive at this point, or its share would already be released.
    EXPECT_GT(motion.use_count(), 1);
}

// CreateProjector and CreateReceiver take the element name without its role: "Omni" gives what
// "Projector Omni" gives through CreateTransducer. Case is ignored here too, as "user" shows.
TEST(Factory, ProjectorsAndReceiversTakeTheRoleWord)
{
    EXPECT_NE(std::dynamic_pointer_cast<talv::ProjectorOmni>(Factory::CreateProjector("Omni")), nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<talv::ReceiverRectangularLut>(Factory::CreateReceiver("Rectangular LUT")),
        nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<talv::ReceiverUser>(Factory::CreateReceiver("user")), nullptr);
    // An empty element name is not empty once the role word stands before it.
    LogCapture log;
    // The name looked up is "Projector " with its trailing blank, so the expected error is the
    // unknown-name one and not "Transducer name is empty". The capture begins after the three
    // successful calls, so the count of one covers this call alone.
    EXPECT_EQ(Factory::CreateProjector(""), nullptr);
    EXPECT_TRUE(log.HasError("Factory - Could not create a transducer (\"Projector \" does not exist)"));
    EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
}

// The maker registry outlives the test, so what the first SetTargetDisplayMaker call returns is
// put back at the end. The checks in between are EXPECTs, which carry on after a failure; an
// ASSERT would leave the function early and skip that last step.
TEST(Factory, TheInteractiveTargetViewerComesFromTheRegisteredMaker)
{
    // Without the viewers registered (this test program does not link them) the name is refused.
    const auto previous = talv::gl::SetTargetDisplayMaker({});
    {
        LogCapture log;
        // With an empty maker "opengl" is still recognised as a name: the error speaks of the
        // absent viewer and not of a display that does not exist.
        EXPECT_EQ(Factory::CreateDisplay("opengl"), nullptr);
        EXPECT_TRUE(
            log.HasError("Factory - Could not create a display (no OpenGL target viewer in this program)"));
    }
    const auto null = std::make_shared<talv::targets::DisplayNull>();
    // The maker hands out the one object it captured, so the next line can compare pointers.
    // Another DisplayNull made by the factory itself would have the right type but fail that
    // comparison.
    talv::gl::SetTargetDisplayMaker([null] { return null; });
    EXPECT_EQ(Factory::CreateDisplay("OpenGL"), null);
    talv::gl::SetTargetDisplayMaker(previous);
}

// Reuses one vector for all the calls, so each result also shows that the earlier content is
// replaced and not added to. The family name is matched in any case: "occlusion", "Signal" and
// "TARGET" are all found.
TEST(Factory, ListsEachFamilysShownNames)
{
    // Starts with an entry that no family has; it would show up in the first comparison if the
    // list were appended to.
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(Factory::GetListOfModels("occlusion", list));
    EXPECT_EQ(list, (std::vector<std::string>{"Embree", "None", "Standard"}));
    ASSERT_TRUE(Factory::GetListOfModels("Signal", list));
    EXPECT_EQ(list.size(), 12u); // the eleven kinds and "CW"
    EXPECT_EQ(list.front(), "Continuous wave");
    // Not every accepted name is listed: "Model 3D" and "UV-Sphere" can be created but are left
    // out beside "Model3D" and "Sphere-UV".
    ASSERT_TRUE(Factory::GetListOfModels("TARGET", list));
    // "Generic" is made in code only: not offered.
    EXPECT_EQ(list, (std::vector<std::string>{"Box", "Icosphere", "Model3D", "Point", "Point List", "Sphere",
                                              "Sphere-UV", "Torus"}));
    // An unknown family, here a plural, returns false and must also clear the list. It still held
    // the eight target names, so finding it empty proves the clearing.
    EXPECT_FALSE(Factory::GetListOfModels("Targets", list));
    EXPECT_TRUE(list.empty());
}

// Checks the text built from a family's names for each list length. Three or more get a comma
// before "and", two are joined by "and" alone, a single name stands by itself, and an unknown
// family gives an empty string instead of an error.
TEST(Factory, CommaListsJoinForMessages)
{
    struct SJoin
    {
        const char* m_Family;
        // True puts "and" before the last name, false uses commas throughout: "Stationary and
        // Vehicle" against "Stationary, Vehicle".
        bool m_bAnd;
        const char* m_Text;
    };
    // The order of the names is part of the expected text, so "SSA Continuous" has to come before
    // "SSA" in the Bottom row.
    const SJoin cases[] = {
        {"Bathymetry", true, "Flat, Perlin, Sine, and User"},
        {"Bathymetry", false, "Flat, Perlin, Sine, User"},
        {"Bottom", true,
         "BOUNCE, Dead, Lambertian, Mirror, SSA Continuous, SSA, TR9407 Continuous, and TR9407"},
        {"Platform", true, "Stationary and Vehicle"},
        {"Platform", false, "Stationary, Vehicle"},
        {"Grid", true, "FakeGrid"},
        {"Nothing", true, ""},
    };
    for (const SJoin& c : cases)
        EXPECT_EQ(Factory::GetCommaListOfModels(c.m_Family, c.m_bAnd), c.m_Text) << c.m_Family;
}
