// Message boxes: the console line in every case; without a desktop the call returns at once.

#include "viewer/MessageBox.h"

#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

TEST(MessageBox, WritesTheConsoleLineAndReturnsWithoutADesktop)
{
    const talv::test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(talv::gui::MsgBox("Some help", false));
    EXPECT_TRUE(talv::gui::MsgBox("", true));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Some help\n \n");
}
