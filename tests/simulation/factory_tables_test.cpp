// The names each factory family shows to users: the exact texts and order of every listing, and
// every listed name makes its model through the factory without an error.

#include "simulation/Factory.h"

#include "config/Config.h"
#include "core/StringUtilities.h"
#include "platform/MotionStationary.h"
#include "platform/TransducerKinds.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "targets/TargetList.h"
#include "viewer/DisplayNull.h"
#include "viewer/ViewerRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using talv::Factory;

namespace
{

// Whether the family's creation operation makes something from this name.
using TablesMakes = std::function<bool(const std::string&)>;

template <typename Base> TablesMakes TablesMakerOf(std::shared_ptr<Base> (*create)(std::string))
{
    return [create](const std::string& name) { return create(name) != nullptr; };
}

struct STablesListing
{
    const char* m_Keyword;
    TablesMakes m_Make;
    std::vector<std::string> m_Names;
    const char* m_WithAnd;    // GetCommaListOfModels(keyword, true)
    const char* m_WithoutAnd; // GetCommaListOfModels(keyword, false)
};

// Every family keyword with the names it shows today, in the order shown.
const std::vector<STablesListing>& TablesListings()
{
    static const std::vector<STablesListing> listings = {
        {"Interpolant",
         TablesMakerOf(&Factory::CreateInterpolant1D),
         {"Constant", "Uniform nearest", "Uniform linear", "Linear", "Cubic spline"},
         "Constant, Uniform nearest, Uniform linear, Linear, and Cubic spline",
         "Constant, Uniform nearest, Uniform linear, Linear, Cubic spline"},
        {"Altimetry",
         TablesMakerOf(&Factory::CreateAltimetry),
         {"Flat", "Sine"},
         "Flat and Sine",
         "Flat, Sine"},
        {"Bathymetry",
         TablesMakerOf(&Factory::CreateBathymetry),
         {"Flat", "Perlin", "Sine", "User"},
         "Flat, Perlin, Sine, and User",
         "Flat, Perlin, Sine, User"},
        {"Beamformer",
         TablesMakerOf(&Factory::CreateBeamformer),
         {"phase shift", "wk"},
         "phase shift and wk",
         "phase shift, wk"},
        {"Bottom",
         TablesMakerOf(&Factory::CreateBottom),
         {"BOUNCE", "Dead", "Lambertian", "Mirror", "SSA Continuous", "SSA", "TR9407 Continuous", "TR9407"},
         "BOUNCE, Dead, Lambertian, Mirror, SSA Continuous, SSA, TR9407 Continuous, and TR9407",
         "BOUNCE, Dead, Lambertian, Mirror, SSA Continuous, SSA, TR9407 Continuous, TR9407"},
        {"Config", TablesMakerOf(&Factory::CreateConfig), {"libconfig"}, "libconfig", "libconfig"},
        {"Controller",
         [](const std::string& name)
         {
             return Factory::CreatePingController(
                        name, std::make_shared<talv::StationaryMotionController>()) != nullptr;
         },
         {"Uniform Distance", "Uniform Time", "User Times"},
         "Uniform Distance, Uniform Time, and User Times",
         "Uniform Distance, Uniform Time, User Times"},
        {"Display",
         TablesMakerOf(&Factory::CreateDisplay),
         {"JSON", "Null", "OpenGL"},
         "JSON, Null, and OpenGL",
         "JSON, Null, OpenGL"},
        {"Environment", TablesMakerOf(&Factory::CreateEnvironment), {"Constant"}, "Constant", "Constant"},
        {"Grid", TablesMakerOf(&Factory::CreateGrid), {"FakeGrid"}, "FakeGrid", "FakeGrid"},
        {"Occlusion",
         TablesMakerOf(&Factory::CreateOcclusion),
         {"Embree", "None", "Standard"},
         "Embree, None, and Standard",
         "Embree, None, Standard"},
        {"Motion",
         TablesMakerOf(&Factory::CreateMotionController),
         {"Linear", "Stationary", "User Path"},
         "Linear, Stationary, and User Path",
         "Linear, Stationary, User Path"},
        {"Platform",
         TablesMakerOf(&Factory::CreatePlatform),
         {"Stationary", "Vehicle"},
         "Stationary and Vehicle",
         "Stationary, Vehicle"},
        {"Propagation",
         TablesMakerOf(&Factory::CreatePropagation),
         {"Bellhop", "Bellhop3D", "Geometric"},
         "Bellhop, Bellhop3D, and Geometric",
         "Bellhop, Bellhop3D, Geometric"},
        {"Signal",
         TablesMakerOf(&Factory::CreateSignal),
         {"Continuous wave", "CW", "Delta", "Gaussian", "HFM", "LFM", "LogFM", "QPSK", "QuadFM", "Ricker",
          "Swept-sine", "User"},
         "Continuous wave, CW, Delta, Gaussian, HFM, LFM, LogFM, QPSK, QuadFM, Ricker, Swept-sine, and User",
         "Continuous wave, CW, Delta, Gaussian, HFM, LFM, LogFM, QPSK, QuadFM, Ricker, Swept-sine, User"},
        {"Surface",
         TablesMakerOf(&Factory::CreateSurface),
         {"Dead", "Mirror", "TR9407", "TR9407 Continuous"},
         "Dead, Mirror, TR9407, and TR9407 Continuous",
         "Dead, Mirror, TR9407, TR9407 Continuous"},
        {"Target",
         TablesMakerOf(&Factory::CreateTarget),
         {"Box", "Icosphere", "Model3D", "Point", "Point List", "Sphere", "Sphere-UV", "Torus"},
         "Box, Icosphere, Model3D, Point, Point List, Sphere, Sphere-UV, and Torus",
         "Box, Icosphere, Model3D, Point, Point List, Sphere, Sphere-UV, Torus"},
        {"Transducer",
         TablesMakerOf(&Factory::CreateTransducer),
         {"Projector Omni", "Receiver Omni", "Projector Rectangular Continuous",
          "Receiver Rectangular Continuous", "Projector Rectangular", "Receiver Rectangular",
          "Projector User", "Receiver User"},
         "Projector Omni, Receiver Omni, Projector Rectangular Continuous, Receiver Rectangular Continuous, "
         "Projector Rectangular, Receiver Rectangular, Projector User, and Receiver User",
         "Projector Omni, Receiver Omni, Projector Rectangular Continuous, Receiver Rectangular Continuous, "
         "Projector Rectangular, Receiver Rectangular, Projector User, Receiver User"},
        {"Projector",
         TablesMakerOf(&Factory::CreateProjector),
         {"Omni", "Rectangular Continuous", "Rectangular", "User"},
         "Omni, Rectangular Continuous, Rectangular, and User",
         "Omni, Rectangular Continuous, Rectangular, User"},
        {"Receiver",
         TablesMakerOf(&Factory::CreateReceiver),
         {"Omni", "Rectangular Continuous", "Rectangular", "User"},
         "Omni, Rectangular Continuous, Rectangular, and User",
         "Omni, Rectangular Continuous, Rectangular, User"},
        // The array kinds, the first word of an array's model: made here of one omnidirectional element.
        {"Projector array",
         [](const std::string& name) {
             return Factory::CreateProjectorArray(name, {Factory::CreateTransducer("Projector Omni")}) !=
                    nullptr;
         },
         {"Single", "Linear", "User"},
         "Single, Linear, and User",
         "Single, Linear, User"},
        {"Receiver array",
         [](const std::string& name) {
             return Factory::CreateReceiverArray(name, {Factory::CreateTransducer("Receiver Omni")}) !=
                    nullptr;
         },
         {"Single", "Linear", "User"},
         "Single, Linear, and User",
         "Single, Linear, User"},
    };
    return listings;
}

} // namespace

TEST(FactoryTables, EachFamilyListsItsShownNamesInOrder)
{
    for (const STablesListing& c : TablesListings())
    {
        std::vector<std::string> list{"stale"};
        ASSERT_TRUE(Factory::GetListOfModels(c.m_Keyword, list)) << c.m_Keyword;
        EXPECT_EQ(list, c.m_Names) << c.m_Keyword;
        EXPECT_EQ(Factory::GetCommaListOfModels(c.m_Keyword, true), c.m_WithAnd) << c.m_Keyword;
        EXPECT_EQ(Factory::GetCommaListOfModels(c.m_Keyword, false), c.m_WithoutAnd) << c.m_Keyword;
    }
}

TEST(FactoryTables, FamiliesWithoutAListingListNothing)
{
    // The creation family that shows no names, and words that are no family keyword.
    for (const char* keyword : {"TargetTS", "ProjectorArray", "ReceiverArray", "Targets", "", "Array"})
    {
        std::vector<std::string> list{"stale"};
        EXPECT_FALSE(Factory::GetListOfModels(keyword, list)) << keyword;
        EXPECT_TRUE(list.empty()) << keyword;
        EXPECT_EQ(Factory::GetCommaListOfModels(keyword, true), "") << keyword;
    }
}

TEST(FactoryTables, EveryListedNameMakesItsModel)
{
    // The Bellhop model looks for its outside program when it is made: the stand-in is found.
    talv::test::TempFolder bin;
    std::filesystem::create_symlink(std::filesystem::path(TALV_STANDIN_DIR) / "bellhop",
                                    bin.path() / "bellhop.exe");
    talv::test::ScopedEnv bellhopPath("BELLHOP_PATH", bin.str());
    // "OpenGL" is made by the viewers, which this program does not register: a stand-in maker.
    const auto previous =
        talv::gl::SetTargetDisplayMaker([] { return std::make_shared<talv::targets::DisplayNull>(); });
    for (const STablesListing& c : TablesListings())
    {
        std::vector<std::string> list;
        ASSERT_TRUE(Factory::GetListOfModels(c.m_Keyword, list)) << c.m_Keyword;
        ASSERT_FALSE(list.empty()) << c.m_Keyword;
        for (const std::string& name : list)
        {
            talv::test::LogCapture log;
            EXPECT_TRUE(c.m_Make(name)) << c.m_Keyword << " " << name;
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << c.m_Keyword << " " << name;
        }
    }
    talv::gl::SetTargetDisplayMaker(previous);
}

// A name read from a key is checked against every name the family's creation accepts, the aliases it
// does not show included, compared as the creation compares them; a listed name is always accepted.
TEST(FactoryTables, ModelNamesAreThoseTheCreationAccepts)
{
    struct SName
    {
        const char* m_Family;
        const char* m_Name;
        bool m_bAccepted;
    };
    const SName names[] = {
        {"Bottom", "tr9407 lut", true},         // an alias, in another case
        {"Surface", "PELM", true},              // a kind that is never shown
        {"Motion", "User-defined Path", true},  // an alias
        {"Controller", "const dist", true},     // an alias
        {"Projector", "Omnidirectional", true}, // an element alias, without the role word
        {"Projector", "Projector Omni", false}, // the role word is not part of the element kind
        {"Receiver", "rectangular lut", true},  // another role's alias
        {"Projector array", "linear", true},    // an array kind
        {"Interpolant", "cubic spline", true},  // numerics' own table
        {"Bottom", "TR9407 ", false},           // a trailing blank
        {"Bottom", "TR940", false},             // a part of a name
        {"Signal", "", false},                  // nothing
        {"Targets", "Box", false},              // no family keyword
    };
    for (const SName& n : names)
        EXPECT_EQ(Factory::IsModelName(n.m_Family, n.m_Name), n.m_bAccepted)
            << n.m_Family << " / " << n.m_Name;
    for (const STablesListing& c : TablesListings())
    {
        std::vector<std::string> list;
        ASSERT_TRUE(Factory::GetListOfModels(c.m_Keyword, list)) << c.m_Keyword;
        for (const std::string& name : list)
            EXPECT_TRUE(Factory::IsModelName(c.m_Keyword, name)) << c.m_Keyword << " / " << name;
    }
}

// The families' listing gives every keyword family with every name its creation accepts: its listed
// names are those GetListOfModels shows, in order, and each of its names, listed or not, is accepted.
TEST(FactoryTables, FamilyListingHoldsEveryAcceptedName)
{
    const std::vector<talv::SModelFamily> families = Factory::ListFamilies();
    ASSERT_FALSE(families.empty());
    for (const talv::SModelFamily& family : families)
    {
        std::vector<std::string> shown;
        ASSERT_TRUE(Factory::GetListOfModels(family.m_Keyword, shown)) << family.m_Keyword;
        std::vector<std::string> listed;
        for (const talv::SModelName& name : family.m_Names)
        {
            EXPECT_TRUE(Factory::IsModelName(family.m_Keyword, name.m_Name))
                << family.m_Keyword << " / " << name.m_Name;
            if (name.m_bListed)
                listed.push_back(name.m_Name);
        }
        EXPECT_EQ(listed, shown) << family.m_Keyword;
    }
    // Aliases the listings never show are there, without their role word for the element kinds.
    const auto has = [&families](const std::string& keyword, const std::string& name, bool listed)
    {
        for (const talv::SModelFamily& family : families)
            for (const talv::SModelName& n : family.m_Names)
                if (family.m_Keyword == keyword && n.m_Name == name && n.m_bListed == listed)
                    return true;
        return false;
    };
    EXPECT_TRUE(has("Bottom", "TR9407 LUT", false));
    EXPECT_TRUE(has("Signal", "CW", true));
    EXPECT_TRUE(has("Projector", "Omnidirectional", false));
    EXPECT_TRUE(has("Transducer", "Receiver Rectangular LUT", false));
    EXPECT_TRUE(has("Interpolant", "Cubic spline", true));
    EXPECT_FALSE(has("Projector", "Projector Omni", true));
    // The family without a keyword is not among them.
    for (const talv::SModelFamily& family : families)
        EXPECT_NE(family.m_Keyword, "TargetTS");
}

// The target models offered are one list: the factory's listing is the list a target list offers when
// it refuses a model, and every name the factory takes for a target (listed or not) loads a target.
TEST(FactoryTables, TheTargetModelsOfferedAreOneListAndEveryNameIsTaken)
{
    std::vector<std::string> listed;
    ASSERT_TRUE(Factory::GetListOfModels("Target", listed));
    EXPECT_EQ(listed, talv::targets::LoadedTargetModels());

    talv::test::TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("tri.stl", "solid t\nfacet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n"
                         "  vertex 0 1 0\n endloop\nendfacet\nendsolid t\n");
    // The keys each kind needs besides its model.
    const std::vector<std::pair<std::string, std::string>> needs = {
        {"sphere", "radius = 1.0;"},          {"icosphere", "radius = 1.0;"},
        {"sphere-uv", "radius = 1.0;"},       {"uv-sphere", "radius = 1.0;"},
        {"point", "ts = -10.0;"},             {"point list", "points = ([0.0, 0.0, 0.0, -10.0]);"},
        {"model3d", "filename = \"tri.stl\";"}, {"model 3d", "filename = \"tri.stl\";"},
    };
    std::size_t taken = 0;
    for (const talv::SModelFamily& family : Factory::ListFamilies())
    {
        if (family.m_Keyword != "Target")
            continue;
        for (const talv::SModelName& name : family.m_Names)
        {
            // "Generic" is made in code only, and neither listed nor taken from a configuration.
            if (!name.m_bListed && talv::CaseInsStringCompare(name.m_Name, "Generic"))
                continue;
            SCOPED_TRACE(name.m_Name);
            std::string keys;
            for (const auto& [model, need] : needs)
                if (talv::CaseInsStringCompare(model, name.m_Name))
                    keys = need;
            auto config = std::make_shared<talv::config::Config>();
            ASSERT_TRUE(config->LoadConfigFromString("targets = { t = { model = \"" + name.m_Name + "\"; " +
                                                     keys + " }; };"));
            talv::targets::TargetList list;
            list.SetTargetCreator([](const std::string& model) { return Factory::CreateTarget(model); });
            EXPECT_TRUE(list.Load(config));
            EXPECT_EQ(list.NumTargets(), 1u);
            ++taken;
        }
    }
    // The eight listed names and the aliases "UV-Sphere" and "Model 3D".
    EXPECT_EQ(taken, 10u);
}
