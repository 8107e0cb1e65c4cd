#pragma once
// The bistatic stave record: the per-platform navigation, motion, world-motion and INS lists of a
// time-series run, one set for the source (projector) platform and one for the receiver platform.
// The time-series engine fills it when the output is finished; the time-series writer reads it.

#include "numerics/GeoLocation.h"
#include "platform/Pose.h"

#include <vector>

namespace talv
{

struct BistaticStaveParams
{
    std::vector<SLatLong> source_navigation;
    std::vector<Motion> source_motion;
    std::vector<MotionWorld> source_motion_world;
    std::vector<MotionWorld> source_ins_data;
    std::vector<SLatLong> receiver_navigation;
    std::vector<Motion> receiver_motion;
    std::vector<MotionWorld> receiver_motion_world;
    std::vector<MotionWorld> receiver_ins_data;
};

} // namespace talv
