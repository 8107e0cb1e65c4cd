#pragma once

// Plausibility tests of a loaded target's mesh: centred on its reference point, not unusually large,
// normals pointing outwards, standing clear of the sea floor. They never change the target and report
// nothing themselves; the caller words the warnings. All but the floating test work in the target
// frame on the facets as supplied (before subdivision). A missing target fails every test.

#include "numerics/PhysicalTypes.h"
#include "targets/Geometry.h"
#include "targets/Target.h"

#include <memory>
#include <vector>

namespace talv
{
class Environment;
}

namespace talv::targets
{

// Every extent (max - min) is at most the limit.
bool CheckLimitsSize(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax,
                     double limit);
// No extent of the supplied triangles exceeds the limit (m); true without triangles.
bool CheckTargetSize(const std::shared_ptr<Target>& target, double limit);
// More supplied triangles face away from their mean centre than not; true without triangles.
bool CheckTargetNormals(const std::shared_ptr<Target>& target);
// The target's lowest point lies more than 5 mm above the sea floor; gap gets the water depth minus
// that point's depth. False, gap untouched, without triangles or without an environment.
bool CheckTargetFloating(const std::shared_ptr<Target>& target,
                         const std::shared_ptr<Environment>& environment, Length& gap);
// The mesh surrounds the target's origin.
bool CheckTargetCenter(const std::shared_ptr<Target>& target);
// Centre, size (10 m) and normals.
bool CheckTargetGeometries(const std::shared_ptr<Target>& target);

// The list's limits enclose the origin strictly (or are all exactly 0); false for an empty list.
template <typename T> bool CheckCenters(std::vector<T> facets)
{
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    double zmin = 0.0;
    double zmax = 0.0;
    if (facets.empty() || !GetLimits(facets, xmin, xmax, ymin, ymax, zmin, zmax))
        return false;
    if (xmin == 0.0 && xmax == 0.0 && ymin == 0.0 && ymax == 0.0 && zmin == 0.0 && zmax == 0.0)
        return true;
    return xmin < 0.0 && 0.0 < xmax && ymin < 0.0 && 0.0 < ymax && zmin < 0.0 && 0.0 < zmax;
}

} // namespace talv::targets
