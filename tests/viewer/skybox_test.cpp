// The shipped sky pictures: six square colour faces the decoder reads, which meet without seams when
// OpenGL samples them as a cube map.

#include "viewer/Image.h"

#include <gtest/gtest.h>

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// In OpenGL's upload order: +X, -X, +Y, -Y, +Z, -Z.
const std::array<const char*, 6> kFaces{"right", "left", "top", "bottom", "front", "back"};

// The direction a face shows at face coordinates (sc, tc) in [-1, 1]: the inverse of the cube-map
// selection rule below, worked out by hand from its table.
Eigen::Vector3d FaceDirection(int face, double sc, double tc)
{
    switch (face)
    {
    case 0:
        return {1.0, -tc, -sc};
    case 1:
        return {-1.0, -tc, sc};
    case 2:
        return {sc, 1.0, tc};
    case 3:
        return {sc, -1.0, -tc};
    case 4:
        return {sc, -tc, 1.0};
    default:
        return {-sc, -tc, -1.0};
    }
}

struct STexel
{
    int m_Face;
    int m_Col;
    int m_Row;
};

// OpenGL's cube-map selection: the major axis picks the face, then (sc, tc, ma) of its table give
// s = (sc / |ma| + 1) / 2 across and t = (tc / |ma| + 1) / 2 down the picture.
STexel Lookup(const Eigen::Vector3d& d, int size)
{
    const Eigen::Vector3d a = d.cwiseAbs();
    int face = 0;
    double sc = 0.0;
    double tc = 0.0;
    double ma = 0.0;
    if (a.x() >= a.y() && a.x() >= a.z())
    {
        face = d.x() > 0 ? 0 : 1;
        sc = d.x() > 0 ? -d.z() : d.z();
        tc = -d.y();
        ma = a.x();
    }
    else if (a.y() >= a.z())
    {
        face = d.y() > 0 ? 2 : 3;
        sc = d.x();
        tc = d.y() > 0 ? d.z() : -d.z();
        ma = a.y();
    }
    else
    {
        face = d.z() > 0 ? 4 : 5;
        sc = d.z() > 0 ? d.x() : -d.x();
        tc = -d.y();
        ma = a.z();
    }
    const auto index = [size](double c)
    { return std::min(size - 1, std::max(0, static_cast<int>(std::floor((c / 2.0 + 0.5) * size)))); };
    return {face, index(sc / ma), index(tc / ma)};
}

int Difference(const talv::Image& a, int colA, int rowA, const talv::Image& b, int colB, int rowB)
{
    int sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += std::abs(a.data[static_cast<std::size_t>((rowA * a.width + colA) * 3 + c)] -
                        b.data[static_cast<std::size_t>((rowB * b.width + colB) * 3 + c)]);
    return sum;
}

} // namespace

TEST(Skybox, ShippedFacesAreSquareColourPicturesOfOneSize)
{
    for (const char* face : kFaces)
    {
        const std::string path = std::string(TALV_SOURCE_DIR) + "/resources/Skybox/" + face + ".jpg";
        const talv::Image image = talv::LoadImageFile(path);
        ASSERT_GT(image.size, 0) << path;
        EXPECT_EQ(image.channels, 3) << path;
        EXPECT_EQ(image.width, image.height) << path;
        EXPECT_EQ(image.width, 512) << path;
    }
}

TEST(Skybox, ShippedFacesMeetWithoutSeams)
{
    std::vector<talv::Image> faces;
    for (const char* face : kFaces)
    {
        faces.push_back(
            talv::LoadImageFile(std::string(TALV_SOURCE_DIR) + "/resources/Skybox/" + face + ".jpg"));
        ASSERT_EQ(faces.back().channels, 3) << face;
    }
    const int n = static_cast<int>(faces[0].width);
    // Each texel on a face's rim against the texel just across the edge, found by the cube-map rule
    // from a direction half a texel beyond the edge; and, for scale, against its neighbour inside the
    // face. A face turned or mirrored the wrong way puts the horizon, the sun or the clouds out of
    // line across an edge, which gives differences of tens of levels instead of a few.
    double across = 0.0;
    double inside = 0.0;
    int count = 0;
    int worst = 0;
    for (int f = 0; f < 6; ++f)
    {
        for (int k = 0; k < n; ++k)
        {
            const double along = 2.0 * (k + 0.5) / n - 1.0;
            const double beyond = 1.0 + 1.0 / n;
            // Left, right, top and bottom rims: (column, row) on the rim, the inner neighbour, and the
            // face coordinates just outside.
            const std::array<std::array<int, 4>, 4> rims{
                {{0, k, 1, k}, {n - 1, k, n - 2, k}, {k, 0, k, 1}, {k, n - 1, k, n - 2}}};
            const std::array<std::array<double, 2>, 4> outside{
                {{-beyond, along}, {beyond, along}, {along, -beyond}, {along, beyond}}};
            for (std::size_t r = 0; r < 4; ++r)
            {
                const STexel other = Lookup(FaceDirection(f, outside[r][0], outside[r][1]), n);
                ASSERT_NE(other.m_Face, f);
                const int d = Difference(faces[f], rims[r][0], rims[r][1], faces[other.m_Face], other.m_Col,
                                         other.m_Row);
                across += d;
                inside += Difference(faces[f], rims[r][0], rims[r][1], faces[f], rims[r][2], rims[r][3]);
                worst = std::max(worst, d);
                ++count;
            }
        }
    }
    across /= count;
    inside /= count;
    // Summed over the three channels: on average the step across an edge is no larger than a couple
    // of steps inside a face, and no texel pair differs by more than a faint cloud edge.
    EXPECT_LE(across, 2.0 * inside + 3.0) << "inside " << inside;
    EXPECT_LE(worst, 60);
}
