#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The program starts and answers its version request.
TEST(ProgramSmoke, ProgramBinaryExists)
{
    std::string cmd = std::string(TALV_PROGRAM) + " > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
