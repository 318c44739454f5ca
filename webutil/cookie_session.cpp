#include "webutil/cookie_session.h"

#include <curl/curl.h>

namespace webutil {

namespace {

static_assert(CURL_LOCK_DATA_LAST <= std::tuple_size_v<CookieSession::Locks>);

void LockData(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    (*static_cast<CookieSession::Locks*>(locks))[data].lock();
}

void UnlockData(CURL*, curl_lock_data data, void* locks) {
    (*static_cast<CookieSession::Locks*>(locks))[data].unlock();
}

}  // namespace

void CookieSession::Cleanup::operator()(void* share) const {
    curl_share_cleanup(share);
}

CookieSession::CookieSession() : share_(curl_share_init()) {
    CURLSH* share = share_.get();
    if (share == nullptr) {
        return;
    }
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockData);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockData);
    curl_share_setopt(share, CURLSHOPT_USERDATA, &locks_);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

}  // namespace webutil
