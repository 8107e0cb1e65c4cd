// Model reader on arbitrary bytes: the first byte picks the format hint, the rest is the model.
#include "core/Logger.h"
#include "targets/ModelReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::Logger::Instance().ToScreen(false);
    if (size == 0)
        return 0;
    static const char* const hints[] = {"stl", "obj", "ply", "off", "dae", "3ds"};
    const std::string hint = hints[data[0] % (sizeof(hints) / sizeof(hints[0]))];
    const std::vector<std::uint8_t> model(data + 1, data + size);
    talv::targets::ModelReader reader;
    if (reader.ReadFileMemory(model, hint))
    {
        std::vector<talv::targets::Triangle> triangles;
        reader.Triangles(triangles);
        (void)reader.Rescale(2.0, 2.0, 2.0);
    }
    return 0;
}
