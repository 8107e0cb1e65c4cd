/*
 * Turns the raw output of a 64-bit engine into uniform, Gaussian and Rayleigh numbers. A uniform
 * or Rayleigh draw uses one engine output, while the Gaussian draw makes two results at a time and
 * keeps one for the next call, so the order of calls decides which numbers a seed gives. The array
 * fills go through the virtual draws, which lets the two deterministic classes supply their own
 * values without using the engine. The parameter setters leave the former values in force when
 * they refuse new ones.
 */
#include "numerics/Random.h"

#include "core/Console.h"
#include "core/Logger.h"

#include <cmath>

namespace talv
{

// RandomList replays these in order, so a changed, added or moved value alters its results. Each
// must stay above 0, because RandomList::GetRayleigh takes its logarithm.
const std::vector<double> SampleRandVals = {
    0.653590, 0.115007, 0.950283, 0.482191, 0.872475, 0.212333, 0.040710, 0.397194, 0.368393, 0.213305,
    0.475727, 0.718865, 0.129804, 0.934405, 0.550792, 0.192302, 0.348761, 0.347215, 0.239975, 0.546443,
    0.975997, 0.578802, 0.448782, 0.385204, 0.736731, 0.850909, 0.764708, 0.365264, 0.487793, 0.132131,
    0.974039, 0.859788, 0.450534, 0.906472, 0.014085, 0.010422, 0.481163, 0.044048, 0.871933, 0.236285,
    0.878147, 0.052065, 0.910261, 0.614944, 0.123336, 0.047025, 0.473036, 0.608413, 0.370915, 0.590319,
    0.110444, 0.101465, 0.206047, 0.226372, 0.780938, 0.680074, 0.800285, 0.743149, 0.750909, 0.544918,
    0.508083, 0.238820, 0.727527, 0.374629, 0.330061, 0.500932, 0.078187, 0.493626, 0.171001, 0.236714,
    0.767852, 0.911106, 0.220534, 0.343634, 0.779854, 0.385995, 0.074675, 0.408314, 0.794619, 0.601634,
    0.111175, 0.186257, 0.803984, 0.574343, 0.707550, 0.037031, 0.950706, 0.982027, 0.175989, 0.978634,
    0.813208, 0.161169, 0.492130, 0.626950, 0.913324, 0.658686, 0.653631, 0.358458, 0.522942, 0.045087,
};

namespace
{
// Median of the unit Rayleigh distribution, sqrt(2 ln 2).
constexpr double kRayleighMedian = 1.1774100225154747;
// Largest double below 1.
const double kBelowOne = std::nextafter(1.0, 0.0);

// No engine output is used, so a call that ends here does not shift the later draws.
double NotAvailable(const char* text)
{
    ConsoleWrite(std::string(text) + "\n");
    return 0.5;
}

template <typename T, typename Draw> bool FillArray(std::vector<T>& values, Draw draw)
{
    for (auto& v : values)
        v = static_cast<T>(draw());
    return true;
}
} // namespace

Random::Random()
{
    SetSeed(DEFAULT_RANDOM_SEED);
}

double Random::UnitDraw()
{
    // 2^-64 times one 64-bit output; rounding to double can reach 1, which is kept out.
    const double u = static_cast<double>(m_Engine()) * 0x1p-64;
    return u >= 1.0 ? kBelowOne : u;
}

double Random::GetUniform()
{
    return m_UniformLow + UnitDraw() * (m_UniformHigh - m_UniformLow);
}

double Random::GetGaussian()
{
    if (m_bGaussCached)
    {
        m_bGaussCached = false;
        return m_GaussCached * m_GaussDeviation + m_GaussMean;
    }
    double x = 0.0;
    double y = 0.0;
    double r = 0.0;
    // Draws points in the square from -1 to 1 until one lies within the unit circle. An r above 1
    // would put a negative number under the square root, and an r of 0 would divide by zero.
    do
    {
        x = 2.0 * UnitDraw() - 1.0;
        y = 2.0 * UnitDraw() - 1.0;
        r = x * x + y * y;
    } while (r > 1.0 || r == 0.0);
    // With x = y = 0.5, r is 0.5 and m about 1.665, so both halves of the pair come to about 0.833
    // before scaling.
    const double m = std::sqrt(-2.0 * std::log(r) / r);
    // The cached value stays unscaled: it takes the parameters in force when returned.
    m_GaussCached = x * m;
    m_bGaussCached = true;
    return y * m * m_GaussDeviation + m_GaussMean;
}

double Random::GetRayleigh()
{
    // The Rayleigh distribution is inverted: u = 0.5 gives about 1.1774 times the scale, the
    // median, and a smaller u gives a larger result.
    const double u = m_RayleighLow + UnitDraw() * (m_RayleighHigh - m_RayleighLow);
    return m_RayleighScale * std::sqrt(-2.0 * std::log(u));
}

double Random::GetUniform(double)
{
    return NotAvailable("GetRandomUniform is not implemented!");
}

double Random::GetGaussian(double)
{
    return NotAvailable("GetGaussian is not implemented!");
}

double Random::GetUniform(double, double)
{
    return NotAvailable("GetRandomUniform is not implemented!");
}

double Random::GetGaussian(double, double)
{
    return NotAvailable("GetGaussian is not implemented!");
}

bool Random::SetSeed(unsigned seed)
{
    m_Seed = seed;
    m_Engine.seed(seed);
    return true;
}

void Random::RandomizeSeed()
{
    // The device's value goes through SetSeed, so GetSeed reports it and a new generator given
    // that seed repeats the numbers.
    std::random_device device("default");
    SetSeed(device());
}

bool Random::SetUniformParams(double low, double high)
{
    // The negated test also refuses NaN bounds, as well as equal ones.
    if (!(low < high))
    {
        LogWarningFmt("Random uniform - Lower must be less than upper bound");
        return false;
    }
    m_UniformLow = low;
    m_UniformHigh = high;
    return true;
}

bool Random::SetGaussianParams(double mean, double deviation)
{
    if (!(deviation > 0.0))
    {
        LogWarningFmt("Random Gaussian - Standard deviation out of bounds");
        return false;
    }
    // Drops the unused half of an earlier pair, so the next Gaussian draw takes a new pair from
    // the engine.
    m_GaussCached = 0.0;
    m_bGaussCached = false;
    m_GaussMean = mean;
    m_GaussDeviation = deviation;
    return true;
}

bool Random::SetRayleighParam(double scale)
{
    if (!(scale > 0.0))
    {
        LogWarningFmt("Random Rayleigh - Scale parameter out of bounds");
        return false;
    }
    m_RayleighScale = scale;
    m_RayleighLow = 0.0;
    m_RayleighHigh = 1.0;
    return true;
}

bool Random::GetUniformArray(std::vector<float>& values)
{
    return FillArray(values, [this] { return GetUniform(); });
}

bool Random::GetUniformArray(std::vector<double>& values)
{
    return FillArray(values, [this] { return GetUniform(); });
}

bool Random::GetGaussianArray(std::vector<float>& values)
{
    return FillArray(values, [this] { return GetGaussian(); });
}

bool Random::GetGaussianArray(std::vector<double>& values)
{
    return FillArray(values, [this] { return GetGaussian(); });
}

bool Random::GetRayleighArray(std::vector<float>& values)
{
    return FillArray(values, [this] { return GetRayleigh(); });
}

bool Random::GetRayleighArray(std::vector<double>& values)
{
    return FillArray(values, [this] { return GetRayleigh(); });
}

double RandomConst::GetUniform()
{
    return m_UniformLow + (m_UniformHigh - m_UniformLow) * 0.5;
}

double RandomConst::GetGaussian()
{
    return m_GaussMean;
}

double RandomConst::GetRayleigh()
{
    return kRayleighMedian * m_RayleighScale;
}

RandomList::RandomList() : m_List(SampleRandVals) {}

// All three kinds of draw advance the same position, so mixing them changes which value each one
// gets. After the last value, 0.045087, the list starts again at 0.653590.
double RandomList::Next()
{
    const double v = m_List[static_cast<std::size_t>(m_Pos)];
    ++m_Pos;
    if (m_Pos >= static_cast<std::int32_t>(m_List.size()))
        m_Pos = 0;
    return v;
}

double RandomList::GetUniform()
{
    return m_UniformLow + Next() * (m_UniformHigh - m_UniformLow);
}

double RandomList::GetGaussian()
{
    // The result stays within 0.5 of the mean, and the deviation is not applied: 0.653590 with
    // mean 0 gives 0.153590.
    return Next() - 0.5 + m_GaussMean;
}

double RandomList::GetRayleigh()
{
    return m_RayleighScale * std::sqrt(-2.0 * std::log(Next()));
}

double GetSimpleRandom()
{
    // Each call builds and seeds a whole engine for one number, so code that needs many should
    // keep a Random of its own.
    Random random;
    random.RandomizeSeed();
    random.SetUniformParams(0.0, 1.0);
    return random.GetUniform();
}

} // namespace talv
