#pragma once
// Test helper: runs the real talvorin program in a folder and collects what a user sees.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talv::test
{

struct SProgramResult
{
    int m_ExitCode = -1;
    std::string m_Stdout;
    std::string m_Stderr;
};

/// Environment changes for the child: a value sets the variable, nullopt removes it. DISPLAY and
/// TALVORIN_FOLDER are removed unless given, so every run is headless and finds no installation.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

inline std::string ReadWhole(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs TALV_PROGRAM with the arguments in `folder`; its output goes through files in that folder's
/// parent so that the folder holds only what the program writes.
inline SProgramResult RunProgram(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                 EnvChanges env = {})
{
    env.try_emplace("DISPLAY", std::nullopt);
    env.try_emplace("TALVORIN_FOLDER", std::nullopt);
    const std::filesystem::path outName = folder.string() + ".stdout";
    const std::filesystem::path errName = folder.string() + ".stderr";

    std::vector<std::string> argvText{TALV_PROGRAM};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(126);
        for (const auto& [name, value] : env)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    SProgramResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.m_ExitCode = WEXITSTATUS(status);
    result.m_Stdout = ReadWhole(outName);
    result.m_Stderr = ReadWhole(errName);
    std::filesystem::remove(outName);
    std::filesystem::remove(errName);
    return result;
}

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace talv::test
