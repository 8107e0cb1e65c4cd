#pragma once

// A random, natural-looking sea floor: several octaves of two-dimensional Perlin noise,
// reproducible from a seed.

#include "environment/Bathymetry.h"

#include <cstdint>
#include <string>

namespace talv
{

class BathymetryPerlin : public Bathymetry
{
public:
    std::string Name() const override { return "Perlin"; }

    // The configuration keys that gave the parameters, named after each warning about them.
    struct SKeys
    {
        std::string m_Height;
        std::string m_Frequency;
        std::string m_Octaves;
    };

    // Out-of-range values are replaced, with a warning, never refused: a negative height by 0, a
    // frequency below 1e-3 by 1e-3, octaves outside 1..16 by the nearer bound (OctavesUsed).
    bool SetParams(double height, double frequency, unsigned octaves, unsigned seed, const SKeys& keys = {});
    // The octave count used for the count given: the count within 1..16, else the nearer bound with the
    // warning "Perlin noise bathymetry - Octaves must be in [1, 16] ({given} given)" and the key.
    static unsigned OctavesUsed(std::int64_t given, const std::string& key = {});
    bool Generate() override;
    std::tuple<std::vector<double>, std::vector<double>, Eigen::MatrixXd> GetUniformGrid() const override;

    double Height() const { return m_Height; }
    double Frequency() const { return m_Frequency; }
    unsigned Octaves() const { return m_Octaves; }
    unsigned Seed() const { return m_Seed; }

private:
    Eigen::MatrixXd m_Surface;
    std::uint32_t m_Seed{0};
    std::uint32_t m_Octaves{1};
    double m_Frequency{1.0}; // lattice cells across the whole grid in the first octave
    double m_Height{1.0};    // scale of the noise, m
};

} // namespace talv
