/*
 * Accepts geometry without storing or drawing it: each InitGeometry form logs the length of its
 * list at verbose level and reports success, so calling code runs the same with no window or file.
 */
#include "viewer/DisplayNull.h"

#include "core/Logger.h"
#include "targets/Point.h"
#include "targets/Rectangle.h"
#include "targets/Triangle.h"

namespace talv::targets
{

bool DisplayNull::InitGeometry(const std::vector<Point>& points)
{
    LogEntryVerboseFmt("Null display - {} points", points.size());
    return true;
}

bool DisplayNull::InitGeometry(const std::vector<Rectangle>& rectangles)
{
    LogEntryVerboseFmt("Null display - {} rectangles", rectangles.size());
    return true;
}

bool DisplayNull::InitGeometry(const std::vector<Triangle>& triangles)
{
    LogEntryVerboseFmt("Null display - {} triangles", triangles.size());
    return true;
}

} // namespace talv::targets
