// Launcher for tests: `in_cgroup PROCS_FILE PROGRAM [ARGUMENTS...]` writes its own process number to
// PROCS_FILE (the cgroup.procs file of a control group), then runs PROGRAM (a full name) in its place,
// so that the program starts inside that group. Ends with 125 when it cannot join the group, 127 when
// the program cannot be run.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: in_cgroup PROCS_FILE PROGRAM [ARGUMENTS...]\n");
        return 125;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CLOEXEC);
    const std::string pid = std::to_string(::getpid());
    if (fd < 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()))
    {
        std::fprintf(stderr, "in_cgroup: cannot join %s: %s\n", argv[1], std::strerror(errno));
        return 125;
    }
    ::close(fd);
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "in_cgroup: cannot run %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
