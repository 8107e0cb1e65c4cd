// Model reader on arbitrary bytes: the first byte picks the format hint, the rest is the model. An
// accepted model holds only finite vertices, before and after rescaling.
#include "core/Logger.h"
#include "support/FuzzSupport.h"
#include "targets/ModelReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void CheckFinite(const talv::targets::ModelReader& reader)
{
    std::vector<Eigen::Vector3d> p1, p2, p3, points;
    reader.GetTriPoints(p1, p2, p3);
    reader.GetPoints(points);
    TALV_FUZZ_CHECK(p1.size() == reader.NumTris() && p2.size() == p1.size() && p3.size() == p1.size());
    for (const auto* list : {&p1, &p2, &p3, &points})
        for (const Eigen::Vector3d& v : *list)
            TALV_FUZZ_CHECK(v.allFinite());
}
} // namespace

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
        CheckFinite(reader);
        std::vector<talv::targets::Triangle> triangles;
        reader.Triangles(triangles);
        (void)reader.Rescale(2.0, 2.0, 2.0);
        CheckFinite(reader);
    }
    return 0;
}
