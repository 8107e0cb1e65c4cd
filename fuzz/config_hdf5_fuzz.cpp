// An HDF5 file given as a configuration: its "/config_file" dataset is the configuration text.

#include "support/ConfigOracle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "config.h5");
    talv::config::Config config;
    if (config.LoadConfig(file.str()))
    {
        talv::fuzz::CheckConfigRoundTrip(config);
    }
    (void)config.ReadHdf5Config(file.str());
    return 0;
}
