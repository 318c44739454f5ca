#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "webutil/fetch_failure.h"

namespace webutil {

// What one transfer came to: the body that arrived, or why it did not. A stop is one of the failures
// (FailureKind::kStopped), never an exception. A download into a file gives an empty body: its bytes are in
// the file.
class Fetched {
  public:
    // Not explicit: a transfer returns its body or its failure as it stands.
    Fetched(std::string body) : outcome_(std::move(body)) {}
    Fetched(FetchFailure failure) : outcome_(std::move(failure)) {}
    // A body with the Content-Type its final reply named.
    Fetched(std::string body, std::string contentType)
        : outcome_(std::move(body)), contentType_(std::move(contentType)) {}

    // True when the body arrived.
    bool ok() const { return std::holds_alternative<std::string>(outcome_); }
    // The body; only when ok().
    const std::string& body() const { return std::get<std::string>(outcome_); }
    std::string& body() { return std::get<std::string>(outcome_); }
    // Why not; only when not ok().
    const FetchFailure& failure() const { return std::get<FetchFailure>(outcome_); }
    // The final reply's Content-Type as the server wrote it; empty when it named none, or for a body that
    // did not come from Fetch.
    const std::string& contentType() const { return contentType_; }

    // The values of the header a download asked to keep (ParallelDownloads::Request::keepHeader), one for
    // each line of it in the final reply, in their order; empty when it had none.
    const std::vector<std::string>& keptHeader() const { return keptHeader_; }
    void KeepHeader(std::vector<std::string> values) { keptHeader_ = std::move(values); }

  private:
    std::variant<std::string, FetchFailure> outcome_;
    std::vector<std::string> keptHeader_{};
    std::string contentType_{};
};

}  // namespace webutil
