#pragma once

// Improved Perlin noise (gradient noise with the quintic fade curve and twelve edge gradients),
// reseeded by a 32-bit seed. A small layer of our own that offers the interface the Perlin sea
// floor uses: BasicPerlinNoise<double>, reseed and two-dimensional noise.

#include <array>
#include <cstdint>
#include <random>

namespace siv
{

template <typename Float> class BasicPerlinNoise
{
public:
    using value_type = Float;
    using seed_type = std::uint32_t;
    // Third coordinate at which the two-dimensional noise samples the three-dimensional noise.
    static constexpr Float default_z = Float(0);

    explicit BasicPerlinNoise(seed_type seed = 5489u) { reseed(seed); }

    // Rebuilds the permutation table from the seed: a Fisher-Yates shuffle driven by the 32-bit
    // Mersenne twister, whose output sequence is fixed by the C++ standard, so a seed gives the
    // same noise on every platform.
    void reseed(seed_type seed)
    {
        std::mt19937 engine(seed);
        for (std::size_t i = 0; i < 256; ++i)
        {
            m_Perm[i] = static_cast<std::uint8_t>(i);
        }
        for (std::size_t i = 255; i > 0; --i)
        {
            const std::size_t j = static_cast<std::size_t>(engine() % (i + 1));
            std::swap(m_Perm[i], m_Perm[j]);
        }
    }

    // Three-dimensional improved noise, roughly within [-1, 1]; zero at every lattice point.
    Float noise3D(Float x, Float y, Float z) const noexcept
    {
        const Float fx = Floor(x), fy = Floor(y), fz = Floor(z);
        const int X = static_cast<int>(static_cast<long long>(fx) & 255);
        const int Y = static_cast<int>(static_cast<long long>(fy) & 255);
        const int Z = static_cast<int>(static_cast<long long>(fz) & 255);
        x -= fx;
        y -= fy;
        z -= fz;
        const Float u = Fade(x), v = Fade(y), w = Fade(z);

        const int A = P(X) + Y, AA = P(A) + Z, AB = P(A + 1) + Z;
        const int B = P(X + 1) + Y, BA = P(B) + Z, BB = P(B + 1) + Z;

        const Float x1 = x - 1, y1 = y - 1, z1 = z - 1;
        return Lerp(w,
                    Lerp(v, Lerp(u, Grad(P(AA), x, y, z), Grad(P(BA), x1, y, z)),
                         Lerp(u, Grad(P(AB), x, y1, z), Grad(P(BB), x1, y1, z))),
                    Lerp(v, Lerp(u, Grad(P(AA + 1), x, y, z1), Grad(P(BA + 1), x1, y, z1)),
                         Lerp(u, Grad(P(AB + 1), x, y1, z1), Grad(P(BB + 1), x1, y1, z1))));
    }

    // Two-dimensional noise: the three-dimensional noise at the fixed third coordinate.
    Float noise2D(Float x, Float y) const noexcept { return noise3D(x, y, default_z); }

private:
    std::array<std::uint8_t, 256> m_Perm{};

    int P(int i) const noexcept { return m_Perm[static_cast<std::size_t>(i & 255)]; }

    static Float Floor(Float v) noexcept
    {
        const Float t = static_cast<Float>(static_cast<long long>(v));
        return t > v ? t - 1 : t;
    }
    static Float Fade(Float t) noexcept { return t * t * t * (t * (t * 6 - 15) + 10); }
    static Float Lerp(Float t, Float a, Float b) noexcept { return a + t * (b - a); }
    // One of the twelve gradients towards the cube's edge midpoints (four repeated), chosen by
    // the low four bits of the hash.
    static Float Grad(int hash, Float x, Float y, Float z) noexcept
    {
        const int h = hash & 15;
        const Float u = h < 8 ? x : y;
        const Float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    }
};

using PerlinNoise = BasicPerlinNoise<double>;

} // namespace siv
