/*
 * Checks the three parts of trying a call again: which failures deserve it, how long to wait, and
 * the loop that joins the two around a call. The calls are lambdas that give prepared failures and
 * count how often they are run, so no network is needed, and waits of zero or of an hour keep real
 * time out of the results.
 */
#include "passes/retries.h"

#include <gtest/gtest.h>

namespace {

using korvel::RetryWaits;
using webutil::FetchFailure;
using Reason = webutil::FailureKind;
using namespace std::chrono_literals;

FetchFailure Status(long status, std::optional<std::chrono::seconds> retryAfter = std::nullopt) {
    return {.kind = Reason::kStatus,
            .status = status,
            .retryAfter = retryAfter,
            .detail = "HTTP " + std::to_string(status)};
}

FetchFailure Failure(const char* detail, Reason kind) {
    return {.kind = kind, .detail = detail};
}

TEST(Retries, OnlyPassingTroubleIsWorthAnotherTry) {
    // Among the server errors 500 is not retried while 502, 503 and 504 are, so the range 5xx
    // alone does not decide.
    const std::pair<FetchFailure, bool> cases[] = {
        {Status(429), true},
        {Status(502), true},
        {Status(503), true},
        {Status(504), true},
        {Failure("timed out", Reason::kTimeout), true},
        {Failure("reset", Reason::kReset), true},
        {Status(500), false},
        {Status(404), false},
        {Status(403), false},
        {Failure("refused", Reason::kConnectionRefused), false},
        {Failure("unknown host", Reason::kUnresolved), false},
        {Failure("stopped", Reason::kStopped), false},
        {Failure("too large", Reason::kTooLarge), false},
    };
    for (const auto& [failure, worth] : cases) {
        EXPECT_EQ(korvel::IsWorthRetrying(failure), worth) << failure.detail;
    }
}

TEST(Retries, TheWaitIsWhatTheReplyAskedForCappedElseTheBackoff) {
    // The defaults are under test here: waits of 1, 2 and 4 seconds, and 60 seconds as the
    // longest. The second argument counts from zero, and the 3600 seconds asked for below are cut
    // to 60.
    const RetryWaits waits;
    EXPECT_EQ(korvel::RetryWait(Status(503), 0, waits), 1s);
    EXPECT_EQ(korvel::RetryWait(Status(503), 1, waits), 2s);
    EXPECT_EQ(korvel::RetryWait(Status(503), 2, waits), 4s);
    EXPECT_EQ(korvel::RetryWait(Status(429, 7s), 0, waits), 7s);
    EXPECT_EQ(korvel::RetryWait(Status(429, 3600s), 2, waits), 60s);
}

TEST(Retries, ATroubledCallIsTriedThreeMoreTimesAtMost) {
    // Three backoff entries allow three more tries, four calls in all. The longest wait of zero
    // also cuts down the second that the 429 below asks for.
    const RetryWaits noWaits{.backoff = {0ms, 0ms, 0ms}, .longest = 0ms};
    struct Case {
        const char* name;
        std::vector<FetchFailure> failures;  // what the calls give before one succeeds
        int calls;
        bool succeeds;
    };
    const Case cases[] = {
        {"at once", {}, 1, true},
        {"after three", {Status(503), Failure("t", Reason::kTimeout), Status(429, 1s)}, 4, true},
        {"never", {Status(503), Status(503), Status(503), Status(503)}, 4, false},
        {"not worth it", {Status(404)}, 1, false},
        {"worth it, then not", {Status(502), Status(500)}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto attempt = [&]() -> webutil::Fetched {
            // For "after three", calls 0, 1 and 2 take the failures in order and the fourth gives
            // "42", leaving the count at 4.
            if (static_cast<std::size_t>(calls) < c.failures.size()) {
                return c.failures[static_cast<std::size_t>(calls++)];
            }
            ++calls;
            return std::string("42");
        };
        const webutil::Fetched result = korvel::WithRetries(noWaits, {}, attempt);
        ASSERT_EQ(result.ok(), c.succeeds);
        if (c.succeeds) {
            EXPECT_EQ(result.body(), "42");
        } else {
            // The failure given is the last call's.
            EXPECT_EQ(result.failure().status, c.failures.back().status);
        }
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(Retries, AStopEndsTheWaitAndTheFailureIsTheResult) {
    std::stop_source stop;
    stop.request_stop();
    int calls = 0;
    // Were the stop not noticed, the test would hang for an hour. The stop is requested
    // beforehand, yet the first call is still made, and its 503 is the result rather than
    // kStopped.
    const RetryWaits hourLong{.backoff = {1h, 1h, 1h}, .longest = 1h};
    const webutil::Fetched result =
        korvel::WithRetries(hourLong, stop.get_token(), [&]() -> webutil::Fetched {
            ++calls;
            return Status(503);
        });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().status, 503);
    EXPECT_EQ(calls, 1);
}

}  // namespace
