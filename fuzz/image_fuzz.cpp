// Picture decoding (the sky-box faces) on arbitrary bytes: an accepted picture holds exactly its
// declared pixels, of 1 to 4 channels, within the size limit.
#include "support/FuzzSupport.h"
#include "viewer/Image.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const talv::Image image = talv::LoadImageMemory(std::vector<std::uint8_t>(data, data + size));
    if (image.size == 0)
    {
        TALV_FUZZ_CHECK(image.data.empty());
        return 0;
    }
    TALV_FUZZ_CHECK(image.width > 0 && image.height > 0);
    TALV_FUZZ_CHECK(image.channels >= 1 && image.channels <= 4);
    TALV_FUZZ_CHECK(image.width * image.height <= (std::int64_t(1) << 26));
    TALV_FUZZ_CHECK(image.size == image.width * image.height * image.channels);
    TALV_FUZZ_CHECK(static_cast<std::int64_t>(image.data.size()) == image.size);
    return 0;
}
