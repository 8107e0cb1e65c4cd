/*
 * Draws a cube-mapped background that seems infinitely far away. Create uploads the six pictures
 * into one cube map, then builds the program and the cube's vertex array; only when both succeed
 * does m_bCreated let Draw do its work. Draw counts on the scene being in the depth buffer
 * already, since the cube lands on the far plane and shows just where nothing nearer was drawn.
 * Destroy brings the object back to its empty state.
 */
#include "viewer/Skybox.h"

#include "core/Files.h"
#include "core/Logger.h"
#include "core/Resources.h"
#include "viewer/GLHeaders.h"
#include "viewer/Image.h"

namespace talv
{

namespace
{

// Taking xyww as the position makes the depth w / w = 1 after the perspective division, which is
// the far plane, for each corner. The untransformed corner serves as the lookup direction into the
// cube map.
const char* const kSkyVertex =
    "#version 410\nlayout(location = 0) in vec3 aPos;out vec3 TexCoords;uniform mat4 projection;uniform mat4 "
    "view;void main(){   TexCoords = aPos;   vec4 pos = projection * view * vec4(aPos, 1.0);   gl_Position = "
    "pos.xyww;}";
const char* const kSkyFragment = "#version 410\nout vec4 FragColor;in vec3 TexCoords;uniform samplerCube "
                                 "skybox;void main(){    FragColor = texture(skybox, TexCoords);}";

// The cube [-1, 1]^3, two triangles a face.
const float kCube[108] = {
    -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  -1, // z = -1
    -1, -1, 1,  -1, -1, -1, -1, 1,  -1, -1, 1,  -1, -1, 1,  1,  -1, -1, 1,  // x = -1
    1,  -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, // x = +1
    -1, -1, 1,  -1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  -1, 1,  -1, -1, 1,  // z = +1
    -1, 1,  -1, 1,  1,  -1, 1,  1,  1,  1,  1,  1,  -1, 1,  1,  -1, 1,  -1, // y = +1
    -1, -1, -1, -1, -1, 1,  1,  -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,  // y = -1
};

} // namespace

std::vector<std::string> Skybox::FacePaths()
{
    std::vector<std::string> paths;
    // The order must match the cube map targets +X, -X, +Y, -Y, +Z, -Z, because LoadTextures adds
    // the index to the first of them.
    for (const char* face : {"Skybox/right.jpg", "Skybox/left.jpg", "Skybox/top.jpg", "Skybox/bottom.jpg",
                             "Skybox/front.jpg", "Skybox/back.jpg"})
        paths.push_back(AppendFileToFolder(ResourceFolder(), face));
    return paths;
}

unsigned Skybox::LoadTextures(const std::vector<std::string>& faces)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    // Rows are tightly packed. With an alignment of 4, a row of 5 RGB pixels (15 bytes) would be
    // read as 16 and the picture would shear.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (std::size_t i = 0; i < faces.size() && i < 6; ++i)
    {
        const Image image = LoadImageFile(faces[i]);
        if (image.size == 0)
        {
            LogNote("Could not read skybox texture file {}", faces[i]);
            // The partly filled cube map is deleted before leaving, so the caller gets 0 and has
            // nothing to release.
            glDeleteTextures(1, &texture);
            return 0;
        }
        if (image.channels != 3 && image.channels != 4)
        {
            LogWarningFmt("Skybox texture file {} has invalid data", faces[i]);
            glDeleteTextures(1, &texture);
            return 0;
        }
        // The six targets have consecutive values: index 2 is GL_TEXTURE_CUBE_MAP_POSITIVE_Y, the
        // top picture.
        glTexImage2D(static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 0, GL_RGBA,
                     static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                     image.channels == 3 ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, image.data.data());
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps the filter from wrapping round to the opposite edge of a face, which would
    // show as seams.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    return texture;
}

bool Skybox::Create()
{
    m_Texture = LoadTextures(FacePaths());
    if (m_Texture == 0)
        return false;
    // If this fails the cube map stays in m_Texture, where Destroy finds it.
    if (!CreateShaders())
        return false;
    m_bCreated = true;
    return true;
}

bool Skybox::CheckCompiled(unsigned name, bool isProgram)
{
    // Starts as failed, so a query that writes nothing counts as an error.
    GLint status = 0;
    if (isProgram)
        glGetProgramiv(name, GL_LINK_STATUS, &status);
    else
        glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    char log[1024] = {};
    GLsizei length = 0;
    if (isProgram)
    {
        glGetProgramInfoLog(name, sizeof(log), &length, log);
        LogWarningFmt("GL program index {} did not compile. Error of: {}", name,
                      std::string(log, static_cast<std::size_t>(length)));
    }
    else
    {
        glGetShaderInfoLog(name, sizeof(log), &length, log);
        LogWarningFmt("GL shader index {} did not compile. Error of: {}", name,
                      std::string(log, static_cast<std::size_t>(length)));
    }
    return false;
}

bool Skybox::CreateShaders()
{
    const auto compile = [](GLenum kind, const char* text)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint status = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
        if (status != 1)
        {
            LogWarningFmt("GL shader index {} did not compile", shader);
            glDeleteShader(shader);
            return GLuint{0};
        }
        return shader;
    };
    const GLuint vertex = compile(GL_VERTEX_SHADER, kSkyVertex);
    if (vertex == 0)
        return false;
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, kSkyFragment);
    if (fragment == 0)
    {
        glDeleteShader(vertex);
        return false;
    }
    m_Program = glCreateProgram();
    glAttachShader(m_Program, vertex);
    glAttachShader(m_Program, fragment);
    glLinkProgram(m_Program);
    // OpenGL defers the deletion while the shaders are attached, so the program keeps working and
    // they go when it goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!CheckCompiled(m_Program, true))
        return false;
    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Buffer);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kCube), kCube, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    // glUniform calls act on the program in use, hence this call first. Unit 0 is the one Draw
    // binds the cube map to.
    glUseProgram(m_Program);
    glUniform1i(glGetUniformLocation(m_Program, "skybox"), 0);
    return true;
}

void Skybox::Draw(const std::array<float, 16>& projection, const Eigen::Matrix4f& view)
{
    if (!m_bCreated)
        return;
    // The cube's depth of 1 equals the cleared depth; GL_LESS would reject the whole sky.
    glDepthFunc(GL_LEQUAL);
    glUseProgram(m_Program);
    Eigen::Matrix4f rotation = Eigen::Matrix4f::Identity();
    // The translation is left out, so the cube stays centred on the camera however far it travels.
    rotation.topLeftCorner<3, 3>() = view.topLeftCorner<3, 3>();
    m_ViewLoc = glGetUniformLocation(m_Program, "view");
    glUniformMatrix4fv(m_ViewLoc, 1, GL_FALSE, rotation.data());
    m_ProjLoc = glGetUniformLocation(m_Program, "projection");
    glUniformMatrix4fv(m_ProjLoc, 1, GL_FALSE, projection.data());
    glBindVertexArray(m_Vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, m_Texture);
    // 108 floats at 3 a vertex are 36 vertices, or 12 triangles.
    glDrawArrays(GL_TRIANGLES, 0, 36);
    glBindVertexArray(0);
    glDepthFunc(GL_LESS);
}

void Skybox::Destroy()
{
    // Tests each name and not m_bCreated, so a Create that stopped halfway is cleaned up too.
    if (m_Program != 0)
        glDeleteProgram(m_Program);
    if (m_Vao != 0)
        glDeleteVertexArrays(1, &m_Vao);
    if (m_Buffer != 0)
        glDeleteBuffers(1, &m_Buffer);
    if (m_Texture != 0)
        glDeleteTextures(1, &m_Texture);
    m_Program = m_Vao = m_Buffer = m_Texture = 0;
    m_bCreated = false;
}

} // namespace talv
