// Sound-speed profile (cast) files, read and handed to the grid as a run does.

#include "environment/Grid.h"
#include "environment/SoundSpeedFile.h"
#include "support/FuzzSupport.h"

// Puts the input through a scratch file into the cast reader, checks the depths and speeds it
// gives back, then loads them into a grid and checks what the grid reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using talv::fuzz::Finite;
    talv::fuzz::QuietLogging();
    const talv::fuzz::ScratchFile file(data, size, "cast.txt");
    std::vector<talv::Length> depths;
    std::vector<double> speeds;
    if (!talv::ReadCast(file.str(), depths, speeds))
    {
        TALV_FUZZ_CHECK(depths.empty() && speeds.empty());
        return 0;
    }
    TALV_FUZZ_CHECK(depths.size() >= 2 && depths.size() == speeds.size() &&
                    depths.size() <= talv::Grid::kMaxSspDepths);
    for (std::size_t i = 0; i < depths.size(); ++i)
    {
        TALV_FUZZ_CHECK(Finite(depths[i].m()) && depths[i].m() >= 0.0);
        // Strictly increasing, so two rows at one depth fail; the first has no predecessor to
        // compare.
        TALV_FUZZ_CHECK(i == 0 || depths[i].m() > depths[i - 1].m());
        // The reciprocal rules out tiny positive speeds: 1e-310 is finite and above 0, but 1 /
        // 1e-310 overflows to infinity.
        TALV_FUZZ_CHECK(Finite(speeds[i]) && speeds[i] > 0.0 && Finite(1.0 / speeds[i]));
    }
    // A cast the reader takes is one the grid takes.
    talv::Grid grid;
    TALV_FUZZ_CHECK(grid.SetSSP(depths, speeds));
    {
        TALV_FUZZ_CHECK(Finite(grid.MeanSoundSpeed()) && grid.MeanSoundSpeed() > 0.0);
        for (std::uint32_t i = 0; i < grid.NumSSP(); ++i)
        {
            // Both start at -1, which the checks below reject, so an SSP call that returns true
            // without filling them is caught.
            double depth = -1;
            double speed = -1;
            TALV_FUZZ_CHECK(grid.SSP(i, depth, speed));
            TALV_FUZZ_CHECK(Finite(depth) && depth >= 0.0 && Finite(speed) && speed > 0.0);
        }
    }
    return 0;
}
