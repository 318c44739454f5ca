#include "webutil/http.h"

#include <curl/curl.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>

#include "webutil/atomic_file.h"
#include "webutil/text.h"
#include "webutil/transfer_engine.h"

namespace webutil {

namespace {

constexpr int kMaxRedirects = 15;
constexpr std::size_t kMaxHeaderBytes = 32768;

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Where the bytes of one reply go, and the bounds they must keep.
struct Sink {
    std::stop_token stop;
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
    bool overLimit = false;
    std::string headers{};
    bool keepHeaders = false;
    // Body bytes go either into body or, when there is a file, into the file.
    std::string body{};
    AtomicFile* file = nullptr;
    bool writeFailed = false;
    // libcurl's own words on a failed transfer, often more telling than its code's text.
    char errorText[CURL_ERROR_SIZE] = {};
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t bytes = size * count;
    sink.received += bytes;
    if (sink.received > sink.maxBytes) {
        sink.overLimit = true;
        return 0;
    }
    if (sink.file == nullptr) {
        sink.body.append(data, bytes);
        return bytes;
    }
    try {
        sink.file->Write(std::string_view(data, bytes));
    } catch (const FileError&) {
        sink.writeFailed = true;
        return 0;
    }
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* userData) {
    auto& sink = *static_cast<Sink*>(userData);
    const std::size_t bytes = size * count;
    if (sink.keepHeaders && sink.headers.size() < kMaxHeaderBytes) {
        sink.headers.append(data, std::min(bytes, kMaxHeaderBytes - sink.headers.size()));
    }
    return bytes;
}

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Reply {
    long status = 0;
    std::string error{};  // empty when a reply arrived whole
    FetchError::Reason reason = FetchError::Reason::kOther;
    bool atRedirectLimit = false;  // the final reply is a redirect that was not followed any more
    std::optional<std::chrono::seconds> retryAfter{};

    // The error a reply that is no success stands for.
    FetchError Failure(const std::string& address) const {
        if (!error.empty()) {
            return FetchError(error, reason, status);
        }
        return FetchError("HTTP " + std::to_string(status) + " for " + address, FetchError::Reason::kStatus,
                          status, retryAfter);
    }
};

FetchError::Reason ReasonOf(CURL* curl, CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return FetchError::Reason::kTimeout;
        case CURLE_COULDNT_RESOLVE_HOST:
            return FetchError::Reason::kUnresolved;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return FetchError::Reason::kReset;
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
            return osError == ECONNREFUSED ? FetchError::Reason::kConnectionRefused
                                           : FetchError::Reason::kOther;
        }
        default:
            return FetchError::Reason::kOther;
    }
}

// Sets one option, failing with libcurl's text when it refuses it.
template <typename Value>
void SetOption(CURL* curl, CURLoption option, Value value) {
    if (const CURLcode code = curl_easy_setopt(curl, option, value); code != CURLE_OK) {
        throw FetchError(std::string("cannot set up the transfer: ") + curl_easy_strerror(code));
    }
}

// A new easy handle for one call, tied to the engine's share. Throws FetchError.
EasyHandle MakeHandle(const char* userAgent, Sink& sink, const TransferLimits& limits,
                      const TransferEngine& engine) {
    EasyHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) {
        throw FetchError("cannot create a transfer");
    }
    CURL* curl = handle.get();
    SetOption(curl, CURLOPT_NOSIGNAL, 1L);
    // A handle removed while its name is still being looked up does not wait for the resolver thread, so
    // a stop never waits on a dead name server.
    SetOption(curl, CURLOPT_QUICK_EXIT, 1L);
    SetOption(curl, CURLOPT_USERAGENT, userAgent);
    SetOption(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed by hand, see Perform
    SetOption(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    SetOption(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    SetOption(curl, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
    SetOption(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    SetOption(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.maxBytes));
    SetOption(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    SetOption(curl, CURLOPT_WRITEDATA, &sink);
    SetOption(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    SetOption(curl, CURLOPT_HEADERDATA, &sink);
    SetOption(curl, CURLOPT_ERRORBUFFER, sink.errorText);
    // gzip is what pages are usually served with and cheap to unpack; brotli costs the server far more.
    SetOption(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    engine.Share(curl);
    if (engine.keepsCookies()) {
        SetOption(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine on, reading no file
    }
    return handle;
}

// Issues the GET and follows redirects itself, so that every hop's address is checked and the body of
// the last redirect reply is kept when the limit is reached. On return the sink holds the final reply.
Reply Perform(CURL* curl, TransferEngine& engine, const std::string& address, Sink& sink,
              const std::function<void()>& resetBody,
              const std::function<bool(const std::string&)>& mayFollow = {}) {
    std::string url = address;
    for (int hop = 0;; ++hop) {
        sink.headers.clear();
        sink.received = 0;
        resetBody();
        if (!IsWebAddress(url)) {
            return {0, "refused address (only http and https are fetched): " + url,
                    FetchError::Reason::kRefusedAddress};
        }
        SetOption(curl, CURLOPT_URL, url.c_str());
        sink.errorText[0] = '\0';
        const auto code = static_cast<CURLcode>(engine.Run(curl, sink.stop));
        if (code != CURLE_OK) {
            if (sink.overLimit) {
                return {0, "body larger than the size cap: " + url, FetchError::Reason::kTooLarge};
            }
            if (sink.stop.stop_requested()) {
                return {0, "stopped: " + url, FetchError::Reason::kStopped};
            }
            std::string why = curl_easy_strerror(code);
            if (sink.errorText[0] != '\0') {
                why.append(" (").append(sink.errorText).append(")");
            }
            return {0, why + ": " + url, ReasonOf(curl, code)};
        }
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        char* next = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
        if (!IsRedirect(status) || next == nullptr) {
            curl_off_t retryAfter = 0;
            curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter);
            return {.status = status,
                    .retryAfter =
                        retryAfter > 0 ? std::optional(std::chrono::seconds(retryAfter)) : std::nullopt};
        }
        if (hop == kMaxRedirects) {
            return {status, {}, FetchError::Reason::kOther, true};
        }
        if (mayFollow && !mayFollow(next)) {
            return {status, std::string("redirect not followed: ") + next,
                    FetchError::Reason::kRedirectDeclined};
        }
        url = next;
    }
}

}  // namespace

CurlGlobal::CurlGlobal() {
    if (const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl cannot start: ") + curl_easy_strerror(code));
    }
}
CurlGlobal::~CurlGlobal() {
    curl_global_cleanup();
}

namespace {

// The caller's engine, or one of its own for this call.
class EngineForCall {
  public:
    explicit EngineForCall(TransferEngine* given) : engine_(given) {
        if (engine_ == nullptr) {
            own_.emplace();
            engine_ = &*own_;
        }
    }
    TransferEngine& get() const { return *engine_; }

  private:
    std::optional<TransferEngine> own_;
    TransferEngine* engine_;
};

}  // namespace

std::string FetchText(const std::string& address, bool decode, std::stop_token stop,
                      const TransferLimits& limits, const FetchOptions& options) {
    const EngineForCall engine(options.engine);
    Sink sink{.stop = stop, .maxBytes = limits.maxPageBytes};
    const EasyHandle handle = MakeHandle("Mozilla/5.0", sink, limits, engine.get());
    const Reply reply = Perform(
        handle.get(), engine.get(), address, sink, [&sink] { sink.body.clear(); }, options.mayFollow);
    // Besides a success, only a redirect left at the limit gives a page; a 1xx, a 304 or a redirect
    // without a target is as much a failure as a 4xx or 5xx.
    const bool success = reply.status >= 200 && reply.status < 300;
    if (!reply.error.empty() || (!success && !reply.atRedirectLimit)) {
        throw reply.Failure(address);
    }
    return decode ? DecodeUtf8(sink.body) : std::move(sink.body);
}

std::string FetchRaw(const std::string& address, bool withHeaders, std::stop_token stop,
                     const TransferLimits& limits, TransferEngine* engine) {
    Sink sink{.stop = stop, .maxBytes = limits.maxPageBytes, .keepHeaders = withHeaders};
    try {
        const EngineForCall use(engine);
        const EasyHandle handle = MakeHandle("Internet Explorer 6.0", sink, limits, use.get());
        // A reply cut short keeps what arrived, as a failed read would; a refused address leaves nothing.
        Perform(handle.get(), use.get(), address, sink, [&sink] { sink.body.clear(); });
    } catch (const FetchError&) {
        return {};  // the transfer could not be set up: nothing was opened
    }
    return withHeaders ? sink.headers + sink.body : std::move(sink.body);
}

void FetchFile(const std::string& address, const std::filesystem::path& file, std::stop_token stop,
               const TransferLimits& limits, const FileOptions& options) {
    if (!IsWebAddress(address)) {
        throw FetchError("refused address (only http and https are fetched): " + address,
                         FetchError::Reason::kRefusedAddress);
    }
    try {
        const EngineForCall use(options.engine);
        AtomicFile part(file);
        Sink sink{.stop = stop, .maxBytes = limits.maxFileBytes, .file = &part};
        const EasyHandle handle = MakeHandle("Mozilla/5.0", sink, limits, use.get());
        if (!options.referer.empty()) {
            SetOption(handle.get(), CURLOPT_REFERER, options.referer.c_str());
        }
        // Each hop starts the file afresh, so only the final reply's body is kept.
        const Reply reply = Perform(handle.get(), use.get(), address, sink, [&part] { part.Truncate(); });
        if (sink.writeFailed) {
            throw FetchError("cannot write " + file.string());
        }
        if (!reply.error.empty() || reply.status < 200 || reply.status >= 300) {
            throw reply.Failure(address);
        }
        part.Commit();
    } catch (const FileError& error) {
        throw FetchError(error.what());
    }
}

bool DownloadFile(const std::string& address, const std::filesystem::path& file, std::stop_token stop,
                  const TransferLimits& limits, TransferEngine* engine) {
    try {
        FetchFile(address, file, stop, limits, {.engine = engine});
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace webutil
