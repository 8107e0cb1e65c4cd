#pragma once
// Diagnostic dumps: vectors, matrices, numbers and text written to plain text files, curves and
// images handed to the plotting facade, and pixel-buffer helpers. The text forms are also real
// outputs (the visualisation files of an imaging run, the plain-text beamformed image).

#include <Eigen/Core>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

// Each DebugToFile form replaces the file (or appends with `append`) and returns true when the
// whole text reached the file; false after the error "Could not open output debug file {}" or "Could
// not write output debug file {}" in the log.
bool DebugToFile(const std::string& filename, const std::vector<double>& values, bool append);
bool DebugToFile(const std::string& filename, const Eigen::VectorXd& values, bool append);
bool DebugToFile(const std::string& filename, const Eigen::VectorXcd& values, bool append);
bool DebugToFile(const std::string& filename, const Eigen::MatrixXf& values, bool append);
bool DebugToFile(const std::string& filename, const Eigen::MatrixXd& values, bool append);
bool DebugToFile(const std::string& filename, const Eigen::MatrixXcd& values, bool append);
bool DebugToFile(const std::string& filename, int value, bool append);
bool DebugToFile(const std::string& filename, const std::string& text, bool append);
/// The first `count` bytes (all when `count` is 0 or not below the size), one decimal per line.
bool DebugToFile(std::string filename, const std::vector<std::uint8_t>& bytes, std::uint64_t count);

void DebugToPlot(const std::vector<double>& x, const std::vector<double>& y, std::string title);
void DebugToPlot(const std::vector<double>& y, std::string title);
void DebugToPlot(const std::vector<float>& y, std::string title);
void DebugToPlot(const std::vector<float>& x, const std::vector<float>& y, std::string title);
void LogDebugToPlot(const std::vector<double>& x, const std::vector<double>& y, std::string title);
void LogDebugToPlot(const std::vector<double>& y, std::string title);
void DebugToPlot(const Eigen::MatrixXd& values);
void DebugToPlot(const Eigen::VectorXd& x, const Eigen::VectorXd& y, const Eigen::MatrixXd& values,
                 bool flag);
/// The component drawn: 0 magnitude, 1 phase (radians), 2 real part, 3 imaginary part; any other an empty
/// curve.
void DebugToPlot(const std::vector<double>& x, const std::vector<std::complex<double>>& values, int part,
                 std::string title);
void DebugToPlot(const std::vector<std::complex<double>>& values, int part, std::string title);

/// No image-encoding library is part of the program: warns and returns false, writing nothing.
bool DebugToImage(const std::string& filename, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                  std::uint32_t height, bool flag);

/// The matrix (or the width x height values, row after row) through the named colour map, then the
/// pixel form above.
bool DebugToImage(const std::string& filename, const Eigen::MatrixXd& values, std::string colormap);
bool DebugToImage(const std::string& filename, const Eigen::MatrixXf& values, std::string colormap);
bool DebugToImage(const std::string& filename, const std::vector<double>& values, std::uint32_t width,
                  std::uint32_t height, std::string colormap);
bool DebugToImage(const std::string& filename, const std::vector<float>& values, std::uint32_t width,
                  std::uint32_t height, std::string colormap);

/// The RGBA rows in reverse order. Rows the input does not hold in full stay zero.
std::vector<std::uint8_t> FlipImage(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                    std::uint32_t height);

} // namespace talv
