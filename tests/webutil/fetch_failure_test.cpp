/*
 * Checks the text FailureText gives for each failure listed here, built directly from a kind with
 * a status or detail where it matters, so no transfer is run.
 */
#include "webutil/fetch_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using Reason = webutil::FailureKind;

// One text for each kind, as the search's log and a failed picture's row both show it.
TEST(FetchFailureTest, EachKindOfFailureHasOneText) {
    // The detail shows up only in the text of a failed write. The refused address and the kOther
    // row carry one as well, and their expected texts leave it out.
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
        EXPECT_EQ(webutil::FailureText(failure), text);
    }
}

}  // namespace
