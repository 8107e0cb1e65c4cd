#pragma once
// A file the run writes, made aside and moved into place only when it is complete. The writer writes
// to a partial file in the output's own folder (".{stem}.partial-{process}{extension}", hidden, with the
// output's extension so that writers choosing a format by extension see the same one) and commits it,
// which renames the partial file over the output in one step. Until then an earlier file of that name
// stays as it was; a run that fails, is refused or is killed never leaves a half-written file under the
// output's name. An output named through a link is written where the link points, and the link stays.

#include <filesystem>
#include <string>

namespace talv
{

/// The file an output name writes: the name with links followed (also a link whose file does not exist
/// yet), absolute. Empty for an empty name.
std::filesystem::path OutputTarget(const std::string& name);

/// The partial file beside `target` that a writer of it writes: ".{stem}.partial-{process}{extension}"
/// in the target's folder; `tag` tells apart two partial files of one target in one process.
std::filesystem::path PartialFileFor(const std::filesystem::path& target, const std::string& tag = "");

/// Moves the finished file `made` over the output `name` (its OutputTarget) in one rename, keeping the
/// permissions of the file it replaces. A target that exists and is not a regular file (a folder, a
/// pipe, a device) is never replaced. Logs the error naming the output and returns false when the move
/// fails; `made` is then left where it is.
bool MoveIntoPlace(const std::filesystem::path& made, const std::string& name);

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
    /// Where the writer writes until Commit: a name in the output's own folder.
    std::string PartialName() const;
    /// True once a name was given and neither Commit nor Discard has ended it.
    bool IsOpen() const { return !m_Name.empty() && !m_bDone; }
    bool IsCommitted() const { return m_bCommitted; }

    /// Moves the finished partial file (closed by its writer) over the output. False, with the error
    /// logged, when the writer made no file or the move fails; the partial file is then removed.
    bool Commit();
    /// Removes the partial file; the output keeps whatever it held before the run.
    void Discard();

private:
    std::string m_Name;
    std::filesystem::path m_Partial;
    bool m_bDone = false;
    bool m_bCommitted = false;
};

} // namespace talv
