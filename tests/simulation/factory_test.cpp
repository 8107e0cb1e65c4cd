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
#include "support/LogCapture.h"

#include <gtest/gtest.h>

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

template <typename Base> Maker MakerOf(std::shared_ptr<Base> (*create)(std::string))
{
    return [create](const std::string& name) -> std::optional<std::type_index>
    {
        const std::shared_ptr<Base> made = create(name);
        if (!made)
            return std::nullopt;
        return std::type_index(typeid(*made));
    };
}

struct SFamily
{
    const char* m_Keyword;
    Maker m_Make;
    const char* m_Empty;
    const char* m_Unknown; // with the name in place of {}
};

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
    };
    return families;
}

const SFamily& FamilyOf(const std::string& keyword)
{
    for (const SFamily& f : Families())
    {
        if (keyword == f.m_Keyword)
            return f;
    }
    throw std::runtime_error("no family " + keyword);
}

std::string Swapcase(std::string s)
{
    for (char& c : s)
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
    return s;
}

std::string WithName(const char* pattern, const std::string& name)
{
    std::string text = pattern;
    text.replace(text.find("{}"), 2, name);
    return text;
}

struct SCase
{
    const char* m_Family;
    const char* m_Name;
    std::type_index m_Type;
};

template <typename T> std::type_index Type()
{
    return std::type_index(typeid(T));
}

} // namespace

TEST(Factory, EveryAcceptedNameMakesItsKindInAnyCase)
{
    const SCase cases[] = {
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
    };
    for (const SCase& c : cases)
    {
        const SFamily& family = FamilyOf(c.m_Family);
        for (const std::string& name : {std::string(c.m_Name), Swapcase(c.m_Name)})
        {
            LogCapture log;
            const auto made = family.m_Make(name);
            ASSERT_TRUE(made.has_value()) << c.m_Family << " " << name;
            EXPECT_EQ(*made, c.m_Type) << c.m_Family << " " << name;
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << name;
        }
    }
}

TEST(Factory, EmptyAndUnknownNamesGiveTheirFamilysMessage)
{
    for (const SFamily& family : Families())
    {
        {
            LogCapture log;
            EXPECT_FALSE(family.m_Make("").has_value()) << family.m_Keyword;
            EXPECT_TRUE(log.HasError(family.m_Empty)) << family.m_Keyword;
            EXPECT_EQ(log.Count(talv::eLogType::Error), 1) << family.m_Keyword;
        }
        // No trimming: a blank makes a name unknown, and it is shown as given. No family accepts
        // any of these names.
        for (const std::string name : {"Flat ", " Constant", "OptiX", "libconfigx"})
        {
            LogCapture log;
            EXPECT_FALSE(family.m_Make(name).has_value()) << family.m_Keyword << " '" << name << "'";
            EXPECT_TRUE(log.HasError(WithName(family.m_Unknown, name)))
                << family.m_Keyword << " '" << name << "'";
        }
    }
}

TEST(Factory, LookUpTableWrappersAreOnlyMadeForTheirNames)
{
    // "TR9407 LUT" in lower case gives the wrapper; the continuous name the direct model.
    EXPECT_NE(std::dynamic_pointer_cast<talv::BottomLUT>(Factory::CreateBottom("tr9407 lut")), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<talv::BottomLUT>(Factory::CreateBottom("TR9407 Continuous")),
              nullptr);
}

TEST(Factory, ListsEachFamilysShownNames)
{
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(Factory::GetListOfModels("occlusion", list));
    EXPECT_EQ(list, (std::vector<std::string>{"Embree", "None", "Standard"}));
    ASSERT_TRUE(Factory::GetListOfModels("Signal", list));
    EXPECT_EQ(list.size(), 11u);
    EXPECT_EQ(list.front(), "Continuous wave");
    ASSERT_TRUE(Factory::GetListOfModels("TARGET", list));
    EXPECT_EQ(list, (std::vector<std::string>{"Box", "Generic", "Icosphere", "Model3D", "Point", "Point List",
                                              "Sphere", "Sphere-UV", "Torus"}));
    EXPECT_FALSE(Factory::GetListOfModels("Targets", list));
    EXPECT_TRUE(list.empty());
}

TEST(Factory, CommaListsJoinForMessages)
{
    struct SJoin
    {
        const char* m_Family;
        bool m_bAnd;
        const char* m_Text;
    };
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
