/*
 * Pins the already loaded graphics libraries, picked by file name, and routes GLFW errors to the
 * log as warnings.
 */
#include "viewer/GLDriver.h"

#include "core/Logger.h"
#include "viewer/GLHeaders.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace talv::gl
{

namespace
{

int PinIfDriver(dl_phdr_info* info, size_t, void*)
{
    const char* name = info->dlpi_name;
    if (name == nullptr || *name == '\0')
        return 0;
    // RTLD_NOLOAD loads nothing new; RTLD_NODELETE marks the resident library so that a later
    // dlclose cannot unmap it.
    if (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "libGLX_mesa") != nullptr ||
        std::strstr(name, "libGL.so") != nullptr || std::strstr(name, "libLLVM") != nullptr ||
        std::strstr(name, "libglapi") != nullptr)
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // Zero continues the walk, so one pass can pin several libraries.
    return 0;
}

} // namespace

void LogWindowSystemErrors()
{
    glfwSetErrorCallback(
        [](int code, const char* description)
        { LogWarningFmt("GLFW error {:#x}: {}", code, description != nullptr ? description : ""); });
}

// Call before glfwTerminate: the walk sees only libraries still loaded.
void KeepGraphicsDriverLoaded()
{
    dl_iterate_phdr(PinIfDriver, nullptr);
}

} // namespace talv::gl
