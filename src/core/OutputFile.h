#pragma once
// A file the run writes, made aside and moved into place only when it is complete. The writer writes
// to a partial file in the output's own folder (".{stem}.partial-{process}{extension}", hidden, with the
// output's extension so that writers choosing a format by extension see the same one) and commits it,
// which renames the partial file over the output in one step. Until then an earlier file of that name
// stays as it was; a run that fails, is refused or is killed never leaves a half-written file under the
// output's name. An output named through a link is written where the link points, and the link stays.

#include "core/Stop.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace talv
{

/// The file an output name writes: the name with links followed (also a link whose file does not exist
/// yet), absolute. Empty for an empty name.
std::filesystem::path OutputTarget(const std::string& name);

/// The partial file beside `target` that a writer of it writes: ".{stem}.partial-{process}-{n}{extension}"
/// in the target's folder.
std::filesystem::path PartialFileFor(const std::filesystem::path& target);

/// Moves the finished file `made` over the output `name` (its OutputTarget) in one rename, keeping the
/// permissions of the file it replaces. A target that exists and is not a regular file (a folder, a
/// pipe, a device) is never replaced. Logs the error naming the output and returns false when the move
/// fails; `made` is then left where it is.
bool MoveIntoPlace(const std::filesystem::path& made, const std::string& name);

/// Commits a finished file another program made (`made`) as the output `name`: it is renamed to a partial
/// file beside the output (copied there when the two are on different file systems) and committed like
/// any output, so it waits with the run's other outputs while they are held. False, logged, when it
/// cannot be moved.
bool CommitMadeFile(const std::filesystem::path& made, const std::string& name);

class OutputFile
{
public:
    OutputFile() = default;
    /// An output of this name; nothing is created until the writer opens PartialName().
    explicit OutputFile(const std::string& name);
    /// Removes the partial file unless it was committed.
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// The name as given (for messages).
    const std::string& Name() const { return m_Name; }
    /// Where the writer writes until Commit: a name in the output's own folder. The writer makes the file
    /// within CreateUnlessStopped, so that a stop never runs between the name's removal action and the file
    /// it removes being made.
    std::string PartialName() const;
    /// True once a name was given and neither Commit nor Discard has ended it.
    bool IsOpen() const { return !m_Name.empty() && !m_bDone; }
    bool IsCommitted() const { return m_bCommitted; }

    /// Moves the finished partial file (closed by its writer) over the output. False, with the error
    /// logged, when the writer made no file or the move fails; the partial file is then removed.
    /// While a run holds its outputs (HeldOutputs), the finished file waits to be moved with the others
    /// when the run ends well.
    bool Commit();
    /// As Commit, under another name (a file whose name is known only when it is complete).
    bool CommitAs(const std::string& name);
    /// Removes the partial file; the output keeps whatever it held before the run.
    void Discard();

private:
    friend class HeldOutputs;

    std::string m_Name;
    std::filesystem::path m_Partial;
    bool m_bDone = false;
    bool m_bCommitted = false;
    // Removes the partial file if the process is stopped before it is settled.
    StopAction m_Stop;
};

/// Makes the missing folders of `folder` for an output. While a run holds its outputs, the folders it
/// made are removed again (when still empty) if the run fails or is stopped. The folder is remembered as
/// one the run makes for its outputs: a writer whose folder of this kind is gone when it opens its
/// partial file (removed, empty, by another run that made it and was stopped) makes it again. Throws
/// std::filesystem::filesystem_error when a folder cannot be made.
bool MakeOutputFolders(const std::filesystem::path& folder);

/// False, with "Output files - {name} is not a regular file and is not replaced" logged, when the
/// output's file exists and is not a regular file (a folder, a pipe, a device): a writer checks it
/// before it writes anything. Nothing is opened.
bool OutputReplaceable(const std::string& name);

/// A writer's own words for its output failing, each a complete text (the writer puts in the name where
/// its text has one).
struct SWriteFailure
{
    /// The file cannot be opened, or the output's file exists and is not a regular file.
    std::string m_OpenFailed;
    /// What was written did not all reach the disc; the system's reason follows it.
    std::string m_WriteFailed;
};

/// Writes the output `name` in one go: `write` fills the stream opened on the partial file (binary),
/// and the file is committed when `write` returned true and everything reached the disc; otherwise the
/// partial file is removed and the earlier file stays. With `bAppend` the partial file starts as a copy
/// of what the output holds so far: the partial file this run holds for it (HeldOutputs), else the
/// earlier file. Failures to open or write are logged in the writer's words (`failure`); an output
/// that is not a regular file adds "Output files - {name} is not a regular file and is not replaced".
bool WriteOutputFile(const std::string& name, const SWriteFailure& failure,
                     const std::function<bool(std::ostream&)>& write, bool bAppend = false);

/// Logs "{part} - {name} was not written", adding that the earlier file is kept when there is one.
void LogNotWritten(const char* part, const std::string& name);

/// The outputs of one run: while an object of this class lives, a committed output is held (complete,
/// closed, still under its partial name) and all are moved into place together by CommitAll when the
/// run ends well, or none is. A run that fails, or is stopped, thus leaves every earlier result as it
/// was, also those written before the step that failed. An output that could not be written while the
/// scope lives fails the whole commit. Scopes nest; the innermost one holds.
class HeldOutputs
{
public:
    HeldOutputs();
    /// Removes whatever is still held.
    ~HeldOutputs();
    HeldOutputs(const HeldOutputs&) = delete;
    HeldOutputs& operator=(const HeldOutputs&) = delete;

    /// Moves every held output into place, in the order they were finished, all or none: each earlier
    /// file is kept under a hidden name until every move has succeeded, and put back when one fails.
    /// False, logged naming the outputs, when an output of the run could not be written or moved; no
    /// output is then replaced. A stop waits until the moves are settled.
    bool CommitAll();
    /// Removes every held partial file, logging that the output was not written and the earlier file
    /// is kept, and the folders the run made for its outputs that are still empty.
    void DiscardAll();

    /// Records that the output `name` could not be written, in the innermost scope (none: nothing).
    static void NoteFailed(const std::string& name);

private:
    friend class OutputFile;
    friend bool MakeOutputFolders(const std::filesystem::path& folder);
    friend bool WriteOutputFile(const std::string& name, const SWriteFailure& failure,
                                const std::function<bool(std::ostream&)>& write, bool bAppend);
    /// Takes the finished partial file of the output `name`; false when no scope is open.
    static bool Hold(const std::string& name, const std::filesystem::path& partial);
    /// The finished partial file the innermost scope holds for the output `name`; empty when none.
    static std::filesystem::path HeldPartial(const std::string& name);
    /// Removes the folders made for outputs, the deepest first, where they are empty.
    void RemoveMadeFolders();

    std::vector<OutputFile> m_Files;
    std::vector<std::string> m_Failed;
    std::vector<std::filesystem::path> m_MadeFolders;
    StopAction m_RemoveFolders;
    HeldOutputs* m_Outer = nullptr;
};

} // namespace talv
