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
    // Empties the file for the next reply's body; the system's error, 0 for none.
    int Rewind() { return ::ftruncate(fd_, 0) == 0 && ::lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno; }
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

    // Sets the handle up for the request's first hop; why not, when libcurl refuses.
    std::optional<FetchFailure> SetUp(const TransferLimits& limits, std::string proxy) {
        detail::Setup setup = detail::SetUp(handle.get(), kBrowserAgent, sink, limits, nullptr);
        setup.Take(Aim(request.address, std::move(proxy)));
        if (!request.referer.empty()) {
            setup.Set(CURLOPT_REFERER, request.referer.c_str());
        }
        return setup.failure();
    }

    // Points the handle at address, through proxy: the first hop, or the next after a redirect, which
    // goes the way the process's choice sends its own address.
    CURLcode Aim(std::string address, std::string proxy) {
        url = std::move(address);
        sink.StartHop();
        if (const CURLcode code = curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
            code != CURLE_OK) {
            return code;
        }
        return detail::SetProxy(handle.get(), sink, std::move(proxy), url);
    }

    Request request;
    BodyFile file;
    detail::Sink sink;
    detail::EasyHandle handle;
    std::string url{};  // the address of the hop under way
    int redirects = 0;  // followed so far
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
    detail::Reply reply =
        detail::ReplyOf(transfer.handle.get(), static_cast<CURLcode>(code), transfer.sink, transfer.url);
    if (reply.tunnelRefused && Forward(transfer)) {
        return;
    }
    if (!reply.redirect.empty() && reply.error.empty()) {
        // At the limit the last redirect reply is the final one, a failure by its status.
        if (transfer.redirects == detail::kMaxRedirects) {
            reply.redirect.clear();
        } else if (!IsWebAddress(reply.redirect)) {
            reply = detail::RefusedAddress(reply.redirect);
        } else if (std::optional<FetchFailure> failure = Follow(transfer, reply.redirect); !failure) {
            return;
        } else {
            reply = {.error = failure->detail, .kind = failure->kind};
        }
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

bool ParallelDownloads::Forward(Transfer& transfer) {
    NoteTunnelRefused(transfer.sink.proxy, transfer.url);
    // Nothing of the server's reply came, so the file is still empty: the hop is asked again.
    transfer.sink.plainTunnel = false;
    transfer.sink.StartHop();
    CURL* easy = transfer.handle.get();
    return curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 0L) == CURLE_OK &&
           curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
}

std::optional<FetchFailure> ParallelDownloads::Follow(Transfer& transfer, const std::string& target) {
    // The file keeps only the final reply's body.
    if (const int error = transfer.file.Rewind(); error != 0) {
        return WriteFailure(error);
    }
    ++transfer.redirects;
    CURL* easy = transfer.handle.get();
    if (transfer.Aim(target, proxies_.For(target)) != CURLE_OK ||
        curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
        return FetchFailure{.detail = "cannot follow the redirect to " + target};
    }
    return std::nullopt;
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
