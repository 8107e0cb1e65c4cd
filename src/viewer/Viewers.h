#pragma once
// Makes the windowed viewers of this folder reachable by the engine and the factory.

namespace talv::gl
{

/// Registers the world viewer and the interactive target viewer ("OpenGL" display).
void RegisterViewers();

} // namespace talv::gl
