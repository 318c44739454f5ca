/*
 * Creates a libcurl share handle whose lock callbacks pick a mutex by the kind of data; libcurl
 * hands them the address of locks_.
 */
#include "webutil/curl_share.h"

#include <curl/curl.h>

namespace webutil {

namespace {

// The callbacks index the array unchecked, so a libcurl with more kinds must fail the build here.
static_assert(CURL_LOCK_DATA_LAST <= std::tuple_size_v<CurlShare::Locks>);

void LockData(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    (*static_cast<CurlShare::Locks*>(locks))[data].lock();
}

void UnlockData(CURL*, curl_lock_data data, void* locks) {
    (*static_cast<CurlShare::Locks*>(locks))[data].unlock();
}

}  // namespace

void CurlShare::Cleanup::operator()(void* share) const {
    curl_share_cleanup(share);
}

CurlShare::CurlShare(int sharedData) : share_(curl_share_init()) {
    CURLSH* share = share_.get();
    // The object stays usable for callers that check native() for null.
    if (share == nullptr) {
        return;
    }
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockData);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockData);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &locks_);
    curl_share_setopt(share, CURLSHOPT_SHARE, static_cast<curl_lock_data>(sharedData));
}

}  // namespace webutil
