/*
 * Checks the JSON document that DisplayJSON makes from lists of triangles, rectangles and points.
 * The lists go in through InitGeometry, one kind per call, and a later call replaces only the list
 * of its own kind. WriteJson then sends the document to a stream, which the Document helper turns
 * into a string, while ShowLoop writes it to a file. Some tests compare the exact text, which
 * fixes the layout and number format; others parse it and look at values, where only the meaning
 * matters.
 */
#include "viewer/DisplayJSON.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace talv::targets
{
namespace
{

using Eigen::Vector3d;

// EXPECT is used because ASSERT cannot return from a function that gives back a value. A failed
// write is therefore recorded and the partial text still returned.
std::string Document(const DisplayJSON& display)
{
    std::ostringstream out;
    EXPECT_TRUE(display.WriteJson(out));
    return out.str();
}

TEST(DisplayJSON, EmptyTargetIsNineLines)
{
    DisplayJSON display;
    const std::string expected = "{\n"
                                 " \"target\":\n"
                                 " {\n"
                                 "  \"name\": \"Target\",\n"
                                 "  \"numtris\": 0,\n"
                                 "  \"numrects\": 0,\n"
                                 "  \"numpoints\": 0\n"
                                 " }\n"
                                 "}\n";
    // The three counts are written even when they are zero, but a list with no entries has no key
    // at all.
    EXPECT_EQ(Document(display), expected);
    // The line above showed that the output equals this text, so accepting the literal also proves
    // the output valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(expected));
}

TEST(DisplayJSON, TrianglesOnly)
{
    DisplayJSON display;
    ASSERT_TRUE(display.SetName("Box"));
    // The second triangle covers the number format: six significant digits, so 1e6 becomes 1e+06
    // while 0.5 and -1.25 stay short.
    ASSERT_TRUE(display.InitGeometry(std::vector<Triangle>{
        Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Triangle({0.5, -1.25, 1e6}, {2, 3, 4}, {5, 6, 7})}));
    const std::string expected = "{\n"
                                 " \"target\":\n"
                                 " {\n"
                                 "  \"name\": \"Box\",\n"
                                 "  \"numtris\": 2,\n"
                                 "  \"triangles\":\n"
                                 "  [\n"
                                 "    [[0,0,0],[1,0,0],[0,1,0]],\n"
                                 "    [[0.5,-1.25,1e+06],[2,3,4],[5,6,7]]\n"
                                 "  ],\n"
                                 "  \"numrects\": 0,\n"
                                 "  \"numpoints\": 0\n"
                                 " }\n"
                                 "}\n";
    EXPECT_EQ(Document(display), expected);
}

// Corners run round the rectangle: (-,-), (+,-), (+,+), (-,+) in halves of the two edge vectors,
// so neighbours in the list share an edge. The second argument of a point does not appear in the
// document.
TEST(DisplayJSON, RectanglesAndPoints)
{
    DisplayJSON display;
    // The unit square about the origin: corners c -+ V1/2 -+ V2/2 in order.
    ASSERT_TRUE(display.InitGeometry(
        std::vector<Rectangle>{Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}));
    ASSERT_TRUE(display.InitGeometry(
        std::vector<Point>{Point(Vector3d(1, 2, 3), 2.0), Point(Vector3d(0.000012345678, -4, 0.1), 2.0)}));
    // The small coordinate 0.000012345678 is rounded to six significant digits and becomes
    // 1.23457e-05.
    const std::string expected = "{\n"
                                 " \"target\":\n"
                                 " {\n"
                                 "  \"name\": \"Target\",\n"
                                 "  \"numtris\": 0,\n"
                                 "  \"numrects\": 1,\n"
                                 "  \"rectangles\":\n"
                                 "  [\n"
                                 "    [[-0.5,-0.5,0],[0.5,-0.5,0],[0.5,0.5,0],[-0.5,0.5,0]]\n"
                                 "  ],\n"
                                 "  \"numpoints\": 2,\n"
                                 "  \"points\":\n"
                                 "  [\n"
                                 "    [1,2,3],\n"
                                 "    [1.23457e-05,-4,0.1]\n"
                                 "  ]\n"
                                 " }\n"
                                 "}\n";
    EXPECT_EQ(Document(display), expected);
}

TEST(DisplayJSON, RotationAndColourDoNotChangeTheDocument)
{
    DisplayJSON display;
    ASSERT_TRUE(display.InitGeometry(std::vector<Triangle>{Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    const std::string before = Document(display);
    Eigen::Matrix3d turn;
    // A quarter turn about z: it would carry the corner (1,0,0) to (0,1,0), so a rotation applied
    // to the output could not go unseen.
    turn << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    EXPECT_TRUE(display.SetRotation(turn));
    EXPECT_TRUE(display.SetColor(gui::mRGBA{1.0f, 0.0f, 0.0f, 1.0f}));
    // Clear does not drop the geometry; the document after it still holds the triangle.
    display.Clear();
    EXPECT_EQ(Document(display), before);
}

TEST(DisplayJSON, KeepsItsOwnCopyUntilTheNextListOfTheSameKind)
{
    DisplayJSON display;
    std::vector<Point> points{Point(Vector3d(1, 1, 1), 2.0)};
    ASSERT_TRUE(display.InitGeometry(points));
    // Emptying the caller's vector shows that the display does not refer back to it.
    points.clear();
    const nlohmann::json first = nlohmann::json::parse(Document(display));
    EXPECT_EQ(first["target"]["numpoints"], 1);

    // An empty list is accepted and replaces the earlier one, so this is the way to remove the
    // points.
    ASSERT_TRUE(display.InitGeometry(std::vector<Point>{}));
    const nlohmann::json second = nlohmann::json::parse(Document(display));
    EXPECT_EQ(second["target"]["numpoints"], 0);
    EXPECT_FALSE(second["target"].contains("points"));
}

TEST(DisplayJSON, AnyNameAndAnyNumberGiveValidJson)
{
    struct Case
    {
        std::string name;
        std::string readBack; // the name as a JSON reader gives it back
    };
    // The explicit length 8 keeps the zero byte and the four letters after it; without it the
    // string would end at "nul".
    const std::vector<Case> cases{
        {"Plain", "Plain"},
        {"quote \" and backslash \\", "quote \" and backslash \\"},
        {"line\nbreak\ttab", "line\nbreak\ttab"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"Unterseeboot \xc3\xbc", "Unterseeboot \xc3\xbc"},
        // A byte that is not UTF-8 is replaced by U+FFFD.
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
    };
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases)
    {
        DisplayJSON display;
        ASSERT_TRUE(display.SetName(c.name));
        // JSON has no form for NaN or infinity, so such coordinates are written as null. Each
        // corner holds a different one on the diagonal: NaN at [0][0], infinity at [1][1] and
        // minus infinity at [2][2].
        ASSERT_TRUE(
            display.InitGeometry(std::vector<Triangle>{Triangle({nan, 0, 0}, {1, inf, 0}, {0, 1, -inf})}));
        ASSERT_TRUE(display.InitGeometry(std::vector<Point>{Point(Vector3d(nan, 2, 3), 2.0)}));
        nlohmann::json doc;
        // The parser throws on malformed text, including raw control characters and invalid UTF-8
        // in strings, so this one call covers the escaping of the name as well as the numbers.
        ASSERT_NO_THROW(doc = nlohmann::json::parse(Document(display))) << c.name;
        EXPECT_EQ(doc["target"]["name"], c.readBack);
        const auto& tri = doc["target"]["triangles"][0];
        EXPECT_TRUE(tri[0][0].is_null());
        EXPECT_TRUE(tri[1][1].is_null());
        EXPECT_TRUE(tri[2][2].is_null());
        // A finite coordinate beside an infinite one keeps its value; only the bad number becomes
        // null, not the whole corner.
        EXPECT_EQ(tri[1][0], 1.0);
        EXPECT_TRUE(doc["target"]["points"][0][0].is_null());
    }
}

TEST(DisplayJSON, ShowLoopWritesTheFileInTheWorkingFolder)
{
    test::TempFolder folder;
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    test::ScopedWorkingFolder cwd(folder.path());
    DisplayJSON display;
    ASSERT_TRUE(display.SetName("Sphere"));
    ASSERT_TRUE(display.InitGeometry(std::vector<Triangle>{Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    ASSERT_TRUE(display.InitGeometry(
        std::vector<Rectangle>{Rectangle(Vector3d(0, 0, 1), Vector3d(2, 0, 0), Vector3d(0, 2, 0))}));
    // The file name does not follow SetName: the target is called Sphere, yet the file is
    // Target.json until SetFilename changes it.
    ASSERT_TRUE(display.ShowLoop());
    EXPECT_TRUE(display.Shutdown());

    const nlohmann::json doc = nlohmann::json::parse(test::ReadAll(folder.path() / "Target.json"));
    const auto& target = doc["target"];
    EXPECT_EQ(target["name"], "Sphere");
    EXPECT_EQ(target["numtris"], 1);
    EXPECT_EQ(target["numrects"], 1);
    EXPECT_EQ(target["numpoints"], 0);
    EXPECT_EQ(target["triangles"][0][1], nlohmann::json::parse("[1,0,0]"));
    // Corner 2 is the centre plus half of both edges: (0,0,1) + (1,0,0) + (0,1,0) = (1,1,1).
    EXPECT_EQ(target["rectangles"][0][2], nlohmann::json::parse("[1,1,1]"));

    // A second show rewrites the file with the lists it then holds.
    ASSERT_TRUE(display.InitGeometry(std::vector<Triangle>{}));
    ASSERT_TRUE(display.SetFilename("other.json"));
    ASSERT_TRUE(display.ShowLoop());
    const nlohmann::json other = nlohmann::json::parse(test::ReadAll(folder.path() / "other.json"));
    EXPECT_EQ(other["target"]["numtris"], 0);
    // The rectangle from the first show is still held, as only the triangle list was replaced.
    EXPECT_EQ(other["target"]["numrects"], 1);
}

TEST(DisplayJSON, FileThatCannotBeOpened)
{
    test::TempFolder folder;
    DisplayJSON display;
    const std::string name = folder / "missing-folder/Target.json";
    ASSERT_TRUE(display.SetFilename(name));
    test::LogCapture log;
    EXPECT_FALSE(display.ShowLoop());
    EXPECT_TRUE(
        log.HasError("Display JSON - Could not open output file " + name + ": no such file or directory"));
    // The missing parent folder is not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing-folder"));
}

TEST(DisplayJSON, WriteErrorAfterOpeningIsReported)
{
    // A full disc: the partial file opens and every write to it fails; the earlier file stays.
    test::TempFolder folder;
    // An earlier file is needed here, to show that a failed write leaves it whole instead of
    // truncated.
    const std::string name = folder.Write("Target.json", "earlier view");
    DisplayJSON display;
    ASSERT_TRUE(display.SetFilename(name));
    ASSERT_TRUE(display.InitGeometry(std::vector<Triangle>(100, Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}))));
    test::LogCapture log;
    {
        // The limit ends with this block, before the error and the old contents are checked.
        test::FileSizeLimit full(0);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(display.ShowLoop());
    }
    // The message says write, not open, which tells this failure from that of a missing folder.
    EXPECT_TRUE(log.HasError("Display JSON - Could not write output file " + name +
                             ": file too large (the file-size limit is 0 bytes)"));
    EXPECT_EQ(test::ReadAll(name), "earlier view");
}

} // namespace
} // namespace talv::targets
