/*
 * Compares the random number classes draw by draw with an independent reference built on the
 * standard 64-bit Mersenne Twister. Both sides start from the same seed and must use up engine
 * words at the same rate, so the order and number of calls in each test matter as much as the
 * values. Two substitutes are covered as well: one that gives the centre of each distribution and
 * one that replays a fixed list. Rejected parameters, empty arrays and the unimplemented overloads
 * are checked for their side effects too.
 */
#include "numerics/Random.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace
{

// Reference unit draws: the standard library's MT19937-64 output times 2^-64.
class ReferenceDraws
{
public:
    // The C++ standard fixes the output of this engine for a given seed, so the expected values do
    // not depend on the platform.
    explicit ReferenceDraws(std::uint64_t seed) : m_Engine(seed) {}
    // Each call uses exactly one engine word. The word is rounded to double precision before it is
    // scaled.
    double Unit() { return std::ldexp(static_cast<double>(m_Engine()), -64); }

    // Polar method by hand: returns the first value and leaves the second in cached.
    double Gaussian(double& cached)
    {
        // Candidates lie in the square from -1 to 1. Those outside the unit circle are drawn
        // again, and so is r = 0, which would break the logarithm and the division. Each pass
        // takes two engine words, so the number used varies from pair to pair.
        double x = 0.0;
        double y = 0.0;
        double r = 0.0;
        do
        {
            x = 2.0 * Unit() - 1.0;
            y = 2.0 * Unit() - 1.0;
            r = x * x + y * y;
        } while (r > 1.0 || r == 0.0);
        // Example: x = 0.6, y = 0 gives r = 0.36 and m = 2.382, so the pair becomes 1.429 and 0.
        const double m = std::sqrt(-2.0 * std::log(r) / r);
        // The order matters: y is returned first and x is kept for the next call. Swapping them
        // would still give normal values but fail the comparisons one by one.
        cached = x * m;
        return y * m;
    }

private:
    std::mt19937_64 m_Engine;
};

TEST(Random, FirstUniformDrawsFollowTheMersenneTwister)
{
    talv::Random random;
    EXPECT_EQ(random.GetSeed(), 314159u);
    ReferenceDraws reference(314159);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(random.GetUniform(), reference.Unit()) << "draw " << i;
}

TEST(Random, UniformRangeScalesTheUnitDraw)
{
    talv::Random random;
    ASSERT_TRUE(random.SetUniformParams(10.0, 20.0));
    ReferenceDraws reference(314159);
    for (int i = 0; i < 3; ++i)
    {
        // Kept in a variable because a second call would draw another number.
        const double v = random.GetUniform();
        EXPECT_DOUBLE_EQ(v, 10.0 + reference.Unit() * 10.0);
        EXPECT_GE(v, 10.0);
        EXPECT_LT(v, 20.0);
    }
}

TEST(Random, SeedRestartsTheSequence)
{
    talv::Random a;
    talv::Random b;
    std::vector<double> first(4);
    // Four array elements must equal four single draws from a second generator with the same seed.
    a.GetUniformArray(first);
    for (double v : first)
        EXPECT_EQ(b.GetUniform(), v);

    // Four draws have been used by now, so only a real restart gives the first values again.
    ASSERT_TRUE(a.SetSeed(314159));
    for (double v : first)
        EXPECT_EQ(a.GetUniform(), v);

    a.SetSeed(42);
    EXPECT_EQ(a.GetSeed(), 42u);
    ReferenceDraws reference(42);
    EXPECT_DOUBLE_EQ(a.GetUniform(), reference.Unit());
}

TEST(Random, RandomizedSeedIsStoredAndUsed)
{
    talv::Random random;
    random.RandomizeSeed();
    // Reading the seed back is what makes a randomised run repeatable.
    ReferenceDraws reference(random.GetSeed());
    EXPECT_DOUBLE_EQ(random.GetUniform(), reference.Unit());
}

TEST(Random, GaussianDrawsConsumeUniformsInPairs)
{
    talv::Random random;
    ASSERT_TRUE(random.SetGaussianParams(1.0, 3.0));
    ReferenceDraws reference(314159);
    double cached = 0.0;
    const double first = reference.Gaussian(cached);
    EXPECT_DOUBLE_EQ(random.GetGaussian(), first * 3.0 + 1.0);
    EXPECT_DOUBLE_EQ(random.GetGaussian(), cached * 3.0 + 1.0);
    // The cached value used no engine output: the next uniform is the next engine word.
    EXPECT_DOUBLE_EQ(random.GetUniform(), reference.Unit());
}

TEST(Random, GaussianParameterChangeDiscardsTheCachedValue)
{
    talv::Random random;
    ReferenceDraws reference(314159);
    double cached = 0.0;
    EXPECT_DOUBLE_EQ(random.GetGaussian(), reference.Gaussian(cached));
    // One value of the first pair is still waiting. If it survived the change, the next result
    // would be twice that value instead of coming from a new pair.
    ASSERT_TRUE(random.SetGaussianParams(0.0, 2.0));
    // Only fills the output parameter; the second value of this pair is not checked.
    double unused = 0.0;
    EXPECT_DOUBLE_EQ(random.GetGaussian(), 2.0 * reference.Gaussian(unused));
}

TEST(Random, GaussianSampleHasTheRequestedMoments)
{
    talv::Random random;
    ASSERT_TRUE(random.SetGaussianParams(5.0, 2.0));
    std::vector<double> v(20000);
    ASSERT_TRUE(random.GetGaussianArray(v));
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
    double var = 0.0;
    for (double x : v)
        var += (x - mean) * (x - mean);
    // Division by n - 1, because the mean was estimated from the same sample.
    var /= v.size() - 1;
    // Standard error of the mean is 2/sqrt(20000) = 0.014.
    EXPECT_NEAR(mean, 5.0, 0.06);
    // The standard error here is about 2 / sqrt(40000) = 0.01, so the limit is five of them; for
    // the mean it is about four. The seed is fixed, so the outcome does not vary between runs.
    EXPECT_NEAR(std::sqrt(var), 2.0, 0.05);
}

TEST(Random, RayleighIsInverseTransformOfTheUnitDraw)
{
    talv::Random random;
    ASSERT_TRUE(random.SetRayleighParam(2.5));
    ReferenceDraws reference(314159);
    // One unit draw per value: u = 0.5 would give 2.5 * 1.1774 = 2.9435.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(random.GetRayleigh(), 2.5 * std::sqrt(-2.0 * std::log(reference.Unit())));
}

TEST(Random, RejectedParametersKeepThePreviousOnes)
{
    talv::Random random;
    talv::test::LogCapture log;
    // Equal bounds are refused as well, since they leave an empty range.
    EXPECT_FALSE(random.SetUniformParams(1.0, 1.0));
    EXPECT_FALSE(random.SetUniformParams(2.0, 1.0));
    EXPECT_FALSE(random.SetGaussianParams(0.0, 0.0));
    EXPECT_FALSE(random.SetRayleighParam(-1.0));
    EXPECT_FALSE(random.SetRayleighParam(0.0));
    using talv::eLogType;
    EXPECT_EQ(log.Count(eLogType::Warning, "Random uniform - Lower must be less than upper bound"), 2);
    EXPECT_EQ(log.Count(eLogType::Warning, "Random Gaussian - Standard deviation out of bounds"), 1);
    EXPECT_EQ(log.Count(eLogType::Warning, "Random Rayleigh - Scale parameter out of bounds"), 2);
    // Five refusals and five messages, so nothing else was logged.
    EXPECT_EQ(log.Size(), 5u);

    ReferenceDraws reference(314159);
    // The defaults must still apply: range 0 to 1, mean 0, deviation 1 and Rayleigh scale 1. The
    // order of these draws follows the reference; moving one shifts all later values.
    EXPECT_DOUBLE_EQ(random.GetUniform(), reference.Unit());
    double cached = 0.0;
    EXPECT_DOUBLE_EQ(random.GetGaussian(), reference.Gaussian(cached));
    EXPECT_DOUBLE_EQ(random.GetGaussian(), cached);
    EXPECT_DOUBLE_EQ(random.GetRayleigh(), std::sqrt(-2.0 * std::log(reference.Unit())));
}

TEST(Random, ArraysFillInOrderAndEmptyDrawsNothing)
{
    talv::Random random;
    std::vector<double> empty;
    EXPECT_TRUE(random.GetUniformArray(empty));
    EXPECT_TRUE(empty.empty());

    std::vector<float> values(3);
    ASSERT_TRUE(random.GetUniformArray(values));
    // Starts at the first word, which proves that filling the empty vector used none.
    ReferenceDraws reference(314159);
    for (float v : values)
        EXPECT_FLOAT_EQ(v, static_cast<float>(reference.Unit()));
}

TEST(Random, ParameterisedFormsAreNotAvailable)
{
    talv::Random random;
    struct SCase
    {
        // Lambdas without captures convert to plain function pointers, so one loop can cover all
        // four overloads.
        double (*call)(talv::Random&);
        const char* text;
    };
    const SCase cases[] = {
        {[](talv::Random& r) { return r.GetUniform(1.0); }, "GetRandomUniform is not implemented!\n"},
        {[](talv::Random& r) { return r.GetUniform(1.0, 2.0); }, "GetRandomUniform is not implemented!\n"},
        {[](talv::Random& r) { return r.GetGaussian(1.0); }, "GetGaussian is not implemented!\n"},
        {[](talv::Random& r) { return r.GetGaussian(1.0, 2.0); }, "GetGaussian is not implemented!\n"},
    };
    for (const auto& c : cases)
    {
        // The notice goes to standard output, not to the log. Capture has to start before the call
        // and is ended by GetCapturedStdout in the same pass.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(random), 0.5);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    }
}

TEST(RandomConst, GivesTheCentreOfEachDistribution)
{
    talv::RandomConst random;
    ASSERT_TRUE(random.SetUniformParams(10.0, 20.0));
    ASSERT_TRUE(random.SetGaussianParams(-3.0, 7.0));
    ASSERT_TRUE(random.SetRayleighParam(2.0));
    // The midpoint of 10 and 20, and the same again on the next call: nothing advances.
    EXPECT_DOUBLE_EQ(random.GetUniform(), 15.0);
    EXPECT_DOUBLE_EQ(random.GetUniform(), 15.0);
    EXPECT_DOUBLE_EQ(random.GetGaussian(), -3.0);
    // Rayleigh median: sigma sqrt(2 ln 2).
    EXPECT_DOUBLE_EQ(random.GetRayleigh(), 2.0 * std::sqrt(2.0 * std::log(2.0)));
    EXPECT_DOUBLE_EQ(random.GetRayleigh(), 2.3548200450309494);

    // Through the base class, the arrays use the derived draws.
    talv::Random& base = random;
    std::vector<double> v(2);
    base.GetUniformArray(v);
    EXPECT_EQ(v, (std::vector<double>{15.0, 15.0}));
}

TEST(RandomList, FixedListIsAsDocumented)
{
    const auto& list = talv::SampleRandVals;
    ASSERT_EQ(list.size(), 100u);
    const std::vector<double> begin = {0.65359,  0.115007, 0.950283, 0.482191,
                                       0.872475, 0.212333, 0.04071,  0.397194};
    const std::vector<double> end = {0.913324, 0.658686, 0.653631, 0.358458, 0.522942, 0.045087};
    EXPECT_TRUE(std::equal(begin.begin(), begin.end(), list.begin()));
    EXPECT_TRUE(std::equal(end.begin(), end.end(), list.end() - 6));
    EXPECT_EQ(*std::min_element(list.begin(), list.end()), 0.010422);
    EXPECT_EQ(*std::max_element(list.begin(), list.end()), 0.982027);
    // Together with the extremes and both ends, the mean guards the entries in between; a
    // tolerance of 5e-7 on the mean is only 5e-5 on the sum.
    EXPECT_NEAR(std::accumulate(list.begin(), list.end(), 0.0) / 100.0, 0.48679, 5e-7);
}

TEST(RandomList, ReplaysTheListInACycle)
{
    talv::RandomList random;
    EXPECT_EQ(random.ListSize(), 100u);
    ASSERT_TRUE(random.SetUniformParams(10.0, 20.0));
    EXPECT_DOUBLE_EQ(random.GetUniform(), 10.0 + 0.65359 * 10.0);
    EXPECT_DOUBLE_EQ(random.GetUniform(), 10.0 + 0.115007 * 10.0);
    // Two draws were made above, so 98 more bring the total to 100.
    for (int i = 2; i < 100; ++i)
        random.GetUniform();
    // The 101st draw is the first list value again.
    EXPECT_DOUBLE_EQ(random.GetUniform(), 10.0 + 0.65359 * 10.0);
}

TEST(RandomList, GaussianAndRayleighUseTheListValue)
{
    talv::RandomList random;
    ASSERT_TRUE(random.SetGaussianParams(2.0, 100.0));
    ASSERT_TRUE(random.SetRayleighParam(3.0));
    // The deviation of 100 has no effect: the list value is only centred and shifted, 0.65359 -
    // 0.5 + 2 = 2.15359.
    EXPECT_DOUBLE_EQ(random.GetGaussian(), 0.65359 - 0.5 + 2.0);
    // All distributions share one position in the list, so this call takes the second value and
    // the array below the third.
    EXPECT_DOUBLE_EQ(random.GetRayleigh(), 3.0 * std::sqrt(-2.0 * std::log(0.115007)));
    std::vector<float> v(1);
    random.GetUniformArray(v);
    EXPECT_FLOAT_EQ(v[0], 0.950283f);
}

TEST(Random, SimpleRandomIsAUnitDraw)
{
    // The seed is not known here, so only the range can be checked.
    for (int i = 0; i < 5; ++i)
    {
        const double v = talv::GetSimpleRandom();
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
}

} // namespace
