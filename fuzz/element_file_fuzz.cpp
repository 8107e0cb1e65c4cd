// Fuzz target: the sonar element file, and a user array laid out from whatever it holds. Every
// accepted record holds finite numbers, and a file taken is taken whole: five words an element and
// nothing else, beside blank and comment lines.
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "platform/Arrays.h"
#include "platform/ElementFile.h"
#include "platform/TransducerKinds.h"
#include "support/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = []
    {
        talv::PauseLogging();
        talv::LogToScreen(false);
        return true;
    }();
    (void)quiet;
    const talv::fuzz::ScratchFile file(data, size, "elements.txt");
    std::vector<talv::trans_user::STransducer> records;
    const bool ok = talv::LoadArrayFile(file.str(), records);
    if (ok)
    {
        TALV_FUZZ_CHECK(talv::fuzz::DataTextWords(data, size) == 5 * records.size());
    }
    // Kept records (all of them, or those before a bad line) are finite.
    for (const auto& r : records)
    {
        TALV_FUZZ_CHECK(r.Position().allFinite());
        TALV_FUZZ_CHECK(std::isfinite(r.depression.deg()) && std::isfinite(r.bearing.deg()));
        TALV_FUZZ_CHECK(std::isfinite(r.depression.rad()) && std::isfinite(r.bearing.rad()));
    }
    if (ok && !records.empty() && records.size() <= 4096)
    {
        talv::TransducerList elements;
        for (const auto& r : records)
        {
            auto e = std::make_shared<talv::ReceiverOmni>();
            e->SetPosition(r.Position());
            e->SetAngles(talv::VerAngle(r.depression), talv::HorAngle(r.bearing));
            elements.push_back(e);
        }
        talv::ReceiverArrayUser array(elements);
        array.SetPosition(Eigen::Vector3d(0.0, 0.0, 10.0));
        if (array.Init())
        {
            array.SetAngles(talv::Angle(3.0), talv::Angle(-2.0), talv::Angle(45.0));
            array.Update();
        }
    }
    return 0;
}
