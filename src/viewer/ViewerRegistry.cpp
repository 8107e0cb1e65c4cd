/*
 * Keeps one process-wide maker function for each kind of viewer and calls it on request. Both
 * share one mutex, so a maker can be set on one thread while another asks for a viewer.
 */
#include "viewer/ViewerRegistry.h"

#include <mutex>
#include <utility>

namespace talv::gl
{

namespace
{

struct SMakers
{
    std::mutex m_Mutex;
    WorldDisplayMaker m_World;
    TargetDisplayMaker m_Target;
};

SMakers& Makers()
{
    static SMakers makers;
    return makers;
}

} // namespace

WorldDisplayMaker SetWorldDisplayMaker(WorldDisplayMaker maker)
{
    const std::lock_guard lock(Makers().m_Mutex);
    return std::exchange(Makers().m_World, std::move(maker));
}

std::shared_ptr<IWorldDisplay> MakeWorldDisplay()
{
    WorldDisplayMaker maker;
    {
        // Only the copy is made under the lock: a maker called while it is held would deadlock on
        // reaching back into this registry.
        const std::lock_guard lock(Makers().m_Mutex);
        maker = Makers().m_World;
    }
    return maker ? maker() : nullptr;
}

TargetDisplayMaker SetTargetDisplayMaker(TargetDisplayMaker maker)
{
    const std::lock_guard lock(Makers().m_Mutex);
    return std::exchange(Makers().m_Target, std::move(maker));
}

std::shared_ptr<targets::IDisplayTarget> MakeTargetDisplay()
{
    TargetDisplayMaker maker;
    {
        const std::lock_guard lock(Makers().m_Mutex);
        maker = Makers().m_Target;
    }
    return maker ? maker() : nullptr;
}

} // namespace talv::gl
