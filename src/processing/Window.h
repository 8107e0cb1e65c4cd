#pragma once
// Taper windows by name and length: the transmit-signal window and the spectral windows of the
// beamformers.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace talv
{

enum class eWindowType : int
{
    Bartlett = 0,
    BlackmanHarris = 1,
    Chebyshev = 2,   ///< side-lobe level in dB
    Exponential = 3, ///< time constant in samples
    FlatTop = 4,
    Gaussian = 5, ///< standard deviation as a fraction of the half length
    Hamming = 6,
    Hann = 7,
    Kaiser = 8, ///< alpha (beta = pi alpha)
    Parzen = 9,
    Sine = 10,
    Rectangle = 11,
    Taylor = 12, ///< side-lobe level in dB, nBar
    Triangle = 13,
    Tukey = 14, ///< taper ratio
    Welch = 15,
};

/// The type whose name ("Hamming", "Flat top", "None", ...) equals `name` ignoring ASCII case.
std::optional<eWindowType> WindowNameToType(std::string name);
/// Every name WindowNameToType takes, in alphabetical order ("None" after "Rectangle", its alias).
std::vector<std::string> WindowNames();

/// The n-point window of a parameterless type; a type that needs parameters gives a warning and an
/// empty window. n = 0 gives an empty window and n = 1 the single weight 1 for every type.
std::vector<double> Window(std::size_t n, eWindowType type);
/// One-parameter types (Chebyshev, Exponential, Gaussian, Kaiser, Tukey); other types ignore p. A
/// parameter out of its bounds (Exponential τ below 1e-10, Gaussian σ outside (0, 0.5], Kaiser α outside
/// [0, 225], where I0(πα) stays finite) gives an error naming the value and bounds and an empty window.
std::vector<double> Window(std::size_t n, eWindowType type, double p);
/// Taylor (p side-lobe level, q nBar); other types ignore q.
std::vector<double> Window(std::size_t n, eWindowType type, double p, double q);

/// Fills w (its size is the window length) with a Taylor window; false for nbar = 0.
bool TaylorWindow(std::vector<double>& w, double sll, unsigned nbar);
/// Fills w (its size is the window length) with a Dolph-Chebyshev window of peak 1.
bool ChebyWin(std::vector<double>& w, double sll);
/// The Taylor coefficient F_m.
double TaylorFm(double m, unsigned nbar, double sigma, double A);
/// Weight i of an n-point Tukey window with taper ratio r (clamped to [0, 1]).
double TukeyW(int i, int n, double r);
/// Parzen weight at offset x from the centre of an n-point window.
double ParzenW0(double x, int n);

} // namespace talv
