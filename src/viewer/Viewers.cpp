#include "viewer/Viewers.h"

#include "viewer/ViewerRegistry.h"
#include "viewer/WorldDisplayOpenGL.h"

namespace talv::gl
{

void RegisterViewers()
{
    SetWorldDisplayMaker([] { return std::make_shared<WorldDisplay>(); });
}

} // namespace talv::gl
