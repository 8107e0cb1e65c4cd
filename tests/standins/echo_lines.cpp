// Stand-in outside program: prints each argument on a line of its own on standard output.
// "--exit N" ends with exit code N; "--stderr TEXT" writes TEXT to standard error; "--descriptors" prints
// each descriptor it was started with, "{number} {what it names}", one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

namespace
{

void PrintDescriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(folder))
            continue;
        char target[4096];
        const ssize_t n = readlinkat(dirfd(folder), entry->d_name, target, sizeof(target) - 1);
        target[n < 0 ? 0 : n] = '\0';
        std::printf("%s %s\n", entry->d_name, target);
    }
    closedir(folder);
}

} // namespace

int main(int argc, char** argv)
{
    int code = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc)
            code = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--stderr") == 0 && i + 1 < argc)
            std::fprintf(stderr, "%s\n", argv[++i]);
        else if (std::strcmp(argv[i], "--descriptors") == 0)
            PrintDescriptors();
        else
            std::printf("%s\n", argv[i]);
    }
    return code;
}
