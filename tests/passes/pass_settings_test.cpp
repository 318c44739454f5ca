/*
 * Checks that SleepUnlessStopped returns false once a stop is requested, and true after an
 * undisturbed sleep.
 */
#include "passes/pass_settings.h"

#include <gtest/gtest.h>

TEST(SleepUnlessStopped, EndsEarlyWhenStopped) {
    std::stop_source source;
    source.request_stop();
    EXPECT_FALSE(korvel::SleepUnlessStopped(std::chrono::hours(1), source.get_token()));
    EXPECT_TRUE(korvel::SleepUnlessStopped(std::chrono::milliseconds(1), std::stop_token()));
}
