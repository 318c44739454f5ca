/*
 * Maps the kind of a failed fetch to a short message. Only two messages carry more than fixed
 * words: a status failure adds its number, and a failed write adds the detail text; for the other
 * kinds the detail is dropped.
 */
#include "webutil/fetch_failure.h"

namespace webutil {

std::string FailureText(const FetchFailure& failure) {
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
        case FailureKind::kProxyUnreachable:
            return "代理无法连接";
        case FailureKind::kProxyAuth:
            return "代理拒绝认证";
        case FailureKind::kStopped:
            return "已停止";
        // Without a default label, compilers that check enum switches can point out a newly added
        // kind missing here.
        case FailureKind::kOther:
            break;
    }
    return "传输失败";
}

}  // namespace webutil
