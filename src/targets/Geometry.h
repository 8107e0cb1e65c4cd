#pragma once

// Geometry helpers over facet lists: extents, centroids, analytic ray intersections with a sphere
// and a finite cylinder, 2-D box tests, rectangle-to-triangle splitting and surface-of-revolution
// meshing. Everything works in the frame the caller's data is given in.

#include "targets/Edge.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <Eigen/Core>

#include <vector>

namespace talv
{
class Ray;
template <typename T> struct SBoundingBox;
} // namespace talv

namespace talv::targets
{

// Extents of a facet list: the minima start at the largest double and the maxima at its negative;
// an empty list returns false and leaves those values. Triangles give their vertices (computed in
// parallel), rectangles their corners, points and edges their centres.
bool GetLimits(const std::vector<Triangle>& tris, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax);
bool GetLimits(const std::vector<Rectangle>& rects, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax);
bool GetLimits(const std::vector<Point>& points, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax);
bool GetLimits(const std::vector<Edge>& edges, double& xmin, double& xmax, double& ymin, double& ymax,
               double& zmin, double& zmax);

// Largest distance of any vertex from the frame's origin; 0 for an empty list.
double GetBoundingSphereRadius(const std::vector<Triangle>& tris);
// Plain mean of the triangles' centres; the list must not be empty.
Eigen::Vector3d GetCentroid(const std::vector<Triangle>& tris);
// Area-weighted mean of the triangles' centres; zero for an empty list.
Eigen::Vector3d GetCentroidArea(const std::vector<Triangle>& tris);

// Sphere of the given radius about the frame's origin: the ray parameter of the first hit, 0 when
// the origin is inside, -1 for no hit.
double IntersectSphere(const Ray& ray, double radius);
// Cylinder about the z axis with caps at +-height/2: the distance (direction normalised) to the
// nearest hit, -1 for none. A ray starting inside gives a negative distance.
double IntersectCylinder(double radius, double height, const Ray& ray);

// Bounds inclusive.
bool PointInsideAABB(const Eigen::Vector2d& p, const SBoundingBox<double>& box);
bool LineSegmentIntersectAABB(const Eigen::Vector2d& p0, const Eigen::Vector2d& p1,
                              const SBoundingBox<double>& box);

// Two triangles (p1, p2, p3) and (p3, p4, p1) of the rectangle's corners, wound so that their
// normals agree with the rectangle's.
bool CreateTrisFromRect(const Rectangle& rect, Triangle& t1, Triangle& t2);
// Rectangle i gives the triangles 2i and 2i + 1 of the output.
bool CreateTrisFromRects(const std::vector<Rectangle>& rects, std::vector<Triangle>& out);

// Meshes the surface of revolution about the z axis of the outline (radii[s], heights[s]) into
// triangles appended to out, with `meridians` meridians (the first and last coincide). False with
// fewer than two outline points or fewer heights than radii.
bool InitTargetMeshOutline(const std::vector<double>& radii, const std::vector<double>& heights,
                           std::vector<Triangle>& out, int meridians);
// The same into rectangles, replacing the contents of out, on 121 fixed meridians 3 degrees apart;
// the meridian count is not used.
bool InitTargetMeshOutline(const std::vector<double>& radii, const std::vector<double>& heights,
                           std::vector<Rectangle>& out, int meridians);

} // namespace talv::targets
