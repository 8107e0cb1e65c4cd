#include "viewer/MessageBox.h"

#include "core/Dialogs.h"

#include <cstdio>

namespace talv::gui
{

bool MsgBox(const std::string& text, bool error)
{
    std::fputs(" ", stdout);
    std::fputs(text.c_str(), stdout);
    std::fputs("\n", stdout);
    MessageDialog("TALVORIN", text, error);
    return true;
}

} // namespace talv::gui
