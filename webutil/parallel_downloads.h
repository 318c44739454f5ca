#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "webutil/fetched.h"
#include "webutil/http.h"
#include "webutil/multi_handle.h"
#include "webutil/proxy.h"

namespace webutil {

// Many file downloads at once through one libcurl multi handle, as libcurl's multi interface is meant to
// be used: one thread calls Start and Perform and so drives every transfer; only Wake may be called from
// another thread. Redirects are followed, up to 15, to http and https addresses only; each request goes
// the way the process's choice (proxy.h) sends its own address, a redirect's target too.
class ParallelDownloads {
  public:
    struct Request {
        std::string address;
        std::filesystem::path file;  // created or emptied; holds the body of the final reply
        std::string referer{};       // sent with every request when not empty
        // A header whose values in the final reply (that of the last redirect followed) come with the
        // result (Fetched::keptHeader); none when empty.
        std::string keepHeader{};
    };
    // Called once per download when it has ended: with an empty body (the body is in the request's file)
    // for a whole body with a 2xx status, else with why not (the reply's status and Retry-After when a
    // reply came).
    using Done = std::function<void(Fetched result)>;

    // At most maxPerHost connections to one host (0: no bound); transfers beyond that wait inside libcurl.
    // libcurl counts a proxy as the one host of every transfer through it. How many run at once is the
    // caller's to bound. Throws FetchError when libcurl cannot be set up.
    ParallelDownloads(const TransferLimits& limits, int maxPerHost);
    ~ParallelDownloads();
    ParallelDownloads(const ParallelDownloads&) = delete;
    ParallelDownloads& operator=(const ParallelDownloads&) = delete;

    // Starts a download; done is called from a later Perform, never from Start itself, also for a
    // download that could not start (a refused address, a file that cannot be opened, a handle libcurl
    // could not set up).
    void Start(Request request, Done done);
    // Moves every transfer on, waiting at most timeout for the network when none has ended yet, and
    // calls done for each download that ended. Wake ends the wait early.
    void Perform(std::chrono::milliseconds timeout);
    // Any thread: ends a wait of Perform at once.
    void Wake();

  private:
    struct Transfer;

    // Reads what libcurl finished and ends it.
    void CollectFinished();
    void Finish(void* easy, int code);
    // Asks the hop whose tunnel the proxy refused again, forwarded; false when libcurl will not.
    bool Forward(Transfer& transfer);
    // Starts the transfer's next hop, to a redirect's target; why not, when it cannot.
    std::optional<FetchFailure> Follow(Transfer& transfer, const std::string& target);
    void Deliver();
    // Ends a download that did not start; done hears of it at the next Perform.
    void EndUnstarted(Done done, FetchFailure failure);

    TransferLimits limits_;
    ProxyRoutes proxies_;
    detail::MultiHandle multi_;
    struct Active {
        std::unique_ptr<Transfer> transfer;
        Done done;
    };
    std::map<void*, Active> transfers_;  // by easy handle
    // Ended downloads whose done has yet to be called, in the order they ended.
    std::vector<std::pair<Done, Fetched>> ended_;
};

// One download of address into file through ParallelDownloads, answered with a flag. The body goes to a
// file beside the target, which replaces it only when the whole body arrived with a 2xx status; otherwise
// the target is left as it was. Returns whether it did; never throws. A stop request ends it at once.
bool DownloadFile(const std::string& address, const std::filesystem::path& file, std::stop_token stop = {},
                  const TransferLimits& limits = {});

}  // namespace webutil
