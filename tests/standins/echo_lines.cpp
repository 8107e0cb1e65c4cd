// Stand-in outside program: prints each argument on a line of its own on standard output.
// "--exit N" ends with exit code N; "--stderr TEXT" writes TEXT to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int code = 0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--exit") == 0 && i + 1 < argc)
            code = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--stderr") == 0 && i + 1 < argc)
            std::fprintf(stderr, "%s\n", argv[++i]);
        else
            std::printf("%s\n", argv[i]);
    }
    return code;
}
