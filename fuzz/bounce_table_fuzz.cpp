// Reflection-coefficient tables (".brc") that the BOUNCE program writes.

#include "environment/BottomBounce.h"
#include "support/FuzzSupport.h"

#include <numbers>

// Parses the bytes as a table, checks its stored columns, then looks up angles through Reflection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using talv::fuzz::Finite;
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "table.brc");
    // A new object for each input, so the empty lists expected after a refusal cannot depend on an
    // earlier table.
    talv::BottomBOUNCE bottom;
    if (!bottom.ParseReflFile(file.str()))
    {
        TALV_FUZZ_CHECK(bottom.Angles().empty() && bottom.Mags().empty() && bottom.Phases().empty());
        return 0;
    }
    const auto& angles = bottom.Angles();
    TALV_FUZZ_CHECK(angles.size() >= 2 && angles.size() == bottom.Mags().size() &&
                    angles.size() == bottom.Phases().size());
    for (std::size_t i = 0; i < angles.size(); ++i)
    {
        TALV_FUZZ_CHECK(angles[i] >= 0.0 && angles[i] <= std::numbers::pi / 2.0);
        // Strictly rising angles rule out duplicates; the first has no predecessor to compare.
        TALV_FUZZ_CHECK(i == 0 || angles[i] > angles[i - 1]);
        TALV_FUZZ_CHECK(bottom.Mags()[i] >= 0.0 && bottom.Mags()[i] <= 1.0);
        TALV_FUZZ_CHECK(Finite(bottom.Phases()[i]));
    }
    // Includes both ends of the permitted range, so a table covering only 10 to 20 degrees is also
    // asked outside its span.
    for (double deg : {0.0, 0.3, 12.5, 45.0, 89.99, 90.0})
    {
        // Starts outside 0..1, so a lookup that leaves the magnitude unset fails the check.
        double magnitude = -1;
        double phase = 0;
        bottom.Reflection(0, talv::Angle(deg), magnitude, phase);
        TALV_FUZZ_CHECK(magnitude >= 0.0 && magnitude <= 1.0);
        TALV_FUZZ_CHECK(Finite(phase));
    }
    return 0;
}
