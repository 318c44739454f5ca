#include "webutil/parallel_downloads.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "webutil/atomic_file.h"
#include "webutil/easy_transfer.h"
#include "webutil/proxy.h"
#include "webutil/text.h"

namespace webutil {

namespace {

// The file a body is written into, open for as long as its transfer runs.
class BodyFile {
  public:
    explicit BodyFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          openError_(fd_ < 0 ? errno : 0) {}
    ~BodyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    // The system's error, 0 when every byte was written.
    int Write(std::string_view bytes) { return WriteAll(fd_, bytes); }
    // Closes the file and gives the system's error, 0 for none; one the system reports only now (a full
    // disk on some file systems) counts.
    int Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) != 0 ? errno : 0;
    }
    // Why the file could not be opened; 0 when it is open.
    int OpenError() const { return openError_; }

  private:
    int fd_;
    int openError_;
};

FetchFailure WriteFailure(int error) {
    return {.kind = FailureKind::kWriteFailed, .detail = SystemErrorText(error)};
}

// The values of the header name in the last reply libcurl read for easy: the server's own lines, not a
// proxy's answer to CONNECT, nor a 1xx reply or trailers.
std::vector<std::string> HeaderValues(CURL* easy, const std::string& name) {
    std::vector<std::string> values;
    curl_header* header = nullptr;
    for (std::size_t index = 0;
         curl_easy_header(easy, name.c_str(), index, CURLH_HEADER, -1, &header) == CURLHE_OK; ++index) {
        values.emplace_back(header->value);
    }
    return values;
}

}  // namespace

struct ParallelDownloads::Transfer {
    Transfer(Request request, const TransferLimits& limits)
        : request(std::move(request)),
          file(this->request.file),
          sink{.stop = {},
               .maxBytes = limits.maxFileBytes,
               .writeBody = [this](std::string_view bytes) { return file.Write(bytes); }},
          handle(detail::NewHandle()) {}

    // Sets the handle up for the request; why not, when libcurl refuses.
    std::optional<FetchFailure> SetUp(const TransferLimits& limits, std::string proxy) {
        detail::Setup setup = detail::SetUp(handle.get(), kBrowserAgent, sink, limits, nullptr);
        setup.Take(detail::SetProxy(handle.get(), sink, std::move(proxy), request.address))
            .Set(CURLOPT_URL, request.address.c_str())
            // libcurl skips the body of each redirect it follows, so the file holds only the final reply's.
            .Set(CURLOPT_FOLLOWLOCATION, 1L)
            .Set(CURLOPT_MAXREDIRS, static_cast<long>(detail::kMaxRedirects));
        if (!request.referer.empty()) {
            setup.Set(CURLOPT_REFERER, request.referer.c_str());
        }
        return setup.failure();
    }

    Request request;
    BodyFile file;
    detail::Sink sink;
    detail::EasyHandle handle;
};

// The number of transfers is the caller's to bound: a cap on open connections would count the idle ones
// too, and libcurl would close the connection to one host to open one to the next, paying a handshake
// for nearly every picture when they come from more hosts than the cap. Idle connections are kept for
// many hosts instead, a few for each.
ParallelDownloads::ParallelDownloads(const TransferLimits& limits, int maxPerHost)
    : limits_(limits), multi_(curl_multi_init()) {
    constexpr long kIdleConnectionsKept = 64;
    if (!multi_ ||
        curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(maxPerHost)) !=
            CURLM_OK ||
        curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, kIdleConnectionsKept) != CURLM_OK) {
        throw FetchError("cannot set up parallel downloads");
    }
}

// libcurl's order: every easy handle leaves the multi handle before it is cleaned up, the multi last.
ParallelDownloads::~ParallelDownloads() {
    for (const auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_.get(), easy);
    }
    transfers_.clear();
}

void ParallelDownloads::Start(Request request, Done done) {
    // Every end is reported from the next Perform, a transfer that never started too.
    if (!IsWebAddress(request.address)) {
        EndUnstarted(std::move(done), detail::RefusedAddress(request.address).Failure(request.address));
        return;
    }
    auto transfer = std::make_unique<Transfer>(std::move(request), limits_);
    if (const int error = transfer->file.OpenError(); error != 0) {
        EndUnstarted(std::move(done), WriteFailure(error));
        return;
    }
    if (std::optional<FetchFailure> failure =
            transfer->SetUp(limits_, proxies_.For(transfer->request.address))) {
        EndUnstarted(std::move(done), std::move(*failure));
        return;
    }
    CURL* easy = transfer->handle.get();
    if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        EndUnstarted(std::move(done),
                     FetchFailure{.detail = "cannot start the transfer: " + transfer->request.address});
        return;
    }
    transfers_.emplace(easy, Active{std::move(transfer), std::move(done)});
}

void ParallelDownloads::EndUnstarted(Done done, FetchFailure failure) {
    ended_.emplace_back(std::move(done), std::move(failure));
}

void ParallelDownloads::Perform(std::chrono::milliseconds timeout) {
    CURLM* multi = multi_.get();
    int running = 0;
    curl_multi_perform(multi, &running);
    CollectFinished();
    if (ended_.empty()) {
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(timeout.count()), nullptr);
        curl_multi_perform(multi, &running);
        CollectFinished();
    }
    Deliver();
}

void ParallelDownloads::Wake() {
    curl_multi_wakeup(multi_.get());
}

void ParallelDownloads::CollectFinished() {
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
            finished.emplace_back(message->easy_handle, message->data.result);
        }
    }
    for (const auto& [easy, code] : finished) {
        Finish(easy, code);
    }
}

void ParallelDownloads::Finish(void* easy, int code) {
    const auto found = transfers_.find(easy);
    if (found == transfers_.end()) {
        return;
    }
    Transfer& transfer = *found->second.transfer;
    curl_multi_remove_handle(multi_.get(), easy);
    CURLcode result = static_cast<CURLcode>(code);
    // At the limit the last redirect reply is the final one, a failure by its status.
    if (result == CURLE_TOO_MANY_REDIRECTS) {
        result = CURLE_OK;
    }
    char* url = nullptr;
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_EFFECTIVE_URL, &url);
    const std::string last = url == nullptr ? transfer.request.address : std::string(url);
    // libcurl refuses a redirect to any scheme but http and https.
    const detail::Reply reply = result == CURLE_UNSUPPORTED_PROTOCOL
                                    ? detail::RefusedAddress(last)
                                    : detail::ReplyOf(transfer.handle.get(), result, transfer.sink, last);
    if (reply.tunnelRefused && Forward(transfer, last)) {
        return;
    }
    Fetched ended = std::string();
    if (!reply.error.empty() || reply.status < 200 || reply.status >= 300) {
        ended = reply.Failure(transfer.request.address);
    } else if (const int error = transfer.file.Close(); error != 0) {
        ended = WriteFailure(error);
    }
    if (!transfer.request.keepHeader.empty()) {
        ended.KeepHeader(HeaderValues(transfer.handle.get(), transfer.request.keepHeader));
    }
    // The transfer and its file are closed before done hears of it.
    Done done = std::move(found->second.done);
    transfers_.erase(found);
    ended_.emplace_back(std::move(done), std::move(ended));
}

bool ParallelDownloads::Forward(Transfer& transfer, const std::string& refusedAt) {
    NoteTunnelRefused(transfer.sink.proxy, refusedAt);
    // Nothing of the server's reply came, so the file is still empty; the whole transfer is asked again,
    // redirects included, without a tunnel.
    transfer.sink.plainTunnel = false;
    transfer.sink.StartHop();
    CURL* easy = transfer.handle.get();
    return curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 0L) == CURLE_OK &&
           curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
}

void ParallelDownloads::Deliver() {
    // done may start new downloads, which land in transfers_, never in the list being delivered.
    auto ended = std::move(ended_);
    ended_.clear();
    for (auto& [done, result] : ended) {
        done(std::move(result));
    }
}

bool DownloadFile(const std::string& address, const std::filesystem::path& file, std::stop_token stop,
                  const TransferLimits& limits) {
    try {
        // The transfer writes the temporary file by its path; the AtomicFile renames it or removes it.
        AtomicFile staging(file);
        ParallelDownloads downloads(limits, 1);
        std::optional<Fetched> ended;
        downloads.Start({.address = address, .file = staging.temporary()},
                        [&ended](Fetched result) { ended = std::move(result); });
        const std::stop_callback wake(stop, [&downloads] { downloads.Wake(); });
        while (!ended && !stop.stop_requested()) {
            downloads.Perform(std::chrono::milliseconds(200));
        }
        if (!ended || !ended->ok()) {
            return false;
        }
        staging.Commit();  // the transfer has closed the file
        return true;
    } catch (const std::exception&) {
        return false;  // the folder or libcurl could not be set up: said by the flag alone
    }
}

}  // namespace webutil
