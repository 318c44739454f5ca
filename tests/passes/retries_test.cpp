/*
 * Pins down which failures IsWorthRetrying accepts, how long RetryWait makes the caller pause, and
 * how WithRetries joins the two around a callable. WithRetries is judged by how often the callable
 * ran and by what came out, with waits of zero or of an hour so that no test really waits.
 * FailureText is checked separately, kind by kind.
 */
#include "passes/retries.h"

#include <gtest/gtest.h>

namespace {

using korvel::RetryWaits;
using webutil::FetchError;
using Reason = webutil::FailureKind;
using namespace std::chrono_literals;

FetchError Status(long status, std::optional<std::chrono::seconds> retryAfter = std::nullopt) {
    return FetchError(webutil::FetchFailure{.kind = Reason::kStatus,
                                            .status = status,
                                            .retryAfter = retryAfter,
                                            .detail = "HTTP " + std::to_string(status)});
}

TEST(Retries, OnlyPassingTroubleIsWorthAnotherTry) {
    // Of the status codes here only 429, 502, 503 and 504 are retried; a plain 500 is not, and
    // neither is a refused connection, though a reset one is.
    const std::pair<FetchError, bool> cases[] = {
        {Status(429), true},
        {Status(502), true},
        {Status(503), true},
        {Status(504), true},
        {FetchError("timed out", Reason::kTimeout), true},
        {FetchError("reset", Reason::kReset), true},
        {Status(500), false},
        {Status(404), false},
        {Status(403), false},
        {FetchError("refused", Reason::kConnectionRefused), false},
        {FetchError("unknown host", Reason::kUnresolved), false},
        {FetchError("stopped", Reason::kStopped), false},
        {FetchError("too large", Reason::kTooLarge), false},
    };
    for (const auto& [error, worth] : cases) {
        EXPECT_EQ(korvel::IsWorthRetrying(error.failure()), worth) << error.what();
    }
}

TEST(Retries, TheWaitIsWhatTheReplyAskedForCappedElseTheBackoff) {
    // The default waits are 1s, 2s and 4s by attempt number, counted from 0, with a ceiling of
    // 60s.
    const RetryWaits waits;
    EXPECT_EQ(korvel::RetryWait(Status(503).failure(), 0, waits), 1s);
    EXPECT_EQ(korvel::RetryWait(Status(503).failure(), 1, waits), 2s);
    EXPECT_EQ(korvel::RetryWait(Status(503).failure(), 2, waits), 4s);
    EXPECT_EQ(korvel::RetryWait(Status(429, 7s).failure(), 0, waits), 7s);
    // The 3600s asked for outranks the 4s backoff of attempt 2 and is then cut to the ceiling.
    EXPECT_EQ(korvel::RetryWait(Status(429, 3600s).failure(), 2, waits), 60s);
}

TEST(Retries, ATroubledCallIsTriedThreeMoreTimesAtMost) {
    // The zero ceiling matters as well as the backoff: without it the 1s that one reply below asks
    // for would be slept.
    const RetryWaits noWaits{.backoff = {0ms, 0ms, 0ms}, .longest = 0ms};
    struct Case {
        const char* name;
        std::vector<FetchError> failures;  // what the calls throw before one succeeds
        int calls;
        bool succeeds;
    };
    // One first call plus three retries makes 4, so a fourth 503 goes out to the caller; a 500
    // after a 502 ends the tries at 2.
    const Case cases[] = {
        {"at once", {}, 1, true},
        {"after three", {Status(503), FetchError("t", Reason::kTimeout), Status(429, 1s)}, 4, true},
        {"never", {Status(503), Status(503), Status(503), Status(503)}, 4, false},
        {"not worth it", {Status(404)}, 1, false},
        {"worth it, then not", {Status(502), Status(500)}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        const auto attempt = [&] {
            if (static_cast<std::size_t>(calls) < c.failures.size()) {
                // The count goes up while the failure is picked, since the throw skips the
                // increment further down.
                throw c.failures[static_cast<std::size_t>(calls++)];
            }
            ++calls;
            return 42;
        };
        if (c.succeeds) {
            EXPECT_EQ(korvel::WithRetries(noWaits, {}, attempt), 42);
        } else {
            EXPECT_THROW(korvel::WithRetries(noWaits, {}, attempt), FetchError);
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// One text for each kind, as the search's log and a failed picture's row both show it.
TEST(Retries, EachKindOfFailureHasOneText) {
    // Only the failed write shows its detail; the refused address and kOther carry one here that
    // must not appear in the text.
    const std::pair<webutil::FetchFailure, std::string> cases[] = {
        {{.kind = Reason::kStatus, .status = 404}, "HTTP 404"},
        {{.kind = Reason::kTimeout}, "超时"},
        {{.kind = Reason::kConnectionRefused}, "连接被拒绝"},
        {{.kind = Reason::kUnresolved}, "找不到服务器"},
        {{.kind = Reason::kReset}, "连接中断"},
        {{.kind = Reason::kTooLarge}, "内容过大"},
        {{.kind = Reason::kRefusedAddress, .detail = "file:///etc/passwd"}, "地址不是 http 或 https"},
        {{.kind = Reason::kRedirectDeclined}, "跳转被拒绝"},
        {{.kind = Reason::kWriteFailed, .detail = "No space left on device"},
         "无法写入：No space left on device"},
        {{.kind = Reason::kStopped}, "已停止"},
        {{.kind = Reason::kOther, .detail = "curl said something"}, "传输失败"},
    };
    for (const auto& [failure, text] : cases) {
        EXPECT_EQ(korvel::FailureText(failure), text);
    }
}

TEST(Retries, AStopEndsTheWaitAndTheErrorGoesOn) {
    std::stop_source stop;
    stop.request_stop();
    int calls = 0;
    // Waits of an hour would hang the test if the stop were not heeded. The first attempt still
    // runs, and no second follows.
    const RetryWaits hourLong{.backoff = {1h, 1h, 1h}, .longest = 1h};
    EXPECT_THROW(korvel::WithRetries(hourLong, stop.get_token(),
                                     [&]() -> int {
                                         ++calls;
                                         throw Status(503);
                                     }),
                 FetchError);
    EXPECT_EQ(calls, 1);
}

}  // namespace
