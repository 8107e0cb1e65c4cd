// Fuzz target: a target list configuration file (the "targets" group), loaded through the model
// factory's target kinds and initialised; and the same bytes as a target list file merged into a run's
// configuration (targets.target_list), which takes a file whole or refuses it. Meshes are kept small by the configuration's own limits; a
// run that asks for a huge mesh is cut short by the fuzzer's memory limit, not refused here.
#include "config/Config.h"
#include "core/Logger.h"
#include "environment/Environment.h"
#include "numerics/GeoLocation.h"
#include "simulation/Factory.h"
#include "support/FuzzSupport.h"
#include "targets/TargetList.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::PauseLogging();
        talv::LogToScreen(false);
        return true;
    }();
    (void)quiet;
    {
        // A merged file leaves its key gone and at least one setting of its own; a refused one fails.
        const talv::fuzz::ScratchFile file(data, size, "targets.cfg");
        talv::config::Config run;
        TALV_FUZZ_CHECK(run.LoadConfigFromString("targets = { target_list = \"" + file.str() + "\"; };"));
        if (talv::config::LoadExtraConfigs(&run))
        {
            TALV_FUZZ_CHECK(!run.KeyExists("targets.target_list"));
            TALV_FUZZ_CHECK(!run.GetAllKeys().empty() || !run.DroppedLists().empty());
        }
    }
    auto config = std::make_shared<talv::config::Config>();
    if (!config->LoadConfigFromString(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    talv::targets::TargetList list;
    list.SetEnvironment(std::make_shared<talv::Environment>());
    list.SetGeoLocation(std::make_shared<talv::GeoLocation>());
    list.SetTargetCreator([](const std::string& name) { return talv::Factory::CreateTarget(name); });
    list.Load(config);
    list.InitAll();
    // Every target kept holds a finite placement and finite settings.
    for (const auto& target : list.GetTargets())
    {
        TALV_FUZZ_CHECK(target != nullptr);
        TALV_FUZZ_CHECK(target->Position().second.allFinite());
        TALV_FUZZ_CHECK(std::isfinite(target->Roll().deg()) && std::isfinite(target->Pitch().deg()) &&
                        std::isfinite(target->Yaw().deg()));
        TALV_FUZZ_CHECK(target->TargetToWorld().allFinite());
        TALV_FUZZ_CHECK(std::isfinite(target->ScaleEcho()) && std::isfinite(target->DiffuseRadius()) &&
                        std::isfinite(target->SubdivideSize()));
    }
    return 0;
}
