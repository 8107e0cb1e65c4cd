#include <fmt/core.h>

int main()
{
    fmt::print("TALVORIN v0.22.6");
    return 0;
}
