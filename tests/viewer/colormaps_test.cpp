// Colour maps: named entries against the published values, name matching and " inverted",
// custom maps and their refusals, the lookup rule and the RGBA conversions.

#include "viewer/Colormaps.h"
#include "viewer/DebugDump.h"

#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using talv::gui::mRGB;
using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{

struct SCmapEntry
{
    const char* m_Name;
    int m_Index;
    mRGB m_Expected;
    float m_Tolerance;
};

// Published values of each map at the given entry. The Scientific Colour Maps and cmocean's deep
// come as 8-bit tables, so they agree with the published floats to within one step of 1/255.
constexpr float kByte = 1.0f / 255.0f + 1e-5f;
constexpr float kExact = 1e-4f;

const SCmapEntry kCmapEntries[] = {
    {"acton", 0, {0.18063f, 0.12992f, 0.30024f}, kByte},
    {"acton", 255, {0.90047f, 0.90012f, 0.94005f}, kByte},
    {"batlow", 0, {0.005193f, 0.098238f, 0.349842f}, kByte},
    {"batlow", 255, {0.981354f, 0.800406f, 0.981267f}, kByte},
    {"broc", 0, {0.170813f, 0.100272f, 0.299848f}, kByte},
    {"broc", 255, {0.150046f, 0.150558f, 0.00193f}, kByte},
    {"oslo", 0, {0.00367f, 0.005082f, 0.002454f}, kByte},
    {"oslo", 255, {0.999801f, 1.0f, 0.999961f}, kByte},
    {"vik", 0, {0.001328f, 0.069836f, 0.379529f}, kByte},
    {"vik", 255, {0.350423f, 0.000061f, 0.030499f}, kByte},
    {"ocean deep", 0, {0.156102f, 0.102608f, 0.172722f}, kByte},
    {"ocean deep", 255, {0.992837f, 0.994373f, 0.800136f}, kByte},
    // cividis in its published four-decimal table.
    {"cividis", 0, {0.0f, 0.1262f, 0.3015f}, kExact},
    {"cividis", 128, {0.4897f, 0.4856f, 0.4714f}, kExact},
    {"cividis", 255, {1.0f, 0.9169f, 0.2731f}, kExact},
    {"turbo", 0, {0.18995f, 0.07176f, 0.23217f}, kExact},
    {"turbo", 255, {0.4796f, 0.01583f, 0.01055f}, kExact},
    // Entry 128 of gray is 128/255.
    {"gray", 128, {0.5019608f, 0.5019608f, 0.5019608f}, kExact},
    {"grey", 255, {1.0f, 1.0f, 1.0f}, kExact},
    // copper at x = 255/255: red min(1, 1/0.809524) = 1, green 0.7812, blue 0.4975.
    {"copper", 255, {1.0f, 0.7812f, 0.4975f}, kExact},
    // copper at x = 100/255 = 0.392157: red 0.392157/0.809524 = 0.484429, green 0.306353, blue 0.195098.
    {"copper", 100, {0.484429f, 0.306353f, 0.195098f}, kExact},
    // bone at x = 0: black; at x = 1: white.
    {"bone", 0, {0.0f, 0.0f, 0.0f}, kExact},
    {"bone", 255, {1.0f, 1.0f, 1.0f}, kExact},
    {"pink", 0, {0.1178f, 0.0f, 0.0f}, kExact},
    {"pink", 255, {1.0f, 1.0f, 1.0f}, kExact},
    {"green", 64, {0.0f, 0.1719f, 0.0f}, kExact},
    {"green", 192, {0.2891f, 0.6172f, 0.0f}, kExact},
    {"green", 255, {0.9844f, 0.9883f, 0.0f}, kExact},
    {"hot", 64, {0.44461f, 0.063237f, 0.0f}, kExact},
    {"hot", 128, {0.75883f, 0.25687f, 0.0f}, kExact},
    {"hot", 192, {0.94265f, 0.58482f, 0.0f}, kExact},
    {"hot", 255, {1.0f, 1.0f, 1.0f}, kExact},
    {"ocean", 0, {0.110363f, 0.001691f, 0.253026f}, kExact},
    {"ocean", 128, {0.219188f, 0.546652f, 0.613299f}, kExact},
    {"penn state", 64, {0.082353f, 0.20784f, 0.51765f}, kExact},
    {"penn state", 255, {1.0f, 1.0f, 0.99608f}, kExact},
    {"penn state yellow", 128, {0.996109f, 0.664073f, 0.039063f}, kExact},
    {"penn state yellow", 192, {0.996109f, 0.832044f, 0.523445f}, kExact},
    {"sepia", 64, {0.267226f, 0.166166f, 0.248492f}, kExact},
    {"sepia", 255, {0.892655f, 0.956495f, 0.853513f}, kExact},
};

void ExpectColour(const mRGB& got, const mRGB& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(got.r, expected.r, tolerance) << what;
    EXPECT_NEAR(got.g, expected.g, tolerance) << what;
    EXPECT_NEAR(got.b, expected.b, tolerance) << what;
}

} // namespace

TEST(Colormaps, NamedEntriesMatchThePublishedValues)
{
    for (const SCmapEntry& c : kCmapEntries)
    {
        const auto map = talv::gui::GetColormap(c.m_Name);
        ASSERT_EQ(map.size(), 256u) << c.m_Name;
        ExpectColour(map[static_cast<std::size_t>(c.m_Index)], c.m_Expected, c.m_Tolerance,
                     std::string(c.m_Name) + " entry " + std::to_string(c.m_Index));
    }
}

TEST(Colormaps, CividisIsTheFourDecimalTable)
{
    // Every component of the published table has four decimals; the six-decimal variant (first
    // entry (0, 0.135112, 0.304751)) has almost none that do.
    const auto map = talv::gui::GetColormap("cividis");
    for (std::size_t i = 0; i < map.size(); ++i)
        for (const float c : {map[i].r, map[i].g, map[i].b})
            EXPECT_NEAR(c * 1e4, std::round(c * 1e4), 1e-3) << "entry " << i << ": " << c;
}

TEST(Colormaps, OwnTablesKeepTheirDocumentedShape)
{
    const auto green = talv::gui::GetColormap("green");
    for (int i = 0; i <= 166; ++i)
        EXPECT_EQ(green[static_cast<std::size_t>(i)].r, 0.0f) << i;
    const auto hot = talv::gui::GetColormap("hot");
    for (int i = 0; i <= 251; ++i)
        EXPECT_EQ(hot[static_cast<std::size_t>(i)].b, 0.0f) << i;
    EXPECT_NEAR(hot[252].b, 0.24706f, kExact);
    EXPECT_NEAR(hot[254].b, 0.74902f, kExact);
    const auto yellow = talv::gui::GetColormap("penn state yellow");
    EXPECT_NEAR(yellow[127].r, 0.996109f, kExact);
}

TEST(Colormaps, NamesIgnoreCaseAndInvertedReverses)
{
    const auto viridis = talv::gui::GetColormap("viridis");
    EXPECT_EQ(talv::gui::GetColormap("ViRiDiS"), viridis);
    auto reversed = viridis;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(talv::gui::GetColormap("VIRIDIS inverted"), reversed);
    EXPECT_NE(viridis.front(), viridis.back());

    const auto greyInv = talv::gui::GetColormap("grey inverted");
    EXPECT_EQ(greyInv, talv::gui::GetColormap("gray inverted"));
    EXPECT_EQ(greyInv.front(), (mRGB{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(greyInv.back(), (mRGB{0.0f, 0.0f, 0.0f}));

    const auto gray = talv::gui::GetColormap("gray");
    EXPECT_EQ(talv::gui::GetColormap("no such map"), gray);
    EXPECT_EQ(talv::gui::GetColormap("no such map inverted"), greyInv);
    EXPECT_EQ(talv::gui::GetColormap("inverted"), gray);
}

TEST(Colormaps, NamesListTheBuiltInsFirst)
{
    const auto names = talv::gui::GetColormapNames();
    ASSERT_GE(names.size(), 22u);
    EXPECT_EQ(names[0], "acton");
    EXPECT_EQ(names[12], "ocean deep");
    EXPECT_EQ(names[21], "viridis");
    EXPECT_EQ(std::count(names.begin(), names.end(), "grey"), 0);
    const auto rgba = talv::gui::GetColormapRGBA("turbo");
    ASSERT_EQ(rgba.size(), 256u);
    EXPECT_EQ(rgba[0].a, 1.0f);
    EXPECT_EQ(rgba[0].r, talv::gui::GetColormap("turbo")[0].r);
}

TEST(Colormaps, GetColorFollowsTheIndexRule)
{
    const auto gray = talv::gui::GetColormap("gray");
    // Entry i of gray is i/255, so entry i times 255 is i.
    EXPECT_NEAR(talv::gui::GetColor(-0.5, gray).r, 0.0f, 1e-4f);
    EXPECT_NEAR(talv::gui::GetColor(0.0, gray).r, 0.0f, 1e-4f);
    EXPECT_NEAR(talv::gui::GetColor(1.0, gray).r, 255.0f, 1e-3f);
    EXPECT_NEAR(talv::gui::GetColor(7.0, gray).r, 255.0f, 1e-3f);
    // trunc(0.5 x 255) = 127.
    EXPECT_NEAR(talv::gui::GetColor(0.5, gray).r, 127.0f, 1e-3f);
    EXPECT_NEAR(talv::gui::GetColor(std::numeric_limits<double>::quiet_NaN(), gray).r, 0.0f, 1e-4f);
    // A map of 4 entries: trunc(0.7 x 3) = 2.
    EXPECT_EQ(talv::gui::ColormapIndex(0.7, 4), 2u);
    EXPECT_EQ(talv::gui::ColormapIndex(1.0, 4), 3u);
}

TEST(Colormaps, CustomFilesLoadAndBadOnesAreSkipped)
{
    const TempFolder dir;
    const std::string good = dir.Write(
        "good.json", R"({"name": "test custom two", "data": [[0, 0, 0], [1, 2, 3, 4], [1, 0.5, 0.25]]})");
    const std::string later =
        dir.Write("later.json", R"({"name": "test custom two", "data": [[0.1, 0.2, 0.3]]})");
    const std::string broken = dir.Write("broken.json", R"({"name": "test broken", "data": [[0, 0, 0]])");
    const std::string noName = dir.Write("noname.json", R"({"data": [[0, 0, 0]]})");
    const std::string wrongType = dir.Write("wrongtype.json", R"({"name": 5, "data": [[0, 0, 0]]})");

    LogCapture log;
    const auto before = talv::gui::CustomColormaps().size();
    talv::gui::TryLoadNamedColormap(good);
    ASSERT_EQ(talv::gui::CustomColormaps().size(), before + 1);
    EXPECT_EQ(talv::gui::CustomColormaps().back().colours.size(), 2u);
    EXPECT_EQ(talv::gui::CustomColormaps().back().colours[1], (mRGB{1.0f, 0.5f, 0.25f}));

    talv::gui::TryLoadNamedColormap(broken);
    talv::gui::TryLoadNamedColormap(noName);
    talv::gui::TryLoadNamedColormap(wrongType);
    talv::gui::TryLoadNamedColormap(dir / "missing.json");
    EXPECT_EQ(talv::gui::CustomColormaps().size(), before + 1);
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "broken.json"), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "noname.json"), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "wrongtype.json"), 1);
    EXPECT_EQ(log.Count(talv::eLogType::Error, "missing.json"), 0);

    const auto names = talv::gui::GetColormapNames();
    const auto at = std::find(names.begin(), names.end(), "test custom two");
    ASSERT_NE(at, names.end());
    EXPECT_GT(at - names.begin(), 21);

    // The later of two maps of one name wins; its own name decides the case-blind match.
    talv::gui::TryLoadNamedColormap(later);
    const auto map = talv::gui::GetColormap("Test Custom Two");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0], (mRGB{0.1f, 0.2f, 0.3f}));
}

TEST(Colormaps, InstalledMapsNeverShadowBuiltIns)
{
    const std::vector<mRGB> red(256, mRGB{1.0f, 0.0f, 0.0f});
    EXPECT_FALSE(talv::gui::InstallColormap("copper", red, true));
    EXPECT_TRUE(talv::gui::InstallColormap("COPPER", red, true));
    EXPECT_EQ(talv::gui::GetColormap("COPPER")[255].g, talv::gui::GetColormap("copper")[255].g);
    EXPECT_TRUE(talv::gui::InstallColormap("test all red", red, false));
    EXPECT_EQ(talv::gui::GetColormap("test all red")[10], (mRGB{1.0f, 0.0f, 0.0f}));
}

TEST(Colormaps, ConversionWithLimitsGivesBytesRowAfterRow)
{
    // Gray over [0, 5]: 0 -> entry 0, 5 -> entry 255; clamped values are stretched by their own
    // range, here 0 to 5. Row 0: 0, 1, 2 -> x = 0, 0.2, 0.4 -> entries 0, 51, 102 -> bytes 0, 51,
    // 102 (entry i of gray is i/255, so int(i/255 x 255) = i up to rounding, see below); row 1:
    // 3, 4, 9 -> 0.6, 0.8, 1 (9 is clamped to 5) -> entries 153, 204, 255.
    Eigen::MatrixXd m(2, 3);
    m << 0, 1, 2, 3, 4, 9;
    const auto bytes = talv::gui::ConvertToImageData(m, "gray", 0.0, 5.0, -1.0);
    ASSERT_EQ(bytes.size(), 24u);
    const int expected[6] = {0, 51, 102, 153, 204, 255};
    for (int p = 0; p < 6; ++p)
    {
        EXPECT_EQ(bytes[static_cast<std::size_t>(4 * p)], expected[p]) << p;
        EXPECT_EQ(bytes[static_cast<std::size_t>(4 * p)], bytes[static_cast<std::size_t>(4 * p + 1)]);
        EXPECT_EQ(bytes[static_cast<std::size_t>(4 * p + 3)], 255) << p;
    }
    EXPECT_EQ(bytes[20], 255);

    // A value equal to the transparent value is transparent even outside the limits.
    const auto keyed = talv::gui::ConvertToImageData(m, "gray", 0.0, 5.0, 9.0);
    EXPECT_EQ(keyed[23], 0);
    EXPECT_EQ(keyed[19], 255);
}

namespace
{

// Matplotlib's bone and copper at x in [0, 1] from their definitions: bone piecewise linear through
// the listed points, copper red min(1, x / 0.809524), green 0.7812 x, blue 0.4975 x.
double Piecewise(const std::vector<std::pair<double, double>>& points, double x)
{
    for (std::size_t k = 1; k < points.size(); ++k)
        if (x <= points[k].first)
            return points[k - 1].second + (points[k].second - points[k - 1].second) *
                                              (x - points[k - 1].first) /
                                              (points[k].first - points[k - 1].first);
    return points.back().second;
}

std::array<double, 3> ClosedForm(const std::string& name, double x)
{
    if (name == "gray")
        return {x, x, x};
    if (name == "copper")
        return {std::min(1.0, x / 0.809524), 0.7812 * x, 0.4975 * x};
    return {Piecewise({{0, 0}, {0.746032, 0.652778}, {1, 1}}, x),
            Piecewise({{0, 0}, {0.365079, 0.319444}, {0.746032, 0.777778}, {1, 1}}, x),
            Piecewise({{0, 0}, {0.365079, 0.444444}, {1, 1}}, x)};
}

} // namespace

TEST(Colormaps, ConversionGivesTheBytesOfTheClosedForms)
{
    // Values 0 ... 255 stretch to x = i / 255 and select entry i; its bytes are 255 f(x) rounded.
    // Bone is 7/8 gray plus 1/8 of a reversed hot, so many of its entries fall exactly half way
    // between two bytes: there either neighbour is as right as the other.
    Eigen::MatrixXd ramp(1, 256);
    for (int i = 0; i < 256; ++i)
        ramp(0, i) = i;
    for (const std::string name : {"gray", "bone", "copper"})
    {
        const auto bytes = talv::gui::ConvertToImageData(ramp, name);
        ASSERT_EQ(bytes.size(), 1024u) << name;
        for (int i = 0; i < 256; ++i)
        {
            const auto exact = ClosedForm(name, i / 255.0);
            for (int c = 0; c < 3; ++c)
            {
                const double scaled = 255.0 * exact[static_cast<std::size_t>(c)];
                const int got = bytes[static_cast<std::size_t>(4 * i + c)];
                if (std::abs(scaled - std::floor(scaled) - 0.5) < 1e-3)
                    EXPECT_TRUE(got == std::floor(scaled) || got == std::ceil(scaled))
                        << name << " entry " << i << " component " << c << ": " << got << " for " << scaled;
                else
                    EXPECT_EQ(got, std::lround(scaled)) << name << " entry " << i << " component " << c;
            }
        }
    }
    // Gray half way up 0 ... 10: x = 0.5 selects entry 127, byte 127.
    Eigen::MatrixXd half(1, 3);
    half << 0.0, 5.0, 10.0;
    const auto grey = talv::gui::ConvertToImageData(half, "gray", 0.0, 10.0, -1.0);
    ASSERT_EQ(grey.size(), 12u);
    EXPECT_EQ(grey[4], 127);
    EXPECT_EQ(grey[5], 127);
    EXPECT_EQ(grey[6], 127);
}

TEST(Colormaps, ConversionRefusesLimitsOutOfOrder)
{
    LogCapture log;
    const Eigen::MatrixXf m = Eigen::MatrixXf::Ones(2, 3);
    EXPECT_TRUE(talv::gui::ConvertToImageData(m, "gray", 1.0f, 1.0f, 0.0f).empty());
    EXPECT_TRUE(talv::gui::ConvertToImageData(m, "gray", std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f)
                    .empty());
    EXPECT_EQ(
        log.Count(talv::eLogType::Error, "Converting to image data - min val must be less than max val"), 2);
}

TEST(Colormaps, ConstantMatricesTakeTheDocumentedEntries)
{
    // With limits: the clamped values are all 3, the stretch is skipped (zero range), and 3 > 1
    // takes the last entry.
    const Eigen::MatrixXd threes = Eigen::MatrixXd::Constant(2, 2, 3.0);
    const auto limited = talv::gui::ConvertToImageData(threes, "gray", 0.0, 10.0, -1.0);
    ASSERT_EQ(limited.size(), 16u);
    EXPECT_EQ(limited[0], 255);
    // Without limits: the stretch divides by a zero range, and values that are not numbers take
    // entry 0.
    const auto plain = talv::gui::ConvertToImageData(threes, "gray");
    ASSERT_EQ(plain.size(), 16u);
    EXPECT_EQ(plain[0], 0);
    EXPECT_EQ(plain[3], 255);
}

TEST(Colormaps, ConversionOfValuesChecksTheirCount)
{
    LogCapture log;
    EXPECT_TRUE(talv::gui::ConvertToImageData(std::vector<double>(11, 0.0), 3, 4, "gray").empty());
    EXPECT_TRUE(log.HasError("Debug to image file - Width and height dimensions do not match up with data"));
    // 2 wide, 1 high: values 0 and 1 stretch to entries 0 and 255.
    const auto bytes = talv::gui::ConvertToImageData(std::vector<double>{0.0, 1.0}, 2, 1, "gray");
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[4], 255);
}

TEST(Colormaps, ImageDumpsConvertThroughTheMap)
{
    LogCapture log;
    const Eigen::MatrixXd m = Eigen::MatrixXd::Identity(2, 2);
    EXPECT_FALSE(talv::DebugToImage("map.png", m, "viridis"));
    EXPECT_FALSE(talv::DebugToImage("map.png", Eigen::MatrixXf::Identity(2, 2).eval(), "viridis"));
    EXPECT_FALSE(talv::DebugToImage("map.png", std::vector<float>(4, 1.0f), 2, 2, "viridis"));
    EXPECT_EQ(log.Count(talv::eLogType::Warning, "Debug to image file - STB library not enabled"), 3);
    EXPECT_FALSE(talv::DebugToImage("map.png", std::vector<double>(3, 1.0), 2, 2, "viridis"));
    EXPECT_TRUE(log.HasError("Debug to image file - Width and height dimensions do not match up with data"));
}
