#pragma once
// A short text for the user: written to the console and shown in a modal desktop message box
// titled "TALVORIN" (at once without a desktop).

#include <string>

namespace talv::gui
{

/// One blank, the text and a line feed on standard output, then the box with the error or the
/// information icon; returns once the box is closed. Always true.
bool MsgBox(const std::string& text, bool error);

} // namespace talv::gui
