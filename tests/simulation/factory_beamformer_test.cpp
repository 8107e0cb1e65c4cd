// The factory's beamformer names: aliases in any ASCII case, the omega written as the two-byte
// lower-case letter only, and the empty- and unknown-name messages.

#include "simulation/Factory.h"

#include "processing/Magnitude.h"
#include "processing/OmegaK.h"
#include "processing/PhaseShift.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>

// Creation by name is checked through the dynamic type of the object returned, and refusal through
// a null result plus the logged error. The two tests share no state, and the second ends by
// comparing the accepted names with the shorter list shown to users.
TEST(FactoryBeamformer, EveryNameMakesItsKind)
{
    // type_index wraps typeid's result because a type_info cannot be copied into the pair.
    const std::pair<std::string, std::type_index> cases[] = {
        {"wk", typeid(talv::BeamformerOmegaK)},
        {"WK", typeid(talv::BeamformerOmegaK)},
        {"OmegaK", typeid(talv::BeamformerOmegaK)},
        {"omegak", typeid(talv::BeamformerOmegaK)},
        {"ω-k", typeid(talv::BeamformerOmegaK)},
        {"ω-K", typeid(talv::BeamformerOmegaK)},
        {"phase shift", typeid(talv::BeamformerPhaseFLS)},
        {"Phase Shift", typeid(talv::BeamformerPhaseFLS)},
        {"phase", typeid(talv::BeamformerPhaseFLS)},
        {"magnitude", typeid(talv::BeamformerMag)},
        {"MAGNITUDE", typeid(talv::BeamformerMag)},
    };
    for (const auto& [name, type] : cases)
    {
        const auto bf = talv::Factory::CreateBeamformer(name);
        // Must come before the typeid below, which dereferences the pointer; a null ends the test
        // at that name.
        ASSERT_NE(bf, nullptr) << name;
        EXPECT_EQ(std::type_index(typeid(*bf)), type) << name;
        // The factory only picks the kind: the beamformer comes back uninitialised, its sound
        // speed still zero.
        EXPECT_FALSE(bf->IsInitialised());
        EXPECT_EQ(bf->Params().soundSpeed, 0.0);
    }
}

TEST(FactoryBeamformer, EmptyUnknownAndUpperCaseOmegaAreRefused)
{
    {
        talv::test::LogCapture log;
        EXPECT_EQ(talv::Factory::CreateBeamformer(""), nullptr);
        EXPECT_TRUE(log.HasError("Factory - Beamformer name is empty"));
        EXPECT_EQ(log.Size(), 1u);
    }
    // Only ASCII letters fold: the upper-case omega is another name.
    for (const std::string name : {"Ω-k", "wk ", "omega-k", "phaseshift"})
    {
        // A fresh capture for each name, so an earlier refusal cannot satisfy this check.
        talv::test::LogCapture log;
        EXPECT_EQ(talv::Factory::CreateBeamformer(name), nullptr) << name;
        EXPECT_TRUE(log.HasError("Factory - Could not create beamformer (\"" + name + "\" does not exist)"))
            << name;
    }
    std::vector<std::string> listed;
    ASSERT_TRUE(talv::Factory::GetListOfModels("Beamformer", listed));
    // "magnitude" is absent although the factory makes it, as are aliases such as "phase" and
    // "OmegaK".
    EXPECT_EQ(listed, (std::vector<std::string>{"phase shift", "wk"}));
}
