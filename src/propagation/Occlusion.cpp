/*
 * Implements the checked setters shared by the occlusion classes; a refused value changes no
 * field.
 */
#include "propagation/Occlusion.h"

#include "core/Logger.h"

namespace talv
{

IOcclusion::~IOcclusion() = default;

bool IOcclusion::SetRayOffset(const Length& offset)
{
    // NaN fails the comparison below as well.
    if (!(offset.m() >= 0.0))
        return false;
    m_BottomRayOffset = offset.m();
    m_TargetRayOffset = offset.m();
    return true;
}

bool IOcclusion::SetResampleBathymetry(bool on, double minSize)
{
    // The negated test also refuses NaN.
    if (!(minSize > 0.0))
    {
        LogErrorFmt("Embree - Bathymetry resize limit must be >0 - {} m given", minSize);
        return false;
    }
    // Both fields change together, only after the size has passed.
    m_bResampleBathymetry = on;
    m_BathymetryMinSize = minSize;
    return true;
}

} // namespace talv
