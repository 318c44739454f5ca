#include "webutil/parallel_downloads.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <tuple>

#include "webutil/atomic_file.h"
#include "webutil/easy_transfer.h"
#include "webutil/text.h"

namespace webutil {

namespace {

constexpr int kMaxRedirects = 15;

// The file a body is written into, open for as long as its transfer runs.
class BodyFile {
  public:
    explicit BodyFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (fd_ < 0) {
            throw FetchError(SystemErrorText(errno), FetchError::Reason::kWriteFailed);
        }
    }
    ~BodyFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BodyFile(const BodyFile&) = delete;
    BodyFile& operator=(const BodyFile&) = delete;

    // Throws FileError with the system's reason.
    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                throw FileError(SystemErrorText(written < 0 ? errno : ENOSPC));
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    void Truncate() {
        if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
            throw FileError(SystemErrorText(errno));
        }
    }
    // Closes the file; an error the system reports only now (a full disk on some file systems) counts.
    void Close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            throw FileError(SystemErrorText(errno));
        }
    }

  private:
    int fd_;
};

}  // namespace

std::string OriginOf(const std::string& address) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) {
        return address;
    }
    std::string origin;
    for (const auto& [part, flags, before] :
         {std::tuple{CURLUPART_SCHEME, 0u, ""}, std::tuple{CURLUPART_HOST, 0u, "://"},
          std::tuple{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}, ":"}}) {
        char* text = nullptr;
        if (curl_url_get(url.get(), part, &text, flags) != CURLUE_OK) {
            return address;
        }
        origin.append(before).append(text);
        curl_free(text);
    }
    return origin;
}

struct ParallelDownloads::Transfer {
    Transfer(Request request, const TransferLimits& limits)
        : request(std::move(request)),
          file(this->request.file),
          sink{.stop = {},
               .maxBytes = limits.maxFileBytes,
               .writeBody = [this](std::string_view bytes) { file.Write(bytes); }},
          handle(detail::MakeHandle("Mozilla/5.0", sink, limits, nullptr)),
          url(this->request.address) {}

    Request request;
    BodyFile file;
    detail::Sink sink;
    detail::EasyHandle handle;
    std::string url;  // the address of the hop under way
    int hop = 0;
};

void ParallelDownloads::MultiCleanup::operator()(void* multi) const {
    curl_multi_cleanup(multi);
}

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
    try {
        if (!IsWebAddress(request.address)) {
            throw detail::RefusedAddress(request.address).Failure(request.address);
        }
        auto transfer = std::make_unique<Transfer>(std::move(request), limits_);
        CURL* easy = transfer->handle.get();
        detail::SetOption(easy, CURLOPT_URL, transfer->url.c_str());
        if (!transfer->request.referer.empty()) {
            detail::SetOption(easy, CURLOPT_REFERER, transfer->request.referer.c_str());
        }
        if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
            throw FetchError("cannot start the transfer: " + transfer->url);
        }
        transfers_.emplace(easy, Active{std::move(transfer), std::move(done)});
    } catch (const FetchError& error) {
        ended_.emplace_back(std::move(done), error);  // reported from the next Perform, as every end is
    }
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
    const detail::Reply reply =
        detail::ReplyOf(transfer.handle.get(), static_cast<CURLcode>(code), transfer.sink, transfer.url);
    std::optional<FetchError> failure;
    try {
        if (reply.error.empty() && !reply.redirect.empty() && transfer.hop < kMaxRedirects) {
            // The next hop starts the file afresh, so only the final reply's body is kept.
            if (!IsWebAddress(reply.redirect)) {
                throw detail::RefusedAddress(reply.redirect).Failure(transfer.request.address);
            }
            ++transfer.hop;
            transfer.url = reply.redirect;
            transfer.sink.StartHop();
            transfer.file.Truncate();
            detail::SetOption(transfer.handle.get(), CURLOPT_URL, transfer.url.c_str());
            if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
                throw FetchError("cannot start the transfer: " + transfer.url);
            }
            return;
        }
        if (!reply.error.empty() || reply.status < 200 || reply.status >= 300) {
            throw reply.Failure(transfer.request.address);
        }
        transfer.file.Close();
    } catch (const FetchError& error) {
        failure = error;
    } catch (const FileError& error) {
        failure = FetchError(error.what(), FetchError::Reason::kWriteFailed);
    }
    // The transfer and its file are closed before done hears of it.
    Done done = std::move(found->second.done);
    transfers_.erase(found);
    ended_.emplace_back(std::move(done), std::move(failure));
}

void ParallelDownloads::Deliver() {
    // done may start new downloads, which land in transfers_, never in the list being delivered.
    auto ended = std::move(ended_);
    ended_.clear();
    for (auto& [done, failure] : ended) {
        done(std::move(failure));
    }
}

bool DownloadFile(const std::string& address, const std::filesystem::path& file, std::stop_token stop,
                  const TransferLimits& limits) {
    static std::atomic<unsigned> serial = 0;
    const std::filesystem::path staging =
        file.parent_path() / ("." + file.filename().string() + "." + std::to_string(::getpid()) + "-" +
                              std::to_string(serial++) + ".download");
    bool arrived = false;
    try {
        ParallelDownloads downloads(limits, 1);
        std::optional<std::optional<FetchError>> ended;
        downloads.Start({.address = address, .file = staging},
                        [&ended](std::optional<FetchError> failure) { ended = std::move(failure); });
        const std::stop_callback wake(stop, [&downloads] { downloads.Wake(); });
        while (!ended && !stop.stop_requested()) {
            downloads.Perform(std::chrono::milliseconds(200));
        }
        arrived = ended && !*ended;
    } catch (const std::exception&) {
        // Said by the flag alone.
    }
    std::error_code error;
    if (arrived) {
        std::filesystem::rename(staging, file, error);
        if (!error) {
            return true;
        }
    }
    std::filesystem::remove(staging, error);
    return false;
}

}  // namespace webutil
