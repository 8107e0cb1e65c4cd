#pragma once
// The working folder of an outside program's runs.

#include "core/Stop.h"

#include <memory>
#include <string>

namespace talv::os
{

/// A folder of its own for the runs of an outside program: ".{name}.{program}-{process}-{n}", hidden, made
/// in `parent`; removed with all it holds when the object ends (or a stop comes). The program is run with
/// it as its working folder and short relative file names, so that it never reads or writes a file
/// outside it. The files it knows by name (File, Expect) are removed by name and the folder then, which
/// needs no descriptor, so the folder goes also when the process has none free; only what else was left
/// there is found by listing the folder. A folder the system still keeps is logged with its reason.
class RunFolder
{
public:
    /// Makes the folder. Path() is empty, with the error logged, when it cannot be made.
    RunFolder(const std::string& parent, const std::string& name, const std::string& program);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool Made() const { return !m_Path.empty(); }
    /// The folder's absolute name.
    const std::string& Path() const { return m_Path; }
    /// The name of `file` inside the folder; the file is one the folder knows by name from then on.
    std::string File(const std::string& file) const;
    /// Makes `file` one the folder knows by name: a file the program may make without being asked.
    void Expect(const std::string& file) const;
    /// Whether the folder holds `file` as a regular file.
    bool Holds(const std::string& file) const;

private:
    struct SKnown;
    std::string m_Path;
    std::string m_Program;
    // The names of the files the folder knows, shared with the stop's removal.
    std::shared_ptr<SKnown> m_Known;
    // Removes the folder if the process is stopped while it exists.
    StopAction m_Stop;
};

} // namespace talv::os
