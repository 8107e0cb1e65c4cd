/*
 * Collects a target's geometry as plain coordinates and writes it as one JSON document. The
 * InitGeometry forms each replace their own list and leave the other two, so a target may mix
 * points, rectangles and triangles. ShowLoop opens the file and lets WriteJson stream the text by
 * hand; the JSON library serves just to quote the name. The name, file name and lists persist
 * between calls, so they must be set before ShowLoop.
 */
#include "viewer/DisplayJSON.h"

#include "core/Logger.h"
#include "core/OutputFile.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

// This library sits below the targets library: the facets are read through their inline accessors
// only, and copied into plain coordinates.

namespace talv::targets
{

namespace
{

// JSON has no notation for NaN or infinity, so null keeps the document parseable. Finite values
// use the precision already set on the stream.
void WriteNumber(std::ostream& out, double v)
{
    if (std::isfinite(v))
        out << v;
    else
        out << "null";
}

void WriteVector(std::ostream& out, const Eigen::Vector3d& p)
{
    out << '[';
    WriteNumber(out, p.x());
    out << ',';
    WriteNumber(out, p.y());
    out << ',';
    WriteNumber(out, p.z());
    out << ']';
}

// Writes a nested array, such as [[0,0,0],[1,0,0],[0,1,0]] for a triangle. N comes from the array
// type, so rectangles with 4 corners share the code.
template <std::size_t N> void WriteCorners(std::ostream& out, const std::array<Eigen::Vector3d, N>& corners)
{
    out << '[';
    for (std::size_t k = 0; k < N; ++k)
    {
        if (k > 0)
            out << ',';
        WriteVector(out, corners[k]);
    }
    out << ']';
}

// Lines of a list, four blanks in, a comma after all but the last.
template <typename T, typename Write>
void WriteList(std::ostream& out, const std::vector<T>& list, Write write)
{
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        out << "    ";
        write(out, list[i]);
        out << (i + 1 < list.size() ? ",\n" : "\n");
    }
}

} // namespace

bool DisplayJSON::InitGeometry(const std::vector<Point>& points)
{
    m_Points.clear();
    m_Points.reserve(points.size());
    for (const Point& p : points)
        m_Points.push_back(p.Center());
    return true;
}

// Stores four corners from the centre and half of each edge vector. Centre 0 with V1 = (2,0,0) and
// V2 = (0,2,0) gives (-1,-1,0), (1,-1,0), (1,1,0), (-1,1,0): neighbours follow each other round
// the outline, which the reader of the file can rely on.
bool DisplayJSON::InitGeometry(const std::vector<Rectangle>& rectangles)
{
    m_Rectangles.clear();
    m_Rectangles.reserve(rectangles.size());
    for (const Rectangle& r : rectangles)
    {
        const Eigen::Vector3d c = r.Center();
        const Eigen::Vector3d h1 = r.V1() / 2.0;
        const Eigen::Vector3d h2 = r.V2() / 2.0;
        m_Rectangles.push_back({c - h1 - h2, c + h1 - h2, c + h1 + h2, c - h1 + h2});
    }
    return true;
}

bool DisplayJSON::InitGeometry(const std::vector<Triangle>& triangles)
{
    m_Triangles.clear();
    m_Triangles.reserve(triangles.size());
    for (const Triangle& t : triangles)
        m_Triangles.push_back({t.P1(), t.P2(), t.P3()});
    return true;
}

bool DisplayJSON::SetName(std::string name)
{
    m_Name = std::move(name);
    return true;
}

bool DisplayJSON::SetFilename(std::string filename)
{
    m_Filename = std::move(filename);
    return true;
}

bool DisplayJSON::ShowLoop()
{
    return WriteOutputFile(m_Filename,
                           {fmt::format("Display JSON - Could not open output file {}", m_Filename),
                            fmt::format("Display JSON - Could not write output file {}", m_Filename)},
                           [this](std::ostream& out) { return WriteJson(out); });
}

bool DisplayJSON::WriteJson(std::ostream& out) const
{
    // A name that is not valid UTF-8 has its bad bytes replaced rather than refused.
    const std::string name =
        nlohmann::json(m_Name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out << "{\n";
    out << " \"target\":\n";
    out << " {\n";
    // The dumped name already carries its quotes and escapes, so none are added here.
    out << "  \"name\": " << name << ",\n";
    // The count is written even when it is 0, while the array is left out then.
    out << "  \"numtris\": " << m_Triangles.size() << ",\n";
    if (!m_Triangles.empty())
    {
        out << "  \"triangles\":\n";
        out << "  [\n";
        WriteList(out, m_Triangles, [](std::ostream& o, const auto& t) { WriteCorners(o, t); });
        out << "  ],\n";
    }
    out << "  \"numrects\": " << m_Rectangles.size() << ",\n";
    if (!m_Rectangles.empty())
    {
        out << "  \"rectangles\":\n";
        out << "  [\n";
        WriteList(out, m_Rectangles, [](std::ostream& o, const auto& r) { WriteCorners(o, r); });
        // The comma is right in either case, because the rectangle or point count always follows.
        out << "  ],\n";
    }
    // The points close the object, and JSON forbids a trailing comma: the count ends without one
    // when no array follows it.
    if (m_Points.empty())
    {
        out << "  \"numpoints\": 0\n";
    }
    else
    {
        out << "  \"numpoints\": " << m_Points.size() << ",\n";
        out << "  \"points\":\n";
        out << "  [\n";
        WriteList(out, m_Points, [](std::ostream& o, const Eigen::Vector3d& p) { WriteVector(o, p); });
        out << "  ]\n";
    }
    out << " }\n";
    out << "}\n";
    return true;
}

} // namespace talv::targets
