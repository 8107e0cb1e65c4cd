/*
 * Writes numbers, matrices and text to plain files, and passes curves and images on to the
 * plotting and colour-map code. The file forms share WriteDebugFile, which sets up the stream, and
 * differ in the precision they ask for and in the body that writes the values. The curve forms
 * widen their data to double vectors, add an index axis where no x is given, and end in a linear
 * or a logarithmic Plot. The image forms turn values into pixels and end in the pixel form, which
 * logs and returns false. No state is kept between calls.
 */
#include "viewer/DebugDump.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/StringUtilities.h"
#include "viewer/Colormaps.h"
#include "viewer/Plotting.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <numeric>

namespace talv
{

namespace
{

// Writes the file aside, lets `write` fill it and moves it into place when everything reached the disc.
template <typename Write>
bool WriteDebugFile(const std::string& filename, std::ios::openmode mode, int precision, Write write)
{
    // The two messages are for a file that cannot be opened and for one that cannot be written, in
    // that order. Of `mode`, just the append bit is passed on, as a flag.
    return WriteOutputFile(
        filename,
        {fmt::format("Could not open output debug file {}", filename),
         fmt::format("Could not write output debug file {}", filename)},
        [&](std::ostream& out)
        {
            // The classic locale keeps the decimal point a '.' and digits ungrouped whatever the
            // global locale is, so other programs can parse the numbers.
            out.imbue(std::locale::classic());
            // No fixed or scientific format is set, so the precision counts significant digits,
            // not decimals: with 6, the value 1234.5678 is written as 1234.57.
            out.precision(precision);
            write(out);
            return true;
        },
        (mode & std::ios::app) != 0);
}

// Append and truncate exclude each other, so exactly one of them joins the binary bit.
std::ios::openmode BinaryMode(bool append)
{
    return std::ios::binary | (append ? std::ios::app : std::ios::trunc);
}

// Writes a value as real part, signed imaginary part and 'i' without blanks, such as 1+2i or 1-2i,
// so that a blank can separate neighbouring values in a row.
void WriteComplex(std::ostream& out, const std::complex<double>& v)
{
    out << v.real();
    // A negative number brings its own sign. Negative zero does not compare below 0, so it takes
    // the other branch, where abs drops its sign and the text is +0 rather than +-0.
    if (v.imag() < 0.0)
        out << v.imag();
    else
        out << '+' << std::abs(v.imag());
    out << 'i';
}

// Works for float and double matrices, since each element is widened to double before it is
// printed. Reading (r, c) by index makes the text run row by row, whatever order the matrix is
// stored in.
template <typename Matrix> void WriteMatrixRows(std::ostream& out, const Matrix& m)
{
    for (Eigen::Index r = 0; r < m.rows(); ++r)
    {
        // A blank follows each value, the last one included: the row 1, 2 becomes "1 2 " and then
        // the line end. Readers must accept the trailing blank.
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            out << static_cast<double>(m(r, c)) << ' ';
        out << '\n';
    }
}

// One value per line, with a blank before the line end. The range loop serves std::vector and
// Eigen vectors alike; an empty one writes nothing.
template <typename Vector> void WriteValueLines(std::ostream& out, const Vector& values)
{
    for (const double v : values)
        out << v << " \n";
}

// The x axis for curves given without one: n = 3 yields 0, 1, 2, and n = 0 an empty axis. The
// start value 0.0 makes iota count in double.
std::vector<double> Indices(std::size_t n)
{
    std::vector<double> x(n);
    std::iota(x.begin(), x.end(), 0.0);
    return x;
}

} // namespace

// Twelve significant digits hide most rounding noise (0.1 + 0.2 is written as 0.3), but they do
// not restore every double bit for bit.
bool DebugToFile(const std::string& filename, const std::vector<double>& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 12,
                          [&](std::ostream& out) { WriteValueLines(out, values); });
}

bool DebugToFile(const std::string& filename, const Eigen::VectorXd& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 12,
                          [&](std::ostream& out) { WriteValueLines(out, values); });
}

// One complex value per line, at 6 digits for each part instead of the 12 of the real vectors.
bool DebugToFile(const std::string& filename, const Eigen::VectorXcd& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 6,
                          [&](std::ostream& out)
                          {
                              for (const std::complex<double>& v : values)
                              {
                                  WriteComplex(out, v);
                                  out << '\n';
                              }
                          });
}

// Seven digits are about what a float can hold; more would show conversion noise.
bool DebugToFile(const std::string& filename, const Eigen::MatrixXf& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 7,
                          [&](std::ostream& out) { WriteMatrixRows(out, values); });
}

bool DebugToFile(const std::string& filename, const Eigen::MatrixXd& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 12,
                          [&](std::ostream& out) { WriteMatrixRows(out, values); });
}

// Rows of complex values, each followed by a blank: 1+2i and 3-4i give "1+2i 3-4i " and a line
// end.
bool DebugToFile(const std::string& filename, const Eigen::MatrixXcd& values, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 6,
                          [&](std::ostream& out)
                          {
                              for (Eigen::Index r = 0; r < values.rows(); ++r)
                              {
                                  for (Eigen::Index c = 0; c < values.cols(); ++c)
                                  {
                                      WriteComplex(out, values(r, c));
                                      out << ' ';
                                  }
                                  out << '\n';
                              }
                          });
}

bool DebugToFile(const std::string& filename, int value, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 6, [&](std::ostream& out) { out << value << '\n'; });
}

// A line end is added after the text, so texts appended one after another start on lines of their
// own.
bool DebugToFile(const std::string& filename, const std::string& text, bool append)
{
    return WriteDebugFile(filename, BinaryMode(append), 6, [&](std::ostream& out) { out << text << '\n'; });
}

bool DebugToFile(std::string filename, const std::vector<std::uint8_t>& bytes, std::uint64_t count)
{
    // The comparison with the size comes before the narrowing cast, so a 64-bit count too large
    // for size_t selects the whole buffer instead of wrapping round.
    const std::size_t n =
        (count == 0 || count >= bytes.size()) ? bytes.size() : static_cast<std::size_t>(count);
    // The mode has no append bit, so this form replaces the file.
    return WriteDebugFile(filename, std::ios::out | std::ios::trunc, 6,
                          [&](std::ostream& out)
                          {
                              // Without the cast the stream would write a byte as a character: 65
                              // would come out as "A" instead of "65".
                              for (std::size_t i = 0; i < n; ++i)
                                  out << static_cast<unsigned>(bytes[i]) << '\n';
                          });
}

void DebugToPlot(const std::vector<double>& x, const std::vector<double>& y, std::string title)
{
    Plot plot(std::string("Preferred"));
    plot.SetTitle(std::move(title));
    plot.PlotData(x, y);
}

void DebugToPlot(const std::vector<double>& y, std::string title)
{
    DebugToPlot(Indices(y.size()), y, std::move(title));
}

void DebugToPlot(const std::vector<float>& y, std::string title)
{
    DebugToPlot(std::vector<double>(y.begin(), y.end()), std::move(title));
}

void DebugToPlot(const std::vector<float>& x, const std::vector<float>& y, std::string title)
{
    DebugToPlot(std::vector<double>(x.begin(), x.end()), std::vector<double>(y.begin(), y.end()),
                std::move(title));
}

void LogDebugToPlot(const std::vector<double>& x, const std::vector<double>& y, std::string title)
{
    Plot plot(std::string("Preferred"));
    // The first axis stays linear and the second becomes logarithmic. The scale is set before
    // PlotData hands over the curve.
    plot.SetAxisScale(IPlotter::Linear, IPlotter::Logarithmic);
    plot.SetTitle(std::move(title));
    plot.PlotData(x, y);
}

void LogDebugToPlot(const std::vector<double>& y, std::string title)
{
    LogDebugToPlot(Indices(y.size()), y, std::move(title));
}

void DebugToPlot(const Eigen::MatrixXd& values)
{
    Plot plot(Plot::Preferred);
    plot.SetTitle("Debug Plot");
    plot.PlotData(values);
}

void DebugToPlot(const Eigen::VectorXd& x, const Eigen::VectorXd& y, const Eigen::MatrixXd& values, bool flag)
{
    Plot plot(Plot::Preferred);
    plot.SetTitle("Debug Plot");
    plot.PlotData(x, y, values, flag);
}

// Reduces complex values to one real curve and names the chosen component in the title. For 3+4i,
// part 0 gives 5, part 2 gives 3 and part 3 gives 4.
void DebugToPlot(const std::vector<double>& x, const std::vector<std::complex<double>>& values, int part,
                 std::string title)
{
    std::vector<double> y;
    const char* suffixes[] = {": magnitude", ": phase", ": real part", ": imaginary part"};
    // The check also keeps the index into suffixes within its four entries. With another part the
    // title stays as given and y stays empty, while x keeps its length.
    if (part >= 0 && part <= 3)
    {
        title += suffixes[part];
        y.reserve(values.size());
        for (const std::complex<double>& v : values)
        {
            switch (part)
            {
            case 0:
                y.push_back(std::abs(v));
                break;
            case 1:
                // Using both signs gives the full circle: -1+0i has phase pi, and 0+0i has phase 0
                // rather than a division by zero.
                y.push_back(std::atan2(v.imag(), v.real()));
                break;
            case 2:
                y.push_back(v.real());
                break;
            // Only part 3 arrives here, because the check above has ruled out values outside 0 to
            // 3.
            default:
                y.push_back(v.imag());
                break;
            }
        }
    }
    DebugToPlot(x, y, std::move(title));
}

void DebugToPlot(const std::vector<std::complex<double>>& values, int part, std::string title)
{
    DebugToPlot(Indices(values.size()), values, part, std::move(title));
}

// The end point of the other image forms. The pixels and sizes are unnamed because nothing reads
// them; callers must expect false whatever they pass.
bool DebugToImage(const std::string& filename, const std::vector<std::uint8_t>&, std::uint32_t, std::uint32_t,
                  bool)
{
    const std::string ext = GetExtension(filename);
    if (!CaseInsStringCompare(ext, ".png") && !CaseInsStringCompare(ext, ".jpg") &&
        !CaseInsStringCompare(ext, ".jpeg"))
        LogWarningFmt("Writing png data to file with non-png extension ({})", filename);
    LogWarningFmt("Debug to image file - STB library not enabled");
    return false;
}

// Columns become the image width and rows its height, so element (r, c) belongs to pixel column c
// of line r.
bool DebugToImage(const std::string& filename, const Eigen::MatrixXd& values, std::string colormap)
{
    return DebugToImage(filename, gui::ConvertToImageData(values, colormap),
                        static_cast<std::uint32_t>(values.cols()), static_cast<std::uint32_t>(values.rows()),
                        false);
}

bool DebugToImage(const std::string& filename, const Eigen::MatrixXf& values, std::string colormap)
{
    return DebugToImage(filename, gui::ConvertToImageData(values, colormap),
                        static_cast<std::uint32_t>(values.cols()), static_cast<std::uint32_t>(values.rows()),
                        false);
}

bool DebugToImage(const std::string& filename, const std::vector<double>& values, std::uint32_t width,
                  std::uint32_t height, std::string colormap)
{
    return DebugToImage(filename, gui::ConvertToImageData(values, width, height, colormap), width, height,
                        false);
}

// Widens to double and continues in the form above, so both element types go through the same
// colour mapping.
bool DebugToImage(const std::string& filename, const std::vector<float>& values, std::uint32_t width,
                  std::uint32_t height, std::string colormap)
{
    return DebugToImage(filename, std::vector<double>(values.begin(), values.end()), width, height,
                        std::move(colormap));
}

std::vector<std::uint8_t> FlipImage(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                    std::uint32_t height)
{
    // The result has the size of the input and starts as zeros, so a row skipped below stays
    // transparent black.
    std::vector<std::uint8_t> out(rgba.size(), 0);
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    if (row == 0)
        return out;
    // Output row i takes input row height - 1 - i. With width 2 and height 3 a row has 8 bytes and
    // a full image 24; if the input has just 20, the last row is incomplete on either side, and
    // only the middle row is copied.
    for (std::size_t i = 0; i < height; ++i)
    {
        const std::size_t src = (static_cast<std::size_t>(height) - 1 - i) * row;
        const std::size_t dst = i * row;
        // Only rows that both buffers hold in full are copied.
        if (src + row > rgba.size() || dst + row > out.size())
            continue;
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(src), row,
                    out.begin() + static_cast<std::ptrdiff_t>(dst));
    }
    return out;
}

} // namespace talv
