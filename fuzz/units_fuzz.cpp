// Values with units ("150 kHz", "3 knots", "45°"), as configuration texts give them. The first byte
// chooses the unit the value is converted to.

#include "numerics/Units.h"
#include "support/FuzzSupport.h"

// Parses the text after the first byte in three independent ways, as a value with a unit, a length
// and a bare unit, so a text one parser rejects still reaches the others.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using talv::fuzz::Finite;
    talv::fuzz::QuietLogging();
    // An empty input has no byte to choose a unit, and size - 1 would wrap round.
    if (size == 0)
    {
        return 0;
    }
    // Stays within 1 to 25: byte 24 gives 25, byte 25 gives 1 again.
    const auto wanted = static_cast<talv::eUnits>(1 + data[0] % 25);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (const auto parsed = talv::ParseValueUnits(text))
    {
        const auto [unit, value] = *parsed;
        TALV_FUZZ_CHECK(static_cast<int>(unit) >= 1 && static_cast<int>(unit) <= 25);
        TALV_FUZZ_CHECK(Finite(value));
        // A conversion without a result passes; one that gives a non-finite value does not.
        if (const auto converted = talv::ConvertUnits(value, unit, wanted))
        {
            TALV_FUZZ_CHECK(Finite(*converted));
        }
        (void)talv::UnitsSI(value);
    }
    if (const auto metres = talv::ParseLength(text))
    {
        TALV_FUZZ_CHECK(Finite(*metres));
    }
    if (const auto unit = talv::ParseUnits(text))
    {
        TALV_FUZZ_CHECK(!talv::UnitString(*unit).empty());
    }
    return 0;
}
