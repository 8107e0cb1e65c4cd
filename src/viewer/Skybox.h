#pragma once
// A textured sky cube around the world viewer's camera, from the six pictures "Skybox/*.jpg" of the
// resources folder. Without readable pictures it stays off. Every call needs the viewer's context.

#include <Eigen/Core>

#include <array>
#include <string>
#include <vector>

namespace talv
{

class Skybox
{
public:
    /// Loads the six faces and makes the shaders; false (sky not drawn) when either fails.
    bool Create();
    bool CreateShaders();
    /// Draws with the rotation of the view only, at the far plane.
    void Draw(const std::array<float, 16>& projection, const Eigen::Matrix4f& view);
    /// Releases the program, the vertex array and its buffer, and the cube map.
    void Destroy();
    /// A new cube map from the six face files, or 0.
    unsigned LoadTextures(const std::vector<std::string>& faces);
    static bool CheckCompiled(unsigned name, bool isProgram);
    bool Created() const { return m_bCreated; }
    /// The six face paths under the resources folder, in upload order.
    static std::vector<std::string> FacePaths();

private:
    unsigned m_Texture = 0;
    unsigned m_Program = 0;
    unsigned m_Vao = 0;
    unsigned m_Buffer = 0;
    int m_ViewLoc = -1;
    int m_ProjLoc = -1;
    bool m_bCreated = false;
};

} // namespace talv
