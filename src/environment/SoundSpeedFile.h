#pragma once

// Sound-speed profile (cast) text files: the word "1D", the number of points N (at least 2),
// then N pairs of depth (m, positive down) and sound speed (m/s).

#include "numerics/PhysicalTypes.h"

#include <string>
#include <vector>

namespace talv
{

/// Reads a cast file into depths and speeds. On any failure the outputs are left as they were.
/// A negative depth or a speed of 0 or less is refused with the file and line; the order and the
/// number of points are checked by Grid::SetSSP.
bool ReadSSP(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds);

/// Same as ReadSSP.
bool ReadCast(const std::string& fileName, std::vector<Length>& depths, std::vector<double>& speeds);

} // namespace talv
