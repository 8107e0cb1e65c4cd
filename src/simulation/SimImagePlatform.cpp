// Platform creation and placement of the engine base.

#include "simulation/SimImageBase.h"

namespace talv
{

void SimImageBase::FillPlatformStaveParams(StaveParams& /*p*/) const {}

} // namespace talv
