#include "viewer/Images.h"

#include "core/Logger.h"
#include "core/Progress.h"
#include "core/ReadStream.h"
#include "viewer/Colormaps.h"
#include "viewer/GLHeaders.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace talv
{

namespace
{
// Largest picture accepted: its file in bytes, and its pixels.
constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t(1) << 28;
constexpr std::uint64_t kMaxImagePixels = std::uint64_t(1) << 26;

// What the JPEG decoder is trusted with, found from the marker segments alone (without the
// entropy-coded data).
//
// The decoder builds each Huffman table into room for 256 codes without checking how many a table
// declares, so a hostile file could write past it: a table declaring more than 256 codes is refused.
//
// The decoder keeps each component's DC value as a running sum of differences in an int, from the
// start of a scan (or restart), and multiplies it by the DC quantiser (by 2^Al in a progressive
// scan) in an int, without checking either: a hostile file with many blocks and large differences
// overflows them. A difference of category t is less than 2^t in magnitude (t is a symbol of a DC
// Huffman table, at most 15), and a scan holds at most (MCUs across) x (MCUs down) x h x v blocks of
// a component of sampling factors h, v. A JPEG whose blocks x largest difference x largest
// multiplier could pass the int range is refused. Pictures met in practice stay far inside (a
// 512 x 512 sky face with the standard tables and a DC quantiser of 5: 4.2e7 of 2.1e9; a
// 2048 x 2048 picture of quality 50 still fits).
//
// Segments that do not follow one another are refused as well.
bool JpegTablesFit(const std::vector<std::uint8_t>& b)
{
    const std::size_t n = b.size();
    // The start-of-image marker, which the decoder also takes after any number of fill bytes.
    std::size_t pos = 0;
    while (pos < n && b[pos] == 0xFF)
        ++pos;
    if (pos == 0 || pos >= n || b[pos] != 0xD8)
        return true; // not a JPEG
    ++pos;
    std::uint64_t maxBlocks = 0;     // blocks of one component in one scan
    int maxDcCategory = -1;          // largest DC difference category declared (at most 15)
    std::uint64_t maxMultiplier = 1; // largest DC quantiser, or 2^Al of a progressive scan
    const auto dcFits = [&]
    {
        const int category = maxDcCategory < 0 ? 15 : maxDcCategory;
        const std::uint64_t largest = maxBlocks * ((std::uint64_t(1) << category) - 1) * maxMultiplier;
        return largest <= static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    };
    while (pos + 1 < n)
    {
        if (b[pos] != 0xFF)
            return false;
        const std::uint8_t marker = b[pos + 1];
        if (marker == 0xFF) // fill byte
        {
            ++pos;
            continue;
        }
        if (marker == 0xD9) // end of image
            return dcFits();
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
        {
            pos += 2;
            continue;
        }
        if (pos + 4 > n)
            return false;
        const std::size_t length = (std::size_t(b[pos + 2]) << 8) | b[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return false;
        const std::size_t end = pos + 2 + length;
        if (marker == 0xC4) // Huffman tables: class and id, 16 code counts, then the codes
        {
            for (std::size_t p = pos + 4; p < end;)
            {
                if (p + 17 > end)
                    return false;
                std::size_t codes = 0;
                for (std::size_t i = 1; i <= 16; ++i)
                    codes += b[p + i];
                if (codes > 256 || p + 17 + codes > end)
                    return false;
                if ((b[p] >> 4) == 0) // a DC table: its symbols are the difference categories
                {
                    for (std::size_t i = 0; i < codes; ++i)
                        if (b[p + 17 + i] <= 15)
                            maxDcCategory = std::max<int>(maxDcCategory, b[p + 17 + i]);
                }
                p += 17 + codes;
            }
        }
        else if (marker == 0xDB) // quantisation tables: precision and id, then 64 values, DC first
        {
            for (std::size_t p = pos + 4; p < end;)
            {
                const bool bSixteen = (b[p] >> 4) != 0;
                if (p + 1 + (bSixteen ? 128 : 64) > end)
                    return false;
                const std::uint64_t dc = bSixteen ? (std::uint64_t(b[p + 1]) << 8) | b[p + 2] : b[p + 1];
                maxMultiplier = std::max(maxMultiplier, dc);
                p += 1 + (bSixteen ? 128 : 64);
            }
        }
        else if (marker >= 0xC0 && marker <= 0xC2) // frame: precision, height, width, components
        {
            if (length < 8)
                return false;
            const std::uint64_t height = (std::uint64_t(b[pos + 5]) << 8) | b[pos + 6];
            const std::uint64_t width = (std::uint64_t(b[pos + 7]) << 8) | b[pos + 8];
            const std::size_t count = b[pos + 9];
            if (length < 8 + 3 * count)
                return false;
            std::uint64_t hMax = 1;
            std::uint64_t vMax = 1;
            std::uint64_t hvMax = 1;
            for (std::size_t c = 0; c < count; ++c)
            {
                const std::uint64_t h = b[pos + 11 + 3 * c] >> 4;
                const std::uint64_t v = b[pos + 11 + 3 * c] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4) // the decoder refuses these too
                    return false;
                hMax = std::max(hMax, h);
                vMax = std::max(vMax, v);
                hvMax = std::max(hvMax, h * v);
            }
            const std::uint64_t mcusAcross = (width + 8 * hMax - 1) / (8 * hMax);
            const std::uint64_t mcusDown = (height + 8 * vMax - 1) / (8 * vMax);
            maxBlocks = std::max(maxBlocks, mcusAcross * mcusDown * hvMax);
        }
        else if (marker == 0xDA) // scan: the last byte holds the successive-approximation shifts
        {
            maxMultiplier = std::max(maxMultiplier, std::uint64_t(1) << (b[end - 1] & 15));
        }
        pos = end;
        if (marker == 0xDA) // entropy-coded data runs to the next marker that is not a restart
        {
            while (pos + 1 < n &&
                   !(b[pos] == 0xFF && b[pos + 1] != 0x00 && (b[pos + 1] < 0xD0 || b[pos + 1] > 0xD7)))
                ++pos;
        }
    }
    return dcFits();
}

// The PNG decoder copies each image-data chunk onto the end of its buffer, which it makes only for
// a chunk that holds data: an empty image-data chunk before any other hands the copy a null buffer.
// Walks the chunks and refuses such a PNG.
bool PngChunksFit(const std::vector<std::uint8_t>& b)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 8 || !std::equal(kSignature, kSignature + 8, b.begin()))
        return true; // not a PNG
    // Each chunk: its data length (4 bytes, most significant first), its type, its data, a checksum.
    for (std::size_t pos = 8; pos + 8 <= b.size();)
    {
        const std::size_t length = (std::size_t(b[pos]) << 24) | (std::size_t(b[pos + 1]) << 16) |
                                   (std::size_t(b[pos + 2]) << 8) | b[pos + 3];
        const bool bData = b[pos + 4] == 'I' && b[pos + 5] == 'D' && b[pos + 6] == 'A' && b[pos + 7] == 'T';
        if (bData)
            return length > 0;
        if (b[pos + 4] == 'I' && b[pos + 5] == 'E' && b[pos + 6] == 'N' && b[pos + 7] == 'D')
            return true; // the decoder reads no further
        pos += 12 + length;
    }
    return true;
}
} // namespace

Image LoadImageMemory(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty() || bytes.size() > kMaxImageFileBytes || !JpegTablesFit(bytes) || !PngChunksFit(bytes))
        return {};
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // The declared size is checked before anything is decoded.
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0 || width <= 0 ||
        height <= 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels)
        return {};
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 0);
    if (pixels == nullptr)
        return {};
    Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.size = image.width * image.height * image.channels;
    image.data.assign(pixels, pixels + image.size);
    stbi_image_free(pixels);
    return image;
}

Image LoadImageFile(const std::string& path)
{
    ReadStream in(path, std::ios::binary);
    if (!in)
        return {};
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0 || static_cast<std::uint64_t>(length) > kMaxImageFileBytes)
        return {};
    in.seekg(0);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length))
        return {};
    return LoadImageMemory(bytes);
}

Image LoadImageResource(const std::string&)
{
    return {};
}

void FlipImageDataRgbRgba(std::vector<std::uint8_t>& data, int width, int height, int channels)
{
    if (height < 1 || width < 1 || channels < 1)
        return;
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    if (data.size() < row * static_cast<std::size_t>(height))
        return;
    for (int r = 0; r < height / 2; ++r)
        std::swap_ranges(data.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(r)),
                         data.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(r + 1)),
                         data.begin() +
                             static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(height - 1 - r)));
}

namespace math
{

namespace
{
template <typename Matrix> void MeanAndStdDevT(const Matrix& m, double& mean, double& stddev)
{
    const double n = static_cast<double>(m.size());
    double sum = 0.0;
#pragma omp parallel for reduction(+ : sum) schedule(static)
    for (Eigen::Index j = 0; j < m.cols(); ++j)
        sum += static_cast<double>(m.col(j).template cast<double>().sum());
    mean = sum / n;
    double squares = 0.0;
#pragma omp parallel for reduction(+ : squares) schedule(static)
    for (Eigen::Index j = 0; j < m.cols(); ++j)
        squares += (m.col(j).template cast<double>().array() - mean).square().sum();
    stddev = std::sqrt(squares / (n - 1.0));
}
} // namespace

void MeanAndStdDev(const Eigen::MatrixXd& m, double& mean, double& stddev)
{
    MeanAndStdDevT(m, mean, stddev);
}

void MeanAndStdDev(const Eigen::MatrixXf& m, double& mean, double& stddev)
{
    MeanAndStdDevT(m, mean, stddev);
}

} // namespace math

namespace gui
{

namespace
{

// Binds the texture with linear filters and uploads RGBA bytes of the given size; false after an
// OpenGL error. Rows of client pixels are tightly packed.
bool UploadRGBA(unsigned texture, const std::vector<std::uint8_t>& bytes, std::int64_t width,
                std::int64_t height, Stopwatch& watch)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    watch.Restart();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, bytes.empty() ? nullptr : bytes.data());
    LogEntryVerboseFmt("Copy to OpenGL texture in {}", watch.ElapsedStr());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        LogWarningFmt("Could not create texture - OpenGL error {:#x}", error);
        return false;
    }
    return true;
}

} // namespace

int MaxTextureDim()
{
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

bool TextureFromImage(const Image& image, unsigned* texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = 0;
    if (image.channels == 3)
        format = GL_RGB;
    else if (image.channels == 4)
        format = GL_RGBA;
    if (format == 0 || image.data.size() < static_cast<std::size_t>(std::max<std::int64_t>(image.size, 0)) ||
        image.size == 0)
    {
        glDeleteTextures(1, &name);
        LogWarningFmt("TextureFromImage can only handle 24- and 32-bit images");
        return false;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width),
                 static_cast<GLsizei>(image.height), 0, format, GL_UNSIGNED_BYTE, image.data.data());
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        LogWarningFmt("Could not create texture - OpenGL error {:#x}", error);
        glDeleteTextures(1, &name);
        return false;
    }
    *texture = name;
    return true;
}

template <typename Matrix>
bool TextureFromMatrixT(const Matrix& m, unsigned texture, const std::string& colormap, float min, float max,
                        float transparent)
{
    Stopwatch watch;
    using Scalar = typename Matrix::Scalar;
    const std::vector<std::uint8_t> bytes = ConvertToImageData(
        m, colormap, static_cast<Scalar>(min), static_cast<Scalar>(max), static_cast<Scalar>(transparent));
    LogEntryVerboseFmt("ConvertToImageData in {}", watch.ElapsedStr());
    return UploadRGBA(texture, bytes, m.cols(), m.rows(), watch);
}

template bool TextureFromMatrixT<Eigen::MatrixXf>(const Eigen::MatrixXf&, unsigned, const std::string&, float,
                                                  float, float);
template bool TextureFromMatrixT<Eigen::MatrixXd>(const Eigen::MatrixXd&, unsigned, const std::string&, float,
                                                  float, float);

namespace
{
template <typename Matrix>
bool NewTextureFromMatrix(const Matrix& m, unsigned* texture, const std::string& colormap, float min,
                          float max, float transparent)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (TextureFromMatrixT(m, name, colormap, min, max, transparent))
    {
        *texture = name;
        return true;
    }
    glDeleteTextures(1, &name);
    *texture = 0;
    return false;
}
} // namespace

bool TextureFromMatrix(const Eigen::MatrixXf& m, unsigned texture, const std::string& colormap, float min,
                       float max, float transparent)
{
    return TextureFromMatrixT(m, texture, colormap, min, max, transparent);
}

bool TextureFromMatrix(const Eigen::MatrixXf& m, unsigned* texture, const std::string& colormap, float min,
                       float max, float transparent)
{
    return NewTextureFromMatrix(m, texture, colormap, min, max, transparent);
}

bool TextureFromMatrix(const Eigen::MatrixXd& m, unsigned texture, const std::string& colormap, double min,
                       double max, double transparent)
{
    return TextureFromMatrixT(m, texture, colormap, static_cast<float>(min), static_cast<float>(max),
                              static_cast<float>(transparent));
}

bool TextureFromMatrix(const Eigen::MatrixXd& m, unsigned* texture, const std::string& colormap, double min,
                       double max, double transparent)
{
    return NewTextureFromMatrix(m, texture, colormap, static_cast<float>(min), static_cast<float>(max),
                                static_cast<float>(transparent));
}

bool TextureFromMatrix(const RGBData& pixels, unsigned texture, const std::string&, double, double,
                       double transparent)
{
    Stopwatch watch;
    if (pixels.bytesPerPixel < 1 || pixels.bytesPerPixel > 4 || pixels.rows < 0 || pixels.bytesPerRow < 0 ||
        (pixels.data == nullptr && pixels.rows * pixels.bytesPerRow > 0))
        return false;
    const std::int64_t width = pixels.bytesPerRow / pixels.bytesPerPixel;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * pixels.rows * 4), 0);
    const auto key = static_cast<float>(transparent);
    const bool keyed = key >= 0.0f && key <= 255.0f;
    const int keyValue = keyed ? static_cast<int>(key) : -1;
    for (std::int64_t r = 0; r < pixels.rows; ++r)
        for (std::int64_t c = 0; c < width; ++c)
        {
            const std::uint8_t* in = pixels.data + r * pixels.bytesPerRow + c * pixels.bytesPerPixel;
            std::uint8_t* out = bytes.data() + (r * width + c) * 4;
            for (int k = 0; k < pixels.bytesPerPixel; ++k)
                out[k] = in[k];
            if (pixels.bytesPerPixel < 4)
                out[3] = keyed && out[0] == keyValue && out[1] == keyValue && out[2] == keyValue ? 0 : 255;
        }
    LogEntryVerboseFmt("ConvertToImageData in {}", watch.ElapsedStr());
    return UploadRGBA(texture, bytes, width, pixels.rows, watch);
}

bool TextureFromFile(const char*, unsigned*, int*, int*)
{
    return false;
}

bool TextureFromResource(const char* name, unsigned* texture, int* width, int* height)
{
    Image image = LoadImageResource(name);
    if (image.data.empty())
        return false;
    if (!TextureFromImage(image, texture))
        return false;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return true;
}

namespace
{
template <typename Matrix> void ScaleLimitsT(const Matrix& m, float& lower, float& upper)
{
    double mean = 0.0;
    double sigma = 0.0;
    math::MeanAndStdDev(m, mean, sigma);
    lower = 0.0f;
    const double top = mean + 10.0 * sigma;
    upper = top < 1.0 ? static_cast<float>(top) : 1.0f;
}
} // namespace

void ScaleLimits(const Eigen::MatrixXd& m, float& lower, float& upper)
{
    ScaleLimitsT(m, lower, upper);
}

void ScaleLimits(const Eigen::MatrixXf& m, float& lower, float& upper)
{
    ScaleLimitsT(m, lower, upper);
}

GLFWimage TalvImageToGLFWImage(Image& image)
{
    GLFWimage out{};
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels = image.data.data();
    return out;
}

} // namespace gui
} // namespace talv
