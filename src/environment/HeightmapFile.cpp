/*
 * Reads and writes heightmaps, choosing the text or HDF5 form by the file name's extension. The
 * text reader takes counts, origins and steps first, checks them against the file size and a cell
 * limit, and only then allocates and reads the heights. Its result must pass the value check,
 * which demands bounded numbers and evenly spaced coordinates, before it is returned. Readers
 * report failure with an empty optional and writers with false. The text writer stores only the
 * first coordinate and step of each axis, so it relies on that even spacing.
 */
#include "environment/HeightmapFile.h"

#include "core/DataFile.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/OutputFile.h"
#include "core/Progress.h"
#include "core/StringUtilities.h"
#include "environment/TokenReader.h"
#include "numerics/Linspace.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <type_traits>

namespace talv
{

namespace
{
enum class eHeightmapForm
{
    Unknown,
    Text,
    Hdf5
};

// The name alone decides; the contents are not looked at. The error for an unknown extension is
// logged here, so the callers just return their failure value.
eHeightmapForm FormOf(const std::string& file, const std::string& key = {})
{
    const std::string ext = GetExtension(file, false);
    if (CaseInsStringCompare(ext, ".txt"))
    {
        return eHeightmapForm::Text;
    }
    if (IsHdf5FileName(file))
    {
        return eHeightmapForm::Hdf5;
    }
    LogErrorFmt("Heightmap file {} does not have a recognized file type: \".txt\", \".h5\" or \".hdf5\"{}",
                file, KeyNote(key));
    return eHeightmapForm::Unknown;
}

// Reads one whole number token, `what` of the file; false, with the error logged naming the line, when
// the file ends early or the token is not such a number.
template <typename T>
bool ReadNumber(TokenReader& reader, T& value, const std::string& file, const std::string& what,
                const std::string& key)
{
    bool read = false;
    // The choice is made at compile time, so a count given as 2.5 goes through the integer reader
    // while coordinates and heights go through the floating-point one.
    if constexpr (std::is_integral_v<T>)
    {
        read = reader.Integer(value);
    }
    else
    {
        read = reader.Number(value);
    }
    if (read)
    {
        return true;
    }
    // The order of these cases matters: a failed read comes first so that it is not taken for a
    // short file, and a file with no words at all is told apart from one that stops midway.
    if (reader.ReadFailed())
    {
        // Said by the reader, with the system's reason.
    }
    else if (reader.AtEnd() && !reader.Started())
    {
        LogErrorFmt("Bathymetry - {} is empty (blanks only), not a bathymetry file{}", file, KeyNote(key));
    }
    else if (reader.AtEnd())
    {
        LogErrorFmt("Bathymetry file - Hit end of file prematurely: {} ends after line {}, before {}{}", file,
                    reader.Line(), what, KeyNote(key));
    }
    else
    {
        LogErrorFmt("Bathymetry file - Invalid number in {} at line {}: {} {}{}", file, reader.Line(), what,
                    reader.NumberFault(), KeyNote(key));
    }
    return false;
}
} // namespace

std::optional<HeightmapData> HeightmapReader(const std::string& file, const std::string& key)
{
    switch (FormOf(file, key))
    {
    case eHeightmapForm::Text:
        return HeightmapReaderText(file, key);
    case eHeightmapForm::Hdf5:
        return HeightmapReaderHDF5(file, key);
    // FormOf has already logged why the file is refused.
    default:
        return std::nullopt;
    }
}

bool HeightmapWriter(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                     const std::vector<float>& heights, const std::string& file)
{
    switch (FormOf(file))
    {
    case eHeightmapForm::Text:
        return HeightmapWriterText(xCoords, yCoords, heights, file);
    case eHeightmapForm::Hdf5:
        return HeightmapWriterHDF5(xCoords, yCoords, heights, file);
    default:
        return false;
    }
}

// Two samples per axis are the least from which a step can be taken. A 3 by 2 map needs exactly 6
// heights.
bool DimsMatch(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
               const std::vector<float>& heights)
{
    const auto nX = static_cast<std::size_t>(xCoords.size());
    const auto nY = static_cast<std::size_t>(yCoords.size());
    return nX >= 2 && nY >= 2 && heights.size() == nX * nY;
}

// Expects words separated by blanks in the order nX nY, x0 dx, y0 dy, then nX * nY heights. The
// tokens are consumed in sequence, so the order of the ReadNumber calls is the file format.
std::optional<HeightmapData> HeightmapReaderText(const std::string& file, const std::string& key)
{
    Stopwatch sw;
    ReadStream in = OpenDataFile(file, SInputFile{"Bathymetry", "a bathymetry file", key},
                                 fmt::format("Could not open bathymetry file {}", file));
    if (!in)
    {
        return std::nullopt;
    }

    // Counts are read as signed 64-bit numbers so that a negative count is seen as such.
    TokenReader reader(in);
    std::int64_t nX = 0, nY = 0;
    if (!ReadNumber(reader, nX, file, "the count nX", key) || !ReadNumber(reader, nY, file, "the count nY", key))
    {
        return std::nullopt;
    }
    if (nX <= 1 || nY <= 1)
    {
        LogErrorFmt(
            "Bathymetry file - nX and nY must be greater than 1 (incorrect values of {} and {} in {}){}", nX,
            nY, file, KeyNote(key));
        return std::nullopt;
    }
    double x0 = 0, dx = 0, y0 = 0, dy = 0;
    // The short-circuit stops at the first bad number, so just one error is logged and no later
    // word is read in its place.
    if (!ReadNumber(reader, x0, file, "x0", key) || !ReadNumber(reader, dx, file, "dx", key) ||
        !ReadNumber(reader, y0, file, "y0", key) || !ReadNumber(reader, dy, file, "dy", key))
    {
        return std::nullopt;
    }
    // The negated tests refuse a NaN step as well as zero and negative ones.
    if (!(dx > 0.0) || !(dy > 0.0))
    {
        LogErrorFmt(
            "Bathymetry file - dX and dY must be greater than 0 (incorrect values of {} and {} in {}){}", dx,
            dy, file, KeyNote(key));
        return std::nullopt;
    }
    // Every height takes at least two bytes of the file (a digit and a separator), so counts that
    // promise more values than the file can hold are refused before anything is allocated.
    const std::int64_t fileSize = GetFileSize(file);
    // The count limits are tested first, so the product stays below 2^62 and cannot overflow, and
    // the later casts to int are exact. The extra 1 allows for a last height with no separator:
    // 1000 by 1000 heights need at least 1999998 bytes. A negative file size skips the size test.
    if (nX > INT32_MAX || nY > INT32_MAX || (fileSize >= 0 && nX * nY > fileSize / 2 + 1))
    {
        // The heights there are are read without being kept, so the refusal says where the file ends or
        // which word is not a height.
        std::int64_t given = 0;
        // The loop ends at the first word that is not a number or at the end of the file; the
        // tests below tell which it was.
        for (double height = 0; reader.Number(height);)
            ++given;
        if (reader.ReadFailed())
            return std::nullopt;
        if (!reader.AtEnd())
            LogErrorFmt("Bathymetry file - Invalid number in {} at line {}: the height in place {} {}{}",
                        file, reader.Line(), given + 1, reader.NumberFault(), KeyNote(key));
        else
            LogErrorFmt(
                "Bathymetry file - Hit end of file prematurely: {} ends after line {} with {} of the {} "
                "by {} heights it gives{}",
                file, reader.Line(), given, nX, nY, KeyNote(key));
        return std::nullopt;
    }
    // The product is known not to overflow once the count limits above have passed.
    if (static_cast<std::uint64_t>(nX * nY) > kMaxHeightmapCells)
    {
        LogErrorFmt("Bathymetry file - {} by {} heights in {} are more than the {} read{}", nX, nY, file,
                    kMaxHeightmapCells, KeyNote(key));
        return std::nullopt;
    }

    // Covers the matrix as well as the coordinate vectors, so running out of memory becomes a
    // logged refusal rather than an exception for the caller.
    try
    {
        HeightmapData data;
        data.xCoords = math::linspaceStepLenEig(x0, dx, static_cast<int>(nX));
        data.yCoords = math::linspaceStepLenEig(y0, dy, static_cast<int>(nY));
        data.heights.resize(nY, nX);
        // The text form has no field for these two, so they get fixed values.
        data.isDepth = false;
        data.depthRef = 0.0;
        // Rows are kept in file order. The text writer below puts the largest y first, so row 0 of
        // a file it wrote belongs to the last y coordinate, not to yCoords[0]. Row and column
        // numbers in messages count from 1.
        for (Eigen::Index r = 0; r < nY; ++r)
        {
            for (Eigen::Index c = 0; c < nX; ++c)
            {
                if (!ReadNumber(reader, data.heights(r, c), file,
                                fmt::format("the height in row {} column {}", r + 1, c + 1), key))
                {
                    return std::nullopt;
                }
            }
        }
        // The file is read whole: nothing may follow the heights it announces.
        std::string word;
        // Word can fail both at the normal end of the file and on a read error; only the latter is
        // a failure here.
        if (!reader.Word(word) && reader.ReadFailed())
        {
            return std::nullopt;
        }
        if (!word.empty())
        {
            LogErrorFmt("Bathymetry file - {} at line {}: more than the {} by {} heights it gives{}", file,
                        reader.Line(), nX, nY, KeyNote(key));
            return std::nullopt;
        }
        // The coordinates were built from the origin and step just read, yet may still be refused,
        // for example when a step is so small beside the origin that rounding makes neighbouring
        // coordinates equal.
        if (!CheckHeightmapValues(data, file, key))
        {
            return std::nullopt;
        }
        LogEntryFmt("Read heightmap data in {}", sw.ElapsedStr());
        return data;
    }
    catch (const std::bad_alloc&)
    {
        LogErrorFmt("Bathymetry file - Not enough memory for the {} by {} heights of {}{}", nX, nY, file,
                    KeyNote(key));
        return std::nullopt;
    }
}

// Logs the first offending value and stops there. Coordinates are checked before heights, and each
// axis for its range before its spacing, so the spacing arithmetic works on finite numbers only.
bool CheckHeightmapValues(const HeightmapData& data, const std::string& source, const std::string& key)
{
    for (const Eigen::VectorXd* coords : {&data.xCoords, &data.yCoords})
    {
        const char axis = coords == &data.xCoords ? 'x' : 'y';
        const Eigen::Index n = coords->size();
        for (Eigen::Index i = 0; i < n; ++i)
        {
            // A NaN compares false with everything, so the negated test refuses it together with
            // infinities and values that are too large.
            if (!(std::fabs((*coords)[i]) <= kMaxHeightmapCoordinate))
            {
                LogErrorFmt("Bathymetry file - {} coordinate {} of {} is not a finite value within {} m{}",
                            axis, i + 1, source, kMaxHeightmapCoordinate, KeyNote(key));
                return false;
            }
        }
        // A single coordinate has no step to compare, so only its range is checked.
        if (n < 2)
        {
            continue;
        }
        // The grid is rebuilt from the first step, so every step must match it (to rounding).
        const double step = (*coords)[1] - (*coords)[0];
        // The first term scales with the step, the second with the rounding error of large
        // coordinates. For step 0.001 near 500000 they are 1e-9 and about 7e-9, so without the
        // second term plain rounding could fail an even axis.
        const double tolerance =
            1e-6 * step + 64 * std::numeric_limits<double>::epsilon() *
                              std::max(std::fabs((*coords)[0]), std::fabs((*coords)[n - 1]));
        for (Eigen::Index i = 1; i < n; ++i)
        {
            const double d = (*coords)[i] - (*coords)[i - 1];
            // A first step that is zero, negative or NaN fails on the first pass, so decreasing
            // and repeated coordinates are reported at place 2.
            if (!(step > 0.0) || !(std::fabs(d - step) <= tolerance))
            {
                LogErrorFmt(
                    "Bathymetry file - {} coordinates of {} are not increasing in even steps (at {}){}", axis,
                    source, i + 1, KeyNote(key));
                return false;
            }
        }
    }
    for (Eigen::Index r = 0; r < data.heights.rows(); ++r)
    {
        for (Eigen::Index c = 0; c < data.heights.cols(); ++c)
        {
            if (!(std::fabs(data.heights(r, c)) <= kMaxHeightmapHeight))
            {
                LogErrorFmt(
                    "Bathymetry file - Height in row {} column {} of {} is not a finite value within {} m{}",
                    r + 1, c + 1, source, kMaxHeightmapHeight, KeyNote(key));
                return false;
            }
        }
    }
    return true;
}

bool HeightmapWriterText(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                         const std::vector<float>& heights, const std::string& file)
{
    // A mismatch here comes from the calling code rather than from a file, hence the wording of
    // the message.
    if (!DimsMatch(xCoords, yCoords, heights))
    {
        LogErrorFmt("Internal error - heightmap dimensions do not match");
        return false;
    }
    return WriteHeightmapTextAs(xCoords, yCoords, heights, file, "Bathymetry");
}

// The message prefix is a parameter, so other owners of a height field can write the same layout.
// The coordinates must be evenly spaced, as anything past the first two of each axis is not
// written.
bool WriteHeightmapTextAs(const Eigen::VectorXd& xCoords, const Eigen::VectorXd& yCoords,
                          const std::vector<float>& heights, const std::string& file, const char* part)
{
    const auto nX = static_cast<std::size_t>(xCoords.size());
    const auto nY = static_cast<std::size_t>(yCoords.size());
    // Repeats the size test because this function can be called without DimsMatch; the lines below
    // read element 1 of both axes.
    if (nX < 2 || nY < 2 || heights.size() < 4 || heights.size() != nX * nY)
    {
        LogErrorFmt("{} - No entries to write", part);
        return false;
    }
    LogEntryFmt("{} - Writing to file {}", part, file);
    const bool bWritten = WriteOutputFile(file,
                                          {fmt::format("{} - Could not open {} for writing", part, file),
                                           fmt::format("{} - Could not write {}", part, file)},
                                          [&](std::ostream& out)
                                          {
                                              out << nX << ' ' << nY << '\n';
                                              out << xCoords[0] << ' ' << xCoords[1] - xCoords[0] << '\n';
                                              out << yCoords[0] << ' ' << yCoords[1] - yCoords[0] << '\n';
                                              out.precision(8);
                                              // Rows from the largest y down, as every reader takes them.
                                              for (std::size_t r = 0; r < nY; ++r)
                                              {
                                                  // The array holds the smallest y first, so its rows
                                                  // are taken from the end. With 4 columns and 3 rows
                                                  // the offsets are 8, 4 and 0.
                                                  const float* row = heights.data() + (nY - 1 - r) * nX;
                                                  for (std::size_t c = 0; c < nX; ++c)
                                                      out << row[c] << '\n';
                                              }
                                              return true;
                                          });
    if (!bWritten)
        return false;
    LogEntryFmt("{} - Finished writing {}", part, file);
    return true;
}

namespace math
{
// Turns a start and a step into the end point that linspace expects: start 10, step 2 and count 5
// end at 18.
Eigen::VectorXd linspaceStepLenEig(double start, double step, int count)
{
    const std::vector<double> v = linspace(start, start + step * (count - 1), count);
    // The map only refers to the local vector's memory; returning it as a VectorXd copies the
    // values before that vector is destroyed.
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}
} // namespace math

} // namespace talv
