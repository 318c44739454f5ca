#include "connection_share.h"

#include <curl/curl.h>

namespace webutil {

namespace {

static_assert(CURL_LOCK_DATA_LAST <= std::tuple_size_v<ConnectionShare::Locks>);

void LockData(CURL*, curl_lock_data data, curl_lock_access, void* locks) {
    (*static_cast<ConnectionShare::Locks*>(locks))[data].lock();
}

void UnlockData(CURL*, curl_lock_data data, void* locks) {
    (*static_cast<ConnectionShare::Locks*>(locks))[data].unlock();
}

}  // namespace

ConnectionShare::ConnectionShare() : share_(curl_share_init()) {
    if (share_ == nullptr) {
        return;
    }
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &LockData);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &UnlockData);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, &locks_);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
}

ConnectionShare::~ConnectionShare() {
    curl_share_cleanup(share_);
}

}  // namespace webutil
