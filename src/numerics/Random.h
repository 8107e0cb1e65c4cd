#pragma once

// Seeded random-number sources. Every model that needs randomness owns one
// instance, so a run is reproducible from its seeds.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace talv
{
namespace config
{
class Config;
}

// Seed every new generator starts from.
inline constexpr std::uint32_t DEFAULT_RANDOM_SEED = 314159;

// Fixed list of 100 values in (0, 1) replayed by RandomList.
extern const std::vector<double> SampleRandVals;

// 64-bit Mersenne twister with uniform, Gaussian (polar method, one value cached)
// and Rayleigh draws. The draws are built from the raw engine output, not from the
// standard distributions, so a seed gives the same numbers with every library.
// Not safe for concurrent use: one instance per model, one thread at a time.
class Random
{
public:
    Random();
    virtual ~Random() = default;

    virtual double GetUniform();
    virtual double GetGaussian();
    virtual double GetRayleigh();
    // Parameterised forms are not available: they print a notice and return 0.5.
    virtual double GetUniform(double a);
    virtual double GetGaussian(double a);
    virtual double GetUniform(double a, double b);
    virtual double GetGaussian(double a, double b);

    // Stores the seed and restarts the engine; the Gaussian cache is kept.
    bool SetSeed(unsigned seed);
    // Seeds from the operating system's random device.
    void RandomizeSeed();
    unsigned GetSeed() const { return m_Seed; }

    bool SetUniformParams(double low, double high);
    bool SetGaussianParams(double mean, double deviation);
    bool SetRayleighParam(double scale);

    // Fill every element, in order, with successive draws of the virtual draw.
    bool GetUniformArray(std::vector<float>& values);
    bool GetUniformArray(std::vector<double>& values);
    bool GetGaussianArray(std::vector<float>& values);
    bool GetGaussianArray(std::vector<double>& values);
    bool GetRayleighArray(std::vector<float>& values);
    bool GetRayleighArray(std::vector<double>& values);

protected:
    // One engine output scaled into [0, 1).
    double UnitDraw();

    std::uint32_t m_Seed = DEFAULT_RANDOM_SEED;
    std::mt19937_64 m_Engine;
    double m_UniformLow = 0.0;
    double m_UniformHigh = 1.0;
    double m_GaussMean = 0.0;
    double m_GaussDeviation = 1.0;
    double m_GaussCached = 0.0;
    bool m_bGaussCached = false;
    double m_RayleighLow = 0.0;
    double m_RayleighHigh = 1.0;
    double m_RayleighScale = 1.0;
};

// Deterministic kind for tests: the middle of the uniform range, the Gaussian mean
// and the Rayleigh median.
class RandomConst : public Random
{
public:
    using Random::GetGaussian;
    using Random::GetUniform;

    double GetUniform() override;
    double GetGaussian() override;
    double GetRayleigh() override;
};

// Deterministic kind for tests: replays SampleRandVals in a cycle.
class RandomList : public Random
{
public:
    RandomList();

    using Random::GetGaussian;
    using Random::GetUniform;

    double GetUniform() override;
    double GetGaussian() override;
    double GetRayleigh() override;

    std::uint64_t ListSize() const { return m_List.size(); }

private:
    double Next();

    std::vector<double> m_List;
    std::int32_t m_Pos = 0;
};

// One uniform number in [0, 1) from a generator seeded by the random device.
double GetSimpleRandom();

// Reads the seed under a key: the text "random" (any case) draws one from the random device, from 1
// to 2147483647, and writes it back under the key in place of the text, so that the configuration
// runs again with it; a missing key gives 314159, written back. A seed given is a whole number from 1
// to 4294967295 (an integer, with the suffix L above 2147483647, or a whole float); anything else is
// refused with an error naming the key, and gives no seed, as does a failed write-back.
std::optional<std::uint32_t> GetRandomSeed(const std::string& key, config::Config* config);
std::optional<std::uint32_t> GetRandomSeed(const std::string& key,
                                           const std::shared_ptr<config::Config>& config);

} // namespace talv
