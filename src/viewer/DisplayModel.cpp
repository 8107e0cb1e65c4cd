/*
 * Builds the vehicle mesh, trying the model file, then the built-in resource, then a generated
 * cylinder. The first source that yields triangles wins, and they reach the DisplayModel through
 * SetTriangles.
 */
#include "viewer/DisplayModel.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Resources.h"
#include "numerics/Rotations.h"
#include "targets/ModelReader.h"
#include "viewer/Cylinder.h"

namespace talv
{

namespace
{

// CreateCylinder takes the radius first, the reverse of the order here. The hemisphere goes to the
// first end, +x.
std::vector<targets::TriangleBasic> CylinderTriangles(const Length& length, const Length& radius)
{
    std::vector<targets::TriangleBasic> out;
    for (const targets::Triangle& t :
         CreateCylinder(radius, length, Length(0.1), eCylinderEndHemi, eCylinderEndFlat))
        out.push_back(t.Basic());
    return out;
}

} // namespace

bool DisplayModel::SetTriangles(const std::vector<targets::TriangleBasic>& triangles)
{
    if (triangles.empty())
    {
        LogErrorFmt("Display model given no triangles");
        return false;
    }
    m_Triangles = triangles;
    return true;
}

// Bytes carry no file name, so the format is passed as "stl".
bool VehicleModelFromResource(targets::ModelReader& reader)
{
    const std::vector<unsigned char> bytes = LoadResource("resources/UUV.stl");
    if (bytes.empty())
        return false;
    return reader.ReadFileMemory(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "stl");
}

DisplayModel CreateVehicleModel(const Length& length, const Length& radius)
{
    std::vector<targets::TriangleBasic> triangles;
    targets::ModelReader reader;
    const std::string path = AppendFileToFolder(ResourceFolder(), "UUV.stl");
    bool bRead = false;
    {
        // Without the model the vehicle is drawn as a cylinder: why it was not read is a warning.
        const ErrorsAsWarnings optional;
        // The resource is tried only if the file cannot be read.
        bRead = reader.ReadFile(path, false) || VehicleModelFromResource(reader);
    }
    if (bRead)
    {
        // The model's up axis is its z; the display wants it along y.
        const Eigen::Matrix3d turn = math::RotationMatrixXRoll(Angle(-90.0));
        // A pure rotation keeps the vertex order valid, so the normals still point outwards.
        for (const targets::Triangle& t : reader.Triangles())
            triangles.push_back(targets::Triangle::MakeBasic(turn * t.P1(), turn * t.P2(), turn * t.P3()));
    }
    // Also catches a model that was read but holds no triangles.
    if (triangles.empty())
        triangles = CylinderTriangles(length, radius);
    DisplayModel model;
    // Sizes that CreateCylinder refuses leave the list empty; SetTriangles then logs an error and
    // the returned model has no triangles.
    model.SetTriangles(triangles);
    return model;
}

DisplayModel CreateVehicleModelOld(const Length& length, const Length& radius)
{
    DisplayModel model;
    model.SetTriangles(CylinderTriangles(length, radius));
    return model;
}

} // namespace talv
