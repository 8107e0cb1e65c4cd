#pragma once
// Heavy, stable headers precompiled once per test program (TALV_PCH): GoogleTest, GoogleMock and,
// where the program can reach it, Eigen's core.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if __has_include(<Eigen/Core>)
#include <Eigen/Core>
#endif
