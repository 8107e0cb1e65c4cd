#pragma once
// Textures of the world viewer made from pictures, pixel buffers and scalar matrices (through a
// colour map). Every function here needs a current OpenGL context on the calling thread.

#include "viewer/Image.h"

#include <Eigen/Core>

#include <cstdint>
#include <string>

struct GLFWimage;

namespace talv
{

namespace math
{
/// Mean and sample standard deviation of all elements.
void MeanAndStdDev(const Eigen::MatrixXd& m, double& mean, double& stddev);
void MeanAndStdDev(const Eigen::MatrixXf& m, double& mean, double& stddev);
} // namespace math

namespace gui
{

/// A view of interleaved 8-bit pixels: bytes a pixel (1 to 4), the bytes, rows, bytes a row.
struct RGBData
{
    std::int32_t bytesPerPixel{0};
    const std::uint8_t* data{nullptr};
    std::int64_t rows{0};
    std::int64_t bytesPerRow{0};
};

/// GL_MAX_TEXTURE_SIZE of the current context.
int MaxTextureDim();
/// A texture of a 3- or 4-channel picture; false otherwise or after an OpenGL error.
bool TextureFromImage(const Image& image, unsigned* texture);
/// Fills the texture with the matrix through the named colour map, clamped to [min, max], alpha 0
/// where a value equals `transparent`.
bool TextureFromMatrix(const Eigen::MatrixXf& m, unsigned texture, const std::string& colormap, float min,
                       float max, float transparent);
bool TextureFromMatrix(const Eigen::MatrixXf& m, unsigned* texture, const std::string& colormap, float min,
                       float max, float transparent);
bool TextureFromMatrix(const Eigen::MatrixXd& m, unsigned texture, const std::string& colormap, double min,
                       double max, double transparent);
bool TextureFromMatrix(const Eigen::MatrixXd& m, unsigned* texture, const std::string& colormap, double min,
                       double max, double transparent);
/// From pixel bytes; a pixel of fewer than 4 bytes is transparent when its colour equals
/// `transparent` (a value in [0, 255]).
bool TextureFromMatrix(const RGBData& pixels, unsigned texture, const std::string& colormap, double, double,
                       double transparent);
template <typename Matrix>
bool TextureFromMatrixT(const Matrix& m, unsigned texture, const std::string& colormap, float min, float max,
                        float transparent);
/// This program loads no texture by file name: false.
bool TextureFromFile(const char* file, unsigned* texture, int* width, int* height);
bool TextureFromResource(const char* name, unsigned* texture, int* width, int* height);
/// Display limits: 0 and min(1, mean + 10 sigma) (1 when that is not a number).
void ScaleLimits(const Eigen::MatrixXd& m, float& lower, float& upper);
void ScaleLimits(const Eigen::MatrixXf& m, float& lower, float& upper);
/// A GLFW image over the picture's own bytes.
GLFWimage TalvImageToGLFWImage(Image& image);

} // namespace gui
} // namespace talv
