/*
 * Wraps Eigen's dense matrices and vectors in overloaded free functions for single and double
 * precision, real and complex. Logic that several overloads share sits in the templates of the
 * unnamed namespace; the public functions mostly pick the scalar type and return an evaluated
 * copy, while the in-place forms write through their argument. Loops marked for OpenMP give each
 * iteration its own element, row or column to write, so they need no locking. Eigen stores these
 * matrices by column but the flat std::vector forms are in row order, so those conversions go
 * index by index. No state is kept between calls.
 */
#include "numerics/ConvenienceEigen.h"

#include <cmath>
#include <ostream>

namespace talv::math
{

namespace
{

// Smallest spread (real data) or peak magnitude (complex data) that the normalisers will divide
// by.
constexpr double NORMALIZE_MIN_RANGE = 1e-15;

// Runs over the storage as one flat array. That suits matrices that own their memory without gaps;
// a block of a larger matrix has a stride between columns and could not be passed this way.
template <typename M> void AbsInPlace(M& m)
{
    auto* data = m.data();
    const Eigen::Index n = m.size();
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < n; ++i)
        data[i] = std::abs(data[i]);
}

// Maps the smallest element to 0 and the largest to 1: 2, 4, 6 has lo = 2 and range = 4 and
// becomes 0, 0.5, 1. With bParallel false the OpenMP clause keeps the loop on one thread; the
// arithmetic is the same.
template <typename M> void NormalizeInPlace(M& m, bool bParallel)
{
    using Scalar = typename M::Scalar;
    // Both extremes must be taken before the loop, which overwrites the elements they come from.
    const Scalar lo = m.minCoeff();
    const Scalar hi = m.maxCoeff();
    const Scalar range = hi - lo;
    // A constant matrix has range 0 and would be divided by zero, so it is left as it is.
    if (range <= NORMALIZE_MIN_RANGE)
        return;
    auto* data = m.data();
    const Eigen::Index n = m.size();
#pragma omp parallel for schedule(static) if (bParallel)
    for (Eigen::Index i = 0; i < n; ++i)
        data[i] = (data[i] - lo) / range;
}

// A NaN fails both comparisons and comes back unchanged. The lower bound is tested first, so it
// wins if the bounds are swapped and x lies below low.
template <typename T> T ClampValue(T x, T low, T high)
{
    if (low > x)
        return low;
    if (x > high)
        return high;
    return x;
}

// Converts the scalar type one column at a time. The cast is explicit because Eigen does not mix
// scalar types in an assignment, and out gets its full size first so that threads can fill
// separate columns.
template <typename Dst, typename Src> Dst ConvertColumns(const Src& m)
{
    Dst out(m.rows(), m.cols());
    const Eigen::Index cols = m.cols();
#pragma omp parallel for schedule(static)
    for (Eigen::Index c = 0; c < cols; ++c)
        out.col(c) = m.col(c).template cast<typename Dst::Scalar>();
    return out;
}

// The caller must supply at least rows * cols values, as the size is not checked here. For 2 x 3,
// element (1, 0) is v[3]; copying the buffer straight into Eigen's column order would put v[1]
// there instead.
template <typename M, typename T>
M FromRowOrder(const std::vector<T>& v, unsigned long rows, unsigned long cols)
{
    M m(static_cast<Eigen::Index>(rows), static_cast<Eigen::Index>(cols));
    for (unsigned long i = 0; i < rows; ++i)
        for (unsigned long j = 0; j < cols; ++j)
            m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = v[i * cols + j];
    return m;
}

// The position in the result comes from the order of the push_back calls, so rows must stay the
// outer loop and the loop cannot simply be made parallel.
template <typename T, typename M> std::vector<T> ToRowOrder(const M& m)
{
    std::vector<T> v;
    v.reserve(static_cast<std::size_t>(m.size()));
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j)
            v.push_back(static_cast<T>(m(i, j)));
    return v;
}

} // namespace

// --- Element-wise ---

MatrixXf abs(const MatrixXf& m)
{
    return m.cwiseAbs();
}

MatrixXd abs(const MatrixXd& m)
{
    return m.cwiseAbs();
}

// For complex input cwiseAbs yields the real magnitude, hence the real result type: 3 + 4i gives
// 5.
MatrixXf abs(const MatrixXcf& m)
{
    return m.cwiseAbs();
}

MatrixXd abs(const MatrixXcd& m)
{
    return m.cwiseAbs();
}

VectorXf abs(const VectorXcf& v)
{
    return v.cwiseAbs();
}

VectorXd abs(const VectorXcd& v)
{
    return v.cwiseAbs();
}

void absIP(MatrixXf& m)
{
    AbsInPlace(m);
}

void absIP(MatrixXd& m)
{
    AbsInPlace(m);
}

// Works on each element through array(); this is not the matrix exponential. The power, root and
// logarithm below follow the same pattern.
MatrixXd exp(const MatrixXd& m)
{
    return m.array().exp().matrix();
}

MatrixXd pow(const MatrixXd& m, double p)
{
    return m.array().pow(p).matrix();
}

// Negative elements become NaN, as with std::sqrt.
MatrixXd sqrt(const MatrixXd& m)
{
    return m.array().sqrt().matrix();
}

// A zero element gives minus infinity, so data with exact zeros needs an offset or a clamp first
// if finite values are wanted.
MatrixXd log10(const MatrixXd& m)
{
    return m.array().log10().matrix();
}

// Takes 1 / x of each element, not the matrix inverse, so the matrix need not be square.
MatrixXd invertComponents(const MatrixXd& m)
{
    return m.array().inverse().matrix();
}

// Eigen offers scalar addition for arrays but not for matrices, hence the detour. MatrixXd belongs
// to Eigen's namespace, so argument-dependent lookup does not search this one: code outside it
// must bring the operator in with a using.
MatrixXd operator+(const MatrixXd& m, double s)
{
    return (m.array() + s).matrix();
}

MatrixXd operator-(const MatrixXd& m, double s)
{
    return (m.array() - s).matrix();
}

MatrixXd real(const MatrixXcd& m)
{
    return m.real();
}

MatrixXd imag(const MatrixXcd& m)
{
    return m.imag();
}

MatrixXcd conj(const MatrixXcd& m)
{
    return m.conjugate();
}

MatrixXf clamp(const MatrixXf& m, float low, float high)
{
    return m.unaryExpr([low, high](float x) { return ClampValue(x, low, high); });
}

MatrixXd clamp(const MatrixXd& m, double low, double high)
{
    return m.unaryExpr([low, high](double x) { return ClampValue(x, low, high); });
}

// --- Reductions ---

float mean(const MatrixXf& m)
{
    // Summed in double so that long sums of small values keep their precision.
    double sum = 0.0;
    const float* data = m.data();
    for (Eigen::Index i = 0; i < m.size(); ++i)
        sum += data[i];
    return static_cast<float>(sum) / static_cast<float>(m.rows() * m.cols());
}

double mean(const MatrixXd& m)
{
    return m.sum() / static_cast<double>(m.size());
}

double mean(const VectorXd& v)
{
    return v.sum() / static_cast<double>(v.size());
}

// Sample standard deviation, dividing by n - 1: for 1, 2, 3 the mean is 2, the squared deviations
// add up to 2, and sqrt(2 / 2) = 1.
double stddev(const MatrixXd& m)
{
    const auto n = static_cast<double>(m.size());
    // Returns before mean() would divide by a zero count.
    if (m.size() == 0)
        return 0.0;
    const double mu = mean(m);
    const double ss = (m.array() - mu).square().sum();
    return std::sqrt(ss / (n - 1.0));
}

// Eigen's minCoeff and maxCoeff need at least one element, so callers of min and max must not pass
// an empty matrix.
float min(const MatrixXf& m)
{
    return m.minCoeff();
}

double min(const MatrixXd& m)
{
    return m.minCoeff();
}

float max(const MatrixXf& m)
{
    return m.maxCoeff();
}

double max(const MatrixXd& m)
{
    return m.maxCoeff();
}

double norm(const Vector3d& v)
{
    return std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
}

double norm(const VectorXd& v)
{
    return std::sqrt(v.squaredNorm());
}

VectorXd meanRows(const MatrixXd& m, int n)
{
    // n limits how many rows are averaged, not how many columns enter each mean: n = 2 on a 5 x 4
    // matrix gives two values, each a sum of four elements divided by 4. n must not exceed the row
    // count.
    const Eigen::Index rows = n < 0 ? m.rows() : n;
    VectorXd out(rows);
    const auto cols = static_cast<double>(m.cols());
#pragma omp parallel for schedule(static)
    for (Eigen::Index i = 0; i < rows; ++i)
        out(i) = m.row(i).sum() / cols;
    return out;
}

VectorXd meanCols(const MatrixXd& m, int n)
{
    // Mirror image of meanRows: n limits the columns, and each mean still runs over the full
    // column.
    const Eigen::Index cols = n < 0 ? m.cols() : n;
    VectorXd out(cols);
    const auto rows = static_cast<double>(m.rows());
#pragma omp parallel for schedule(static)
    for (Eigen::Index j = 0; j < cols; ++j)
        out(j) = m.col(j).sum() / rows;
    return out;
}

// --- Normalisation ---

MatrixXd normalize(const MatrixXd& m)
{
    MatrixXd out = m;
    NormalizeInPlace(out, false);
    return out;
}

MatrixXd normalizeParallel(const MatrixXd& m)
{
    MatrixXd out = m;
    NormalizeInPlace(out, true);
    return out;
}

void normalizeIP(MatrixXd& m)
{
    NormalizeInPlace(m, false);
}

void normalizeIPparallel(MatrixXf& m)
{
    NormalizeInPlace(m, true);
}

void normalizeIPparallel(MatrixXd& m)
{
    NormalizeInPlace(m, true);
}

MatrixXcd normalize(const MatrixXcd& m)
{
    // The size test comes first because maxCoeff needs an element; an empty matrix gets peak 0 and
    // is returned by the next test.
    const double peak = m.size() == 0 ? 0.0 : m.cwiseAbs().maxCoeff();
    if (peak <= NORMALIZE_MIN_RANGE)
        return m;
    // Dividing by a real number scales the magnitude and keeps the phase: with peak 5, 3 + 4i
    // becomes 0.6 + 0.8i.
    return m / peak;
}

// --- Slicing ---

template <typename V> V slice(const V& v, std::uint64_t i0, std::uint64_t i1)
{
    // Both ends count, so 2 to 4 is 4 + 1 - 2 = 3 elements. Adding 1 before subtracting lets i0 =
    // i1 + 1 give length 0 without the unsigned value wrapping.
    const auto n = static_cast<Eigen::Index>(i1 + 1 - i0);
    return v.segment(static_cast<Eigen::Index>(i0), n);
}

template <typename M>
M slice(const M& m, std::uint64_t r0, std::uint64_t r1, std::uint64_t c0, std::uint64_t c1)
{
    return m.block(static_cast<Eigen::Index>(r0), static_cast<Eigen::Index>(c0),
                   static_cast<Eigen::Index>(r1 + 1 - r0), static_cast<Eigen::Index>(c1 + 1 - c0));
}

// The template bodies are visible only here, so other sources link against these instantiations. A
// further type needs a line here and its extern counterpart in the header.
template VectorXd slice<VectorXd>(const VectorXd&, std::uint64_t, std::uint64_t);
template VectorXcd slice<VectorXcd>(const VectorXcd&, std::uint64_t, std::uint64_t);
template MatrixXd slice<MatrixXd>(const MatrixXd&, std::uint64_t, std::uint64_t, std::uint64_t,
                                  std::uint64_t);
template MatrixXcd slice<MatrixXcd>(const MatrixXcd&, std::uint64_t, std::uint64_t, std::uint64_t,
                                    std::uint64_t);

// --- Conversions ---

std::vector<double> convertVec(const VectorXd& v)
{
    // Pointers do not convert to the element type, so the braces select the iterator-range
    // constructor and copy the elements.
    return {v.data(), v.data() + v.size()};
}

std::vector<float> convertVec(const VectorXf& v)
{
    return {v.data(), v.data() + v.size()};
}

std::vector<std::complex<double>> convertVec(const VectorXcd& v)
{
    return {v.data(), v.data() + v.size()};
}

VectorXd convertVec(const std::vector<double>& v)
{
    // Map only views the vector's buffer; the conversion to the owning return type copies it, so
    // the result does not depend on v afterwards.
    return Eigen::Map<const VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

VectorXf convertVec(const std::vector<float>& v)
{
    return Eigen::Map<const VectorXf>(v.data(), static_cast<Eigen::Index>(v.size()));
}

VectorXcd convertVec(const std::vector<std::complex<double>>& v)
{
    return Eigen::Map<const VectorXcd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

MatrixXf convertVec(const std::vector<float>& v, unsigned long rows, unsigned long cols)
{
    return FromRowOrder<MatrixXf>(v, rows, cols);
}

MatrixXd convertVec(const std::vector<double>& v, unsigned long rows, unsigned long cols)
{
    return FromRowOrder<MatrixXd>(v, rows, cols);
}

MatrixXcd convertVec(const std::vector<std::complex<double>>& v, unsigned long rows, unsigned long cols)
{
    return FromRowOrder<MatrixXcd>(v, rows, cols);
}

std::vector<float> convertVecFloat(const MatrixXd& m)
{
    return ToRowOrder<float>(m);
}

std::vector<double> convertVec(const MatrixXd& m)
{
    return ToRowOrder<double>(m);
}

std::vector<std::complex<double>> convertVec(const MatrixXcd& m)
{
    return ToRowOrder<std::complex<double>>(m);
}

MatrixXf convertMatFloat(const MatrixXd& m)
{
    return ConvertColumns<MatrixXf>(m);
}

MatrixXd convertMatDouble(const MatrixXf& m)
{
    return ConvertColumns<MatrixXd>(m);
}

MatrixXcf convertMatFloat(const MatrixXcd& m)
{
    return ConvertColumns<MatrixXcf>(m);
}

VectorXf convertVecFloat(const VectorXd& v)
{
    return v.cast<float>();
}

VectorXd convertVecDouble(const VectorXf& v)
{
    return v.cast<double>();
}

// --- Constant objects ---

VectorXd ones(unsigned n)
{
    return VectorXd::Ones(n == 0 ? 1 : n);
}

VectorXd zeros(unsigned n)
{
    return VectorXd::Zero(n == 0 ? 1 : n);
}

MatrixXd ones(unsigned rows, unsigned cols)
{
    // One zero dimension is enough to give 1 x 1: ones(0, 5) is a single element, not a row of
    // five.
    if (rows == 0 || cols == 0)
        return MatrixXd::Ones(1, 1);
    return MatrixXd::Ones(rows, cols);
}

MatrixXd zeros(unsigned rows, unsigned cols)
{
    if (rows == 0 || cols == 0)
        return MatrixXd::Zero(1, 1);
    return MatrixXd::Zero(rows, cols);
}

// --- Three-vectors ---

Vector3d negateZ(const Vector3d& v)
{
    return {v.x(), v.y(), -v.z()};
}

// Where this overload is visible it is preferred to Eigen's generic matrix output, being a
// non-template with an exact match.
std::ostream& operator<<(std::ostream& os, const Vector3d& v)
{
    return os << v.x() << ' ' << v.y() << ' ' << v.z();
}

} // namespace talv::math
