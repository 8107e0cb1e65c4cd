#pragma once
// Desktop dialogs: file choosers, notifications and message boxes, shown by a desktop dialog
// program (zenity or a program that speaks its language, or kdialog). Every text from outside
// (titles, file names, messages) is handed over as one argument; no shell is involved. With no
// desktop (DISPLAY unset or empty) or no dialog program, each call returns "nothing chosen" at
// once and never waits.

#include <optional>
#include <string>
#include <vector>

namespace talv::gui
{

/// Filters are a flat list taken in pairs: a label, then one or more blank-separated patterns
/// ("Configuration Files (*.cfg)", "*.cfg", "All Files (*.*)", "*").
using Filters = std::vector<std::string>;

/// True when a dialog can be shown: a desktop is reached (DISPLAY set) and a dialog program is installed.
bool DialogsAvailable();

/// Single-file open dialog. It opens at the dialog program's default place: the starting
/// folder is not passed on. The chosen file, or nothing.
std::optional<std::string> GetOpenFile(const std::string& startFolder, const std::string& title,
                                       const Filters& filters);
std::optional<std::string> GetOpenFile(const std::string& startFolder, void* parent, const std::string& title,
                                       const Filters& filters);

/// Open dialog allowing several files, starting in `startFolder`. The chosen files, or none.
std::vector<std::string> GetOpenFiles(const std::string& startFolder, const std::string& title,
                                      const Filters& filters);
std::vector<std::string> GetOpenFiles(const std::string& startFolder, void* parent, const std::string& title,
                                      const Filters& filters);

/// Save dialog titled "Choose file to save", starting at `startPath`, filter "All Files" / "*".
/// The chosen path without trailing line feeds and "/", or nothing when the answer is empty.
std::optional<std::string> GetSaveFile(const std::string& startPath);
/// The same; the parent window and the filters are not used.
std::optional<std::string> GetSaveFile(const std::string& startPath, void* parent, const Filters& filters);

/// Desktop notification titled "TALVORIN" with the error icon when `error` is set, the
/// information icon otherwise.
void NotifyDialog(const std::string& text, bool error);

/// Modal message box with one OK button; returns when the user closes it (at once without a
/// desktop).
void MessageDialog(const std::string& title, const std::string& text, bool error);

} // namespace talv::gui
