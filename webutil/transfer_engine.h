#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "webutil/fetch_failure.h"
#include "webutil/multi_handle.h"
#include "webutil/proxy.h"

namespace webutil {

// What one pass needs to reach the network: a libcurl multi handle that runs its transfers, and a share
// that keeps host names already looked up, TLS sessions and open connections (and, when asked for,
// cookies) from one transfer to the next. A pass makes one and hands it to each of its calls.
//
// One thread at a time: libcurl does not support sharing connections between transfers that run at once
// on several threads, so an engine is used only by the thread of the pass that made it.
class TransferEngine {
  public:
    enum class Cookies {
        kForget,  // no cookie is stored or sent
        kKeep,    // a cookie one reply sets goes with every later request, as a browser keeps them
    };

    // Never throws: when libcurl cannot make or set up the share or the multi handle, every transfer tied
    // to the engine fails with why (see Share).
    explicit TransferEngine(Cookies cookies = Cookies::kForget);
    ~TransferEngine();
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    bool keepsCookies() const { return keepsCookies_; }

    // Ties a libcurl easy handle (a CURL*) to the share; why not, when libcurl refuses or the engine
    // could not be set up.
    std::optional<FetchFailure> Share(void* easy) const;
    // Runs the transfer set up on easy to its end; a stop request ends the wait for the network at once.
    // Returns libcurl's CURLcode, CURLE_ABORTED_BY_CALLBACK when stopped.
    int Run(void* easy, std::stop_token stop);

    // The proxy of a request to address under the process's choice ("" for none), asked once per origin
    // for the engine's pass.
    const std::string& ProxyFor(const std::string& address) { return proxies_.For(address); }

  private:
    struct ShareCleanup {
        void operator()(void* share) const;
    };

    bool keepsCookies_;
    std::optional<FetchFailure> setupFailure_;
    std::unique_ptr<void, ShareCleanup> share_;
    ProxyRoutes proxies_;
    detail::MultiHandle multi_;  // cleaned up first, while the share still stands
};

}  // namespace webutil
