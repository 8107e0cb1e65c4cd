// Feeds arbitrary bytes to the WAV reader's steps (header, chunk walk, samples) as ReadWavFile
// runs them, from memory rather than a file.

#include "core/Logger.h"
#include "output/Wav.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::Logger::Instance().ToScreen(false);
        talv::UseLogFile(false);
        return true;
    }();
    (void)quiet;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
    const talv::WaveHeader header = talv::ReadWavHeader(in);
    if (!header.valid)
    {
        return 0;
    }
    bool baseband = false;
    if (!talv::ReadIntermediateChunks(in, baseband))
    {
        return 0;
    }
    const Eigen::MatrixXd samples = talv::ReadWavData(header, in);
    // Whatever is read is whole frames of the declared channels, within what the input held.
    if (samples.size() > 0 && (samples.rows() != header.channels ||
                               static_cast<std::size_t>(samples.size()) * header.bitsPerSample / 8 > size))
    {
        __builtin_trap();
    }
    return 0;
}
