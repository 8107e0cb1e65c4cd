#pragma once
// The omega-k synthetic-aperture beamformer: forms the image in the wavenumber domain (with Stolt
// interpolation) from the along-track sequence of receiver samples, every stave row being one
// along-track position.

#include "processing/Beamformer.h"
#include "processing/FFT.h"

#include <cstdint>
#include <tuple>

namespace talv
{

class BeamformerOmegaK : public Beamformer
{
public:
    std::string Name() const override { return "omega-k"; }
    using Beamformer::Beamform;
    /// Basebands the data when they are not, removes the overlapping elements of consecutive pings,
    /// pads along track when asked and forms the image. An empty image with an error when the
    /// parameters cannot give one (the band reaching below 0 Hz, no positive sampling frequency,
    /// sound speed or along-track spacing).
    BeamformResult Beamform(const Eigen::MatrixXcd& data, const SBeamformerParams& params) override;
    /// Half the elements along track (rounded down): the overlap RemoveOverlapping takes.
    int MaxOverlap(int elements) const override;
    /// The image of prepared (basebanded, overlap-free, padded) data from the stored parameters.
    BeamformResult OmegaK(const Eigen::MatrixXcd& data) const;
    /// The along-track spacing of the stave rows: half the receiver element step, or the ping
    /// spacing for a receiver of one element.
    double AlongTrackStep() const;
    /// The along-track step of the rows (AlongTrackStep), one row's image included.
    double AlongTrackResolution(const std::vector<double>& y) const override
    {
        (void)y;
        return AlongTrackStep();
    }
};

/// 3R x C: zeros with m in rows R to 2R - 1.
Eigen::MatrixXcd ZeroPad(const Eigen::MatrixXcd& m);
/// Rows X to 2X - 1 of m.
Eigen::MatrixXcd RemoveZeroPad(const Eigen::MatrixXcd& m, std::size_t X);
/// The stave of P pings of N elements, of which V repeat the previous ping's positions, as
/// V + (N - V) P rows: the first N - V rows of every ping, then the last V rows. When more than half
/// the elements overlap (MaxOverlappingElements), an error and an unchanged copy.
Eigen::MatrixXcd RemoveOverlapping(const Eigen::MatrixXcd& m, int N, int V);
/// The most elements of N that RemoveOverlapping takes as overlapping: N / 2.
int MaxOverlappingElements(int N);
/// (first index with v[i] >= lo, last index with v[i] <= hi) of an ascending vector; the second is
/// first - 1 when nothing lies in [lo, hi].
std::tuple<std::uint64_t, std::uint64_t> FindLimits(const std::vector<double>& v, double lo, double hi);

namespace imaging::internal
{
/// Unnormalised 2-D transform of `in` into `out` (resized; it may be `in` itself), its columns and
/// rows transformed in threads.
bool Fft2(const Eigen::MatrixXcd& in, Eigen::MatrixXcd& out, FFTDir dir);

/// What the wavenumber-domain focusing of the kept band needs.
struct SStoltParams
{
    std::vector<double> k;       ///< wavenumber of each column
    std::vector<double> ku;      ///< along-track wavenumber of each row
    std::vector<double> g;       ///< output grid of the Stolt mapping
    std::vector<double> rowGain; ///< along-track window of each row (0 outside it)
    Eigen::Index colFirst = 0;   ///< columns colFirst .. colFirst + colCount - 1 are kept after mapping
    Eigen::Index colCount = 0;
    double kc = 0.0;             ///< centre wavenumber
    double reference = 0.0;      ///< reference range (metres)
    double projectorWidth = 0.0; ///< for the aperture correction
    double receiverWidth = 0.0;
};

/// Focuses the band S (rows: ku, columns: k) in place: divides each row by the two-way element
/// pattern, multiplies by sqrt(k / kc) and the reference phase, resamples it from
/// sqrt(4 k^2 - ku^2) - 2 kc onto g (zero outside its samples) and applies the window. Rows are
/// processed in threads, a few neighbouring rows at a time.
void StoltMap(Eigen::MatrixXcd& S, const SStoltParams& sp);
} // namespace imaging::internal

} // namespace talv
