// Stand-in desktop dialog program (linked under the names zenity or kdialog by the tests).
// Appends its name and arguments to the file named by TALV_DIALOG_LOG, one per line, with a
// line "--end--" after each call; prints TALV_DIALOG_REPLY on standard output; exits with the
// code in TALV_DIALOG_EXIT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("TALV_DIALOG_LOG"))
    {
        if (FILE* f = std::fopen(log, "a"))
        {
            const char* slash = std::strrchr(argv[0], '/');
            std::fprintf(f, "%s\n", slash ? slash + 1 : argv[0]);
            for (int i = 1; i < argc; ++i)
                std::fprintf(f, "%s\n", argv[i]);
            std::fprintf(f, "--end--\n");
            std::fclose(f);
        }
    }
    if (const char* reply = std::getenv("TALV_DIALOG_REPLY"))
        std::fputs(reply, stdout);
    const char* code = std::getenv("TALV_DIALOG_EXIT");
    return code ? std::atoi(code) : 0;
}
