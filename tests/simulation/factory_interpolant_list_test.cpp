// The interpolant names shown to users and the ones the factory accepts come from numerics' one
// table of kinds: every listed name makes its kind.

#include "numerics/Interpolants.h"
#include "simulation/Factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FactoryInterpolantList, ListedNamesAreTheKindsAndEachMakesOne)
{
    std::vector<std::string> list{"stale"};
    ASSERT_TRUE(talv::Factory::GetListOfModels("interpolant", list));
    EXPECT_EQ(list, (std::vector<std::string>{"Constant", "Uniform nearest", "Uniform linear", "Linear",
                                              "Cubic spline"}));
    for (const std::string& name : list)
    {
        const auto made = talv::Factory::CreateInterpolant1D(name);
        ASSERT_TRUE(made) << name;
        const auto direct = talv::math::CreateInterpolant1D(name);
        ASSERT_TRUE(direct) << name;
        EXPECT_EQ(typeid(*made), typeid(*direct)) << name;
    }
    EXPECT_EQ(talv::Factory::GetCommaListOfModels("Interpolant", true),
              "Constant, Uniform nearest, Uniform linear, Linear, and Cubic spline");
}
