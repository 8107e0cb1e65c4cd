// Pictures and the statistics behind texture limits: decoding (channels kept as in the file), the
// refusals, the row flip, the mean and sample deviation, and the display limits.

#include "viewer/Image.h"
#include "viewer/Images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::string ImageData(const std::string& name)
{
    return std::string(TALV_TEST_DATA_DIR) + "/viewer/" + name;
}
} // namespace

TEST(Images, PicturesKeepTheirOwnChannels)
{
    // A 5 x 3 picture of one colour (10, 20, 30), 3 channels.
    const talv::Image rgb = talv::LoadImageFile(ImageData("rgb5x3.png"));
    ASSERT_EQ(rgb.size, 45);
    EXPECT_EQ(rgb.width, 5);
    EXPECT_EQ(rgb.height, 3);
    EXPECT_EQ(rgb.channels, 3);
    ASSERT_EQ(rgb.data.size(), 45u);
    EXPECT_EQ(rgb.data[42], 10);
    EXPECT_EQ(rgb.data[43], 20);
    EXPECT_EQ(rgb.data[44], 30);
    const talv::Image gray = talv::LoadImageFile(ImageData("gray4x4.png"));
    EXPECT_EQ(gray.channels, 1);
    EXPECT_EQ(gray.size, 16);
}

TEST(Images, UnreadablePicturesAreEmpty)
{
    for (const char* name : {"missing.png", "truncated.png"})
    {
        const talv::Image image = talv::LoadImageFile(ImageData(name));
        EXPECT_EQ(image.size, 0) << name;
        EXPECT_TRUE(image.data.empty()) << name;
    }
    // A header declaring 2^31 x 2^31 pixels is refused before decoding.
    const std::vector<std::uint8_t> huge{0x89, 'P',  'N',  'G',  '\r', '\n', 0x1a, '\n', 0,    0,
                                         0,    0x0d, 'I',  'H',  'D',  'R',  0x7f, 0xff, 0xff, 0xff,
                                         0x7f, 0xff, 0xff, 0xff, 0x08, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(talv::LoadImageMemory(huge).size, 0);
    EXPECT_EQ(talv::LoadImageResource("Skybox/right.jpg").size, 0);
}

TEST(Images, FlipExchangesWholeRows)
{
    // 2 x 3 RGB: rows of 6 bytes.
    std::vector<std::uint8_t> data(18);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    talv::FlipImageDataRgbRgba(data, 2, 3, 3);
    for (std::size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(data[k], 12 + k);
        EXPECT_EQ(data[6 + k], 6 + k);
        EXPECT_EQ(data[12 + k], k);
    }
    const auto before = data;
    talv::FlipImageDataRgbRgba(data, 2, 0, 3);
    EXPECT_EQ(data, before);
}

TEST(Images, MeanAndSampleDeviation)
{
    // 1, 2, 3, 4: mean 2.5, squared deviations 5, sample deviation sqrt(5 / 3).
    Eigen::MatrixXd m(2, 2);
    m << 1, 2, 3, 4;
    double mean = 0.0;
    double sigma = 0.0;
    talv::math::MeanAndStdDev(m, mean, sigma);
    EXPECT_DOUBLE_EQ(mean, 2.5);
    EXPECT_NEAR(sigma, std::sqrt(5.0 / 3.0), 1e-12);
    talv::math::MeanAndStdDev(Eigen::MatrixXf(m.cast<float>()), mean, sigma);
    EXPECT_NEAR(sigma, std::sqrt(5.0 / 3.0), 1e-6);
}

TEST(Images, DisplayLimitsFromMeanAndDeviation)
{
    float lower = -1.0f;
    float upper = -1.0f;
    // One element: the deviation is not a number, so the upper limit is 1.
    talv::gui::ScaleLimits(Eigen::MatrixXd(Eigen::MatrixXd::Constant(1, 1, 0.5)), lower, upper);
    EXPECT_EQ(lower, 0.0f);
    EXPECT_EQ(upper, 1.0f);
    // 0.008 and 0.012 alternating, 1000 values: mean 0.01, sample deviation 0.002 sqrt(1000 / 999),
    // upper = 0.01 + 10 x 0.002001 = 0.03001.
    Eigen::MatrixXd m(10, 100);
    for (Eigen::Index k = 0; k < m.size(); ++k)
        m(k) = k % 2 == 0 ? 0.008 : 0.012;
    talv::gui::ScaleLimits(m, lower, upper);
    EXPECT_EQ(lower, 0.0f);
    EXPECT_NEAR(upper, 0.03001f, 1e-5f);
    // A large spread caps the upper limit at 1.
    talv::gui::ScaleLimits(Eigen::MatrixXd(Eigen::MatrixXd::Random(10, 10)), lower, upper);
    EXPECT_EQ(upper, 1.0f);
}
