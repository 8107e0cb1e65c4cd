// The world viewer's GLSL programs: sea floor, sea surface, targets, vehicle and vehicle path.

#include "viewer/WorldDisplayOpenGL.h"

namespace talv::gl
{

// Provides five pairs of vertex and fragment shaders as GLSL source text. Each vertex stage takes
// a position through view and proj to the screen and hands its outputs to the fragment stage,
// which matches them by name and type, so the two halves of a pair must change together. Four
// pairs shade by the angle between normal and light, with a constant term that keeps faces turned
// away from going black; the path is drawn in flat colour. Uniforms given a default keep it until
// the program sets them, but the matrices have none and must be set before drawing.
const char* const bottom_vertex_shader = R"(#version 410
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
layout(location = 3) in float intensity;
uniform mat4 view;
uniform mat4 proj;
uniform vec3 color = vec3(0.5, 0.5, 0.5);
out vec3 objectColor;
out vec3 Normal;
out vec3 FragPos;
out float Intens;
out vec2 TexCoord;
void main()
{
    objectColor = color;
    Normal = aNormal;
    FragPos = vertex_position;
    Intens = intensity;
    TexCoord = aTexCoord;
    gl_Position = proj * view * vec4(vertex_position, 1.0);
}
)";

// Brightness comes from the per-vertex intensity, interpolated across the triangle, and scales the
// texture. The normal is normalized again because interpolation shortens it.
const char* const bottom_fragment_shader = R"(#version 410
in vec3 objectColor;
in vec3 Normal;
in vec3 FragPos;
in float Intens;
in vec2 TexCoord;
uniform vec3 lightPos = vec3(1.2, 1.0, 2.0);
uniform sampler2D texture1;
out vec4 frag_colour;
void main()
{
    float diff = max(dot(normalize(Normal), normalize(lightPos - FragPos)), 0.0);
    frag_colour = vec4(vec3(Intens * (0.2 + diff)), 1.0) * texture(texture1, TexCoord);
}
)";

// The colour is a vec4 here, unlike in the other pairs, to carry the surface's opacity.
const char* const surface_vertex_shader = R"(#version 410
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 aNormal;
uniform mat4 view;
uniform mat4 proj;
uniform vec4 color = vec4(0.5, 0.5, 0.5, 1.0);
out vec4 objectColor;
out vec3 Normal;
out vec3 FragPos;
void main()
{
    objectColor = color;
    Normal = aNormal;
    FragPos = vertex_position;
    gl_Position = proj * view * vec4(vertex_position, 1.0);
}
)";

// Light scales rgb but not alpha, so opacity is the same at every angle; it shows only with
// blending enabled.
const char* const surface_fragment_shader = R"(#version 410
in vec4 objectColor;
in vec3 Normal;
in vec3 FragPos;
uniform vec3 lightPos = vec3(1.2, 1.0, 2.0);
out vec4 frag_colour;
void main()
{
    float diff = max(dot(normalize(Normal), normalize(lightPos - FragPos)), 0.0);
    frag_colour = vec4((0.1 + diff) * objectColor.rgb, objectColor.a);
}
)";

// Intensity is a uniform here, one value for a whole draw call, where the sea floor reads it per
// vertex.
const char* const target_vertex_shader = R"(#version 410
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 aNormal;
uniform mat4 view;
uniform mat4 proj;
uniform vec3 color = vec3(0.5, 0.5, 0.5);
uniform float intensity = 1.0;
out vec3 objectColor;
out vec3 Normal;
out vec3 FragPos;
out float Intens;
void main()
{
    objectColor = color;
    Normal = aNormal;
    FragPos = vertex_position;
    Intens = intensity;
    gl_Position = proj * view * vec4(vertex_position, 1.0);
}
)";

// With intensity 1 and colour 0.5, a face towards the light gives 1.1 * 0.5 = 0.55, and one turned
// away 0.05.
const char* const target_fragment_shader = R"(#version 410
in vec3 objectColor;
in vec3 Normal;
in vec3 FragPos;
in float Intens;
uniform vec3 lightPos = vec3(1.2, 1.0, 2.0);
out vec4 frag_colour;
void main()
{
    float diff = max(dot(normalize(Normal), normalize(lightPos - FragPos)), 0.0);
    frag_colour = vec4(Intens * (0.1 + diff) * objectColor, 1.0);
}
)";

// to_world places the vehicle, but Normal and FragPos stay in the model's own coordinates.
const char* const vehicle_vertex_shader = R"(#version 410
layout(location = 0) in vec3 vertex_position;
layout(location = 1) in vec3 aNormal;
uniform mat4 view;
uniform mat4 proj;
uniform mat4 to_world;
uniform vec3 color = vec3(0.5, 0.5, 0.5);
uniform float intensity = 1.0;
out vec3 objectColor;
out vec3 Normal;
out vec3 FragPos;
out float Intens;
void main()
{
    objectColor = color;
    Normal = aNormal;
    FragPos = vertex_position;
    Intens = intensity;
    gl_Position = proj * view * to_world * vec4(vertex_position, 1.0);
}
)";

// lightPos is therefore in model coordinates too, so the light moves and turns with the vehicle.
const char* const vehicle_fragment_shader = R"(#version 410
in vec3 objectColor;
in vec3 Normal;
in vec3 FragPos;
in float Intens;
uniform vec3 lightPos = vec3(10.0, 0.0, 0.0);
out vec4 frag_colour;
void main()
{
    float diff = max(dot(normalize(Normal), normalize(lightPos - FragPos)), 0.0);
    frag_colour = vec4(Intens * (0.3 + diff) * objectColor, 1.0);
}
)";

// Points shrink with distance under a perspective projection: w = 10 gives 5 pixels. The size
// written here counts only while GL_PROGRAM_POINT_SIZE is enabled.
const char* const breadcrumb_vertex_shader = R"(#version 410
layout(location = 0) in vec3 vertex_position;
uniform mat4 view;
uniform mat4 proj;
uniform vec3 color = vec3(0.5, 0.5, 0.5);
out vec3 objectColor;
out vec3 FragPos;
void main()
{
    objectColor = color;
    FragPos = vertex_position;
    gl_Position = proj * view * vec4(vertex_position, 1.0);
    gl_PointSize = 50.0 / gl_Position.w;
}
)";

const char* const breadcrumb_fragment_shader = R"(#version 410
in vec3 objectColor;
in vec3 FragPos;
out vec4 frag_colour;
void main()
{
    frag_colour = vec4(objectColor, 1.0);
}
)";

} // namespace talv::gl
