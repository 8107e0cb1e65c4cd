// Sea-floor model interface: sediment table, type and frequency setters, base answers.

#include "environment/Bottom.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talv
{
namespace
{

using test::LogCapture;

// A kind that keeps every base behaviour, to test the base itself.
class BaseBottom : public Bottom
{
public:
    std::string Name() const override { return "Base"; }
    // Phase is simply the grazing angle in radians and magnitude is fixed, so the expected complex
    // result can be worked out by hand. Declaring this override hides the base overloads of the
    // same name; the using-declaration below brings the complex form back.
    void Reflection(std::uint64_t, const Angle& grazing, double& magnitude, double& phase) const override
    {
        magnitude = 0.5;
        phase = grazing.rad();
    }
    using Bottom::Reflection;
    double RmsHeight() const override { return 0.0; }
};

// Each row is compared for exact equality, since the numbers are stored and read back without
// arithmetic. Only the sediment speed is derived.
struct SRowCase
{
    // Cast to the enum to select the row, then compared with what BottomType() reports.
    int value;
    const char* name;
    double density;
    // Ratio to a water speed of 1500 m/s: 1.1072 for Fine Sand gives a sediment speed of 1660.8
    // m/s.
    double speedRatio;
    double loss;
    double volume;
    double strength;
};

// Rows of the sediment table as published with the TR 9407 model (first, middle, last and the
// rows where the volume parameter and the loss change character).
const SRowCase kRows[] = {
    {0, "Rough Rock", 2.5, 2.5, 0.01374, 0.002, 2.0693e-09},
    {3, "Sandy Gravel", 2.492, 1.337, 0.01705, 0.002, 1.2937e-10},
    {10, "Fine Sand", 1.451, 1.1072, 0.01602, 0.002, 2.715e-11},
    {15, "Sandy Silt", 1.169, 0.9999, 0.01261, 0.002, 5.18e-12},
    {16, "Medium Silt", 1.149, 0.9885, 0.00676, 0.001, 5.18e-12},
    {22, "Clay", 1.145, 0.98, 0.00148, 0.001, 5.18e-12},
};

// One object goes through all rows, so each pass also shows that a new type replaces the values of
// the one before.
TEST(Bottom, TableRowsHoldTheirNumbersAndDensityAndSpeedFollowTheType)
{
    BaseBottom b;
    for (const auto& row : kRows)
    {
        SCOPED_TRACE(row.name);
        // A fatal check, because after a refused type the comparisons below would read the
        // previous row.
        ASSERT_TRUE(b.SetBottomType(static_cast<Bottom::eBottomType>(row.value)));
        const auto p = b.Params();
        EXPECT_EQ(p.name, row.name);
        EXPECT_EQ(p.density, row.density);
        EXPECT_EQ(p.soundSpeedRatio, row.speedRatio);
        EXPECT_EQ(p.lossParameter, row.loss);
        EXPECT_EQ(p.volumeParameter, row.volume);
        // The same exponent holds for all the rows listed, so it is not a column of the case
        // table.
        EXPECT_EQ(p.spectralExponent, 3.25);
        EXPECT_EQ(p.spectralStrength, row.strength);
        EXPECT_EQ(b.Density(), row.density);
        EXPECT_DOUBLE_EQ(b.SedimentSpeed(), 1500.0 * row.speedRatio);
        EXPECT_EQ(b.BottomType(), row.value);
    }
}

TEST(Bottom, RoughRockGivesDensityTwoAndAHalfAndSpeed3750)
{
    BaseBottom b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    EXPECT_EQ(b.Density(), 2.5);
    EXPECT_EQ(b.SedimentSpeed(), 3750.0);
    EXPECT_EQ(b.Params().name, "Rough Rock");
}

TEST(Bottom, SmallSlopeNumbersAreFilledOnlyForTheirEightTypes)
{
    BaseBottom b;
    // Medium Silt repeats the Sandy Mud numbers in its small-slope columns.
    ASSERT_TRUE(b.SetBottomType(Bottom::eMediumSilt));
    // This is a copy, so it has to be fetched again after the type changes.
    auto p = b.Params();
    EXPECT_EQ(p.ssaSpectralStrength, 1.64e-05);
    EXPECT_EQ(p.ssaDensity, 1.149);
    EXPECT_EQ(p.ssaCompSpeedRatio, 0.9873);
    EXPECT_EQ(p.ssaCompLoss, 0.00386);
    EXPECT_EQ(p.ssaVolumeStrength, 4.269e-05);
    EXPECT_EQ(p.ssaVolumeExponent, 3.0);
    EXPECT_EQ(p.ssaVolumeRatio, 1.0);

    ASSERT_TRUE(b.SetBottomType(Bottom::eRoughRock));
    p = b.Params();
    EXPECT_EQ(p.ssaSpectralExponent, 2.75);
    EXPECT_EQ(p.ssaShearSpeedRatio, 1.3);
    EXPECT_EQ(p.ssaShearLoss, 0.085);

    int filled = 0;
    // Types run from 0 (Rough Rock) to 22 (Clay).
    for (int t = 0; t < 23; ++t)
    {
        ASSERT_TRUE(b.SetBottomType(static_cast<Bottom::eBottomType>(t)));
        const auto n = b.Params().Numbers();
        bool any = false;
        // The small-slope numbers are taken to start at index 6. Starting lower would count a type
        // as filled on its ordinary sediment numbers alone.
        for (std::size_t i = 6; i < n.size(); ++i)
        {
            any = any || n[i] != 0.0;
        }
        filled += any ? 1 : 0;
        // The total below cannot tell which types are empty, so three of them are checked field by
        // field.
        if (t == 4 || t == 11 || t == 22)
        {
            for (std::size_t i = 6; i < n.size(); ++i)
            {
                EXPECT_EQ(n[i], 0.0) << "type " << t << " field " << i;
            }
        }
    }
    EXPECT_EQ(filled, 8);
}

TEST(Bottom, NewObjectIsFineSandAtTenKilohertz)
{
    BaseBottom b;
    EXPECT_EQ(b.BottomType(), Bottom::eFineSand);
    EXPECT_EQ(b.Freq(), std::vector<double>{10000.0});
    EXPECT_EQ(b.NumFreqs(), 1u);
    EXPECT_EQ(b.Density(), 1.451);
    // The defaults above are readable before Init(); only the flag changes with the call.
    EXPECT_FALSE(b.IsInit());
    EXPECT_TRUE(b.Init());
    EXPECT_TRUE(b.IsInit());
}

TEST(Bottom, EnumFormAcceptsClayAndRefusesValuesBeyondIt)
{
    BaseBottom b;
    EXPECT_TRUE(b.SetBottomType(Bottom::eClay));
    // 23 is the first value past Clay (22); the others lie far above and below the range.
    for (int bad : {23, 1000, -1})
    {
        // A new capture in each pass keeps the count to the messages of a single call.
        LogCapture log;
        EXPECT_FALSE(b.SetBottomType(static_cast<Bottom::eBottomType>(bad)));
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0],
                  "Bottom - Bottom type outside of permissible values: " + std::to_string(bad));
        // A refused value must leave both the type and the numbers that follow from it as they
        // were.
        EXPECT_EQ(b.BottomType(), Bottom::eClay);
        EXPECT_EQ(b.Density(), 1.145);
    }
}

TEST(Bottom, NameFormIgnoresCaseButNotBlanks)
{
    BaseBottom b;
    ASSERT_TRUE(b.SetBottomType(Bottom::eClay));
    EXPECT_TRUE(b.SetBottomType(std::string("fINE sAND")));
    EXPECT_EQ(b.BottomType(), Bottom::eFineSand);
    EXPECT_TRUE(b.SetBottomType(std::string("very fine silt")));
    EXPECT_EQ(b.BottomType(), Bottom::eVeryFineSilt);

    // Trailing and doubled blanks are not trimmed or merged, so these names match no row.
    for (const std::string bad : {"Fine Sand ", "Fine  Sand", "Mud", ""})
    {
        LogCapture log;
        EXPECT_FALSE(b.SetBottomType(bad));
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        // The name is quoted: a stray blank shows.
        EXPECT_EQ(log.Texts(eLogType::Error)[0], "Bottom - Type \"" + bad + "\" does not exist");
        EXPECT_EQ(b.BottomType(), Bottom::eVeryFineSilt);
    }
}

TEST(Bottom, BottomNamesListsTheTwentyThreeRowsInOrder)
{
    BaseBottom b;
    // The old entry must disappear: appending would give 24 names instead of 23.
    std::vector<std::string> names{"left over"};
    ASSERT_TRUE(b.BottomNames(names));
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "Rough Rock");
    // The position in the list equals the enum value, as 10 does for Fine Sand, so a list index
    // can serve as a type.
    EXPECT_EQ(names[10], "Fine Sand");
    EXPECT_EQ(names.back(), "Clay");
}

TEST(Bottom, FrequencyListRefusesZeroAndNegativeAcceptsNanAndEmpty)
{
    BaseBottom b;
    for (double bad : {0.0, -5.0})
    {
        LogCapture log;
        // The bad value sits between two good ones, to show that the list is taken as a whole or
        // not at all: 20000 must not be kept.
        EXPECT_FALSE(b.SetFreq(std::vector<double>{20000.0, bad, 30000.0}));
        ASSERT_EQ(log.Texts(eLogType::Error).size(), 1u);
        EXPECT_EQ(log.Texts(eLogType::Error)[0],
                  fmt::format("Bottom - Frequency must be positive ({} passed)", bad));
        EXPECT_EQ(b.Freq(), std::vector<double>{10000.0});
    }
    EXPECT_TRUE(b.SetFreq(std::vector<double>{20000.0, std::numeric_limits<double>::quiet_NaN()}));
    EXPECT_EQ(b.NumFreqs(), 2u);
    // NaN is unequal even to itself, so comparing whole vectors would fail here.
    EXPECT_TRUE(std::isnan(b.Freq()[1]));
    // An empty list is accepted and replaces the old one, so code that loops over or indexes
    // frequencies can meet a count of zero.
    EXPECT_TRUE(b.SetFreq(std::vector<double>{}));
    EXPECT_EQ(b.NumFreqs(), 0u);
    // The single-value form replaces the list with one entry; it does not append.
    EXPECT_TRUE(b.SetFreq(40000.0));
    EXPECT_EQ(b.Freq(), std::vector<double>{40000.0});
}

TEST(Bottom, ComplexReflectionIsMagnitudeTimesUnitPhasorAndBaseScatterIsOne)
{
    BaseBottom b;
    // magnitude 0.5, phase = grazing (pi/3): 0.5 (cos 60 deg + i sin 60 deg) = 0.25 + 0.4330127 i.
    const auto r = b.Reflection(0u, Angle(60.0));
    EXPECT_NEAR(r.real(), 0.25, 1e-15);
    EXPECT_NEAR(r.imag(), 0.4330127018922193, 1e-15);
    EXPECT_EQ(b.ScatterStrength(0, Angle(10.0), Angle(-80.0), HorAngle(33.0)), 1.0);
    // Index 7 lies beyond the single default frequency, yet the base still answers 1.
    EXPECT_EQ(b.ScatterStrength(7, Angle(0.0), Angle(0.0), HorAngle(0.0)), 1.0);
}

} // namespace
} // namespace talv
