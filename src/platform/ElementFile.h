#pragma once
// The sonar element file: one user-placed element per line.

#include "core/DataWords.h"
#include "numerics/PhysicalTypes.h"

#include <Eigen/Core>

#include <string>
#include <vector>

namespace talv
{

namespace trans_user
{
/// One element of a user array: position relative to the array in the platform's axes (z down) before
/// the platform attitude is applied, and the element's own depression and bearing.
struct STransducer
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    Angle depression{0.0};
    Angle bearing{0.0};

    Eigen::Vector3d Position() const { return {x, y, z}; }
};
} // namespace trans_user

/// Reads a ".txt" element file: each line x, y, z (m), depression and bearing (degrees), separated by
/// white space or any of ( ) , [ ] { } ;, and nothing else. True when every line was read; on a bad line
/// false with the records before it kept. A file that is missing, empty or not ".txt" is refused; each
/// refusal names the file and `key`, the key that named it, when given. A file of more elements than
/// `bound` holds is refused by it, counted by its lines, before the list grows past the bound.
bool LoadArrayFile(const std::string& filename, std::vector<trans_user::STransducer>& elements,
                   const std::string& key = {}, const SEntryBound& bound = {});

} // namespace talv
