#pragma once

#include <array>
#include <memory>
#include <mutex>

namespace webutil {

// A libcurl share handle: one kind of data that transfers made through it share, with the locks libcurl
// asks for. It must outlive every transfer that uses it; transfers on several threads may share it.
class CurlShare {
  public:
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    // libcurl's share handle (its CURLSH is a typedef of void), or null when it could not be made.
    void* native() const { return share_.get(); }

    // One lock per kind of shared data, as libcurl may hold two kinds at once.
    using Locks = std::array<std::mutex, 16>;

  protected:
    // sharedData is one of libcurl's CURL_LOCK_DATA_* values.
    explicit CurlShare(int sharedData);
    ~CurlShare() = default;

  private:
    struct Cleanup {
        void operator()(void* share) const;
    };

    Locks locks_;
    std::unique_ptr<void, Cleanup> share_;  // released before the locks it uses
};

}  // namespace webutil
