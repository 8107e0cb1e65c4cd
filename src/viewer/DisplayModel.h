#pragma once
// The sonar vehicle's mesh for the world viewer: read from "UUV.stl" in the resources folder, else
// from a compiled-in model of that name, else built as a cylinder with a hemispherical nose.

#include "numerics/PhysicalTypes.h"
#include "targets/Triangle.h"

#include <vector>

namespace talv
{

namespace targets
{
class ModelReader;
}

class DisplayModel
{
public:
    const std::vector<targets::TriangleBasic>& Triangles() const { return m_Triangles; }
    /// Copies the triangles; an empty list is refused ("Display model given no triangles") and
    /// leaves the model unchanged.
    bool SetTriangles(const std::vector<targets::TriangleBasic>& triangles);

private:
    std::vector<targets::TriangleBasic> m_Triangles;
};

/// The vehicle: the model file turned -90 degrees about x ((x, y, z) becomes (x, z, -y)), or the
/// cylinder of the given length and radius when no model can be read.
DisplayModel CreateVehicleModel(const Length& length, const Length& radius);
/// The cylinder alone (hemispherical nose at +x, flat tail).
DisplayModel CreateVehicleModelOld(const Length& length, const Length& radius);
/// Reads the compiled-in "resources/UUV.stl"; false when there is none or it cannot be read.
bool VehicleModelFromResource(targets::ModelReader& reader);

} // namespace talv
