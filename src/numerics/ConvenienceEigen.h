#pragma once

// Free functions over Eigen's dense matrices and vectors: element-wise functions, reductions,
// normalisation, slicing, conversions and constant objects. Results are new objects except for
// the in-place forms (names ending in IP).

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace talv::math
{

using Eigen::MatrixXcd;
using Eigen::MatrixXcf;
using Eigen::MatrixXd;
using Eigen::MatrixXf;
using Eigen::Vector3d;
using Eigen::VectorXcd;
using Eigen::VectorXcf;
using Eigen::VectorXd;
using Eigen::VectorXf;

// --- Element-wise ---
MatrixXf abs(const MatrixXf& m);
MatrixXd abs(const MatrixXd& m);
MatrixXf abs(const MatrixXcf& m);
MatrixXd abs(const MatrixXcd& m);
VectorXf abs(const VectorXcf& v);
VectorXd abs(const VectorXcd& v);
void absIP(MatrixXf& m);
void absIP(MatrixXd& m);
MatrixXd exp(const MatrixXd& m);
MatrixXd pow(const MatrixXd& m, double p);
MatrixXd sqrt(const MatrixXd& m);
MatrixXd log10(const MatrixXd& m);
MatrixXd invertComponents(const MatrixXd& m);
MatrixXd operator+(const MatrixXd& m, double s);
MatrixXd operator-(const MatrixXd& m, double s);
MatrixXd real(const MatrixXcd& m);
MatrixXd imag(const MatrixXcd& m);
MatrixXcd conj(const MatrixXcd& m);
MatrixXf clamp(const MatrixXf& m, float low, float high);
MatrixXd clamp(const MatrixXd& m, double low, double high);

// --- Reductions (over all elements) ---
float mean(const MatrixXf& m);
double mean(const MatrixXd& m);
double mean(const VectorXd& v);
double stddev(const MatrixXd& m);
float min(const MatrixXf& m);
double min(const MatrixXd& m);
float max(const MatrixXf& m);
double max(const MatrixXd& m);
double norm(const Vector3d& v);
double norm(const VectorXd& v);
// Row (column) means of the first n rows (columns); n = -1 means all.
VectorXd meanRows(const MatrixXd& m, int n);
VectorXd meanCols(const MatrixXd& m, int n);

// --- Normalisation to the range 0..1 (unchanged when max - min <= 1e-15) ---
MatrixXd normalize(const MatrixXd& m);
MatrixXd normalizeParallel(const MatrixXd& m);
void normalizeIP(MatrixXd& m);
void normalizeIPparallel(MatrixXf& m);
void normalizeIPparallel(MatrixXd& m);
// Divides by the largest magnitude (unchanged when it is <= 1e-15).
MatrixXcd normalize(const MatrixXcd& m);

// --- Slicing, both ends included ---
template <typename V> V slice(const V& v, std::uint64_t i0, std::uint64_t i1);
template <typename M>
M slice(const M& m, std::uint64_t r0, std::uint64_t r1, std::uint64_t c0, std::uint64_t c1);
extern template VectorXd slice<VectorXd>(const VectorXd&, std::uint64_t, std::uint64_t);
extern template VectorXcd slice<VectorXcd>(const VectorXcd&, std::uint64_t, std::uint64_t);
extern template MatrixXd slice<MatrixXd>(const MatrixXd&, std::uint64_t, std::uint64_t, std::uint64_t,
                                         std::uint64_t);
extern template MatrixXcd slice<MatrixXcd>(const MatrixXcd&, std::uint64_t, std::uint64_t, std::uint64_t,
                                           std::uint64_t);

// --- Conversions ---
std::vector<double> convertVec(const VectorXd& v);
std::vector<float> convertVec(const VectorXf& v);
std::vector<std::complex<double>> convertVec(const VectorXcd& v);
VectorXd convertVec(const std::vector<double>& v);
VectorXf convertVec(const std::vector<float>& v);
VectorXcd convertVec(const std::vector<std::complex<double>>& v);
// rows x cols matrix read in row order: element (i, j) is v[i * cols + j].
MatrixXf convertVec(const std::vector<float>& v, unsigned long rows, unsigned long cols);
MatrixXd convertVec(const std::vector<double>& v, unsigned long rows, unsigned long cols);
MatrixXcd convertVec(const std::vector<std::complex<double>>& v, unsigned long rows, unsigned long cols);
// Flattened in row order (the inverse of the above).
std::vector<float> convertVecFloat(const MatrixXd& m);
std::vector<double> convertVec(const MatrixXd& m);
std::vector<std::complex<double>> convertVec(const MatrixXcd& m);
MatrixXf convertMatFloat(const MatrixXd& m);
MatrixXd convertMatDouble(const MatrixXf& m);
MatrixXcf convertMatFloat(const MatrixXcd& m);
VectorXf convertVecFloat(const VectorXd& v);
VectorXd convertVecDouble(const VectorXf& v);

// --- Constant objects (a zero size gives one element) ---
VectorXd ones(unsigned n);
VectorXd zeros(unsigned n);
MatrixXd ones(unsigned rows, unsigned cols);
MatrixXd zeros(unsigned rows, unsigned cols);

// --- Three-vectors ---
// (x, y, -z): between z positive down and z positive up.
Vector3d negateZ(const Vector3d& v);
// x, y and z separated by blanks, in the stream's number format; no line end.
std::ostream& operator<<(std::ostream& os, const Vector3d& v);

} // namespace talv::math
