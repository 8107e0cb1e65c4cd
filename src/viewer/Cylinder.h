#pragma once
// Cylinder and pipe meshes around the x axis: the solid spans x from -L/2 to L/2 (caps extend
// beyond), the point at angle phi on a circle of radius r is (y, z) = (r sin phi, r cos phi). Every
// triangle's vertices run so that its normal points out of the solid.

#include "numerics/PhysicalTypes.h"
#include "targets/Triangle.h"

#include <cstdint>
#include <vector>

namespace talv
{

/// How one end is closed: a flat disc, a hemispherical cap; any other value leaves it open.
enum eCylinderEndType : int
{
    eCylinderEndFlat = 0,
    eCylinderEndHemi = 1,
};

/// Side, ends and caps; the first end type closes the +x end, the second the -x end. Refuses sizes
/// or a step that are not finite and positive with "Cylinder sizes must be positive": no triangles.
std::vector<targets::Triangle> CreateCylinder(const Length& radius, const Length& length, const Length& step,
                                              int firstEnd, int secondEnd);
/// A tube with annular ends; the inner radius must also lie below the outer.
std::vector<targets::Triangle> CreateCylinderPipe(const Length& innerRadius, const Length& outerRadius,
                                                  const Length& length, const Length& step);

// Building blocks: each writes its triangles at the running index, which it advances.
void CreateCylinderMiddle(double radius, double length, std::int64_t rows, std::int64_t segments,
                          std::uint64_t& index, std::vector<targets::Triangle>& out, bool inward);
void CylinderFlatEnds(std::uint64_t& index, std::vector<targets::Triangle>& out, double radius, double length,
                      int firstEnd, int secondEnd, std::int64_t rings, std::int64_t segments);
void CylinderHemiEnds(std::uint64_t& index, std::vector<targets::Triangle>& out, double radius, double length,
                      int firstEnd, int secondEnd, std::int64_t bands, std::int64_t segments);
void CreatePipeEnds(double innerRadius, double outerRadius, double length, std::int64_t segments,
                    std::uint64_t& index, std::vector<targets::Triangle>& out);
void CreateFlatEndAnnulusQuad(double r0, double r1, double x, double phi0, double phi1, std::uint64_t& index,
                              std::vector<targets::Triangle>& out, bool flip);

} // namespace talv
