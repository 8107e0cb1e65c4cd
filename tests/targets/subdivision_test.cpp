/*
 * Checks the rule that splits triangles and rectangles into four until no edge is longer than a
 * threshold. Add drops facets without area, then appends either the facet or its finest pieces,
 * while Subdivide makes one split regardless of the threshold. The list functions apply the rule
 * to whole lists and replace the output. Splitting must preserve total area, so the tests compare
 * area sums as well as counts, which are powers of four for each facet.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "targets/FacetTestHelpers.h"
#include "targets/Subdivision.h"

#include <cmath>
#include <vector>

using talv::test::ExpectVec;

using Eigen::Vector3d;
using talv::targets::Rectangle;
using talv::targets::Subdivision;
using talv::targets::Triangle;
namespace tt = talv::targets;

namespace
{

// Works for both facet types, since only Area is needed.
template <typename F> double TotalArea(const std::vector<F>& list)
{
    double a = 0.0;
    for (const F& f : list)
    {
        a += f.Area();
    }
    return a;
}

const Triangle kRight(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0)); // longest edge sqrt 2
} // namespace

TEST(Subdivision, DefaultRuleOnlyDropsDegenerateFacets)
{
    const Subdivision rule;
    EXPECT_DOUBLE_EQ(rule.Threshold(), 0.1);
    EXPECT_FALSE(rule.IsSubdividing());
    std::vector<Triangle> out;
    // The edge of sqrt 2 is far above the threshold of 0.1, yet one facet comes out, because
    // splitting is off by default.
    EXPECT_TRUE(rule.Add(kRight, out));
    ASSERT_EQ(out.size(), 1u);
    // Three points on one line enclose no area. The call returns false and leaves the facet
    // already in the list untouched.
    EXPECT_FALSE(rule.Add(Triangle(Vector3d(0, 0, 0), Vector3d(1, 1, 1), Vector3d(2, 2, 2)), out));
    EXPECT_EQ(out.size(), 1u);
    std::vector<Rectangle> rects;
    EXPECT_FALSE(rule.Add(Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 0, 0)), rects));
    EXPECT_TRUE(rects.empty());
}

TEST(Subdivision, DegenerateDroppedWithSplittingOn)
{
    // The longest edge of 3 would call for many splits at 0.01, but a facet without area must
    // yield no pieces at all.
    const Subdivision rule(0.01, true);
    std::vector<Triangle> out;
    EXPECT_FALSE(rule.Add(Triangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(3, 0, 0)), out));
    EXPECT_TRUE(out.empty());
}

TEST(Subdivision, KeepsOnlyTheFinestLevel)
{
    struct SCase
    {
        const char* name;
        double threshold;
        std::size_t count;
    };
    const double edge = kRight.MaxEdgeLength();
    // Each split halves the edges. The factor 1 - 1e-9 puts a threshold just below the edge of one
    // level, which forces exactly one more split; an edge equal to the threshold is left alone.
    const std::vector<SCase> cases = {
        {"edge equal to the threshold", edge, 1},
        {"a little longer: one split", edge * (1.0 - 1e-9), 4},
        {"two levels", edge / 2.0 * (1.0 - 1e-9), 16},
        {"three levels", edge / 4.0 * (1.0 - 1e-9), 64},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Subdivision rule(c.threshold, true);
        std::vector<Triangle> out;
        EXPECT_TRUE(rule.Add(kRight, out));
        ASSERT_EQ(out.size(), c.count);
        // If a parent stayed in the list beside its pieces, the area would come out too large.
        EXPECT_NEAR(TotalArea(out), kRight.Area(), 1e-14);
        for (const Triangle& t : out)
        {
            EXPECT_LE(t.MaxEdgeLength(), c.threshold);
            ExpectVec(t.Normal(), kRight.Normal());
        }
    }
}

TEST(Subdivision, QuartersOfATriangle)
{
    const Subdivision rule;
    // Nine entries are put in beforehand to show that Subdivide replaces the contents and does not
    // append.
    std::vector<Triangle> out(9);
    ASSERT_TRUE(rule.Subdivide(kRight, out));
    ASSERT_EQ(out.size(), 4u);
    // Midpoints m12 = (0.5, 0), m23 = (0.5, 0.5), m31 = (0, 0.5).
    const Vector3d m12(0.5, 0, 0), m23(0.5, 0.5, 0), m31(0, 0.5, 0);
    // The three corner pieces come first, at P2, P3 and P1, and the middle one last. All keep the
    // parent's winding, so their normals still point to +z.
    const Vector3d expected[4][3] = {
        {m12, kRight.P2(), m23}, {m23, kRight.P3(), m31}, {m31, kRight.P1(), m12}, {m12, m23, m31}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ExpectVec(out[i].P1(), expected[i][0]);
        ExpectVec(out[i].P2(), expected[i][1]);
        ExpectVec(out[i].P3(), expected[i][2]);
        EXPECT_DOUBLE_EQ(out[i].Area(), 0.125);
        ExpectVec(out[i].Normal(), Vector3d(0, 0, 1));
    }
}

TEST(Subdivision, RectanglesAtOneAndTwoLevels)
{
    const Rectangle plate(Vector3d(1, 2, 3), Vector3d(2, 0, 0), Vector3d(0, 1, 0));
    std::vector<Rectangle> quarters;
    ASSERT_TRUE(Subdivision().Subdivide(plate, quarters));
    ASSERT_EQ(quarters.size(), 4u);
    // Quarter centres lie a quarter of each edge from the middle, with V1 changing sign first: (1
    // - 0.5, 2 - 0.25) = (0.5, 1.75).
    ExpectVec(quarters[0].Center(), Vector3d(0.5, 1.75, 3));
    ExpectVec(quarters[1].Center(), Vector3d(1.5, 1.75, 3));
    ExpectVec(quarters[2].Center(), Vector3d(0.5, 2.25, 3));
    ExpectVec(quarters[3].Center(), Vector3d(1.5, 2.25, 3));
    ExpectVec(quarters[3].V1(), Vector3d(1, 0, 0));
    ExpectVec(quarters[3].V2(), Vector3d(0, 0.5, 0));

    // Longest edge 2: threshold 1.5 splits once (edges 1 and 0.5); 0.9 splits twice.
    for (const auto& [threshold, count] : {std::pair{1.5, 4u}, std::pair{0.9, 16u}})
    {
        std::vector<Rectangle> out;
        EXPECT_TRUE(Subdivision(threshold, true).Add(plate, out));
        ASSERT_EQ(out.size(), count);
        EXPECT_NEAR(TotalArea(out), 2.0, 1e-14);
    }
}

TEST(Subdivision, ListsAreClearedAndSplitInOrder)
{
    const Triangle far(Vector3d(10, 0, 0), Vector3d(10.05, 0, 0), Vector3d(10, 0.05, 0));
    const std::vector<Triangle> in = {kRight, far};
    // Old entries left in place would make ten triangles instead of five.
    std::vector<Triangle> out(5);
    ASSERT_TRUE(tt::SubdivideTriList(in, out, 1.0));
    // The right triangle splits once, the small one stays; its copy comes last.
    ASSERT_EQ(out.size(), 5u);
    ExpectVec(out[4].P1(), far.P1());
    EXPECT_NEAR(TotalArea(out), kRight.Area() + far.Area(), 1e-14);

    // Edges of 1 go to 0.5 and then 0.25, the first value below 0.3, so two levels give 16.
    const std::vector<Rectangle> rin = {Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))};
    std::vector<Rectangle> rout(3);
    ASSERT_TRUE(tt::SubdivideRectList(rin, rout, 0.3));
    EXPECT_EQ(rout.size(), 16u);
}

TEST(Subdivision, ThresholdThatIsNotPositiveIsRefused)
{
    for (double bad : {-0.5, 0.0})
    {
        SCOPED_TRACE(bad);
        talv::test::LogCapture log;
        const Subdivision rule(bad, true);
        EXPECT_TRUE(log.HasWarning("Triangle subdivision - Threshold must be positive"));
        // A refused threshold falls back to the default and also turns splitting off, even though
        // the constructor was asked for it.
        EXPECT_DOUBLE_EQ(rule.Threshold(), 0.1);
        EXPECT_FALSE(rule.IsSubdividing());
        // The list forms report the same and copy the facets unsplit.
        std::vector<Triangle> out;
        ASSERT_TRUE(tt::SubdivideTriList({kRight}, out, bad));
        EXPECT_EQ(out.size(), 1u);
        // One warning comes from the constructor above and one from the list function. The capture
        // is created anew in each pass, so the count starts from zero.
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 2);
    }
}

TEST(Subdivision, FacetCountIsBoundedBeforeSplitting)
{
    // The right triangle's longest edge is sqrt 2 m. At 1e-6 m it needs 21 halvings, 4^21 = 4.4e12
    // pieces; at 1e-300 m about 1000 levels, which a recursive split could not even reach.
    for (double threshold : {1e-6, 1e-300})
    {
        SCOPED_TRACE(threshold);
        talv::test::LogCapture log;
        const Subdivision rule(threshold, true);
        std::vector<Triangle> out;
        // The constructor accepts such a threshold; the refusal comes here, where the facet's size
        // is known, and before any piece is stored.
        EXPECT_FALSE(rule.Add(kRight, out));
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(HasPart(log, talv::eLogType::Error, "facets of at most"));
        std::vector<Triangle> list;
        EXPECT_FALSE(tt::SubdivideTriList({kRight, kRight}, list, threshold));
        // A rectangle with edges of 1 m is bounded in the same way: at 1e-6 it needs 20 halvings,
        // about 1.1e12 pieces.
        std::vector<Rectangle> rects;
        EXPECT_FALSE(
            rule.AddAll({Rectangle(Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(0, 1, 0))}, 0, rects));
    }
    // Five levels, 4^5 = 1024 pieces, are far within it.
    const Subdivision rule(kRight.MaxEdgeLength() / 32.0 * (1.0 + 1e-9), true);
    // The factor 1 + 1e-9 keeps the threshold just above the fifth level's edge, so rounding
    // cannot trigger a sixth split.
    std::vector<Triangle> out;
    EXPECT_TRUE(rule.Add(kRight, out));
    EXPECT_EQ(out.size(), 1024u);
    EXPECT_NEAR(TotalArea(out), kRight.Area(), 1e-14);
}
