/*
 * Makes a reproducible random sea floor by summing octaves of Perlin noise over the grid.
 * SetParams brings the settings into range and stores them; Generate then turns each sample's
 * index into noise coordinates, fills the heights in parallel and finishes through DefaultGen. The
 * grid must have been sized before that.
 */
#include "environment/BathymetryPerlin.h"

#include "core/KeyNote.h"
#include "core/Logger.h"
#include "environment/PerlinNoise.h"

namespace talv
{

unsigned BathymetryPerlin::OctavesUsed(std::int64_t given, const std::string& key)
{
    if (given >= 1 && given <= 16)
    {
        return static_cast<unsigned>(given);
    }
    LogWarningFmt("Perlin noise bathymetry - Octaves must be in [1, 16] ({} given){}", given, KeyNote(key));
    // A count of 0 becomes 1 and 40 becomes 16.
    return given < 1 ? 1 : 16;
}

bool BathymetryPerlin::SetParams(double height, double frequency, unsigned octaves, unsigned seed,
                                 const SKeys& keys)
{
    // The negated test also catches NaN, which is replaced by 0 like a negative height.
    if (!(height >= 0.0))
    {
        LogWarningFmt("Perlin noise bathymetry - Height must be >= 0 ({} given){}", height, KeyNote(keys.m_Height));
        height = 0.0;
    }
    if (!(frequency >= 1e-3))
    {
        LogWarningFmt("Perlin noise bathymetry - Frequency must be >= 1e-3 ({} given){}", frequency,
                      KeyNote(keys.m_Frequency));
        frequency = 1e-3;
    }
    octaves = OctavesUsed(octaves, keys.m_Octaves);
    m_Height = height;
    m_Frequency = frequency;
    m_Octaves = octaves;
    m_Seed = seed;
    return true;
}

bool BathymetryPerlin::Generate()
{
    LogEntryFmt("Perlin - Generating bathymetry");
    const auto nX = Eigen::Index(m_Grid.xCoords.size());
    const auto nY = Eigen::Index(m_Grid.yCoords.size());
    // The frequency is spread over the sample count: 4 over 200 samples gives steps of 0.02, so
    // the last sample sits at 3.98.
    const double stepX = m_Frequency / double(nX);
    const double stepY = m_Frequency / double(nY);
    m_Surface.resize(nY, nX);
    m_RelHeight.resize(std::size_t(nX * nY));

    siv::BasicPerlinNoise<double> noise;
    // Seeded once before the parallel loop, whose threads only read the generator, so the result
    // does not depend on the thread count.
    noise.reseed(m_Seed);
    const unsigned octaves = m_Octaves;
    const double height = m_Height;
#pragma omp parallel for schedule(static)
    for (Eigen::Index iy = 0; iy < nY; ++iy)
    {
        const double v = double(iy) * stepY;
        for (Eigen::Index ix = 0; ix < nX; ++ix)
        {
            const double u = double(ix) * stepX;
            double sum = 0.0;
            double amplitude = 1.0;
            double scale = 1.0;
            for (unsigned o = 0; o < octaves; ++o)
            {
                sum += amplitude * noise.noise2D(scale * u, scale * v);
                // Each octave has half the amplitude and twice the frequency of the one before.
                // Three octaves weigh 1 + 0.5 + 0.25 = 1.75 in total and the sum is not
                // normalised, so m_Height scales the relief but does not bound it.
                amplitude *= 0.5;
                scale *= 2.0;
            }
            const double value = height * sum;
            m_Surface(iy, ix) = value;
            m_RelHeight[std::size_t(ix + iy * nX)] = static_cast<float>(value);
        }
    }

    if (!DefaultGen(false))
    {
        return false;
    }
    LogEntryFmt("Perlin - Finished generating bathymetry");
    m_bInitialised = true;
    return true;
}

std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> BathymetryPerlin::GetUniformGrid() const
{
    return {m_Grid.xCoords, m_Grid.yCoords, m_Surface};
}

} // namespace talv
