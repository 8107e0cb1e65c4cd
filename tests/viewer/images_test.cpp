// Pictures and the statistics behind texture limits: decoding (channels kept as in the file), the
// refusals (JPEGs the decoder could overflow on among them), the row flip, the mean and sample
// deviation, and the display limits.

#include "viewer/Image.h"
#include "viewer/Images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

namespace
{
std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JPEG with its first quantisation table (which must be table 0, of 8-bit values) written with
// 16-bit values, its DC value replaced by `dc`.
std::vector<std::uint8_t> WithDcQuantiser(const std::vector<std::uint8_t>& jpeg, std::uint16_t dc)
{
    std::size_t at = 2;
    while (at + 4 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDB))
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    EXPECT_TRUE(at + 4 + 65 <= jpeg.size() && jpeg[at + 4] == 0x00) << "no 8-bit table 0";
    if (at + 4 + 65 > jpeg.size())
        return {};
    const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t newLength = length + 64;
    out.insert(out.end(), {0xFF, 0xDB, std::uint8_t(newLength >> 8), std::uint8_t(newLength & 0xFF), 0x10,
                           std::uint8_t(dc >> 8), std::uint8_t(dc & 0xFF)});
    for (std::size_t i = 1; i < 64; ++i)
        out.insert(out.end(), {0x00, jpeg[at + 5 + i]});
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4 + 65), jpeg.end());
    return out;
}
} // namespace

TEST(Images, JpegsWhoseDcSumsCouldOverflowAreRefused)
{
    // The decoder sums each component's DC differences in an int and multiplies the sum by the DC
    // quantiser. A 512 x 512 sky face, sampled 1 x 1: 64 x 64 = 4096 blocks a component, DC
    // differences of categories up to 11 (less than 2^11 = 2048 in magnitude). The largest product,
    // 4096 x 2047 x q, fits an int (2147483647) for q = 256 (2146435072) and not for q = 257
    // (2154819584).
    const std::vector<std::uint8_t> face =
        FileBytes(std::string(TALV_SOURCE_DIR) + "/resources/Skybox/front.jpg");
    ASSERT_FALSE(face.empty());
    const talv::Image inside = talv::LoadImageMemory(WithDcQuantiser(face, 256));
    EXPECT_EQ(inside.width, 512);
    EXPECT_EQ(inside.size, 512 * 512 * 3);
    EXPECT_EQ(talv::LoadImageMemory(WithDcQuantiser(face, 257)).size, 0);
    // Found by fuzzing: 254 x 65534 pixels with a DC quantiser of 108, whose data, padded with zero
    // bits by the decoder, gives the largest differences block after block.
    EXPECT_EQ(talv::LoadImageMemory(
                  FileBytes(std::string(TALV_SOURCE_DIR) + "/fuzz/corpus/image/jpeg-dc-sum-overflow"))
                  .size,
              0);
}

TEST(Images, PngsWhoseFirstImageDataChunkIsEmptyAreRefused)
{
    // The decoder makes its image-data buffer for the first chunk that holds data; an empty chunk
    // before it would be copied from a null buffer. The 5 x 3 picture with an empty image-data chunk
    // (length 0, type, checksum) put before its own is refused, put after it still loads.
    const std::vector<std::uint8_t> png = FileBytes(ImageData("rgb5x3.png"));
    const std::string type = "IDAT";
    const auto found = std::search(png.begin(), png.end(), type.begin(), type.end());
    ASSERT_NE(found, png.end());
    const auto chunk = found - 4;
    const std::size_t length = (std::size_t(chunk[0]) << 24) | (std::size_t(chunk[1]) << 16) |
                               (std::size_t(chunk[2]) << 8) | chunk[3];
    const std::vector<std::uint8_t> empty{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0};
    std::vector<std::uint8_t> before(png.begin(), chunk);
    before.insert(before.end(), empty.begin(), empty.end());
    before.insert(before.end(), chunk, png.end());
    EXPECT_EQ(talv::LoadImageMemory(before).size, 0);
    std::vector<std::uint8_t> after(png.begin(), chunk + static_cast<std::ptrdiff_t>(12 + length));
    after.insert(after.end(), empty.begin(), empty.end());
    after.insert(after.end(), chunk + static_cast<std::ptrdiff_t>(12 + length), png.end());
    EXPECT_EQ(talv::LoadImageMemory(after).size, 45);
    // Found by fuzzing.
    EXPECT_EQ(talv::LoadImageMemory(
                  FileBytes(std::string(TALV_SOURCE_DIR) + "/fuzz/corpus/image/png-empty-first-image-data"))
                  .size,
              0);
}
