/*
 * Throws a std::exception, then an int, through RunGuarded and checks that neither escapes, that
 * each leaves one line on stderr, and that a body which returns normally leaves none.
 */
#include "passes/worker_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(RunGuarded, AnEscapedErrorEndsTheWorkerAndIsToldWithItsName) {
    testing::internal::CaptureStderr();
    korvel::RunGuarded("zhidao", [] { throw std::runtime_error("window call failed"); });
    korvel::RunGuarded("xiazai", [] { throw 42; });
    bool ran = false;
    korvel::RunGuarded("qingli", [&] { ran = true; });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ran);
    EXPECT_EQ(told,
              "korvel: worker zhidao ended by an error: window call failed\n"
              "korvel: worker xiazai ended by an unknown error\n");
}
