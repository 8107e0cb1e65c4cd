// Binary arrivals files of Bellhop's eigenray runs: record lengths, list counts and arrival counts come
// from the file. Each input is read with 64-bit and with 32-bit ranges; what reads is converted to a table.
#include "core/Logger.h"
#include "environment/BottomMirror.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "propagation/Bellhop.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace
{
talv::prop::Bellhop& Model()
{
    static talv::prop::Bellhop* model = []
    {
        talv::PauseLogging();
        auto* m = new talv::prop::Bellhop();
        auto grid = std::make_shared<talv::FakeGrid>();
        std::shared_ptr<talv::Bottom> bottom = std::make_shared<talv::BottomMirror>();
        std::shared_ptr<talv::Surface> surface = std::make_shared<talv::SurfaceMirror>();
        // Without the program Init ends false, but the ocean objects are kept for the conversion.
        m->Init(grid, bottom, surface);
        return m;
    }();
    return *model;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::prop::Bellhop& model = Model();
    for (bool single : {false, true})
    {
        std::string failure;
        if (model.ParseArrivals({data, size}, single, failure))
        {
            talv::Eigenrays table;
            model.ConvertArrivalsToEigenrays(&table, Eigen::Vector3d(0, 0, 10), 4, 1000);
        }
    }
    return 0;
}
