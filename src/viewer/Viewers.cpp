/*
 * Installs one lambda for each viewer kind in the registry; each call of a lambda builds a new,
 * separate viewer.
 */
#include "viewer/Viewers.h"

#include "viewer/DisplayOpenGL.h"
#include "viewer/ViewerRegistry.h"
#include "viewer/WorldDisplayOpenGL.h"

namespace talv::gl
{

void RegisterViewers()
{
    SetWorldDisplayMaker([] { return std::make_shared<WorldDisplay>(); });
    SetTargetDisplayMaker([] { return std::make_shared<targets::DisplayOpenGL>(); });
}

} // namespace talv::gl
