#pragma once

namespace talv::gl
{

/// Keeps the OpenGL driver libraries that the current context loaded in memory until the process
/// ends. The windowing library unloads them when it terminates, which would leave what the driver
/// keeps for itself unattributable to any module in leak reports of checked builds.
void KeepGraphicsDriverLoaded();

/// Sends the window system's own error descriptions to the log (errors), so that a window that
/// cannot open says why.
void LogWindowSystemErrors();

} // namespace talv::gl
