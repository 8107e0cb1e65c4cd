#pragma once

// Sound-speed profile (cast) text files: the word "1D", the number of points N (at least 2),
// then N pairs of depth (m, positive down) and sound speed (m/s).

#include "numerics/PhysicalTypes.h"

#include <string>
#include <vector>

namespace talv
{

/// Reads a cast file into depths and speeds. On any failure the outputs are left as they were. The file
/// is read whole: one that ends before its count of points, or holds more, is refused, as are more than
/// Grid::kMaxSspDepths points, a negative depth, a depth not below the one after it and a speed of 0 or
/// less, each with the file and line.
bool ReadSSP(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds);

/// Same as ReadSSP.
bool ReadCast(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds);

} // namespace talv
