#include "targets/ModelReader.h"

#include "config/UserConfig.h"
#include "support/LogCapture.h"
#include "support/ModelFiles.h"
#include "support/OrdinaryUser.h"
#include "support/TempFolder.h"
#include "targets/Subdivision.h"
#include "targets/TargetModel3D.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace talv::targets
{
namespace
{

using Eigen::Vector3d;

// A unit cube from (0, 0, 0) to (1, 1, 1) as drawn in a Y-up modelling tool, twelve triangles wound
// counter-clockwise seen from outside.
const char* kCubeObj = R"(# cube
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
v 1 1 1
v 0 1 1
f 1 4 3
f 1 3 2
f 5 6 7
f 5 7 8
f 1 2 6
f 1 6 5
f 4 8 7
f 4 7 3
f 1 5 8
f 1 8 4
f 2 3 7
f 2 7 6
)";

// A tetrahedron with a right-angled corner at the origin and legs of 1 m along the axes.
const char* kTetraStl = R"(solid tetra
facet normal 0 0 -1
 outer loop
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
 endloop
endfacet
facet normal 0 -1 0
 outer loop
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 0 1
 endloop
endfacet
facet normal -1 0 0
 outer loop
  vertex 0 0 0
  vertex 0 0 1
  vertex 0 1 0
 endloop
endfacet
facet normal 0.57735 0.57735 0.57735
 outer loop
  vertex 1 0 0
  vertex 0 1 0
  vertex 0 0 1
 endloop
endfacet
endsolid tetra
)";

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) under two nested nodes: the child scales by 2 and
// moves 5 m along z, its parent moves 10 m along x. The file declares z as its up axis.
const char* kNestedDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries>
    <geometry id="tri" name="tri">
      <mesh>
        <source id="tri-pos">
          <float_array id="tri-pos-array" count="9">0 0 0 1 0 0 0 1 0</float_array>
          <technique_common>
            <accessor source="#tri-pos-array" count="3" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/><p>0 1 2</p></triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="parent"><matrix>1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
        <node id="child"><matrix>2 0 0 0 0 2 0 0 0 0 2 5 0 0 0 1</matrix>
          <instance_geometry url="#tri"/>
        </node>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";

// Volume enclosed by a closed triangle mesh with outward windings (divergence theorem).
double Volume(const std::vector<Triangle>& tris)
{
    double v = 0.0;
    for (const Triangle& t : tris)
        v += t.P1().dot(t.P2().cross(t.P3())) / 6.0;
    return v;
}

bool HasVertex(const std::vector<Triangle>& tris, const Vector3d& p)
{
    for (const Triangle& t : tris)
        for (const Vector3d& v : {t.P1(), t.P2(), t.P3()})
            if ((v - p).norm() < 1e-9)
                return true;
    return false;
}

TEST(ModelReader, StlTetrahedronKeepsItsFrame)
{
    test::TempFolder folder;
    const std::string path = folder.Write("tetra.stl", kTetraStl);
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFile(path, false));
    ASSERT_EQ(reader.NumTris(), 4u);
    const auto tris = reader.Triangles();
    // Closed, outward, and 1/6 m^3; a vertex on +z stays on +z (no turn for STL).
    EXPECT_NEAR(Volume(tris), 1.0 / 6.0, 1e-9);
    EXPECT_TRUE(HasVertex(tris, Vector3d(0, 0, 1)));
    // The last facet read comes first.
    EXPECT_NEAR(tris[0].Normal().dot(Vector3d(1, 1, 1).normalized()), 1.0, 1e-9);
    EXPECT_NEAR(tris[3].Normal().z(), -1.0, 1e-9);
}

TEST(ModelReader, ObjCubeIsTurnedUpright)
{
    // The turn follows the format the importer read, not the name: OBJ text named without its extension
    // ("cube", "cube.model", read by its content) is turned as "cube.obj" is.
    test::TempFolder folder;
    for (const std::string name : {"cube.obj", "CUBE.OBJ", "cube", "cube.model"})
    {
        const std::string path = folder.Write(name, kCubeObj);
        ModelReader reader;
        ASSERT_TRUE(reader.ReadFile(path, false)) << name;
        ASSERT_EQ(reader.NumTris(), 12u);
        const auto tris = reader.Triangles();
        EXPECT_NEAR(Volume(tris), 1.0, 1e-9);
        // (x, y, z) becomes (x, -z, y): the corner (1, 1, 1) goes to (1, -1, 1), (0, 0, 1) to
        // (0, -1, 0).
        EXPECT_TRUE(HasVertex(tris, Vector3d(1, -1, 1))) << name;
        EXPECT_TRUE(HasVertex(tris, Vector3d(0, -1, 0))) << name;
        EXPECT_FALSE(HasVertex(tris, Vector3d(1, 1, 1))) << name;
    }
}

TEST(ModelReader, StlTextWithoutItsExtensionKeepsItsFrame)
{
    test::TempFolder folder;
    // STL text under a name without an extension keeps its frame, as "tetra.stl" does.
    const std::string path = folder.Write("tetra", kTetraStl);
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFile(path, false));
    EXPECT_TRUE(HasVertex(reader.Triangles(), Vector3d(0, 0, 1)));
}

TEST(ModelReader, NodeTransformationsAccumulate)
{
    // Parent times child: (x, y, z) -> (2x + 10, 2y, 2z + 5). The importer takes the z-up file to
    // y-up and the upright turn of the Collada format takes it back, so the vertices come out in the
    // file's own frame.
    test::TempFolder folder;
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFile(folder.Write("nested.dae", kNestedDae), false));
    ASSERT_EQ(reader.NumTris(), 1u);
    const auto tris = reader.Triangles();
    EXPECT_TRUE(HasVertex(tris, Vector3d(10, 0, 5)));
    EXPECT_TRUE(HasVertex(tris, Vector3d(12, 0, 5)));
    EXPECT_TRUE(HasVertex(tris, Vector3d(10, 2, 5)));
    EXPECT_NEAR(tris[0].Normal().z(), 1.0, 1e-9);
    EXPECT_NEAR(tris[0].Area(), 2.0, 1e-9);
}

TEST(ModelReader, WindingFollowsTheVertexNormals)
{
    // One triangle wound toward +z, with vertex normals toward -z: its second and third vertices
    // are exchanged. The same triangle with normals toward +z is kept.
    const std::string body = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    test::TempFolder folder;
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFile(folder.Write("against.obj", body + "vn 0 0 -1\nf 1//1 2//1 3//1\n"), false));
    ASSERT_EQ(reader.NumTris(), 1u);
    std::vector<Vector3d> p1, p2, p3;
    ASSERT_TRUE(reader.GetTriPoints(p1, p2, p3));
    // Turned upright: (1, 0, 0) stays, (0, 1, 0) becomes (0, 0, 1).
    EXPECT_TRUE(p2[0].isApprox(Vector3d(0, 0, 1)));
    EXPECT_TRUE(p3[0].isApprox(Vector3d(1, 0, 0)));

    ASSERT_TRUE(reader.ReadFile(folder.Write("along.obj", body + "vn 0 0 1\nf 1//1 2//1 3//1\n"), false));
    ASSERT_TRUE(reader.GetTriPoints(p1, p2, p3));
    EXPECT_TRUE(p2[0].isApprox(Vector3d(1, 0, 0)));
    EXPECT_TRUE(p3[0].isApprox(Vector3d(0, 0, 1)));

    Triangle t({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(reader.CheckTriOrdering(t, Vector3d(0, 0, -1), Vector3d(0, 0, -1), Vector3d(0, 0, -1)));
    EXPECT_EQ(t.P2(), Vector3d(0, 1, 0));
    EXPECT_NEAR(t.Normal().z(), -1.0, 1e-12);
}

TEST(ModelReader, SecondReadComesFromTheCache)
{
    test::TempFolder folder;
    folder.Write("cached.stl", kTetraStl);
    const std::string absolute = (folder.path() / "cached.stl").string();
    ModelReader first;
    ASSERT_TRUE(first.ReadFile(absolute, false));
    EXPECT_TRUE(g_Cache.Contains(absolute));

    // Changing the file on disk does not matter any more: the cached lists are reused.
    folder.Write("cached.stl", "not a model");
    test::ScopedWorkingFolder cwd(folder.path());
    ModelReader second;
    {
        test::LogCapture reused;
        ASSERT_TRUE(second.ReadFile("cached.stl", false));
        EXPECT_TRUE(reused.Has(eLogType::Normal, absolute + " found in cache - reusing"));
    }
    EXPECT_EQ(second.NumTris(), 4u);
    std::vector<Vector3d> a1, a2, a3, b1, b2, b3;
    first.GetTriPoints(a1, a2, a3);
    second.GetTriPoints(b1, b2, b3);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a3, b3);

    // "./cached.stl" is another text, so another entry: it is read and fails.
    test::LogCapture log;
    EXPECT_FALSE(second.ReadFile("./cached.stl", false));
    EXPECT_EQ(second.NumTris(), 0u);
}

TEST(ModelReader, ConcurrentReadersShareTheCache)
{
    test::TempFolder folder;
    const std::string path = folder.Write("shared.obj", kCubeObj);
    std::vector<std::uint64_t> counts(6, 0);
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    // Every reader is built before any reads, so the reads themselves are what runs side by side.
    std::latch built(static_cast<std::ptrdiff_t>(counts.size()));
    for (std::size_t i = 0; i < counts.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                ModelReader reader;
                built.arrive_and_wait();
                if (reader.ReadFile(path, false))
                    counts[i] = reader.NumTris();
            });
    for (std::thread& t : threads)
        t.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(counts, std::vector<std::uint64_t>(6, 12));
}

TEST(ModelReader, BadFiles)
{
    test::TempFolder folder;
    test::LogCapture log;
    ModelReader reader;
    const std::string missing = folder / "missing.obj";
    EXPECT_FALSE(reader.ReadFile(missing, false));
    EXPECT_TRUE(log.HasError("3D model file " + missing + " does not exist"));
    const std::size_t before = log.Size();
    EXPECT_FALSE(reader.ReadFile(missing, true));
    EXPECT_EQ(log.Size(), before);

    // Each refusal quotes the name and says why; the key that named the file follows it.
    reader.SetSourceKey("targets.hull.filename");
    for (const auto& [name, content, why] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"empty.stl", "", "the file is empty"},
             {"text.xyz", "hello", "no model the importer reads is in it"},
             {"text.stl", "hello", "no model the importer reads is in it"}})
    {
        const std::string path = folder.Write(name, content);
        EXPECT_FALSE(reader.ReadFile(path, false)) << name;
        EXPECT_TRUE(log.HasError("Model reader - Error parsing \"" + path + "\": " + why +
                                 " (targets.hull.filename)"))
            << name;
        EXPECT_EQ(reader.NumTris(), 0u);
        EXPECT_FALSE(g_Cache.Contains(path));
    }

    // A folder or a pipe exists but is no model file (reading a pipe could block).
    const std::string sub = folder / "sub.obj";
    std::filesystem::create_directory(sub);
    EXPECT_FALSE(reader.ReadFile(sub, false));
    EXPECT_TRUE(log.HasError("Model reader - Error parsing \"" + sub +
                             "\": it is a folder, not a model file (targets.hull.filename)"));
    const std::string fifo = folder / "pipe.stl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(reader.ReadFile(fifo, false));
    EXPECT_TRUE(log.HasError(
        "Model reader - Error parsing \"" + fifo +
        "\": it is not a regular file (a pipe or a device is not read) (targets.hull.filename)"));

    // A file larger than the bound is refused before it is read (a sparse file: no disk used).
    const std::string huge = folder / "huge.stl";
    {
        std::ofstream(huge).put('x');
    }
    std::filesystem::resize_file(huge, kMaxModelFileBytes + 1);
    EXPECT_FALSE(reader.ReadFile(huge, false));
    EXPECT_EQ(log.Count(eLogType::Error, "Model reader - " + huge + " is too large"), 1);
}

// A model cut short is refused whole, naming the file, what is missing and the key, from a file and
// from memory alike; the importer alone would take the facets before the cut.
TEST(ModelReader, ModelsCutShortAreRefused)
{
    test::TempFolder folder;
    test::LogCapture log;
    const std::string tetra = kTetraStl;
    ASSERT_EQ(tetra.size(), 424u);
    // Two binary triangles: 80 bytes of header, the count, 50 bytes per triangle.
    std::string binary(80, ' ');
    const std::uint32_t two = 2;
    binary.append(reinterpret_cast<const char*>(&two), 4);
    for (int t = 0; t < 2; ++t)
    {
        const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, float(t)};
        binary.append(reinterpret_cast<const char*>(facet), sizeof(facet));
        binary.append(2, '\0');
    }
    ASSERT_EQ(binary.size(), 184u);
    // A binary STL may begin its header with "solid" too: its size, that of its count, tells it apart.
    const std::string solidBinary = "solid made by a CAD export" + binary.substr(26);
    struct SRow
    {
        const char* m_Name;
        std::string m_Content;
        std::uint64_t m_Triangles; // read when whole
        std::string m_Words;       // the refusal after "is cut short: "; empty when whole
    };
    const SRow rows[] = {
        {"whole.stl", tetra, 4, ""},
        // Half its bytes: the cut falls in "facet normal" of the third facet, on line 16.
        {"half.stl", tetra.substr(0, 212), 0,
         "a text STL ends with an \"endsolid\" line, and this one ends at line 16 (3 facets begun, 2 ended)"},
        // Cut after the last facet: every facet whole, the solid not ended.
        {"noend.stl", tetra.substr(0, tetra.find("endsolid")), 0,
         "a text STL ends with an \"endsolid\" line, and this one ends at line 29 (4 facets begun, 4 ended)"},
        {"whole-binary.stl", binary, 2, ""},
        {"solid-binary.stl", solidBinary, 2, ""},
        {"cut-binary.stl", binary.substr(0, 84 + 75), 0,
         "a binary STL of 2 triangles is 184 bytes long, and this one holds 159"},
    };
    for (const SRow& row : rows)
    {
        SCOPED_TRACE(row.m_Name);
        const std::string path = folder.Write(row.m_Name, row.m_Content);
        ModelReader file;
        file.SetSourceKey("targets.hull.filename");
        ModelReader memory;
        const bool fromMemory = memory.ReadFileMemory(
            std::vector<std::uint8_t>(row.m_Content.begin(), row.m_Content.end()), "stl");
        EXPECT_EQ(file.ReadFile(path, false), row.m_Words.empty());
        EXPECT_EQ(fromMemory, row.m_Words.empty());
        EXPECT_EQ(file.NumTris(), row.m_Triangles);
        EXPECT_EQ(memory.NumTris(), row.m_Triangles);
        if (row.m_Words.empty())
            continue;
        EXPECT_TRUE(log.HasError("Model reader - \"" + path + "\" is cut short: " + row.m_Words +
                                 " (targets.hull.filename)"));
        EXPECT_TRUE(log.HasError("Model reader - The model data is cut short: " + row.m_Words));
        EXPECT_FALSE(g_Cache.Contains(path));
    }
}

// An OBJ vertex is wholly numbers, as in every data file: a unit after a number, or a vertex short of
// its three numbers, refuses the model with its line (the importer alone would take "1m" as 1).
TEST(ModelReader, ObjVerticesAreWholeNumbers)
{
    test::TempFolder folder;
    test::LogCapture log;
    const std::string faces = "f 1 2 3\n";
    const char* vertex = "a vertex line \"v\" holds three numbers, x, y and z";
    const std::pair<std::string, std::string> rows[] = {
        {"v 0 0 0\nv 1 1m 0\nv 0 1 0\n" + faces,
         "line 2: \"1m\" is not a number: \"m\" follows the number (a unit or other text is not read); " +
             std::string(vertex)},
        {"# cube\r\rv 0 0 0\rv 1 0 0\rv 0 1\r" + faces, "line 5: " + std::string(vertex) + ", not 2"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1x\n" + faces,
         "line 4: \"1x\" is not a number: \"x\" follows the number (a unit or other text is not read); a "
         "normal line \"vn\" holds three numbers"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0 0 0\n" + faces,
         "line 4: a texture line \"vt\" holds one to three numbers, not 4"},
    };
    int n = 0;
    for (const auto& [text, fault] : rows)
    {
        SCOPED_TRACE(text);
        const std::string path = folder.Write("m" + std::to_string(++n) + ".obj", text);
        ModelReader file;
        file.SetSourceKey("targets.hull.filename");
        EXPECT_FALSE(file.ReadFile(path, false));
        EXPECT_EQ(file.NumTris(), 0u);
        EXPECT_TRUE(log.HasError("Model reader - Error parsing \"" + path + "\" at " + fault +
                                 " (targets.hull.filename)"));
        ModelReader memory;
        EXPECT_FALSE(memory.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "obj"));
        EXPECT_TRUE(log.HasError("Model reader - Error parsing data at " + fault));
    }
    // Four numbers (a weight) and six (a colour) after "v" are whole vertices.
    const std::string colours = "v 0 0 0 1\nv 1 0 0 0.5 0.5 0.5\nv 0 1 0\n" + faces;
    ModelReader reader;
    EXPECT_TRUE(reader.ReadFile(folder.Write("colours.obj", colours), false));
    EXPECT_EQ(reader.NumTris(), 1u);
}

// A model file the user may not read is said with the system's reason, as every data file is. The
// administrator reads every file, so the reads are made as an ordinary user (the user nobody when the
// tests run as the administrator), in a child working in the folder; the model beside it that everyone
// may read is read there, so the refusal is the closed file's own.
TEST(ModelReader, AModelThatMayNotBeReadSaysWhy)
{
    test::TempFolder folder;
    folder.Write("open.obj", kCubeObj);
    std::filesystem::permissions(folder.Write("closed.obj", kCubeObj), std::filesystem::perms::none);
    const std::string differs = test::CheckAsOrdinaryUser(
        folder.path(),
        []() -> std::string
        {
            test::LogCapture log;
            if (!ModelReader().ReadFile("open.obj", false))
                return "the model everyone may read was not read";
            ModelReader reader;
            reader.SetSourceKey("targets.hull.filename");
            if (reader.ReadFile("closed.obj", false) || reader.NumTris() != 0)
                return "the closed model was read";
            const std::vector<std::string> expected{
                "Model reader - could not open closed.obj: permission denied (targets.hull.filename)"};
            if (log.Texts(eLogType::Error) != expected)
            {
                std::string said = "the errors were:";
                for (const std::string& text : log.Texts(eLogType::Error))
                    said += "\n" + text;
                return said;
            }
            return "";
        });
    EXPECT_EQ(differs, "");
}

TEST(ModelReader, FromMemory)
{
    const std::string text(kTetraStl);
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "stl"));
    EXPECT_EQ(reader.NumTris(), 4u);
    EXPECT_NEAR(Volume(reader.Triangles()), 1.0 / 6.0, 1e-9);

    const std::string cube(kCubeObj);
    ASSERT_TRUE(reader.ReadFileMemory(std::vector<std::uint8_t>(cube.begin(), cube.end()), "obj"));
    EXPECT_TRUE(HasVertex(reader.Triangles(), Vector3d(1, -1, 1)));

    test::LogCapture log;
    EXPECT_FALSE(reader.ReadFileMemory({}, "stl"));
    EXPECT_TRUE(log.HasError("3D model file data is empty"));
    EXPECT_FALSE(reader.ReadFileMemory({1, 2, 3, 4}, "xyz"));
    EXPECT_TRUE(log.HasError("Model reader - Error parsing data"));
    EXPECT_EQ(reader.NumTris(), 0u);
}

TEST(ModelReader, PlyHeadersWithoutTheirEndAreRefused)
{
    // Assimp's PLY importer never returned from a header without an "end_header" line.
    const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
    const std::string data = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"good", head + "end_header\n" + data, true},
        {"crlf", head + "end_header\r\n" + data, true},
        {"indented", head + " \tend_header\n" + data, true},
        {"missing", head + data, false},
        {"header only", head, false},
        {"glued", head + "end_headerX\n" + data, false},
        {"in a comment", head + "comment end_header\n" + data, false},
        {"cut short", head + "end_heade", false},
        // Separators the importer does not take around the keyword.
        {"vertical tab after", head + "end_header\v" + data, false},
        {"carriage return before", head + "\rend_header\n" + data, false},
    };
    test::TempFolder folder;
    test::LogCapture log;
    for (const Case& c : cases)
    {
        ModelReader memory;
        EXPECT_EQ(memory.ReadFileMemory(std::vector<std::uint8_t>(c.text.begin(), c.text.end()), "ply"), c.ok)
            << c.name;
        EXPECT_EQ(memory.NumTris(), c.ok ? 1u : 0u) << c.name;
        // As a ".ply" file, and under an extension no importer claims (chosen by content).
        for (const char* ext : {".ply", ".xyz"})
        {
            const std::string path = folder.Write(std::string(c.name) + ext, c.text);
            ModelReader file;
            EXPECT_EQ(file.ReadFile(path, false), c.ok) << c.name << ext;
            EXPECT_EQ(log.Count(eLogType::Error, "Model reader - Error parsing \"" + path + "\"") == 1, !c.ok)
                << c.name << ext;
        }
    }
}

TEST(ModelReader, VerticesThatAreNotFiniteAreRefused)
{
    test::TempFolder folder;
    test::LogCapture log;
    // The first vertex as NaN or infinity: refused by the rule of every data file, with its line.
    for (const char* x : {"nan", "inf"})
    {
        const std::string text = std::string("v ") + x + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        const std::string said =
            std::string(" at line 1: \"") + x +
            "\" is not a finite number; a vertex line \"v\" holds three numbers, x, y and z";
        ModelReader memory;
        EXPECT_FALSE(memory.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "obj")) << x;
        EXPECT_TRUE(log.HasError("Model reader - Error parsing data" + said)) << x;
        const std::string path = folder.Write(std::string("v") + x + ".obj", text);
        ModelReader file;
        EXPECT_FALSE(file.ReadFile(path, false)) << x;
        EXPECT_TRUE(log.HasError("Model reader - Error parsing \"" + path + "\"" + said)) << x;
        EXPECT_FALSE(g_Cache.Contains(path)) << x;
    }
    // A number beyond single precision is said once the vertices are read.
    for (const char* x : {"-1e39"})
    {
        const std::string text = std::string("v ") + x + " 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        ModelReader memory;
        EXPECT_FALSE(memory.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "obj")) << x;
        EXPECT_EQ(memory.NumTris(), 0u) << x;
        const std::string path = folder.Write(std::string("v") + x + ".obj", text);
        ModelReader file;
        EXPECT_FALSE(file.ReadFile(path, false)) << x;
        EXPECT_TRUE(log.HasError("Model reader - " + path + " holds a vertex that is not a finite number"))
            << x;
        EXPECT_FALSE(g_Cache.Contains(path)) << x;
        // The key that named the file follows the refusal.
        ModelReader keyed;
        keyed.SetSourceKey("targets.hull.filename");
        EXPECT_FALSE(keyed.ReadFile(path, false)) << x;
        EXPECT_TRUE(log.HasError("Model reader - " + path +
                                 " holds a vertex that is not a finite number (targets.hull.filename)"))
            << x;
    }
    EXPECT_EQ(log.Count(eLogType::Error, "Model reader - data holds a vertex that is not a finite number"),
              1);
}

TEST(ModelReader, FuzzSeeds)
{
    // The seeds of the model reader's fuzz target: a hint byte, then the model.
    const std::string folder = std::string(TALV_SOURCE_DIR) + "/fuzz/corpus/model_reader/";
    const std::vector<std::string> hints{"stl", "obj", "ply", "off", "dae", "3ds"};
    struct Case
    {
        std::string file;
        bool ok;
        std::uint64_t triangles;
    };
    test::LogCapture log;
    for (const Case& c :
         {Case{"triangle_stl.bin", true, 1}, Case{"tetra_obj.bin", true, 4},
          Case{"triangle_ply.bin", true, 1}, Case{"binary_stl.bin", true, 1}, Case{"nested_dae.bin", true, 1},
          Case{"short_binary_stl.bin", false, 0}, Case{"ply_header_never_ends.bin", false, 0},
          Case{"cut_text_stl.bin", false, 0},
          // The importer leaked on this one, and crashed on the next: both stay
          // in the child process that reads the model.
          Case{"stl_bad_vertex_leaks_in_importer.bin", false, 0},
          Case{"dae_importer_null_access.bin", false, 0}})
    {
        const std::string bytes = test::ReadAll(folder + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const std::vector<std::uint8_t> model(bytes.begin() + 1, bytes.end());
        ModelReader reader;
        EXPECT_EQ(reader.ReadFileMemory(model, hints[std::uint8_t(bytes[0]) % hints.size()]), c.ok) << c.file;
        EXPECT_EQ(reader.NumTris(), c.triangles) << c.file;
    }
}

TEST(ModelReader, AFailedInternalCheckOfTheImporterFailsTheRead)
{
    // A PLY whose faces make the importer's triangulation fail one of its internal checks, which
    // would abort the process: the reader's child ends by the abort, said as that signal.
    const std::string bytes = test::ReadAll(std::string(TALV_SOURCE_DIR) +
                                            "/fuzz/corpus/model_reader/ply_failed_internal_check.bin");
    ASSERT_GT(bytes.size(), 1u);
    test::LogCapture log;
    ModelReader reader;
    EXPECT_FALSE(reader.ReadFileMemory(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()), "ply"));
    EXPECT_TRUE(log.HasError("Model reader - Reading data was ended by signal 6 (Aborted)"));
    EXPECT_EQ(reader.NumTris(), 0u);
    // The same reader still reads a good model.
    const std::string text(kTetraStl);
    EXPECT_TRUE(reader.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "stl"));
    EXPECT_EQ(reader.NumTris(), 4u);
}

// The reader's child sends the model's counts before its facets: the cost check sees the triangles and the
// scattering triangles subdivision will make of them, and may refuse the facets before they are taken.
TEST(ModelReader, TheCountsComeFirstAndMayRefuseTheFacets)
{
    test::TempFolder folder;
    // Eight right triangles with legs of 0.1 m: the hypotenuse of 0.141 m needs two halvings to reach
    // 0.05 m, so each becomes 4 x 4 = 16 pieces, 128 in all.
    const std::string path = folder / "plate.stl";
    ASSERT_TRUE(test::WritePlateStl(path, 2, 2, 0.1f));
    std::vector<std::pair<SModelCounts, bool>> seen;
    bool admit = false;
    const Subdivision rule(0.05, true);
    SModelCost cost;
    cost.m_Pieces = [rule](const Vector3d& p1, const Vector3d& p2, const Vector3d& p3) {
        return rule.Pieces(std::max({(p2 - p1).norm(), (p3 - p2).norm(), (p1 - p3).norm()}));
    };
    cost.m_Admit = [&](const SModelCounts& counts, bool cached, const os::SMemoryBudget&)
    {
        seen.emplace_back(counts, cached);
        return admit;
    };
    test::LogCapture log;
    ModelReader reader;
    reader.SetCost(cost);
    EXPECT_FALSE(reader.ReadFile(path, false));
    EXPECT_EQ(reader.NumTris(), 0u);
    EXPECT_EQ(log.Count(eLogType::Error), 0) << "the check itself says why it refuses";
    admit = true;
    EXPECT_TRUE(reader.ReadFile(path, false));
    EXPECT_EQ(reader.NumTris(), 8u);
    // Read again from the cache: checked again, as cached.
    ModelReader again;
    again.SetCost(cost);
    EXPECT_TRUE(again.ReadFile(path, false));
    ASSERT_EQ(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ(seen[i].first.m_Triangles, 8u) << i;
        EXPECT_EQ(seen[i].first.m_Points, 0u) << i;
        EXPECT_EQ(seen[i].first.m_Pieces, 128u) << i;
        EXPECT_EQ(seen[i].second, i == 2) << i;
    }
}

// A model whose figure exceeds the budget is refused naming its counts, the figure and the limit that
// binds; the figure grows with the scattering triangles and the occlusion scene, and a model in the cache
// already costs less than a new one.
TEST(TargetModel3D, AModelBeyondTheBudgetIsRefusedWithItsFigure)
{
    TargetModel3D target;
    const os::SMemoryBudget budget{std::uint64_t(1) << 20, os::eMemoryBound::Physical, ""};
    test::LogCapture log;
    EXPECT_TRUE(target.ModelFits({10, 0, 10}, false, budget));
    EXPECT_FALSE(target.ModelFits({1'000'000, 0, 4'000'000}, false, budget));
    ASSERT_EQ(log.Count(eLogType::Error), 1);
    const std::string text = log.Texts(eLogType::Error).front();
    EXPECT_EQ(
        text.rfind("Target model 3D - The 1,000,000 triangles of Model3D, 4,000,000 after subdivision need ",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("; at most 1.0 MB (half the physical memory)"), std::string::npos) << text;

    const SModelCounts plain{1000, 0, 1000};
    const SModelCounts split{1000, 0, 16000};
    EXPECT_GT(target.ModelBytes(split, false), target.ModelBytes(plain, false));
    EXPECT_LT(target.ModelBytes(plain, true), target.ModelBytes(plain, false));
    const std::uint64_t without = target.ModelBytes(plain, false);
    target.SetUseShadow(true);
    EXPECT_GT(target.ModelBytes(plain, false), without);
    // Every triangle kept costs at least its own bytes twice (as supplied and as scattering).
    EXPECT_GE(without, 2 * 1000 * sizeof(Triangle));
}

TEST(ModelReader, RescaleAndTranslate)
{
    const std::string text(kTetraStl);
    ModelReader reader;
    ASSERT_TRUE(reader.ReadFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "stl"));
    EXPECT_FALSE(reader.Rescale(1.0, 1e-6, 1.0));
    EXPECT_FALSE(reader.Rescale(1.0, std::nan(""), 1.0));
    EXPECT_NEAR(Volume(reader.Triangles()), 1.0 / 6.0, 1e-9);
    ASSERT_TRUE(reader.Rescale(2.0, 3.0, 4.0));
    EXPECT_NEAR(Volume(reader.Triangles()), 4.0, 1e-9);
    EXPECT_TRUE(HasVertex(reader.Triangles(), Vector3d(0, 0, 4)));
    ASSERT_TRUE(reader.Translate(1.0, 0.0, -1.0));
    EXPECT_TRUE(HasVertex(reader.Triangles(), Vector3d(1, 0, 3)));
    // A closed mesh keeps its volume when moved.
    EXPECT_NEAR(Volume(reader.Triangles()), 4.0, 1e-9);
    reader.ClearAll();
    EXPECT_EQ(reader.NumTris(), 0u);
}

TEST(TargetModel3D, LoadsAScaledModel)
{
    test::TempFolder folder;
    const std::string path = folder.Write("tetra_mm.stl", kTetraStl);
    TargetModel3D target;
    EXPECT_EQ(target.Name(), "Model3D");
    EXPECT_TRUE(target.UseTris());
    ASSERT_TRUE(target.SetFilename(path));
    EXPECT_EQ(target.Filename(), path);
    test::LogCapture log;
    ASSERT_TRUE(target.Init());
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target - Loading file \"" + path + "\""));
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target - Successfully loaded \"" + path + "\" with 4 triangles"));
    EXPECT_EQ(target.NumTris(), 4u);
    EXPECT_NEAR(Volume(target.Triangles(true)), 1.0 / 6.0, 1e-9);

    // Drawn in millimetres: a scale of 0.001 gives metres.
    EXPECT_FALSE(target.SetScale(0.0));
    EXPECT_TRUE(log.HasError("Target model 3D - Scale factor must be > 0 (0 given)"));
    EXPECT_FALSE(target.SetScale(std::nan("")));
    EXPECT_EQ(target.Scale(), 1.0);
    ASSERT_TRUE(target.SetScale(0.001));
    EXPECT_TRUE(target.IsDirty());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(target.Init());
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(Volume(target.Triangles(true)), 1e-9 / 6.0, 1e-18);
    EXPECT_TRUE(HasVertex(target.Triangles(true), Vector3d(0, 0, 0.001)));
}

TEST(TargetModel3D, FileNameFromTheModelFolder)
{
    test::TempFolder work;
    test::TempFolder models;
    models.Write("hull.stl", kTetraStl);
    test::ScopedWorkingFolder cwd(work.path());
    const std::string saved = config::UserConfig::modelFolder;
    TargetModel3D target;
    test::LogCapture log;

    config::UserConfig::modelFolder = "";
    EXPECT_FALSE(target.SetFilename("hull.stl"));
    // The refusal names the places looked in, and the key once a key named the file.
    const std::string here = std::filesystem::current_path().string();
    EXPECT_TRUE(
        log.HasError("Target model 3D - Invalid filename: \"hull.stl\" is not in the working folder (" +
                     here + "), and no model folder is set (talvorin_options.model_folder)"));
    EXPECT_EQ(target.Filename(), "");

    config::UserConfig::modelFolder = models.str();
    ASSERT_TRUE(target.SetFilename("hull.stl"));
    EXPECT_EQ(target.Filename(), (models.path() / "hull.stl").string());
    target.SetFilenameKey("targets.hull.filename");
    EXPECT_FALSE(target.SetFilename("other.stl"));
    EXPECT_TRUE(
        log.HasError("Target model 3D - Invalid filename: \"other.stl\" is neither in the working folder (" +
                     here + ") nor in the model folder (" + models.str() + ") (targets.hull.filename)"));
    EXPECT_FALSE(target.SetFilename("/no/such/hull.stl"));
    EXPECT_TRUE(log.HasError("Target model 3D - Invalid filename: \"/no/such/hull.stl\" does not exist "
                             "(targets.hull.filename)"));
    EXPECT_EQ(target.Filename(), "");
    config::UserConfig::modelFolder = saved;
}

TEST(TargetModel3D, ModelsWithoutTrianglesFail)
{
    test::TempFolder folder;
    const std::string path = folder.Write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\np 1\n");
    TargetModel3D target;
    ASSERT_TRUE(target.SetFilename(path));
    test::LogCapture log;
    EXPECT_FALSE(target.Init());
    // An error: the run ends on it, and it says what the file may be.
    EXPECT_TRUE(log.HasError("Target model 3D - No triangles found in \"" + path +
                             "\": it is not a model file, or a model of lines and points only"));
    EXPECT_TRUE(target.IsDirty());

    // A file that is no model at all fails the target as well.
    const std::string junk = folder.Write("junk.stl", "solid\nthis is not\nendsolid nothing\n\x01\x02");
    ASSERT_TRUE(target.SetFilename(junk));
    EXPECT_FALSE(target.Init());
}

TEST(TargetModel3D, FromMemory)
{
    const std::string text(kTetraStl);
    TargetModel3D target;
    ASSERT_TRUE(target.SetFileMemory(std::vector<std::uint8_t>(text.begin(), text.end()), "stl"));
    test::LogCapture log;
    ASSERT_TRUE(target.Init());
    EXPECT_EQ(target.NumTris(), 4u);
    EXPECT_TRUE(log.Has(eLogType::Normal, "Target - Successfully loaded \"Model3D\" with 4 triangles"));
}

} // namespace
} // namespace talv::targets

// The words for a read the kernel ended for the memory group's limit: the limit met and what the rest of the
// group held as the kill was seen, in whole megabytes that add up, and whether that group's limit fell since
// the read began. Figures by hand.
TEST(ModelReader, AGroupsLimitMetIsSaidAsItWasThen)
{
    constexpr std::uint64_t kMB = std::uint64_t(1) << 20;
    const std::string job = "/sys/fs/cgroup/memory/job";
    const std::string other = "/sys/fs/cgroup/memory/other";
    const std::string head = "Reading plate.stl needed more than ";
    const std::string middle =
        " MB of memory, the room it had when it met the memory limit of control group ";
    struct SCase
    {
        const char* m_Name;
        std::optional<talv::os::SGroupLimit> m_Before;
        std::optional<talv::os::SGroupLimit> m_Now;
        std::string m_Said;
    };
    const std::vector<SCase> cases = {
        {"lowered from 1,200 MB to 81 MB, 52 MB held", talv::os::SGroupLimit{1200 * kMB, 7 * kMB, job},
         talv::os::SGroupLimit{81 * kMB, 52 * kMB, job},
         head + "29" + middle + job +
             " while the model was read (the limit, 81 MB, less the 52 MB the rest of the group holds); the "
             "limit "
             "fell from 1200 MB after the set-up counted it"},
        {"parts of megabytes: 81.9 MB less 52.9 MB is said 81 less 52",
         talv::os::SGroupLimit{1200 * kMB, 7 * kMB, job},
         talv::os::SGroupLimit{81 * kMB + 900 * 1024, 52 * kMB + 900 * 1024, job},
         head + "29" + middle + job +
             " while the model was read (the limit, 81 MB, less the 52 MB the rest of the group holds); the "
             "limit "
             "fell from 1200 MB after the set-up counted it"},
        {"the same limit: the read itself outgrew it", talv::os::SGroupLimit{300 * kMB, 40 * kMB, job},
         talv::os::SGroupLimit{300 * kMB, 45 * kMB, job},
         head + "255" + middle + job +
             " while the model was read (the limit, 300 MB, less the 45 MB the rest of the group holds)"},
        {"the rest of the group holds more than the limit", talv::os::SGroupLimit{300 * kMB, 40 * kMB, job},
         talv::os::SGroupLimit{100 * kMB, 120 * kMB, job},
         head + "0" + middle + job +
             " while the model was read (the limit, 100 MB, less the 120 MB the rest of the group holds); "
             "the "
             "limit fell from 300 MB after the set-up counted it"},
        {"another group binds now", talv::os::SGroupLimit{1200 * kMB, 7 * kMB, job},
         talv::os::SGroupLimit{81 * kMB, 52 * kMB, other},
         head + "29" + middle + other +
             " while the model was read (the limit, 81 MB, less the 52 MB the rest of the group holds)"},
        {"no limit when the read began", std::nullopt, talv::os::SGroupLimit{81 * kMB, 52 * kMB, job},
         head + "29" + middle + job +
             " while the model was read (the limit, 81 MB, less the 52 MB the rest of the group holds); the "
             "group had no limit when the set-up counted the room"},
        {"no limit in force now", talv::os::SGroupLimit{1200 * kMB, 7 * kMB, job}, std::nullopt,
         "Reading plate.stl was ended by the kernel for the memory limit of control group " + job +
             " while the model was read (no limit is in force now)"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_EQ(talv::targets::GroupLimitMetText("plate.stl", c.m_Before, c.m_Now), c.m_Said);
    }
}
