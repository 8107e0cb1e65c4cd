/*
 * Drives the do-nothing target display through a full session, from clearing to shutdown, and
 * checks that the calls with a result all report success. The three geometry lists, of 0, 3 and 12
 * elements, must be the only calls that leave log entries.
 */
#include "viewer/DisplayNull.h"

#include "support/LogCapture.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"

#include <gtest/gtest.h>

namespace talv::targets
{
namespace
{

TEST(DisplayNull, NotesTheListSizesInTheVerboseLog)
{
    DisplayNull display;
    test::LogCapture log;
    display.Clear();
    EXPECT_TRUE(display.SetName("Box"));
    EXPECT_TRUE(display.SetColor(gui::mRGBA{}));
    EXPECT_TRUE(display.InitGeometry(std::vector<Point>{}));
    EXPECT_TRUE(display.InitGeometry(std::vector<Rectangle>(3)));
    EXPECT_TRUE(display.InitGeometry(std::vector<Triangle>(12)));
    EXPECT_TRUE(display.SetRotation(Eigen::Matrix3d::Identity()));
    EXPECT_TRUE(display.ShowLoop());
    EXPECT_TRUE(display.Shutdown());
    const std::vector<std::string> expected{"Null display - 0 points", "Null display - 3 rectangles",
                                            "Null display - 12 triangles"};
    EXPECT_EQ(log.Texts(eLogType::Verbose), expected);
    // With the exact Verbose list above, this total leaves no room for entries of another type.
    EXPECT_EQ(log.Size(), 3u);
}

} // namespace
} // namespace talv::targets
