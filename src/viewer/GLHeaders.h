#pragma once
// OpenGL entry points of the viewers. The system's OpenGL library exports the core functions the
// viewers call, so they are declared from its own headers and linked directly.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
