#pragma once
// A decoded picture: pixel bytes row after row from the top, `channels` bytes a pixel.

#include <cstdint>
#include <string>
#include <vector>

namespace talv
{

struct Image
{
    std::vector<std::uint8_t> data;
    std::int64_t width{0};
    std::int64_t height{0};
    std::int64_t channels{0};
    /// width x height x channels; 0 marks a picture that could not be read.
    std::int64_t size{0};
};

/// The picture in the file with its own channel count; the empty image when it cannot be read.
Image LoadImageFile(const std::string& path);
/// A PNG or JPEG picture held in memory; the empty image when it cannot be decoded or declares more
/// than 2^26 pixels.
Image LoadImageMemory(const std::vector<std::uint8_t>& bytes);
/// Compiled-in pictures are not decoded: the empty image.
Image LoadImageResource(const std::string& name);
/// Reverses the order of the rows in place (rows of width x channels bytes).
void FlipImageDataRgbRgba(std::vector<std::uint8_t>& data, int width, int height, int channels);

} // namespace talv
