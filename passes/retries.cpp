/*
 * Judges a failed transfer: whether another try is worthwhile, how long to wait before it, and
 * what text describes the failure.
 */
#include "passes/retries.h"

#include <algorithm>

namespace korvel {

bool IsWorthRetrying(const webutil::FetchFailure& failure) {
    switch (failure.kind) {
        case webutil::FailureKind::kStatus:
            // Other statuses, 404 and 500 among them, are not retried.
            return failure.status == 429 || failure.status == 502 || failure.status == 503 ||
                   failure.status == 504;
        case webutil::FailureKind::kTimeout:
        case webutil::FailureKind::kReset:
            return true;
        default:
            return false;
    }
}

std::chrono::milliseconds RetryWait(const webutil::FetchFailure& failure, std::size_t retry,
                                    const RetryWaits& waits) {
    if (failure.retryAfter) {
        // With the default longest, a Retry-After of 120 seconds becomes 60, and the backoff steps
        // are not consulted.
        return std::min<std::chrono::milliseconds>(*failure.retryAfter, waits.longest);
    }
    // retry is a zero-based index: by default 0 waits 1 second and 2 waits 4. Higher numbers are
    // held at the last step, so at() stays in range.
    return waits.backoff.at(std::min(retry, waits.backoff.size() - 1));
}

std::string FailureText(const webutil::FetchFailure& failure) {
    using webutil::FailureKind;
    switch (failure.kind) {
        case FailureKind::kStatus:
            return "HTTP " + std::to_string(failure.status);
        case FailureKind::kTimeout:
            return "超时";
        case FailureKind::kConnectionRefused:
            return "连接被拒绝";
        case FailureKind::kUnresolved:
            return "找不到服务器";
        case FailureKind::kReset:
            return "连接中断";
        case FailureKind::kTooLarge:
            return "内容过大";
        case FailureKind::kRefusedAddress:
            return "地址不是 http 或 https";
        case FailureKind::kRedirectDeclined:
            return "跳转被拒绝";
        case FailureKind::kWriteFailed:
            return "无法写入：" + failure.detail;
        case FailureKind::kStopped:
            return "已停止";
        case FailureKind::kOther:
            // Falls through to the general text below the switch, which a value matching no case
            // would reach too.
            break;
    }
    return "传输失败";
}

}  // namespace korvel
