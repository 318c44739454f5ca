/*
 * Checks that one ConnectionShare can serve downloads running on two threads at the same time.
 * Each thread fetches twenty pictures through the share. Afterwards the files are compared with
 * what the service sent and its connections are counted.
 */
#include "webutil/connection_share.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/download/picture_service.h"
#include "tests/support/scratch_directory.h"
#include "webutil/http.h"

namespace {

using korvel::test::PictureService;
using korvel::test::ReadFile;

// Two threads download through one share at once; every picture arrives whole and connections are reused.
TEST(ConnectionShareTest, ServesDownloadsOnTwoThreadsAtOnce) {
    PictureService service;
    korvel::test::ScratchDirectory directory;
    const webutil::ConnectionShare share;
    ASSERT_NE(share.native(), nullptr);
    // The two ranges, 100 to 119 and 200 to 219, do not overlap, so the threads write different
    // files.
    const auto downloadAll = [&](int first) {
        for (int n = first; n < first + 20; ++n) {
            EXPECT_TRUE(webutil::DownloadFile(service.Url("/img/" + std::to_string(n)),
                                              directory.path() / (std::to_string(n) + ".jpg"), {}, {},
                                              &share));
        }
    };
    {
        // Both threads are joined where this block ends, so the files are complete before they are
        // read below.
        std::jthread one(downloadAll, 100);
        std::jthread two(downloadAll, 200);
    }

    for (const int first : {100, 200}) {
        for (int n = first; n < first + 20; ++n) {
            EXPECT_EQ(ReadFile(directory.path() / (std::to_string(n) + ".jpg")), PictureService::Picture(n))
                << n;
        }
    }
    // Forty pictures over fewer than forty connections means that at least one connection was used
    // again.
    EXPECT_LT(service.PictureConnectionCount(), 40);
}

}  // namespace
