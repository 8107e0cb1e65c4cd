#pragma once
// File names, folders and whole-file reads. Names are byte strings (UTF-8 on Linux) split at "/" (and
// "\" on Windows); a run of separators counts as one. Operating-system failures a function cannot absorb
// are raised as std::filesystem::filesystem_error carrying the system's message and the path.

#include "core/ReadStream.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <stack>
#include <string>
#include <vector>

namespace talv
{

/// Largest single file a run writes whose size follows from its keys (a sonar image, Bellhop's
/// transmission-loss file): 1 GiB.
inline constexpr double kMaxWrittenFileBytes = 1024.0 * 1024.0 * 1024.0;

// ---- Path names ----

/// A file-system path for a name given as UTF-8 text.
std::filesystem::path PathFromName(const std::string& name);

/// Every "\" replaced by "/".
std::string ReplaceSlashes(std::string name);

/// Weakly canonical form: the canonical form of the longest existing leading part, then the remaining
/// components with "." and ".." resolved lexically.
std::string NormalizePath(const std::string& name);

/// Parent of the absolute form of the name ("a/b.txt" gives "<working folder>/a"). An empty name raises.
std::string ContainingFolder(const std::string& name);

/// Canonical form with "/" separators; the name unchanged when it has none (missing, empty, refused).
std::string FullPathName(const std::string& name);

/// FullPathName with each blank replaced by "%20".
std::string HtmlifyFilename(const std::string& name);

/// True when the absolute forms are equal component by component ("x//y" equals "x/y", "x/./y" does
/// not). An empty name raises.
bool SameFilenames(const std::string& a, const std::string& b);

/// The file a name stands for: absolute, every link of the name followed through its whole chain (also
/// a link whose last target does not exist yet, where the file would be made), and links among its
/// folders resolved. A loop of links ends after as many steps as the system follows. Empty for an empty
/// name.
std::filesystem::path ResolvedFile(const std::string& name);

/// True when the two names resolve to the same file: their resolved forms (ResolvedFile) are equal
/// (links, "." and ".." resolved, so "a/../run.cfg" and a link to it both equal "run.cfg", also a link
/// to a file not made yet and that file's name), or both exist and are the same file (hard links).
/// Empty names are never the same file.
bool SameFile(const std::string& a, const std::string& b);

/// Size in bytes of an existing regular file; -1 for a missing name, a folder or another kind of object.
std::int64_t GetFileSize(std::string name);

/// True when the name exists and is a folder (links followed).
bool IsFolder(const std::string& name);

/// True when the name exists, whatever its kind; false for the empty string.
bool FileExists(const std::string& name);

/// The folder joined with the file: "a/" + "b" gives "a/b", "" + "b" gives "b", "a" + "/b" gives "/b".
std::string AppendFileToFolder(const std::string& folder, const std::string& file);

/// Extension of the file name ("archive.tar.gz" gives ".gz", or "gz" with `dropDot`). No extension, or
/// only a trailing ".", gives the empty string.
std::string GetExtension(std::string name, bool dropDot = false);

/// True when the name is an HDF5 file's: its extension (GetExtension) is ".h5" or ".hdf5", in any case.
bool IsHdf5FileName(const std::string& name);

/// Parent joined with the stem: "dir/run.cfg" gives "dir/run", "a//b.txt" gives "a/b".
std::string RemoveExtension(const std::string& name);

/// RemoveExtension, then the new extension ("." put in front when missing); an empty one removes it.
std::string ReplaceExtension(const std::string& name, const std::string& extension);

/// When the name has no extension and `extension` is not empty, the name with that extension;
/// otherwise the name unchanged.
std::string AddExtensionIfMissing(std::string name, std::string extension);

/// Parent of a name: every component but the last ("a//b/c.txt" gives "a/b", "/x" gives "/", "a/b/"
/// gives "a/b", "a" gives ""); the empty path and the root alone are their own parent.
std::string ParentPath(const std::string& name);

// ---- File and folder operations ----

/// Reads one line ending in "\n", "\r" or "\r\n" (the ending is not stored). At the end of the input,
/// when no character was read, sets only the end-of-file state. A read the system refuses sets the bad
/// and end-of-file states (StreamReadError says why), the line left empty. Loop until eof() after a call.
std::istream& GetLine(std::istream& in, std::string& line);

/// The text with each line ending in a lone "\r" ended in "\n" instead ("\r\n" is left as it is), so that
/// a reader that knows only "\n" counts the lines GetLine counts.
void LoneCrAsLf(std::string& text);

/// Full names (folder joined with file name) of the entries of one folder whose file name contains a
/// match of the RE2 `pattern` (unanchored, case-sensitive), in listing order; no recursion. An invalid
/// pattern matches nothing. A folder that cannot be listed raises.
std::vector<std::string> ListFilenames(const std::string& folder, const std::string& pattern);

/// Pushes the chain of parents of `name` (nearest first) onto `names`; always true.
bool SplitFolderNames(const std::string& name, std::stack<std::string>& names);

/// Creates every missing folder of the name, outermost first. True when the name exists afterwards
/// (also when it existed already, as any kind, or appeared meanwhile). A name that names no folder
/// (empty) is false after the error "Could not parse folder path {}"; a folder that cannot be created
/// raises.
bool CreateFolders(const std::filesystem::path& name);
bool CreateFolders(const std::string& name);
bool CreateFolders(const char* name);

/// Writes `text` as the whole of a new or emptied file, unless a stop has come (core/Stop.h). A symbolic
/// link planted under the name is refused, so the file is never written elsewhere. False when the file
/// cannot be made or written; `error` (when given) then holds the system's error number (0 when a stop
/// kept the file from being made).
bool WriteWholeFile(const std::string& name, const std::string& text, int* error = nullptr);

/// Whole content of a file as bytes. Logs "Could not open {}" and returns "" when it cannot be opened,
/// "Could not read {}: {the system's reason}" and "" when a read of it fails.
std::string ReadFullTextFile(const std::string& name);

/// Whole content of a file. Raises when the file does not exist; logs "Could not open {}" and returns
/// an empty vector when it cannot be opened, and "Could not read {}: {the system's reason}" when a read
/// of it fails.
std::vector<std::uint8_t> ReadFullBinaryFile(const std::string& name);

/// Makes the folder holding the named file the working folder; logs the error and returns false when
/// the system refuses.
bool WorkingFolderFromFile(const std::filesystem::path& name);

/// Writes "Current path: {}\n" with the working folder to standard output.
void PrintCurrentPath();

/// Renames one file. False when the old name is missing or the new one is empty; true without change
/// when both are equal. An existing new name is replaced only with `overwrite` (else an error is
/// logged).
bool RenameFile(const std::string& oldName, const std::string& newName, bool overwrite);

/// Opens an input file stream for a name given as UTF-8 text (through a file-system path, so names in
/// any character set open), close-on-exec (ReadStream). The caller tests whether it opened.
ReadStream OpenUnicodeFile(const std::string& name, std::ios::openmode mode = std::ios::in);
/// True when the name exists (links followed) and is neither a regular file nor a folder: a pipe, a
/// device or a socket. Such a file is never read through a key: a pipe is waited on for ever, a device
/// such as /dev/zero read without end.
bool IsSpecialFile(const std::string& name);
/// What a reader expects under a name: its part of the system, the kind of file and the key that
/// names it (empty when the reader serves several keys), for the refusal of a folder.
struct SInputFile
{
    const char* m_Part = "Input file";
    const char* m_Kind = "a file";
    std::string m_Key;
};
/// OpenUnicodeFile for a file read through a key: a special file (IsSpecialFile) or a folder is not
/// opened. The error "Input file - {name} is not a regular file (a pipe or a device is not read)" or
/// "{part} - {name} is a folder, not {kind} ({key})" is logged and the stream left closed. The caller
/// tests whether it opened, as for OpenUnicodeFile.
ReadStream OpenInputFile(const std::string& name, const SInputFile& expected,
                         std::ios::openmode mode = std::ios::in);
ReadStream OpenInputFile(const std::string& name, std::ios::openmode mode = std::ios::in);

} // namespace talv
