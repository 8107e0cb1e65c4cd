/*
 * Echoes a message to the console before the modal dialog opens, so the text is already out while
 * the box waits.
 */
#include "viewer/MessageBox.h"

#include "core/Console.h"
#include "core/Dialogs.h"

#include <cstdio>

namespace talv::gui
{

bool MsgBox(const std::string& text, bool error)
{
    ConsoleWrite(" " + text + "\n");
    MessageDialog("TALVORIN", text, error);
    return true;
}

} // namespace talv::gui
