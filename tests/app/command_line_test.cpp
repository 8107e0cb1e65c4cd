// Free functions of the process entry that print on standard output.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(PrintTargetNames, ListsTheTargetKindsOnePerLine)
{
    testing::internal::CaptureStdout();
    PrintTargetNames();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nAvailable targets:\n Box\n Icosphere\n Model3D\n"
                                                      " Point\n Point List\n Sphere\n Sphere-UV\n Torus\n\n");
}
